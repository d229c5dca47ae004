/*
 * Passes integer and text preferences between the engine and the platform's user-defaults store,
 * keeping no state of its own. Writes and removals rewrite the key with MakeKey, while lookups go
 * through PlatformKey, which yields the same spelling but copies only when it has to. Reads check
 * the kind of the stored value before using it, and the yes/no helpers sit on top of the text
 * functions.
 */
#include "Runtime/Player/PlayerPrefs.h"

#include <cstring>
#include <utility>

#include "Platform/Foundation/UserDefaults.h"

namespace
{
// The type codes of the platform's integer numbers: signed and unsigned char,
// int, short, long and long long.
bool IsIntegerTypeCode(char typeCode)
{
    // strchr also finds the terminating zero, so without the first test a zero code would count as
    // an integer.
    return typeCode != 0 && std::strchr("cCiIsSlLqQ", typeCode) != nullptr;
}

// Reads go to the platform store with the key as given when it holds no
// "@": most keys do not, and a lookup then copies nothing.
class PlatformKey
{
public:
    // Keeps a pointer to the caller's string, so the key must outlive this object; the lookups
    // below use it as a temporary within one call.
    explicit PlatformKey(const std::string& key) : m_Key(&key)
    {
        if (key.find('@') != std::string::npos)
        {
            m_Replaced = PlayerPrefs::MakeKey(key);
            m_Key = &m_Replaced;
        }
    }
    const std::string& Get() const { return *m_Key; }

private:
    const std::string* m_Key;
    std::string m_Replaced;
};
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
    if (!Foundation::UserDefaults::Standard().Get(PlatformKey(key).Get(), value))
        return defaultValue;
    // A number stored as a floating-point type gives the default here; it is not rounded.
    if (value.kind != Foundation::UserDefaultsValue::kNumber || !IsIntegerTypeCode(value.typeCode))
        return defaultValue;
    // Only the low 32 bits survive: stored bits 0x100000005 read as 5, and a 64-bit -1 still reads
    // as -1.
    return (int32_t)(uint32_t)value.bits;
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue)
{
    Foundation::UserDefaultsValue value;
    if (!Foundation::UserDefaults::Standard().Get(PlatformKey(key).Get(), value) ||
        value.kind != Foundation::UserDefaultsValue::kString)
        return defaultValue;
    return std::move(value.text);
}

bool PlayerPrefs::HasKey(const std::string& key)
{
    return Foundation::UserDefaults::Standard().Has(PlatformKey(key).Get());
}

void PlayerPrefs::DeleteKey(const std::string& key)
{
    Foundation::UserDefaults::Standard().Remove(MakeKey(key));
}

void PlayerPrefs::Sync()
{
    Foundation::UserDefaults::Standard().Synchronize();
}

bool GetBoolPreference(const std::string& key, bool defaultValue)
{
    // The comparison is exact, so a stored "Yes" or "1" gives the default.
    const std::string value = PlayerPrefs::GetString(key);
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    return defaultValue;
}

void SetBoolPreference(const std::string& key, bool value)
{
    PlayerPrefs::SetString(key, value ? "yes" : "no");
}
