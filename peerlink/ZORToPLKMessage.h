// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKMESSAGE_H
#define ZORTOPLKMESSAGE_H

#include "zor4socket_export.h"
#include "EnMessageFromZOR4Category.h"
#include "EnPLKMsgErrorCode.h"

#include <QtGlobal>
#include <QString>

#include <string>

/// \brief The base of every message the host sends to PLK: a category, an id and a
/// payload.
///
/// Concrete messages only differ in what their constructor writes; the catalogue of
/// them is in \ref messages "the outbound messages". Hand a message to
/// ZORPLKChatClient::sendMessageToPLK() as a \c std::shared_ptr; the client reads it
/// during the call and keeps nothing of it.
///
/// The copy members are declared and the move members are not, so moving a message
/// copies it and the source keeps its contents. A derived class adds no data and
/// declares only its value constructors and its destructor: that user-declared
/// destructor suppresses the implicit moves, so its moves copy as well. Assigning
/// through a ZORToPLKMessage reference copies the three values and leaves the target's
/// class as it was.
///
/// A message is a plain value: use one object from one thread at a time.
///
/// \par Binary layout
/// Frozen on purpose within a major version, for this base and the catalogue's 28
/// messages alike: a host's own message classes write the three protected fields
/// directly, and a message is built on the host's stack, so the base can gain no field
/// and no virtual without a new major version. The catalogue grows by new classes.
class ZOR4SOCKET_EXPORT ZORToPLKMessage
{
public:
    /// \brief Builds an empty message: empty payload, id 0 and category 0 until a
    /// concrete constructor sets them.
    ZORToPLKMessage() = default;
    /// \brief Copies payload, category and id.
    /// \param other The message copied.
    ZORToPLKMessage(const ZORToPLKMessage &other) = default;
    /// \brief Copies payload, category and id.
    /// \param other The message copied.
    /// \return This message.
    ZORToPLKMessage &operator=(const ZORToPLKMessage &other) = default;
    virtual ~ZORToPLKMessage();

    /// \brief The category, the first field of the line.
    /// \return The category the concrete constructor set; 0 for a bare ZORToPLKMessage.
    EnMessageFromZOR4Category MessageCategory() const { return m_category; }
    /// \brief The id the message goes out under.
    /// \return 0 for a request the host starts, which the chat client numbers with the
    ///         next id of its counter when it sends it (flag 0); otherwise the id of the
    ///         PLK request that this message answers (flag 1).
    quint64 MessageId() const { return m_messageId; }
    /// \brief Makes the message the answer to PLK's request \a id, or with 0 a request
    /// of the host again.
    ///
    /// An acceptor given with an answer is never called: PLK does not answer answers.
    /// \param id The id of PLK's request, as the handler's IPLKMessageAcceptor::Accept()
    ///        got it; 0 for a request of the host.
    void SetMessageId(quint64 id) { m_messageId = id; }
    /// \brief The payload, the last field of the line.
    ///
    /// The wire carries it as UTF-16, code unit for code unit; see
    /// \ref messages-text-encoding "Text encoding".
    /// \return UTF-16 on Windows; UTF-32 where \c wchar_t has 32 bits (Linux), where an
    ///         unpaired surrogate of the text became U+FFFD.
    ///
    /// A copy, for the host's use. The chat client does not call it: it reads the
    /// stored payload (m_strValue) in place, once, as it encodes the packet.
    std::wstring MessageValue() const { return m_strValue; }

    /// \brief The name of a result code, for the host's own use: the wire always
    /// carries the number.
    /// \param code Any value.
    /// \return The enumerator's name, such as \c Successful; \c UnknownError for a value
    ///         without a name.
    static QString GetErrorCodeString(EnPLKMsgErrorCode code);

protected:
    /// \brief Stores Qt text as the payload (UTF-16 or UTF-32, whatever \c wchar_t is).
    /// \param text The payload.
    void setPayload(const QString &text) { m_strValue = text.toStdWString(); }

    /// \brief The payload, as MessageValue() returns it.
    std::wstring m_strValue;
    /// \brief The category, as MessageCategory() returns it.
    EnMessageFromZOR4Category m_category = EnMessageFromZOR4Category(0);
    /// \brief The id, as MessageId() returns it.
    quint64 m_messageId = 0;

private:
    friend class ZORToPLKMessageAccess; // the library's read of m_strValue without a copy
};

#endif
