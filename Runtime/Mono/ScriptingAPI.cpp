#include "Runtime/Mono/ScriptingAPI.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/image.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/row-indexes.h>
#include <mono/utils/mono-publib.h>

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <unordered_map>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"

// Exported by the runtime, not declared in its public headers.
extern "C" void* mono_vtable_get_static_field_data(MonoVTable* vtable);

// The handles are the runtime's own pointers under the engine's names.
#define MONO_CLASS(klass) reinterpret_cast<MonoClass*>(klass)
#define MONO_METHOD(method) reinterpret_cast<MonoMethod*>(method)
#define MONO_FIELD(field) reinterpret_cast<MonoClassField*>(field)
#define MONO_TYPE(type) reinterpret_cast<MonoType*>(type)
#define MONO_OBJECT(object) reinterpret_cast<MonoObject*>(object)

namespace
{
// The formatting buffer of the raising functions; longer messages are cut.
const int kRaiseBufferSize = 5120;

// True when the generic-parameter table of the image names the type or method
// definition as an owner: the definition is open.
bool OwnsGenericParameters(MonoImage* image, uint32_t token, bool isMethod)
{
    if (image == nullptr)
        return false;
    const MonoTableInfo* table = mono_image_get_table_info(image, MONO_TABLE_GENERICPARAM);
    if (table == nullptr)
        return false;
    // TypeOrMethodDef coded index: one tag bit, 0 type, 1 method.
    uint32_t wanted = ((token & 0x00FFFFFF) << 1) | (isMethod ? 1u : 0u);
    int rows = mono_table_info_get_rows(table);
    for (int row = 0; row < rows; ++row)
    {
        if (mono_metadata_decode_row_col(table, row, MONO_GENERICPARAM_OWNER) == wanted)
            return true;
    }
    return false;
}

MonoCustomAttrInfo* ClassAttributes(ScriptingClass* klass)
{
    return klass != nullptr ? mono_custom_attrs_from_class(MONO_CLASS(klass)) : nullptr;
}

bool HasAttribute(MonoCustomAttrInfo* info, ScriptingClass* attribute)
{
    if (info == nullptr)
        return false;
    bool found = mono_custom_attrs_has_attr(info, MONO_CLASS(attribute)) != 0;
    mono_custom_attrs_free(info);
    return found;
}

void RaiseException(MonoException* exception)
{
    if (exception != nullptr)
        mono_runtime_set_pending_exception(exception, false);
}

void RaiseFromImage(MonoImage* image, const char* nameSpace, const char* name, const char* format, va_list args)
{
    char buffer[kRaiseBufferSize];
    vsnprintf(buffer, sizeof(buffer), format, args);
    if (image == nullptr)
    {
        ErrorString(Format("%s.%s could not be raised: %s", nameSpace, name, buffer));
        return;
    }
    RaiseException(mono_exception_from_name_msg(image, nameSpace, name, buffer));
}

// Appends one UTF-16 code unit (or a surrogate pair) to a UTF-8 buffer.
inline uint8_t* EncodeUTF8(uint32_t c, uint8_t* out)
{
    if (c < 0x80)
    {
        *out++ = (uint8_t)c;
    }
    else if (c < 0x800)
    {
        *out++ = (uint8_t)(0xC0 | (c >> 6));
        *out++ = (uint8_t)(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        *out++ = (uint8_t)(0xE0 | (c >> 12));
        *out++ = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
        *out++ = (uint8_t)(0x80 | (c & 0x3F));
    }
    else
    {
        *out++ = (uint8_t)(0xF0 | (c >> 18));
        *out++ = (uint8_t)(0x80 | ((c >> 12) & 0x3F));
        *out++ = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
        *out++ = (uint8_t)(0x80 | (c & 0x3F));
    }
    return out;
}
}  // namespace

// Classes.

ScriptingClass* ScriptingClassFromName(ScriptingImage* image, const char* nameSpace, const char* name)
{
    if (image == nullptr || name == nullptr)
        return nullptr;
    return reinterpret_cast<ScriptingClass*>(
        mono_class_from_name(reinterpret_cast<MonoImage*>(image), nameSpace ? nameSpace : "", name));
}

ScriptingClass* GetScriptingClass(const char* assembly, const char* nameSpace, const char* name)
{
    if (!IsScriptingRuntimeStarted())
        return nullptr;
    if (ScriptingClass* klass = ScriptingClassFromName(GetCorlibImage(), nameSpace, name))
        return klass;
    ScriptManager* manager = GetScriptManagerPtr();
    return manager != nullptr ? manager->GetScriptingClass(assembly, nameSpace, name) : nullptr;
}

ScriptingClass* GetEngineScriptingClass(const char* name, bool optional)
{
    ScriptManager* manager = GetScriptManagerPtr();
    if (manager != nullptr)
        return manager->GetEngineClass(name, optional);
    if (!optional)
        ErrorStringAtLine(Format("Mono Class %s couldn't be found! This might lead to random crashes later on!", name),
                          111);
    return nullptr;
}

const char* ScriptingClassGetName(ScriptingClass* klass)
{
    return mono_class_get_name(MONO_CLASS(klass));
}

const char* ScriptingClassGetNamespace(ScriptingClass* klass)
{
    return mono_class_get_namespace(MONO_CLASS(klass));
}

const char* ScriptingClassGetAssemblyName(ScriptingClass* klass)
{
    return mono_image_get_name(mono_class_get_image(MONO_CLASS(klass)));
}

ScriptingClass* ScriptingClassGetParent(ScriptingClass* klass)
{
    return klass != nullptr ? reinterpret_cast<ScriptingClass*>(mono_class_get_parent(MONO_CLASS(klass))) : nullptr;
}

bool ScriptingClassIsSubclassOf(ScriptingClass* klass, ScriptingClass* parent)
{
    if (klass == nullptr || parent == nullptr)
        return false;
    return mono_class_is_subclass_of(MONO_CLASS(klass), MONO_CLASS(parent), true) != 0;
}

ScriptingType* ScriptingClassGetType(ScriptingClass* klass)
{
    return reinterpret_cast<ScriptingType*>(mono_class_get_type(MONO_CLASS(klass)));
}

ScriptingClass* ScriptingClassFromType(ScriptingType* type)
{
    return type != nullptr ? reinterpret_cast<ScriptingClass*>(mono_class_from_mono_type(MONO_TYPE(type))) : nullptr;
}

ScriptingClass* ScriptingTypeGetClassOrElementClass(ScriptingType* type)
{
    if (type == nullptr)
        return nullptr;
    MonoClass* klass = mono_class_from_mono_type(MONO_TYPE(type));
    if (mono_type_get_type(MONO_TYPE(type)) == MONO_TYPE_SZARRAY)
        klass = mono_class_get_element_class(klass);
    return reinterpret_cast<ScriptingClass*>(klass);
}

int ScriptingTypeGetTypeCode(ScriptingType* type)
{
    return type != nullptr ? mono_type_get_type(MONO_TYPE(type)) : 0;
}

char* ScriptingTypeGetName(ScriptingType* type)
{
    if (type == nullptr)
        return nullptr;
    char* runtimeName = mono_type_get_name(MONO_TYPE(type));
    size_t length = std::strlen(runtimeName);
    char* name = static_cast<char*>(VANTU_MALLOC(kMemString, length + 1));
    std::memcpy(name, runtimeName, length + 1);
    mono_free(runtimeName);
    return name;
}

void FreeScriptingText(char* text)
{
    VANTU_FREE(kMemString, text);
}

ScriptingObject* ScriptingClassGetSystemType(ScriptingClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    return reinterpret_cast<ScriptingObject*>(
        mono_type_get_object(mono_domain_get(), mono_class_get_type(MONO_CLASS(klass))));
}

ScriptingClass* ScriptingClassFromSystemType(ScriptingObject* systemType)
{
    if (systemType == nullptr)
        return nullptr;
    MonoType* type = mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(systemType));
    return type != nullptr ? reinterpret_cast<ScriptingClass*>(mono_class_from_mono_type(type)) : nullptr;
}

