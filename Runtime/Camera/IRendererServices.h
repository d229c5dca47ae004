#pragma once

// What the cameras' render loops ask of the renderers, which sit above them:
// draining the renderers that changed since the last cull into the renderer
// scene, LOD selection and cross-fades, the flares and halos that register
// with the cameras, and the graphics settings' built-in shader materials and
// deferred settings. The renderers implement it and register it in the
// module interface registry while their classes are set up; each operation
// joins it with the loop that calls it.
#include <cstdint>

#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

class BaseRenderer;
namespace Vantu
{
class Material;
}

// The graphics settings' shaders of the deferred paths' light passes.
enum BuiltinShaderSetting
{
    kBuiltinShaderDeferred = 0,
    kBuiltinShaderLegacyDeferred = 1,
};

class IRendererServices
{
public:
    // "OnWillRenderObject" through the renderer's game object; a renderer
    // that is not a component has none to send it to.
    virtual void SendWillRenderObject(BaseRenderer& renderer) = 0;

    // The halo manager's entries, by handle; 0 when the scene has no halo
    // manager to hold one.
    virtual int AddHalo() = 0;
    // Nothing when no entry has the handle.
    virtual void UpdateHalo(int handle, const ColorRGBA32& color, uint32_t layerMask, const Vector3f& position,
                            float size) = 0;
    virtual void DeleteHalo(int handle) = 0;
    // The flare manager's slots, by index; a removed slot is reused by the
    // next addition. A directional flare's position is its direction.
    virtual int AddFlare() = 0;
    virtual void UpdateFlare(int handle, int flareInstanceID, const Vector3f& position, bool directional,
                             const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers, float brightness,
                             float fadeSpeed) = 0;
    virtual void DeleteFlare(int handle) = 0;
    // The current camera's lens flares, after its scene: their visibility
    // fades and the seen ones draw, when the camera's game object has an
    // enabled flare layer.
    virtual void RenderFlares() {}

    // Keeps the slot's material on the setting's shader (made when empty,
    // switched when the shader changed); a shader with fewer passes than the
    // minimum is refused with its error. Without graphics settings the slot
    // stays as it is.
    virtual void UpdateBuiltinShaderMaterial(int setting, Vantu::Material*& slot, int minimumPasses)
    {
        (void)setting;
        (void)slot;
        (void)minimumPasses;
    }

    // Works off the renderers waiting to join or leave the renderer scene.
    virtual void ProcessPendingRenderers() {}

    // The LOD managers' slots a camera keeps, one mask and fade array each
    // (slot 0 is the scene's LOD groups); 0 without LOD managers.
    virtual uint32_t GetLODManagerHandleCount() { return 0; }
    // The records of the slot's manager: the length of its two arrays.
    virtual uint32_t GetLODRecordCount(uint32_t slot)
    {
        (void)slot;
        return 0;
    }
    // Writes every record's active-level mask and fade for the camera; entry
    // 0 (the renderers of disabled groups) holds every level with fade 0.
    virtual void ComputeLODs(uint32_t slot, bool orthographic, const Vector3f& position, float fieldOfView,
                             float orthographicSize, uint8_t* masks, float* fades)
    {
        (void)slot;
        (void)orthographic;
        (void)position;
        (void)fieldOfView;
        (void)orthographicSize;
        (void)masks;
        (void)fades;
    }
    // The fade a renderer with that level mask draws with. Called from the
    // culling jobs: it only reads the finished arrays.
    virtual float RendererLODFade(uint32_t recordIndex, uint32_t rendererMask, const uint8_t* masks,
                                  const float* fades) const
    {
        (void)rendererMask;
        (void)masks;
        return fades != nullptr ? fades[recordIndex] : 0.0f;
    }

protected:
    ~IRendererServices() = default;
};
