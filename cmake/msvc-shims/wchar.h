// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The UCRT declares wcstold, which libc++'s <cwchar> names; Wine's header does not.
#include_next <wchar.h>

#ifndef ZOR4_SHIM_WCHAR_H
#define ZOR4_SHIM_WCHAR_H
#ifdef __cplusplus
extern "C" {
#endif
_ACRTIMP long double __cdecl wcstold(const wchar_t *, wchar_t **);
#ifdef __cplusplus
}
#endif
#endif
