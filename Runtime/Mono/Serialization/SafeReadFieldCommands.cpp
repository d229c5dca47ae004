// The commands of kind 5: a script instance's fields read from data that a
// stored type tree describes, each found by name (and basic ones by type
// name), so that data written by another version of the class still loads.
// A field missing from the data keeps its value; a basic field stored as
// another basic type goes through the transfer's conversion.

#include <utility>

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptArrayFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptArrayMarshalling.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Serialization/ScriptValueLayouts.h"
#include "Runtime/Serialize/SafeReadTransfer.h"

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
            ScriptingObject* wrapper = ScriptingObjectForInstanceID(reference.instanceID, transfer.GetOptions() != 0);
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
    VectorToScriptArray(buffer, slot, desc.elementClass);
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
    if (transfer.BeginTransfer(desc.name, desc.typeName, nullptr, true) == 0)
        return;
    ExecuteSubCommands(sub, state.transfer, child);
    transfer.EndTransfer();
}

void SafeReadEmbeddedArray(const ScriptFieldDesc& desc, CommandRunState& state)
{
    CommandCursor elements = TakeSubCursor(state, desc.subCommandCount);
    SafeReadTransfer& transfer = SafeTransfer(state);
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

void TransferScriptInstance(SafeReadTransfer& transfer, ScriptingObject* instance, ScriptingClass* klass,
                            ScriptAssetCache* classInfo)
{
    TransferScriptInstanceOfKind(kScriptSafeRead, &transfer, instance, klass, classInfo);
}
