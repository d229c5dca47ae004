#pragma once

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/sound/SoundLists.h"
#include "Runtime/Math/Vector3.h"

// The ear: gives the kit's listener 0 the game object's position, velocity
// and orientation each frame or fixed step, and puts the filters of its game
// object on the group every listener-affected sound passes through.
class AudioListener : public AudioBehaviour
{
    VANTU_DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour, AudioListener)

public:
    AudioListener(MemLabelIdentifier label, ObjectCreationMode mode);
    void CleanupBeforeDestroy() override;
    static void InitializeClass();

    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void UpdateAttributes();
    // Plugs the game object's filter units into "FX_IgnoreVol" in component order.
    void ApplyFilters();
    void ReleaseFilterDSPs();

    // Its place in the audio manager's registry of listeners.
    SoundLink<AudioListener> m_ManagerLink{this};

private:
    void StepUpdate(int mode);

    Vector3f m_LastPosition{0.0f, 0.0f, 0.0f};
    int m_VelocityUpdateMode = 0;
};
