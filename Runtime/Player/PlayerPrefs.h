#pragma once

#include <cstdint>
#include <string>

// The engine's persistent store of small player data: integers and texts
// under text keys, kept in the platform's user-defaults store. Nothing is
// cached here; every call goes to the platform store. Every "@" in a key is
// replaced by "_" first, so the two spellings name one entry.
class PlayerPrefs
{
public:
    // Both always succeed and return true.
    static bool SetInt(const std::string& key, int32_t value);
    static bool SetString(const std::string& key, const std::string& value);
    // The stored value when it is an integer number, else the default. A
    // value wider than 32 bits is truncated.
    static int32_t GetInt(const std::string& key, int32_t defaultValue = 0);
    // The stored value when it is a text, else the default.
    static std::string GetString(const std::string& key, const std::string& defaultValue = std::string());
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    // Asks the platform store to write its contents to disk now.
    static void Sync();

    static std::string MakeKey(const std::string& key);
};

// A yes/no preference kept as the text "yes" or "no"; any other stored value
// (or none) reads as the default.
bool GetBoolPreference(const std::string& key, bool defaultValue);
void SetBoolPreference(const std::string& key, bool value);
