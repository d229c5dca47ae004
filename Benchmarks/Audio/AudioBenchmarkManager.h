#pragma once

#include <cstdio>
#include <string>

#include "Platform/AudioKit/AudioKitTesting.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"

// The one audio manager every audio benchmark of the program plays through.
// Sources and mixers find the manager in the table: a benchmark that made its
// own and rendered its own system heard nothing once another benchmark had
// installed a second one there.
inline AudioManager& BenchmarkAudioManager()
{
    static AudioManager* manager = nullptr;
    if (manager == nullptr)
    {
        EnsureEngineClassesInitialized();
        AudioKit::Testing_SetDrivers(1, AUDIOKIT_SPEAKERMODE_STEREO, 48000);
        manager = MakeLiveObject<AudioManager>();
        SetManagerSlot(kAudioManagerSlot, manager);
        manager->m_DSPBufferSize = 1024;
        manager->m_SampleRate = 48000;
        manager->m_VirtualVoiceCount = 2048;
        manager->m_RealVoiceCount = 2048;
        manager->OnAfterLoad(0);
    }
    return *manager;
}

// Whether a rendered block holds sound: a benchmark whose voices were lost
// would otherwise time silence.
inline bool BlockHasSound(const float* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (samples[i] != 0.0f)
            return true;
    return false;
}

// A file the benchmarks of this process read, removed when the program ends.
struct TemporaryFile
{
    std::string path;
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
};
