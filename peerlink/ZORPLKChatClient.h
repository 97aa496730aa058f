#ifndef ZORPLKCHATCLIENT_H
#define ZORPLKCHATCLIENT_H

#include "zor4socket_export.h"
#include "EnMessageFromPLKCategory.h"
#include "IPLKMessageAcceptor.h"
#include "IPLKMessageParam.h"
#include "PkSocketSendText.h"
#include "ZORFactoryCenter.h"

#include <QObject>

#include <memory>

class ZORToPLKMessage;
struct ZORPLKMessageLine;
class ZORPLKChatClientPrivate;

// The host's handle on the link to PLK, one per process.
//
// Everything runs on the thread that first calls GetInstance() (the owning thread,
// normally the interface thread): sends made there do their socket work before they
// return, and PLK's lines are dispatched while that thread runs an event loop. An
// answer (flag "0" and a pending id) goes to the acceptor given with its request; any
// other line goes to a new acceptor from the creator registered in factoryCenter()
// for the line's category.
//
// From other threads, sendMessageToPLK() and isConnect() may be called. Every other
// call made there does nothing, returns its failure value and prints a warning naming
// the call and both threads.
class ZOR4SOCKET_EXPORT ZORPLKChatClient : public QObject
{
    Q_OBJECT
public:
    using FactoryCenter =
            ZORFactoryCenter<EnMessageFromPLKCategory, IPLKMessageAcceptor, IPLKMessageParam>;

    // The first call decides the owning thread: make it on the interface thread.
    static ZORPLKChatClient &GetInstance();
    ~ZORPLKChatClient() override;

    // Connects to PLK on 127.0.0.1:port, blocking without processing events until the
    // connection is made, refused, or connectTimeout() has passed (30 s unless set).
    // Ports 0 and 65535 are ignored, as is a start while connected to the same port.
    void start(unsigned short port);
    // For the next start(); values below 1 ms are taken as 1 ms, never as no limit.
    void setConnectTimeout(int ms);
    int connectTimeout() const;
    void stop();
    // Any thread may ask.
    bool isConnect() const;

    // A message with id 0 goes out under the next request id with flag "0", and the
    // acceptor, if any, waits for its answer. A message with a preset id answers the
    // PLK request of that id (flag "1"); an acceptor given with it is never called.
    // Returns the id the line went out under, or 0 when nothing was sent: an empty
    // message pointer, no link, or a line too long for a packet. When the link ends,
    // the acceptors still waiting for answers are dropped: a new connection is a new
    // PLK, which never answers the old ids. A PLKMessageAcceptor's wait ends then, and
    // at once for a request that was not sent.
    //
    // Any thread may send. From another thread the message is read at once (the
    // caller may change or drop it on return) and handed to the owning thread, which
    // takes the id, registers the acceptor and writes the line when its event loop
    // gets to it, as if it had sent the message itself then; the lines of one thread
    // go out in the order of its calls, and a line that arrives there while the link
    // is down is dropped. Such a send returns 0: the calling thread cannot know the
    // id. The acceptor's Accept() always runs on the owning thread.
    quint64 sendMessageToPLK(const std::shared_ptr<ZORToPLKMessage> &message,
        std::shared_ptr<IPLKMessageAcceptor> acceptor = {});

    // From another thread: the calling thread's own throw-away factory, emptied on
    // every such call; what is registered there is never used.
    FactoryCenter &factoryCenter();

    // Takes over the sends of other threads; other events go to QObject::event.
    bool event(QEvent *e) override;

Q_SIGNALS:
    // Internal wiring between the client and its link worker, not for hosts: call
    // start(), stop() and sendMessageToPLK() instead. sendMessage writes a raw line with
    // no id and no bookkeeping.
    // They act on the owning thread only; emitted elsewhere they warn and do nothing.
    void startConnect(unsigned short port);
    void stopConnect();
    void sendMessage(const QString &line);

    // The link has ended, emitted synchronously from where it ended: the socket's
    // report that PLK closed it or it failed, stop(), a start() whose attempt fails, a
    // start() with another port, or a failing write. isConnect() is already false, and
    // waits on the link's requests have been ended. It comes twice when PLK closes or
    // is killed (the error, then the disconnection its clean-up causes), once for
    // stop() and for a failed start() (inside those calls). Receivers may call start()
    // from here: an attempt that fails there is not reported again (isConnect() tells),
    // and one that connects drops the ending's remaining report. Reconnect with a
    // single-shot timer whose attempts a repeated stopApp neither restarts nor recounts
    // (see the README).
    void stopApp();

private Q_SLOTS:
    void onConnectChanged(bool bIsConnect);
    // A line as the link's worker hands it over; for callers through the meta-object.
    void onDataReady(const pk::PkSocketSendText &stru);

private:
    ZORPLKChatClient();
    Q_DISABLE_COPY(ZORPLKChatClient)

    void endPendingWaits();
    struct Outbound;
    class OutboundEvent;
    // The send proper, on the owning thread: returns the id the line went out under.
    quint64 sendOnOwningThread(
        const Outbound &outbound, std::shared_ptr<IPLKMessageAcceptor> acceptor);
    void receiveLine(QString &&line, int packetBytes);
    void handleMessage(const ZORPLKMessageLine &line, int packetBytes);

    std::unique_ptr<ZORPLKChatClientPrivate> const d;
};

#endif
