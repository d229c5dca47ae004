#pragma once

#include <string>

// Small settings kept in the player preferences as texts. A yes/no setting is
// stored as "yes" or "no"; any other stored text reads as the default.
std::string GetPreferenceString(const char* key);
void SetPreferenceString(const char* key, const std::string& value);
bool GetPreferenceBool(const char* key, bool defaultValue);
void SetPreferenceBool(const char* key, bool value);
