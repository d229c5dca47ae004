#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Object;
struct ScriptingArguments;

// The engine's one vocabulary for the managed-script runtime. Nothing else in
// the engine calls the runtime directly. Lookups return null for anything
// missing and report nothing unless stated.

// Managed memory layout the engine reads directly, without the runtime.
enum
{
    kScriptingObjectHeaderSize = 16,
    kScriptingArrayHeaderSize = 32,
    // The length of an array: a 32-bit value at the start of the header's last 8 bytes.
    kScriptingArrayLengthOffset = 24,
    kScriptingStringLengthOffset = 16,
    kScriptingStringCharsOffset = 20,
    // An engine-object wrapper: the instance id, then the native object.
    kScriptingWrapperInstanceIDOffset = 16,
    kScriptingWrapperCachedPtrOffset = 24,
};

// Method search flags of ScriptingClassFindMethod.
enum ScriptingMethodSearchFlags
{
    kScriptingInstanceMethodsOnly = 1,
    kScriptingStaticMethodsOnly = 2,
    kScriptingMethodsWithoutParameters = 4,
    kScriptingSearchThisClassOnly = 8,
};

// ECMA-335 element type codes that the engine tests.
enum ScriptingTypeCode
{
    kScriptingTypeBoolean = 0x02,
    kScriptingTypeChar = 0x03,
    kScriptingTypeSByte = 0x04,
    kScriptingTypeByte = 0x05,
    kScriptingTypeInt16 = 0x06,
    kScriptingTypeUInt16 = 0x07,
    kScriptingTypeInt32 = 0x08,
    kScriptingTypeUInt32 = 0x09,
    kScriptingTypeInt64 = 0x0A,
    kScriptingTypeUInt64 = 0x0B,
    kScriptingTypeSingle = 0x0C,
    kScriptingTypeDouble = 0x0D,
    kScriptingTypeString = 0x0E,
    kScriptingTypeValueType = 0x11,
    kScriptingTypeClass = 0x12,
    kScriptingTypeGenericInstance = 0x15,
    kScriptingTypeObject = 0x1C,
    kScriptingTypeSZArray = 0x1D,
};

// Classes.
ScriptingClass* ScriptingClassFromName(ScriptingImage* image, const char* nameSpace, const char* name);
// Through the script manager: the core library first, then every loaded image
// in list order. The assembly argument is not used.
ScriptingClass* GetScriptingClass(const char* assembly, const char* nameSpace, const char* name);
// A class of namespace "VantuEngine" in the first loaded image; reports a
// missing class unless it is optional.
ScriptingClass* GetEngineScriptingClass(const char* name, bool optional);
const char* ScriptingClassGetName(ScriptingClass* klass);
const char* ScriptingClassGetNamespace(ScriptingClass* klass);
const char* ScriptingClassGetAssemblyName(ScriptingClass* klass);
ScriptingClass* ScriptingClassGetParent(ScriptingClass* klass);
// True when klass derives from parent or implements it; a class is not its own subclass.
bool ScriptingClassIsSubclassOf(ScriptingClass* klass, ScriptingClass* parent);
ScriptingType* ScriptingClassGetType(ScriptingClass* klass);
ScriptingClass* ScriptingClassFromType(ScriptingType* type);
ScriptingClass* ScriptingTypeGetClassOrElementClass(ScriptingType* type);
int ScriptingTypeGetTypeCode(ScriptingType* type);
// Allocated with the engine's string label; the caller frees it with FreeScriptingText.
char* ScriptingTypeGetName(ScriptingType* type);
void FreeScriptingText(char* text);
ScriptingObject* ScriptingClassGetSystemType(ScriptingClass* klass);
ScriptingClass* ScriptingClassFromSystemType(ScriptingObject* systemType);
uint32_t ScriptingClassGetFlags(ScriptingClass* klass);
bool ScriptingClassIsAbstract(ScriptingClass* klass);
bool ScriptingClassIsInterface(ScriptingClass* klass);
// An open generic class: a definition with generic parameters of its own.
bool ScriptingClassIsGeneric(ScriptingClass* klass);
bool ScriptingClassIsEnum(ScriptingClass* klass);
bool ScriptingClassIsValueType(ScriptingClass* klass);
ScriptingType* ScriptingClassGetEnumBaseType(ScriptingClass* klass);
// The value of an enumeration's constant of that name, for enumerations over
// 32-bit whole numbers; false when it has none of the name.
bool ScriptingEnumValueByName(ScriptingClass* enumClass, const char* name, int32_t& value);
ScriptingImage* ScriptingClassGetImage(ScriptingClass* klass);
ScriptingImage* GetCorlibImage();
int ScriptingClassGetInstanceSize(ScriptingClass* klass);
// 1, 2, 4 or 8 by type code, 8 for references, -1 when unknown.
int ScriptingClassArrayElementSize(ScriptingClass* klass);
int ScriptingArrayClassElementSize(ScriptingClass* arrayClass);
ScriptingClass* ScriptingClassGetArrayClass(ScriptingClass* elementClass);
bool ScriptingClassHasAttribute(ScriptingClass* klass, ScriptingClass* attribute);
bool ScriptingFieldHasAttribute(ScriptingField* field, ScriptingClass* attribute);
bool ScriptingMethodHasAttribute(ScriptingMethodHandle* method, ScriptingClass* attribute);
// The text field of every attribute of that class on the field, in the order
// they are declared (an attribute allowed more than once gives several).
std::vector<std::string> ScriptingFieldGetAttributeTexts(ScriptingField* field, ScriptingClass* attribute,
                                                         const char* textField);
