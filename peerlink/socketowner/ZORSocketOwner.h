// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORSOCKETOWNER_H
#define ZORSOCKETOWNER_H

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

// The two ends of a TCP connection over IPv4, as this process's socket sees them.
// Addresses and ports in host byte order.
struct ZORSocketEndpoints
{
    quint32 localAddress = 0;
    quint16 localPort = 0;
    quint32 peerAddress = 0;
    quint16 peerPort = 0;

    // The connection met itself (TCP's simultaneous open): what it reads is its own.
    bool meetsItself() const { return localAddress == peerAddress && localPort == peerPort; }
    QString text() const;
};

// Who owns the far end of a connection, as the operating system tells it.
struct ZORSocketOwner
{
    enum class Status {
        SameUser, // the far end belongs to this process's user
        OtherUser, // to another user
        Unknown, // the system does not say, or may not be asked; why says why
        Gone, // the far end has closed: there is nobody left to ask about
    };

    Status status = Status::Unknown;
    qint64 pid = 0; // 0 when not known
    QString program; // empty when not known
    QString peerAccount; // the far end's user, as the system names it
    QString hostAccount; // this process's user
    QString why; // for Unknown and Gone: what the system answered
    quint64 socketInode = 0; // Linux: the far end's socket, which describeProcess looks for

    static ZORSocketOwner unknown(QString why)
    {
        ZORSocketOwner owner;
        owner.why = std::move(why);
        return owner;
    }
};

// Asks the operating system who owns the far end of a connection. One implementation
// per platform; tests give the peer check one of their own.
class ZORSocketOwnerLookup
{
public:
    virtual ~ZORSocketOwnerLookup();
    // Called on the thread that runs the link, once per connection.
    virtual ZORSocketOwner find(const ZORSocketEndpoints &endpoints) = 0;
    // Fills in the pid and program of an owner that find() left without them, for a
    // warning; costs more than find(), so it runs only when a warning is logged.
    virtual void describeProcess(ZORSocketOwner &owner);

    // This platform's lookup.
    static std::unique_ptr<ZORSocketOwnerLookup> forThisSystem();
};

#endif
