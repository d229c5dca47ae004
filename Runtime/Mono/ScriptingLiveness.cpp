#include "Runtime/Mono/ScriptingLiveness.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/blob.h>
#include <mono/metadata/class.h>
#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/object.h>

#include <cstring>
#include <unordered_set>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"

// Exported by the runtime but missing from its installed headers: the
// storage of a class's static fields, read without running its static
// constructor.
extern "C" void* mono_vtable_get_static_field_data(MonoVTable* vtable);

struct ScriptingLivenessState
{
    typedef std::unordered_set<MonoObject*, std::hash<MonoObject*>, std::equal_to<MonoObject*>,
                               stl_allocator<MonoObject*, kMemTempAlloc>>
        VisitedSet;

    MonoClass* filter;
    int maxObjectCount;
    ScriptingLivenessCallback callback;
    void* userData;
    VisitedSet visited;
    dynamic_array<MonoObject*> pending;
    dynamic_array<ScriptingObject*> report;

    ScriptingLivenessState() : pending(kMemTempAlloc), report(kMemTempAlloc) {}
};

namespace
{
void Flush(ScriptingLivenessState& state)
{
    if (!state.report.empty() && state.callback != nullptr)
        state.callback(state.report.data(), (int)state.report.size(), state.userData);
    state.report.clear();
}

void Push(ScriptingLivenessState& state, MonoObject* object)
{
    if (object != nullptr && state.visited.insert(object).second)
        state.pending.push_back(object);
}

bool IsReferenceType(MonoType* type)
{
    switch (mono_type_get_type(type))
    {
        case MONO_TYPE_STRING:
        case MONO_TYPE_CLASS:
        case MONO_TYPE_OBJECT:
        case MONO_TYPE_SZARRAY:
        case MONO_TYPE_ARRAY:
            return true;
        case MONO_TYPE_GENERICINST:
            return !mono_class_is_valuetype(mono_class_from_mono_type(type));
        default:
            return false;
    }
}

bool IsStructType(MonoType* type)
{
    int code = mono_type_get_type(type);
    return (code == MONO_TYPE_VALUETYPE || code == MONO_TYPE_GENERICINST) &&
           mono_class_is_valuetype(mono_class_from_mono_type(type)) &&
           !mono_class_is_enum(mono_class_from_mono_type(type));
}

// The reference fields of a value of the class stored at data (a boxed
// object's data, an array element or an embedded struct), its bases included.
// Struct nesting is bounded by the class layout itself.
void ScanValue(ScriptingLivenessState& state, MonoClass* klass, const char* data, bool boxed)
{
    for (MonoClass* current = klass; current != nullptr; current = mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(current, &iterator))
        {
            if (mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC)
                continue;
            MonoType* type = mono_field_get_type(field);
            // Offsets count the object header; unboxed values start without it.
            int offset = (int)mono_field_get_offset(field) - (boxed ? 0 : kScriptingObjectHeaderSize);
            if (IsReferenceType(type))
            {
                MonoObject* target;
                std::memcpy(&target, data + offset, sizeof(target));
                Push(state, target);
            }
            else if (IsStructType(type))
            {
                ScanValue(state, mono_class_from_mono_type(type), data + offset, false);
            }
        }
    }
}

void Visit(ScriptingLivenessState& state, MonoObject* object)
{
    MonoClass* klass = mono_object_get_class(object);
    if (state.filter != nullptr && (klass == state.filter || mono_class_is_subclass_of(klass, state.filter, false)))
    {
        state.report.push_back(reinterpret_cast<ScriptingObject*>(object));
        if ((int)state.report.size() >= state.maxObjectCount)
            Flush(state);
    }

    MonoType* type = mono_class_get_type(klass);
    int code = mono_type_get_type(type);
    if (code == MONO_TYPE_STRING)
        return;
    if (code == MONO_TYPE_SZARRAY || code == MONO_TYPE_ARRAY)
    {
        MonoClass* elementClass = mono_class_get_element_class(klass);
        MonoType* elementType = mono_class_get_type(elementClass);
        uintptr_t length = mono_array_length(reinterpret_cast<MonoArray*>(object));
        int elementSize = mono_array_element_size(klass);
        const char* elements = mono_array_addr_with_size(reinterpret_cast<MonoArray*>(object), elementSize, 0);
        bool references = !mono_class_is_valuetype(elementClass);
        bool structs = !references && IsStructType(elementType);
        for (uintptr_t i = 0; i < length && (references || structs); ++i)
        {
            if (references)
            {
                MonoObject* element;
                std::memcpy(&element, elements + i * (size_t)elementSize, sizeof(element));
                Push(state, element);
            }
            else
            {
                ScanValue(state, elementClass, elements + i * (size_t)elementSize, false);
            }
        }
        return;
    }
    ScanValue(state, klass, reinterpret_cast<const char*>(object), true);
}

