// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ENPLKMSGERRORCODE_H
#define ENPLKMSGERRORCODE_H

/// \file EnPLKMsgErrorCode.h
/// \brief The result codes of the host's result messages.

/// \brief Result codes carried by result messages, always written as their number.
///
/// Any 32-bit value is valid; values outside 0..12 have no name.
/// ZORToPLKMessage::GetErrorCodeString() gives the names, for the host's own use.
///
/// A plain enumeration at global scope, as hosts name it and its values unqualified;
/// it has no meta-object names, which would take moving it into a namespace of its own
/// and so make it another type: GetErrorCodeString() is the way to its names.
enum EnPLKMsgErrorCode : int {
    Successful = 0, ///< The operation succeeded.
    UserCancel = 1, ///< The user cancelled it.
    SystemError = 2, ///< The system failed.
    InvalidParam = 3, ///< A parameter was invalid.
    ImportRfzFailed = 4, ///< A project file could not be imported.
    ExportRfzFailed = 5, ///< A project file could not be exported.
    ImportJsonFailed = 6, ///< A JSON text could not be imported.
    ExportJsonFailed = 7, ///< A JSON text could not be exported.
    InvalidType = 8, ///< A type was invalid.
    FileNotExist = 9, ///< A file does not exist.
    FileIsOpened = 10, ///< A file is open already.
    FileNotSupport = 11, ///< A file's kind is not supported.
    ValidityCheckFailed = 12, ///< A validity check failed.
};

#endif
