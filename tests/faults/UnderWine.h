// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef UNDERWINE_H
#define UNDERWINE_H

#ifdef _WIN32
#include <windows.h>
#endif

// True in a Windows program that Wine runs: its ntdll exports wine_get_version.
// For the few checks where Wine itself, not the library, behaves unlike Windows.
inline bool underWine()
{
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

#endif
