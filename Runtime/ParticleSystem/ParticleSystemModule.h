#pragma once

#include <cstdint>

// What every particle system reads on each update: loop duration, start
// delay, simulation speed, seed and the play switches. Stored inline in the
// particle system, without a node of its own.
struct ParticleSystemMainSettings
{
    float lengthInSec = 5.0f;
    float startDelay = 0.0f;
    float speed = 1.0f;
    // 0: a new automatic seed every time the generators are reset.
    uint32_t randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    // True: particles live in the emitter's local space; false: world space.
    bool moveWithTransform = true;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(randomSeed, "randomSeed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(moveWithTransform, "moveWithTransform");
    }

    // A speed past this would ask one frame for more steps than it may run.
    static constexpr float kMaxSpeed = 100.0f;

    // Duration in [0.1, 100000], delay at least 0, speed in [0, kMaxSpeed];
    // NaN takes the lower bound.
    void CheckConsistency();
};

// The process's automatic seeds: 4920, 4921 ... Main thread only.
uint32_t NextAutomaticSeed();

// The base of the sixteen modules: the one "enabled" switch every module's
// stored form starts with.
class ParticleSystemModule
{
public:
    explicit ParticleSystemModule(bool enabledByDefault) : enabled(enabledByDefault) {}
    virtual ~ParticleSystemModule() {}

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }

    bool GetEnabled() const { return enabled; }
    void SetEnabled(bool value) { enabled = value; }

    bool enabled;
};

// Declares the type name a module's node carries in stored data.
#define VANTU_PARTICLE_MODULE_TYPE(Name) \
    static const char* GetTypeString()   \
    {                                    \
        return #Name;                    \
    }
