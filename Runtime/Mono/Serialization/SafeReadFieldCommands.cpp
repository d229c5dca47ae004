// The commands of kind 5: a script instance's fields read from data that a
// stored type tree describes, each found by name (and basic ones by type
// name), so that data written by another version of the class still loads.
// A field missing from the data keeps its value; a basic field stored as
// another basic type goes through the transfer's conversion.

#include <cstring>
#include <utility>

#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/ScriptArrayFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptArrayMarshalling.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Serialization/ScriptValueLayouts.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
SafeReadTransfer& SafeTransfer(const CommandRunState& state)
{
    return *static_cast<SafeReadTransfer*>(state.transfer);
}

void ReadFloatChildren(SafeReadTransfer& transfer, const ScriptValueLayout& layout, uint8_t* value)
{
    for (int i = 0; i < layout.childCount; ++i)
    {
        float component;
        std::memcpy(&component, value + layout.children[i].floatIndex * 4, 4);
        transfer.Transfer(component, layout.children[i].name);
        std::memcpy(value + layout.children[i].floatIndex * 4, &component, 4);
    }
}

// A nested value begun by name whatever its stored type name.
void ReadNestedFloats(SafeReadTransfer& transfer, const ScriptValueLayout& layout, const char* name, uint8_t* value)
{
    if (transfer.BeginTransfer(name, layout.typeName, nullptr, true) == 0)
        return;
    ReadFloatChildren(transfer, layout, value);
    transfer.EndTransfer();
}

// The type name a family's node is looked up with.
template <int kFamily>
const char* SafeReadTypeName(ScriptingClass*)
{
    if constexpr (kFamily <= kFamilyDouble)
        return GetScriptBasicTypeName(kFamily);
    else if constexpr (kFamily == kFamilyString)
        return "string";
    else if constexpr (kFamily == kFamilyBounds)
        return "AABB";
    else if constexpr (kFamily == kFamilyColor32)
        return "ColorRGBA";
    else if constexpr (kFamily == kFamilyLayerMask)
        return "BitField";
    else if constexpr (kFamily == kFamilyObjectReference)
        return "PPtr<$>";
    else if constexpr (kFamily == kFamilyGUIStyle)
        return "GUIStyle";
    else if constexpr (ScriptFamilyTraits<kFamily>::kKind == kElementPlain)
        return GetScriptValueLayout(kFamily)->typeName;
    else
        return ScriptFamilyTraits<kFamily>::Element::GetTypeString();
}

// Basic types and strings are matched by type name too; everything else by name only.
template <int kFamily>
constexpr bool kAcceptsOtherType = kFamily > kFamilyString;

// Reads one value of the open node, found as result (1, 2, or -1 with its
// conversion). False when nothing was read into it.
template <int kFamily>
bool ReadOpenValue(SafeReadTransfer& transfer, typename ScriptFamilyTraits<kFamily>::Element& value, int result,
                   TypeConverter converter)
{
    typedef typename ScriptFamilyTraits<kFamily>::Element T;
    if (result < 0)
        return converter != nullptr && converter(&value, transfer);
    if constexpr (kFamily <= kFamilyDouble)
        transfer.ReadStored(value);
    else if constexpr (kFamily == kFamilyString || ScriptFamilyTraits<kFamily>::kKind == kElementNativeBacked)
    {
        if constexpr (kFamily == kFamilyGUIStyle)
            value.TransferSafeRead(transfer);
        else
            transfer.ReadFound(value);
    }
    else if constexpr (kFamily == kFamilyObjectReference)
    {
        FileObjectReference reference{0, 0};
        if (!transfer.IsFromFile())
            reference.fileID = value.instanceID;
        transfer.Transfer(reference.fileID, "m_FileID");
        transfer.Transfer(reference.pathID, "m_PathID");
        value.instanceID = ReadReferenceFromFile(reference, transfer.GetOptions());
    }
    else if constexpr (kFamily == kFamilyBounds)
    {
        const ScriptValueLayout& vector3 = *GetScriptValueLayout(kFamilyVector3);
        ReadNestedFloats(transfer, vector3, "m_Center", reinterpret_cast<uint8_t*>(&value));
        ReadNestedFloats(transfer, vector3, "m_Extent", reinterpret_cast<uint8_t*>(&value) + 12);
    }
    else if constexpr (kFamily == kFamilyColor32 || kFamily == kFamilyLayerMask)
    {
        uint32_t packed;
        std::memcpy(&packed, &value, 4);
        transfer.Transfer(packed, kFamily == kFamilyColor32 ? "rgba" : "m_Bits");
        // A script colour's four bytes keep their stored order in data of
        // either byte order, as the swapped stream read keeps them.
        if (kFamily == kFamilyColor32 && (transfer.GetOptions() & TransferOption::SwapBytes) != 0)
            packed = __builtin_bswap32(packed);
        std::memcpy(&value, &packed, 4);
    }
    else
    {
        static_assert(sizeof(T) > 0);
        ReadFloatChildren(transfer, *GetScriptValueLayout(kFamily), reinterpret_cast<uint8_t*>(&value));
    }
    return true;
}

