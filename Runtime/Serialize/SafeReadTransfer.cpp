/*
 * Reads an object by finding its fields by name in the stored type tree, so values reach the right
 * members after fields were renamed, retyped, moved or dropped. BeginTransfer looks for a child of
 * the open field and pushes it with its byte position on m_Positions; EndTransfer pops it and
 * leaves the parent a hint where the next sibling starts. Skip works out positions from stored
 * sizes and counts, while m_Arrays tracks the element index of open arrays. Two global registries
 * supply type converters and older field names. Begin and end calls must nest: a BeginTransfer
 * that returns non-zero needs one EndTransfer.
 */
#include "Runtime/Serialize/SafeReadTransfer.h"

#include <cstring>
#include <map>
#include <set>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
// Orders names by their text, because the sets hold bare pointers and equal names may sit at
// different addresses.
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
struct CStringPairLess
{
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
    {
        int first = std::strcmp(a.first, b.first);
        if (first != 0)
            return first < 0;
        return std::strcmp(a.second, b.second) < 0;
    }
};
typedef std::pair<const char*, const char*> NamePair;
typedef std::map<NamePair, TypeConverter, CStringPairLess,
                 stl_allocator<std::pair<const NamePair, TypeConverter>, kMemSerialization>>
    ConverterMap;
typedef std::set<const char*, CStringLess, stl_allocator<const char*, kMemSerialization>> NameSet;
typedef std::map<NamePair, NameSet, CStringPairLess,
                 stl_allocator<std::pair<const NamePair, NameSet>, kMemSerialization>>
    RenameMap;

// Both are null before startup and after cleanup. The functions below test for that, so an early
// or late registration is dropped and a lookup finds nothing.
ConverterMap* g_Converters = nullptr;
RenameMap* g_Renames = nullptr;

// Fields the engine's classes have renamed over time: data written under the
// older name is still read into the current field.
const char* const kFieldRenames[][3] = {
    {"Camera", "is ortho graphic", "orthographic"},
    {"Light", "m_IndirectIntensity", "m_BounceIntensity"},
    {"Projector", "m_IsOrthoGraphic", "m_Orthographic"},
    {"Projector", "m_OrthoGraphicSize", "m_OrthographicSize"},
    {"RenderSettings", "m_Ambient", "m_AmbientLight"},
    {"RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity"},
    {"SkinnedMeshRenderer", "m_LodMesh", "m_Mesh"},
    {"SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen"},
    {"MeshFilter", "m_LodMesh", "m_Mesh"},
    {"LineRenderer", "m_WorldSpace", "m_UseWorldSpace"},
    {"RectTransform", "m_Position", "m_AnchoredPosition"},
    {"PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb"},
    {"PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb"},
    {"PlayerSettings", "iPhoneBundleIdentifier", "bundleIdentifier"},
    {"PlayerSettings", "iPhoneBundleVersion", "bundleVersion"},
    {"PlayerSettings", "enableHWStatistics", "submitAnalytics"},
    {"GUISkin", "customStyles", "m_CustomStyles"},
    {"ScriptBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier"},
    {"PhysicMaterial", "bouncyness", "bounciness"},
    {"PhysicsManager", "m_BounceTreshold", "m_BounceThreshold"},
    {"PolygonCollider2D", "m_Poly", "m_Points"},
    {"Joint2D", "m_CollideConnected", "m_EnableCollision"},
    {"Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks"},
    {"AreaEffector2D", "m_ForceDirection", "m_ForceAngle"},
    {"PlatformEffector2D", "m_OneWay", "m_UseOneWay"},
    {"PlatformEffector2D", "m_SideFriction", "m_UseSideFriction"},
    {"PlatformEffector2D", "m_SideBounce", "m_UseSideBounce"},
    {"Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics"},
    {"Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible"},
    {"AnimationClip", "m_UseCompression", "m_Compressed"},
    {"AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings"},
    {"AvatarConstant", "m_Skeleton", "m_AvatarSkeleton"},
    {"AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose"},
    {"ControllerConstant", "m_HumanLayerCount", "m_LayerCount"},
    {"ControllerConstant", "m_HumanLayerArray", "m_LayerArray"},
    {"StateConstant", "m_ID", "m_PathID"},
    {"TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders"},
};

