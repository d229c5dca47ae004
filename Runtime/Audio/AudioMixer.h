#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/AnimationRuntime/Blob.h"
#include "Runtime/Audio/sound/SoundLists.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Files/GUID.h"

class AudioMixerGroup;
class AudioMixerSnapshot;
struct AudioMixerMemory;
namespace AudioMixerBlob
{
struct AudioMixerConstant;
}

// A mixer asset: its groups, snapshots and effects precompiled into one
// constant, and the kit graph built from it on first need.
class AudioMixer : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(AudioMixer, NamedObject, AudioMixer)

public:
    AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioMixer() override;
    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    virtual void OnSnapshotChanged() {}
    virtual bool SetFloat(const char* name, float value);
    virtual bool ClearFloat(const char* name);
    virtual bool CanSetFloat() const { return true; }
    virtual void OnBeforeRuntime() {}
    virtual int GetStartSnapshotIndex();
    virtual void OnRuntimeBuilt() {}
    virtual void ResetToStartSnapshot();
    virtual void ClearAllFloats();
    // The player has no authoring data to compile a constant from.
    virtual AudioMixerBlob::AudioMixerConstant* GenerateConstant() { return nullptr; }

    bool EnsureRuntime();
    void Update(float deltaTime);
    void ApplyOutputRouting();
    AudioKit::ChannelGroup* GetGroupChannelGroup(const GUID& guid);
    void WakeOutputChain();
    void UpdateMuteSolo();
    int FindSnapshotIndex(AudioMixerSnapshot* snapshot);
    void TransitionToSnapshotImmediate(const PPtr<AudioMixerSnapshot>& snapshot);
    void ReleaseMixerResources();
    void ReleaseRuntime();

    AudioMixerBlob::AudioMixerConstant* GetConstant() const { return m_Constant; }
    // Takes a constant made in GetAllocator (the old one is destroyed).
    void SetConstant(AudioMixerBlob::AudioMixerConstant* constant);
    AudioMixerMemory* GetRuntime() const { return m_Runtime; }
    Kinemot::memory::Allocator& GetAllocator() { return m_Allocator; }

    // Its place in the audio manager's registry of mixers.
    SoundLink<AudioMixer> m_ManagerLink{this};

    PPtr<AudioMixerGroup> m_MasterGroup;
    dynamic_array<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    PPtr<AudioMixerGroup> m_OutputGroup;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;

private:
    // Whether following output groups from this mixer comes back to it.
    bool OutputLoopsBack();
    void WarnIfTrimmed();

    Kinemot::memory::KinemotAllocator m_Allocator;
    AudioMixerBlob::AudioMixerConstant* m_Constant = nullptr;
    AudioMixerMemory* m_Runtime = nullptr;
    bool m_TrimWarned = false;
};
