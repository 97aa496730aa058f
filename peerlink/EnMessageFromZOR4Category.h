// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ENMESSAGEFROMZOR4CATEGORY_H
#define ENMESSAGEFROMZOR4CATEGORY_H

/// \file EnMessageFromZOR4Category.h
/// \brief The categories of the host's messages to PLK.

/// \brief Category numbers of what the host sends to PLK, the first field of each line.
///
/// Any 32-bit value is valid: ZORToPLKFileMessage carries categories that have no
/// enumerator here. Each message class fixes its category in its constructor.
///
/// A plain enumeration at global scope, as hosts name it and its values unqualified;
/// it has no meta-object names, which would take moving it into a namespace of its own
/// and so make it another type. plk-peer and the dissector read the names from this
/// header.
enum EnMessageFromZOR4Category : int {
    /// ZORToPLKSyncFloorInfoMessage; the only number outside the 10000 range.
    ZOR4_SyncFloorInfo = 26,
    ZOR4_ProgressResult = 10003, ///< ZORToPLKProgressResultMessage.
    ZOR4_GatherCalcResult = 10004, ///< ZORToPLKGatherCalcResultMessage.
    ZOR4_DialogShowed = 10005, ///< ZORToPLKDialogShowedMessage.
    ZOR4_PropertyCreateResult = 10007, ///< ZORToPLKPropertyCreateResultMessage.
    ZOR4_PropertySyncResult = 10008, ///< ZORToPLKPropertySyncResultMessage.
    ZOR4_PropertyBottonResult = 10009, ///< ZORToPLKPropertyBottonResultMessage.
    ZOR4_OpenRVNFileResult = 10011, ///< ZORToPLKOpenRVNFileResultMessage.
    ZOR4_CalcSelectElemetsResult = 10012, ///< ZORToPLKCalcSelectElemetsResultMessage.
    ZOR4_SelectionResult = 10013, ///< ZORToPLKSelectionResultMessage.
    ZOR4_ZORDesignResult = 10014, ///< ZORToPLKZORDesignResultMessage.
    ZOR4_AskExit = 10015, ///< ZORToPLKAskExitMessage.
    ZOR4_PBTCalcResult = 10019, ///< ZORToPLKPBTCalcResultMessage.
    ZOR4_DialogResult = 10020, ///< ZORToPLKDialogResultMessage.
    ZOR4_SyncProjectInfo = 10021, ///< ZORToPLKSyncProjectInfoMessage.
    ZOR4_MainWindowLock = 10022, ///< ZORToPLKMainWindowLockMessage.
    ZOR4_RestoreZORProject = 10023, ///< ZORToPLKRestoreZORProjectMessage.
    ZOR4_ShowFloorSettingResult = 10024, ///< ZORToPLKShowFloorSettingResultMessage.
    ZOR4_ImportCADIdentify = 10028, ///< ZORToPLKImportCADIdentifyMessage.
    ZOR4_ImportFullDataResult = 10029, ///< ZORToPLKImportFullDataResultMessage.
    ZOR4_SyncFloorInfoResult = 10032, ///< ZORToPLKSyncFloorInfoResultMessage.
    ZOR4_SyncFloorSetting = 10033, ///< ZORToPLKSyncFloorSettingMessage.
    ZOR4_SyncFloorSettingResult = 10034, ///< ZORToPLKSyncFloorSettingResultMessage.
    ZOR4_GatherCalcProgress = 10035, ///< ZORToPLKGatherCalcProgressMessage.
    ZOR4_ProMeger = 10036, ///< ZORToPLKProMegerMessage.
    ZOR4_DoProjectMerge = 10037, ///< ZORToPLKDoProjectMergeMessage.
    ZOR4_ErrorResult = 99999, ///< ZORToPLKErrorResultMessage.
};

#endif
