// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKGatherCalcProgressMessage.h"

#include "ZORPLKPayload_p.h"

ZORToPLKGatherCalcProgressMessage::ZORToPLKGatherCalcProgressMessage()
{
    m_category = ZOR4_GatherCalcProgress;
}

ZORToPLKGatherCalcProgressMessage::~ZORToPLKGatherCalcProgressMessage() = default;

void ZORToPLKGatherCalcProgressMessage::initProgressInfo(const QString &text)
{
    // Carried whole: a fixed buffer would lose the end of a long text or split a
    // surrogate pair. The text still ends at a U+0000, as a C string would.
    const int end = text.indexOf(QChar(0));
    setPayload(QStringLiteral("ProgressInfo;") + (end < 0 ? text : text.left(end)));
}

void ZORToPLKGatherCalcProgressMessage::initProgressPos(int pos)
{
    setPayload(QStringLiteral("ProgressPos;") + ZORPLKPayload::number(pos));
}

void ZORToPLKGatherCalcProgressMessage::initProgressRange(int range)
{
    setPayload(QStringLiteral("ProgressRange;") + ZORPLKPayload::number(range));
}

void ZORToPLKGatherCalcProgressMessage::initProgressState(int state)
{
    setPayload(QStringLiteral("ProgressState;") + ZORPLKPayload::number(state));
}
