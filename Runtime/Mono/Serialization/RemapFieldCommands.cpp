// The commands of kind 263: every object reference a script instance holds
// (reference fields, the textures and font of GUI styles, arrays of either,
// and all of these inside embedded objects) is handed to the transfer's id
// functor under the meta flags of every enclosing field, and replaced by the
// id it returns when the transfer writes ids back. Only fields that can hold
// references get commands, so the other families' commands never run.

#include <cstring>
#include <utility>

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptArrayFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptArrayMarshalling.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
RemapPPtrTransfer& RemapTransfer(const CommandRunState& state)
{
    return *static_cast<RemapPPtrTransfer*>(state.transfer);
}

// Every style reference in stored order: the eight state backgrounds, then the font.
void RemapStyle(RemapPPtrTransfer& transfer, GUIStyle& style)
{
    style.Transfer(transfer);
}

void RemapNothing(const ScriptFieldDesc&, CommandRunState&) {}

// Whether a slot that held the wrapper of id before already holds the wrapper
// that the id it now has would give: the id is unchanged and the wrapper is
// still bound to its object (an object's destruction unbinds its wrapper, and
// an object has one wrapper at a time). Most remaps change no id, and the
// lookup of a wrapper by id costs far more than the remap itself.
bool HoldsLiveWrapperOf(ScriptingObject* wrapper, int32_t before, int32_t instanceID)
{
    if (instanceID != before)
        return false;
    if (wrapper == nullptr)
        return instanceID == 0;
    void* object;
    std::memcpy(&object, reinterpret_cast<const uint8_t*>(wrapper) + kScriptingWrapperCachedPtrOffset, sizeof(object));
    return object != nullptr;
}

// The wrapper's instance id, read in place: this runs once per reference. A
// wrapper whose object is gone keeps its id for script code, but references
// nothing.
int32_t WrapperInstanceID(ScriptingObject* wrapper)
{
    if (wrapper == nullptr)
        return 0;
    void* object;
    std::memcpy(&object, reinterpret_cast<const uint8_t*>(wrapper) + kScriptingWrapperCachedPtrOffset, sizeof(object));
    if (object == nullptr)
        return 0;
    int32_t instanceID;
    std::memcpy(&instanceID, reinterpret_cast<const uint8_t*>(wrapper) + kScriptingWrapperInstanceIDOffset,
                sizeof(instanceID));
    return instanceID;
}

// Remaps the id of the wrapper a slot holds; true when the slot must be set
// to replacement. Set again even when ids are only observed: the slot then
// holds the wrapper of its own id, or null when that object is gone. Kept
// small enough to inline into the loops over elements, which run it once per
// reference; the lookup of a new wrapper stays out of line.
inline bool RemapWrapper(RemapPPtrTransfer& transfer, ScriptingObject* wrapper, uint32_t metaFlags, bool onlyLoaded,
                         ScriptingObject*& replacement)
{
    const int32_t before = WrapperInstanceID(wrapper);
    int32_t instanceID = before;
    transfer.TransferInstanceID(instanceID, metaFlags);
    if (__builtin_expect(HoldsLiveWrapperOf(wrapper, before, instanceID), 1))
        return false;
    replacement = ScriptingObjectForInstanceID(instanceID, onlyLoaded);
    return true;
}

void RemapReferenceSlot(RemapPPtrTransfer& transfer, ScriptingObject** slot, uint32_t metaFlags, bool onlyLoaded)
{
    ScriptingObject* replacement;
    if (RemapWrapper(transfer, *slot, metaFlags, onlyLoaded, replacement))
        *slot = replacement;
}

void RemapObjectReferenceField(const ScriptFieldDesc& desc, CommandRunState& state)
{
    RemapPPtrTransfer& transfer = RemapTransfer(state);
    RemapReferenceSlot(transfer, reinterpret_cast<ScriptingObject**>(state.FieldAddress(desc)),
                       (uint32_t)desc.metaFlags, transfer.GetOptions() != 0);
}

