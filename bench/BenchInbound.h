// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef BENCHINBOUND_H
#define BENCHINBOUND_H

// What the inbound cases share: the bytes a peer floods with, and an acceptor that
// counts the lines reaching it, handed out for every line so that the figures hold
// the library's work only.

#include "IPLKMessageAcceptor.h"
#include "IZORFactoryCreator.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"

#include <QByteArray>
#include <QEventLoop>

#include <memory>

// Counts the lines that reach it and ends the burst's wait at the last one.
class CountingAcceptor : public IPLKMessageAcceptor
{
public:
    void Accept(const QString &, quint64) override
    {
        if (++count == expected && loop)
            loop->quit();
    }
    qint64 count = 0;
    qint64 expected = 0;
    QEventLoop *loop = nullptr;
};

// Hands out the one acceptor it holds for every line.
template <typename Acceptor>
class SharedCreator : public IZORFactoryCreator<IPLKMessageAcceptor, IPLKMessageParam>
{
public:
    explicit SharedCreator(std::shared_ptr<Acceptor> acceptor)
        : m_acceptor(std::move(acceptor))
    {
    }
    std::shared_ptr<IPLKMessageAcceptor> Create(IPLKMessageParam *) override { return m_acceptor; }

private:
    std::shared_ptr<Acceptor> m_acceptor;
};

// `count` well-formed packets of one short line each, under `category`.
inline QByteArray packetRun(int category, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(
            category, true, quint64(1 + i % 9), QStringLiteral("floor;3;elem;417")));
    return bytes;
}

// 64 KiB in which no start marker can form, nor across two copies of it.
inline QByteArray garbageChunk()
{
    QByteArray chunk;
    while (chunk.size() < 64 * 1024)
        chunk += "garbage 0123456789 abcdefghijklmnopqrstuvwxyz\n";
    return chunk;
}

#endif