// Begins the named value, reads it and ends it. False when nothing was read.
template <int kFamily>
bool ReadNamedValue(SafeReadTransfer& transfer, const char* name, ScriptingClass* elementClass,
                    typename ScriptFamilyTraits<kFamily>::Element& value)
{
    TypeConverter converter = nullptr;
    int result =
        transfer.BeginTransfer(name, SafeReadTypeName<kFamily>(elementClass), &converter, kAcceptsOtherType<kFamily>);
    if (result == 0)
        return false;
    bool read = ReadOpenValue<kFamily>(transfer, value, result, converter);
    transfer.EndTransfer();
    return read;
}

template <int kFamily>
void SafeReadFieldCommand(const ScriptFieldDesc& desc, CommandRunState& state)
{
    typedef ScriptFamilyTraits<kFamily> Traits;
    typedef typename Traits::Element T;
    SafeReadTransfer& transfer = SafeTransfer(state);
    transfer.SetFormerNamesOfNextField(desc.formerNames);
    uint8_t* address = state.FieldAddress(desc);
    if constexpr (Traits::kKind == kElementPlain)
    {
        // Read straight into the field: a conversion writes the field's own type.
        T value;
        std::memcpy(&value, address, sizeof(T));
        if (ReadNamedValue<kFamily>(transfer, desc.name, desc.elementClass, value))
            std::memcpy(address, &value, sizeof(T));
    }
    else if constexpr (Traits::kKind == kElementString)
    {
        // A string stored as another type without a conversion keeps its
        // value: only text that was read replaces the field.
        T text;
        if (ReadNamedValue<kFamily>(transfer, desc.name, desc.elementClass, text))
        {
            ScriptingString* string = NativeToScriptingString(text);
            std::memcpy(address, &string, sizeof(string));
        }
    }
    else if constexpr (Traits::kKind == kElementObjectReference)
    {
        T reference;
        if (ReadNamedValue<kFamily>(transfer, desc.name, desc.elementClass, reference))
        {
            ScriptingObject* wrapper = ScriptingObjectForStoredReference(reference.instanceID, transfer.GetOptions(),
                                                                         desc.elementClass, desc.name);
            std::memcpy(address, &wrapper, sizeof(wrapper));
        }
    }
    else
    {
        // Members missing from the data take the defaults, not the wrapper's values.
        T scratch = MakeNewScriptElement<T>();
        if (!ReadNamedValue<kFamily>(transfer, desc.name, desc.elementClass, scratch))
            return;
        ScriptingObject** slot = reinterpret_cast<ScriptingObject**>(address);
        CopyNativeToWrapper(desc.elementClass, scratch, slot);
        if constexpr (kFamily == kFamilyGUIStyle)
            InvokeInternalOnAfterDeserialize(*slot);
    }
}

