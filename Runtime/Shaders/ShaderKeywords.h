#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Shader variants are chosen by keywords; at run time a keyword is an index
// into a process-wide registry and a set of keywords is a 128-bit mask.
class ShaderKeywordRegistry
{
public:
    enum
    {
        kMaxKeywords = 128,
        kBuiltinKeywordCount = 28,
    };
    // What a keyword beyond the limit gets: no bit of any set answers to it,
    // so setting or clearing it never switches a registered keyword.
    static const int kIgnoredKeyword = -1;

    // The index of the name (case-sensitive), registered when new. Creating
    // the registry registers the 28 built-in keywords first.
    static int GetOrCreate(const char* name);
    static int GetOrCreate(std::string_view name);
    // The name of the index, or "" when no keyword has it.
    static const char* GetName(int index);
    static void Cleanup();
};

struct ShaderKeywordSet
{
    uint64_t words[2] = {0, 0};

    static bool IsValidIndex(int index) { return index >= 0 && index < ShaderKeywordRegistry::kMaxKeywords; }
    void Enable(int index)
    {
        if (IsValidIndex(index))
            words[index >> 6] |= uint64_t(1) << (index & 63);
    }
    void Disable(int index)
    {
        if (IsValidIndex(index))
            words[index >> 6] &= ~(uint64_t(1) << (index & 63));
    }
    bool IsEnabled(int index) const
    {
        return IsValidIndex(index) && (words[index >> 6] & (uint64_t(1) << (index & 63))) != 0;
    }
    void Reset() { words[0] = words[1] = 0; }
    bool operator==(const ShaderKeywordSet& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1];
    }
    bool operator!=(const ShaderKeywordSet& other) const { return !(*this == other); }
};

// Clears the set and enables every blank-separated name of the text
// (registering new names); runs of blanks produce nothing.
void ShaderKeywordSetFromString(std::string_view text, ShaderKeywordSet& set);
// The names of the set's keywords sorted by their bytes.
void ShaderKeywordSetToNames(const ShaderKeywordSet& set, std::vector<std::string>& names);
// The sorted names joined by single blanks; "" for an empty set.
void ShaderKeywordSetToString(const ShaderKeywordSet& set, std::string& text);

// The first position of c at or after start, or -1 (also when start is at or
// past the end).
int StdStringFindChar(const std::string& text, char c, int start);