void RemapGUIStyleField(const ScriptFieldDesc& desc, CommandRunState& state)
{
    RemapPPtrTransfer& transfer = RemapTransfer(state);
    ScriptingObject** field = reinterpret_cast<ScriptingObject**>(state.FieldAddress(desc));
    GUIStyle scratch;
    CopyNativeFromWrapper(desc.elementClass, field, scratch);
    transfer.PushMetaFlag((uint32_t)desc.metaFlags);
    RemapStyle(transfer, scratch);
    transfer.PopMetaFlag();
    CopyNativeToWrapper(desc.elementClass, scratch, field);
    InvokeInternalOnAfterDeserialize(*field);
}

void RemapObjectReferenceArray(const ScriptFieldDesc& desc, CommandRunState& state)
{
    RemapPPtrTransfer& transfer = RemapTransfer(state);
    ScriptArraySlot& slot = *state.slot;
    if (slot.array == nullptr || slot.length < 0 || GetScriptingArrayLength(slot.array) < (uint32_t)slot.length)
    {
        ScriptElementBuffer<ScriptObjectPPtr> buffer;
        buffer.elementClass = desc.elementClass;
        buffer.options = transfer.GetOptions();
        ScriptArrayToVector(buffer, slot);
        transfer.PushMetaFlag((uint32_t)desc.metaFlags);
        for (ScriptObjectPPtr& item : buffer.items)
            transfer.TransferInstanceID(item.instanceID, 0);
        transfer.PopMetaFlag();
        VectorToScriptArray(buffer, slot, desc.elementClass);
        return;
    }
    // The array keeps its length: its elements are remapped in place, each
    // set again only when it does not already hold its id's wrapper.
    const bool onlyLoaded = transfer.GetOptions() != 0;
    transfer.PushMetaFlag((uint32_t)desc.metaFlags);
    ScriptingObject* const* elements = ScriptingArrayObjectElementAddress(slot.array, 0);
    for (int32_t i = 0; i < slot.length; ++i)
    {
        ScriptingObject* replacement;
        if (RemapWrapper(transfer, elements[i], 0, onlyLoaded, replacement))
            SetScriptingArrayObjectElement(slot.array, (size_t)i, replacement);
    }
    transfer.PopMetaFlag();
}

void RemapGUIStyleArray(const ScriptFieldDesc& desc, CommandRunState& state)
{
    RemapPPtrTransfer& transfer = RemapTransfer(state);
    ScriptElementBuffer<GUIStyle> buffer;
    buffer.elementClass = desc.elementClass;
    buffer.options = transfer.GetOptions();
    ScriptArraySlot& slot = *state.slot;
    ScriptArrayToVector(buffer, slot);
    transfer.PushMetaFlag((uint32_t)desc.metaFlags);
    for (GUIStyle& style : buffer.items)
        RemapStyle(transfer, style);
    transfer.PopMetaFlag();
    VectorToScriptArray(buffer, slot, desc.elementClass);
    for (int32_t i = 0; i < slot.length; ++i)
        InvokeInternalOnAfterDeserialize(GetScriptingArrayObjectElement(slot.array, (size_t)i));
}

void RemapEmbeddedObject(const ScriptFieldDesc& desc, CommandRunState& state)
{
    RemapPPtrTransfer& transfer = RemapTransfer(state);
    transfer.PushMetaFlag((uint32_t)desc.metaFlags);
    TransferEmbeddedObjectCommand(desc, state);
    transfer.PopMetaFlag();
}

