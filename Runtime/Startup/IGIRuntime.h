#pragma once

class Renderer;
struct ColorRGBAf;

// The realtime global illumination's run-time manager, as the renderers reach
// it. The GI module registers it; without it there is none.
class IGIRuntime
{
public:
    virtual ~IGIRuntime() {}
    // An animated emission colour (gamma space) of the renderer changed.
    virtual void UpdateRendererEmission(Renderer& renderer, const ColorRGBAf& emission) = 0;
};
