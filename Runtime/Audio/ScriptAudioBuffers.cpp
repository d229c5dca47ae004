#include "Runtime/Audio/ScriptAudioBuffers.h"

#include <algorithm>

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
    ScriptingGCHandle handle;
    int instanceID;
};

Mutex g_PendingMutex;
dynamic_array<PendingException>& Pending()
{
    static dynamic_array<PendingException> pending(kMemAudio);
    return pending;
}
}  // namespace

ScriptAudioBuffers::~ScriptAudioBuffers()
{
    if (clipHandle != 0)
        ScriptingGCHandleFree(clipHandle);
    if (filterHandle != 0)
        ScriptingGCHandleFree(filterHandle);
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
    const uint32_t filterCount =
        uint32_t(blockLength) * uint32_t(std::max(std::max(outputChannels, maxInputChannels), 0));
    filterArray = filterCount != 0 ? NewFloatArray(filterCount) : nullptr;
    filterLength = filterArray != nullptr ? filterCount : 0u;
    if (filterArray != nullptr)
        filterHandle = ScriptingGCHandleNew(filterArray);
}

ScriptingArray* ScriptAudioBuffers::GetFilterArray(uint32_t count)
{
    if (filterArray != nullptr && filterLength == count)
        return filterArray;
    // The kit hands every block in one size, which need not be the size made
    // at start (its widest input): the array of the size last asked for is
    // the one kept, so steady blocks never allocate.
    ScriptingArray* array = NewFloatArray(count);
    if (array == nullptr)
        return nullptr;
    if (filterHandle != 0)
        ScriptingGCHandleFree(filterHandle);
    filterHandle = ScriptingGCHandleNew(array);
    filterArray = array;
    filterLength = count;
    return array;
}

ScriptingArray* ScriptAudioBuffers::GetClipArray(uint32_t count)
{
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
