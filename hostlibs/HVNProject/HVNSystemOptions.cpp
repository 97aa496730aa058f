// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// a stand-in of the host's closed library, for tests
#include "HVNSystemOptions.h"

#include <QMutexLocker>

// Keeps the options in one map inside a single instance, built on the first getInstance() call.
// Each operation holds the mutex for its own duration only, so another thread can change an option
// between a haveSysOption() and the getSysOption() after it.
HVNSystemOptions *HVNSystemOptions::getInstance()
{
    static HVNSystemOptions instance;
    return &instance;
}

bool HVNSystemOptions::haveSysOption(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_options.contains(key);
}

QVariant HVNSystemOptions::getSysOption(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_options.value(key);
}

void HVNSystemOptions::setSysOption(const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_mutex);
    m_options.insert(key, value);
}

void HVNSystemOptions::removeSysOption(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_options.remove(key);
}
