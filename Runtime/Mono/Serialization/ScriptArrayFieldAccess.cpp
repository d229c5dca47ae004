#include "Runtime/Mono/Serialization/ScriptArrayFieldAccess.h"

#include <cstring>

#include "Runtime/Mono/ScriptingAPI.h"

namespace
{
uint8_t* AddressIn(void* object, uint8_t boxed, int32_t offset)
{
    return static_cast<uint8_t*>(object) + offset - (boxed ? 0 : kScriptingObjectHeaderSize);
}

ScriptingArray* LoadArray(const uint8_t* address)
{
    ScriptingArray* array;
    std::memcpy(&array, address, sizeof(array));
    return array;
}

void StoreObject(uint8_t* address, ScriptingObject* object)
{
    std::memcpy(address, &object, sizeof(object));
}
}  // namespace

void ScriptArrayFieldAccess::Open(const CommandRunState& position, const ScriptFieldDesc& desc)
{
    elementClass = desc.elementClass;
    isArray = desc.typeCode == kScriptingTypeSZArray ? 1 : 0;
    if (isArray)
    {
        arrayOffset = desc.offset;
        holderBoxed = position.boxed;
        holder = position.instance;
        holderClass = position.klass;
        return;
    }
    // The list the field holds, or a new one that becomes the field's value
    // only when it is written back.
    FieldObject list = GetOrCreateFieldObject(desc, position, false);
    arrayOffset = desc.listItemsOffset;
    sizeOffset = desc.listSizeOffset;
    holderBoxed = 1;
    holder = position.instance != nullptr ? list.object : nullptr;
    holderClass = desc.typeClass;
    listField = &desc;
    owner = position;
}

ScriptArraySlot ScriptArrayFieldAccess::GetSlot() const
{
    ScriptArraySlot slot;
    if (holder == nullptr)
        return slot;
    ScriptingArray* array = LoadArray(AddressIn(holder, holderBoxed, arrayOffset));
    if (array == nullptr)
        return slot;
    slot.array = array;
    int32_t length = (int32_t)GetScriptingArrayLengthNoCheck(array);
    if (!isArray)
    {
        int32_t size;
        std::memcpy(&size, AddressIn(holder, holderBoxed, sizeOffset), sizeof(size));
        // A size outside the items array (changed through reflection) is
        // held to the elements that exist.
        if (size < 0)
            size = 0;
        length = size < length ? size : length;
    }
    slot.length = length;
    return slot;
}

void ScriptArrayFieldAccess::WriteBack(const ScriptArraySlot& slot) const
{
    if (holder == nullptr)
        return;
    StoreObject(AddressIn(holder, holderBoxed, arrayOffset), slot.array);
    if (isArray)
        return;
    std::memcpy(AddressIn(holder, holderBoxed, sizeOffset), &slot.length, sizeof(slot.length));
    if (owner.instance != nullptr)
        StoreObject(owner.FieldAddress(*listField), static_cast<ScriptingObject*>(holder));
}

void TransferArrayFieldWithRule(const ScriptFieldDesc& desc, CommandRunState& state, bool emptyArrayWhenMissing,
                                ScriptArrayWriteBack writeBack)
{
    ScriptArrayFieldAccess access;
    access.Open(state, desc);
    ScriptArraySlot slot;
    if (state.instance != nullptr)
        slot = access.GetSlot();
    if (emptyArrayWhenMissing && (state.instance == nullptr || slot.length == -1))
    {
        ScriptingClass* elementClass = access.GetElementClass();
        slot.array = ScriptingArrayNew(elementClass, ScriptingClassArrayElementSize(elementClass), 0);
        slot.length = 0;
    }
    CommandRunState elementState = state;
    elementState.slot = &slot;
    desc.elementCommand(desc, elementState);
    if (writeBack == kArrayWriteBackWhenPresent && slot.length != -1)
        access.WriteBack(slot);
}
