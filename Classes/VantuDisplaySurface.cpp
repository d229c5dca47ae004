/*
 * Builds, presents and tears down the framebuffers a display renders through on OpenGL ES. All
 * state sits in the surface struct passed to each function, while the capability flags set by
 * InitRenderingGLES steer both creation and presenting, so that call comes first. Creation runs
 * system, target, depth, then engine buffers, because each step reads names made by the earlier
 * ones. A frame is drawn into the multisampled, target or system framebuffer, in that order of
 * preference. PreparePresentGLES brings it to the system framebuffer, and PresentGLES copies that
 * to framebuffer 0.
 */
#include "Classes/VantuDisplaySurface.h"

#include <cstdio>
#include <cstring>

#include "Classes/ShellState.h"
#include "Classes/VantuVideoTextureCaches.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/Screenshot.h"

// The shell's GL calls go through the engine's entry table, so the engine's
// filter of redundant binds sees every bind the shell makes.
#define CHECK_GLES_ERROR() CheckGLESError(__FILE__, __LINE__)

namespace
{
bool IsES3(const VantuDisplaySurfaceGLES* surface)
{
    // Depends on the API constants being ordered, with later versions above apiOpenGLES2.
    return surface->api > apiOpenGLES2;
}

// The layer's drawable at the screen's size. This host has no layer that
// owns storage, so the system colour buffer is a renderbuffer of that size,
// shown by PresentGLES.
void StorageFromDrawable(const VantuDisplaySurfaceGLES* surface)
{
    // Storage goes to whichever renderbuffer is bound, so the caller binds the system colour
    // buffer first.
    gGles.glRenderbufferStorage(GL_RENDERBUFFER, surface->colorFormat, (GLsizei)surface->systemWidth,
                                (GLsizei)surface->systemHeight);
    CHECK_GLES_ERROR();
}

// Multisampled storage through the table's entry; an OpenGL ES 2 context
// without it never gets here (it does not support multisampling).
void MultisampledStorage(const VantuDisplaySurfaceGLES* surface, uint32_t format)
{
    // Works on the bound renderbuffer. Colour and depth both come through here with the same
    // sample count and render size, which a multisampled framebuffer needs to be complete.
    if (gGles.renderbufferStorageMultisample != nullptr)
        gGles.renderbufferStorageMultisample(GL_RENDERBUFFER, surface->sampleCount, format,
                                             (GLsizei)surface->renderWidth, (GLsizei)surface->renderHeight);
    CHECK_GLES_ERROR();
}

// Takes the name by reference and zeroes it after deletion. Zero means "not there" throughout the
// surface code, so a second destroy does nothing and later tests of the name stay valid.
void DeleteRenderbuffer(uint32_t& name)
{
    if (name == 0)
        return;
    gGles.glDeleteRenderbuffers(1, &name);
    CHECK_GLES_ERROR();
    name = 0;
}

void DeleteFramebuffer(uint32_t& name)
{
    if (name == 0)
        return;
    gGles.glDeleteFramebuffers(1, &name);
    CHECK_GLES_ERROR();
    name = 0;
}

// Tells the driver the listed attachments of the bound framebuffer need not
// be kept.
void DiscardAttachments(const VantuDisplaySurfaceGLES* surface, GLenum target, const GLenum* attachments, int count)
{
    // Only a surface above OpenGL ES 2 with the invalidate entry loaded makes the call; otherwise
    // the contents are left alone. Discarding is a hint that saves memory traffic, so skipping it
    // does not change the picture.
    if (IsES3(surface) && gGles.invalidateFramebuffer != nullptr)
        gGles.invalidateFramebuffer(target, count, attachments);
    CHECK_GLES_ERROR();
}

PlayerSurfaceSize RenderSize(const VantuDisplaySurfaceGLES* surface)
{
    // Carries the surface's own sample count, unlike the system size, which is single-sampled
    // because multisampling is resolved before the image gets there.
    return {(int32_t)surface->renderWidth, (int32_t)surface->renderHeight, surface->sampleCount, 1};
}

PlayerSurfaceSize SystemSize(const VantuDisplaySurfaceGLES* surface)
{
    return {(int32_t)surface->systemWidth, (int32_t)surface->systemHeight, 1, 1};
}
}  // namespace

