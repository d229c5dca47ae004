#pragma once

#include <cstdint>

// The script runtime's handles as the engine holds them: opaque pointers that
// live as long as the runtime and are never freed by the engine. Only the
// bridge (Runtime/Mono/ScriptingAPI.cpp and its neighbours) knows what they
// point at.
struct ScriptingObject;
struct ScriptingClass;
struct ScriptingField;
struct ScriptingType;
struct ScriptingImage;
struct ScriptingDomain;
struct ScriptingThread;
struct ScriptingMethodHandle;

// Arrays, strings and exceptions are managed objects with a known layout.
typedef ScriptingObject ScriptingArray;
typedef ScriptingObject ScriptingString;
typedef ScriptingObject ScriptingException;

// A method travels with the flag word its lookup gave; the flag word is passed
// through unchanged. A null handle means there is no method.
struct ScriptingMethod
{
    ScriptingMethodHandle* method = nullptr;
    uint8_t flags = 0;

    bool IsNull() const { return method == nullptr; }
    bool operator==(const ScriptingMethod& other) const { return method == other.method && flags == other.flags; }
};

// Garbage-collector handles: 0 is none.
typedef uint32_t ScriptingGCHandle;
