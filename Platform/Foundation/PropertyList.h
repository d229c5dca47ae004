#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Foundation
{
struct PropertyListAccess;

// A property-list value: a dictionary (its entries kept in key order), an
// array, a text, an integer, a real, a boolean or data. Notification
// payloads and local notifications are such values.
class PropertyList
{
public:
    enum class Type
    {
        Dictionary,
        Array,
        Text,
        Integer,
        Real,
        Boolean,
        Data,
    };
    using Entry = std::pair<std::string, PropertyList>;

    // An empty dictionary.
    PropertyList() = default;
    static PropertyList Dictionary() { return PropertyList(); }
    static PropertyList Array();
    static PropertyList Text(std::string text);
    static PropertyList Integer(int64_t value);
    static PropertyList Real(double value);
    static PropertyList Boolean(bool value);
    static PropertyList Data(std::vector<uint8_t> bytes);

    Type GetType() const { return m_Type; }
    bool IsDictionary() const { return m_Type == Type::Dictionary; }
    bool IsText() const { return m_Type == Type::Text; }

    // A dictionary's entries in key order; empty for other types.
    const std::vector<Entry>& Entries() const { return m_Entries; }
    // The value under key; null when absent or this is not a dictionary.
    const PropertyList* Find(const std::string& key) const;
    // Sets or replaces the value under key (a dictionary only); setting keys
    // in order only appends.
    void Set(const std::string& key, PropertyList value);
    // Room for this many dictionary entries or array elements.
    void Reserve(size_t count);

    // An array's elements; empty for other types.
    const std::vector<PropertyList>& Elements() const { return m_Elements; }
    void Append(PropertyList value);

    // The stored value of a text or data; empty for other types.
    const std::string& TextValue() const { return m_Text; }
    const std::vector<uint8_t>& DataValue() const { return m_Data; }

    // The platform's readings: a number truncated and saturated to int, a
    // boolean as 0 or 1, a text's leading decimal integer; 0 otherwise.
    int IntValue() const;
    // A number other than 0, a true boolean, or a text the platform reads as
    // true (Y, y, T, t or a digit 1-9 after blanks, a sign and zeros).
    bool BoolValue() const;
    int64_t IntegerValue() const { return m_Integer; }
    double RealValue() const { return m_Real; }

    bool operator==(const PropertyList& other) const;
    bool operator!=(const PropertyList& other) const { return !(*this == other); }

private:
    friend struct PropertyListAccess;
    Type m_Type = Type::Dictionary;
    std::vector<Entry> m_Entries;
    std::vector<PropertyList> m_Elements;
    std::string m_Text;
    std::vector<uint8_t> m_Data;
    int64_t m_Integer = 0;
    double m_Real = 0.0;
};

// The reader's way to fill a value in place.
struct PropertyListAccess
{
    static void SetText(PropertyList& value, const char* text, size_t length);
};

// The largest list read, as for the bundle's information list.
constexpr size_t kMaxPropertyListSize = 16u << 20;
// Deepest nesting of dictionaries and arrays a list may hold.
constexpr int kMaxPropertyListDepth = 256;
// Most values a list may expand to (a binary list can share one value from
// many places; each place counts).
constexpr size_t kMaxPropertyListValues = 1u << 20;

struct PropertyListReadResult
{
    bool ok = false;
    // Why the bytes were refused; empty on success.
    std::string error;
};

// Reads an XML or binary property list. Values of other kinds (dates, uids)
// are left out of their dictionary or array. On failure value is untouched.
PropertyListReadResult ReadPropertyList(const void* data, size_t size, PropertyList& value);

enum class PropertyListFormat
{
    XML,
    Binary,
};
// Writes the value in either form (the engine's own lists and tests).
std::vector<uint8_t> WritePropertyList(const PropertyList& value, PropertyListFormat format);
}  // namespace Foundation