void CheckGLESError(const char* file, int line)
{
    // Reading the error also clears it. The error may stem from any GL call since the last check,
    // so the reported file and line name the check, not necessarily the failing call. An invalid
    // operation, 0x0502, prints as "0x0502".
    const GLenum error = gGles.glGetError != nullptr ? gGles.glGetError() : GL_NO_ERROR;
    if (error != GL_NO_ERROR)
        PrintConsole("OpenGLES error 0x%04X in %s:%i\n", error, file, line);
}

// Fills the shell's capability flags for the selected API. It needs the entry table loaded and a
// current context, since the extension string is read from the driver.
void InitRenderingGLES()
{
    ShellState& shell = GetShellState();
    const int api = shell.selectedRenderingAPI;
    VANTU_ASSERT_MSG(api == apiOpenGLES2 || api == apiOpenGLES3, "api == apiOpenGLES2 || api == apiOpenGLES3");
    if (api == apiOpenGLES3)
    {
        // These three features are core in OpenGL ES 3, so no extension is looked up.
        shell.discardSupported = shell.msaaSupported = shell.packedDepthStencilSupported = true;
        return;
    }
    // A missing entry or a null string makes every lookup below false, which leaves all three
    // flags off.
    const char* extensions = gGles.glGetString != nullptr ? (const char*)gGles.glGetString(GL_EXTENSIONS) : nullptr;
    auto has = [extensions](const char* name)
    { return extensions != nullptr && std::strstr(extensions, name) != nullptr; };
    shell.discardSupported = has("GL_EXT_discard_framebuffer");
    // Multisampling needs both the storage and the resolve entry: without
    // them no multisampled framebuffer would get storage, so the surfaces
    // keep a sample count of 0 instead.
    shell.msaaSupported = has("GL_APPLE_framebuffer_multisample") && gGles.renderbufferStorageMultisample != nullptr &&
                          gGlesExt.resolveMultisampleFramebuffer != nullptr;
    shell.packedDepthStencilSupported = has("GL_OES_packed_depth_stencil");
}

void CreateSystemSurfaceGLES(VantuDisplaySurfaceGLES* surface)
{
    // Clearing old objects first lets the function be called again after a resize without leaking
    // names.
    DestroySystemSurfaceGLES(surface);
    // This format is read later for the multisampled colour storage and the engine's colour
    // buffers, so the system surface has to be created before them.
    surface->colorFormat = GL_RGBA8;
    gGles.glGenRenderbuffers(1, &surface->systemColorRenderbuffer);
    gGles.glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    StorageFromDrawable(surface);
    gGles.glGenFramebuffers(1, &surface->systemFramebuffer);
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, surface->systemFramebuffer);
    gGles.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                    surface->systemColorRenderbuffer);
    CHECK_GLES_ERROR();
}

void DestroySystemSurfaceGLES(VantuDisplaySurfaceGLES* surface)
{
    // A null entry means the GL functions are not loaded, so there is nothing that could be
    // deleted. With a target or multisampled framebuffer still alive, the depth buffer is left for
    // DestroyDepthSurfaceGLES.
    if (gGles.glBindRenderbuffer == nullptr)
        return;
    // Both bindings are dropped before the objects go, so neither stays bound while it is being
    // deleted.
    gGles.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    DeleteRenderbuffer(surface->systemColorRenderbuffer);
    // The depth buffer hangs on the system framebuffer when nothing else exists.
    if (surface->targetFramebuffer == 0 && surface->msaaFramebuffer == 0)
        DeleteRenderbuffer(surface->depthRenderbuffer);
    DeleteFramebuffer(surface->systemFramebuffer);
}

