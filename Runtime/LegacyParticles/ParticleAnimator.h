#pragma once

#include "Runtime/GameObjects/Component.h"
#include "Runtime/LegacyParticles/Particle.h"

// Ages and moves the particles of the emitter on its game object: removes
// spent ones, fades their colour through five keys, applies forces, damping
// and a turn of the velocity, grows their sizes, and can destroy its game
// object once the effect is over. The emitter runs it every frame.
class ParticleAnimator : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(ParticleAnimator, Vantu::Component, ParticleAnimator)

public:
    ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Update(ParticleArray& particles, LegacyEmitterState& state, float dt);
    bool IsReadyToDestroy(const LegacyEmitterState& state) const;

    enum AutodestructState
    {
        kAutodestructOff = 0,
        kAutodestructArmed = 1,
        kAutodestructSawParticles = 2,
    };
    int GetAutodestructState() const { return m_Autodestruct; }
    void SetAutodestruct(bool autodestruct) { m_Autodestruct = autodestruct ? kAutodestructArmed : kAutodestructOff; }

    static Rand& GetRandom();
    static void InitializeClass();
    static void CleanupClass();

    bool m_DoesAnimateColor = true;
    ColorRGBA32 m_ColorAnimation[5] = {ColorRGBA32(255, 255, 255, 10), ColorRGBA32(255, 255, 255, 180),
                                       ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 180),
                                       ColorRGBA32(255, 255, 255, 10)};
    Vector3f m_WorldRotationAxis{0.0f, 0.0f, 0.0f};
    Vector3f m_LocalRotationAxis{0.0f, 0.0f, 0.0f};
    float m_SizeGrow = 0.0f;
    Vector3f m_RndForce{0.0f, 0.0f, 0.0f};
    Vector3f m_Force{0.0f, 0.0f, 0.0f};
    // Kept in [0, 1] by every transfer.
    float m_Damping = 1.0f;
    bool m_StopSimulation = false;

private:
    int m_Autodestruct = kAutodestructOff;
};

// The blend of two packed colours by u / 256 in 32-bit unsigned arithmetic.
uint32_t BlendLegacyParticleColor(uint32_t c0, uint32_t c1, uint32_t u);
