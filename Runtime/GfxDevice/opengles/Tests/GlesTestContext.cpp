/*
 * Creates one EGL display, a pbuffer surface and an OpenGL ES 3 context on the first request and
 * binds that same set on later ones. The handles sit in a function-local static and are not
 * destroyed here, so clearing merely unbinds them and the next request binds them again.
 */
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>

namespace GlesTest
{
namespace
{
struct Context
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    // Set once creation has been tried, whether or not it worked; the context handle holds the
    // result.
    bool made = false;
};

Context& TheContext()
{
    static Context s_Context;
    return s_Context;
}

// The 0 passed to setenv keeps a value already in the environment, so a parent process can decide
// otherwise.
bool Make(Context& gles)
{
    // Tests must not write Mesa's shader cache into the home folder.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    // A null string means EGL cannot list extensions without a display, and strstr must not be
    // given it.
    if (clientExtensions == nullptr || std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") == nullptr)
        return false;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return false;
    gles.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (gles.display == EGL_NO_DISPLAY || !eglInitialize(gles.display, &major, &minor))
        return false;
    // clang-format off
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    // clang-format on
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count has to be checked as well.
    if (!eglChooseConfig(gles.display, configAttributes, &config, 1, &configCount) || configCount != 1)
        return false;
    const EGLint surfaceAttributes[] = {EGL_WIDTH, kSurfaceSize, EGL_HEIGHT, kSurfaceSize, EGL_NONE};
    gles.surface = eglCreatePbufferSurface(gles.display, config, surfaceAttributes);
    if (gles.surface == EGL_NO_SURFACE || !eglBindAPI(EGL_OPENGL_ES_API))
        return false;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    gles.context = eglCreateContext(gles.display, config, EGL_NO_CONTEXT, contextAttributes);
    return gles.context != EGL_NO_CONTEXT;
}
}  // namespace

bool MakeHeadlessContextCurrent()
{
    Context& gles = TheContext();
    if (!gles.made)
    {
        // Marked before the attempt, so a failure is remembered and later calls return false
        // without trying again.
        gles.made = true;
        if (!Make(gles))
            gles.context = EGL_NO_CONTEXT;
    }
    if (gles.context == EGL_NO_CONTEXT)
        return false;
    return eglMakeCurrent(gles.display, gles.surface, gles.surface, gles.context) == EGL_TRUE;
}

void ClearCurrentContext()
{
    Context& gles = TheContext();
    if (gles.display != EGL_NO_DISPLAY)
        eglMakeCurrent(gles.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}
}  // namespace GlesTest
