// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKZORDESIGNRESULTMESSAGE_H
#define ZORTOPLKZORDESIGNRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief A design result: a JSON object of the project file, its name and its grade,
/// then two texts.
///
/// Category ZOR4_ZORDesignResult (10014). Payload:
/// {"KZGrade":kzGrade,"ProjectName":projectName,"rfz":rfz};text1;text2.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKZORDesignResultMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param rfz The project file, the value of the key rfz.
    /// \param projectName The project's name, the value of the key ProjectName.
    /// \param kzGrade The grade, the number under the key KZGrade.
    /// \param text1 The first text, carried exactly as given.
    /// \param text2 The second text, carried exactly as given.
    ZORToPLKZORDesignResultMessage(const QString &rfz, const QString &projectName, int kzGrade,
                                   const QString &text1, const QString &text2);
    ~ZORToPLKZORDesignResultMessage() override;
};

#endif
