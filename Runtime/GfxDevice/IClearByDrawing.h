#pragma once

#include <cstdint>

// Clears the active target by drawing the engine's clear shader through the
// device's immediate-mode calls. A device uses it where its API cannot clear
// in the middle of a pass without ending it. The clear shader lives above
// the device area, so the shader side registers this in the module interface
// registry; without it the device clears some other way.
class IClearByDrawing
{
public:
    // The pass drawn is the one of the low three clear flags (colour, depth,
    // stencil); data is the pass's state key. False when nothing was drawn
    // (no clear shader, or none that runs on this device).
    virtual bool ClearByDrawing(uint32_t clearFlags, const float color[4], float depth, int data) = 0;

protected:
    ~IClearByDrawing() = default;
};
