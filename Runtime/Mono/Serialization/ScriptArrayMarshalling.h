#pragma once

// Moves the elements of managed arrays to and from native vectors of the
// engine type that matches the element type, so that every transfer kind
// reads, writes and remaps an array field like a native vector field. Heavy
// templates: include only where element commands are instantiated.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Strings/TempAllocString.h"

// A one-run vector from the temporary label, 16-byte aligned, holding at most
// 2^31 - 1 elements whatever the element type.
template <class T>
using ScriptElementVector = std::vector<T, stl_allocator<T, kMemTempAlloc, 16>>;
constexpr uint64_t kScriptElementVectorMaxSize = 0x7FFFFFFF;

// The plain engine value types, as the bytes they occupy.
template <int kFloats>
struct ScriptFloats
{
    float values[kFloats];
};
typedef ScriptFloats<2> ScriptVector2;
typedef ScriptFloats<3> ScriptVector3;
typedef ScriptFloats<4> ScriptVector4;
typedef ScriptFloats<6> ScriptBounds;
// Column by column, as the managed matrix holds it.
struct ScriptMatrix4x4
{
    float values[16];
};
struct ScriptColor32
{
    uint8_t rgba[4];
};
struct ScriptBitField
{
    uint32_t bits;
};

// An object reference element: the instance id only; the pointers are the
// type tree's.
struct ScriptObjectPPtr
{
    int32_t instanceID = 0;
    const char* typeName = nullptr;
    ScriptingClass* klass = nullptr;
};

enum ScriptElementKind
{
    kElementPlain,
    kElementString,
    kElementNativeBacked,
    kElementObjectReference,
};

template <int kFamily>
struct ScriptFamilyTraits;

#define VANTU_SCRIPT_FAMILY(Family, Type, Kind, MinStored)     \
    template <>                                                \
    struct ScriptFamilyTraits<Family>                          \
    {                                                          \
        typedef Type Element;                                  \
        static constexpr ScriptElementKind kKind = Kind;       \
        static constexpr uint64_t kMinStoredBytes = MinStored; \
    };
VANTU_SCRIPT_FAMILY(kFamilyUInt8, uint8_t, kElementPlain, 1)
VANTU_SCRIPT_FAMILY(kFamilySInt8, int8_t, kElementPlain, 1)
VANTU_SCRIPT_FAMILY(kFamilySInt16, int16_t, kElementPlain, 2)
VANTU_SCRIPT_FAMILY(kFamilyUInt16, uint16_t, kElementPlain, 2)
VANTU_SCRIPT_FAMILY(kFamilySInt32, int32_t, kElementPlain, 4)
VANTU_SCRIPT_FAMILY(kFamilyUInt32, uint32_t, kElementPlain, 4)
VANTU_SCRIPT_FAMILY(kFamilySInt64, int64_t, kElementPlain, 8)
VANTU_SCRIPT_FAMILY(kFamilyUInt64, uint64_t, kElementPlain, 8)
VANTU_SCRIPT_FAMILY(kFamilyFloat, float, kElementPlain, 4)
VANTU_SCRIPT_FAMILY(kFamilyDouble, double, kElementPlain, 8)
VANTU_SCRIPT_FAMILY(kFamilyString, TempAllocString, kElementString, 4)
VANTU_SCRIPT_FAMILY(kFamilyVector2, ScriptVector2, kElementPlain, 8)
VANTU_SCRIPT_FAMILY(kFamilyVector3, ScriptVector3, kElementPlain, 12)
VANTU_SCRIPT_FAMILY(kFamilyVector4, ScriptVector4, kElementPlain, 16)
VANTU_SCRIPT_FAMILY(kFamilyRect, ScriptVector4, kElementPlain, 16)
VANTU_SCRIPT_FAMILY(kFamilyQuaternion, ScriptVector4, kElementPlain, 16)
VANTU_SCRIPT_FAMILY(kFamilyMatrix4x4, ScriptMatrix4x4, kElementPlain, 64)
VANTU_SCRIPT_FAMILY(kFamilyBounds, ScriptBounds, kElementPlain, 24)
VANTU_SCRIPT_FAMILY(kFamilyColor, ScriptVector4, kElementPlain, 16)
VANTU_SCRIPT_FAMILY(kFamilyColor32, ScriptColor32, kElementPlain, 4)
VANTU_SCRIPT_FAMILY(kFamilyLayerMask, ScriptBitField, kElementPlain, 4)
// A curve stores at least its key count and two modes; a gradient is 68 bytes.
VANTU_SCRIPT_FAMILY(kFamilyAnimationCurve, AnimationCurve, kElementNativeBacked, 12)
VANTU_SCRIPT_FAMILY(kFamilyGradient, Gradient, kElementNativeBacked, 68)
VANTU_SCRIPT_FAMILY(kFamilyRectOffset, RectOffset, kElementNativeBacked, 16)
// Name count, eight states, four offsets, font and the scalars.
VANTU_SCRIPT_FAMILY(kFamilyGUIStyle, GUIStyle, kElementNativeBacked, 348)
VANTU_SCRIPT_FAMILY(kFamilyObjectReference, ScriptObjectPPtr, kElementObjectReference, 12)
#undef VANTU_SCRIPT_FAMILY

