#ifndef ZORCOMMANDEVENT_H
#define ZORCOMMANDEVENT_H

#include "ZORCommandParam.h"

#include <QEvent>
#include <QString>

// A posted command on its way to ZORCommandMgr::event. It carries the name, not the
// command, so that delivery runs whatever is registered under the name by then.
// Internal: the manager recognises it by its class, never by its type number, which
// any other event may share.
class ZORCommandEvent final : public QEvent
{
public:
    ZORCommandEvent(const QString &name, const ZORCommandParam &params);
    ~ZORCommandEvent() override;

    const QString &commandName() const;
    const ZORCommandParam &params() const;

private:
    QString m_name;
    ZORCommandParam m_params;
};

#endif
