#pragma once

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Managers/LevelGameManager.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

class Texture2D;

// The scene's render settings. Only what the lights read is held so far: the
// halo and flare factors and the default spot cookie.
class RenderSettings : public LevelGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager, RenderSettings)

public:
    RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    float GetHaloStrength() const { return m_HaloStrength; }
    void SetHaloStrength(float strength) { m_HaloStrength = strength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    void SetFlareStrength(float strength) { m_FlareStrength = strength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    void SetFlareFadeSpeed(float speed) { m_FlareFadeSpeed = speed; }
    const PPtr<Texture2D>& GetSpotCookie() const { return m_SpotCookie; }
    void SetSpotCookie(const PPtr<Texture2D>& cookie) { m_SpotCookie = cookie; }
    // The ambient light the forward loops fold into every object's SH.
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    void SetAmbientProbe(const SphericalHarmonicsL2& probe) { m_AmbientProbe = probe; }

private:
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    PPtr<Texture2D> m_SpotCookie;
    SphericalHarmonicsL2 m_AmbientProbe;
};

// The render settings of the loaded scene; null when it has none.
RenderSettings* GetRenderSettingsIfExists();