// The stored "Array" of the open "vector" node into items. False when the
// stored data has no array (items unchanged).
template <int kFamily>
bool SafeReadVector(SafeReadTransfer& transfer,
                    ScriptElementBuffer<typename ScriptFamilyTraits<kFamily>::Element>& buffer)
{
    typedef typename ScriptFamilyTraits<kFamily>::Element T;
    ScriptElementVector<T>& items = buffer.items;
    int32_t size = (int32_t)items.size();
    if (!transfer.BeginArrayTransfer("Array", "Array", size))
        return false;
    ResizeExact(items, (size_t)size);
    const char* typeName = SafeReadTypeName<kFamily>(buffer.elementClass);
    if constexpr (kFamily <= kFamilyDouble)
    {
        if (size > 0)
        {
            int result = transfer.BeginTransfer("data", typeName, nullptr, false);
            if (result == 2)
            {
                // Stored elements of the element's own type lie back to back: one read.
                uint64_t position = transfer.GetStoredPosition();
                transfer.EndTransfer();
                transfer.GetCachedReader().ReadAt(items.data(), (size_t)size * sizeof(T), position);
                if constexpr (sizeof(T) > 1)
                {
                    if ((transfer.GetOptions() & TransferOption::SwapBytes) != 0)
                        for (T& item : items)
                            TransferTraits::SwapValue(item);
                }
                transfer.EndArrayTransfer();
                return true;
            }
            if (result != 0)
                transfer.EndTransfer();
            transfer.RestartArray();
        }
    }
    for (T& item : items)
    {
        TypeConverter converter = nullptr;
        int result = transfer.BeginTransfer("data", typeName, &converter, kAcceptsOtherType<kFamily>);
        if (result == 0)
            continue;
        ReadOpenValue<kFamily>(transfer, item, result, converter);
        transfer.EndTransfer();
    }
    transfer.EndArrayTransfer();
    return true;
}

// An array the data lacks is not stored back: a null field stays null
// rather than receiving the new list the header made to look into.
void KeepFieldUnchanged(CommandRunState& state)
{
    state.slot->length = -1;
}

template <int kFamily>
void SafeReadArrayCommand(const ScriptFieldDesc& desc, CommandRunState& state)
{
    typedef typename ScriptFamilyTraits<kFamily>::Element T;
    SafeReadTransfer& transfer = SafeTransfer(state);
    transfer.SetFormerNamesOfNextField(desc.formerNames);
    if (transfer.BeginTransfer(desc.name, "vector", nullptr, true) == 0)
    {
        KeepFieldUnchanged(state);
        return;
    }
    ScriptElementBuffer<T> buffer;
    buffer.elementClass = desc.elementClass;
    buffer.options = transfer.GetOptions();
    bool read = SafeReadVector<kFamily>(transfer, buffer);
    transfer.EndTransfer();
    if (!read)
    {
        KeepFieldUnchanged(state);
        return;
    }
    ScriptArraySlot& slot = *state.slot;
    VectorToScriptArray(buffer, slot, desc.elementClass, desc.name);
    if constexpr (kFamily == kFamilyGUIStyle)
    {
        for (int32_t i = 0; i < slot.length; ++i)
            InvokeInternalOnAfterDeserialize(GetScriptingArrayObjectElement(slot.array, (size_t)i));
    }
}

void SafeReadEmbeddedObject(const ScriptFieldDesc& desc, CommandRunState& state)
{
    CommandCursor sub = TakeSubCursor(state, desc.subCommandCount);
    // The object is in place (created when null) before the data is consulted.
    CommandRunState child = ResolveEmbeddedObject(desc, state);
    SafeReadTransfer& transfer = SafeTransfer(state);
    transfer.SetFormerNamesOfNextField(desc.formerNames);
    if (transfer.BeginTransfer(desc.name, desc.typeName, nullptr, true) == 0)
        return;
    ExecuteSubCommands(sub, state.transfer, child);
    transfer.EndTransfer();
}

void SafeReadEmbeddedArray(const ScriptFieldDesc& desc, CommandRunState& state)
{
    CommandCursor elements = TakeSubCursor(state, desc.subCommandCount);
    SafeReadTransfer& transfer = SafeTransfer(state);
    transfer.SetFormerNamesOfNextField(desc.formerNames);
    if (transfer.BeginTransfer(desc.name, desc.elementClassName, nullptr, true) == 0)
    {
        KeepFieldUnchanged(state);
        return;
    }
    ScriptArraySlot& slot = *state.slot;
    int32_t size = slot.length;
    if (!transfer.BeginArrayTransfer("Array", "Array", size))
        KeepFieldUnchanged(state);
    else
    {
        if (size != slot.length && !ResizeEmbeddedArray(slot, desc.elementClass, (uint32_t)size))
            state.Stop();
        else
        {
            for (int32_t i = 0; i < size; ++i)
            {
                CommandRunState element = EmbeddedArrayElementState(desc, state, i);
                if (transfer.BeginTransfer("data", desc.elementClassName, nullptr, true) == 0)
                    continue;
                elements.next = elements.first;
                elements.remaining = elements.total;
                ExecuteSubCommands(elements, state.transfer, element);
                transfer.EndTransfer();
                if (state.status != nullptr && state.status->stopped)
                    break;
            }
        }
        transfer.EndArrayTransfer();
    }
    transfer.EndTransfer();
}