bool IsGenericListClass(ScriptingClass* klass);
// The element array of a List`1, found by its name "_items"; null otherwise.
ScriptingField* GetGenericListItemsField(ScriptingClass* klass);
// The element count of a List`1, found by its name "_size"; null otherwise.
ScriptingField* GetGenericListSizeField(ScriptingClass* klass);

// Fields: those declared by the class itself, in declaration order, statics included.
void ScriptingClassGetFields(ScriptingClass* klass, dynamic_array<ScriptingField*>& fields);
ScriptingField* ScriptingClassGetFieldByName(ScriptingClass* klass, const char* name);
const char* ScriptingFieldGetName(ScriptingField* field);
int ScriptingFieldGetFlags(ScriptingField* field);
ScriptingClass* ScriptingFieldGetParent(ScriptingField* field);
// Inside a boxed object, so it includes the object header.
int ScriptingFieldGetOffset(ScriptingField* field);
ScriptingType* ScriptingFieldGetType(ScriptingField* field);
// Where the class keeps its static fields in the current domain, each at its
// field's offset; made with the class's vtable and never moved. Null when the
// class has no static data.
char* ScriptingClassGetStaticFieldData(ScriptingClass* klass);
inline bool IsPublicField(int flags)
{
    return (flags & 0xF) == 6;
}

// Methods.
void ScriptingClassGetMethods(ScriptingClass* klass, dynamic_array<ScriptingMethodHandle*>& methods);
const char* ScriptingMethodGetName(ScriptingMethodHandle* method);
ScriptingClass* ScriptingMethodGetClass(ScriptingMethodHandle* method);
int ScriptingMethodGetArgumentCount(ScriptingMethodHandle* method);
ScriptingType* ScriptingMethodGetArgumentType(ScriptingMethodHandle* method, int index);
// The declared return type; null for a method without one.
ScriptingType* ScriptingMethodGetReturnType(ScriptingMethodHandle* method);
bool ScriptingMethodIsInstance(ScriptingMethodHandle* method);
// An open generic method: a definition with generic parameters of its own.
bool ScriptingMethodIsGenericDefinition(ScriptingMethodHandle* method);
ScriptingMethod ScriptingObjectGetVirtualMethod(ScriptingObject* object, ScriptingMethod method);
// argumentCount -1 takes any count; flags are ScriptingMethodSearchFlags.
ScriptingMethod ScriptingClassFindMethod(ScriptingClass* klass, const char* name, int argumentCount, int flags);
ScriptingMethod ScriptingClassFindMethodDefault(ScriptingClass* klass, const char* name, int argumentCount);

// Objects.
ScriptingObject* ScriptingObjectNew(ScriptingClass* klass);
// Runs the parameterless constructor; an exception is logged.
void ScriptingObjectInit(ScriptingObject* object);
void ScriptingObjectInitNoLog(ScriptingObject* object, ScriptingException** exception);
ScriptingClass* ScriptingObjectGetClass(ScriptingObject* object);
// The runtime's per-class table every object starts with: one exact-class
// test is a load and a compare, without entering the runtime. Null for a
// class the runtime cannot lay out.
const void* ScriptingClassGetVTable(ScriptingClass* klass);
inline const void* ScriptingObjectGetVTable(ScriptingObject* object)
{
    const void* vtable;
    std::memcpy(&vtable, object, sizeof(vtable));
    return vtable;
}
inline ScriptingArray* ScriptingObjectToArray(ScriptingObject* object)
{
    return object;
}
// The value inside a boxed object.
void* ScriptingObjectUnbox(ScriptingObject* object);

// Engine-object wrappers. Every internal call on an engine object reads its
// receiver through this: it is inline.
inline Object* GetCachedPtrFromScriptingWrapper(ScriptingObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    Object* object;
    std::memcpy(&object, reinterpret_cast<char*>(wrapper) + kScriptingWrapperCachedPtrOffset, sizeof(object));
    return object;
}
void SetCachedPtrOnScriptingWrapper(ScriptingObject* wrapper, Object* object);
int GetInstanceIDFromScriptingWrapper(ScriptingObject* wrapper);
void SetInstanceIDOnScriptingWrapper(ScriptingObject* wrapper, int instanceID);
ScriptingObject* InstantiateScriptingWrapperForClassID(int classID);
// Null for null; else the object's cached wrapper, or a new one of its class
// bound to it (instance id, native pointer, strong handle); null when none can be made.
ScriptingObject* ScriptingWrapperFor(Object* object);
// Binds the managed object to the native one under the object-table lock;
// when the native object got a wrapper meanwhile, that one is kept and
// returned instead.
ScriptingObject* BindScriptingWrapper(ScriptingObject* wrapper, Object* object);

