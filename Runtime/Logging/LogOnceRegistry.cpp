/*
 * Passes a message on to LogMessage only the first time its text, mode and instance id are seen
 * together. LogMessageOnce looks the triple up in a mutex-guarded set, records it under the same
 * lock, and logs after the lock is released. The set exists between the create and destroy
 * callbacks handed to the init/cleanup registry; without it, messages go straight through.
 * Clearing empties the set but keeps the registry, so a known triple can show once more.
 */
#include "Runtime/Logging/LogOnceRegistry.h"

#include <new>
#include <set>
#include <string>
#include <string_view>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Routes the registry's tree nodes and message texts to label "Utility".
template <class T>
class UtilityAllocator
{
public:
    typedef T value_type;

    UtilityAllocator() = default;
    template <class U>
    UtilityAllocator(const UtilityAllocator<U>&)
    {
    }

    T* allocate(size_t count)
    {
        // Alignment is raised to at least 16: char, with alignment 1, asks for 16.
        void* p = AllocateWithLabel(count * sizeof(T), alignof(T) < 16 ? 16 : (int)alignof(T), kMemUtility,
                                    kAllocateOptionNone, "", __LINE__);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { FreeWithLabel(p, kMemUtility); }

    // The allocator holds no state, so memory taken through one may be freed through another.
    template <class U>
    bool operator==(const UtilityAllocator<U>&) const
    {
        return true;
    }
};

typedef std::basic_string<char, std::char_traits<char>, UtilityAllocator<char>> UtilityString;

struct LogOnceEntry
{
    UtilityString message;
    int mode;
    int instanceID;
};

// Borrows the text, so looking up a repeated message copies nothing; the string must outlive the
// key.
struct LogOnceKey
{
    std::string_view message;
    int mode;
    int instanceID;
};

// Instance id, then mode, then the message bytes (a shorter prefix first).
struct LogOnceLess
{
    // Lets find take a LogOnceKey directly instead of building a LogOnceEntry.
    typedef void is_transparent;

    static LogOnceKey Key(const LogOnceEntry& entry)
    {
        return {std::string_view(entry.message.data(), entry.message.size()), entry.mode, entry.instanceID};
    }
    static const LogOnceKey& Key(const LogOnceKey& key) { return key; }

    template <class A, class B>
    bool operator()(const A& a, const B& b) const
    {
        LogOnceKey left = Key(a);
        LogOnceKey right = Key(b);
        if (left.instanceID != right.instanceID)
            return left.instanceID < right.instanceID;
        if (left.mode != right.mode)
            return left.mode < right.mode;
        return left.message < right.message;
    }
};

struct LogOnceRegistry
{
    // LogMessageOnce is called from any thread; an unguarded tree would be
    // corrupted by two concurrent insertions.
    Mutex mutex;
    std::set<LogOnceEntry, LogOnceLess, UtilityAllocator<LogOnceEntry>> entries;
};

LogOnceRegistry* s_LogOnceRegistry = nullptr;

RegisterRuntimeInitializeAndCleanup s_LogOnceRegistration(CreateLogOnceRegistry, DestroyLogOnceRegistry, 0);

// True when the triple is new and has been recorded.
bool RecordFirstTime(LogOnceRegistry& registry, const std::string& message, int mode, int instanceID)
{
    // One lock spans find and insert; otherwise two threads could both miss the triple and both
    // log it.
    ScopedMutexLock lock(registry.mutex);
    LogOnceKey key = {std::string_view(message), mode, instanceID};
    if (registry.entries.find(key) != registry.entries.end())
        return false;
    try
    {
        registry.entries.insert(LogOnceEntry{UtilityString(message.data(), message.size()), mode, instanceID});
    }
    catch (const std::bad_alloc&)
    {
        // Not remembered this time; the message is still shown.
    }
    return true;
}
}  // namespace

void CreateLogOnceRegistry()
{
    // A second call keeps the existing set and what it remembers.
    if (s_LogOnceRegistry == nullptr)
        s_LogOnceRegistry = VANTU_NEW(LogOnceRegistry, kMemUtility);
}

void DestroyLogOnceRegistry()
{
    LogOnceRegistry* registry = s_LogOnceRegistry;
    s_LogOnceRegistry = nullptr;
    VANTU_DELETE(registry, kMemUtility);
}

void LogMessageOnce(const std::string& message, int mode, int instanceID)
{
    LogOnceRegistry* registry = s_LogOnceRegistry;
    if (registry != nullptr && !RecordFirstTime(*registry, message, mode, instanceID))
        return;
    // The lock is already released here, so a log callback may itself call LogMessageOnce.
    LogMessage(message, 0, "", 0, mode, instanceID);
}

void ClearLogOnceRegistry()
{
    LogOnceRegistry* registry = s_LogOnceRegistry;
    if (registry == nullptr)
        return;
    ScopedMutexLock lock(registry->mutex);
    registry->entries.clear();
}
