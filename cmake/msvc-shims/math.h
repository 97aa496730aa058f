// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// Wine's <math.h> declares the Universal C Runtime's double and float functions but
// none of the long double ones, nor erfc, erfcf, nexttoward and nexttowardf; libc++'s
// <cmath> names them all. On the MSVC ABI long double is double, and the UCRT's own
// header defines each long double function inline over the double one, as here.
#include_next <math.h>

// A list of declarations, laid out as a table.
// clang-format off

#ifndef ZOR4_SHIM_MATH_H
#define ZOR4_SHIM_MATH_H

#ifdef __cplusplus
extern "C" {
#endif

// Exported by ucrtbase.dll, declared by the UCRT's header, absent from Wine's.
_ACRTIMP double __cdecl erfc(double);
_ACRTIMP float __cdecl erfcf(float);
_ACRTIMP double __cdecl nexttoward(double, long double);
_ACRTIMP float __cdecl nexttowardf(float, long double);

#define ZOR4_SHIM_L(result, name, params, args)                                                    \
    static __inline result __cdecl name##l params { return (result)name args; }
#define ZOR4_SHIM_L1(name) ZOR4_SHIM_L(long double, name, (long double x), ((double)x))
#define ZOR4_SHIM_L2(name)                                                                         \
    ZOR4_SHIM_L(long double, name, (long double x, long double y), ((double)x, (double)y))

ZOR4_SHIM_L1(acos) ZOR4_SHIM_L1(acosh) ZOR4_SHIM_L1(asin) ZOR4_SHIM_L1(asinh)
ZOR4_SHIM_L1(atan) ZOR4_SHIM_L1(atanh) ZOR4_SHIM_L1(cbrt) ZOR4_SHIM_L1(ceil)
ZOR4_SHIM_L1(cos) ZOR4_SHIM_L1(cosh) ZOR4_SHIM_L1(erf) ZOR4_SHIM_L1(erfc)
ZOR4_SHIM_L1(exp) ZOR4_SHIM_L1(exp2) ZOR4_SHIM_L1(expm1) ZOR4_SHIM_L1(fabs)
ZOR4_SHIM_L1(floor) ZOR4_SHIM_L1(lgamma) ZOR4_SHIM_L1(log) ZOR4_SHIM_L1(log10)
ZOR4_SHIM_L1(log1p) ZOR4_SHIM_L1(log2) ZOR4_SHIM_L1(logb) ZOR4_SHIM_L1(nearbyint)
ZOR4_SHIM_L1(sin) ZOR4_SHIM_L1(sinh) ZOR4_SHIM_L1(sqrt) ZOR4_SHIM_L1(tan)
ZOR4_SHIM_L1(tanh) ZOR4_SHIM_L1(tgamma)
ZOR4_SHIM_L2(atan2) ZOR4_SHIM_L2(fdim) ZOR4_SHIM_L2(fmax) ZOR4_SHIM_L2(fmin)
ZOR4_SHIM_L2(fmod) ZOR4_SHIM_L2(nextafter) ZOR4_SHIM_L2(pow) ZOR4_SHIM_L2(remainder)
ZOR4_SHIM_L(long double, nexttoward, (long double x, long double y), ((double)x, y))
ZOR4_SHIM_L(long double, frexp, (long double x, int *e), ((double)x, e))
ZOR4_SHIM_L(long double, ldexp, (long double x, int e), ((double)x, e))
ZOR4_SHIM_L(long double, scalbn, (long double x, int e), ((double)x, e))
ZOR4_SHIM_L(long double, scalbln, (long double x, long e), ((double)x, e))
ZOR4_SHIM_L(long double, remquo, (long double x, long double y, int *q), ((double)x, (double)y, q))
ZOR4_SHIM_L(int, ilogb, (long double x), ((double)x))

// hypot is _hypot in Wine's header.
static __inline long double __cdecl hypotl(long double x, long double y)
{
    return _hypot((double)x, (double)y);
}
static __inline long double __cdecl modfl(long double x, long double *i)
{
    double whole;
    double fraction = modf((double)x, &whole);
    *i = whole;
    return fraction;
}

#undef ZOR4_SHIM_L2
#undef ZOR4_SHIM_L1
#undef ZOR4_SHIM_L

#ifdef __cplusplus
}
#endif

#endif
