/*
 * Maps keyword names to small indices in one process-wide registry and converts keyword sets to
 * and from text. The registry is created on first use, and each new name then takes the next free
 * index in order of arrival. Register and GetRegistry expect the caller to hold the registry lock.
 * Messages about the keyword limit are gathered under that lock and logged after its release.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// The position is the keyword's index, because GetRegistry registers these in order into an empty
// map: SPOT gets 0 and LOD_FADE_CROSSFADE 27.
const char* const kBuiltinKeywords[ShaderKeywordRegistry::kBuiltinKeywordCount] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_OFF",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_NATIVE",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_OFF",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_OFF",
    "DIRLIGHTMAP_COMBINED",
    "DIRLIGHTMAP_SEPARATE",
    "DYNAMICLIGHTMAP_OFF",
    "DYNAMICLIGHTMAP_ON",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "VANTU_HDR_ON",
    "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE",
};

// Byte order of the names; a name that is a prefix of another sorts first.
struct NameLess
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a < b; }
};

typedef std::map<std::string_view, int, NameLess, stl_allocator<std::pair<const std::string_view, int>, kMemShader>>
    KeywordMap;

struct Registry
{
    // The keys are views of the heap copies held in names, so a copy must live as long as its
    // entry is looked up.
    KeywordMap keywords;
    const char* names[ShaderKeywordRegistry::kMaxKeywords] = {};
};

// Materials and variant collections read on the loading thread register
// keywords while the main thread parses shaders.
Mutex& RegistryLock()
{
    static Mutex lock;
    return lock;
}

Registry*& TheRegistry()
{
    static Registry* registry = nullptr;
    return registry;
}

// A name beyond the limit leaves the message to log in `overflow`: it is
// logged once the lock is released, since whatever listens to the log may
// come back here (a log listener that loads a shader, say).
int Register(Registry& registry, std::string_view name, std::string& overflow)
{
    KeywordMap::iterator found = registry.keywords.find(name);
    if (found != registry.keywords.end())
        return found->second;
    // Names are not removed one by one, so the map's size is also the next free index.
    const int count = int(registry.keywords.size());
    if (count >= ShaderKeywordRegistry::kMaxKeywords)
    {
        overflow = Format("Maximum number (%i) of shader keywords exceeded, keyword ",
                          int(ShaderKeywordRegistry::kMaxKeywords));
        overflow.append(name);
        overflow +=
            " will be ignored.\nYou will have to delete some shaders or make them use less keywords.\n"
            "Keywords used in project now:";
        for (const auto& keyword : registry.keywords)
        {
            overflow += ' ';
            overflow.append(keyword.first);
        }
        return ShaderKeywordRegistry::kIgnoredKeyword;
    }
    // The view may point into a caller's temporary text and need not end in a zero, so the
    // registry keeps its own terminated copy.
    char* copy = static_cast<char*>(VANTU_MALLOC(kMemShader, name.size() + 1));
    std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = 0;
    registry.keywords.emplace(std::string_view(copy, name.size()), count);
    registry.names[count] = copy;
    // Counts the 64-bit words needed to reach the highest index: index 63 still gives 1, index 64
    // gives 2.
    GetShaderGlobalState().keywordWordCount = count / 64 + 1;
    return count;
}

Registry& GetRegistry()
{
    Registry*& registry = TheRegistry();
    if (registry == nullptr)
    {
        registry = VANTU_NEW(Registry, kMemShader);
        // The built-in names stay below the limit, so this remains empty.
        std::string unused;
        for (const char* name : kBuiltinKeywords)
            Register(*registry, name, unused);
    }
    return *registry;
}

void LogOverflow(const std::string& overflow)
{
    if (!overflow.empty())
        LogMessageOnce(overflow, kLogModeError, 0);
}
}  // namespace

int ShaderKeywordRegistry::GetOrCreate(std::string_view name)
{
    std::string overflow;
    int index;
    {
        // The inner block ends the lock's life before LogOverflow runs.
        ScopedMutexLock lock(RegistryLock());
        index = Register(GetRegistry(), name, overflow);
    }
    LogOverflow(overflow);
    return index;
}

int ShaderKeywordRegistry::GetOrCreate(const char* name)
{
    // A null name becomes the empty one, since building a string_view from null is undefined.
    return GetOrCreate(std::string_view(name != nullptr ? name : ""));
}

const char* ShaderKeywordRegistry::GetName(int index)
{
    ScopedMutexLock lock(RegistryLock());
    if (index < 0 || index >= kMaxKeywords)
        return "";
    // The text belongs to the registry, so the returned pointer is valid only until Cleanup.
    const char* name = GetRegistry().names[index];
    return name != nullptr ? name : "";
}

void ShaderKeywordRegistry::Cleanup()
{
    ScopedMutexLock lock(RegistryLock());
    Registry*& registry = TheRegistry();
    if (registry == nullptr)
        return;
    // Indices handed out earlier lose their meaning here: names beyond the built-in ones may get
    // different indices when registered again.
    for (const char* name : registry->names)
        VANTU_FREE(kMemShader, const_cast<char*>(name));
    VANTU_DELETE(registry, kMemShader);
    registry = nullptr;
}

void ShaderKeywordSetFromString(std::string_view text, ShaderKeywordSet& set)
{
    set.Reset();
    // One text can hold several refused names, each with a message of its own.
    std::vector<std::string> overflows;
    {
        ScopedMutexLock lock(RegistryLock());
        Registry& registry = GetRegistry();
        std::string overflow;
        size_t start = 0;
        while (start < text.size())
        {
            // With "SPOT  POINT" the first blank is at 4, giving SPOT; from 5 the blank is at once
            // found, so nothing is taken; from 6 the rest is POINT.
            size_t blank = text.find(' ', start);
            if (blank == std::string_view::npos)
                blank = text.size();
            if (blank > start)
            {
                // A refused name yields kIgnoredKeyword, which Enable skips.
                set.Enable(Register(registry, text.substr(start, blank - start), overflow));
                if (!overflow.empty())
                    overflows.push_back(std::move(overflow));
                // A moved-from string has unspecified contents, so it is emptied before the next
                // name is tested.
                overflow.clear();
            }
            start = blank + 1;
        }
    }
    for (const std::string& overflow : overflows)
        LogOverflow(overflow);
}

void ShaderKeywordSetToNames(const ShaderKeywordSet& set, std::vector<std::string>& names)
{
    names.clear();
    names.reserve(size_t(__builtin_popcountll(set.words[0]) + __builtin_popcountll(set.words[1])));
    for (int index = 0; index < ShaderKeywordRegistry::kMaxKeywords; ++index)
    {
        if (set.IsEnabled(index))
            names.emplace_back(ShaderKeywordRegistry::GetName(index));
    }
    // Indices follow registration order, which can differ between runs; sorting makes the result
    // depend on the names alone.
    std::sort(names.begin(), names.end());
}

void ShaderKeywordSetToString(const ShaderKeywordSet& set, std::string& text)
{
    std::vector<std::string> names;
    ShaderKeywordSetToNames(set, names);
    text.clear();
    for (const std::string& name : names)
    {
        if (!text.empty())
            text += ' ';
        text += name;
    }
}

int StdStringFindChar(const std::string& text, char c, int start)
{
    // The sign is tested before the cast, which would turn a negative start into a huge position.
    if (start < 0 || size_t(start) >= text.size())
        return -1;
    const size_t found = text.find(c, size_t(start));
    return found == std::string::npos ? -1 : int(found);
}
