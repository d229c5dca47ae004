/*
 * Keeps settings as text in PlayerPrefs; the yes/no functions go through the text functions, so
 * both kinds share one set of keys.
 */
#include "Runtime/Player/PreferenceSettings.h"

#include "Runtime/Player/PlayerPrefs.h"

std::string GetPreferenceString(const char* key)
{
    return PlayerPrefs::GetString(key, std::string());
}

void SetPreferenceString(const char* key, const std::string& value)
{
    PlayerPrefs::SetString(key, value);
}

bool GetPreferenceBool(const char* key, bool defaultValue)
{
    std::string value = GetPreferenceString(key);
    // The match is exact: "Yes" or "1" gives defaultValue.
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    return defaultValue;
}

void SetPreferenceBool(const char* key, bool value)
{
    SetPreferenceString(key, value ? "yes" : "no");
}