void SafeReadTransferArrayField(const ScriptFieldDesc& desc, CommandRunState& state)
{
    TransferArrayFieldWithRule(desc, state, false, kArrayWriteBackWhenPresent);
}

void SafeReadInvokeSerializationCallback(const ScriptFieldDesc&, CommandRunState& state)
{
    if (state.cursor->next[-1].afterDeserialize)
        InvokeSerializationCallbackOn(state);
}

template <size_t... kFamilies>
constexpr SerializationKindCommands MakeSafeReadCommands(std::index_sequence<kFamilies...>)
{
    SerializationKindCommands commands{};
    commands.kind = kScriptSafeRead;
    ((commands.field[kFamilies] = &SafeReadFieldCommand<(int)kFamilies>), ...);
    ((commands.element[kFamilies] = &SafeReadArrayCommand<(int)kFamilies>), ...);
    commands.transferEmbeddedObject = &SafeReadEmbeddedObject;
    commands.transferEmbeddedObjectArray = &SafeReadEmbeddedArray;
    commands.transferArrayField = &SafeReadTransferArrayField;
    commands.invokeSerializationCallback = &SafeReadInvokeSerializationCallback;
    return commands;
}
}  // namespace

constinit const SerializationKindCommands kSafeReadScriptCommands =
    MakeSafeReadCommands(std::make_index_sequence<kFamilyCount>());

// Data written by the current version of a class is the common case: when the
// stored nodes of the class's fields equal the tree this class gives (kind
// 6), the fields lie where the stream read expects them, and it reads them
// without finding each by name. Stored trees are compared once per class and
// layout: the nodes and strings last compared are kept with the verdict, and
// a layout that differs from them is compared afresh.
struct SafeReadShortcut
{
    TypeTree generated;
    uint32_t fieldCount = 0;
    Mutex mutex;
    dynamic_array<TypeTreeNode> storedNodes{kMemMono};
    dynamic_array<char> storedStrings{kMemMono};
    bool compared = false;
    bool matches = false;
};

void DestroySafeReadShortcut(SafeReadShortcut* shortcut)
{
    if (shortcut != nullptr)
        VANTU_DELETE(shortcut, kMemMono);
}