// The value a resize gives a new element.
template <class T>
T MakeNewScriptElement()
{
    if constexpr (std::is_same_v<T, AnimationCurve>)
        return AnimationCurve(kMemDynamicArray);
    else
        return T{};
}

// The elements of one element command, with what creating wrappers and
// resolving references need.
template <class T>
struct ScriptElementBuffer
{
    ScriptElementVector<T> items;
    ScriptingClass* elementClass = nullptr;
    uint32_t options = 0;
    void* reserved = nullptr;
};

// Resizes to exactly n elements: whenever the size changes, the capacity
// afterwards is n. The caller keeps n within kScriptElementVectorMaxSize.
template <class T>
void ResizeExact(ScriptElementVector<T>& vector, size_t n)
{
    size_t size = vector.size();
    if (size < n)
    {
        if (vector.capacity() == n)
        {
            while (vector.size() < n)
                vector.push_back(MakeNewScriptElement<T>());
            return;
        }
        ScriptElementVector<T> resized;
        resized.reserve(n);
        for (T& element : vector)
            resized.push_back(element);
        while (resized.size() < n)
            resized.push_back(MakeNewScriptElement<T>());
        vector.swap(resized);
    }
    else if (n < size)
    {
        ScriptElementVector<T> resized(vector.begin(), vector.begin() + (ptrdiff_t)n);
        vector.swap(resized);
    }
}

// The native value behind a native-backed wrapper: its first field.
template <class T>
T* GetWrapperNativeValue(ScriptingObject* wrapper)
{
    T* native;
    std::memcpy(&native, reinterpret_cast<uint8_t*>(wrapper) + kScriptingObjectHeaderSize, sizeof(native));
    return native;
}

// Makes a wrapper with its parameterless constructor when the slot holds none.
inline ScriptingObject* GetOrCreateWrapper(ScriptingClass* elementClass, ScriptingObject** slot)
{
    if (*slot == nullptr)
    {
        ScriptingObject* wrapper = ScriptingObjectNew(elementClass);
        if (wrapper != nullptr)
            ScriptingObjectInit(wrapper);
        *slot = wrapper;
    }
    return *slot;
}

inline void ReportWrapperWithoutNativeValue(ScriptingClass* elementClass)
{
    ErrorString(Format("A %s has no native value (its constructor failed); its value is not copied.",
                       elementClass != nullptr ? ScriptingClassGetName(elementClass) : "wrapper"));
}

// The native value of the slot's wrapper (made first when the slot holds
// none); null, reported, when the wrapper has none.
template <class T>
T* GetWrapperValueForCopy(ScriptingClass* elementClass, ScriptingObject** slot)
{
    ScriptingObject* wrapper = GetOrCreateWrapper(elementClass, slot);
    T* value = wrapper != nullptr ? GetWrapperNativeValue<T>(wrapper) : nullptr;
    if (value == nullptr)
        ReportWrapperWithoutNativeValue(elementClass);
    return value;
}

template <class T>
void CopyNativeFromWrapper(ScriptingClass* elementClass, ScriptingObject** slot, T& native)
{
    T* value = GetWrapperValueForCopy<T>(elementClass, slot);
    if (value != nullptr && value != &native)
        native = *value;
}

template <class T>
void CopyNativeToWrapper(ScriptingClass* elementClass, const T& native, ScriptingObject** slot)
{
    T* value = GetWrapperValueForCopy<T>(elementClass, slot);
    if (value != nullptr && value != &native)
        *value = native;
}

