#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "Platform/AudioKit/AudioKitTesting.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"

// The data folder of the audio tests: a folder of this process's own under
// the temporary folder, since test programs of other builds run beside it
// and write files of the same names.
// It goes with the process, so that runs leave nothing behind.
inline const std::string& AudioTestDataFolder()
{
    struct Folder
    {
        Folder() : owner(::getpid()), path(::testing::TempDir() + "vantu-audio-tests-" + std::to_string(owner) + "/")
        {
            ::mkdir(path.c_str(), 0700);
        }
        // A child a test forks ends through here too: only the maker removes it.
        ~Folder()
        {
            std::error_code ignored;
            if (::getpid() == owner)
                std::filesystem::remove_all(path, ignored);
        }
        pid_t owner;
        std::string path;
    };
    static const Folder folder;
    return folder.path;
}

// An audio manager in its table slot over the kit's stand-in drivers: no
// device opens, the test renders the frames it wants. The process's own
// temporary folder stands for the data folder, which clips' resource paths
// name.
class AudioManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AudioKit::Testing_SetDrivers(1, AUDIOKIT_SPEAKERMODE_STEREO, 48000);
        previousDirectory = FileSystem::SetCurrentDirectory(AudioTestDataFolder().c_str());
        manager = MakeLiveObject<AudioManager>();
        SetManagerSlot(kAudioManagerSlot, manager);
        manager->m_DSPBufferSize = 256;
    }
    void TearDown() override
    {
        AudioKit::Testing_ClearForcedResults();
        DestroySingleObject(manager);
        AudioKit::Testing_SetDrivers(-1, AUDIOKIT_SPEAKERMODE_STEREO, 48000);
        SetAudioConfigurationChangedInvoker(nullptr);
        FileSystem::SetCurrentDirectory(previousDirectory.c_str());
    }
    void Render(unsigned int frames) { manager->GetAudioKitSystem()->renderFrames(frames, nullptr); }

    ManagerTableScope tables;
    AudioManager* manager = nullptr;
    std::string previousDirectory;
};
