// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "PLKMessageAcceptor.h"

#include "ZOROwningThread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <limits>
#include <optional>

namespace {

using Outcome = PLKMessageAcceptor::Outcome;

// The state of one wait lives on WaitResponse()'s stack, not in the acceptor: the
// acceptor may be destroyed while its own loop runs (the client drops its last
// share right after Accept()), and the wait must still return its outcome.
struct Wait
{
    QEventLoop loop;
    // Set once by whatever ends the wait first; nothing changes it afterwards.
    Outcome outcome = Outcome::Waiting;
    bool acceptorGone = false; // the acceptor was destroyed during the wait
};

} // namespace

class PLKMessageAcceptorPrivate
{
public:
    void requestLost(Outcome why); // LinkEnded or NotSent: ends a running wait
    bool waitFor(qint64 ms);

    Wait *running = nullptr; // the running wait's state, on WaitResponse()'s stack
    Outcome outcome = Outcome::NotWaited;
    // What settled the latest request: its answer, or why none can come.
    std::optional<Outcome> settled;
    bool sent = false; // a send on the client's thread took it
    quint64 requestId = 0; // of the latest request, whose answer alone is kept
    std::atomic<int> inTransit { 0 }; // sends from other threads not yet registered
    QString answerPayload;
    quint64 answerId = 0;
};

PLKMessageAcceptor::PLKMessageAcceptor(IPLKMessageParam *param)
    : IPLKMessageAcceptor(param)
    , d(std::make_unique<PLKMessageAcceptorPrivate>())
{
}

PLKMessageAcceptor::~PLKMessageAcceptor()
{
    if (d->running) {
        d->running->acceptorGone = true;
        d->running->loop.quit();
    }
}

void PLKMessageAcceptor::Accept(const QString &payload, quint64 id)
{
    // The request's first answer, or the end of its link, stays; an older request's
    // late answer is not this one's.
    if (d->settled || (d->sent && id != d->requestId))
        return;
    d->answerPayload = payload;
    d->answerId = id;
    d->settled = Outcome::Answered;
    if (d->running && d->running->outcome == Outcome::Waiting) {
        d->running->outcome = Outcome::Answered;
        d->running->loop.quit();
    }
}

void PLKMessageAcceptor::RequestInTransit(bool arrived)
{
    if (arrived)
        d->inTransit.fetch_sub(1, std::memory_order_relaxed);
    else
        d->inTransit.fetch_add(1, std::memory_order_relaxed);
}

void PLKMessageAcceptor::RequestLost(LostReason reason, quint64)
{
    d->requestLost(reason == LostReason::LinkEnded ? Outcome::LinkEnded : Outcome::NotSent);
}

void PLKMessageAcceptor::RequestSent(quint64 id)
{
    // A new request: nothing of the last one's answer or end applies to it.
    d->sent = true;
    d->requestId = id;
    d->settled.reset();
    d->answerPayload.clear();
    d->answerId = 0;
}

void PLKMessageAcceptorPrivate::requestLost(Outcome why)
{
    if (settled)
        return;
    settled = why; // a later wait ends at once too
    if (running && running->outcome == Outcome::Waiting) {
        running->outcome = why;
        running->loop.quit();
    }
}

bool PLKMessageAcceptor::WaitResponse(int seconds)
{
    return d->waitFor(qint64(qMax(seconds, 1)) * 1000);
}

bool PLKMessageAcceptor::WaitResponse(std::chrono::milliseconds timeout)
{
    return d->waitFor(qMax<qint64>(timeout.count(), 0));
}

bool PLKMessageAcceptorPrivate::waitFor(qint64 ms)
{
    const QObject *owner = ZOROwningThread::acceptorOwner();
    if (owner && !ZOROwningThread::check(owner, "PLKMessageAcceptor::WaitResponse"))
        return false; // refused: nothing of this acceptor is touched from here
    if (running) {
        // The running wait keeps its own outcome and stores it when it returns.
        outcome = Outcome::AlreadyWaiting;
        return false;
    }
    if (settled) {
        outcome = *settled;
        return outcome == Outcome::Answered;
    }
    // Nothing can answer an acceptor that no send has, nor one on its way to a send.
    if (!sent && inTransit.load(std::memory_order_relaxed) == 0) {
        outcome = Outcome::NotSent;
        return false;
    }

    Wait wait;
    running = &wait;
    outcome = Outcome::Waiting;
    // One timer to the end of the wait, started again for what is left should it fire
    // early (Windows' timers may, by a millisecond) or not reach that far at once.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    const auto startFor = [&timer](qint64 left) {
        timer.start(int(qMin<qint64>(left, std::numeric_limits<int>::max())));
    };
    QObject::connect(&timer, &QTimer::timeout, &wait.loop, [&] {
        if (wait.outcome != Outcome::Waiting)
            return;
        const qint64 left = ms - clock.elapsed();
        if (left > 0) {
            startFor(left);
            return;
        }
        wait.outcome = Outcome::TimedOut;
        wait.loop.quit();
    });
    clock.start();
    startFor(ms);
    // All events, user input included: the host's interface stays live meanwhile.
    // A nested wait runs to its end before this loop sees its quit.
    wait.loop.exec(QEventLoop::AllEvents);

    // Nothing ended the wait but the loop returned: the application is quitting.
    if (wait.outcome == Outcome::Waiting)
        wait.outcome = Outcome::ApplicationQuit;
    // Nothing of the acceptor is touched if it was destroyed meanwhile.
    if (!wait.acceptorGone) {
        running = nullptr;
        outcome = wait.outcome;
    }
    return wait.outcome == Outcome::Answered;
}

PLKMessageAcceptor::Outcome PLKMessageAcceptor::outcome() const
{
    return d->outcome;
}

QString PLKMessageAcceptor::answerPayload() const
{
    return d->answerPayload;
}

quint64 PLKMessageAcceptor::answerId() const
{
    return d->answerId;
}
