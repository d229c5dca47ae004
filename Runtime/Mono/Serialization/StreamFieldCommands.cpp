// The commands of the binary form of script fields: kind 1 reads it, kind 3
// writes it, kind 2 reads it from data of the other byte order. All lay every
// field out the same way, with no padding but the explicit alignment points;
// the swapped kind reverses every value of 2, 4 or 8 bytes as it reads it.

#include <utility>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptArrayFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptArrayMarshalling.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
template <class R>
R& ReadTransfer(const CommandRunState& state)
{
    return *static_cast<R*>(state.transfer);
}

template <class R>
constexpr bool kSwapped = std::is_same_v<R, SwappedReadTransfer>;

// The width of the units a plain element is reversed in: floats for the
// engine value types, nothing for Color32, whose bytes keep their stored order.
template <int kFamily>
constexpr size_t SwapUnit()
{
    typedef typename ScriptFamilyTraits<kFamily>::Element T;
    if constexpr (kFamily == kFamilyColor32)
        return 1;
    else if constexpr (kFamily == kFamilyLayerMask || std::is_arithmetic_v<T>)
        return sizeof(T);
    else
        return sizeof(float);
}

template <class R, int kFamily>
void SwapElements(void* data, size_t count)
{
    constexpr size_t unit = SwapUnit<kFamily>();
    if constexpr (kSwapped<R> && unit > 1)
    {
        typedef typename ScriptFamilyTraits<kFamily>::Element T;
        uint8_t* bytes = static_cast<uint8_t*>(data);
        size_t units = count * (sizeof(T) / unit);
        for (size_t i = 0; i < units; ++i)
            TransferTraits::SwapBytes(bytes + i * unit, unit);
    }
}

StreamWriteTransfer& WriteTransfer(const CommandRunState& state)
{
    return *static_cast<StreamWriteTransfer*>(state.transfer);
}

template <int kFamily>
constexpr bool IsNativeBacked()
{
    return ScriptFamilyTraits<kFamily>::kKind == kElementNativeBacked;
}

// A stored count, believed only when the bytes that remain could hold that
// many elements of minBytes each. A count past that ends the instance's read:
// the fields read so far stay, nothing is resized.
template <class R>
bool ReadCheckedCount(CommandRunState& state, uint64_t minBytes, uint32_t& count)
{
    R& transfer = ReadTransfer<R>(state);
    CachedReader& reader = transfer.GetCachedReader();
    transfer.TransferBasic(count);
    if (reader.HasError())
    {
        // Past the end everything reads as zeros: an empty array.
        count = 0;
        return true;
    }
    if (count > kScriptElementVectorMaxSize)
    {
        ErrorString(
            Format("A stored script field holds %u elements, more than an array can hold; the rest of the "
                   "object is not read.",
                   count));
        state.Stop();
        return false;
    }
    if (!reader.CheckBounds(reader.GetPosition(), (uint64_t)count * minBytes))
    {
        state.Stop();
        return false;
    }
    return true;
}

// The count and offset stored in place of data kept in the resource image;
// the next read is no longer armed.
template <class R>
void TakeResourceImageSlot(R& transfer, uint32_t& count, uint32_t& offset)
{
    transfer.TransferBasic(count);
    transfer.TransferBasic(offset);
    transfer.GetCachedReader().ClearResourceImageSlot();
}

// Matrices are stored row by row; the managed matrix keeps them column by column.
template <class R>
void ReadMatrix(R& transfer, float* columns)
{
    float rows[16];
    transfer.GetCachedReader().Read(rows, sizeof(rows));
    SwapElements<R, kFamilyFloat>(rows, 16);
    for (int k = 0; k < 16; ++k)
        columns[(k % 4) * 4 + k / 4] = rows[k];
}

void WriteMatrix(CachedWriter& writer, const float* columns)
{
    float rows[16];
    for (int k = 0; k < 16; ++k)
        rows[k] = columns[(k % 4) * 4 + k / 4];
    writer.Write(rows, sizeof(rows));
}

