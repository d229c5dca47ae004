#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"

// Opens an array or List<T> field of a script instance for one header
// command: the element commands see only a slot {array, length}, whatever the
// field is.
struct ScriptArrayFieldAccess
{
    // The holder keeps the element array: the instance itself for an array
    // field, the list object for a list field.
    int32_t arrayOffset = 0;
    uint8_t holderBoxed = 1;
    void* holder = nullptr;
    ScriptingClass* holderClass = nullptr;
    ScriptingClass* elementClass = nullptr;
    uint8_t isArray = 1;
    // List fields only.
    int32_t sizeOffset = 0;
    const ScriptFieldDesc* listField = nullptr;
    CommandRunState owner;

    void Open(const CommandRunState& position, const ScriptFieldDesc& desc);
    // {null, -1} when the field holds no array.
    ScriptArraySlot GetSlot() const;
    // Stores array and length into the field (a list's items and size, then the list).
    void WriteBack(const ScriptArraySlot& slot) const;
    ScriptingClass* GetElementClass() const { return elementClass; }
};

// What a kind does around the element command when the field has no array,
// and when it stores the slot back.
enum ScriptArrayWriteBack
{
    kArrayWriteBackWhenPresent,  // reading kinds
    kArrayWriteBackNever,        // writing and describing kinds
};

// The header command's steps, shared by every kind's TransferArrayField.
void TransferArrayFieldWithRule(const ScriptFieldDesc& desc, CommandRunState& state, bool emptyArrayWhenMissing,
                                ScriptArrayWriteBack writeBack);
