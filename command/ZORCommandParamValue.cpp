// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORCommandParamValue.h"

#include <QtGlobal>

#include <limits>

namespace {

// Absolute, not relative: parameters are lengths and factors of everyday size.
constexpr double Tolerance = 1e-7;

} // namespace

ZORCommandParamValue::ZORCommandParamValue(const QString &value) : m_type(String), m_text(value)
{
}

// Widened to 64 bits, so 5 given as an int equals 5 given as a qint64.
ZORCommandParamValue::ZORCommandParamValue(int value) : m_type(Int)
{
    m_data.i = value;
}

ZORCommandParamValue::ZORCommandParamValue(qint64 value) : m_type(Int)
{
    m_data.i = value;
}

ZORCommandParamValue::ZORCommandParamValue(double value) : m_type(Double)
{
    m_data.d = value;
}

ZORCommandParamValue::ZORCommandParamValue(void *value) : m_type(Pointer)
{
    m_data.p = value;
}

ZORCommandParamValue::ZORCommandParamValue(bool value) : m_type(Bool)
{
    m_data.b = value;
}

ZORCommandParamValue::ZORCommandParamValue(unsigned int value)
    : ZORCommandParamValue(qint64(value))
{
}

ZORCommandParamValue::ZORCommandParamValue(long value)
    : ZORCommandParamValue(qint64(value))
{
}

ZORCommandParamValue::ZORCommandParamValue(unsigned long value)
    : ZORCommandParamValue(static_cast<unsigned long long>(value))
{
}

// A refused value leaves the member defaults in place: kind Null, payload zero.
ZORCommandParamValue::ZORCommandParamValue(unsigned long long value)
{
    if (fitsInt64(value, "ZORCommandParamValue")) {
        m_type = Int;
        m_data.i = qint64(value);
    }
}

bool ZORCommandParamValue::fitsInt64(unsigned long long value, const char *call)
{
    // The limit is cast to unsigned so that both sides compare as unsigned: 9223372036854775807
    // passes, 9223372036854775808 is refused.
    if (value <= static_cast<unsigned long long>(std::numeric_limits<qint64>::max()))
        return true;
    qWarning("%s: %llu does not fit a signed 64-bit integer: not stored", call, value);
    return false;
}

ZORCommandParamValue::ZORCommandParamValue(const ZORCommandParamValue &other) = default;

ZORCommandParamValue::~ZORCommandParamValue() = default;

ZORCommandParamValue &ZORCommandParamValue::operator=(const ZORCommandParamValue &other) = default;

// Each typed assignment builds the value as its constructor does, so the payload is
// cleared and the text is null again for every kind but String.
ZORCommandParamValue &ZORCommandParamValue::operator=(const QString &value)
{
    // The temporary copies the text before this object changes, so a value can be assigned its own
    // asString().
    return *this = ZORCommandParamValue(value);
}

ZORCommandParamValue &ZORCommandParamValue::operator=(int value)
{
    return *this = ZORCommandParamValue(value);
}

ZORCommandParamValue &ZORCommandParamValue::operator=(qint64 value)
{
    return *this = ZORCommandParamValue(value);
}

ZORCommandParamValue &ZORCommandParamValue::operator=(double value)
{
    return *this = ZORCommandParamValue(value);
}

ZORCommandParamValue &ZORCommandParamValue::operator=(void *value)
{
    return *this = ZORCommandParamValue(value);
}

ZORCommandParamValue &ZORCommandParamValue::operator=(bool value)
{
    return *this = ZORCommandParamValue(value);
}

ZORCommandParamValue &ZORCommandParamValue::operator=(unsigned int value)
{
    return *this = ZORCommandParamValue(value);
}

ZORCommandParamValue &ZORCommandParamValue::operator=(long value)
{
    return *this = ZORCommandParamValue(value);
}

ZORCommandParamValue &ZORCommandParamValue::operator=(unsigned long value)
{
    // Forwards to the checked assignment, not to a constructor, which would turn an oversized
    // value into null instead of keeping the old one.
    return *this = static_cast<unsigned long long>(value);
}

ZORCommandParamValue &ZORCommandParamValue::operator=(unsigned long long value)
{
    // Checked before anything is written, so on refusal the old kind and value both stay.
    if (fitsInt64(value, "ZORCommandParamValue::operator="))
        *this = qint64(value);
    return *this;
}

bool ZORCommandParamValue::isNull() const
{
    return m_type == Null;
}

bool ZORCommandParamValue::isBool() const
{
    return m_type == Bool;
}

bool ZORCommandParamValue::isInt() const
{
    return m_type == Int;
}

bool ZORCommandParamValue::isDouble() const
{
    return m_type == Double;
}

bool ZORCommandParamValue::isPointer() const
{
    return m_type == Pointer;
}

bool ZORCommandParamValue::isString() const
{
    return m_type == String;
}

bool ZORCommandParamValue::asBool() const
{
    return m_type == Bool && m_data.b;
}

// Example: a stored 4294967301 (2^32 + 5) comes back as 5. Use asInt64() for the full value.
int ZORCommandParamValue::asInt() const
{
    // Through the unsigned type, so that the cut keeps the low bits on every compiler.
    return m_type == Int ? static_cast<int>(static_cast<quint32>(m_data.i)) : 0;
}

qint64 ZORCommandParamValue::asInt64() const
{
    return m_type == Int ? m_data.i : 0;
}

double ZORCommandParamValue::asDouble() const
{
    return m_type == Double ? m_data.d : 0.0;
}

void *ZORCommandParamValue::asPointer() const
{
    return m_type == Pointer ? m_data.p : nullptr;
}

// The reference points into this object, so it follows later assignments and must not outlive it.
const QString &ZORCommandParamValue::asString() const
{
    return m_text;
}

// The tolerance makes equality of doubles non-transitive: 0 equals 0.00000008, which equals
// 0.00000016, yet 0 does not equal 0.00000016. Do not use it as a key or for grouping.
bool ZORCommandParamValue::operator==(const ZORCommandParamValue &other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Null:
        return true;
    case Bool:
        return m_data.b == other.m_data.b;
    case Int:
        return m_data.i == other.m_data.i;
    case Double: {
        // Written so that a NaN or an infinite difference fails the test.
        const double a = m_data.d;
        const double b = other.m_data.d;
        // Subtracts the smaller from the larger, so no absolute value is needed. Two equal
        // infinities take the second branch, where their difference is NaN and the test fails.
        return a > b ? a - b <= Tolerance : b - a <= Tolerance;
    }
    case Pointer:
        return m_data.p == other.m_data.p;
    case String:
        return m_text == other.m_text;
    }
    return false;
}

bool ZORCommandParamValue::operator!=(const ZORCommandParamValue &other) const
{
    // A stored NaN or infinity therefore differs even from itself.
    return !(*this == other);
}
