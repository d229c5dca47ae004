#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

// Managed List<T> objects of plain records, read and filled in place as
// blocks of bytes (the records share their native layout).

// The list's backing array and element count; false when the object is not
// a List<T>. The array may be longer than the count, or null.
struct ScriptingListContents
{
    ScriptingArray* items = nullptr;
    int32_t size = 0;
};
bool GetScriptingListContents(ScriptingObject* list, ScriptingListContents& contents);

// Copies count records to the front of the list's backing array, first
// replacing the array by one of exactly count elements when it is shorter;
// the list's size becomes count and its change counter goes up by one.
// Elements past count in a longer array are left as they were. False when
// the object is not a List<T>.
bool FillScriptingList(ScriptingObject* list, const void* records, size_t count, size_t recordSize);

// Empties the list (size 0, change counter up by one), keeping its array.
bool ClearScriptingList(ScriptingObject* list);