uint32_t ScriptingClassGetFlags(ScriptingClass* klass)
{
    return mono_class_get_flags(MONO_CLASS(klass));
}

bool ScriptingClassIsAbstract(ScriptingClass* klass)
{
    return (ScriptingClassGetFlags(klass) & MONO_TYPE_ATTR_ABSTRACT) != 0;
}

bool ScriptingClassIsInterface(ScriptingClass* klass)
{
    return (ScriptingClassGetFlags(klass) & MONO_TYPE_ATTR_INTERFACE) != 0;
}

bool ScriptingClassIsGeneric(ScriptingClass* klass)
{
    MonoClass* monoClass = MONO_CLASS(klass);
    // A constructed List<int> is closed; only the definition is generic.
    if (mono_type_get_type(mono_class_get_type(monoClass)) == MONO_TYPE_GENERICINST)
        return false;
    return OwnsGenericParameters(mono_class_get_image(monoClass), mono_class_get_type_token(monoClass), false);
}

bool ScriptingClassIsEnum(ScriptingClass* klass)
{
    return mono_class_is_enum(MONO_CLASS(klass)) != 0;
}

bool ScriptingEnumValueByName(ScriptingClass* enumClass, const char* name, int32_t& value)
{
    MonoClass* klass = MONO_CLASS(enumClass);
    if (!mono_class_is_enum(klass) || mono_type_get_type(mono_class_enum_basetype(klass)) != MONO_TYPE_I4)
        return false;
    MonoClassField* field = mono_class_get_field_from_name(klass, name);
    // The constants are the enumeration's static literal fields; its
    // instance field holds the value itself.
    if (field == nullptr || (mono_field_get_flags(field) & MONO_FIELD_ATTR_LITERAL) == 0)
        return false;
    MonoObject* boxed = mono_field_get_value_object(mono_domain_get(), field, nullptr);
    if (boxed == nullptr)
        return false;
    std::memcpy(&value, mono_object_unbox(boxed), sizeof value);
    return true;
}

