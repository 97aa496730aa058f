/*
 * Stores PLK's request id at construction, for derived responders to read through RequestId().
 */
#include "IPLKMessageResponser.h"

IPLKMessageResponser::IPLKMessageResponser(quint64 requestId) : m_requestId(requestId) { }

IPLKMessageResponser::~IPLKMessageResponser() = default;
