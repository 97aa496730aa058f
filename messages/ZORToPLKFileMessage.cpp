#include "ZORToPLKFileMessage.h"

#include "ZORPLKPayload.h"

ZORToPLKFileMessage::ZORToPLKFileMessage(EnMessageFromZOR4Category category, const QString &text)
{
    setPayload(text);
    m_category = category;
}

ZORToPLKFileMessage::ZORToPLKFileMessage(EnMessageFromZOR4Category category, bool flag)
{
    setPayload(ZORPLKPayload::flag(flag));
    m_category = category;
}

ZORToPLKFileMessage::~ZORToPLKFileMessage() = default;
