// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORCOMMANDMGR_P_H
#define ZORCOMMANDMGR_P_H

#include "ZORCommandMgr.h"

#include <QMap>
#include <QString>

#include <atomic>

// The state of a ZORCommandMgr and the posting paths that only the library takes.
// Internal: the delayed-command timer reaches a manager's postDue() through get().
class ZORCommandMgrPrivate
{
public:
    explicit ZORCommandMgrPrivate(ZORCommandMgr *manager) : q(manager) { }

    static ZORCommandMgrPrivate *get(ZORCommandMgr &manager) { return manager.d.get(); }

    bool postFromAnotherThread(const QString &name, const ZORCommandParam &params, int delay);
    // A delayed command whose time has come: posted as if with delay 0, logged as due.
    void postDue(const QString &name, const ZORCommandParam &params, int delayMs);

    ZORCommandMgr *const q;
    QMap<QString, IZORCommand *> commands;
    std::atomic<quintptr> ownerThread { 0 }; // its key, learnt on its first call
};

#endif
