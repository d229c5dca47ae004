/*
 * Creates an OpenGL ES 3 context that needs no window system, backed by an off-screen pbuffer, and
 * reports whether it is available. The first call does the work and its outcome is remembered, so
 * later calls return the same answer and their size argument has no effect.
 */
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>

// The shader tests that draw on the real OpenGL ES device share one
// surfaceless context: made by the first test that asks (size x size), and
// kept current for the rest of the process.
inline bool MakeHeadlessGlesContext(int size)
{
    // 0 means not tried yet, -1 failed, 1 ready. The function is inline, so all source files that
    // include it share this one variable.
    static int s_State = 0;
    if (s_State != 0)
        return s_State > 0;
    // Set to failed in advance, so every early return below records the failure and no later call
    // tries again.
    s_State = -1;
    auto getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (getPlatformDisplay == nullptr)
        return false;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return false;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES3_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // eglChooseConfig can succeed without finding a match, so the count is checked as well.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
        return false;
    const EGLint surfaceAttributes[] = {EGL_WIDTH, size, EGL_HEIGHT, size, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    // Selects the client API that eglCreateContext makes a context for, so it has to come first.
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context))
        return false;
    s_State = 1;
    return true;
}
