#include "IPLKMessageAcceptor.h"

IPLKMessageAcceptor::IPLKMessageAcceptor(IPLKMessageParam *) { }

IPLKMessageAcceptor::~IPLKMessageAcceptor() = default;
