// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORPLKMessageUtil.h"

#include "ZORPLKChatClient.h"
#include "ZORToPLKDialogShowedMessage.h"

#include <HVNProject/HVNSystemOptions.h>
#include <ZORCore/ZOREnvironmentUtil.h>

#include <memory>

void ZORPLKMessageUtil::sendDialogShowed(const QWidget *widget, bool flag)
{
    if (!widget)
        return;
    // The standard edition is asked first; the professional one only when that says no.
    if (ZOREnvironmentUtil::IsZORStandardEnvironment()
        || ZOREnvironmentUtil::IsZORProfessionalEnvironment())
        return;

    const auto message = std::make_shared<ZORToPLKDialogShowedMessage>(widget, flag);
    const QString key = QStringLiteral("PLKMsgId");
    HVNSystemOptions *const options = HVNSystemOptions::getInstance();
    // A value that is no number reads as 0, which sends under a fresh id.
    if (options->haveSysOption(key))
        message->SetMessageId(options->getSysOption(key).toULongLong());
    ZORPLKChatClient::GetInstance().sendMessageToPLK(message);
}
