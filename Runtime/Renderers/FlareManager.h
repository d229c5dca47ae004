#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

struct FlareEntry
{
    // Every caller writes it right after adding.
    ColorRGBAf color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    // A directional flare's direction.
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    // 0 when the flare did not resolve.
    int32_t flare = 0;
    uint32_t layerMask = 0xFFFFFFFFu;
    // Layers whose colliders do not block the flare's ray.
    uint32_t ignoreLayers = 0xFFFFFFFFu;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    bool directional = false;
    bool used = true;
};

class Camera;
namespace Vantu
{
class Material;
}

// The lens flares of lights and flare components, one slot per handle. A
// deleted slot keeps its data until the next addition takes it. Each camera
// with a flare layer keeps its own visibility per slot, which fades towards
// seen or hidden each time the camera renders.
class FlareManager
{
public:
    // Created on first use, never destroyed; each call tries again to make
    // the flare material while it is missing.
    static FlareManager& Get();
    // The flare shader's material; null until it is found.
    static Vantu::Material* GetFlareMaterial();

    int AddFlare();
    // Nothing for a handle that names no slot.
    void UpdateFlare(int handle, int flareInstanceID, const Vector3f& position, bool directional,
                     const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers, float brightness,
                     float fadeSpeed);
    void DeleteFlare(int handle);
    const std::vector<FlareEntry>& GetFlares() const { return m_Flares; }

    // The camera's visibility values start at 0 for every slot.
    void AddCamera(Camera* camera);
    // Nothing for a camera without values.
    void RemoveCamera(Camera* camera);
    void RemoveCamera(int32_t cameraInstanceID);
    size_t GetCameraCount() const { return m_CameraVisibility.size(); }
    // The camera's visibility of a slot; -1 when it keeps none.
    float GetVisibility(const Camera& camera, int handle) const;
    // Fades the camera's value of each used slot towards 1 when the flare is
    // on screen, in front of the far plane and not hidden by a collider, else
    // towards 0, fading out at half the speed; dt scales the fade speed.
    void UpdateVisibility(const Camera& camera, float dt);
    // The current camera's visibility update and draw: every flare it sees
    // a little of, after the scene. Nothing without a flare pass.
    void RenderFlares();

private:
    std::vector<FlareEntry> m_Flares;
    // By camera instance id, so a destroyed camera is never dereferenced.
    std::map<int32_t, std::vector<float>> m_CameraVisibility;
};
