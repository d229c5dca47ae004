#pragma once

// The one surfaceless pbuffer context of the graphics device benchmarks: every
// benchmark of the program draws on it, whichever runs first makes it.
#include <malloc.h>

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
    // The software renderer takes and frees its large scene blocks with
    // malloc every frame; left to trim the heap, glibc hands them back and
    // the next frame faults them in again, at a cost that depends on where
    // the heap's top happens to be after the benchmarks before. Kept, every
    // benchmark of the program draws from the same heap state.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    if (!VantuTesting::MakeHeadlessGlesContextCurrent())
        return false;
    // The loader prints the context's strings once; the figures follow.
    LoadGlesEntryPoints(kGfxRendererOpenGLES30, GetGraphicsCaps());
    InitGLES30Caps(GetGraphicsCaps());
    CreateTextureIdMap();
    s_State = 1;
    return true;
}
