#pragma once

// How a camera has its GUI layer (the GUI elements seen through it) drawn
// after the scene: the immediate-mode GUI sits above the cameras, implements
// this and registers it in the module interface registry while its classes
// are set up; each operation joins it with the loop that calls it.
class Camera;

class IGUILayerRenderer
{
public:
    // Draws the GUI elements seen through the camera when its game object
    // has an enabled GUI layer; until the GUI elements exist, nothing.
    virtual void RenderGUILayer(Camera& /*camera*/) {}

protected:
    ~IGUILayerRenderer() = default;
};