void CreateTargetSurfaceGLES(VantuDisplaySurfaceGLES* surface)
{
    DestroyTargetSurfaceGLES(surface);
    // An intermediate target exists only when it is needed. Rendering at 960 by 540 for a 1920 by
    // 1080 screen creates one to be scaled up; at 1920 by 1080 without a texture cache none is
    // made, and drawing goes straight to the system framebuffer or through the multisampled one.
    if (surface->renderWidth != surface->systemWidth || surface->renderHeight != surface->systemHeight ||
        surface->useTextureCache)
    {
        // A target backed by a pixel buffer, when a cache can be had; the
        // buffer then holds each rendered frame when it is locked.
        if (surface->useTextureCache)
            surface->textureCache = VantuCreateVideoTextureCache();
        // Stays null when no cache was asked for or could be made, or when the target could not be
        // created. Each of these cases falls back to the plain texture below.
        VideoTexture::CacheTexture* cacheTexture = nullptr;
        if (surface->textureCache != nullptr)
        {
            VideoTexture::PixelBuffer* buffer = nullptr;
            cacheTexture = VantuCreateVideoTarget(static_cast<VideoTexture::TextureCache*>(surface->textureCache),
                                                  (int)surface->renderWidth, (int)surface->renderHeight, &buffer);
            surface->pixelBuffer = buffer;
            surface->textureCacheTexture = cacheTexture;
        }
        if (cacheTexture != nullptr)
        {
            surface->targetColorTexture = GetGLTextureFromCVTextureCache(cacheTexture);
        }
        else
        {
            gGles.glGenTextures(1, &surface->targetColorTexture);
            gGles.glBindTexture(GL_TEXTURE_2D, surface->targetColorTexture);
            // Linear filtering smooths the scaling to screen size. The non-mipmap minification
            // filter and edge clamping are also what OpenGL ES 2 requires for a texture whose
            // sides are not powers of two.
            gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            gGles.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)surface->renderWidth, (GLsizei)surface->renderHeight,
                               0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        gGles.glGenFramebuffers(1, &surface->targetFramebuffer);
        gGles.glBindFramebuffer(GL_FRAMEBUFFER, surface->targetFramebuffer);
        gGles.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->targetColorTexture,
                                     0);
        gGles.glBindTexture(GL_TEXTURE_2D, 0);
        CHECK_GLES_ERROR();
    }
    // Multisampling is independent of the target: it may sit in front of the target or directly in
    // front of the system framebuffer. A sample count of 0 or 1 creates nothing here.
    if (GetShellState().msaaSupported && surface->sampleCount > 1)
    {
        gGles.glGenRenderbuffers(1, &surface->msaaColorRenderbuffer);
        gGles.glBindRenderbuffer(GL_RENDERBUFFER, surface->msaaColorRenderbuffer);
        gGles.glGenFramebuffers(1, &surface->msaaFramebuffer);
        gGles.glBindFramebuffer(GL_FRAMEBUFFER, surface->msaaFramebuffer);
        MultisampledStorage(surface, surface->colorFormat);
        gGles.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                        surface->msaaColorRenderbuffer);
        CHECK_GLES_ERROR();
    }
}