bool ScriptingClassIsValueType(ScriptingClass* klass)
{
    return mono_class_is_valuetype(MONO_CLASS(klass)) != 0;
}

ScriptingType* ScriptingClassGetEnumBaseType(ScriptingClass* klass)
{
    return reinterpret_cast<ScriptingType*>(mono_class_enum_basetype(MONO_CLASS(klass)));
}

ScriptingImage* ScriptingClassGetImage(ScriptingClass* klass)
{
    return reinterpret_cast<ScriptingImage*>(mono_class_get_image(MONO_CLASS(klass)));
}

ScriptingImage* GetCorlibImage()
{
    return IsScriptingRuntimeStarted() ? reinterpret_cast<ScriptingImage*>(mono_get_corlib()) : nullptr;
}

int ScriptingClassGetInstanceSize(ScriptingClass* klass)
{
    return mono_class_instance_size(MONO_CLASS(klass));
}

int ScriptingClassArrayElementSize(ScriptingClass* klass)
{
    MonoType* type = mono_class_get_type(MONO_CLASS(klass));
    int code = mono_type_get_type(type);
    if (mono_class_is_enum(MONO_CLASS(klass)))
        code = mono_type_get_type(mono_class_enum_basetype(MONO_CLASS(klass)));
    switch (code)
    {
        case MONO_TYPE_BOOLEAN:
        case MONO_TYPE_I1:
        case MONO_TYPE_U1:
            return 1;
        case MONO_TYPE_CHAR:
        case MONO_TYPE_I2:
        case MONO_TYPE_U2:
            return 2;
        case MONO_TYPE_I4:
        case MONO_TYPE_U4:
        case MONO_TYPE_R4:
            return 4;
        case MONO_TYPE_I8:
        case MONO_TYPE_U8:
        case MONO_TYPE_R8:
        case MONO_TYPE_I:
        case MONO_TYPE_U:
        case MONO_TYPE_STRING:
        case MONO_TYPE_CLASS:
        case MONO_TYPE_OBJECT:
        case MONO_TYPE_SZARRAY:
        case MONO_TYPE_ARRAY:
            return 8;
        case MONO_TYPE_GENERICINST:
            return mono_class_is_valuetype(MONO_CLASS(klass)) ? -1 : 8;
        default:
            return -1;
    }
}

int ScriptingArrayClassElementSize(ScriptingClass* arrayClass)
{
    return mono_array_element_size(MONO_CLASS(arrayClass));
}

ScriptingClass* ScriptingClassGetArrayClass(ScriptingClass* elementClass)
{
    return reinterpret_cast<ScriptingClass*>(mono_array_class_get(MONO_CLASS(elementClass), 1));
}

bool ScriptingClassHasAttribute(ScriptingClass* klass, ScriptingClass* attribute)
{
    if (attribute == nullptr)
        return false;
    return HasAttribute(ClassAttributes(klass), attribute);
}

bool ScriptingFieldHasAttribute(ScriptingField* field, ScriptingClass* attribute)
{
    if (field == nullptr || attribute == nullptr)
        return false;
    MonoClass* parent = mono_field_get_parent(MONO_FIELD(field));
    return HasAttribute(mono_custom_attrs_from_field(parent, MONO_FIELD(field)), attribute);
}