// The UTF-8 text of a managed string, cut at its first U+0000.
inline void ScriptingStringToNative(ScriptingString* string, TempAllocString& native)
{
    std::string text = ScriptingStringToUTF8(string);
    native.assign(text.c_str());
}

inline ScriptingString* NativeToScriptingString(const TempAllocString& native)
{
    return ScriptingStringNew(native.c_str());
}

template <class T>
void ScriptArrayToVector(ScriptElementBuffer<T>& buffer, const ScriptArraySlot& slot)
{
    ScriptElementVector<T>& items = buffer.items;
    size_t n = slot.length > 0 ? (size_t)slot.length : 0;
    items.resize(n, MakeNewScriptElement<T>());
    if constexpr (std::is_trivially_copyable_v<T> && !std::is_same_v<T, ScriptObjectPPtr> &&
                  !std::is_same_v<T, RectOffset>)
    {
        // Plain elements lie back to back in the managed array as they do in the vector.
        if (n > 0)
            std::memcpy(items.data(), ScriptingArrayElementAddress(slot.array, 0, sizeof(T)), n * sizeof(T));
        return;
    }
    for (size_t i = 0; i < n; ++i)
    {
        if constexpr (std::is_same_v<T, TempAllocString>)
        {
            ScriptingObject* element = GetScriptingArrayObjectElement(slot.array, i);
            if (element != nullptr)
                ScriptingStringToNative(element, items[i]);
        }
        else if constexpr (std::is_same_v<T, ScriptObjectPPtr>)
        {
            ScriptingObject* element = GetScriptingArrayObjectElement(slot.array, i);
            if (element != nullptr)
                items[i].instanceID = GetInstanceIDFromScriptingWrapper(element);
        }
        else if constexpr (std::is_same_v<T, AnimationCurve> || std::is_same_v<T, Gradient> ||
                           std::is_same_v<T, RectOffset> || std::is_same_v<T, GUIStyle>)
        {
            ScriptingObject** element = ScriptingArrayObjectElementAddress(slot.array, i);
            if (*element != nullptr)
                CopyNativeFromWrapper(buffer.elementClass, element, items[i]);
        }
        else
            std::memcpy(&items[i], ScriptingArrayElementAddress(slot.array, i, sizeof(T)), sizeof(T));
    }
}

// With a field name the object references came from stored data and are
// checked against the element class.
template <class T>
void VectorToScriptArray(const ScriptElementBuffer<T>& buffer, ScriptArraySlot& slot, ScriptingClass* elementClass,
                         const char* storedFieldName = nullptr)
{
    const ScriptElementVector<T>& items = buffer.items;
    size_t n = items.size();
    if (slot.length < 0 || (size_t)slot.length != n)
    {
        ScriptingArray* array = ScriptingArrayNew(elementClass, ScriptingClassArrayElementSize(elementClass), n);
        if (array == nullptr)
            return;
        slot.array = array;
        slot.length = (int32_t)n;
    }
    if constexpr (std::is_trivially_copyable_v<T> && !std::is_same_v<T, ScriptObjectPPtr> &&
                  !std::is_same_v<T, RectOffset>)
    {
        if (n > 0)
            std::memcpy(ScriptingArrayElementAddress(slot.array, 0, sizeof(T)), items.data(), n * sizeof(T));
        return;
    }
    for (size_t i = 0; i < n; ++i)
    {
        if constexpr (std::is_same_v<T, TempAllocString>)
            SetScriptingArrayObjectElement(slot.array, i, NativeToScriptingString(items[i]));
        else if constexpr (std::is_same_v<T, ScriptObjectPPtr>)
            SetScriptingArrayObjectElement(
                slot.array, i,
                storedFieldName != nullptr ? ScriptingObjectForStoredReference(items[i].instanceID, buffer.options,
                                                                               elementClass, storedFieldName)
                                           : ScriptingObjectForInstanceID(items[i].instanceID, buffer.options != 0));
        else if constexpr (std::is_same_v<T, AnimationCurve> || std::is_same_v<T, Gradient> ||
                           std::is_same_v<T, RectOffset> || std::is_same_v<T, GUIStyle>)
            CopyNativeToWrapper(elementClass, items[i], ScriptingArrayObjectElementAddress(slot.array, i));
        else
            std::memcpy(ScriptingArrayElementAddress(slot.array, i, sizeof(T)), &items[i], sizeof(T));
    }
}
