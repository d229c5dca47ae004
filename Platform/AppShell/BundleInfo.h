#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The application bundle's information list: "Info.plist" in the bundle
// folder, in the XML or the binary property-list form, read through libplist.
// Only the top-level dictionary's string, boolean, number and string-array
// values are kept; the answers follow the platform's text and number
// conversions, so a setting means the same whichever way it was written.
class BundleInfo
{
public:
    // Bytes that do not parse, or whose root is not a dictionary, give the
    // empty list: every key absent.
    static BundleInfo FromBytes(const void* data, size_t size);
    // A missing or unreadable file, or one above 16 MiB, gives the empty list.
    static BundleInfo FromFile(const std::string& path);

    bool Has(const char* key) const;
    // The text of a string value; null when absent or not a string.
    const char* String(const char* key) const;
    // A number's truth, or a text that starts (after blanks, a sign and
    // zeros) with Y, y, T, t or a digit 1-9; `absent` when the key is missing
    // or holds neither.
    bool BoolValue(const char* key, bool absent) const;
    // A number truncated to int, or a text's leading decimal integer (0
    // without one), saturated to int's range; `absent` otherwise.
    int IntValue(const char* key, int absent) const;
    // The strings of an array value, in order; other elements are skipped.
    std::vector<std::string> StringArray(const char* key) const;

private:
    enum class Kind
    {
        kText,
        kNumber,
        kTextArray,
        kOther
    };
    struct Value
    {
        Kind kind = Kind::kOther;
        std::string text;
        double number = 0.0;
        int64_t integer = 0;
        bool isInteger = false;
        std::vector<std::string> texts;
    };
    const Value* Find(const char* key, Kind kind) const;

    std::map<std::string, Value> m_Values;
};

// The bundle's list, read from VantuGetBundlePath() + "/Info.plist" on first
// use and kept for the process. Main thread.
const BundleInfo& VantuMainBundleInfo();
// Replaces the kept list: for hosts that carry these settings elsewhere, and
// for tests.
void VantuSetMainBundleInfo(const BundleInfo& info);