void DestroyTargetSurfaceGLES(VantuDisplaySurfaceGLES* surface)
{
    // Leaves at once when the GL entries are not loaded. Otherwise every member is checked or
    // zeroed, so a surface that never had a target passes through unharmed.
    if (gGles.glDeleteTextures == nullptr)
        return;
    // A cache texture's name is the cache's: released, not deleted.
    if (surface->targetColorTexture != 0 && surface->textureCacheTexture == nullptr)
        gGles.glDeleteTextures(1, &surface->targetColorTexture);
    // Cleared for a cache texture too, since PreparePresentGLES takes a nonzero name to mean there
    // is a target to blit.
    surface->targetColorTexture = 0;
    // The texture and pixel buffer are released before the cache they were created from.
    if (surface->textureCacheTexture != nullptr)
        static_cast<VideoTexture::CacheTexture*>(surface->textureCacheTexture)->Release();
    if (surface->pixelBuffer != nullptr)
        static_cast<VideoTexture::PixelBuffer*>(surface->pixelBuffer)->Release();
    if (surface->textureCache != nullptr)
        static_cast<VideoTexture::TextureCache*>(surface->textureCache)->Release();
    surface->textureCacheTexture = nullptr;
    surface->pixelBuffer = nullptr;
    surface->textureCache = nullptr;
    DeleteFramebuffer(surface->targetFramebuffer);
    DeleteRenderbuffer(surface->msaaColorRenderbuffer);
    DeleteFramebuffer(surface->msaaFramebuffer);
}

void CreateDepthSurfaceGLES(VantuDisplaySurfaceGLES* surface)
{
    DestroyDepthSurfaceGLES(surface);
    // Leaves the depth name at 0, which CreateEngineBuffersGLES reads as "no depth buffer".
    if (surface->noDepthAndStencil)
        return;
    const ShellState& shell = GetShellState();
    // The packed format puts depth and stencil in one buffer; without it the surface has depth
    // only and no stencil.
    surface->depthFormat = shell.packedDepthStencilSupported ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    gGles.glGenRenderbuffers(1, &surface->depthRenderbuffer);
    gGles.glBindRenderbuffer(GL_RENDERBUFFER, surface->depthRenderbuffer);
    // This test mirrors the one in CreateTargetSurfaceGLES. The two must agree, because a
    // framebuffer mixing single-sampled depth with multisampled colour is incomplete.
    if (!shell.msaaSupported || surface->sampleCount <= 1)
        gGles.glRenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, (GLsizei)surface->renderWidth,
                                    (GLsizei)surface->renderHeight);
    else
        MultisampledStorage(surface, surface->depthFormat);
    // Depth belongs on the framebuffer that is actually drawn into: multisampled first, then
    // target, then system. The target surface must therefore exist by now, or depth would end up
    // on the wrong one.
    const uint32_t framebuffer = surface->msaaFramebuffer != 0     ? surface->msaaFramebuffer
                                 : surface->targetFramebuffer != 0 ? surface->targetFramebuffer
                                                                   : surface->systemFramebuffer;
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gGles.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer);
    // The same renderbuffer is attached a second time, because stencil has its own attachment
    // point even when the storage is shared.
    if (shell.packedDepthStencilSupported)
        gGles.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                        surface->depthRenderbuffer);
    CHECK_GLES_ERROR();
}

void DestroyDepthSurfaceGLES(VantuDisplaySurfaceGLES* surface)
{
    if (gGles.glDeleteRenderbuffers != nullptr)
        DeleteRenderbuffer(surface->depthRenderbuffer);
}

