#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundLists.h"
#include "Runtime/GameObjects/Behaviour.h"

constexpr int kReverbPresetCount = 27;
// Row p of the reverb preset table (OFF, GENERIC, ... PSYCHOTIC), null for
// any p outside 0..26: 27 and beyond mean the user's own settings.
const AUDIOKIT_REVERB_PROPERTIES* GetReverbPresetRow(int preset);

// A kit 3D reverb at its game object: full inside the minimum distance,
// fading to the maximum, silent outside; its character from a preset or
// from its own fields.
class AudioReverbZone : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(AudioReverbZone, Behaviour, AudioReverbZone)

public:
    AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode);
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    // Follows the game object (every frame update while listed).
    void Update() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    AUDIOKIT_REVERB_PROPERTIES GetReverbProperties(int preset) const;
    void CopyPresetToFields();
    // Makes the kit reverb when there is none, switches it on, re-routes the
    // manager's "SFX Reverb" and sends the properties.
    void Init();
    void ApplyProperties();
    void ReleaseReverb();
    AudioKit::Reverb* GetReverb() const { return m_KitReverb; }

    // Its place in the audio manager's registry of reverb zones.
    SoundLink<AudioReverbZone> m_ManagerLink{this};
    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    int m_ReverbPreset = 1;
    int m_Room = 0;
    int m_RoomHF = 0;
    int m_RoomLF = 0;
    float m_DecayTime = 0.0f;
    float m_DecayHFRatio = 0.0f;
    int m_Reflections = 0;
    float m_ReflectionsDelay = 0.0f;
    int m_Reverb = 0;
    float m_ReverbDelay = 0.0f;
    float m_HFReference = 0.0f;
    float m_LFReference = 0.0f;
    float m_RoomRolloffFactor = 0.0f;
    float m_Diffusion = 0.0f;
    float m_Density = 0.0f;

private:
    void SendPosition();
    AudioKit::Reverb* m_KitReverb = nullptr;
};
