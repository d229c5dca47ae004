#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptingTypes.h"

struct ScriptAssetCache;
class TypeTree;
class RemapPPtrTransfer;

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

// The type tree of a class's stored fields under a root "Base"; without an
// instance the nodes are described from the class alone.
void BuildScriptFieldTree(TypeTree& tree, ScriptingClass* klass, ScriptingObject* instance = nullptr,
                          ScriptAssetCache* classInfo = nullptr);
// One line per node, "depth name type size meta" (hexadecimal meta flags,
// then " array" and " v2" where they apply), below the root.
std::string DescribeTree(const TypeTree& tree);
// Reads bytes that the stored tree describes into the instance (kind 5).
void SafeReadScriptFields(ScriptingObject* instance, const std::vector<uint8_t>& bytes, const TypeTree& stored,
                          uint32_t options = 0, ScriptAssetCache* classInfo = nullptr);
// Reads bytes of the other byte order into the instance (kind 2).
void SwappedReadScriptFields(ScriptingObject* instance, const std::vector<uint8_t>& bytes,
                             ScriptAssetCache* classInfo = nullptr);
// The same data in the other byte order, walked by the tree that describes
// it: every 2-, 4- and 8-byte value and every count reversed, a packed
// colour's bytes kept.
std::vector<uint8_t> SwapStoredBytes(const TypeTree& tree, const std::vector<uint8_t>& bytes);
