#include "Runtime/Managers/DelayedCallManager.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"

DelayedCallManager::DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Calls(EarlierCall(), NodeAllocator<DelayedCall>(&m_NodeCache)),
      m_NextCall(m_Calls.end()),
      m_PassCounter(0)
{
}

DelayedCallManager::NodeCache::~NodeCache()
{
    while (free != nullptr)
    {
        void* node = free;
        free = *static_cast<void**>(node);
        FreeWithLabel(node, kMemNewDelete);
    }
}

void* DelayedCallManager::NodeCache::Take(size_t size)
{
    if (free == nullptr || size != nodeSize)
        return nullptr;
    void* node = free;
    free = *static_cast<void**>(node);
    --count;
    return node;
}

bool DelayedCallManager::NodeCache::Keep(void* node, size_t size)
{
    if (nodeSize == 0 && size >= sizeof(void*))
        nodeSize = size;
    if (size != nodeSize || count >= kMaxNodes)
        return false;
    *static_cast<void**>(node) = free;
    free = node;
    ++count;
    return true;
}

DelayedCallManager::~DelayedCallManager() = default;

void DelayedCallManager::CleanupBeforeDestroy()
{
    ClearAll();
    Super::CleanupBeforeDestroy();
}

namespace
{
// A NaN time has no place in the time order: kept, it would stop every pass
// at itself and hold back each call after it. Its comparison "due by now" is
// never true, so the call is put last and never comes due.
double DueTime(double time)
{
    return std::isnan(time) ? INFINITY : time;
}
}  // namespace

void DelayedCallManager::CallDelayed(Callback callback, int objectInstanceID, void* userData, CleanupCallback cleanup,
                                     int mode, float delay, float repeatRate)
{
    TimeManager& time = GetTimeManager();
    double base;
    if ((mode & (kRunFixedFrameRate | kRunDynamicFrameRate)) == 0)
        base = time.GetCurTime();
    else
    {
        base = (mode & kRunFixedFrameRate) != 0 ? time.GetFixedCurTime() : DBL_MAX;
        if ((mode & kRunDynamicFrameRate) != 0 && time.GetDynamicCurTime() < base)
            base = time.GetDynamicCurTime();
    }

    DelayedCall call;
    call.time = DueTime(base + delay);
    call.frame = (mode & kWaitForNextFrame) != 0 ? time.GetFrameCount() + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeatRate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.objectInstanceID = objectInstanceID;
    call.mode = mode;
    call.stamp = m_PassCounter;
    // Calls made in turn with one delay come due in turn: one due no earlier
    // than all the others goes on at the end without a search. Hinted at the
    // end, a multiset still puts a call after its equals.
    m_Calls.insert(m_Calls.end(), call);
}

void DelayedCallManager::Update(int mask)
{
    TimeManager& time = GetTimeManager();
    double now = time.GetCurTime();
    int frame = time.GetFrameCount();
    ++m_PassCounter;

    m_NextCall = m_Calls.begin();
    while (m_NextCall != m_Calls.end() && m_NextCall->time <= now)
    {
        CallSet::iterator current = m_NextCall;
        ++m_NextCall;
        // The callback's data is touched first thing; its line is fetched
        // while this call runs. A prefetch never faults.
        if (m_NextCall != m_Calls.end())
            __builtin_prefetch(m_NextCall->userData);
        const DelayedCall& call = *current;
        // Calls scheduled during this pass wait for a later one.
        if ((call.mode & mask) == 0 || call.stamp == m_PassCounter || call.frame > frame)
            continue;

        Object* object = Object::IDToPointer(call.objectInstanceID);
        Callback callback = call.callback;
        CleanupCallback cleanup = call.cleanup;
        void* userData = call.userData;
        if (object != nullptr && call.repeat)
        {
            // The copy keeps the user data, so no clean-up runs now.
            DelayedCall next = call;
            next.time = DueTime(next.time + next.repeatRate);
            if ((next.mode & kWaitForNextFrame) != 0)
                next.frame = time.GetFrameCount() + 1;
            m_Calls.insert(m_Calls.end(), next);
            if (m_NextCall == current)
                ++m_NextCall;
            m_Calls.erase(current);
            callback(object, userData);
        }
        else
        {
            if (m_NextCall == current)
                ++m_NextCall;
            m_Calls.erase(current);
            if (object != nullptr)
                callback(object, userData);
            if (cleanup != nullptr)
                cleanup(userData);
        }
    }
    m_NextCall = m_Calls.end();
}

template <class Matches>
void DelayedCallManager::CancelMatching(Matches matches)
{
    // The clean-ups run once the walk is over: one that cancels or schedules
    // calls of its own cannot pull a call out from under the walk.
    dynamic_array<std::pair<CleanupCallback, void*>> cleanups(kMemTempAlloc);
    CallSet::iterator i = m_Calls.begin();
    while (i != m_Calls.end())
    {
        CallSet::iterator current = i++;
        if (!matches(*current))
            continue;
        if (current->cleanup != nullptr)
            cleanups.push_back(std::make_pair(current->cleanup, current->userData));
        if (m_NextCall == current)
            ++m_NextCall;
        m_Calls.erase(current);
    }
    for (const std::pair<CleanupCallback, void*>& cleanup : cleanups)
        cleanup.first(cleanup.second);
}

void DelayedCallManager::CancelCallDelayed(int objectInstanceID, Callback callback, MatchFunction match,
                                           void* matchData)
{
    CancelMatching(
        [&](const DelayedCall& call)
        {
            return call.objectInstanceID == objectInstanceID && call.callback == callback &&
                   (match == nullptr || match(call.userData, matchData));
        });
}

void DelayedCallManager::CancelCallDelayed2(int objectInstanceID, Callback callbackA, Callback callbackB)
{
    CancelMatching(
        [&](const DelayedCall& call) {
            return call.objectInstanceID == objectInstanceID &&
                   (call.callback == callbackA || call.callback == callbackB);
        });
}

void DelayedCallManager::ClearAll()
{
    // The walk runs over calls taken out of the set: callbacks and clean-ups
    // that cancel calls find nothing to remove, and each clean-up runs once.
    CallSet calls(m_Calls.get_allocator());
    calls.swap(m_Calls);
    m_NextCall = m_Calls.end();
    for (const DelayedCall& call : calls)
    {
        if ((call.mode & kRunOnClearAll) != 0)
        {
            if (Object* object = Object::IDToPointer(call.objectInstanceID))
                call.callback(object, call.userData);
        }
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
    // What those calls scheduled in turn would never run: only its clean-ups do.
    while (!m_Calls.empty())
    {
        calls.clear();
        calls.swap(m_Calls);
        m_NextCall = m_Calls.end();
        for (const DelayedCall& call : calls)
        {
            if (call.cleanup != nullptr)
                call.cleanup(call.userData);
        }
    }
}

DelayedCallManager& GetDelayedCallManager()
{
    return *static_cast<DelayedCallManager*>(GetManagerFromTable(kDelayedCallManagerSlot));
}

VANTU_IMPLEMENT_OBJECT_CLASS(DelayedCallManager, "DelayedCallManager")

VANTU_CORE_CLASS_REGISTRATION(DelayedCallManager)
{
    RegisterClassCallbacks(ClassID(DelayedCallManager), &DelayedCallManager::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
