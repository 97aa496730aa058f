#ifndef ZORTOPLKZORDESIGNRESULTMESSAGE_H
#define ZORTOPLKZORDESIGNRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// A design result: a JSON object of the project file, its name and its grade,
// then two texts.
// Payload: {"KZGrade":kzGrade,"ProjectName":projectName,"rfz":rfz};text1;text2
class ZOR4SOCKET_EXPORT ZORToPLKZORDesignResultMessage : public ZORToPLKMessage
{
public:
    ZORToPLKZORDesignResultMessage(const QString &rfz, const QString &projectName, int kzGrade,
                                   const QString &text1, const QString &text2);
    ~ZORToPLKZORDesignResultMessage() override;
};

#endif
