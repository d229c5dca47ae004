#include "Runtime/Player/PlayerPrefs.h"

#include <cstring>

#include "Platform/Foundation/UserDefaults.h"

namespace
{
// The type codes of the platform's integer numbers: signed and unsigned char,
// int, short, long and long long.
bool IsIntegerTypeCode(char typeCode)
{
    return typeCode != 0 && std::strchr("cCiIsSlLqQ", typeCode) != nullptr;
}
}  // namespace

std::string PlayerPrefs::MakeKey(const std::string& key)
{
    std::string platformKey = key;
    for (char& c : platformKey)
    {
        if (c == '@')
            c = '_';
    }
    return platformKey;
}

bool PlayerPrefs::SetInt(const std::string& key, int32_t value)
{
    Foundation::UserDefaults::Standard().Set(MakeKey(key), Foundation::UserDefaultsValue::Integer(value, 'q'));
    return true;
}

bool PlayerPrefs::SetString(const std::string& key, const std::string& value)
{
    Foundation::UserDefaults::Standard().Set(MakeKey(key), Foundation::UserDefaultsValue::String(value));
    return true;
}

int32_t PlayerPrefs::GetInt(const std::string& key, int32_t defaultValue)
{
    Foundation::UserDefaultsValue value;
    if (!Foundation::UserDefaults::Standard().Get(MakeKey(key), value))
        return defaultValue;
    if (value.kind != Foundation::UserDefaultsValue::kNumber || !IsIntegerTypeCode(value.typeCode))
        return defaultValue;
    return (int32_t)(uint32_t)value.bits;
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue)
{
    Foundation::UserDefaultsValue value;
    if (!Foundation::UserDefaults::Standard().Get(MakeKey(key), value) ||
        value.kind != Foundation::UserDefaultsValue::kString)
        return defaultValue;
    return value.text;
}

bool PlayerPrefs::HasKey(const std::string& key)
{
    return Foundation::UserDefaults::Standard().Has(MakeKey(key));
}

void PlayerPrefs::DeleteKey(const std::string& key)
{
    Foundation::UserDefaults::Standard().Remove(MakeKey(key));
}

void PlayerPrefs::Sync()
{
    Foundation::UserDefaults::Standard().Synchronize();
}
