#include "Runtime/Mono/ScriptingLists.h"

#include <cstring>

#include "Runtime/Mono/ScriptingAPI.h"

namespace
{
struct ListFields
{
    ScriptingClass* klass = nullptr;
    ScriptingField* items = nullptr;
    ScriptingField* size = nullptr;
    ScriptingField* version = nullptr;
    ScriptingClass* elementClass = nullptr;
};

// The fields of the list class met last: the result lists of one caller are
// almost always of one class, and the lookups by name are not free.
thread_local ListFields t_LastList;

const ListFields* FieldsOf(ScriptingObject* list)
{
    if (list == nullptr)
        return nullptr;
    ScriptingClass* klass = ScriptingObjectGetClass(list);
    if (t_LastList.klass == klass)
        return &t_LastList;
    ListFields fields;
    fields.items = GetGenericListItemsField(klass);
    fields.size = GetGenericListSizeField(klass);
    if (fields.items == nullptr || fields.size == nullptr)
        return nullptr;
    fields.version = ScriptingClassGetFieldByName(klass, "_version");
    fields.elementClass = ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(fields.items));
    fields.klass = klass;
    t_LastList = fields;
    return &t_LastList;
}

template <class T>
T* FieldAddress(ScriptingObject* object, ScriptingField* field)
{
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(object) + ScriptingFieldGetOffset(field));
}

void StoreSize(ScriptingObject* list, const ListFields& fields, int32_t size)
{
    std::memcpy(FieldAddress<int32_t>(list, fields.size), &size, sizeof(size));
    if (fields.version != nullptr)
    {
        int32_t version;
        std::memcpy(&version, FieldAddress<int32_t>(list, fields.version), sizeof(version));
        version = int32_t(uint32_t(version) + 1u);
        std::memcpy(FieldAddress<int32_t>(list, fields.version), &version, sizeof(version));
    }
}
}  // namespace

bool GetScriptingListContents(ScriptingObject* list, ScriptingListContents& contents)
{
    const ListFields* fields = FieldsOf(list);
    if (fields == nullptr)
        return false;
    std::memcpy(&contents.items, FieldAddress<ScriptingArray*>(list, fields->items), sizeof(contents.items));
    std::memcpy(&contents.size, FieldAddress<int32_t>(list, fields->size), sizeof(contents.size));
    // A list never counts more than its array holds; a damaged one reads nothing.
    const uint32_t capacity = contents.items != nullptr ? GetScriptingArrayLengthNoCheck(contents.items) : 0;
    if (contents.size < 0 || uint32_t(contents.size) > capacity)
        contents.size = 0;
    return true;
}

bool FillScriptingList(ScriptingObject* list, const void* records, size_t count, size_t recordSize)
{
    const ListFields* fields = FieldsOf(list);
    if (fields == nullptr || count > 0x7FFFFFFF)
        return false;
    ScriptingArray* items;
    std::memcpy(&items, FieldAddress<ScriptingArray*>(list, fields->items), sizeof(items));
    if (items == nullptr || GetScriptingArrayLengthNoCheck(items) < count)
    {
        items = ScriptingArrayNew(fields->elementClass, int(recordSize), count);
        SetScriptingObjectField(list, FieldAddress<void>(list, fields->items), items);
    }
    if (count > 0)
        std::memcpy(ScriptingArrayElementAddress(items, 0, recordSize), records, count * recordSize);
    StoreSize(list, *fields, int32_t(count));
    return true;
}

bool ClearScriptingList(ScriptingObject* list)
{
    const ListFields* fields = FieldsOf(list);
    if (fields == nullptr)
        return false;
    StoreSize(list, *fields, 0);
    return true;
}
