#ifndef PLKMESSAGEACCEPTOR_H
#define PLKMESSAGEACCEPTOR_H

#include "zor4socket_export.h"
#include "IPLKMessageAcceptor.h"

#include <QString>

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
    // Why the latest WaitResponse() returned.
    enum class Outcome {
        NotWaited, // WaitResponse() has not returned yet
        Waiting, // a wait is running (seen from inside its nested event loop)
        Answered, // Accept() came in time: the only outcome for which it returns true
        TimedOut, // the time ran out
        LinkEnded, // the link the request went out on ended: no answer can come any more
        NotSent, // the request never went out (no link, or a line too long to send)
        ApplicationQuit, // the application quit during the wait, or had quit before it
        AlreadyWaiting, // refused at once: this acceptor was waiting already
    };

    explicit PLKMessageAcceptor(IPLKMessageParam *param = nullptr);
    ~PLKMessageAcceptor() override;

    // Ends a running wait with success, after storing the answer; otherwise does nothing.
    void Accept(const QString &payload, quint64 id) override;
    // A new request: a wait is no longer ended by what happened to an earlier one.
    void RequestRegistered(quint64 id) override;
    // Ends a running wait, and any later one at once, with NotSent or LinkEnded.
    void RequestLost(LostReason reason, quint64 id) override;

    // True exactly when Accept() ended this wait within its time. False when the time
    // runs out (after max(seconds, 1) s), when the application quits, as soon as the
    // link that the request went out on ends (at once if it has ended already or the
    // request was never sent), and at once when this acceptor is already waiting. Runs
    // on the chat client's thread only (before the client exists, the application's
    // thread): from any other thread it returns false at once with a warning, and
    // outcome() is left as it was. An acceptor handed over with a send from another
    // thread gets its Accept() on the client's thread all the same.
    bool WaitResponse(int seconds);

    Outcome outcome() const { return m_outcome; }
    // The answer that ended the latest wait, stored before the wait returns; empty and 0
    // unless outcome() is Answered.
    QString answerPayload() const { return m_answerPayload; }
    quint64 answerId() const { return m_answerId; }

private:
    struct Wait;
    PLKMessageAcceptor(const PLKMessageAcceptor &) = delete;
    PLKMessageAcceptor &operator=(const PLKMessageAcceptor &) = delete;

    void requestLost(Outcome why); // LinkEnded or NotSent: ends a running wait

    Wait *m_wait = nullptr; // the running wait's state, on WaitResponse()'s stack
    Outcome m_outcome = Outcome::NotWaited;
    std::optional<Outcome> m_lost; // why the pending request can no longer be answered
    QString m_answerPayload;
    quint64 m_answerId = 0;
};

#endif