std::vector<std::string> ScriptingFieldGetAttributeTexts(ScriptingField* field, ScriptingClass* attribute,
                                                         const char* textField)
{
    std::vector<std::string> texts;
    if (field == nullptr || attribute == nullptr)
        return texts;
    MonoClass* parent = mono_field_get_parent(MONO_FIELD(field));
    MonoCustomAttrInfo* info = mono_custom_attrs_from_field(parent, MONO_FIELD(field));
    if (info == nullptr)
        return texts;
    // Only fields that carry one pay for constructing the attributes.
    MonoClassField* text = mono_class_get_field_from_name(MONO_CLASS(attribute), textField);
    MonoArray* made = text != nullptr && mono_custom_attrs_has_attr(info, MONO_CLASS(attribute)) != 0
                          ? mono_custom_attrs_construct(info)
                          : nullptr;
    mono_custom_attrs_free(info);
    const size_t count = made != nullptr ? mono_array_length(made) : 0;
    for (size_t i = 0; i < count; ++i)
    {
        MonoObject* attributeObject = mono_array_get(made, MonoObject*, i);
        if (attributeObject == nullptr || mono_object_get_class(attributeObject) != MONO_CLASS(attribute))
            continue;
        MonoString* value = nullptr;
        mono_field_get_value(attributeObject, text, &value);
        if (value != nullptr)
            texts.push_back(ScriptingStringToUTF8(reinterpret_cast<ScriptingString*>(value)));
    }
    return texts;
}

bool ScriptingMethodHasAttribute(ScriptingMethodHandle* method, ScriptingClass* attribute)
{
    if (method == nullptr || attribute == nullptr)
        return false;
    return HasAttribute(mono_custom_attrs_from_method(MONO_METHOD(method)), attribute);
}

bool IsGenericListClass(ScriptingClass* klass)
{
    if (klass == nullptr)
        return false;
    MonoClass* monoClass = MONO_CLASS(klass);
    return std::strcmp(mono_class_get_name(monoClass), "List`1") == 0 &&
           mono_class_get_image(monoClass) == mono_get_corlib();
}

// This runtime's List<T> keeps _items, then _size behind a _syncRoot slot
// that other class libraries lack, so both are found by name, never by place.
ScriptingField* GetGenericListItemsField(ScriptingClass* klass)
{
    if (!IsGenericListClass(klass))
        return nullptr;
    return reinterpret_cast<ScriptingField*>(mono_class_get_field_from_name(MONO_CLASS(klass), "_items"));
}

ScriptingField* GetGenericListSizeField(ScriptingClass* klass)
{
    if (!IsGenericListClass(klass))
        return nullptr;
    return reinterpret_cast<ScriptingField*>(mono_class_get_field_from_name(MONO_CLASS(klass), "_size"));
}

// Fields.

void ScriptingClassGetFields(ScriptingClass* klass, dynamic_array<ScriptingField*>& fields)
{
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(MONO_CLASS(klass), &iterator))
        fields.push_back(reinterpret_cast<ScriptingField*>(field));
}

ScriptingField* ScriptingClassGetFieldByName(ScriptingClass* klass, const char* name)
{
    return reinterpret_cast<ScriptingField*>(mono_class_get_field_from_name(MONO_CLASS(klass), name));
}

const char* ScriptingFieldGetName(ScriptingField* field)
{
    return mono_field_get_name(MONO_FIELD(field));
}

int ScriptingFieldGetFlags(ScriptingField* field)
{
    return (int)(mono_field_get_flags(MONO_FIELD(field)) & 0xFFFF);
}

ScriptingClass* ScriptingFieldGetParent(ScriptingField* field)
{
    return reinterpret_cast<ScriptingClass*>(mono_field_get_parent(MONO_FIELD(field)));
}

int ScriptingFieldGetOffset(ScriptingField* field)
{
    return (int)mono_field_get_offset(MONO_FIELD(field));
}

ScriptingType* ScriptingFieldGetType(ScriptingField* field)
{
    return reinterpret_cast<ScriptingType*>(mono_field_get_type(MONO_FIELD(field)));
}

char* ScriptingClassGetStaticFieldData(ScriptingClass* klass)
{
    MonoVTable* vtable = klass != nullptr ? mono_class_vtable(mono_domain_get(), MONO_CLASS(klass)) : nullptr;
    return vtable != nullptr ? static_cast<char*>(mono_vtable_get_static_field_data(vtable)) : nullptr;
}

// Methods.

void ScriptingClassGetMethods(ScriptingClass* klass, dynamic_array<ScriptingMethodHandle*>& methods)
{
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(MONO_CLASS(klass), &iterator))
        methods.push_back(reinterpret_cast<ScriptingMethodHandle*>(method));
}

const char* ScriptingMethodGetName(ScriptingMethodHandle* method)
{
    return mono_method_get_name(MONO_METHOD(method));
}

ScriptingClass* ScriptingMethodGetClass(ScriptingMethodHandle* method)
{
    return reinterpret_cast<ScriptingClass*>(mono_method_get_class(MONO_METHOD(method)));
}

