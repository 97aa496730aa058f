// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PLKPEER_SERVER_H
#define PLKPEER_SERVER_H

#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"
#include "faults/Fault.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

namespace plkpeer {

class FaultStream;
class Printer;

// PLK's end of the link: listens on 127.0.0.1, serves one host at a time, decodes
// what the host sends with the library's own codec and shows every line and every
// dropped byte. Standing answers (--answer) are given here; scripted steps are
// the runner's.
class Server : public QObject
{
    Q_OBJECT
public:
    explicit Server(Printer &printer, QObject *parent = nullptr);
    ~Server() override;

    bool listen(quint16 port, QString *error);
    quint16 port() const;
    bool isConnected() const;

    // Every host line of the category with flag "0" gets this payload back under its id.
    void addAnswer(int category, const QString &payload) { m_answers.insert(category, payload); }
    void setAnswerDelay(int ms) { m_answerDelayMs = ms; }
    // Faults on what is sent to the hosts (those that name the direction PLK -> host),
    // from the next host on; null until set.
    void setFaults(const QVector<Fault> &faults, quint64 seed);
    FaultStream *faults() const { return m_faults; }

    // Frames and writes one message line, shown in the transcript; false without a host.
    bool sendLine(const QString &line);
    // Writes bytes as they are and flushes them; false without a host.
    bool write(const QByteArray &bytes);
    // Closes the host's connection once the written bytes are out (and what the faults
    // hold back).
    void closeHost();
    // PLK goes away: the host's connection is cut at once and nothing listens, so new
    // connections are refused until listenAgain() takes up the same port.
    void stopListening();
    bool listenAgain(QString *error);

Q_SIGNALS:
    void hostConnected();
    void hostDisconnected();
    // Each well-formed line from the host, after it is shown.
    void lineReceived(const ZORPLKMessageLine &line);
    // Bytes of the host that made no line: dropped ones, or a line without four fields.
    void badHostBytes(const QString &what);

private:
    void onNewConnection();
    void onReadyRead();
    void onGone();
    // The host's connection cut at once, with a reset or without.
    void dropHost(bool reset);

    Printer &m_printer;
    QTcpServer *m_server;
    QPointer<QTcpSocket> m_socket;
    ZORPLKPacketCodec m_codec;
    quint16 m_port = 0; // the port listened on, kept while down
    quint64 m_connection = 0; // counts hosts, so that a late answer skips a newer host
    QHash<int, QString> m_answers;
    int m_answerDelayMs = 0;
    FaultStream *m_faults = nullptr;
    bool m_closeWhenDrained = false;
};

} // namespace plkpeer

#endif
