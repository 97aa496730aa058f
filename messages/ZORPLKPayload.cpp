// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORPLKPayload_p.h"

#include <QJsonDocument>
#include <QJsonObject>

// Turns flags, numbers, codes and JSON objects into the strings that message constructors pass to
// setPayload().
QString ZORPLKPayload::flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString ZORPLKPayload::number(int value)
{
    return QString::number(value);
}

QString ZORPLKPayload::code(EnPLKMsgErrorCode code)
{
    return QString::number(int(code));
}

QString ZORPLKPayload::fields(std::initializer_list<QString> fields)
{
    QString text;
    for (const QString &field : fields) {
        // The first field is told by its address, not its content, so empty fields keep their
        // separators: { "", "a" } gives ";a" and an empty list gives "".
        if (&field != fields.begin())
            text += QLatin1Char(';');
        text += field;
    }
    return text;
}

QString ZORPLKPayload::json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
