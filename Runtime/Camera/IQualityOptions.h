#pragma once

#include "Runtime/Math/Vector3.h"

// The current quality level's shadow options.
struct ShadowQuality
{
    // 0 no shadows, 1 hard only, 2 hard and soft.
    int shadows = 0;
    int resolution = 0;
    // 0 close fit, 1 stable fit.
    int projection = 0;
    int cascades = 1;
    float distance = 0.0f;
    float cascade2Split = 1.0f / 3.0f;
    Vector3f cascade4Split = Vector3f(0.0667f, 0.2f, 0.467f);
};

// What the cameras' render loops ask of the quality settings, which sit
// above them: the current quality level's options that passes may require.
// The quality settings implement it and register it in the module interface
// registry while their class is set up; tests register their own.
class IQualityOptions
{
public:
    virtual bool GetSoftVegetation() = 0;
    // The shadow map resolution setting of the current level.
    virtual int GetShadowResolution() = 0;
    // The level's multisample count (0: none) and soft-particles flag.
    virtual int GetAntiAliasing() = 0;
    virtual bool GetSoftParticles() = 0;
    // How many lights the forward loop may light per pixel besides the main one.
    virtual int GetPixelLightCount() { return 4; }
    // Without an answer from the settings: no shadows.
    virtual ShadowQuality GetShadowQuality() { return ShadowQuality(); }
    // Billboards turn towards the camera's position rather than its plane.
    virtual bool GetBillboardsFaceCameraPosition() { return false; }
    // Whether the level lets real-time reflection probes capture; without
    // quality settings they do.
    virtual bool GetRealtimeReflectionProbes() { return true; }
    // Replaces the level's shadow distance: a probe capture renders with its
    // own and puts the level's back.
    virtual void SetShadowDistance(float /*distance*/) {}

protected:
    ~IQualityOptions() = default;
};