int ScriptingMethodGetArgumentCount(ScriptingMethodHandle* method)
{
    return (int)mono_signature_get_param_count(mono_method_signature(MONO_METHOD(method)));
}

ScriptingType* ScriptingMethodGetArgumentType(ScriptingMethodHandle* method, int index)
{
    MonoMethodSignature* signature = mono_method_signature(MONO_METHOD(method));
    void* iterator = nullptr;
    int position = 0;
    while (MonoType* type = mono_signature_get_params(signature, &iterator))
    {
        if (position++ == index)
            return reinterpret_cast<ScriptingType*>(type);
    }
    return nullptr;
}

ScriptingType* ScriptingMethodGetReturnType(ScriptingMethodHandle* method)
{
    MonoType* type = mono_signature_get_return_type(mono_method_signature(MONO_METHOD(method)));
    if (type == nullptr || mono_type_get_type(type) == MONO_TYPE_VOID)
        return nullptr;
    return reinterpret_cast<ScriptingType*>(type);
}

bool ScriptingMethodIsInstance(ScriptingMethodHandle* method)
{
    uint32_t implementationFlags = 0;
    return (mono_method_get_flags(MONO_METHOD(method), &implementationFlags) & MONO_METHOD_ATTR_STATIC) == 0;
}

bool ScriptingMethodIsGenericDefinition(ScriptingMethodHandle* method)
{
    MonoMethod* monoMethod = MONO_METHOD(method);
    return OwnsGenericParameters(mono_class_get_image(mono_method_get_class(monoMethod)),
                                 mono_method_get_token(monoMethod), true);
}

ScriptingMethod ScriptingObjectGetVirtualMethod(ScriptingObject* object, ScriptingMethod method)
{
    ScriptingMethod result;
    if (object == nullptr || method.IsNull())
        return result;
    result.method = reinterpret_cast<ScriptingMethodHandle*>(
        mono_object_get_virtual_method(MONO_OBJECT(object), MONO_METHOD(method.method)));
    result.flags = method.flags;
    return result;
}

ScriptingMethod ScriptingClassFindMethod(ScriptingClass* klass, const char* name, int argumentCount, int flags)
{
    for (MonoClass* current = MONO_CLASS(klass); current != nullptr; current = mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(current, &iterator))
        {
            if (std::strcmp(mono_method_get_name(method), name) != 0)
                continue;
            ScriptingMethodHandle* handle = reinterpret_cast<ScriptingMethodHandle*>(method);
            int parameters = ScriptingMethodGetArgumentCount(handle);
            if (argumentCount != -1 && parameters != argumentCount)
                continue;
            if (ScriptingMethodIsGenericDefinition(handle))
                continue;
            bool isInstance = ScriptingMethodIsInstance(handle);
            if ((flags & kScriptingInstanceMethodsOnly) && !isInstance)
                continue;
            if ((flags & kScriptingStaticMethodsOnly) && isInstance)
                continue;
            if ((flags & kScriptingMethodsWithoutParameters) && parameters != 0)
                continue;
            ScriptingMethod found;
            found.method = handle;
            return found;
        }
        if (flags & kScriptingSearchThisClassOnly)
            break;
    }
    return ScriptingMethod();
}

ScriptingMethod ScriptingClassFindMethodDefault(ScriptingClass* klass, const char* name, int argumentCount)
{
    return ScriptingClassFindMethod(klass, name, argumentCount, 0);
}

// Objects.

ScriptingObject* ScriptingObjectNew(ScriptingClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    return reinterpret_cast<ScriptingObject*>(mono_object_new(mono_domain_get(), MONO_CLASS(klass)));
}

void ScriptingObjectInitNoLog(ScriptingObject* object, ScriptingException** exception)
{
    *exception = nullptr;
    if (object == nullptr)
        return;
    // The class's own parameterless constructor, never a base class's.
    ScriptingMethod constructor = ScriptingClassFindMethod(
        ScriptingObjectGetClass(object), ".ctor", 0, kScriptingInstanceMethodsOnly | kScriptingSearchThisClassOnly);
    if (constructor.IsNull())
        return;
    ScriptingMethodInvokeDirect(constructor, object, nullptr, exception);
}

void ScriptingObjectInit(ScriptingObject* object)
{
    ScriptingException* exception = nullptr;
    ScriptingObjectInitNoLog(object, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, std::string());
}

ScriptingClass* ScriptingObjectGetClass(ScriptingObject* object)
{
    return object != nullptr ? reinterpret_cast<ScriptingClass*>(mono_object_get_class(MONO_OBJECT(object))) : nullptr;
}

