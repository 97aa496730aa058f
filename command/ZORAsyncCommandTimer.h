#ifndef ZORASYNCCOMMANDTIMER_H
#define ZORASYNCCOMMANDTIMER_H

#include "ZORCommandParam.h"

#include <QObject>
#include <QString>

// Holds one delayed command while its single shot runs, then hands it to the
// process-wide manager as a posted command and destroys itself. Internal. It has no
// parent: nothing but the shot refers to it. It is made on the manager's thread, also
// for a command queued from another thread, and fires while that thread runs its loop.
class ZORAsyncCommandTimer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ZORAsyncCommandTimer)
public:
    explicit ZORAsyncCommandTimer(const QString &name);
    ZORAsyncCommandTimer(const QString &name, const ZORCommandParam &params);
    ~ZORAsyncCommandTimer() override;

    // Starts the single shot; onTimeOut() then deletes this object.
    void start(int delay);

private Q_SLOTS:
    void onTimeOut();

private:
    QString m_name;
    ZORCommandParam m_params;
};

#endif
