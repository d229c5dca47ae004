#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"

namespace AudioKit
{
class System;
}

// The managed float arrays through which script audio callbacks exchange
// samples: one for the clips' script readers (4096 floats), and for the
// filters the arrays of the last two block sizes (the first the DSP block
// times the larger channel count), all held by strong collector handles. A
// clip read of another size gets a temporary array. Owned by the audio
// manager, kept across resets.
struct ScriptAudioBuffers
{
    enum
    {
        kClipArrayLength = 4096,
        kFilterArrays = 2
    };

    ScriptAudioBuffers() = default;
    ~ScriptAudioBuffers();
    ScriptAudioBuffers(const ScriptAudioBuffers&) = delete;
    ScriptAudioBuffers& operator=(const ScriptAudioBuffers&) = delete;

    // Reads the block length and the channel counts from the system (none:
    // no filter array). Without a script runtime no array is made.
    void Init(AudioKit::System* system);
    // The stored array when its length is exactly count. Otherwise a new one:
    // for the clip readers for this call only; for the filters it replaces
    // the stored array used least recently. Null without a script runtime.
    ScriptingArray* GetFilterArray(uint32_t count);
    ScriptingArray* GetClipArray(uint32_t count);
    // Puts array in slot 0, dropping the least recently used one.
    void KeepFilterArray(ScriptingArray* array, uint32_t count);

    ScriptingArray* clipArray = nullptr;
    ScriptingGCHandle clipHandle = 0;
    uint32_t clipLength = 0;
    // Slot 0 is the one used last.
    ScriptingArray* filterArray[kFilterArrays] = {};
    ScriptingGCHandle filterHandle[kFilterArrays] = {};
    uint32_t filterLength[kFilterArrays] = {};
    // Lock order on the kit's threads: filter, clip array, queued data.
    Mutex filterMutex;
    Mutex clipMutex;
};

// A script exception thrown on one of the kit's threads: kept until the main
// thread's next audio update logs it, attributed to the instance id.
void QueueScriptAudioException(ScriptingException* exception, int instanceID);
void ReportScriptAudioExceptions();
