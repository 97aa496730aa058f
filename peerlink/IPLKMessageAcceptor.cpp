// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "IPLKMessageAcceptor.h"

// Supplies default bodies that do nothing: the constructor ignores its parameter without storing
// it, and the three request notifications discard their arguments.
IPLKMessageAcceptor::IPLKMessageAcceptor(IPLKMessageParam *) { }

IPLKMessageAcceptor::~IPLKMessageAcceptor() = default;

void IPLKMessageAcceptor::RequestSent(quint64) { }

void IPLKMessageAcceptor::RequestLost(LostReason, quint64) { }

void IPLKMessageAcceptor::RequestInTransit(bool) { }