static_assert(offsetof(MonoObject, vtable) == 0, "ScriptingObjectGetVTable reads the object's first word");

const void* ScriptingClassGetVTable(ScriptingClass* klass)
{
    return klass != nullptr ? mono_class_vtable(mono_domain_get(), MONO_CLASS(klass)) : nullptr;
}

void* ScriptingObjectUnbox(ScriptingObject* object)
{
    return mono_object_unbox(MONO_OBJECT(object));
}

// Engine-object wrappers: the fields right after the header, read directly.

void SetCachedPtrOnScriptingWrapper(ScriptingObject* wrapper, Object* object)
{
    std::memcpy(reinterpret_cast<char*>(wrapper) + kScriptingWrapperCachedPtrOffset, &object, sizeof(object));
}

int GetInstanceIDFromScriptingWrapper(ScriptingObject* wrapper)
{
    if (wrapper == nullptr)
        return 0;
    int32_t instanceID;
    std::memcpy(&instanceID, reinterpret_cast<char*>(wrapper) + kScriptingWrapperInstanceIDOffset, sizeof(instanceID));
    return instanceID;
}

void SetInstanceIDOnScriptingWrapper(ScriptingObject* wrapper, int instanceID)
{
    int32_t value = instanceID;
    std::memcpy(reinterpret_cast<char*>(wrapper) + kScriptingWrapperInstanceIDOffset, &value, sizeof(value));
}

ScriptingObject* InstantiateScriptingWrapperForClassID(int classID)
{
    ScriptManager* manager = GetScriptManagerPtr();
    if (manager == nullptr)
        return nullptr;
    while (classID != 0)
    {
        if (ScriptingClass* klass = manager->GetCommonClass(classID))
            return ScriptingObjectNew(klass);
        classID = Object::GetSuperClassID(classID);
    }
    return nullptr;
}

ScriptingObject* ScriptingWrapperFor(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObject* cached = object->GetCachedScriptingObject())
        return cached;
    // Script instances get their wrapper from the behaviour that makes them.
    if (object->ScriptInstanceQuery())
        return nullptr;
    ScriptingObject* wrapper = InstantiateScriptingWrapperForClassID(object->GetClassID());
    if (wrapper == nullptr)
        return nullptr;
    return BindScriptingWrapper(wrapper, object);
}

ScriptingObject* BindScriptingWrapper(ScriptingObject* wrapper, Object* object)
{
    // Two threads asking at once must not attach two wrappers to one object.
    LockObjectTable();
    ScriptingObject* bound = object->GetCachedScriptingObject();
    if (bound == nullptr)
    {
        SetInstanceIDOnScriptingWrapper(wrapper, object->GetInstanceID());
        SetCachedPtrOnScriptingWrapper(wrapper, object);
        object->SetCachedScriptingObject(wrapper);
        bound = wrapper;
    }
    UnlockObjectTable();
    return bound;
}

// Arrays.

ScriptingArray* ScriptingArrayNew(ScriptingClass* elementClass, int, size_t length)
{
    return reinterpret_cast<ScriptingArray*>(mono_array_new(mono_domain_get(), MONO_CLASS(elementClass), length));
}

uint32_t GetScriptingArrayLength(ScriptingArray* array)
{
    return array != nullptr ? GetScriptingArrayLengthNoCheck(array) : 0;
}

ScriptingObject* GetScriptingArrayObjectElement(ScriptingArray* array, size_t index)
{
    return *ScriptingArrayObjectElementAddress(array, index);
}

void SetScriptingArrayObjectElement(ScriptingArray* array, size_t index, ScriptingObject* object)
{
    mono_gc_wbarrier_set_arrayref(reinterpret_cast<MonoArray*>(array), ScriptingArrayObjectElementAddress(array, index),
                                  MONO_OBJECT(object));
}

void SetScriptingObjectField(ScriptingObject* owner, void* fieldAddress, ScriptingObject* value)
{
    mono_gc_wbarrier_set_field(MONO_OBJECT(owner), fieldAddress, MONO_OBJECT(value));
}

// Strings.

ScriptingString* ScriptingStringNew(const char* utf8)
{
    return reinterpret_cast<ScriptingString*>(mono_string_new(mono_domain_get(), utf8 ? utf8 : ""));
}

