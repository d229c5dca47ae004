/*
 * Reads the description's JSON files and checks the fields of their entries before a value reaches
 * the engine. A caller first rejects unknown keys with CheckKeys, then fetches fields one by one
 * with the typed readers. Each fault goes through Fail, which throws a ContentError, so the
 * readers return only usable values and their callers need no error paths. Nothing is kept between
 * calls: file and where are passed along purely to place a message.
 */
#include "tools/DataFolderWriter/ContentReading.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ContentWriter
{
// Being noreturn is what lets the readers use a value straight after a failed check's if, without
// an else.
void Fail(const std::string& file, const std::string& entry, const std::string& reason)
{
    throw ContentError{file, entry, reason};
}

json ReadJsonFile(const std::filesystem::path& path, const std::string& shown)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail(shown, "", std::string("cannot be read: ") + std::strerror(errno));
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off the parser returns a discarded value on bad input, so a syntax
    // error ends in Fail as a ContentError and not as the library's own exception.
    json parsed = json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded())
        Fail(shown, "", "is not valid JSON");
    if (!parsed.is_object())
        Fail(shown, "", "must hold an object");
    return parsed;
}

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

// The entry must already be known to be an object, since other JSON values have no keys to ask
// for. An empty object passes: missing fields are for the readers to report.
void CheckKeys(const json& entry, std::initializer_list<const char*> allowed, const std::string& file,
               const std::string& where)
{
    for (auto item = entry.begin(); item != entry.end(); ++item)
    {
        bool known = false;
        for (const char* key : allowed)
            known = known || item.key() == key;
        if (!known)
            Fail(file, where, "unknown field " + Quoted(item.key()));
    }
}

// An optional field that is absent and one that holds an empty text both come back as an empty
// string; a caller that must tell them apart has to look for the key itself.
std::string GetString(const json& entry, const char* key, const std::string& file, const std::string& where,
                      bool required)
{
    auto found = entry.find(key);
    if (found == entry.end())
    {
        if (required)
            Fail(file, where, std::string("needs the field '") + key + "'");
        return std::string();
    }
    if (!found->is_string())
        Fail(file, where, std::string("the field '") + key + "' must be a text");
    return found->get<std::string>();
}

float GetNumber(const json& value, const std::string& file, const std::string& where, const char* key)
{
    if (!value.is_number())
        Fail(file, where, std::string("the field '") + key + "' must be a number");
    return value.get<float>();
}

Vector3f GetVector(const json& entry, const char* key, Vector3f fallback, const std::string& file,
                   const std::string& where)
{
    auto found = entry.find(key);
    if (found == entry.end())
        return fallback;
    if (!found->is_array() || found->size() != 3)
        Fail(file, where, std::string("the field '") + key + "' must be three numbers");
    return Vector3f(GetNumber((*found)[0], file, where, key), GetNumber((*found)[1], file, where, key),
                    GetNumber((*found)[2], file, where, key));
}

ColorRGBA32 GetColour(const json& value, const std::string& file, const std::string& where, const char* key)
{
    if (!value.is_array() || (value.size() != 3 && value.size() != 4))
        Fail(file, where, std::string("the field '") + key + "' must be a colour of three or four numbers 0-1");
    float channels[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < value.size(); ++i)
    {
        channels[i] = GetNumber(value[i], file, where, key);
        // Written as a negated range so that a value that compares false with everything, NaN,
        // fails too.
        if (!(channels[i] >= 0.0f && channels[i] <= 1.0f))
            Fail(file, where, std::string("the field '") + key + "' must be a colour of three or four numbers 0-1");
    }
    // Rounds to the nearest step instead of cutting off: 0.5 gives 127.5 and is stored as 128, and
    // 1 gives exactly 255. The range check above keeps the result within a byte.
    auto byte = [](float v) { return (uint8_t)std::lround(v * 255.0f); };
    return ColorRGBA32(byte(channels[0]), byte(channels[1]), byte(channels[2]), byte(channels[3]));
}

int GetCount(const json& entry, const char* key, int fallback, int low, int high, const std::string& file,
             const std::string& where)
{
    auto found = entry.find(key);
    if (found == entry.end())
        return fallback;
    // Compared as 64-bit before it is narrowed, so 4294967297 is rejected and does not wrap to 1.
    // A number written as 3.0 is not an integer to the parser and fails as well. The fallback is
    // returned unchecked.
    if (!found->is_number_integer() || found->get<int64_t>() < low || found->get<int64_t>() > high)
        Fail(file, where,
             std::string("the field '") + key + "' must be a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high));
    return found->get<int>();
}
}  // namespace ContentWriter
