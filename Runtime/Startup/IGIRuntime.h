#pragma once

#include <cstdint>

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
    // Asks for the albedo and emission of the renderer's GI system to be
    // rendered again at the next update; false when it has no system.
    virtual bool QueueSystemInputRefresh(int32_t rendererInstanceID)
    {
        (void)rendererInstanceID;
        return false;
    }
};