// Elements whose only command is one reference field (a list of records that
// each point at an object) are remapped in one loop: running the element
// commands costs several times the remap of the reference itself.
void RemapSingleReferenceElements(const ScriptFieldDesc& desc, const ScriptFieldDesc& reference, CommandRunState& state)
{
    ScriptArraySlot& slot = *state.slot;
    if (slot.array == nullptr || slot.length <= 0)
        return;
    RemapPPtrTransfer& transfer = RemapTransfer(state);
    const bool onlyLoaded = transfer.GetOptions() != 0;
    const uint32_t metaFlags = (uint32_t)reference.metaFlags;
    if (desc.elementTypeCode == kScriptingTypeValueType)
    {
        // Value-type elements lie in the array without an object header.
        const size_t elementSize = (size_t)ScriptingArrayClassElementSize(ScriptingObjectGetClass(slot.array));
        uint8_t* field = static_cast<uint8_t*>(ScriptingArrayElementAddress(slot.array, 0, elementSize)) +
                         reference.offset - kScriptingObjectHeaderSize;
        for (int32_t i = 0; i < slot.length; ++i, field += elementSize)
            RemapReferenceSlot(transfer, reinterpret_cast<ScriptingObject**>(field), metaFlags, onlyLoaded);
        return;
    }
    ScriptingObject* const* elements = ScriptingArrayObjectElementAddress(slot.array, 0);
    for (int32_t i = 0; i < slot.length; ++i)
    {
        ScriptingObject* element = elements[i];
        // A null element is created and stored, as the element commands would.
        if (element == nullptr)
            element = static_cast<ScriptingObject*>(EmbeddedArrayElementState(desc, state, i).instance);
        if (element == nullptr)
            continue;
        RemapReferenceSlot(transfer,
                           reinterpret_cast<ScriptingObject**>(reinterpret_cast<uint8_t*>(element) + reference.offset),
                           metaFlags, onlyLoaded);
    }
}

void RemapEmbeddedArray(const ScriptFieldDesc& desc, CommandRunState& state)
{
    CommandCursor elements = TakeSubCursor(state, desc.subCommandCount);
    RemapPPtrTransfer& transfer = RemapTransfer(state);
    transfer.PushMetaFlag((uint32_t)desc.metaFlags);
    if (elements.total == 1 && elements.first->function == &RemapObjectReferenceField)
        RemapSingleReferenceElements(desc, elements.first->desc, state);
    else
        RunEmbeddedArrayElements(desc, state, elements);
    transfer.PopMetaFlag();
}

// A field without an array is remapped as an empty one, which becomes the
// field's value only when ids are written back.
void RemapTransferArrayField(const ScriptFieldDesc& desc, CommandRunState& state)
{
    TransferArrayFieldWithRule(
        desc, state, true, RemapTransfer(state).IsWritingBack() ? kArrayWriteBackWhenPresent : kArrayWriteBackNever);
}

void RemapInvokeSerializationCallback(const ScriptFieldDesc&, CommandRunState& state)
{
    const SerializationCommand& record = state.cursor->next[-1];
    if (record.beforeSerialize || (record.afterDeserialize && RemapTransfer(state).IsWritingBack()))
        InvokeSerializationCallbackOn(state);
}

constexpr SerializationKindCommands MakeRemapCommands()
{
    SerializationKindCommands commands{};
    commands.kind = kScriptRemapPPtr;
    // Fields without references report none and never reach a list.
    for (int family = 0; family < kFamilyCount; ++family)
    {
        commands.field[family] = &RemapNothing;
        commands.element[family] = &RemapNothing;
    }
    commands.field[kFamilyObjectReference] = &RemapObjectReferenceField;
    commands.field[kFamilyGUIStyle] = &RemapGUIStyleField;
    commands.element[kFamilyObjectReference] = &RemapObjectReferenceArray;
    commands.element[kFamilyGUIStyle] = &RemapGUIStyleArray;
    commands.transferEmbeddedObject = &RemapEmbeddedObject;
    commands.transferEmbeddedObjectArray = &RemapEmbeddedArray;
    commands.transferArrayField = &RemapTransferArrayField;
    commands.invokeSerializationCallback = &RemapInvokeSerializationCallback;
    return commands;
}
}  // namespace

constinit const SerializationKindCommands kRemapPPtrScriptCommands = MakeRemapCommands();

void TransferScriptInstance(RemapPPtrTransfer& transfer, ScriptingObject* instance, ScriptingClass* klass,
                            ScriptAssetCache* classInfo)
{
    TransferScriptInstanceOfKind(kScriptRemapPPtr, &transfer, instance, klass, classInfo);
}
