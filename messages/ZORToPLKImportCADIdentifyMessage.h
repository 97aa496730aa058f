#ifndef ZORTOPLKIMPORTCADIDENTIFYMESSAGE_H
#define ZORTOPLKIMPORTCADIDENTIFYMESSAGE_H

#include "ZORToPLKMessage.h"

// The data of a CAD import identification as one JSON object. The json argument is
// carried as a JSON string, escaped, not as a nested object.
// Payload: {"dwgpath":dwgPath,"json":json,"rfz":rfz}
class ZOR4SOCKET_EXPORT ZORToPLKImportCADIdentifyMessage : public ZORToPLKMessage
{
public:
    ZORToPLKImportCADIdentifyMessage(const QString &rfz, const QString &json,
                                     const QString &dwgPath);
    ~ZORToPLKImportCADIdentifyMessage() override;
};

#endif