template <class R>
bool ReadString(CommandRunState& state, TempAllocString& text)
{
    R& transfer = ReadTransfer<R>(state);
    CachedReader& reader = transfer.GetCachedReader();
    if (reader.IsResourceImageArmed())
    {
        // A string kept in the resource image is located and left as it is.
        uint32_t count, offset;
        TakeResourceImageSlot(transfer, count, offset);
        reader.FetchResourceImageData(offset, count);
        return false;
    }
    uint32_t length;
    if (!ReadCheckedCount<R>(state, 1, length))
        return false;
    text.resize(length);
    if (length > 0)
        reader.Read(&text[0], length);
    transfer.Align();
    return true;
}

void WriteString(StreamWriteTransfer& transfer, const TempAllocString& text)
{
    uint32_t length = (uint32_t)text.size();
    CachedWriter& writer = transfer.GetCachedWriter();
    writer.Write(&length, sizeof(length));
    if (length > 0)
        writer.Write(text.data(), length);
    transfer.Align();
}

template <class R>
int32_t ReadReference(R& transfer)
{
    FileObjectReference reference;
    transfer.TransferBasic(reference.fileID);
    transfer.TransferBasic(reference.pathID);
    return ReadReferenceFromFile(reference, transfer.GetOptions());
}

void WriteReference(StreamWriteTransfer& transfer, int32_t instanceID)
{
    FileObjectReference reference = WriteReferenceForFile(instanceID, transfer.GetOptions());
    CachedWriter& writer = transfer.GetCachedWriter();
    writer.Write(&reference.fileID, sizeof(reference.fileID));
    writer.Write(&reference.pathID, sizeof(reference.pathID));
}

template <class T>
void StoreField(uint8_t* address, T value)
{
    std::memcpy(address, &value, sizeof(T));
}

template <class T>
T LoadField(const uint8_t* address)
{
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}

// ---- single fields ----

template <class R, int kFamily>
void StreamReadFieldCommand(const ScriptFieldDesc& desc, CommandRunState& state)
{
    typedef ScriptFamilyTraits<kFamily> Traits;
    typedef typename Traits::Element T;
    R& transfer = ReadTransfer<R>(state);
    CachedReader& reader = transfer.GetCachedReader();
    uint8_t* address = state.FieldAddress(desc);
    if constexpr (kFamily == kFamilyMatrix4x4)
    {
        float columns[16];
        ReadMatrix(transfer, columns);
        std::memcpy(address, columns, sizeof(columns));
    }
    else if constexpr (Traits::kKind == kElementPlain)
    {
        reader.Read(address, sizeof(T));
        SwapElements<R, kFamily>(address, 1);
        if constexpr (sizeof(T) <= 2)
            transfer.Align();
    }
    else if constexpr (Traits::kKind == kElementString)
    {
        TempAllocString text;
        if (ReadString<R>(state, text))
            StoreField(address, NativeToScriptingString(text));
    }
    else if constexpr (Traits::kKind == kElementObjectReference)
    {
        int32_t instanceID = ReadReference(transfer);
        StoreField(address,
                   ScriptingObjectForStoredReference(instanceID, transfer.GetOptions(), desc.elementClass, desc.name));
    }
    else
    {
        T scratch = MakeNewScriptElement<T>();
        scratch.Transfer(transfer);
        ScriptingObject** slot = reinterpret_cast<ScriptingObject**>(address);
        CopyNativeToWrapper(desc.elementClass, scratch, slot);
        if constexpr (kFamily == kFamilyGUIStyle)
            InvokeInternalOnAfterDeserialize(*slot);
    }
}

template <int kFamily>
void StreamWriteFieldCommand(const ScriptFieldDesc& desc, CommandRunState& state)
{
    typedef ScriptFamilyTraits<kFamily> Traits;
    typedef typename Traits::Element T;
    StreamWriteTransfer& transfer = WriteTransfer(state);
    CachedWriter& writer = transfer.GetCachedWriter();
    uint8_t* address = state.FieldAddress(desc);
    if constexpr (kFamily == kFamilyMatrix4x4)
    {
        float columns[16];
        std::memcpy(columns, address, sizeof(columns));
        WriteMatrix(writer, columns);
    }
    else if constexpr (Traits::kKind == kElementPlain)
    {
        writer.Write(address, sizeof(T));
        if constexpr (sizeof(T) <= 2)
            transfer.Align();
    }
    else if constexpr (Traits::kKind == kElementString)
    {
        TempAllocString text;
        ScriptingStringToNative(LoadField<ScriptingString*>(address), text);
        WriteString(transfer, text);
    }
    else if constexpr (Traits::kKind == kElementObjectReference)
    {
        ScriptingObject* wrapper = LoadField<ScriptingObject*>(address);
        WriteReference(transfer, wrapper != nullptr ? GetInstanceIDFromScriptingWrapper(wrapper) : 0);
    }
    else
    {
        // A null field writes the class's default value and stays null.
        T scratch = MakeNewScriptElement<T>();
        ScriptingObject* wrapper = LoadField<ScriptingObject*>(address);
        CopyNativeFromWrapper(desc.elementClass, &wrapper, scratch);
        scratch.Transfer(transfer);
    }
}