void InitSafeReadRegistries()
{
    // The maps must exist before the loop below, since RegisterFieldRename silently ignores calls
    // while g_Renames is null.
    g_Converters = VANTU_NEW(ConverterMap, kMemSerialization);
    g_Renames = VANTU_NEW(RenameMap, kMemSerialization);
    // Registered here in one table rather than by each class, so the renames
    // hold whether or not the class's module is linked in.
    for (const auto& rename : kFieldRenames)
        RegisterFieldRename(rename[0], rename[1], rename[2]);
}

void CleanupSafeReadRegistries()
{
    VANTU_DELETE(g_Converters, kMemSerialization);
    VANTU_DELETE(g_Renames, kMemSerialization);
    // Null again, so a lookup during later shutdown takes the "no registry" path instead of
    // reaching freed memory.
    g_Converters = nullptr;
    g_Renames = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_SafeReadRegistries(InitSafeReadRegistries, CleanupSafeReadRegistries);

// Stored From, field To; a bool field takes whether the stored value is not 0.
template <class From, class To>
bool ConvertBasic(void* data, SafeReadTransfer& transfer)
{
    // The read is sized by the stored type, not the field's, so exactly the stored bytes are
    // taken. Integers then follow the C++ cast: a stored int of 300 becomes 44 in a UInt8, while a
    // bool field tests the full value, so 256 still gives true.
    From value;
    transfer.ReadStored(value);
    if constexpr (std::is_same_v<To, bool>)
        *static_cast<bool*>(data) = value != 0;
    else
        *static_cast<To*>(data) = (To)value;
    return true;
}

// A stored bool is its byte value.
template <class To>
bool ConvertFromBool(void* data, SafeReadTransfer& transfer)
{
    // Read as a byte, because a C++ bool may not hold a byte other than 0 or 1. A stored 2 becomes
    // true in a bool field and 2 in an int field.
    uint8_t value;
    transfer.ReadStored(value);
    if constexpr (std::is_same_v<To, bool>)
        *static_cast<bool*>(data) = value != 0;
    else
        *static_cast<To*>(data) = (To)value;
    return true;
}

template <class From>
void RegisterIntegerRow(const char* stored)
{
    RegisterTypeConverter(stored, "UInt64", ConvertBasic<From, uint64_t>);
    RegisterTypeConverter(stored, "SInt64", ConvertBasic<From, int64_t>);
    RegisterTypeConverter(stored, "int", ConvertBasic<From, int32_t>);
    RegisterTypeConverter(stored, "unsigned int", ConvertBasic<From, uint32_t>);
    RegisterTypeConverter(stored, "UInt16", ConvertBasic<From, uint16_t>);
    RegisterTypeConverter(stored, "SInt16", ConvertBasic<From, int16_t>);
    RegisterTypeConverter(stored, "UInt8", ConvertBasic<From, uint8_t>);
    RegisterTypeConverter(stored, "SInt8", ConvertBasic<From, int8_t>);
    RegisterTypeConverter(stored, "bool", ConvertBasic<From, bool>);
}
}  // namespace

// The key keeps the two pointers and not the texts, so both names must outlive the entry.
// Registering a pair again replaces its converter.
void RegisterTypeConverter(const char* storedType, const char* expectedType, TypeConverter converter)
{
    if (g_Converters != nullptr)
        (*g_Converters)[NamePair(storedType, expectedType)] = converter;
}

TypeConverter FindTypeConverter(const char* storedType, const char* expectedType)
{
    if (g_Converters == nullptr || storedType == nullptr || expectedType == nullptr)
        return nullptr;
    // Uses find rather than the index operator, which would add an empty entry for each unknown
    // pair and change the count.
    ConverterMap::const_iterator it = g_Converters->find(NamePair(storedType, expectedType));
    return it != g_Converters->end() ? it->second : nullptr;
}

void ClearTypeConverters()
{
    // Empties the map but keeps it allocated, so converters can be registered again afterwards.
    if (g_Converters != nullptr)
        g_Converters->clear();
}

size_t GetTypeConverterCount()
{
    return g_Converters != nullptr ? g_Converters->size() : 0;
}

