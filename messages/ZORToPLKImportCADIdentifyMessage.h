// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKIMPORTCADIDENTIFYMESSAGE_H
#define ZORTOPLKIMPORTCADIDENTIFYMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief The data of a CAD import identification as one JSON object. The json argument is
/// carried as a JSON string, escaped, not as a nested object.
///
/// Category ZOR4_ImportCADIdentify (10028). Payload: {"dwgpath":dwgPath,"json":json,"rfz":rfz}.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKImportCADIdentifyMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param rfz The project file, the value of the key rfz.
    /// \param json A JSON text, carried escaped as the string value of the key json.
    /// \param dwgPath The drawing's path, the value of the key dwgpath.
    ZORToPLKImportCADIdentifyMessage(const QString &rfz, const QString &json,
                                     const QString &dwgPath);
    ~ZORToPLKImportCADIdentifyMessage() override;
};

#endif
