#ifndef ZORTOPLKMESSAGE_H
#define ZORTOPLKMESSAGE_H

#include "zor4socket_export.h"
#include "EnMessageFromZOR4Category.h"
#include "EnPLKMsgErrorCode.h"

#include <QtGlobal>
#include <QString>

#include <string>

// The base of every message the host sends to PLK: a category, an id and a payload.
// Concrete messages only differ in what their constructor writes.
//
// The copy members are declared and the move members are not, so moving a message
// copies it and the source keeps its contents. A derived class adds no data and
// declares only its value constructors and its destructor: that user-declared
// destructor suppresses the implicit moves, so its moves copy as well.
class ZOR4SOCKET_EXPORT ZORToPLKMessage
{
public:
    // Empty payload, id 0 and category 0 until a concrete constructor sets one.
    ZORToPLKMessage() = default;
    ZORToPLKMessage(const ZORToPLKMessage &other) = default;
    ZORToPLKMessage &operator=(const ZORToPLKMessage &other) = default;
    virtual ~ZORToPLKMessage();

    EnMessageFromZOR4Category MessageCategory() const { return m_category; }
    // 0: a request the host starts, numbered when it is sent; otherwise the id of
    // the PLK request that this message answers.
    quint64 MessageId() const { return m_messageId; }
    void SetMessageId(quint64 id) { m_messageId = id; }
    // On platforms with a 32-bit wchar_t the string holds UTF-32.
    std::wstring MessageValue() const { return m_strValue; }

    static QString GetErrorCodeString(EnPLKMsgErrorCode code);

protected:
    // Stores Qt text as the payload (UTF-16 or UTF-32, whatever wchar_t is).
    void setPayload(const QString &text) { m_strValue = text.toStdWString(); }

    std::wstring m_strValue;
    EnMessageFromZOR4Category m_category = EnMessageFromZOR4Category(0);
    quint64 m_messageId = 0;
};

#endif
