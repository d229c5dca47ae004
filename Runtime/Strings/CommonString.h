#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

// The type and field names that constant strings and type trees share without
// counting: 99 zero-terminated names followed by one more zero, the empty
// string. A name's byte offset is written into serialized type trees, so the
// order and spelling of the names never change.
enum
{
    kCommonStringBufferSize = 1049,
    kCommonStringCount = 99,
};
extern const char kCommonStringBuffer[kCommonStringBufferSize];

inline bool IsCommonStringPointer(const char* text)
{
    return (uintptr_t)text - (uintptr_t)kCommonStringBuffer < (uintptr_t)kCommonStringBufferSize;
}

// The names code compares against by pointer: a constant string holding one of
// them points at the buffer's copy.
namespace CommonString
{
inline constexpr const char* kBool = kCommonStringBuffer + 76;           // "bool"
inline constexpr const char* kChar = kCommonStringBuffer + 81;           // "char"
inline constexpr const char* kColorRGBA = kCommonStringBuffer + 86;      // "ColorRGBA"
inline constexpr const char* kDouble = kCommonStringBuffer + 117;        // "double"
inline constexpr const char* kFirst = kCommonStringBuffer + 155;         // "first"
inline constexpr const char* kFloat = kCommonStringBuffer + 161;         // "float"
inline constexpr const char* kInt = kCommonStringBuffer + 222;           // "int"
inline constexpr const char* kMap = kCommonStringBuffer + 241;           // "map"
inline constexpr const char* kPair = kCommonStringBuffer + 546;          // "pair"
inline constexpr const char* kPPtrMaterial = kCommonStringBuffer + 584;  // "PPtr<Material>"
inline constexpr const char* kPPtrObject = kCommonStringBuffer + 639;    // "PPtr<Object>"
inline constexpr const char* kPPtrSprite = kCommonStringBuffer + 665;    // "PPtr<Sprite>"
inline constexpr const char* kQuaternionf = kCommonStringBuffer + 747;   // "Quaternionf"
inline constexpr const char* kRectf = kCommonStringBuffer + 759;         // "Rectf"
inline constexpr const char* kSecond = kCommonStringBuffer + 784;        // "second"
inline constexpr const char* kSet = kCommonStringBuffer + 791;           // "set"
inline constexpr const char* kSInt16 = kCommonStringBuffer + 806;        // "SInt16"
inline constexpr const char* kSInt32 = kCommonStringBuffer + 813;        // "SInt32"
inline constexpr const char* kSInt64 = kCommonStringBuffer + 820;        // "SInt64"
inline constexpr const char* kSInt8 = kCommonStringBuffer + 827;         // "SInt8"
inline constexpr const char* kStaticVector = kCommonStringBuffer + 833;  // "staticvector"
inline constexpr const char* kString = kCommonStringBuffer + 846;        // "string"
inline constexpr const char* kUInt16 = kCommonStringBuffer + 913;        // "UInt16"
inline constexpr const char* kUInt32 = kCommonStringBuffer + 920;        // "UInt32"
inline constexpr const char* kUInt64 = kCommonStringBuffer + 927;        // "UInt64"
inline constexpr const char* kUInt8 = kCommonStringBuffer + 934;         // "UInt8"
inline constexpr const char* kUnsignedInt = kCommonStringBuffer + 940;   // "unsigned int"
inline constexpr const char* kVector = kCommonStringBuffer + 987;        // "vector"
inline constexpr const char* kVector2f = kCommonStringBuffer + 994;      // "Vector2f"
inline constexpr const char* kVector3f = kCommonStringBuffer + 1003;     // "Vector3f"
inline constexpr const char* kVector4f = kCommonStringBuffer + 1012;     // "Vector4f"
inline constexpr const char* kEmpty = kCommonStringBuffer + 1048;
}  // namespace CommonString

// Finds a text among the common names. Built once at start-up (an init
// callback of order 0) before other threads run, and only read afterwards.
class CommonStringTable
{
public:
    enum
    {
        kBucketCount = 19
    };
    struct Entry
    {
        uint32_t hash;
        const char* name;
    };

    CommonStringTable();
    // Enters every name in buffer order, then trims each bucket to its size.
    void Build();
    // The buffer's copy of the text, or null when it is not a common name. A
    // pointer that already lies in the buffer is returned as it is.
    const char* Lookup(const char* text) const;
    const dynamic_array<Entry>& GetBucket(int index) const { return m_Buckets[index]; }

    // Lookup in the process-wide table; before it exists nothing is found.
    static const char* Find(const char* text);
    // The ELF string hash.
    static uint32_t Hash(const char* text);

private:
    dynamic_array<Entry> m_Buckets[kBucketCount];
};

// The process-wide table's init and cleanup callbacks (order 0).
void CreateCommonStringTable();
void DestroyCommonStringTable();