// Three floating-point pairs, seven integer rows of nine targets and nine bool targets make 3 + 63
// + 9 = 75 distinct keys. Calling it twice overwrites the same entries and leaves the count
// unchanged.
void RegisterDefaultTypeConverters()
{
    RegisterTypeConverter("float", "double", ConvertBasic<float, double>);
    RegisterTypeConverter("double", "float", ConvertBasic<double, float>);
    RegisterTypeConverter("int", "float", ConvertBasic<int32_t, float>);
    RegisterIntegerRow<uint64_t>("UInt64");
    RegisterIntegerRow<int32_t>("int");
    RegisterIntegerRow<uint32_t>("unsigned int");
    RegisterIntegerRow<uint16_t>("UInt16");
    RegisterIntegerRow<int16_t>("SInt16");
    RegisterIntegerRow<uint8_t>("UInt8");
    RegisterIntegerRow<int8_t>("SInt8");
    RegisterTypeConverter("bool", "UInt64", ConvertFromBool<uint64_t>);
    RegisterTypeConverter("bool", "SInt64", ConvertFromBool<int64_t>);
    RegisterTypeConverter("bool", "int", ConvertFromBool<int32_t>);
    RegisterTypeConverter("bool", "unsigned int", ConvertFromBool<uint32_t>);
    RegisterTypeConverter("bool", "UInt16", ConvertFromBool<uint16_t>);
    RegisterTypeConverter("bool", "SInt16", ConvertFromBool<int16_t>);
    RegisterTypeConverter("bool", "UInt8", ConvertFromBool<uint8_t>);
    RegisterTypeConverter("bool", "SInt8", ConvertFromBool<int8_t>);
    RegisterTypeConverter("bool", "bool", ConvertFromBool<bool>);
}

void RegisterFieldRename(const char* typeName, const char* oldName, const char* currentName)
{
    // Keyed by class and current name with a set of old names as the value, so a field may have
    // several former names, and the same old name can serve different classes, as m_LodMesh does.
    if (g_Renames != nullptr)
        (*g_Renames)[NamePair(typeName, currentName)].insert(oldName);
}

static bool IsFormerName(const char* formerNames, const char* storedName)
{
    if (formerNames == nullptr || storedName == nullptr)
        return false;
    // Steps from text to text until one is empty. For "old\0older\0\0" the names start at offsets
    // 0 and 4, and the zero at offset 10 ends the walk; without that second zero it would run past
    // the list.
    for (const char* name = formerNames; *name != 0; name += std::strlen(name) + 1)
        if (std::strcmp(name, storedName) == 0)
            return true;
    return false;
}

bool IsRenamedField(const char* typeName, const char* currentName, const char* storedName)
{
    if (g_Renames == nullptr || typeName == nullptr || currentName == nullptr || storedName == nullptr ||
        g_Renames->empty())
        return false;
    RenameMap::const_iterator it = g_Renames->find(NamePair(typeName, currentName));
    return it != g_Renames->end() && it->second.count(storedName) != 0;
}

// The object's byte size bounds the reader, which the caller initialises over
// exactly that range; the transfer itself needs only the start.
SafeReadTransfer::SafeReadTransfer(TypeTreeIterator storedRoot, uint64_t basePosition, uint64_t, uint32_t options,
                                   MemLabelIdentifier label)
    : TransferBase(options),
      m_Label(label),
      m_BasePosition(basePosition),
      m_StoredRoot(storedRoot),
      m_Positions(kMemTempAlloc),
      m_Arrays(kMemTempAlloc),
      m_DidRead(false)
{
    m_Positions.reserve(8);
}

// The generated element tree equals the stored one, every leaf is a number
// (no bools, whose stored bytes may be any value) at the offset where the
// stored bytes put it, and the stored element fills the structure exactly.
bool StoredLayoutIsMemory(const TypeTree& generated, TypeTreeIterator stored, size_t size)
{
    // Comparing the stored size with the structure's size rules out padding early: an int followed
    // by a UInt8 stores 5 bytes but usually occupies 8 in memory.
    if (!TreesEqual(generated.Root(), stored) || stored.GetNode().m_ByteSize != (int32_t)size)
        return false;
    int32_t offset = 0;
    const dynamic_array<TypeTreeNode>& nodes = generated.GetNodes();
    for (uint32_t i = 0; i < nodes.size(); ++i)
    {
        TypeTreeIterator node(&generated, i);
        // Only leaves are added up; a parent's size already covers its children, so counting it
        // would count those bytes twice.
        if (!node.FirstChild().IsNull())
            continue;
        if (nodes[i].m_TypeStrOffset == ((uint32_t)(CommonString::kBool - kCommonStringBuffer) | 0x80000000u))
            return false;
        // Catches padding between members: for a UInt8 followed by an int, the int is stored at
        // offset 1 but normally sits at 4 in memory, so a plain copy would misplace it.
        if (node.GetByteOffset() != offset)
            return false;
        offset += nodes[i].m_ByteSize;
    }
    return offset == (int32_t)size;
}

