/*
 * Uses the given text as the whole payload, with no code or separator added.
 */
#include "ZORToPLKDoProjectMergeMessage.h"

#include "ZORPLKPayload.h"

ZORToPLKDoProjectMergeMessage::ZORToPLKDoProjectMergeMessage(const QString &text)
{
    setPayload(text);
    m_category = ZOR4_DoProjectMerge;
}

ZORToPLKDoProjectMergeMessage::~ZORToPLKDoProjectMergeMessage() = default;
