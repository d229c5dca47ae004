#pragma once

// What the graphics device found it can do, filled when the device is set up.
// Only the capabilities the core asks about are here; the device layer adds
// the rest of its record.
struct GraphicsCaps
{
    // Textures and render targets can be read and written in sRGB, so the
    // player can render in linear space.
    bool hasSRGBTextures = false;
};

GraphicsCaps& GetGraphicsCaps();
