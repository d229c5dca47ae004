#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Mono/ScriptingTypes.h"

struct ScriptAssetCache;

// A new instance of a fixture class, its constructor run.
ScriptingObject* NewFixtureInstance(const char* className);
// The address of a field of an instance, searched in its class and bases; null when missing.
uint8_t* FixtureFieldAddress(ScriptingObject* instance, const char* name);

template <class T>
T GetFixtureField(ScriptingObject* instance, const char* name)
{
    T value{};
    if (uint8_t* address = FixtureFieldAddress(instance, name))
        std::memcpy(&value, address, sizeof(T));
    return value;
}

template <class T>
void SetFixtureField(ScriptingObject* instance, const char* name, T value)
{
    if (uint8_t* address = FixtureFieldAddress(instance, name))
        std::memcpy(address, &value, sizeof(T));
}

// The instance's stored fields in the native stream form (kind 3). Without a
// class record the commands are built for this call only.
std::vector<uint8_t> WriteScriptFields(ScriptingObject* instance, ScriptAssetCache* classInfo = nullptr,
                                       uint32_t options = 0);
// Reads the stream form into the instance (kind 1).
void ReadScriptFields(ScriptingObject* instance, const std::vector<uint8_t>& bytes,
                      ScriptAssetCache* classInfo = nullptr, uint32_t options = 0);
