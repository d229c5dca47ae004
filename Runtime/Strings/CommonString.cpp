#include "Runtime/Strings/CommonString.h"

#include <cstring>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

constexpr char kCommonStringBuffer[kCommonStringBufferSize] =
    "AABB\0"
    "AnimationClip\0"
    "AnimationCurve\0"
    "AnimationState\0"
    "Array\0"
    "Base\0"
    "BitField\0"
    "bitset\0"
    "bool\0"
    "char\0"
    "ColorRGBA\0"
    "Component\0"
    "data\0"
    "deque\0"
    "double\0"
    "dynamic_array\0"
    "FastPropertyName\0"
    "first\0"
    "float\0"
    "Font\0"
    "GameObject\0"
    "Generic Mono\0"
    "GradientNEW\0"
    "GUID\0"
    "GUIStyle\0"
    "int\0"
    "list\0"
    "long long\0"
    "map\0"
    "Matrix4x4f\0"
    "MdFour\0"
    "ScriptBehaviour\0"
    "ScriptAsset\0"
    "m_ByteSize\0"
    "m_Curve\0"
    "m_EditorClassIdentifier\0"
    "m_EditorHideFlags\0"
    "m_Enabled\0"
    "m_ExtensionPtr\0"
    "m_GameObject\0"
    "m_Index\0"
    "m_IsArray\0"
    "m_IsStatic\0"
    "m_MetaFlag\0"
    "m_Name\0"
    "m_ObjectHideFlags\0"
    "m_PrefabInternal\0"
    "m_PrefabParentObject\0"
    "m_Script\0"
    "m_StaticEditorFlags\0"
    "m_Type\0"
    "m_Version\0"
    "Object\0"
    "pair\0"
    "PPtr<Component>\0"
    "PPtr<GameObject>\0"
    "PPtr<Material>\0"
    "PPtr<ScriptBehaviour>\0"
    "PPtr<ScriptAsset>\0"
    "PPtr<Object>\0"
    "PPtr<Prefab>\0"
    "PPtr<Sprite>\0"
    "PPtr<TextAsset>\0"
    "PPtr<Texture>\0"
    "PPtr<Texture2D>\0"
    "PPtr<Transform>\0"
    "Prefab\0"
    "Quaternionf\0"
    "Rectf\0"
    "RectInt\0"
    "RectOffset\0"
    "second\0"
    "set\0"
    "short\0"
    "size\0"
    "SInt16\0"
    "SInt32\0"
    "SInt64\0"
    "SInt8\0"
    "staticvector\0"
    "string\0"
    "TextAsset\0"
    "TextMesh\0"
    "Texture\0"
    "Texture2D\0"
    "Transform\0"
    "TypelessData\0"
    "UInt16\0"
    "UInt32\0"
    "UInt64\0"
    "UInt8\0"
    "unsigned int\0"
    "unsigned long long\0"
    "unsigned short\0"
    "vector\0"
    "Vector2f\0"
    "Vector3f\0"
    "Vector4f\0"
    "m_ScriptingClassIdentifier";

