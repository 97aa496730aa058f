#ifndef FAULTLINES_H
#define FAULTLINES_H

#include "IZORFactoryCreator.h"
#include "IPLKMessageAcceptor.h"
#include "IPLKMessageParam.h"
#include "ZORToPLKMessage.h"

#include <QStringList>

#include <functional>
#include <memory>

// Test doubles shared by the fault tests: a request the host sends, and a creator
// whose acceptors record every payload they get and may run a hook from Accept().
class FaultRequest : public ZORToPLKMessage
{
public:
    explicit FaultRequest(const QString &payload, int category = 10015)
    {
        m_category = EnMessageFromZOR4Category(category);
        setPayload(payload);
    }
};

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
        explicit Acceptor(FaultRecorder *owner) : m_owner(owner) {}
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