uint32_t SafeReadTransfer::ReadCountAt(uint64_t position)
{
    // Counts are stored in the data's byte order. On a little-endian machine the swapped bytes 00
    // 00 00 05 load as 0x05000000, and the swap gives 5.
    uint32_t count = m_Reader.ReadUInt32At(position);
    if ((m_Options & TransferOption::SwapBytes) != 0)
        count = __builtin_bswap32(count);
    return count;
}

// True when an element's start cannot be found by multiplying its index by m_ByteSize: the size is
// negative, or alignment adds padding that the size leaves out.
static bool HasVariableLayout(const TypeTreeNode& node)
{
    return node.m_ByteSize < 0 || (node.m_MetaFlag & (MetaFlag::AlignAfter | MetaFlag::ChildAligns)) != 0;
}

// Returns the position just after a stored node, reading nothing but array counts. A byte array at
// 100 with count 5 has its count at 100 to 103 and data up to 109; with AlignAfter the result is
// 112.
uint64_t SafeReadTransfer::Skip(TypeTreeIterator node, uint64_t position)
{
    // Every loop stops once the position has left the object's bytes: stored
    // counts cannot make a skip run longer than the data it walks.
    const uint64_t end = m_Reader.GetRangeEnd();
    const TypeTreeNode& n = node.GetNode();
    // A fixed size is enough only when no child aligns, because padding inside the node depends on
    // where it starts. The node's own AlignAfter is handled at the end.
    if (n.m_ByteSize >= 0 && (n.m_MetaFlag & MetaFlag::ChildAligns) == 0)
        position += (uint64_t)n.m_ByteSize;
    else if (n.m_IsArray)
    {
        uint32_t count = ReadCountAt(position);
        position += 4;
        // An array node has the count as its first child and one element description as its
        // second, which stands for all elements.
        TypeTreeIterator size = node.FirstChild();
        TypeTreeIterator element = size.IsNull() ? size : size.NextSibling();
        if (!element.IsNull())
        {
            // Elements of varying length must be walked one by one; fixed ones are skipped by a
            // product made in 64 bits, so a large count cannot wrap it.
            if (HasVariableLayout(element.GetNode()))
            {
                for (uint32_t i = 0; i < count && position <= end; ++i)
                {
                    // An element that takes no bytes reads no count either, so
                    // every later one takes none too: a stored count of
                    // billions must not spin here.
                    uint64_t next = Skip(element, position);
                    if (next == position)
                        break;
                    position = next;
                }
            }
            else
                position += (uint64_t)count * (uint64_t)element.GetNode().m_ByteSize;
        }
    }
    else
    {
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull() && position <= end;
             child = child.NextSibling())
            position = Skip(child, position);
    }
    // Rounds the position itself up to a multiple of 4: 109 becomes 112, and 112 stays.
    if ((n.m_MetaFlag & MetaFlag::AlignAfter) != 0)
        position = (position + 3) & ~(uint64_t)3;
    return position;
}

uint64_t SafeReadTransfer::GetStoredChildPosition(TypeTreeIterator child)
{
    const PositionEntry& top = Top();
    uint64_t position = top.position;
    // Walks from the open field's first child and leaves the lookup cache alone, so it can be
    // called between reads. The cost grows with the siblings before the child.
    for (TypeTreeIterator sibling = top.node.FirstChild(); !sibling.IsNull() && !(sibling == child);
         sibling = sibling.NextSibling())
        position = Skip(sibling, position);
    return position;
}

