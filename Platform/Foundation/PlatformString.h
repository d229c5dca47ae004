#pragma once

#include <map>
#include <string>

namespace Foundation
{
// The platform's string: a sequence of UTF-16 code units, which need not be
// well-formed (a lone surrogate has no UTF-8 form).
struct String
{
    std::u16string units;

    friend bool operator==(const String& a, const String& b) { return a.units == b.units; }
    friend bool operator<(const String& a, const String& b) { return a.units < b.units; }
};

// The platform's dictionary of strings to strings, one value per key.
typedef std::map<String, String> Dictionary;
}  // namespace Foundation
