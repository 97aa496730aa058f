// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef FAULTRECORDER_H
#define FAULTRECORDER_H

#include "IPLKMessageAcceptor.h"
#include "IPLKMessageParam.h"
#include "IZORFactoryCreator.h"

#include <QStringList>

#include <functional>
#include <memory>

// A creator whose acceptors record every payload they get and may run a hook from
// Accept(), where the host's code would react to PLK.
class FaultRecorder : public IZORFactoryCreator<IPLKMessageAcceptor, IPLKMessageParam>
{
public:
    QStringList payloads;
    std::function<void(const QString &)> onAccept; // runs inside Accept()

    std::shared_ptr<IPLKMessageAcceptor> Create(IPLKMessageParam *) override
    {
        return std::make_shared<Acceptor>(this);
    }

private:
    class Acceptor : public IPLKMessageAcceptor
    {
    public:
        explicit Acceptor(FaultRecorder *owner)
            : m_owner(owner)
        {
        }
        void Accept(const QString &payload, quint64) override
        {
            m_owner->payloads.append(payload);
            if (m_owner->onAccept)
                m_owner->onAccept(payload);
        }

    private:
        FaultRecorder *m_owner;
    };
};

#endif
