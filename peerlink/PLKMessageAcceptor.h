#ifndef PLKMESSAGEACCEPTOR_H
#define PLKMESSAGEACCEPTOR_H

#include "zor4socket_export.h"
#include "IPLKMessageAcceptor.h"

// The ready-made acceptor for a request of the host: send the request with it, then
// block in WaitResponse() until the answer comes or the time runs out, while the
// thread keeps processing events.
//
//     auto acceptor = std::make_shared<PLKMessageAcceptor>();
//     client.sendMessageToPLK(request, acceptor);
//     if (!acceptor->WaitResponse(5)) { /* no answer within 5 s */ }
//
// It reports that an answer came, not what it said.
class ZOR4SOCKET_EXPORT PLKMessageAcceptor : public IPLKMessageAcceptor
{
public:
    explicit PLKMessageAcceptor(IPLKMessageParam *param = nullptr);
    ~PLKMessageAcceptor() override;

    // Ends a running wait with success; otherwise does nothing.
    void Accept(const QString &payload, quint64 id) override;

    // True exactly when Accept() ended this wait within its time. False when the time
    // runs out (after max(seconds, 1) s), when the application quits, and at once when
    // this acceptor is already waiting. Runs on the chat client's thread only (before
    // the client exists, the application's thread): from any other thread it returns
    // false at once with a warning. An acceptor handed over with a send from another
    // thread gets its Accept() on the client's thread all the same.
    bool WaitResponse(int seconds);

private:
    struct Wait;
    PLKMessageAcceptor(const PLKMessageAcceptor &) = delete;
    PLKMessageAcceptor &operator=(const PLKMessageAcceptor &) = delete;

    Wait *m_wait = nullptr; // the running wait's state, on WaitResponse()'s stack
};

#endif
