#pragma once

// The one surfaceless pbuffer context of the graphics device benchmarks: every
// benchmark of the program draws on it, whichever runs first makes it.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Utilities/TextureIdMap.h"

// A surfaceless pbuffer context with the device's tables loaded, made once.
inline bool MakeGlesContext()
{
    static int s_State = 0;
    if (s_State != 0)
        return s_State > 0;
    s_State = -1;
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    auto getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (getPlatformDisplay == nullptr)
        return false;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return false;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                       EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
        return false;
    const EGLint surfaceAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context))
        return false;
    // The loader prints the context's strings once; the figures follow.
    LoadGlesEntryPoints(kGfxRendererOpenGLES30, GetGraphicsCaps());
    InitGLES30Caps(GetGraphicsCaps());
    CreateTextureIdMap();
    s_State = 1;
    return true;
}
