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
class ZORPLKChatClientPrivate;

// The host's handle on the link to PLK, one per process.
//
// Everything runs on the thread that first calls GetInstance(): sends do their
// socket work before they return, and PLK's lines are dispatched while that thread
// runs an event loop. An answer (flag "0" and a pending id) goes to the acceptor
// given with its request; any other line goes to a new acceptor from the creator
// registered in factoryCenter() for the line's category.
class ZOR4SOCKET_EXPORT ZORPLKChatClient : public QObject
{
    Q_OBJECT
public:
    using FactoryCenter =
            ZORFactoryCenter<EnMessageFromPLKCategory, IPLKMessageAcceptor, IPLKMessageParam>;

    static ZORPLKChatClient &GetInstance();
    ~ZORPLKChatClient() override;

    // Connects to PLK on 127.0.0.1:port, blocking for up to 30 s. Ports 0 and 65535
    // are ignored, as is a start while connected to the same port.
    void start(unsigned short port);
    void stop();
    bool isConnect() const;

    // A message with id 0 goes out under the next request id with flag "0", and the
    // acceptor, if any, waits for its answer. A message with a preset id answers the
    // PLK request of that id (flag "1"); an acceptor given with it is never called.
    // Lines sent while unconnected are dropped.
    void sendMessageToPLK(const std::shared_ptr<ZORToPLKMessage> &message,
                          std::shared_ptr<IPLKMessageAcceptor> acceptor = {});

    FactoryCenter &factoryCenter();

Q_SIGNALS:
    void startConnect(unsigned short port);
    void stopConnect();
    // Sends a raw line, with no id and no bookkeeping.
    void sendMessage(const QString &line);
    // The link has ended (PLK closed it, it failed, or it was stopped). May come twice
    // for one ending; receivers may call start() from here.
    void stopApp();

private Q_SLOTS:
    void onConnectChanged(bool bIsConnect);
    // A line as the link's worker hands it over; for callers through the meta-object.
    void onDataReady(const pk::PkSocketSendText &stru);

private:
    ZORPLKChatClient();
    Q_DISABLE_COPY(ZORPLKChatClient)

    void receiveLine(QString &&line);
    void handleMessage(EnMessageFromPLKCategory category, bool flag, quint64 id,
                       const QString &payload);

    std::unique_ptr<ZORPLKChatClientPrivate> const d;
};

#endif
