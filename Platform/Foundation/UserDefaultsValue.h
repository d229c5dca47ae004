#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace Foundation
{
// One stored value: a number that carries its type code, the way the
// platform's number objects do ('c' 'C' 's' 'S' 'i' 'I' 'l' 'L' 'q' 'Q' for
// integers, 'f' 'd' for floating point), or a string.
struct UserDefaultsValue
{
    enum Kind : uint8_t
    {
        kNumber = 'N',
        kString = 'S',
    };

    Kind kind = kString;
    char typeCode = 0;
    // A number's payload: the integer, or the bits of a floating-point value.
    uint64_t bits = 0;
    std::string text;

    static UserDefaultsValue Integer(int64_t value, char typeCode = 'q')
    {
        UserDefaultsValue result;
        result.kind = kNumber;
        result.typeCode = typeCode;
        result.bits = (uint64_t)value;
        return result;
    }
    static UserDefaultsValue Real(double value, char typeCode = 'd')
    {
        UserDefaultsValue result;
        result.kind = kNumber;
        result.typeCode = typeCode;
        std::memcpy(&result.bits, &value, sizeof(value));
        return result;
    }
    static UserDefaultsValue String(const std::string& value)
    {
        UserDefaultsValue result;
        result.kind = kString;
        result.text = value;
        return result;
    }

    int64_t IntegerValue() const { return (int64_t)bits; }
    double RealValue() const
    {
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    bool operator==(const UserDefaultsValue& other) const
    {
        return kind == other.kind &&
               (kind == kString ? text == other.text : typeCode == other.typeCode && bits == other.bits);
    }
};
}  // namespace Foundation
