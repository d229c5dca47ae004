#pragma once

// Transfer bodies of the curve, colour and gradient types, and the stored
// form of the vector types. Heavy templates: include only where the bodies are
// instantiated, next to the transfer kinds.

#include <type_traits>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

template <class T>
template <class TransferFunction>
void KeyframeTpl<T>::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(time, "time");
    transfer.Transfer(value, "value");
    transfer.Transfer(inSlope, "inSlope");
    transfer.Transfer(outSlope, "outSlope");
}

template <class T>
template <class TransferFunction>
void AnimationCurveTpl<T>::Transfer(TransferFunction& transfer)
{
    constexpr uint32_t kCurveFieldMeta = 0x1;
    transfer.SetVersion(2);
    transfer.Transfer(m_Curve, "m_Curve", kCurveFieldMeta);
    transfer.Transfer(m_PreInfinity, "m_PreInfinity", kCurveFieldMeta);
    transfer.Transfer(m_PostInfinity, "m_PostInfinity", kCurveFieldMeta);
    InvalidateCache();
}

template <class TransferFunction>
void ColorRGBA32::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // One integer, so the swapping reader reverses all four bytes together.
    uint32_t packed = GetUInt32();
    transfer.Transfer(packed, "rgba");
    *this = ColorRGBA32(packed);
}

template <class TransferFunction>
void Gradient::Transfer(TransferFunction& transfer)
{
    static const char* const kKeyNames[kMaxNumKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static const char* const kColorTimeNames[kMaxNumKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                             "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimeNames[kMaxNumKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                             "atime4", "atime5", "atime6", "atime7"};
    for (int i = 0; i < kMaxNumKeys; i++)
        transfer.Transfer(m_Keys[i], kKeyNames[i]);
    for (int i = 0; i < kMaxNumKeys; i++)
        transfer.Transfer(m_ColorTime[i], kColorTimeNames[i]);
    for (int i = 0; i < kMaxNumKeys; i++)
        transfer.Transfer(m_AlphaTime[i], kAlphaTimeNames[i]);
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys");
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys");
    transfer.Align();
    // Stored data is outside input: after anything but a write the gradient
    // must be usable. Repairing a valid gradient changes nothing.
    if constexpr (!requires { transfer.GetCachedWriter(); })
        ValidateKeys();
}

// A stored vector or quaternion field: its components in order under their
// own names. The vector types stay plain (they are in every hot header), so a
// class wraps the member where it transfers it:
//   StoredVectorField<Vector3f> position{m_LocalPosition};
//   transfer.Transfer(position, "m_LocalPosition");
template <class T>
struct StoredVectorField
{
    T& value;

    static const char* GetTypeString()
    {
        if constexpr (std::is_same_v<T, Vector2f>)
            return "Vector2f";
        else if constexpr (std::is_same_v<T, Vector3f>)
            return "Vector3f";
        else
        {
            static_assert(std::is_same_v<T, Quaternionf>,
                          "a stored vector field is a Vector2f, Vector3f or Quaternionf");
            return "Quaternionf";
        }
    }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        if constexpr (requires { value.z; })
            transfer.Transfer(value.z, "z");
        if constexpr (requires { value.w; })
            transfer.Transfer(value.w, "w");
    }
};

// A stored colour of four floats, wrapped the same way.
struct ColorRGBAfField
{
    ColorRGBAf& value;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.r, "r");
        transfer.Transfer(value.g, "g");
        transfer.Transfer(value.b, "b");
        transfer.Transfer(value.a, "a");
    }
};

using Vector2fField = StoredVectorField<Vector2f>;
using Vector3fField = StoredVectorField<Vector3f>;
using QuaternionfField = StoredVectorField<Quaternionf>;
