/*
 * Hands out small integer ids for texts from one map, ordered without regard to letter case and
 * guarded by one lock. Finding an id by text uses the map's order, while finding a text by id
 * walks the entries. The map is created by the first registration and dropped by the clean-up,
 * after which ids handed out earlier must not be used.
 */
#include "Runtime/Shaders/ShaderTags.h"

#include <map>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemShader>> TagText;

struct CaseInsensitiveLess
{
    bool operator()(const TagText& a, const TagText& b) const
    {
        return CompareCaseInsensitive(a.c_str(), b.c_str()) < 0;
    }
};

typedef std::map<TagText, int32_t, CaseInsensitiveLess, stl_allocator<std::pair<const TagText, int32_t>, kMemShader>>
    TagMap;

// The loading thread reads materials and variant collections while the main
// thread parses shaders: both intern tags, so the registry is locked.
Mutex& TagLock()
{
    static Mutex lock;
    return lock;
}

// Returns the pointer by reference so that creation and clean-up can replace it; callers hold
// TagLock while they use it.
TagMap*& Tags()
{
    static TagMap* tags = nullptr;
    return tags;
}
}  // namespace

int32_t ShaderTag::GetOrCreate(const char* text)
{
    ScopedMutexLock lock(TagLock());
    TagMap*& tags = Tags();
    if (tags == nullptr)
        tags = VANTU_NEW(TagMap, kMemShader);
    // Null is registered as the empty text, so the two share one id.
    TagText key(text != nullptr ? text : "");
    TagMap::iterator found = tags->find(key);
    if (found != tags->end())
        return found->second;
    // The size before insertion is the next free id, as entries are never removed singly: with 0,
    // 1 and 2 taken, the new tag gets 3.
    const int32_t id = int32_t(tags->size());
    tags->emplace(std::move(key), id);
    return id;
}

std::string ShaderTag::GetName(int32_t id)
{
    ScopedMutexLock lock(TagLock());
    if (TagMap* tags = Tags())
    {
        for (const auto& entry : *tags)
        {
            // The text is copied while the lock is held, so the result stays valid after a
            // Cleanup.
            if (entry.second == id)
                return std::string(entry.first.c_str());
        }
    }
    return "<unknown tag>";
}

void ShaderTag::Cleanup()
{
    ScopedMutexLock lock(TagLock());
    VANTU_DELETE(Tags(), kMemShader);
    Tags() = nullptr;
}
