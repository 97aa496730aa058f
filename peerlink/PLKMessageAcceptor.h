#ifndef PLKMESSAGEACCEPTOR_H
#define PLKMESSAGEACCEPTOR_H

#include "zor4socket_export.h"
#include "IPLKMessageAcceptor.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <optional>

// The ready-made acceptor for a request of the host: send the request with it, then
// block in WaitResponse() until the answer comes, the time runs out or the link the
// request went out on ends, while the thread keeps processing events.
//
//     auto acceptor = std::make_shared<PLKMessageAcceptor>();
//     client.sendMessageToPLK(request, acceptor);
//     if (acceptor->WaitResponse(5))
//         use(acceptor->answerPayload());
//     else if (acceptor->outcome() == PLKMessageAcceptor::Outcome::LinkEnded)
//         /* PLK went away: no answer can come any more */;
//
// The wait runs a nested event loop: a repeating QTimer of the host fires inside it,
// and a tick it queues runs the moment the wait ends. Stop such a timer while waiting,
// or use a single-shot one.
class ZOR4SOCKET_EXPORT PLKMessageAcceptor : public IPLKMessageAcceptor
{
public:
    // Why a WaitResponse() returned.
    enum class Outcome {
        NotWaited, // WaitResponse() has not returned yet
        Waiting, // a wait is running (seen from inside its nested event loop)
        Answered, // the answer came, in this wait or before it: the only outcome for true
        TimedOut, // the time ran out
        LinkEnded, // the link the request went out on ended: no answer can come any more
        NotSent, // no request of this acceptor went out: it was never handed to a send,
                 // or its send found no link, had a line too long to send, or answered PLK
        ApplicationQuit, // the application's quit() or exit() ended the wait's event loop:
                         // during the wait, or before it while exec() did not run
                         // (exit(); quit() under Qt 5 only). After exec() has
                         // returned, a wait runs as usual.
        AlreadyWaiting, // refused at once: this acceptor was waiting already
    };

    explicit PLKMessageAcceptor(IPLKMessageParam *param = nullptr);
    ~PLKMessageAcceptor() override;

    // Stores the answer of the request, and ends a running wait with success. An answer
    // that comes while nobody waits is kept for the next wait.
    void Accept(const QString &payload, quint64 id) override;
    // A new request: nothing of the last one's answer or end applies to it.
    void RequestSent(quint64 id) override;
    // Ends a running wait, and any later one at once, with NotSent or LinkEnded.
    void RequestLost(LostReason reason, quint64 id) override;
    // A wait meanwhile waits for the send on its way from another thread.
    void RequestInTransit(bool arrived) override;

    // True exactly when the request's answer came: within this wait, or before it (the
    // answer stays, and every later wait returns it at once). False when the time runs
    // out, when the application quits, as soon as the link that the request went out on
    // ends (at once if it has ended already, or if no request of this acceptor went out),
    // and at once when this acceptor is already waiting. A new send with the acceptor
    // starts a new request, which forgets the old answer.
    //
    // Seconds below 1 count as 1: WaitResponse(0) waits one second. The time is counted
    // from the start of the wait and never ends early. The wait in milliseconds takes 0
    // (and less) as no time at all: it returns after one turn of its event loop, true
    // only if the answer had come by then.
    //
    // Runs on the chat client's thread only (before the client exists, the application's
    // thread): from any other thread it returns false at once with a warning, and
    // outcome() is left as it was. An acceptor handed over with a send from another
    // thread gets its Accept() on the client's thread all the same.
    bool WaitResponse(int seconds);
    bool WaitResponse(std::chrono::milliseconds timeout);

    // Why the latest wait returned.
    Outcome outcome() const { return m_outcome; }
    // The answer to the latest request, stored before the wait returns: empty and 0
    // until it has come; it stays until the acceptor is handed to a new send.
    QString answerPayload() const { return m_answerPayload; }
    quint64 answerId() const { return m_answerId; }

private:
    struct Wait;
    PLKMessageAcceptor(const PLKMessageAcceptor &) = delete;
    PLKMessageAcceptor &operator=(const PLKMessageAcceptor &) = delete;

    void requestLost(Outcome why); // LinkEnded or NotSent: ends a running wait
    bool waitFor(qint64 ms);

    Wait *m_wait = nullptr; // the running wait's state, on WaitResponse()'s stack
    Outcome m_outcome = Outcome::NotWaited;
    // What settled the latest request: its answer, or why none can come.
    std::optional<Outcome> m_settled;
    bool m_sent = false; // a send on the client's thread took it
    quint64 m_requestId = 0; // of the latest request, whose answer alone is kept
    std::atomic<int> m_inTransit { 0 }; // sends from other threads not yet registered
    QString m_answerPayload;
    quint64 m_answerId = 0;
};

#endif
