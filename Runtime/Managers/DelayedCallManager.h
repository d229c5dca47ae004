#pragma once

#include <cstdint>
#include <set>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Managers/GlobalGameManager.h"

// Runs callbacks for objects later: after a delay, repeatedly at a rate, or
// not before the next frame, at the points of the frame the player loop
// chooses with a mask. A call belongs to an object by instance id: when no
// live object has that id at the due time, only the call's clean-up runs.
class DelayedCallManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager, DelayedCallManager)

public:
    typedef void (*Callback)(Object* object, void* userData);
    typedef void (*CleanupCallback)(void* userData);
    typedef bool (*MatchFunction)(void* userData, void* matchData);

    // Mode bits: the passes a call may run in. 1 and 2 also pick the clock
    // at scheduling (1 fixed, 2 frame, both the earlier of the two).
    enum
    {
        kRunFixedFrameRate = 1,
        kRunDynamicFrameRate = 2,
        kRunStartupFrame = 4,
        kWaitForNextFrame = 8,
        kAfterLoadingCompleted = 16,
        kEndOfFrame = 32,
        kRunOnClearAll = 64,
    };

    DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode);
    // Frees the remaining calls without running anything.
    ~DelayedCallManager() override;

    void CleanupBeforeDestroy() override;

    // Schedules callback (object, userData) after delay seconds; a repeat rate
    // other than 0 makes it run every repeatRate seconds after that.
    void CallDelayed(Callback callback, int objectInstanceID, void* userData, CleanupCallback cleanup, int mode,
                     float delay, float repeatRate);
    // Removes the object's calls with the callback (and, with a match
    // function, only those it accepts), running their clean-ups.
    void CancelCallDelayed(int objectInstanceID, Callback callback, MatchFunction match, void* matchData);
    void CancelCallDelayed2(int objectInstanceID, Callback callbackA, Callback callbackB);
    // One pass: runs the due calls whose mode shares a bit with the mask.
    virtual void Update(int mask);
    // At destruction: calls marked kRunOnClearAll run on live objects, every
    // call's clean-up runs, and the set is emptied.
    void ClearAll();

private:
    struct DelayedCall
    {
        double time;
        int frame;
        float repeatRate;
        uint8_t repeat;
        void* userData;
        Callback callback;
        CleanupCallback cleanup;
        int objectInstanceID;
        int mode;
        int stamp;
    };
    struct EarlierCall
    {
        bool operator()(const DelayedCall& a, const DelayedCall& b) const { return a.time < b.time; }
    };
    // Equal times keep their scheduling order: a multiset inserts after its equals.
    // Freed nodes of the call set, kept for the next calls: every behaviour's
    // start and every delayed destruction makes a node and frees it a pass
    // later. Only nodes of the size first met are kept, at most kMaxNodes.
    struct NodeCache
    {
        enum
        {
            kMaxNodes = 256
        };
        void* free = nullptr;
        size_t nodeSize = 0;
        int count = 0;
        NodeCache() = default;
        NodeCache(const NodeCache&) = delete;
        NodeCache& operator=(const NodeCache&) = delete;
        ~NodeCache();
        void* Take(size_t size);
        bool Keep(void* node, size_t size);
    };
    template <class T>
    class NodeAllocator
    {
    public:
        typedef T value_type;
        explicit NodeAllocator(NodeCache* cache) noexcept : m_Cache(cache) {}
        template <class U>
        NodeAllocator(const NodeAllocator<U>& other) noexcept : m_Cache(other.m_Cache)
        {
        }
        T* allocate(size_t count)
        {
            if (count == 1)
            {
                if (void* node = m_Cache->Take(sizeof(T)))
                    return static_cast<T*>(node);
            }
            return stl_allocator<T, kMemNewDelete>().allocate(count);
        }
        void deallocate(T* p, size_t count) noexcept
        {
            if (count != 1 || !m_Cache->Keep(p, sizeof(T)))
                stl_allocator<T, kMemNewDelete>().deallocate(p, count);
        }
        template <class U>
        bool operator==(const NodeAllocator<U>& other) const noexcept
        {
            return m_Cache == other.m_Cache;
        }
        template <class U>
        bool operator!=(const NodeAllocator<U>& other) const noexcept
        {
            return m_Cache != other.m_Cache;
        }

    private:
        template <class U>
        friend class NodeAllocator;
        NodeCache* m_Cache;
    };
    typedef std::multiset<DelayedCall, EarlierCall, NodeAllocator<DelayedCall>> CallSet;

    template <class Matches>
    void CancelMatching(Matches matches);

    // Declared before the set, which gives its nodes back to it as it goes.
    NodeCache m_NodeCache;
    CallSet m_Calls;
    // The call a running pass visits next; the end when idle.
    CallSet::iterator m_NextCall;
    int m_PassCounter;
};

DelayedCallManager& GetDelayedCallManager();
