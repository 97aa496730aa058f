#ifndef ENPLKMSGERRORCODE_H
#define ENPLKMSGERRORCODE_H

// Result codes carried by result messages, always written as their number.
// Any 32-bit value is valid; values outside 0..12 have no name.
enum EnPLKMsgErrorCode : int {
    Successful = 0,
    UserCancel = 1,
    SystemError = 2,
    InvalidParam = 3,
    ImportRfzFailed = 4,
    ExportRfzFailed = 5,
    ImportJsonFailed = 6,
    ExportJsonFailed = 7,
    InvalidType = 8,
    FileNotExist = 9,
    FileIsOpened = 10,
    FileNotSupport = 11,
    ValidityCheckFailed = 12,
};

#endif
