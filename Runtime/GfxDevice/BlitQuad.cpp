/*
 * Emits one white quad, setting each corner's texture coordinate before its vertex.
 */
#include "Runtime/GfxDevice/BlitQuad.h"

#include "Runtime/GfxDevice/GfxDevice.h"

void DrawBlitQuad(GfxDevice& device, const ChannelAssigns* channels, bool flipVertically, float uMax, float vMax)
{
    // Flipping swaps the edge that gets vMax: with vMax 0.5, y = 0 takes v 0.5 and y = 1 takes v
    // 0.
    const float vBottom = flipVertically ? vMax : 0.0f;
    const float vTop = flipVertically ? 0.0f : vMax;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1, 1, 1, 1);
    device.ImmediateTexCoordAll(0, vBottom, 0);
    device.ImmediateVertex(0, 0, 0.1f);
    device.ImmediateTexCoordAll(0, vTop, 0);
    device.ImmediateVertex(0, 1, 0.1f);
    device.ImmediateTexCoordAll(uMax, vTop, 0);
    device.ImmediateVertex(1, 1, 0.1f);
    device.ImmediateTexCoordAll(uMax, vBottom, 0);
    device.ImmediateVertex(1, 0, 0.1f);
    device.ImmediateEnd();
}