ScriptingString* ScriptingStringNewLength(const char* utf8, size_t length)
{
    // Short ASCII text widens here: the runtime's own conversion decodes into
    // a heap buffer it frees again, a malloc and a free for every string a
    // received call or a native getter hands to scripts. The empty string
    // stays with the runtime.
    const size_t kWidenedOnStack = 128;
    if (length != 0 && length <= kWidenedOnStack)
    {
        mono_unichar2 units[kWidenedOnStack];
        unsigned char high = 0;
        for (size_t i = 0; i < length; ++i)
        {
            const unsigned char byte = static_cast<unsigned char>(utf8[i]);
            high |= byte;
            units[i] = byte;
        }
        if ((high & 0x80) == 0)
            return reinterpret_cast<ScriptingString*>(
                mono_string_new_utf16(mono_domain_get(), units, static_cast<int32_t>(length)));
    }
    return reinterpret_cast<ScriptingString*>(mono_string_new_len(mono_domain_get(), utf8, (unsigned)length));
}

namespace
{
const uint16_t* ScriptingStringUnits(ScriptingString* string, int32_t& length)
{
    std::memcpy(&length, reinterpret_cast<const char*>(string) + kScriptingStringLengthOffset, sizeof(length));
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(string) + kScriptingStringCharsOffset);
}

uint8_t* WriteUTF8(const uint16_t* units, int32_t length, uint8_t* out)
{
    int32_t i = 0;
    while (i < length)
    {
        // Runs of ASCII, four units at a time.
        while (i + 4 <= length)
        {
            uint64_t word;
            std::memcpy(&word, units + i, sizeof(word));
            if ((word & 0xFF80FF80FF80FF80ull) != 0)
                break;
            out[0] = (uint8_t)word;
            out[1] = (uint8_t)(word >> 16);
            out[2] = (uint8_t)(word >> 32);
            out[3] = (uint8_t)(word >> 48);
            out += 4;
            i += 4;
        }
        if (i >= length)
            break;
        uint32_t c = units[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < length && units[i] >= 0xDC00 && units[i] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i++] - 0xDC00);
        // An unpaired surrogate is written as if it were a character.
        out = EncodeUTF8(c, out);
    }
    return out;
}
}  // namespace

std::string ScriptingStringToUTF8(ScriptingString* string)
{
    std::string result;
    if (string == nullptr)
        return result;
    int32_t length;
    const uint16_t* units = ScriptingStringUnits(string, length);
    // At most 3 bytes per code unit: a pair of units makes 4.
    result.resize((size_t)length * 3);
    uint8_t* out = reinterpret_cast<uint8_t*>(&result[0]);
    result.resize((size_t)(WriteUTF8(units, length, out) - out));
    return result;
}

int32_t ScriptingStringLength(ScriptingString* string)
{
    int32_t length = 0;
    if (string != nullptr)
        ScriptingStringUnits(string, length);
    return length;
}

size_t ScriptingStringWriteUTF8(ScriptingString* string, char* out)
{
    if (string == nullptr)
        return 0;
    int32_t length;
    const uint16_t* units = ScriptingStringUnits(string, length);
    uint8_t* begin = reinterpret_cast<uint8_t*>(out);
    return (size_t)(WriteUTF8(units, length, begin) - begin);
}

// Garbage-collector handles.

ScriptingGCHandle ScriptingGCHandleNew(ScriptingObject* object)
{
    return mono_gchandle_new(MONO_OBJECT(object), true);
}

ScriptingObject* ScriptingGCHandleGetTarget(ScriptingGCHandle handle)
{
    return handle != 0 ? reinterpret_cast<ScriptingObject*>(mono_gchandle_get_target(handle)) : nullptr;
}

void ScriptingGCHandleFree(ScriptingGCHandle handle)
{
    if (handle != 0)
        mono_gchandle_free(handle);
}

void ScriptingCollectGarbage()
{
    // Native code may not collect outside a managed frame, so the collection
    // runs as the class library's own call.
    MonoClass* gcClass = mono_class_from_name(mono_get_corlib(), "System", "GC");
    MonoMethod* collect = gcClass ? mono_class_get_method_from_name(gcClass, "Collect", 0) : nullptr;
    if (collect == nullptr)
        return;
    MonoObject* exception = nullptr;
    mono_runtime_invoke(collect, nullptr, nullptr, &exception);
}

// Invocation.

ScriptingObject* ScriptingMethodInvokeDirect(ScriptingMethod method, ScriptingObject* target, void** arguments,
                                             ScriptingException** exception)
{
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(MONO_METHOD(method.method), target, arguments, &thrown);
    *exception = reinterpret_cast<ScriptingException*>(thrown);
    return thrown != nullptr ? nullptr : reinterpret_cast<ScriptingObject*>(result);
}

void* ScriptingMethodGetUnmanagedThunk(ScriptingMethod method)
{
    if (method.IsNull())
        return nullptr;
    return mono_method_get_unmanaged_thunk(MONO_METHOD(method.method));
}