namespace
{
SafeReadShortcut* GetSafeReadShortcut(ScriptSerializationCache& cache, ScriptingClass* klass,
                                      ScriptAssetCache* classInfo)
{
    if (SafeReadShortcut* installed = AtomicLoad<kAtomicAcquire>(&cache.safeReadShortcut))
        return installed;
    SafeReadShortcut* built = VANTU_NEW(SafeReadShortcut, kMemMono);
    TypeTreeTransfer generate(built->generated, 0, nullptr, 0);
    generate.BeginTransfer("Base", ScriptingClassGetName(klass), nullptr, 0);
    TransferScriptInstance(generate, nullptr, klass, classInfo);
    generate.EndTransfer();
    for (TypeTreeIterator field = built->generated.Root().FirstChild(); !field.IsNull(); field = field.NextSibling())
        ++built->fieldCount;
    if (AtomicCompareExchange(&cache.safeReadShortcut, built, nullptr))
        return built;
    DestroySafeReadShortcut(built);
    return AtomicLoad<kAtomicAcquire>(&cache.safeReadShortcut);
}

// The first of the open node's stored children that hold the class's fields
// when its last children equal the class's own tree; the end iterator
// otherwise. Earlier children are the component's own fields.
TypeTreeIterator FindCurrentLayoutFields(SafeReadShortcut& shortcut, TypeTreeIterator open)
{
    if (shortcut.fieldCount == 0)
        return TypeTreeIterator();
    const TypeTree& tree = *open.GetTree();
    const dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    const uint8_t childLevel = (uint8_t)(nodes[open.GetNodeIndex()].m_Level + 1);
    uint32_t end = open.GetNodeIndex() + 1;
    uint32_t children = 0;
    for (; end < nodes.size() && nodes[end].m_Level >= childLevel; ++end)
        children += nodes[end].m_Level == childLevel ? 1 : 0;
    if (children < shortcut.fieldCount)
        return TypeTreeIterator();
    uint32_t first = open.GetNodeIndex() + 1;
    for (uint32_t skip = children - shortcut.fieldCount + 1;; ++first)
    {
        if (nodes[first].m_Level == childLevel && --skip == 0)
            break;
    }
    const size_t nodeBytes = (size_t)(end - first) * sizeof(TypeTreeNode);
    const dynamic_array<char>& strings = tree.GetStringBuffer();

    ScopedMutexLock lock(shortcut.mutex);
    if (!shortcut.compared || shortcut.storedNodes.size() != end - first ||
        shortcut.storedStrings.size() != strings.size() ||
        std::memcmp(shortcut.storedNodes.data(), &nodes[first], nodeBytes) != 0 ||
        (strings.size() != 0 && std::memcmp(shortcut.storedStrings.data(), strings.data(), strings.size()) != 0))
    {
        bool matches = true;
        TypeTreeIterator stored(&tree, first);
        for (TypeTreeIterator field = shortcut.generated.Root().FirstChild(); matches && !field.IsNull();
             field = field.NextSibling(), stored = stored.NextSibling())
            matches = !stored.IsNull() && TreesEqual(stored, field);
        shortcut.storedNodes.assign(&nodes[first], &nodes[first] + (end - first));
        shortcut.storedStrings.assign(strings.data(), strings.data() + strings.size());
        shortcut.compared = true;
        shortcut.matches = matches;
    }
    return shortcut.matches ? TypeTreeIterator(&tree, first) : TypeTreeIterator();
}

// Reads the fields with the stream kind of the data's byte order, through the
// safe read's own reader (handed over and back).
template <class StreamTransfer>
void StreamReadFrom(SafeReadTransfer& transfer, uint64_t position, ScriptingObject* instance, ScriptingClass* klass,
                    ScriptAssetCache* classInfo)
{
    StreamTransfer stream(transfer.GetOptions(), transfer.GetMemoryLabel());
    CachedReader& reader = stream.GetCachedReader();
    reader.Swap(transfer.GetCachedReader());
    reader.SetPosition(position);
    TransferScriptInstance(stream, instance, klass, classInfo);
    reader.Swap(transfer.GetCachedReader());
}

bool ReadCurrentLayout(SafeReadTransfer& transfer, ScriptingObject* instance, ScriptingClass* klass,
                       ScriptAssetCache* classInfo)
{
    TypeTreeIterator open = transfer.GetOpenNode();
    if (instance == nullptr || classInfo == nullptr || open.IsNull() || open.GetNode().m_IsArray)
        return false;
    bool depthLimitReported = false;
    if (GetSerializationCommands(classInfo, kScriptStreamRead, depthLimitReported) == nullptr)
        return false;
    ScriptSerializationCache& cache = *static_cast<ScriptSerializationCache*>(classInfo->serializationCache);
    TypeTreeIterator first = FindCurrentLayoutFields(*GetSafeReadShortcut(cache, klass, classInfo), open);
    if (first.IsNull())
        return false;
    const uint64_t position = transfer.GetStoredChildPosition(first);
    if (position > transfer.GetCachedReader().GetRangeEnd())
        return false;
    if ((transfer.GetOptions() & TransferOption::SwapBytes) != 0)
        StreamReadFrom<SwappedReadTransfer>(transfer, position, instance, klass, classInfo);
    else
        StreamReadFrom<StreamReadTransfer>(transfer, position, instance, klass, classInfo);
    return true;
}
}  // namespace

void TransferScriptInstance(SafeReadTransfer& transfer, ScriptingObject* instance, ScriptingClass* klass,
                            ScriptAssetCache* classInfo)
{
    if (ReadCurrentLayout(transfer, instance, klass, classInfo))
        return;
    TransferScriptInstanceOfKind(kScriptSafeRead, &transfer, instance, klass, classInfo);
}
