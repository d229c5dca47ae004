#include "Runtime/GfxDevice/GraphicsCaps.h"

GraphicsCaps& GetGraphicsCaps()
{
    // Plain data with constant defaults: safe to hand out before any device.
    static GraphicsCaps s_Caps;
    return s_Caps;
}
