// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "IPLKMessageParam.h"

IPLKMessageParam::~IPLKMessageParam() = default;