void Drain(ScriptingLivenessState& state)
{
    while (!state.pending.empty())
    {
        MonoObject* object = state.pending.back();
        state.pending.pop_back();
        Visit(state, object);
    }
}

void ScanStatics(ScriptingLivenessState& state, MonoDomain* domain, MonoClass* klass)
{
    void* iterator = nullptr;
    MonoVTable* vtable = nullptr;
    const char* data = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
    {
        uint32_t flags = mono_field_get_flags(field);
        if ((flags & MONO_FIELD_ATTR_STATIC) == 0 || (flags & (MONO_FIELD_ATTR_LITERAL | MONO_FIELD_ATTR_HAS_RVA)))
            continue;
        MonoType* type = mono_field_get_type(field);
        bool reference = IsReferenceType(type);
        if (!reference && !IsStructType(type))
            continue;
        // Thread and context statics live elsewhere.
        int offset = (int)mono_field_get_offset(field);
        if (offset < 0)
            continue;
        if (vtable == nullptr)
        {
            vtable = mono_class_vtable(domain, klass);
            data = vtable != nullptr ? static_cast<const char*>(mono_vtable_get_static_field_data(vtable)) : nullptr;
            if (data == nullptr)
                return;
        }
        if (reference)
        {
            MonoObject* target;
            std::memcpy(&target, data + offset, sizeof(target));
            Push(state, target);
        }
        else
        {
            ScanValue(state, mono_class_from_mono_type(type), data + offset, false);
        }
    }
}
}  // namespace

ScriptingLivenessState* ScriptingLivenessBegin(ScriptingClass* filter, int maxObjectCount,
                                               ScriptingLivenessCallback callback, void* userData)
{
    ScriptingLivenessState* state = VANTU_NEW(ScriptingLivenessState, kMemTempAlloc);
    state->filter = reinterpret_cast<MonoClass*>(filter);
    state->maxObjectCount = maxObjectCount > 0 ? maxObjectCount : 1;
    state->callback = callback;
    state->userData = userData;
    return state;
}

void ScriptingLivenessFromStatics(ScriptingLivenessState* state)
{
    ScriptManager* manager = GetScriptManagerPtr();
    if (manager == nullptr)
        return;
    MonoDomain* domain = mono_domain_get();
    for (size_t i = 0; i < manager->GetImageCount(); ++i)
    {
        MonoImage* image = reinterpret_cast<MonoImage*>(manager->GetImage((int)i));
        if (image == nullptr)
            continue;
        int rows = mono_table_info_get_rows(mono_image_get_table_info(image, MONO_TABLE_TYPEDEF));
        // Row 1 is the module's pseudo class.
        for (int row = 2; row <= rows; ++row)
        {
            MonoClass* klass = mono_class_get(image, 0x02000000u | (uint32_t)row);
            if (klass == nullptr || ScriptingClassIsGeneric(reinterpret_cast<ScriptingClass*>(klass)))
                continue;
            ScanStatics(*state, domain, klass);
        }
    }
    Drain(*state);
}

void ScriptingLivenessFromRoot(ScriptingObject* root, ScriptingLivenessState* state)
{
    Push(*state, reinterpret_cast<MonoObject*>(root));
    Drain(*state);
}

void ScriptingLivenessEnd(ScriptingLivenessState* state)
{
    if (state == nullptr)
        return;
    Flush(*state);
    VANTU_DELETE(state, kMemTempAlloc);
}
