// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKZORDesignResultMessage.h"

#include "ZORPLKPayload_p.h"

#include <QJsonObject>

// Packs the project file, name and grade into one JSON object, which becomes the first payload
// field, followed by the two texts as plain fields.
ZORToPLKZORDesignResultMessage::ZORToPLKZORDesignResultMessage(const QString &rfz,
                                                               const QString &projectName,
                                                               int kzGrade, const QString &text1,
                                                               const QString &text2)
{
    QJsonObject object;
    // Insertion order does not affect the payload: QJsonObject keeps its keys sorted, so KZGrade
    // comes first and rfz last.
    object.insert(QStringLiteral("rfz"), rfz);
    object.insert(QStringLiteral("ProjectName"), projectName);
    object.insert(QStringLiteral("KZGrade"), kzGrade);
    setPayload(ZORPLKPayload::fields({ ZORPLKPayload::json(object), text1, text2 }));
    m_category = ZOR4_ZORDesignResult;
}

ZORToPLKZORDesignResultMessage::~ZORToPLKZORDesignResultMessage() = default;
