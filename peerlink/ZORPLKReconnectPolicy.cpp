// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The reconnect policy's special members, out of line: the policy keeps the settings
// that a later minor version adds behind its pointer, and only the library knows them.
#include "ZORPLKChatClient.h"

class ZORPLKChatClient::ReconnectPolicy::Private
{
    // The settings a later minor version adds.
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
