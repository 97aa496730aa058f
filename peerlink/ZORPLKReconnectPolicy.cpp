// The reconnect policy's special members, out of line: the policy keeps the settings
// that a later 1.y adds behind its pointer, and only the library knows their layout.
#include "ZORPLKChatClient.h"

class ZORPLKChatClient::ReconnectPolicy::Private
{
    // The settings a 1.y adds.
};

ZORPLKChatClient::ReconnectPolicy::ReconnectPolicy() = default;

ZORPLKChatClient::ReconnectPolicy::ReconnectPolicy(const ReconnectPolicy &other)
    : enabled(other.enabled)
    , firstDelayMs(other.firstDelayMs)
    , factor(other.factor)
    , maxDelayMs(other.maxDelayMs)
    , jitter(other.jitter)
    , maxAttempts(other.maxAttempts)
    , d(other.d ? std::make_unique<Private>(*other.d) : nullptr)
{
}

ZORPLKChatClient::ReconnectPolicy &ZORPLKChatClient::ReconnectPolicy::operator=(
    const ReconnectPolicy &other)
{
    enabled = other.enabled;
    firstDelayMs = other.firstDelayMs;
    factor = other.factor;
    maxDelayMs = other.maxDelayMs;
    jitter = other.jitter;
    maxAttempts = other.maxAttempts;
    if (this != &other)
        d = other.d ? std::make_unique<Private>(*other.d) : nullptr;
    return *this;
}

ZORPLKChatClient::ReconnectPolicy::~ReconnectPolicy() = default;
