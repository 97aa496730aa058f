// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef HVNSYSTEMOPTIONS_H
#define HVNSYSTEMOPTIONS_H

#include "hvnproject_export.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QVariant>

// The host's process-wide system options. A stand-in: the host's own library keeps
// them in its project settings; here they live in memory for the process.
class HVNPROJECT_EXPORT HVNSystemOptions
{
public:
    static HVNSystemOptions *getInstance();

    bool haveSysOption(const QString &key) const;
    // An invalid QVariant when the option is not set.
    QVariant getSysOption(const QString &key) const;
    void setSysOption(const QString &key, const QVariant &value);
    void removeSysOption(const QString &key);

private:
    HVNSystemOptions() = default;
    Q_DISABLE_COPY(HVNSystemOptions)

    mutable QMutex m_mutex; // options may be read and set from any thread
    QMap<QString, QVariant> m_options;
};

#endif
