#pragma once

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

protected:
    ~IQualityOptions() = default;
};
