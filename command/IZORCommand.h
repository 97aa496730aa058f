#ifndef IZORCOMMAND_H
#define IZORCOMMAND_H

#include "zor4socket_export.h"

#include <QString>

class ZORCommandParam;

// A named command of the host. Registered with ZORCommandMgr, which then owns it
// and runs it by name; the name is read when the command is registered.
class ZOR4SOCKET_EXPORT IZORCommand
{
public:
    explicit IZORCommand(const QString &name);
    IZORCommand(const IZORCommand &other);
    IZORCommand &operator=(const IZORCommand &other);
    virtual ~IZORCommand();

    // An exception thrown here passes out of ZORCommandMgr::sendCommand unchanged.
    virtual void execute(const ZORCommandParam &params) = 0;

    const QString &getCommandName() const;

private:
    QString m_name;
};

#endif
