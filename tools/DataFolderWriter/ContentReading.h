#pragma once

// What every part of the content writer shares: the description's faults,
// reading its JSON files and checked reads of an entry's fields.
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

namespace ContentWriter
{
using nlohmann::json;

// A description fault: the file and the entry it sits in, and what is wrong.
struct ContentError
{
    std::string file;
    std::string entry;
    std::string reason;
};

[[noreturn]] void Fail(const std::string& file, const std::string& entry, const std::string& reason);

json ReadJsonFile(const std::filesystem::path& path, const std::string& shown);
std::string Quoted(const std::string& text);
// Keys an entry may carry; any other key is a mistake the writer reports
// rather than ignores.
void CheckKeys(const json& entry, std::initializer_list<const char*> allowed, const std::string& file,
               const std::string& where);
std::string GetString(const json& entry, const char* key, const std::string& file, const std::string& where,
                      bool required = true);
float GetNumber(const json& value, const std::string& file, const std::string& where, const char* key);
// Three numbers, or the fallback when the key is absent.
Vector3f GetVector(const json& entry, const char* key, Vector3f fallback, const std::string& file,
                   const std::string& where);
ColorRGBA32 GetColour(const json& value, const std::string& file, const std::string& where, const char* key);
int GetCount(const json& entry, const char* key, int fallback, int low, int high, const std::string& file,
             const std::string& where);
}  // namespace ContentWriter
