#pragma once

// What the transfer kinds need to know about a transferred type: its stored
// type name, and whether it is a basic value, a string, an array-like
// container or an object reference. Included only by the transfer kinds.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialize/StoredMap.h"
#include "Runtime/Strings/CommonString.h"
#include "Runtime/Strings/ConstString.h"

namespace TransferTraits
{
template <class T>
struct BasicTypeName;
#define VANTU_BASIC_TYPE_NAME(Type, Name)         \
    template <>                                   \
    struct BasicTypeName<Type>                    \
    {                                             \
        static const char* Get() { return Name; } \
    };
VANTU_BASIC_TYPE_NAME(bool, CommonString::kBool)
VANTU_BASIC_TYPE_NAME(char, CommonString::kChar)
VANTU_BASIC_TYPE_NAME(uint8_t, CommonString::kUInt8)
VANTU_BASIC_TYPE_NAME(int8_t, CommonString::kSInt8)
VANTU_BASIC_TYPE_NAME(uint16_t, CommonString::kUInt16)
VANTU_BASIC_TYPE_NAME(int16_t, CommonString::kSInt16)
VANTU_BASIC_TYPE_NAME(int32_t, CommonString::kInt)
VANTU_BASIC_TYPE_NAME(uint32_t, CommonString::kUnsignedInt)
VANTU_BASIC_TYPE_NAME(float, CommonString::kFloat)
VANTU_BASIC_TYPE_NAME(double, CommonString::kDouble)
VANTU_BASIC_TYPE_NAME(int64_t, CommonString::kSInt64)
VANTU_BASIC_TYPE_NAME(uint64_t, CommonString::kUInt64)
#undef VANTU_BASIC_TYPE_NAME

template <class T>
inline constexpr bool kIsBasic = std::is_arithmetic_v<T>;

template <class T>
struct StringKind : std::false_type
{
};
template <>
struct StringKind<ConstString> : std::true_type
{
};
template <class C, class Tr, class A>
struct StringKind<std::basic_string<C, Tr, A>> : std::true_type
{
};
template <class T>
inline constexpr bool kIsString = StringKind<T>::value;

template <class T>
struct ArrayKind : std::false_type
{
};
template <class E, size_t A>
struct ArrayKind<dynamic_array<E, A>> : std::true_type
{
    typedef E Element;
};
template <class E, class A>
struct ArrayKind<std::vector<E, A>> : std::true_type
{
    typedef E Element;
};
template <class E, class A>
struct ArrayKind<StoredMap<E, A>> : std::true_type
{
    typedef E Element;
};
template <class E, class A>
struct ArrayKind<StoredSet<E, A>> : std::true_type
{
    typedef E Element;
};
template <class T>
struct StoredMapKind : std::false_type
{
};
template <class E, class A>
struct StoredMapKind<StoredMap<E, A>> : std::true_type
{
};
template <class T>
struct StoredSetKind : std::false_type
{
};
template <class E, class A>
struct StoredSetKind<StoredSet<E, A>> : std::true_type
{
};

template <class T>
inline constexpr bool kIsArray = ArrayKind<T>::value;

// Maps and sets are stored as arrays in their own order: a map's elements as
// pairs "first", "second", a set's as its keys. Element is what one stored
// element is read into (a map's key is not const there).
template <class T>
struct AssociativeKind : std::false_type
{
};
template <class K, class V, class C, class A>
struct AssociativeKind<std::map<K, V, C, A>> : std::true_type
{
    typedef std::pair<K, V> Element;
    static const char* Name() { return CommonString::kMap; }
};
// A multimap is stored as a map; reading inserts each element after those
// of an equal key, so equal keys keep their stored order.
template <class K, class V, class C, class A>
struct AssociativeKind<std::multimap<K, V, C, A>> : std::true_type
{
    typedef std::pair<K, V> Element;
    static const char* Name() { return CommonString::kMap; }
};
template <class K, class C, class A>
struct AssociativeKind<std::set<K, C, A>> : std::true_type
{
    typedef K Element;
    static const char* Name() { return CommonString::kSet; }
};
template <class T>
inline constexpr bool kIsAssociative = AssociativeKind<T>::value;

template <class T>
struct PairKind : std::false_type
{
};
template <class A, class B>
struct PairKind<std::pair<A, B>> : std::true_type
{
};
template <class T>
inline constexpr bool kIsPair = PairKind<T>::value;
template <class T>
struct DynamicArrayKind : std::false_type
{
};
template <class E, size_t A>
struct DynamicArrayKind<dynamic_array<E, A>> : std::true_type
{
};
template <class T>
inline constexpr bool kIsDynamicArray = DynamicArrayKind<T>::value;

template <class T>
struct PPtrKind : std::false_type
{
};
template <class T>
struct PPtrKind<PPtr<T>> : std::true_type
{
    typedef T Target;
};
template <class T>
inline constexpr bool kIsPPtr = PPtrKind<T>::value;

// "PPtr<ClassName>", built once per referenced class.
template <class T>
const char* PPtrTypeName()
{
    struct Holder
    {
        char text[96];
        Holder()
        {
            const char* name = T::GetClassStringStatic();
            size_t n = 0;
            const char* prefix = "PPtr<";
            for (const char* p = prefix; *p; ++p)
                text[n++] = *p;
            for (const char* p = name; *p && n < sizeof(text) - 2; ++p)
                text[n++] = *p;
            text[n++] = '>';
            text[n] = 0;
        }
    };
    static const Holder s_Holder;
    return s_Holder.text;
}

// The stored type name of any transferred type. Structures name themselves
// with a static GetTypeString.
template <class T>
const char* TypeName()
{
    if constexpr (kIsBasic<T>)
        return BasicTypeName<T>::Get();
    else if constexpr (kIsString<T>)
        return CommonString::kString;
    else if constexpr (StoredMapKind<T>::value)
        return CommonString::kMap;
    else if constexpr (StoredSetKind<T>::value)
        return CommonString::kSet;
    else if constexpr (kIsArray<T>)
        return CommonString::kVector;
    else if constexpr (kIsAssociative<T>)
        return AssociativeKind<T>::Name();
    else if constexpr (kIsPair<T>)
        return CommonString::kPair;
    else if constexpr (kIsPPtr<T>)
        return PPtrTypeName<typename PPtrKind<T>::Target>();
    else
        return T::GetTypeString();
}

// The fewest bytes one stored value of the type can take: a stored count is
// only believed when the bytes that remain could hold that many elements.
// A structure is taken to store at least one byte (or its kMinStoredBytes,
// when it declares the fixed part of its record); one that stores nothing
// has no use in an array.
template <class T>
constexpr uint64_t MinStoredSize()
{
    if constexpr (kIsBasic<T>)
        return sizeof(T);
    else if constexpr (kIsString<T> || kIsArray<T> || kIsAssociative<T>)
        return 4;
    else if constexpr (kIsPPtr<T>)
        return 12;
    else if constexpr (kIsPair<T>)
        return MinStoredSize<typename T::first_type>() + MinStoredSize<typename T::second_type>();
    else if constexpr (requires { T::kMinStoredBytes; })
        return T::kMinStoredBytes;
    else
        return 1;
}

inline void SwapBytes(void* data, size_t size)
{
    uint8_t* b = static_cast<uint8_t*>(data);
    if (size == 2)
    {
        uint16_t v;
        __builtin_memcpy(&v, b, 2);
        v = __builtin_bswap16(v);
        __builtin_memcpy(b, &v, 2);
    }
    else if (size == 4)
    {
        uint32_t v;
        __builtin_memcpy(&v, b, 4);
        v = __builtin_bswap32(v);
        __builtin_memcpy(b, &v, 4);
    }
    else if (size == 8)
    {
        uint64_t v;
        __builtin_memcpy(&v, b, 8);
        v = __builtin_bswap64(v);
        __builtin_memcpy(b, &v, 8);
    }
}

template <class T>
inline void SwapValue(T& value)
{
    SwapBytes(&value, sizeof(T));
}
}  // namespace TransferTraits