// ---- arrays ----

// Reads a stored vector; false when it leaves items unchanged.
template <class R, int kFamily>
bool StreamReadVector(CommandRunState& state, ScriptElementVector<typename ScriptFamilyTraits<kFamily>::Element>& items)
{
    typedef ScriptFamilyTraits<kFamily> Traits;
    typedef typename Traits::Element T;
    R& transfer = ReadTransfer<R>(state);
    CachedReader& reader = transfer.GetCachedReader();
    if (reader.IsResourceImageArmed())
    {
        uint32_t count, offset;
        TakeResourceImageSlot(transfer, count, offset);
        if constexpr (Traits::kKind == kElementPlain)
        {
            // The image bounds the count: bytes outside it are refused with an error.
            const uint8_t* bytes = reader.FetchResourceImageData(offset, (uint64_t)count * sizeof(T));
            if (bytes == nullptr)
                return false;
            ResizeExact(items, count);
            if (count > 0)
                std::memcpy(items.data(), bytes, (size_t)count * sizeof(T));
            SwapElements<R, kFamily>(items.data(), count);
            return true;
        }
        else
        {
            ErrorString(
                "Only arrays of plain values can be read from the resource image; the script array keeps its "
                "elements.");
            return false;
        }
    }
    uint32_t count;
    if (!ReadCheckedCount<R>(state, Traits::kMinStoredBytes, count))
        return false;
    ResizeExact(items, count);
    if constexpr (kFamily == kFamilyMatrix4x4)
    {
        for (T& element : items)
            ReadMatrix(transfer, element.values);
    }
    else if constexpr (Traits::kKind == kElementPlain)
    {
        if (count > 0)
            transfer.ReadDirect(items.data(), (size_t)count * sizeof(T));
        SwapElements<R, kFamily>(items.data(), count);
    }
    else if constexpr (Traits::kKind == kElementString)
    {
        for (T& element : items)
        {
            if (!ReadString<R>(state, element))
                return false;
        }
    }
    else if constexpr (Traits::kKind == kElementObjectReference)
    {
        for (T& element : items)
            element.instanceID = ReadReference(transfer);
    }
    else
    {
        for (T& element : items)
            element.Transfer(transfer);
    }
    return true;
}

template <class R, int kFamily>
void StreamReadArrayCommand(const ScriptFieldDesc& desc, CommandRunState& state)
{
    typedef ScriptFamilyTraits<kFamily> Traits;
    typedef typename Traits::Element T;
    R& transfer = ReadTransfer<R>(state);
    if constexpr (Traits::kKind == kElementPlain && kFamily != kFamilyMatrix4x4)
    {
        // Plain elements lie in the managed array exactly as they are stored:
        // they are read straight into it, which is what the vector and its
        // copy would leave there.
        if (!transfer.GetCachedReader().IsResourceImageArmed())
        {
            uint32_t count;
            if (!ReadCheckedCount<R>(state, sizeof(T), count))
                return;
            ScriptArraySlot& slot = *state.slot;
            if (slot.length < 0 || (uint32_t)slot.length != count)
            {
                ScriptingArray* array =
                    ScriptingArrayNew(desc.elementClass, ScriptingClassArrayElementSize(desc.elementClass), count);
                if (array == nullptr)
                {
                    state.Stop();
                    return;
                }
                slot.array = array;
                slot.length = (int32_t)count;
            }
            if (count > 0)
            {
                void* first = ScriptingArrayElementAddress(slot.array, 0, sizeof(T));
                transfer.ReadDirect(first, (size_t)count * sizeof(T));
                SwapElements<R, kFamily>(first, count);
            }
            if constexpr (sizeof(T) <= 2)
                transfer.Align();
            return;
        }
    }
    ScriptElementBuffer<T> buffer;
    buffer.elementClass = desc.elementClass;
    buffer.options = transfer.GetOptions();
    if (!StreamReadVector<R, kFamily>(state, buffer.items))
        return;
    ScriptArraySlot& slot = *state.slot;
    VectorToScriptArray(buffer, slot, desc.elementClass, desc.name);
    if constexpr (ScriptFamilyTraits<kFamily>::kKind == kElementPlain && sizeof(T) <= 2)
        transfer.Align();
    if constexpr (kFamily == kFamilyGUIStyle)
    {
        for (int32_t i = 0; i < slot.length; ++i)
            InvokeInternalOnAfterDeserialize(GetScriptingArrayObjectElement(slot.array, (size_t)i));
    }
}

