#pragma once

#include <cstdint>

#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Audio/sound/SoundLists.h"
#include "Runtime/BaseClasses/NamedObject.h"

// The serialized description of a piece of sound data and how it loads: at
// load into memory, kept compressed, or streamed; now or on demand before
// the first play.
class SampleClip : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(SampleClip, NamedObject, SampleClip)

public:
    enum LoadType
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreaming = 2,
    };

    SampleClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SampleClip() override;
    void CleanupBeforeDestroy() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    virtual SoundHandle::LoadState GetLoadState() const;
    bool LoadAudioData();
    bool UnloadAudioData();
    void LoadSound();
    SoundChannel CreateChannel(bool paused, uint64_t startTick);
    int GetCompressionFormat() const { return m_CompressionFormat; }
    void ReleaseSound();
    void ReloadAfterReset();
    const SoundHandle& GetSound() const { return m_Sound; }

    // The mode and sound-layer flags LoadSound opens the data with; false
    // when the clip has nothing to load or an unknown load type.
    bool GetLoadSoundMode(AUDIOKIT_MODE& mode, uint32_t& handleFlags) const;

    int m_Frequency = 0;
    int m_Channels = 0;
    int m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    float m_Length = 0.0f;
    int m_LoadType = kDecompressOnLoad;
    int m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int m_CompressionFormat = 0;
    SoundLink<SampleClip> m_ModifiedLink{this};
    bool m_LoadedAtRunTime = false;

protected:
    SoundHandle m_Sound;
};

// The clips whose data was loaded on demand; they are unloaded with the
// sound layer.
SoundList<SampleClip>& GetModifiedClips();
