#pragma once

// The one surfaceless pbuffer context of the graphics device benchmarks: every
// benchmark of the program draws on it, whichever runs first makes it.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/Utilities/TextureIdMap.h"

// The shared headless context with the device's tables loaded, made once.
inline bool MakeGlesContext()
{
    static int s_State = 0;
    if (s_State != 0)
        return s_State > 0;
    s_State = -1;
    if (!VantuTesting::MakeHeadlessGlesContextCurrent())
        return false;
    // The loader prints the context's strings once; the figures follow.
    LoadGlesEntryPoints(kGfxRendererOpenGLES30, GetGraphicsCaps());
    InitGLES30Caps(GetGraphicsCaps());
    CreateTextureIdMap();
    s_State = 1;
    return true;
}