namespace
{
// Every name is non-empty and the last one ends right before the empty string.
constexpr int CountNames()
{
    int count = 0;
    int i = 0;
    while (i < kCommonStringBufferSize - 1)
    {
        if (kCommonStringBuffer[i] == 0)
            return -1;
        while (kCommonStringBuffer[i] != 0)
            ++i;
        ++i;
        ++count;
    }
    return i == kCommonStringBufferSize - 1 ? count : -1;
}
static_assert(CountNames() == kCommonStringCount);

constexpr bool IsNameAt(const char* at, const char* name)
{
    if (at != kCommonStringBuffer && at[-1] != 0)
        return false;
    while (*name != 0)
    {
        if (*at++ != *name++)
            return false;
    }
    return *at == 0;
}
static_assert(IsNameAt(CommonString::kBool, "bool"));
static_assert(IsNameAt(CommonString::kChar, "char"));
static_assert(IsNameAt(CommonString::kColorRGBA, "ColorRGBA"));
static_assert(IsNameAt(CommonString::kDouble, "double"));
static_assert(IsNameAt(CommonString::kFirst, "first"));
static_assert(IsNameAt(CommonString::kFloat, "float"));
static_assert(IsNameAt(CommonString::kInt, "int"));
static_assert(IsNameAt(CommonString::kMap, "map"));
static_assert(IsNameAt(CommonString::kPair, "pair"));
static_assert(IsNameAt(CommonString::kPPtrMaterial, "PPtr<Material>"));
static_assert(IsNameAt(CommonString::kPPtrObject, "PPtr<Object>"));
static_assert(IsNameAt(CommonString::kPPtrSprite, "PPtr<Sprite>"));
static_assert(IsNameAt(CommonString::kQuaternionf, "Quaternionf"));
static_assert(IsNameAt(CommonString::kRectf, "Rectf"));
static_assert(IsNameAt(CommonString::kSecond, "second"));
static_assert(IsNameAt(CommonString::kSet, "set"));
static_assert(IsNameAt(CommonString::kSInt16, "SInt16"));
static_assert(IsNameAt(CommonString::kSInt32, "SInt32"));
static_assert(IsNameAt(CommonString::kSInt64, "SInt64"));
static_assert(IsNameAt(CommonString::kSInt8, "SInt8"));
static_assert(IsNameAt(CommonString::kStaticVector, "staticvector"));
static_assert(IsNameAt(CommonString::kString, "string"));
static_assert(IsNameAt(CommonString::kUInt16, "UInt16"));
static_assert(IsNameAt(CommonString::kUInt32, "UInt32"));
static_assert(IsNameAt(CommonString::kUInt64, "UInt64"));
static_assert(IsNameAt(CommonString::kUInt8, "UInt8"));
static_assert(IsNameAt(CommonString::kUnsignedInt, "unsigned int"));
static_assert(IsNameAt(CommonString::kVector, "vector"));
static_assert(IsNameAt(CommonString::kVector2f, "Vector2f"));
static_assert(IsNameAt(CommonString::kVector3f, "Vector3f"));
static_assert(IsNameAt(CommonString::kVector4f, "Vector4f"));
static_assert(CommonString::kEmpty == kCommonStringBuffer + kCommonStringBufferSize - 1 && *CommonString::kEmpty == 0);

// The source line the out-of-memory report names for the table object.
const int kTableLine = 59;

CommonStringTable* s_CommonStringTable = nullptr;

}  // namespace

void CreateCommonStringTable()
{
    CommonStringTable* table = VantuNew<CommonStringTable>(kMemString, kTableLine);
    table->Build();
    s_CommonStringTable = table;
}

void DestroyCommonStringTable()
{
    VANTU_DELETE(s_CommonStringTable, kMemString);
    s_CommonStringTable = nullptr;
}

namespace
{
RegisterRuntimeInitializeAndCleanup s_CommonStringTableRegistration(CreateCommonStringTable, DestroyCommonStringTable,
                                                                    0);
}  // namespace

CommonStringTable::CommonStringTable()
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.set_memory_label(kMemString);
}

void CommonStringTable::Build()
{
    const char* end = kCommonStringBuffer + kCommonStringBufferSize - 1;
    for (const char* name = kCommonStringBuffer; name < end; name += strlen(name) + 1)
    {
        Entry entry = {Hash(name), name};
        m_Buckets[entry.hash % kBucketCount].push_back(entry);
    }
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.shrink_to_fit();
}

const char* CommonStringTable::Lookup(const char* text) const
{
    if (text == nullptr)
        return nullptr;
    if (IsCommonStringPointer(text))
        return text;
    uint32_t hash = Hash(text);
    for (const Entry& entry : m_Buckets[hash % kBucketCount])
    {
        if (entry.hash == hash && strcmp(entry.name, text) == 0)
            return entry.name;
    }
    return nullptr;
}

const char* CommonStringTable::Find(const char* text)
{
    // Before the table exists nothing is found in it, not even a pointer
    // into the buffer: callers then treat every text alike.
    if (s_CommonStringTable == nullptr)
        return nullptr;
    return s_CommonStringTable->Lookup(text);
}

uint32_t CommonStringTable::Hash(const char* text)
{
    uint32_t h = 0;
    for (const unsigned char* c = (const unsigned char*)text; *c != 0; ++c)
    {
        h = (h << 4) + *c;
        uint32_t g = h & 0xF0000000u;
        if (g != 0)
        {
            h ^= g >> 24;
            h &= ~g;
        }
    }
    return h;
}
