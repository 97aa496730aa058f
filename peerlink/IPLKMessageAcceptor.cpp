#include "IPLKMessageAcceptor.h"

IPLKMessageAcceptor::IPLKMessageAcceptor(IPLKMessageParam *) { }

IPLKMessageAcceptor::~IPLKMessageAcceptor() = default;

void IPLKMessageAcceptor::RequestRegistered(quint64) { }

void IPLKMessageAcceptor::RequestLost(LostReason, quint64) { }
