#ifndef ENMESSAGEFROMZOR4CATEGORY_H
#define ENMESSAGEFROMZOR4CATEGORY_H

// Category numbers of what the host sends to PLK. Any 32-bit value is valid:
// ZORToPLKFileMessage carries categories that have no enumerator here.
enum EnMessageFromZOR4Category : int {
    ZOR4_SyncFloorInfo = 26, // the only number outside the 10000 range
    ZOR4_ProgressResult = 10003,
    ZOR4_GatherCalcResult = 10004,
    ZOR4_DialogShowed = 10005,
    ZOR4_PropertyCreateResult = 10007,
    ZOR4_PropertySyncResult = 10008,
    ZOR4_PropertyBottonResult = 10009,
    ZOR4_OpenRVNFileResult = 10011,
    ZOR4_CalcSelectElemetsResult = 10012,
    ZOR4_SelectionResult = 10013,
    ZOR4_ZORDesignResult = 10014,
    ZOR4_AskExit = 10015,
    ZOR4_PBTCalcResult = 10019,
    ZOR4_DialogResult = 10020,
    ZOR4_SyncProjectInfo = 10021,
    ZOR4_MainWindowLock = 10022,
    ZOR4_RestoreZORProject = 10023,
    ZOR4_ShowFloorSettingResult = 10024,
    ZOR4_ImportCADIdentify = 10028,
    ZOR4_ImportFullDataResult = 10029,
    ZOR4_SyncFloorInfoResult = 10032,
    ZOR4_SyncFloorSetting = 10033,
    ZOR4_SyncFloorSettingResult = 10034,
    ZOR4_GatherCalcProgress = 10035,
    ZOR4_ProMeger = 10036,
    ZOR4_DoProjectMerge = 10037,
    ZOR4_ErrorResult = 99999,
};

#endif
