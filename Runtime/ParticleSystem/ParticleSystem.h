#pragma once

#include "Runtime/GameObjects/Component.h"

// A particle system: whether it plays, and the module's list of playing
// systems. Emission and simulation come with the particle module.
class ParticleSystem : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(ParticleSystem, Vantu::Component, ParticleSystem)

public:
    ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    // Nothing on a game object that is not active in the hierarchy; otherwise
    // the system starts (from its beginning when it was stopped) and joins the
    // playing systems once.
    void Play(bool allowPrewarm);
    bool IsPlaying() const { return m_Playing; }
    bool IsStopped() const { return m_Stopped; }

    // Finishes what the playing systems' update left running, before one
    // of them is changed from the main thread.
    static void SyncJobs();
    static size_t GetPlayingCount();

private:
    bool m_Playing = false;
    bool m_Stopped = true;
};
