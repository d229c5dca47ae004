#pragma once

#include <string>

#include "Runtime/Math/Vector3.h"

class Object;

namespace ContentWriter
{
// The engine components' fields a description may set, by class and name:
// plain values through the component's own setters.
enum class EngineFieldType
{
    kNumber,
    // A whole number from 1 to 65535.
    kCount,
    kVector,
    kBoolean,
};

struct EngineField
{
    const char* className;
    const char* name;
    EngineFieldType type;
    void (*set)(Object& component, float number, const Vector3f& vector, bool flag);
};

// The field of that name the component's class (or a class it derives
// from) has, or null.
const EngineField* FindEngineField(Object& component, const std::string& name);
}  // namespace ContentWriter
