// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORENVIRONMENTUTIL_H
#define ZORENVIRONMENTUTIL_H

#include "zorcore_export.h"

// Which edition of the host is running. A stand-in: the host's own library answers
// from its licence; here the edition is whatever was last set, Other by default.
class ZORCORE_EXPORT ZOREnvironmentUtil
{
public:
    enum EnZOREnvironment { Standard, Professional, Other };

    static bool IsZORStandardEnvironment();
    static bool IsZORProfessionalEnvironment();
    static void SetZOREnvironment(EnZOREnvironment environment);
    static EnZOREnvironment ZOREnvironment();
};

#endif
