#pragma once

// What the cameras' render loops ask of the renderers, which sit above them:
// draining the renderers that changed since the last cull into the renderer
// scene, LOD selection and cross-fades, the flares and halos that register
// with the cameras, and the graphics settings' built-in shader materials and
// deferred settings. The renderers implement it and register it in the
// module interface registry while their classes are set up; each operation
// joins it with the loop that calls it.
class BaseRenderer;

class IRendererServices
{
public:
    // "OnWillRenderObject" through the renderer's game object; a renderer
    // that is not a component has none to send it to.
    virtual void SendWillRenderObject(BaseRenderer& renderer) = 0;

protected:
    ~IRendererServices() = default;
};
