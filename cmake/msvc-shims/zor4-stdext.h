// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// Force-included. With _MSC_VER set, Qt wraps raw pointers in MSVC's checked-iterator
// extension (stdext::make_checked_array_iterator) before handing them to standard
// algorithms. libc++ has no such extension; a pass-through keeps the code identical.
#ifndef ZOR4_SHIM_MSVC_STDEXT_H
#define ZOR4_SHIM_MSVC_STDEXT_H
#ifdef __cplusplus
#include <cstddef>
namespace stdext {
template <typename T> T *make_checked_array_iterator(T *p, std::size_t) { return p; }
template <typename T> T *make_unchecked_array_iterator(T *p) { return p; }
}
#endif
#endif
