/*
 * Lends script audio callbacks managed float arrays by exact length, and carries their exceptions
 * from the mixer's threads to the main thread. Init makes the first arrays; after that a getter
 * returns a stored array whose length fits or allocates a new one. A stored array is three values,
 * pointer, collector handle and length, and these must move together. The getters and
 * KeepFilterArray take no lock themselves. The exception queue is separate from the arrays and has
 * a mutex of its own.
 */
#include "Runtime/Audio/ScriptAudioBuffers.h"

#include <algorithm>
#include <utility>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
ScriptingArray* NewFloatArray(uint32_t count)
{
    ScriptManager* scripts = GetScriptManagerPtr();
    ScriptingClass* single = scripts != nullptr ? scripts->GetCommonClasses().systemSingle : nullptr;
    if (single == nullptr)
        return nullptr;
    return ScriptingArrayNew(single, sizeof(float), count);
}

struct PendingException
{
    // Keeps the exception object alive while it waits; ReportScriptAudioExceptions frees it after
    // logging.
    ScriptingGCHandle handle;
    int instanceID;
};

Mutex g_PendingMutex;
// The list is built on the first call. Callers hold g_PendingMutex for as long as they use the
// reference.
dynamic_array<PendingException>& Pending()
{
    static dynamic_array<PendingException> pending(kMemAudio);
    return pending;
}
}  // namespace

// Only the handles are given back; the arrays themselves belong to the collector. A handle of 0
// means the slot was never filled.
ScriptAudioBuffers::~ScriptAudioBuffers()
{
    if (clipHandle != 0)
        ScriptingGCHandleFree(clipHandle);
    for (ScriptingGCHandle handle : filterHandle)
        if (handle != 0)
            ScriptingGCHandleFree(handle);
}

void ScriptAudioBuffers::Init(AudioKit::System* system)
{
    ScopedMutexLock filterLock(filterMutex);
    ScopedMutexLock clipLock(clipMutex);
    unsigned int blockLength = 0;
    int outputChannels = 0;
    int maxInputChannels = 0;
    if (system != nullptr)
    {
        system->getDSPBufferSize(&blockLength, nullptr);
        system->getSoftwareFormat(nullptr, nullptr, &outputChannels, &maxInputChannels, nullptr, nullptr);
    }
    clipArray = NewFloatArray(kClipArrayLength);
    clipLength = clipArray != nullptr ? uint32_t(kClipArrayLength) : 0u;
    if (clipArray != nullptr)
        clipHandle = ScriptingGCHandleNew(clipArray);
    // A block of 1024 with 2 outputs and 6 inputs gives 1024 * 6 = 6144 floats. The clamp to 0
    // keeps a negative channel count from turning into a huge unsigned one, and without a system
    // the product is 0, so no array is made.
    const uint32_t filterCount =
        uint32_t(blockLength) * uint32_t(std::max(std::max(outputChannels, maxInputChannels), 0));
    if (ScriptingArray* array = filterCount != 0 ? NewFloatArray(filterCount) : nullptr)
        KeepFilterArray(array, filterCount);
}

void ScriptAudioBuffers::KeepFilterArray(ScriptingArray* array, uint32_t count)
{
    const int last = kFilterArrays - 1;
    // Must come before the shift, which overwrites the last handle and would leave its array held
    // for good.
    if (filterHandle[last] != 0)
        ScriptingGCHandleFree(filterHandle[last]);
    // Runs from the last slot down, so that no slot is overwritten before it has been copied on.
    for (int i = last; i > 0; --i)
    {
        filterArray[i] = filterArray[i - 1];
        filterHandle[i] = filterHandle[i - 1];
        filterLength[i] = filterLength[i - 1];
    }
    filterArray[0] = array;
    filterHandle[0] = ScriptingGCHandleNew(array);
    filterLength[0] = count;
}

ScriptingArray* ScriptAudioBuffers::GetFilterArray(uint32_t count)
{
    if (filterArray[0] != nullptr && filterLength[0] == count)
        return filterArray[0];
    // The kit hands blocks in one size, which need not be the size made at
    // start (its widest input), and a render of a length that is not a whole
    // number of blocks ends on a shorter one: with the last two sizes kept,
    // neither steady blocks nor such renders allocate on the mixer's path
    // (an array a block was a collection set off every few renders).
    for (int i = 1; i < kFilterArrays; ++i)
        if (filterArray[i] != nullptr && filterLength[i] == count)
        {
            // The swap moves the match to slot 0 and leaves the other array in the slot that is
            // dropped next. With 2048 and 512 stored, alternating requests for the two swap each
            // time and allocate nothing.
            std::swap(filterArray[0], filterArray[i]);
            std::swap(filterHandle[0], filterHandle[i]);
            std::swap(filterLength[0], filterLength[i]);
            return filterArray[0];
        }
    ScriptingArray* array = NewFloatArray(count);
    if (array == nullptr)
        return nullptr;
    KeepFilterArray(array, count);
    return array;
}

ScriptingArray* ScriptAudioBuffers::GetClipArray(uint32_t count)
{
    // A temporary array gets no handle here, so the caller has to keep it reachable while using
    // it.
    return clipArray != nullptr && clipLength == count ? clipArray : NewFloatArray(count);
}

void QueueScriptAudioException(ScriptingException* exception, int instanceID)
{
    if (exception == nullptr)
        return;
    ScopedMutexLock lock(g_PendingMutex);
    Pending().push_back(PendingException{ScriptingGCHandleNew(exception), instanceID});
}

void ReportScriptAudioExceptions()
{
    // The queue is swapped out under the lock and logged after its release, so a thread queueing
    // an exception never waits for the log. What arrives meanwhile is reported by the next call.
    dynamic_array<PendingException> taken(kMemAudio);
    {
        ScopedMutexLock lock(g_PendingMutex);
        if (Pending().size() == 0)
            return;
        taken.swap(Pending());
    }
    for (const PendingException& pending : taken)
    {
        LogScriptingException(ScriptingGCHandleGetTarget(pending.handle), pending.instanceID, std::string());
        ScriptingGCHandleFree(pending.handle);
    }
}
