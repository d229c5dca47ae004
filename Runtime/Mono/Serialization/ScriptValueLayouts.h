#pragma once

// How the engine value types that scripts use are described in type trees:
// the node's type name and version, the meta flags it adds, and its float
// children by name with the index of the float each names in the managed
// value. The type-tree kind emits these nodes and the safe-read kind matches
// stored trees against them, so both read this one table.

#include <cstdint>
#include <string>

#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"

struct ScriptValueChild
{
    const char* name;
    int floatIndex;
};

struct ScriptValueLayout
{
    const char* typeName;
    int version;
    uint32_t metaFlags;
    int childCount;
    const ScriptValueChild* children;
};

// Vectors and rotations add this flag to their node.
constexpr uint32_t kVectorNodeMetaFlag = 0x200000;

// The float-only layouts; null for every other family (Bounds, Color32 and
// LayerMask have nodes of their own shape).
inline const ScriptValueLayout* GetScriptValueLayout(int family)
{
    static const ScriptValueChild kXYZW[] = {{"x", 0}, {"y", 1}, {"z", 2}, {"w", 3}};
    static const ScriptValueChild kRect[] = {{"x", 0}, {"y", 1}, {"width", 2}, {"height", 3}};
    static const ScriptValueChild kRGBA[] = {{"r", 0}, {"g", 1}, {"b", 2}, {"a", 3}};
    // "eRC" is row R, column C; the managed matrix keeps columns together.
    static const ScriptValueChild kMatrix[] = {
        {"e00", 0}, {"e01", 4}, {"e02", 8},  {"e03", 12}, {"e10", 1}, {"e11", 5}, {"e12", 9},  {"e13", 13},
        {"e20", 2}, {"e21", 6}, {"e22", 10}, {"e23", 14}, {"e30", 3}, {"e31", 7}, {"e32", 11}, {"e33", 15}};
    static const ScriptValueLayout kVector2 = {"Vector2f", 1, kVectorNodeMetaFlag, 2, kXYZW};
    static const ScriptValueLayout kVector3 = {"Vector3f", 1, kVectorNodeMetaFlag, 3, kXYZW};
    static const ScriptValueLayout kVector4 = {"Vector4f", 1, kVectorNodeMetaFlag, 4, kXYZW};
    static const ScriptValueLayout kRectLayout = {"Rectf", 2, 0, 4, kRect};
    static const ScriptValueLayout kQuaternion = {"Quaternionf", 1, kVectorNodeMetaFlag, 4, kXYZW};
    static const ScriptValueLayout kMatrixLayout = {"Matrix4x4f", 1, 0, 16, kMatrix};
    static const ScriptValueLayout kColor = {"ColorRGBA", 1, kVectorNodeMetaFlag, 4, kRGBA};
    switch (family)
    {
        case kFamilyVector2:
            return &kVector2;
        case kFamilyVector3:
            return &kVector3;
        case kFamilyVector4:
            return &kVector4;
        case kFamilyRect:
            return &kRectLayout;
        case kFamilyQuaternion:
            return &kQuaternion;
        case kFamilyMatrix4x4:
            return &kMatrixLayout;
        case kFamilyColor:
            return &kColor;
        default:
            return nullptr;
    }
}

// The type names of the basic families, as type trees name them.
inline const char* GetScriptBasicTypeName(int family)
{
    switch (family)
    {
        case kFamilyUInt8:
            return "UInt8";
        case kFamilySInt8:
            return "SInt8";
        case kFamilySInt16:
            return "SInt16";
        case kFamilyUInt16:
            return "UInt16";
        case kFamilySInt32:
            return "int";
        case kFamilyUInt32:
            return "unsigned int";
        case kFamilySInt64:
            return "SInt64";
        case kFamilyUInt64:
            return "UInt64";
        case kFamilyFloat:
            return "float";
        case kFamilyDouble:
            return "double";
        default:
            return nullptr;
    }
}

// "PPtr<$" + the class name without its namespace + ">", of any length.
std::string MakeScriptPPtrTypeName(ScriptingClass* klass);