// Wraps the GL names in render surfaces the engine can bind. It must run again after any of the GL
// objects is recreated, since the wrappers are built from their current names.
void CreateEngineBuffersGLES(VantuDisplaySurfaceGLES* surface)
{
    // Starts from the direct case, drawing into the system framebuffer. The branches below replace
    // these values when a multisampled or target framebuffer exists.
    uint32_t framebuffer = surface->systemFramebuffer;
    uint32_t texture = 0;
    uint32_t renderbuffer = surface->systemColorRenderbuffer;
    // Multisampling wins over the target because the target only receives the resolved image.
    // Colour is then a renderbuffer and the texture name stays 0; in the target case it is the
    // other way round.
    if (surface->msaaFramebuffer != 0)
    {
        framebuffer = surface->msaaFramebuffer;
        renderbuffer = surface->msaaColorRenderbuffer;
    }
    else if (surface->targetFramebuffer != 0)
    {
        framebuffer = surface->targetFramebuffer;
        texture = surface->targetColorTexture;
        renderbuffer = 0;
    }
    const PlayerSurfaceSize renderSize = RenderSize(surface);
    // The present handle goes in and the returned one is stored, so the result must not be
    // dropped.
    surface->renderColorBuffer = PlayerCreateRenderSurfaceGLES(surface->renderColorBuffer, 1, texture, renderbuffer,
                                                               surface->colorFormat, renderSize);
    // Without a depth renderbuffer the engine still gets a depth surface, so the resolve call
    // below has a colour and depth pair.
    if (surface->depthRenderbuffer != 0)
        surface->renderDepthBuffer = PlayerCreateRenderSurfaceGLES(
            surface->renderDepthBuffer, 0, 0, surface->depthRenderbuffer, surface->depthFormat, renderSize);
    else
        surface->renderDepthBuffer = PlayerCreateRenderSurface(surface->api, surface->renderDepthBuffer, 0, renderSize);
    PlayerResolveSurfaceGLES(surface->renderColorBuffer, surface->renderDepthBuffer, framebuffer);

    // Separate system surfaces are needed only when drawing happens elsewhere. Otherwise the
    // render surfaces already describe the system framebuffer, and the system pair is cleared.
    if (surface->msaaFramebuffer != 0 || surface->targetFramebuffer != 0)
    {
        const PlayerSurfaceSize systemSize = SystemSize(surface);
        surface->systemColorBuffer = PlayerCreateRenderSurfaceGLES(
            surface->systemColorBuffer, 1, 0, surface->systemColorRenderbuffer, surface->colorFormat, systemSize);
        surface->systemDepthBuffer = PlayerCreateRenderSurface(surface->api, surface->systemDepthBuffer, 0, systemSize);
        PlayerResolveSurfaceGLES(surface->systemColorBuffer, surface->systemDepthBuffer, surface->systemFramebuffer);
    }
    else
    {
        PlayerDestroyRenderSurface(surface->api, surface->systemColorBuffer);
        PlayerDestroyRenderSurface(surface->api, surface->systemDepthBuffer);
        surface->systemColorBuffer = nullptr;
        surface->systemDepthBuffer = nullptr;
    }
}

void DestroyEngineBuffersGLES(VantuDisplaySurfaceGLES* surface)
{
    // Holds the addresses of the members rather than their values, so setting a buffer to null in
    // the loop reaches the surface itself.
    RenderSurfaceBase** buffers[] = {&surface->renderColorBuffer, &surface->renderDepthBuffer,
                                     &surface->systemColorBuffer, &surface->systemDepthBuffer};
    for (RenderSurfaceBase** buffer : buffers)
    {
        if (*buffer != nullptr)
            PlayerDestroyRenderSurface(surface->api, *buffer);
        *buffer = nullptr;
    }
}

