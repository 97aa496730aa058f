// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKMessage.h"

ZORToPLKMessage::~ZORToPLKMessage() = default;

QString ZORToPLKMessage::GetErrorCodeString(EnPLKMsgErrorCode code)
{
    static const char *const names[] = {
        "Successful",      "UserCancel",       "SystemError",    "InvalidParam",
        "ImportRfzFailed", "ExportRfzFailed",  "ImportJsonFailed", "ExportJsonFailed",
        "InvalidType",     "FileNotExist",     "FileIsOpened",   "FileNotSupport",
        "ValidityCheckFailed",
    };
    const int value = code;
    if (value < 0 || value >= int(sizeof names / sizeof *names))
        return QStringLiteral("UnknownError");
    return QString::fromLatin1(names[value]);
}
