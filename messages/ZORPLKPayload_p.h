// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORPLKPAYLOAD_P_H
#define ZORPLKPAYLOAD_P_H

#include "EnPLKMsgErrorCode.h"

#include <QString>

#include <initializer_list>

class QJsonObject;

// The field texts of outbound payloads; internal to the library.
//
// Fields are joined, never formatted: chained QString::arg() would search the text
// already inserted for further place markers, so a "%1" inside one field would be
// replaced by the next one.
class ZORPLKPayload
{
public:
    static QString flag(bool value); // "1" or "0"
    static QString number(int value); // decimal, "-" when negative, no padding
    static QString code(EnPLKMsgErrorCode code); // the number, never the name
    // The fields in order with ";" between them, each exactly as given.
    static QString fields(std::initializer_list<QString> fields);
    // Qt's compact JSON text: keys sorted, non-ASCII written as it is.
    static QString json(const QJsonObject &object);
};

#endif