// Arrays.
ScriptingArray* ScriptingArrayNew(ScriptingClass* elementClass, int elementSize, size_t length);
uint32_t GetScriptingArrayLength(ScriptingArray* array);
inline uint32_t GetScriptingArrayLengthNoCheck(ScriptingArray* array)
{
    return *reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(array) + kScriptingArrayLengthOffset);
}
inline void* ScriptingArrayElementAddress(ScriptingArray* array, size_t index, size_t elementSize)
{
    return reinterpret_cast<char*>(array) + kScriptingArrayHeaderSize + index * elementSize;
}
inline ScriptingObject** ScriptingArrayObjectElementAddress(ScriptingArray* array, size_t index)
{
    return static_cast<ScriptingObject**>(ScriptingArrayElementAddress(array, index, sizeof(ScriptingObject*)));
}
ScriptingObject* GetScriptingArrayObjectElement(ScriptingArray* array, size_t index);
void SetScriptingArrayObjectElement(ScriptingArray* array, size_t index, ScriptingObject* object);
// Stores a reference into a field of a managed object (the field's address
// inside owner), telling the collector about it.
void SetScriptingObjectField(ScriptingObject* owner, void* fieldAddress, ScriptingObject* value);
// A reference stored into a field or a static slot as the write barrier of
// the Boehm build we link stores it, without its public entry's thread-state
// switches: a plain store (that collector neither moves objects nor tracks
// generations). For paths that store several references per GUI pass.
inline void StoreScriptingReference(void* slot, ScriptingObject* value)
{
    std::memcpy(slot, &value, sizeof(value));
}

// Strings.
ScriptingString* ScriptingStringNew(const char* utf8);
ScriptingString* ScriptingStringNewLength(const char* utf8, size_t length);
// UTF-8 of a managed string; a null string gives the empty text. Surrogate
// pairs become 4-byte sequences, an unpaired surrogate 3 bytes.
std::string ScriptingStringToUTF8(ScriptingString* string);
// The same text without a heap copy, for short-lived uses: out holds at
// least 3 bytes per UTF-16 code unit of the string (its length, 0 for null);
// gives the bytes written.
int32_t ScriptingStringLength(ScriptingString* string);
size_t ScriptingStringWriteUTF8(ScriptingString* string, char* out);

// A string argument of an internal call.
struct ScriptingStringRef
{
    ScriptingString* string;

    bool IsNull() const { return string == nullptr; }
    std::string ToUTF8() const { return ScriptingStringToUTF8(string); }
    std::string ToStdString() const { return ScriptingStringToUTF8(string); }
};

// Garbage-collector handles: strong and pinned.
ScriptingGCHandle ScriptingGCHandleNew(ScriptingObject* object);
ScriptingObject* ScriptingGCHandleGetTarget(ScriptingGCHandle handle);
void ScriptingGCHandleFree(ScriptingGCHandle handle);
// A full collection, from native code.
void ScriptingCollectGarbage();

// Invocation. A managed exception never unwinds into native code: it comes
// back through the exception slot. With convert, the arguments are boxed and
// the runtime unboxes them; otherwise it receives the argument pointers.
ScriptingObject* ScriptingMethodInvoke(ScriptingMethod method, ScriptingObject* target, ScriptingArguments& arguments,
                                       ScriptingException** exception, bool convert);
ScriptingObject* ScriptingMethodInvokeDirect(ScriptingMethod method, ScriptingObject* target, void** arguments,
                                             ScriptingException** exception);
// A native entry of a static method, called like a C function with its
// arguments and then a ScriptingException** slot the runtime fills when it
// throws; far cheaper than an invocation for calls made every GUI pass. Null
// for no method.
void* ScriptingMethodGetUnmanagedThunk(ScriptingMethod method);
// The same entry, made once per method and then kept (under a lock): for
// callers that find their methods anew, such as each coroutine's enumerator.
void* ScriptingMethodGetCachedUnmanagedThunk(ScriptingMethod method);

// Raising managed exceptions from an internal call. Each formats its message
// (at most 5,119 bytes), then hands the exception to the runtime, which raises
// it in the managed caller as soon as the internal call returns. Nothing
// unwinds over native frames, so the caller must return right after raising.
void RaiseVantuException(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RaiseCorlibExceptionFormat(const char* nameSpace, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void RaiseNullReferenceExceptionFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RaiseArgumentExceptionFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RaiseNullReferenceException();
void RaiseScriptingException(ScriptingException* exception);
// The pointer, or null after raising a NullReferenceException "(null)".
template <class T>
T* ScriptingNullCheck(T* pointer)
{
    if (pointer == nullptr)
        RaiseNullReferenceExceptionFormat("(null)");
    return pointer;
}

// "Unsupported enum type '%s' used for field '%s' in class '%s'"; the caller logs it.
std::string FormatUnsupportedEnumMessage(ScriptingField* field);
