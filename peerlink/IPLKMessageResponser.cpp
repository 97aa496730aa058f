// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "IPLKMessageResponser.h"

IPLKMessageResponser::IPLKMessageResponser(quint64 requestId) : m_requestId(requestId) { }

IPLKMessageResponser::~IPLKMessageResponser() = default;
