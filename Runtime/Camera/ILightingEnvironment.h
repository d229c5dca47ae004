#pragma once

// What the cameras' render loops ask of the lighting, which sits above them:
// the render and lightmap settings, the skybox, and the reflection probes'
// hooks and manager. The lighting implements it and registers it in the
// module interface registry while its classes are set up; each operation
// joins it with the loop that calls it.
class Camera;
class Light;
class LightProbes;
class Transform;
struct AABB;
struct LightmapSetupData;
struct ReflectionProbeData;

class ILightingEnvironment
{
public:
    // Draws the sky for a camera that clears with the skybox: the camera's
    // own skybox component's material, else the render settings' one.
    virtual void RenderSkybox(Camera& /*camera*/) {}
    // Whether the camera has a sky material to draw: its skybox command
    // buffers run only around a sky.
    virtual bool HasSkybox(Camera& /*camera*/) { return false; }

    // The reflection-probe manager's per-frame step: real-time probes render
    // after the off-screen cameras and before any on-screen camera.
    virtual void UpdateRealtimeReflectionProbes() {}
    // The reflection of renderers that take no probes: the default
    // reflection; left as the loop made it without a lighting environment.
    virtual void GetDefaultReflectionProbes(ReflectionProbeData& /*data*/) {}
    // A renderer's two probes and their blend from its world bounds, its
    // probe anchor (or null) and its usage (1 blend, 2 blend with the
    // default, 3 one probe).
    virtual void ComputeReflectionProbes(const AABB& /*bounds*/, Transform* /*anchor*/, int /*usage*/,
                                         ReflectionProbeData& data)
    {
        GetDefaultReflectionProbes(data);
    }

    // The render settings' halo and flare factors the lights register with;
    // these answers are a scene's without render settings.
    virtual float GetHaloStrength() { return 0.5f; }
    virtual float GetFlareStrength() { return 1.0f; }
    virtual float GetFlareFadeSpeed() { return 3.0f; }
    // The instance id of the cookie of spot lights without their own; 0 for none.
    virtual int GetSpotCookie() { return 0; }

    // The render settings' ambient light as SH, 27 coefficients (red, green,
    // blue); zero without render settings.
    virtual void GetAmbientSH(float sh[27])
    {
        for (int i = 0; i < 27; ++i)
            sh[i] = 0.0f;
    }
    // The render settings' ambient colours into the device's ambient and
    // built-in values, before a loop draws.
    virtual void SetupAmbient() {}
    // The scene's sun: the render settings' own when set, else the
    // brightest directional light; null without either.
    virtual Light* GetSun() { return nullptr; }
    // The render settings' ambient sky colour times the ambient intensity,
    // as authored (gamma space); black without render settings.
    virtual void GetAmbientSkyColor(float color[4])
    {
        for (int i = 0; i < 4; ++i)
            color[i] = 0.0f;
    }
    // The render settings' fog flag; the deferred loops switch it off
    // around the objects they leave to the forward loop.
    virtual bool GetUseFog() { return false; }
    virtual void SetUseFog(bool /*fog*/) {}
    // The light probes the lightmap settings hold; null without any.
    virtual const LightProbes* GetLightProbes() { return nullptr; }
    // Whether those probes hold baked light and whether real-time light is
    // attached to them: what probe usages 1 and 2 read.
    virtual void GetLightProbePresence(bool& baked, bool& realtime)
    {
        baked = false;
        realtime = false;
    }
    // The lightmap settings as the loops bind them; null without any.
    virtual const LightmapSetupData* GetLightmapSetupData() { return nullptr; }

    // Whether the real-time GI runtime exists, and its step after each
    // camera render (its debug view draws there).
    virtual bool HasRealtimeGI() { return false; }
    virtual void RunRealtimeGICameraStep(Camera& /*camera*/) {}

protected:
    ~ILightingEnvironment() = default;
};