// Moves the finished frame to the system framebuffer in a fixed order: resolve the samples, take a
// screenshot, scale the target up, then discard what is no longer needed. Discarding earlier would
// throw away pixels a later step still reads.
void PreparePresentGLES(VantuDisplaySurfaceGLES* surface)
{
    const ShellState& shell = GetShellState();
    const bool es3 = IsES3(surface);
    if (shell.msaaSupported && surface->sampleCount > 1 && surface->msaaFramebuffer != 0)
    {
        // The resolve lands in the target if there is one, otherwise directly in the system
        // framebuffer.
        const uint32_t draw = surface->targetFramebuffer != 0 ? surface->targetFramebuffer : surface->systemFramebuffer;
        gGles.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
        gGles.glBindFramebuffer(GL_READ_FRAMEBUFFER, surface->msaaFramebuffer);
        const GLenum depthStencil[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        // Only colour is resolved, so depth and stencil can be dropped before the copy.
        DiscardAttachments(surface, GL_READ_FRAMEBUFFER, depthStencil, 2);
        // Source and destination rectangles are identical because a multisampled blit cannot
        // scale. Scaling is left to the target's blit further down.
        if (es3 && gGles.blitFramebuffer != nullptr)
            gGles.blitFramebuffer(0, 0, (GLint)surface->renderWidth, (GLint)surface->renderHeight, 0, 0,
                                  (GLint)surface->renderWidth, (GLint)surface->renderHeight, 0x4000, 0x2600);
        else if (gGlesExt.resolveMultisampleFramebuffer != nullptr)
            gGlesExt.resolveMultisampleFramebuffer();
        CHECK_GLES_ERROR();
    }

    // Sits after the resolve, so the capture reads a single-sampled image, and before the scaling,
    // so a target is captured at render size.
    if (surface->screenshotAllowed && PlayerHasPendingScreenshot())
    {
        gGles.glBindFramebuffer(
            GL_FRAMEBUFFER, surface->targetFramebuffer != 0 ? surface->targetFramebuffer : surface->systemFramebuffer);
        PlayerCaptureScreenshot();
    }

    if (surface->targetColorTexture != 0)
    {
        // CreateEngineBuffersGLES makes this pair whenever a target exists, so it must have run
        // since the target was created.
        VANTU_ASSERT_MSG(surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0,
                         "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        PlayerSetBackBufferGLES(surface->systemColorBuffer, surface->systemDepthBuffer);
        PlayerPreparePresentGLES(surface->systemColorBuffer, surface->systemDepthBuffer);
        // Stretches the target over the screen. With a 960 by 540 target and a 1920 by 1080 system
        // size, each side doubles.
        PlayerBlitToBackBufferGLES(surface->targetColorTexture, (int)surface->renderWidth, (int)surface->renderHeight,
                                   (int)surface->systemWidth, (int)surface->systemHeight);
    }

    if (shell.discardSupported)
    {
        const GLenum all[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (surface->msaaFramebuffer != 0)
            DiscardAttachments(surface, GL_READ_FRAMEBUFFER, all, 3);
        if (surface->targetFramebuffer != 0)
        {
            gGles.glBindFramebuffer(GL_FRAMEBUFFER, surface->targetFramebuffer);
            DiscardAttachments(surface, GL_FRAMEBUFFER, all, 3);
        }
        gGles.glBindFramebuffer(GL_FRAMEBUFFER, surface->systemFramebuffer);
        // Starting at the second entry spares the colour attachment, which PresentGLES still has
        // to copy; only depth and stencil go.
        DiscardAttachments(surface, GL_FRAMEBUFFER, all + 1, 2);
    }
    NotifyFrameResolved();
}

bool PresentGLES(VantuDisplaySurfaceGLES* surface)
{
    // False means nothing was shown, either for lack of a context or because the system surface
    // has not been created or was destroyed.
    if (surface->context == nullptr || surface->systemColorRenderbuffer == 0)
        return false;
    gGles.glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    // The host's drawable takes what the layer would show: the system
    // colour buffer, copied to the window's (or pbuffer's) own framebuffer.
    if (gGles.blitFramebuffer != nullptr)
    {
        // Reading and drawing are bound separately: the system framebuffer is the source and
        // framebuffer 0, the host's own, the destination. The copy is one to one, so nearest
        // filtering loses nothing.
        gGles.glBindFramebuffer(GL_READ_FRAMEBUFFER, surface->systemFramebuffer);
        gGles.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gGles.blitFramebuffer(0, 0, (GLint)surface->systemWidth, (GLint)surface->systemHeight, 0, 0,
                              (GLint)surface->systemWidth, (GLint)surface->systemHeight, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
        // Binds the system framebuffer for both reading and drawing again, so later drawing does
        // not land in the host's framebuffer.
        gGles.glBindFramebuffer(GL_FRAMEBUFFER, surface->systemFramebuffer);
        CHECK_GLES_ERROR();
    }
    return true;
}
