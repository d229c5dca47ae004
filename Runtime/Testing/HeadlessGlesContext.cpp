/*
 * Creates an OpenGL ES context without a window system and binds it to a pbuffer of the requested
 * size. All state sits in one static Context: the first request attempts the EGL set-up, and later
 * ones reuse its result, good or bad. Each request then replaces the pbuffer if the size differs
 * and makes the context current. Nothing here locks that state.
 */
#include "Runtime/Testing/HeadlessGlesContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>

namespace VantuTesting
{
namespace
{
struct Context
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0;
    int height = 0;
    bool tried = false;
};

Context& TheContext()
{
    static Context s_Context;
    return s_Context;
}

bool MakeContext(Context& gles)
{
    // Test runs must not write Mesa's shader cache into the home folder.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (clientExtensions == nullptr || std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") == nullptr)
        return false;
    // An extension function is looked up at run time, after the client extensions have shown that
    // the surfaceless platform exists.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return false;
    gles.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (gles.display == EGL_NO_DISPLAY || !eglInitialize(gles.display, nullptr, nullptr))
        return false;
    // clang-format off
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    // clang-format on
    EGLint configCount = 0;
    // EGL can succeed with no matching configuration, so the count is checked too.
    if (!eglChooseConfig(gles.display, configAttributes, &gles.config, 1, &configCount) || configCount != 1 ||
        !eglBindAPI(EGL_OPENGL_ES_API))
        return false;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    gles.context = eglCreateContext(gles.display, gles.config, EGL_NO_CONTEXT, contextAttributes);
    return gles.context != EGL_NO_CONTEXT;
}
}  // namespace

bool MakeHeadlessGlesContextCurrent(int width, int height)
{
    Context& gles = TheContext();
    if (!gles.tried)
    {
        // Set before the attempt, so a failed set-up is not repeated by later calls.
        gles.tried = true;
        if (!MakeContext(gles))
            gles.context = EGL_NO_CONTEXT;
    }
    if (gles.context == EGL_NO_CONTEXT || width <= 0 || height <= 0)
        return false;
    if (gles.surface == EGL_NO_SURFACE || gles.width != width || gles.height != height)
    {
        const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        // The new pbuffer is made before the old one is given up, so a failure leaves the previous
        // surface and size in place.
        EGLSurface surface = eglCreatePbufferSurface(gles.display, gles.config, surfaceAttributes);
        if (surface == EGL_NO_SURFACE)
            return false;
        if (gles.surface != EGL_NO_SURFACE)
        {
            // EGL puts off destroying a surface that is still current, so it is released first.
            eglMakeCurrent(gles.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroySurface(gles.display, gles.surface);
        }
        gles.surface = surface;
        gles.width = width;
        gles.height = height;
    }
    return eglMakeCurrent(gles.display, gles.surface, gles.surface, gles.context) == EGL_TRUE;
}

void ClearCurrentGlesContext()
{
    Context& gles = TheContext();
    // Without a display nothing was ever made current.
    if (gles.display != EGL_NO_DISPLAY)
        eglMakeCurrent(gles.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}
}  // namespace VantuTesting