template <int kFamily>
void StreamWriteArrayCommand(const ScriptFieldDesc& desc, CommandRunState& state)
{
    typedef ScriptFamilyTraits<kFamily> Traits;
    typedef typename Traits::Element T;
    StreamWriteTransfer& transfer = WriteTransfer(state);
    CachedWriter& writer = transfer.GetCachedWriter();
    if constexpr (Traits::kKind == kElementPlain && kFamily != kFamilyMatrix4x4)
    {
        // The stored form of plain elements is the managed array's own memory.
        const ScriptArraySlot& slot = *state.slot;
        uint32_t count = slot.length > 0 ? (uint32_t)slot.length : 0;
        writer.Write(&count, sizeof(count));
        if (count > 0)
            writer.Write(ScriptingArrayElementAddress(slot.array, 0, sizeof(T)), (size_t)count * sizeof(T));
        if constexpr (sizeof(T) <= 2)
            transfer.Align();
        return;
    }
    ScriptElementBuffer<T> buffer;
    buffer.elementClass = desc.elementClass;
    buffer.options = transfer.GetOptions();
    ScriptArrayToVector(buffer, *state.slot);
    uint32_t count = (uint32_t)buffer.items.size();
    writer.Write(&count, sizeof(count));
    if constexpr (kFamily == kFamilyMatrix4x4)
    {
        for (const T& element : buffer.items)
            WriteMatrix(writer, element.values);
    }
    else if constexpr (Traits::kKind == kElementPlain)
    {
        if (count > 0)
            writer.Write(buffer.items.data(), (size_t)count * sizeof(T));
        if constexpr (sizeof(T) <= 2)
            transfer.Align();
    }
    else if constexpr (Traits::kKind == kElementString)
    {
        for (const T& element : buffer.items)
            WriteString(transfer, element);
    }
    else if constexpr (Traits::kKind == kElementObjectReference)
    {
        for (const T& element : buffer.items)
            WriteReference(transfer, element.instanceID);
    }
    else
    {
        for (T& element : buffer.items)
            element.Transfer(transfer);
    }
}

// ---- embedded objects, arrays and callbacks ----

template <class R>
void StreamReadEmbeddedArrayBody(const ScriptFieldDesc& desc, CommandRunState& state)
{
    CommandCursor elements = TakeSubCursor(state, desc.subCommandCount);
    R& transfer = ReadTransfer<R>(state);
    CachedReader& reader = transfer.GetCachedReader();
    if (reader.IsResourceImageArmed())
    {
        uint32_t count, offset;
        TakeResourceImageSlot(transfer, count, offset);
        reader.FetchResourceImageData(offset, (uint64_t)count * 32);
        ErrorString(
            "An array of serializable objects cannot be read from the resource image; the script array keeps "
            "its elements.");
        return;
    }
    uint32_t count;
    if (!ReadCheckedCount<R>(state, (uint64_t)MinimumElementBytes(desc, elements), count))
        return;
    if (!ResizeEmbeddedArray(*state.slot, desc.elementClass, count))
    {
        state.Stop();
        return;
    }
    RunEmbeddedArrayElements(desc, state, elements);
}

void StreamWriteEmbeddedArrayBody(const ScriptFieldDesc& desc, CommandRunState& state)
{
    CommandCursor elements = TakeSubCursor(state, desc.subCommandCount);
    int32_t length = state.slot->length < 0 ? 0 : state.slot->length;
    WriteTransfer(state).GetCachedWriter().Write(&length, sizeof(length));
    RunEmbeddedArrayElements(desc, state, elements);
}