int SafeReadTransfer::BeginTransfer(const char* name, const char* typeName, TypeConverter* converter, bool ignoreType)
{
    if (converter != nullptr)
        *converter = nullptr;
    // Stays false when the field is absent; EndTransfer sets it, which is what DidReadLastProperty
    // reports.
    m_DidRead = false;
    // Taken and cleared at once, so the names apply to this lookup only and cannot leak into the
    // fields nested inside it.
    const char* formerNames = m_FormerNames;
    m_FormerNames = nullptr;

    // The first begin opens the stored root. A differing name is reported but does not stop the
    // read, and the type is not compared.
    if (m_Positions.empty())
    {
        if (!NamesEqual(name, m_StoredRoot.GetFieldName()))
            ErrorString("name != m_OldBaseType.Name ()");
        PositionEntry root = {m_StoredRoot, typeName, m_BasePosition, 1, m_BasePosition, m_StoredRoot.FirstChild(),
                              kUnknownEnd};
        m_Positions.push_back(root);
        return 1;
    }

    PositionEntry& top = Top();
    TypeTreeIterator found;
    // The first pass goes forward from the cached child and accepts the current name only. Fields
    // read in stored order match at once, or after skipping those no longer wanted.
    uint64_t position = top.cachedChildPosition;
    for (TypeTreeIterator child = top.cachedChild; !child.IsNull(); child = child.NextSibling())
    {
        if (NamesEqual(child.GetFieldName(), name))
        {
            found = child;
            break;
        }
        position = Skip(child, position);
    }
    if (found.IsNull())
    {
        // The second pass starts over from the first child, for fields asked for out of order or
        // stored under an older name. The first child that fits any accepted name wins.
        position = top.position;
        for (TypeTreeIterator child = top.node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        {
            const char* stored = child.GetFieldName();
            if (NamesEqual(stored, name) || IsRenamedField(top.expectedType, name, stored) ||
                IsFormerName(formerNames, stored))
            {
                found = child;
                break;
            }
            position = Skip(child, position);
        }
        // Nothing was pushed, so the caller must not call EndTransfer, and the parent's cache
        // stays as it was.
        if (found.IsNull())
            return 0;
    }
    // Cached before the array index is applied: for an element this must stay the start of element
    // 0, from which the offsets below are counted.
    top.cachedChild = found;
    top.cachedChildPosition = position;

    // The count child is left out because it is read before its array has an entry in m_Arrays;
    // the last entry could then belong to an outer array, whose index must not move.
    if (top.node.GetNode().m_IsArray && !(found == top.node.FirstChild()) && !m_Arrays.empty())
    {
        ArrayEntry& array = m_Arrays.back();
        const TypeTreeNode& element = found.GetNode();
        int32_t index = array.index;
        if (HasVariableLayout(element))
        {
            int32_t at = 0;
            uint64_t elementPosition = position;
            // Resumes from the element opened last, so opening elements 0, 1, 2 in turn skips one
            // element each time. After RestartArray the cached index may lie ahead, and the walk
            // begins again at element 0.
            if (array.cachedIndex <= index && array.cachedPosition >= 0)
            {
                at = array.cachedIndex;
                elementPosition = (uint64_t)array.cachedPosition;
            }
            const uint64_t end = m_Reader.GetRangeEnd();
            for (; at < index && elementPosition <= end; ++at)
                elementPosition = Skip(found, elementPosition);
            array.cachedIndex = index;
            array.cachedPosition = (int64_t)elementPosition;
            position = elementPosition;
        }
        else
            position += (uint64_t)index * (uint64_t)element.m_ByteSize;
        // Each begin of "data" moves on by one. With 12-byte elements, the fourth begin has index
        // 3 and starts 36 bytes after the first.
        array.index++;
    }

    PositionEntry entry = {found, typeName, position, 1, position, found.FirstChild(), kUnknownEnd};
    m_Positions.push_back(entry);

    // 2 tells ReadArrayElements that it may step by m_ByteSize without further lookups; 1 means
    // that elements have to be located one after another.
    if (ignoreType || NamesEqual(found.GetTypeName(), typeName))
        return HasVariableLayout(found.GetNode()) ? 1 : 2;
    // The field stays open even when no converter is found, so the caller still has to end it; its
    // value is then left untouched.
    if (converter != nullptr)
        *converter = FindTypeConverter(found.GetTypeName(), typeName);
    return -1;
}

void SafeReadTransfer::EndTransfer()
{
    // Where the closed field ends, when that is known without a skip, lets
    // the next lookup start at its next sibling: reading fields in their
    // stored order then never walks what was just read.
    const PositionEntry closed = m_Positions.back();
    // The entry was copied above because the pop removes it while its node and position are still
    // needed.
    m_Positions.pop_back();
    m_DidRead = true;
    if (m_Positions.empty())
        return;
    const TypeTreeNode& node = closed.node.GetNode();
    uint64_t end = closed.knownEnd;
    // A fixed size gives the end directly: a one-byte field at 40 ends at 41, and with AlignAfter
    // at 44, where the next sibling starts.
    if (node.m_ByteSize >= 0 && (node.m_MetaFlag & MetaFlag::ChildAligns) == 0)
        end = closed.position + (uint64_t)node.m_ByteSize;
    // The parent's cache still points at the closed field, so the next lookup steps over it with
    // Skip.
    if (end == kUnknownEnd)
        return;
    if ((node.m_MetaFlag & MetaFlag::AlignAfter) != 0)
        end = (end + 3) & ~(uint64_t)3;
    PositionEntry& parent = Top();
    // An array's element is read at its index: its end says nothing about
    // the elements after it, nor about where the array ends.
    if (parent.node.GetNode().m_IsArray && !(closed.node == parent.node.FirstChild()))
        return;
    TypeTreeIterator next = closed.node.NextSibling();
    parent.cachedChild = next;
    parent.cachedChildPosition = end;
    // The last child ends where its parent ends. Passing this up lets a whole nested structure
    // close with a known end; the parent's own alignment is added when it closes in turn.
    if (next.IsNull())
        parent.knownEnd = end;
}

bool SafeReadTransfer::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
{
    // Only an absent field fails here: an array stored under another type name is opened all the
    // same.
    if (BeginTransfer(name, typeName, nullptr, false) == 0)
        return false;
    TypeConverter converter;
    // Opens the count as an ordinary child, so one stored as another integer type goes through a
    // converter. If it is absent, size keeps the caller's value and is checked like a stored one.
    int found = BeginTransfer("size", "int", &converter, false);
    if (found > 0)
        ReadStored(size);
    else if (found < 0 && converter != nullptr)
        converter(&size, *this);
    if (found != 0)
        EndTransfer();

    // The count comes from the file: believe it only when the bytes after it
    // could hold that many elements, before the body sizes anything by it.
    PositionEntry& array = Top();
    uint64_t dataPosition = array.position + 4;
    // The comparison keeps the unsigned subtraction from wrapping when the count already ends at
    // or past the range.
    uint64_t remaining = dataPosition < m_Reader.GetRangeEnd() ? m_Reader.GetRangeEnd() - dataPosition : 0;
    TypeTreeIterator sizeNode = array.node.FirstChild();
    TypeTreeIterator element = sizeNode.IsNull() ? sizeNode : sizeNode.NextSibling();
    // Elements without a positive fixed size are counted as one byte each. With 100 bytes left, 25
    // ints fit, while 26 would need 104 and are refused.
    uint64_t minimum = 1;
    if (!element.IsNull() && element.GetNode().m_ByteSize > 0)
        minimum = (uint64_t)element.GetNode().m_ByteSize;
    if (size < 0 || (uint64_t)size * minimum > remaining)
    {
        // Hands the reader the range that did not fit. For a negative count the length is chosen
        // so that start plus length is exactly UINT64_MAX and does not wrap.
        m_Reader.CheckBounds(dataPosition, size < 0 ? UINT64_MAX - dataPosition : (uint64_t)size * minimum);
        size = 0;
        // Closes the array here, so after a false result the caller must not call
        // EndArrayTransfer.
        EndTransfer();
        return false;
    }
    // Index 0 with no cached element: the position -1 and the largest possible cached index make
    // the first lookup of a varying element start from the array's first one.
    ArrayEntry entry = {0, -1, 2147483647};
    m_Arrays.push_back(entry);
    return true;
}

void SafeReadTransfer::EndArrayTransfer()
{
    m_Arrays.pop_back();
    EndTransfer();
}

void SafeReadTransfer::TransferTypelessDataHeader(uint32_t& size, const char* name, uint32_t)
{
    // Starts at 0 so that a stored array lacking a count yields no bytes.
    int32_t count = 0;
    if (!BeginArrayTransfer(name, "TypelessData", count))
    {
        size = 0;
        return;
    }
    // Taken while the array is still open, since Top() is its parent afterwards. An array at 60
    // has its bytes at 64, just after the count.
    uint64_t after = Top().position + 4;
    EndArrayTransfer();
    // TransferTypelessData reads from the reader's current position, so it has to be placed on the
    // first data byte here.
    m_Reader.SetPosition(after);
    size = (uint32_t)count;
}
