// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKImportCADIdentifyMessage.h"

#include "ZORPLKPayload_p.h"

#include <QJsonObject>

// Packs three strings into one compact JSON object and makes that the payload; the object sorts
// its keys, so the order of the inserts does not matter.
ZORToPLKImportCADIdentifyMessage::ZORToPLKImportCADIdentifyMessage(const QString &rfz,
                                                                   const QString &json,
                                                                   const QString &dwgPath)
{
    QJsonObject object;
    object.insert(QStringLiteral("rfz"), rfz);
    // Inserted as a string, so its quotes get escaped: {"a":1} goes out as "{\"a\":1}".
    object.insert(QStringLiteral("json"), json);
    object.insert(QStringLiteral("dwgpath"), dwgPath);
    setPayload(ZORPLKPayload::json(object));
    m_category = ZOR4_ImportCADIdentify;
}

ZORToPLKImportCADIdentifyMessage::~ZORToPLKImportCADIdentifyMessage() = default;