void* ScriptingMethodGetCachedUnmanagedThunk(ScriptingMethod method)
{
    if (method.IsNull())
        return nullptr;
    typedef std::unordered_map<ScriptingMethodHandle*, void*, std::hash<ScriptingMethodHandle*>,
                               std::equal_to<ScriptingMethodHandle*>,
                               stl_allocator<std::pair<ScriptingMethodHandle* const, void*>, kMemScriptManager>>
        ThunkMap;
    // The runtime never unloads its domain, so a method's entry stays valid
    // for the process; entries are made by whichever thread first asks.
    static Mutex mutex;
    static ThunkMap* thunks = nullptr;
    {
        ScopedMutexLock lock(mutex);
        if (thunks == nullptr)
            thunks = VANTU_NEW(ThunkMap, kMemScriptManager);
        auto found = thunks->find(method.method);
        if (found != thunks->end())
            return found->second;
    }
    // Made outside the lock, which the runtime's own locks must not nest in;
    // two threads making the same entry get the same one.
    void* thunk = mono_method_get_unmanaged_thunk(MONO_METHOD(method.method));
    ScopedMutexLock lock(mutex);
    return thunks->emplace(method.method, thunk).first->second;
}

ScriptingObject* ScriptingMethodInvoke(ScriptingMethod method, ScriptingObject* target, ScriptingArguments& arguments,
                                       ScriptingException** exception, bool convert)
{
    if (!convert)
        return ScriptingMethodInvokeDirect(method, target, arguments.arguments, exception);

    *exception = nullptr;
    MonoDomain* domain = mono_domain_get();
    MonoArray* boxed = mono_array_new(domain, mono_get_object_class(), (uintptr_t)arguments.count);
    for (int i = 0; i < arguments.count; ++i)
    {
        MonoObject* value = nullptr;
        switch (arguments.kinds[i])
        {
            case kScriptingArgumentBoolean:
            {
                mono_bool flag = arguments.values[i].intValue != 0;
                value = mono_value_box(domain, mono_get_boolean_class(), &flag);
                break;
            }
            case kScriptingArgumentInt:
                value = mono_value_box(domain, mono_get_int32_class(), &arguments.values[i].intValue);
                break;
            case kScriptingArgumentFloat:
                value = mono_value_box(domain, mono_get_single_class(), &arguments.values[i].floatValue);
                break;
            case kScriptingArgumentStruct:
                // Raw value data carries no class to box it with.
                ErrorString("A value-type argument cannot be passed as a boxed argument; the call is not made.");
                return nullptr;
            default:
                value = static_cast<MonoObject*>(arguments.arguments[i]);
                break;
        }
        mono_array_setref(boxed, i, value);
    }
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke_array(MONO_METHOD(method.method), target, boxed, &thrown);
    *exception = reinterpret_cast<ScriptingException*>(thrown);
    return thrown != nullptr ? nullptr : reinterpret_cast<ScriptingObject*>(result);
}

// Raising.

void RaiseVantuException(const char* format, ...)
{
    ScriptManager* manager = GetScriptManagerPtr();
    MonoImage* image = manager != nullptr && manager->GetImageCount() != 0
                           ? reinterpret_cast<MonoImage*>(manager->GetImage(0))
                           : nullptr;
    va_list args;
    va_start(args, format);
    RaiseFromImage(image, "VantuEngine", "VantuException", format, args);
    va_end(args);
}

void RaiseCorlibExceptionFormat(const char* nameSpace, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFromImage(mono_get_corlib(), nameSpace, name, format, args);
    va_end(args);
}

void RaiseNullReferenceExceptionFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFromImage(mono_get_corlib(), "System", "NullReferenceException", format, args);
    va_end(args);
}

void RaiseArgumentExceptionFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFromImage(mono_get_corlib(), "System", "ArgumentException", format, args);
    va_end(args);
}

void RaiseNullReferenceException()
{
    RaiseNullReferenceExceptionFormat("%s", "");
}

void RaiseScriptingException(ScriptingException* exception)
{
    RaiseException(reinterpret_cast<MonoException*>(exception));
}

std::string FormatUnsupportedEnumMessage(ScriptingField* field)
{
    ScriptingClass* enumClass = ScriptingClassFromType(ScriptingFieldGetType(field));
    return Format("Unsupported enum type '%s' used for field '%s' in class '%s'",
                  enumClass ? ScriptingClassGetName(enumClass) : "", ScriptingFieldGetName(field),
                  ScriptingClassGetName(ScriptingFieldGetParent(field)));
}
