// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKGATHERCALCPROGRESSMESSAGE_H
#define ZORTOPLKGATHERCALCPROGRESSMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief The progress of a gather calculation, one item at a time.
///
/// Category ZOR4_GatherCalcProgress (10035). Each operation replaces the whole payload
/// and leaves category and id alone, so one message can be sent again after each
/// operation: ZORPLKChatClient::sendMessageToPLK() reads the payload when it is
/// called, also from a worker thread, so a progress loop may reuse one object.
/// Payload: empty when new, then ProgressInfo;text, ProgressPos;n, ProgressRange;n
/// or ProgressState;n.
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKGatherCalcProgressMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message with an empty payload and id 0.
    ZORToPLKGatherCalcProgressMessage();
    ~ZORToPLKGatherCalcProgressMessage() override;

    /// \brief Sets the payload to ProgressInfo;text.
    /// \param text The text up to its first U+0000, however long it is.
    void initProgressInfo(const QString &text);
    /// \brief Sets the payload to ProgressPos;pos.
    /// \param pos The position, in decimal.
    void initProgressPos(int pos);
    /// \brief Sets the payload to ProgressRange;range.
    /// \param range The range, in decimal.
    void initProgressRange(int range);
    /// \brief Sets the payload to ProgressState;state.
    /// \param state The state, in decimal.
    void initProgressState(int state);
};

#endif