void StreamReadTransferArrayField(const ScriptFieldDesc& desc, CommandRunState& state)
{
    TransferArrayFieldWithRule(desc, state, false, kArrayWriteBackWhenPresent);
}

void StreamWriteTransferArrayField(const ScriptFieldDesc& desc, CommandRunState& state)
{
    TransferArrayFieldWithRule(desc, state, true, kArrayWriteBackNever);
}

// Reads run the after-read callback only, writes the before-write one only.
void StreamReadInvokeSerializationCallback(const ScriptFieldDesc&, CommandRunState& state)
{
    if (state.cursor->next[-1].afterDeserialize)
        InvokeSerializationCallbackOn(state);
}

void StreamWriteInvokeSerializationCallback(const ScriptFieldDesc&, CommandRunState& state)
{
    if (state.cursor->next[-1].beforeSerialize)
        InvokeSerializationCallbackOn(state);
}

// The per-family commands of one direction, as a type the table maker can take.
template <class R>
struct StreamReadFamilies
{
    template <int kFamily>
    static constexpr SerializationCommandFunction kField = &StreamReadFieldCommand<R, kFamily>;
    template <int kFamily>
    static constexpr SerializationCommandFunction kElement = &StreamReadArrayCommand<R, kFamily>;
};

struct StreamWriteFamilies
{
    template <int kFamily>
    static constexpr SerializationCommandFunction kField = &StreamWriteFieldCommand<kFamily>;
    template <int kFamily>
    static constexpr SerializationCommandFunction kElement = &StreamWriteArrayCommand<kFamily>;
};

template <class Families, size_t... kFamilies>
constexpr SerializationKindCommands MakeStreamCommands(uint16_t kind, SerializationCommandFunction embeddedArray,
                                                       SerializationCommandFunction arrayField,
                                                       SerializationCommandFunction callback,
                                                       std::index_sequence<kFamilies...>)
{
    SerializationKindCommands commands{};
    commands.kind = kind;
    ((commands.field[kFamilies] = Families::template kField<(int)kFamilies>), ...);
    ((commands.element[kFamilies] = Families::template kElement<(int)kFamilies>), ...);
    commands.transferEmbeddedObject = &TransferEmbeddedObjectCommand;
    commands.transferEmbeddedObjectArray = embeddedArray;
    commands.transferArrayField = arrayField;
    commands.invokeSerializationCallback = callback;
    return commands;
}
}  // namespace

constinit const SerializationKindCommands kStreamReadScriptCommands =
    MakeStreamCommands<StreamReadFamilies<StreamReadTransfer>>(
        kScriptStreamRead, &StreamReadEmbeddedArrayBody<StreamReadTransfer>, &StreamReadTransferArrayField,
        &StreamReadInvokeSerializationCallback, std::make_index_sequence<kFamilyCount>());
constinit const SerializationKindCommands kSwappedReadScriptCommands =
    MakeStreamCommands<StreamReadFamilies<SwappedReadTransfer>>(
        kScriptSwappedRead, &StreamReadEmbeddedArrayBody<SwappedReadTransfer>, &StreamReadTransferArrayField,
        &StreamReadInvokeSerializationCallback, std::make_index_sequence<kFamilyCount>());
constinit const SerializationKindCommands kStreamWriteScriptCommands = MakeStreamCommands<StreamWriteFamilies>(
    kScriptStreamWrite, &StreamWriteEmbeddedArrayBody, &StreamWriteTransferArrayField,
    &StreamWriteInvokeSerializationCallback, std::make_index_sequence<kFamilyCount>());

void TransferScriptInstance(StreamReadTransfer& transfer, ScriptingObject* instance, ScriptingClass* klass,
                            ScriptAssetCache* classInfo)
{
    TransferScriptInstanceOfKind(kScriptStreamRead, &transfer, instance, klass, classInfo);
}

void TransferScriptInstance(SwappedReadTransfer& transfer, ScriptingObject* instance, ScriptingClass* klass,
                            ScriptAssetCache* classInfo)
{
    TransferScriptInstanceOfKind(kScriptSwappedRead, &transfer, instance, klass, classInfo);
}

void TransferScriptInstance(StreamWriteTransfer& transfer, ScriptingObject* instance, ScriptingClass* klass,
                            ScriptAssetCache* classInfo)
{
    TransferScriptInstanceOfKind(kScriptStreamWrite, &transfer, instance, klass, classInfo);
}
