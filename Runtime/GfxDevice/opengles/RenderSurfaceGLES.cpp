#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/TextureIdMap.h"

namespace
{
const uint32_t kDepthStencilOES = 0x84F9;
const uint32_t kColorEXT = 0x1800;
const uint32_t kDepthEXT = 0x1801;
const uint32_t kStencilEXT = 0x1802;
const uint32_t kTextureObjectLabel = 0x1702;
const uint32_t kRenderbufferObjectLabel = 0x8D41;
const uint32_t kFramebufferObjectLabel = 0x8D40;
const size_t kSetupCompareBytes = offsetof(GfxRenderTargetSetup, flags);

// What the framebuffer cache tells setups apart by.
struct FramebufferKey
{
    int32_t colorCount;
    RenderSurfaceHandle color[GfxRenderTargetSetup::kMaxColorTargets];
    RenderSurfaceHandle depth;
    int32_t mipLevel;
    int32_t cubemapFace;

    explicit FramebufferKey(const GfxRenderTargetSetup& setup)
        : colorCount(std::clamp<int32_t>(setup.colorCount, 0, GfxRenderTargetSetup::kMaxColorTargets)),
          color{},
          depth(setup.depth),
          mipLevel(setup.mipLevel),
          cubemapFace(setup.cubemapFace)
    {
        for (int i = 0; i < colorCount; ++i)
            color[i] = setup.color[i];
        // The back buffer has no mip levels or faces: whatever a setup of its
        // surfaces says of them, it is the one framebuffer already known.
        if (OnlyBackBuffer())
        {
            mipLevel = 0;
            cubemapFace = -1;
        }
    }

    bool OnlyBackBuffer() const
    {
        bool any = depth != nullptr;
        if (depth != nullptr && !depth->backBuffer)
            return false;
        for (int i = 0; i < colorCount; ++i)
        {
            if (color[i] == nullptr)
                continue;
            if (!color[i]->backBuffer)
                return false;
            any = true;
        }
        return any;
    }

    bool operator<(const FramebufferKey& other) const
    {
        if (colorCount != other.colorCount)
            return uint32_t(colorCount) < uint32_t(other.colorCount);
        for (int i = 0; i < colorCount; ++i)
        {
            if (color[i] != other.color[i])
                return std::less<RenderSurfaceHandle>()(color[i], other.color[i]);
        }
        if (depth != other.depth)
            return std::less<RenderSurfaceHandle>()(depth, other.depth);
        if (mipLevel != other.mipLevel)
            return uint32_t(mipLevel) < uint32_t(other.mipLevel);
        return uint32_t(cubemapFace) < uint32_t(other.cubemapFace);
    }

    bool Uses(RenderSurfaceHandle surface) const
    {
        if (surface == nullptr)
            return false;
        if (depth == surface)
            return true;
        for (int i = 0; i < colorCount; ++i)
        {
            if (color[i] == surface)
                return true;
        }
        return false;
    }
};

typedef std::map<FramebufferKey, uint32_t> FramebufferCache;

struct RenderTargetState
{
    GfxRenderTargetSetup pending;
    GfxRenderTargetSetup bound;
    bool isBound = true;
    uint32_t pendingFramebuffer = 0;
    uint32_t boundFramebuffer = 0;
    FramebufferCache cache;
    // Framebuffers the shell registered for its own surfaces: forgotten with
    // them, never detached or deleted here.
    std::set<uint32_t> shellFramebuffers;
    RenderSurfaceGLES backColor;
    RenderSurfaceGLES backDepth;
    GfxRenderTargetSetup backSetup;
    int pendingViewport[4] = {0, 0, 0, 0};
    int sentViewport[4] = {0, 0, 0, 0};
    int pendingScissor[4] = {0, 0, 0, 0};
    int sentScissor[4] = {0, 0, 0, 0};
    RenderTargetClearHookGLES clearHook = nullptr;
};

RenderTargetState* s_State = nullptr;

RenderTargetState& State()
{
    if (s_State == nullptr)
        s_State = VANTU_NEW(RenderTargetState, kMemGfxDevice);
    return *s_State;
}

bool IsPlaceholder(const RenderSurfaceBase* surface)
{
    return surface != nullptr && (surface->flags & kSurfacePlaceholder) != 0;
}

bool SetupUses(const GfxRenderTargetSetup& setup, RenderSurfaceHandle surface)
{
    return FramebufferKey(setup).Uses(surface);
}

void TargetSize(const GfxRenderTargetSetup& setup, int* width, int* height)
{
    RenderSurfaceHandle first = setup.color[0] != nullptr ? setup.color[0] : setup.depth;
    *width = first != nullptr ? first->width : 0;
    *height = first != nullptr ? first->height : 0;
}

GLint CurrentFramebuffer()
{
    GLint name = 0;
    gGles.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
}

bool IsFloatInternalFormat(uint32_t format)
{
    switch (format)
    {
        case GL_R16F:
        case GL_RG16F:
        case GL_RGB16F:
        case GL_RGBA16F:
        case GL_R32F:
        case GL_RG32F:
        case GL_RGB32F:
        case GL_RGBA32F:
            return true;
        default:
            return false;
    }
}

bool HasStencil(const RenderSurfaceGLES* depth)
{
    if (!GetGraphicsCaps().hasPackedDepthStencil)
        return false;
    return depth->internalFormat == kDepthStencilOES || depth->internalFormat == GL_DEPTH24_STENCIL8 ||
           depth->internalFormat == GL_DEPTH32F_STENCIL8;
}

void ReadLabel(const RenderSurfaceGLES* surface, char* label, GLsizei size)
{
    label[0] = '\0';
    GLsizei length = 0;
    if (surface->textureID != 0)
        gGlesExt.getObjectLabel(kTextureObjectLabel, FindGLTextureName(surface->textureID), size, &length, label);
    else
        gGlesExt.getObjectLabel(kRenderbufferObjectLabel, surface->renderbuffer, size, &length, label);
    label[std::clamp<GLsizei>(length, 0, size - 1)] = '\0';
}

// A framebuffer takes the label its attachments share.
void LabelFramebuffer(uint32_t framebuffer, const GfxRenderTargetSetup& setup)
{
    if (!GetGraphicsCapsGLES().hasDebugLabels || gGlesExt.getObjectLabel == nullptr || gGlesExt.labelObject == nullptr)
        return;
    char common[129] = {};
    char label[129];
    bool haveLabel = false;
    // False as soon as one attachment's label differs from the others'.
    auto agrees = [&](const RenderSurfaceGLES* surface)
    {
        if (surface == nullptr || IsPlaceholder(surface))
            return true;
        ReadLabel(surface, label, sizeof(label) - 1);
        if (haveLabel)
            return std::strcmp(common, label) == 0;
        std::memcpy(common, label, sizeof(label));
        haveLabel = true;
        return true;
    };
    int count = std::clamp<int32_t>(setup.colorCount, 0, GfxRenderTargetSetup::kMaxColorTargets);
    for (int i = 0; i < count; ++i)
    {
        if (!agrees(ToSurfaceGLES(setup.color[i])))
            return;
    }
    if (!agrees(ToSurfaceGLES(setup.depth)))
        return;
    if (haveLabel && common[0] != '\0')
        gGlesExt.labelObject(kFramebufferObjectLabel, framebuffer, 0, common);
}

void AttachSetup(const GfxRenderTargetSetup& setup)
{
    const GraphicsCapsGLES& capsGLES = GetGraphicsCapsGLES();
    int count = std::clamp<int32_t>(setup.colorCount, 0, GfxRenderTargetSetup::kMaxColorTargets);
    for (int i = 0; i < count; ++i)
    {
        const RenderSurfaceGLES* surface = ToSurfaceGLES(setup.color[i]);
        if (surface == nullptr || IsPlaceholder(surface))
            continue;
        GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
        uint32_t name = surface->textureID != 0 ? FindGLTextureName(surface->textureID) : 0;
        if (name != 0 && surface->internalFormat != 0)
        {
            if (surface->dimension == 4)
            {
                int face = std::clamp<int32_t>(setup.cubemapFace, 0, 5);
                gGles.glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, name,
                                             setup.mipLevel);
            }
            else if (surface->samples > 1 && capsGLES.hasMultisampledRenderToTexture &&
                     gGlesExt.framebufferTexture2DMultisample != nullptr)
            {
                gGlesExt.framebufferTexture2DMultisample(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, name,
                                                         setup.mipLevel, surface->samples);
            }
            else
            {
                gGles.glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, name, setup.mipLevel);
            }
        }
        else if (surface->renderbuffer != 0)
        {
            gGles.glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, surface->renderbuffer);
        }
    }

    const RenderSurfaceGLES* depth = ToSurfaceGLES(setup.depth);
    if (depth == nullptr || IsPlaceholder(depth))
        return;
    bool stencil = HasStencil(depth);
    uint32_t name = depth->textureID != 0 ? FindGLTextureName(depth->textureID) : 0;
    if (name != 0)
    {
        gGles.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, name, 0);
        gGles.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                                     GetGraphicsCaps().hasDepthStencilCube && stencil ? name : 0, 0);
    }
    else if (depth->renderbuffer != 0)
    {
        gGles.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
        gGles.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                        stencil ? depth->renderbuffer : 0);
    }
}

void ApplyRenderTargetSetup(const GfxRenderTargetSetup& setup)
{
    RenderTargetState& state = State();
    if (&state.bound != &setup)
        state.bound = setup;
    state.boundFramebuffer = state.pendingFramebuffer;
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, state.boundFramebuffer);
    const GraphicsCapsGLES& capsGLES = GetGraphicsCapsGLES();
    bool defaultFramebuffer = state.boundFramebuffer == 0;
    if (capsGLES.hasDrawBuffers && gGles.drawBuffers != nullptr &&
        !(defaultFramebuffer && !capsGLES.hasDrawBuffersOnDefaultFramebuffer))
    {
        GLenum list[GfxRenderTargetSetup::kMaxColorTargets];
        int count = std::clamp<int32_t>(setup.colorCount, 0, GfxRenderTargetSetup::kMaxColorTargets);
        for (int i = 0; i < count; ++i)
        {
            if (defaultFramebuffer)
                list[i] = GL_BACK;
            else
                list[i] = IsPlaceholder(setup.color[i]) ? GL_NONE : GL_COLOR_ATTACHMENT0 + i;
        }
        if (count > 0)
            gGles.drawBuffers(count, list);
    }
    FlushViewportGLES();
    FlushScissorGLES();
}

void ClearBoundTarget(uint32_t flags)
{
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    RenderTargetState& state = State();
    if (state.clearHook != nullptr)
    {
        state.clearHook(flags, black, 1.0f, 0);
        return;
    }
    GLbitfield mask = 0;
    if (flags & 1)
    {
        gGles.glClearColor(black[0], black[1], black[2], black[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & 2)
    {
        gGles.glClearDepthf(1.0f);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & 4)
    {
        gGles.glClearStencil(0);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    gGles.glClear(mask);
}

void SendRectIfChanged(const int pending[4], int sent[4], void (*send)(GLint, GLint, GLsizei, GLsizei))
{
    if (std::memcmp(pending, sent, sizeof(int) * 4) == 0)
        return;
    std::memcpy(sent, pending, sizeof(int) * 4);
    send(pending[0], pending[1], pending[2], pending[3]);
}

void ForgetRenderSurface(RenderSurfaceHandle surface)
{
    RenderTargetState& state = State();
    GLint saved = CurrentFramebuffer();
    for (FramebufferCache::iterator it = state.cache.begin(); it != state.cache.end();)
    {
        if (!it->first.Uses(surface) || it->second == 0)
        {
            ++it;
            continue;
        }
        uint32_t name = it->second;
        if (state.shellFramebuffers.count(name) != 0)
        {
            // The shell deletes it with the surface, and GL may hand the name out again.
            state.shellFramebuffers.erase(name);
            it = state.cache.erase(it);
            continue;
        }
        gGles.glBindFramebuffer(GL_FRAMEBUFFER, name);
        for (int i = 0; i < it->first.colorCount; ++i)
            gGles.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
        if (it->first.depth != nullptr)
        {
            gGles.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            gGles.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        gGles.glBindFramebuffer(GL_FRAMEBUFFER, uint32_t(saved) == name ? 0 : uint32_t(saved));
        if (uint32_t(saved) == name)
            saved = 0;
        gGles.glDeleteFramebuffers(1, &name);
        it = state.cache.erase(it);
    }

    if (SetupUses(state.pending, surface))
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        bool alsoBound = SetupUses(state.bound, surface);
        SetPendingRenderTargets(state.backSetup);
        if (alsoBound)
            BindPendingRenderTargets();
    }
    else if (SetupUses(state.bound, surface))
    {
        ApplyRenderTargetSetup(state.pending);
    }
}

bool NeedsResolveCopy(const RenderSurfaceGLES* source, const RenderSurfaceGLES* destination)
{
    bool multisampled;
    if (source->backBuffer)
    {
        GLint sampleBuffers = 0;
        gGles.glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
        multisampled = sampleBuffers > 0;
    }
    else
    {
        multisampled = source->samples > 1;
    }
    if (GetGraphicsCapsGLES().hasBlitFramebuffer &&
        IsFloatInternalFormat(source->internalFormat) != IsFloatInternalFormat(destination->internalFormat))
        return true;
    return multisampled;
}

void ResolveIntoSurface(RenderSurfaceHandle destination)
{
    const GraphicsCapsGLES& capsGLES = GetGraphicsCapsGLES();
    bool blit = capsGLES.hasBlitFramebuffer && gGles.blitFramebuffer != nullptr;
    bool apple = capsGLES.hasAppleMultisample && gGlesExt.resolveMultisampleFramebuffer != nullptr;
    if (!blit && !apple)
        return;
    RenderTargetState& state = State();
    if (state.bound.depthStoreAction != 0)
    {
        DiscardAttachmentsGLES(0, true);
        state.bound.depthStoreAction = 0;
    }
    uint32_t target = GetFramebufferForColor(destination);
    gGles.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    gGles.glBindFramebuffer(GL_READ_FRAMEBUFFER, state.boundFramebuffer);
    if (blit)
        gGles.blitFramebuffer(0, 0, destination->width, destination->height, 0, 0, destination->width,
                              destination->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    else
        gGlesExt.resolveMultisampleFramebuffer();
    DiscardStoredAttachmentsGLES();
}

// A single-sample copy of the bound colour target, bound for reading.
RenderSurfaceGLES* ResolveToTemporarySurface(const RenderSurfaceGLES* source)
{
    GfxDevice* device = GetRealGfxDevice();
    TextureID texture = device != nullptr ? device->CreateTextureID() : 0;
    if (texture == 0)
        return nullptr;
    RenderSurfaceGLES* temporary =
        CreateRenderSurfaceGLES(true, 2, texture, 0, source->internalFormat, 0, source->width, source->height, 1);
    SetTextureGLES(GetDeviceTextureUnitsGLES(), 0, texture, 2);
    AllocateRenderTextureStorage(2, temporary->internalFormat, temporary->width, temporary->height, false);
    ResolveIntoSurface(temporary);
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, GetFramebufferForColor(temporary));
    return temporary;
}

void DestroyTemporarySurface(RenderSurfaceGLES* temporary)
{
    if (temporary == nullptr)
        return;
    RenderSurfaceHandle handle = temporary;
    TextureID texture = temporary->textureID;
    DestroyRenderSurfaceGLES(&handle);
    if (GfxDevice* device = GetRealGfxDevice())
        device->FreeTextureID(texture);
}
}  // namespace

RenderSurfaceGLES* ToSurfaceGLES(RenderSurfaceHandle surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}

void SetRenderTargetClearHookGLES(RenderTargetClearHookGLES hook)
{
    State().clearHook = hook;
}

void MakeRenderTargetSetup(GfxRenderTargetSetup& setup, RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    setup = GfxRenderTargetSetup();
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
}

void InitBackBufferSurfacesGLES(RenderSurfaceHandle* color, RenderSurfaceHandle* depth)
{
    RenderTargetState& state = State();
    state.backColor = RenderSurfaceGLES();
    state.backDepth = RenderSurfaceGLES();
    state.backColor.samples = 1;
    state.backDepth.samples = 1;
    state.backColor.backBuffer = true;
    state.backDepth.backBuffer = true;
    state.backColor.colorSurface = true;
    state.backDepth.colorSurface = false;
    MakeRenderTargetSetup(state.backSetup, &state.backColor, &state.backDepth);
    state.cache[FramebufferKey(state.backSetup)] = 0;
    state.pending = state.backSetup;
    state.bound = state.backSetup;
    state.pendingFramebuffer = 0;
    state.boundFramebuffer = 0;
    state.isBound = true;
    if (color != nullptr)
        *color = &state.backColor;
    if (depth != nullptr)
        *depth = &state.backDepth;
}

RenderSurfaceGLES* GetBackBufferColorSurfaceGLES()
{
    return &State().backColor;
}

RenderSurfaceGLES* GetBackBufferDepthSurfaceGLES()
{
    return &State().backDepth;
}

GfxRenderTargetSetup& GetBackBufferSetupGLES()
{
    return State().backSetup;
}

void SetBackBufferSurfacesGLES(const RenderSurfaceGLES* color, const RenderSurfaceGLES* depth)
{
    RenderTargetState& state = State();
    if (color != nullptr)
        state.backColor = *color;
    if (depth != nullptr)
        state.backDepth = *depth;
    state.backColor.backBuffer = true;
    state.backDepth.backBuffer = true;
    GfxRenderTargetSetup shell;
    MakeRenderTargetSetup(shell, const_cast<RenderSurfaceGLES*>(color), const_cast<RenderSurfaceGLES*>(depth));
    uint32_t framebuffer = GetFramebufferForSetup(shell);
    state.cache[FramebufferKey(state.backSetup)] = framebuffer;
    if (SetupUses(state.pending, &state.backColor) || SetupUses(state.pending, &state.backDepth))
        state.pendingFramebuffer = framebuffer;
}

void SetFramebufferForSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth, uint32_t framebuffer)
{
    GfxRenderTargetSetup setup;
    MakeRenderTargetSetup(setup, color, depth);
    State().cache[FramebufferKey(setup)] = framebuffer;
    if (framebuffer != 0)
        State().shellFramebuffers.insert(framebuffer);
}

uint32_t GetFramebufferForSetup(const GfxRenderTargetSetup& setup)
{
    RenderTargetState& state = State();
    FramebufferKey key(setup);
    FramebufferCache::iterator found = state.cache.find(key);
    if (found != state.cache.end())
        return found->second;

    uint32_t framebuffer = 0;
    gGles.glGenFramebuffers(1, &framebuffer);
    state.shellFramebuffers.erase(framebuffer);
    GLint saved = CurrentFramebuffer();
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    AttachSetup(setup);
    GLenum status = gGles.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        // Made once per setup, so this is reported once per setup; drawing
        // into it goes nowhere.
        int width, height;
        TargetSize(setup, &width, &height);
        ErrorString(Format("OpenGL ES framebuffer incomplete (status 0x%04X, %d colour, %dx%d)", status, key.colorCount,
                           width, height));
    }
    LabelFramebuffer(framebuffer, setup);
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, uint32_t(saved));
    state.cache[key] = framebuffer;
    return framebuffer;
}

uint32_t GetFramebufferForColor(RenderSurfaceHandle surface)
{
    GfxRenderTargetSetup setup;
    MakeRenderTargetSetup(setup, surface, nullptr);
    return GetFramebufferForSetup(setup);
}

uint32_t GetFramebufferForDepth(RenderSurfaceHandle surface)
{
    GfxRenderTargetSetup setup;
    MakeRenderTargetSetup(setup, nullptr, surface);
    return GetFramebufferForSetup(setup);
}

void ClearFramebufferCacheGLES()
{
    RenderTargetState& state = State();
    state.cache.clear();
    state.cache[FramebufferKey(state.backSetup)] = 0;
}

void SetRenderTargetsGLES(const GfxRenderTargetSetup& setup)
{
    RenderTargetState& state = State();
    if (std::memcmp(&setup, &state.pending, kSetupCompareBytes) == 0)
        return;
    if (GfxDevice* device = GetRealGfxDevice())
        device->GetFrameStats().renderTargetChanges += 1;
    SetPendingRenderTargets(setup);
}

void SetPendingRenderTargets(const GfxRenderTargetSetup& setup)
{
    RenderTargetState& state = State();
    DiscardStoredAttachmentsGLES();
    if (&state.pending != &setup)
        state.pending = setup;
    state.isBound = false;
    int width, height;
    TargetSize(setup, &width, &height);
    int rect[4] = {0, 0, width, height};
    std::memcpy(state.pendingViewport, rect, sizeof(rect));
    std::memcpy(state.pendingScissor, rect, sizeof(rect));
    state.pendingFramebuffer = GetFramebufferForSetup(state.pending);
}

void BindPendingRenderTargets()
{
    RenderTargetState& state = State();
    if (state.isBound)
        return;
    const RenderSurfaceGLES* previousColor = ToSurfaceGLES(state.bound.color[0]);
    ApplyRenderTargetSetup(state.pending);

    GfxRenderTargetSetup& bound = state.bound;
    if (bound.colorLoadAction[0] != 0 || bound.depthLoadAction != 0)
    {
        const GraphicsCapsGLES& capsGLES = GetGraphicsCapsGLES();
        bool color = bound.colorLoadAction[0] != 0;
        bool depth = bound.depthLoadAction != 0;
        if (capsGLES.discardOnBind)
            DiscardAttachmentsGLES(color ? 1u : 0u, depth);
        if (capsGLES.clearOnBind)
            ClearBoundTarget((color ? 1u : 0u) | (depth ? 6u : 0u));
        bound.colorLoadAction[0] = 0;
        bound.depthLoadAction = 0;
        state.pending.colorLoadAction[0] = 0;
        state.pending.depthLoadAction = 0;
        if (bound.color[0] != nullptr)
            bound.color[0]->loadAction = 0;
        if (bound.depth != nullptr)
            bound.depth->loadAction = 0;
    }

    if (previousColor != nullptr && (previousColor->flags & kSurfaceHasMipMaps) != 0 &&
        (previousColor->flags & kSurfaceGenerateMipMaps) != 0 && previousColor->textureID != 0)
    {
        SetTextureGLES(GetDeviceTextureUnitsGLES(), 0, previousColor->textureID, previousColor->dimension);
        gGles.glGenerateMipmap(GetGLTextureTarget(previousColor->dimension));
    }
    state.isBound = true;
}

bool IsRenderTargetBoundGLES()
{
    return State().isBound;
}

const GfxRenderTargetSetup& GetPendingRenderTargetsGLES()
{
    return State().pending;
}

const GfxRenderTargetSetup& GetBoundRenderTargetsGLES()
{
    return State().bound;
}

uint32_t GetBoundFramebufferGLES()
{
    return State().boundFramebuffer;
}

void SetPendingViewportGLES(const int rect[4])
{
    RenderTargetState& state = State();
    std::memcpy(state.pendingViewport, rect, sizeof(int) * 4);
    if (state.isBound)
        FlushViewportGLES();
}

void SetPendingScissorGLES(const int rect[4])
{
    RenderTargetState& state = State();
    std::memcpy(state.pendingScissor, rect, sizeof(int) * 4);
    if (state.isBound)
        FlushScissorGLES();
}

void FlushViewportGLES()
{
    RenderTargetState& state = State();
    SendRectIfChanged(state.pendingViewport, state.sentViewport, gGles.glViewport);
}

void FlushScissorGLES()
{
    RenderTargetState& state = State();
    SendRectIfChanged(state.pendingScissor, state.sentScissor, gGles.glScissor);
}

void GetPendingViewportGLES(int rect[4])
{
    std::memcpy(rect, State().pendingViewport, sizeof(int) * 4);
}

void ForgetSentViewportAndScissorGLES()
{
    RenderTargetState& state = State();
    std::memset(state.sentViewport, 0, sizeof(state.sentViewport));
    std::memset(state.sentScissor, 0, sizeof(state.sentScissor));
}

void DiscardAttachmentsGLES(uint32_t colorFlags, bool depthAndStencil)
{
    if (!GetGraphicsCapsGLES().hasDiscardFramebuffer || gGles.invalidateFramebuffer == nullptr)
        return;
    RenderTargetState& state = State();
    // The app shell binds its own framebuffers (the screen's surface, its
    // resolve targets) behind the device's tracking, and the two kinds name
    // their attachments apart: ask the context which one is bound.
    GLint bound = 0;
    gGles.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    bool defaultFramebuffer = bound == 0;
    GLenum list[GfxRenderTargetSetup::kMaxColorTargets + 2];
    int count = 0;
    int colorCount = std::clamp<int32_t>(state.bound.colorCount, 0, GfxRenderTargetSetup::kMaxColorTargets);
    for (int i = 0; i < colorCount; ++i)
    {
        if ((colorFlags & (1u << i)) == 0)
            continue;
        if (defaultFramebuffer)
        {
            list[count++] = kColorEXT;
            break;
        }
        list[count++] = GL_COLOR_ATTACHMENT0 + i;
    }
    if (depthAndStencil)
    {
        list[count++] = defaultFramebuffer ? kDepthEXT : GL_DEPTH_ATTACHMENT;
        list[count++] = defaultFramebuffer ? kStencilEXT : GL_STENCIL_ATTACHMENT;
    }
    if (count > 0)
        gGles.invalidateFramebuffer(GL_FRAMEBUFFER, count, list);
}

void DiscardStoredAttachmentsGLES()
{
    RenderTargetState& state = State();
    uint32_t colorFlags = 0;
    int colorCount = std::clamp<int32_t>(state.bound.colorCount, 0, GfxRenderTargetSetup::kMaxColorTargets);
    for (int i = 0; i < colorCount; ++i)
    {
        if (state.bound.colorStoreAction[i] != 0)
            colorFlags |= 1u << i;
    }
    bool depth = state.bound.depthStoreAction != 0;
    if (colorFlags != 0 || depth)
        DiscardAttachmentsGLES(colorFlags, depth);
}

void DiscardContentsGLES(RenderSurfaceHandle* surface)
{
    if (surface == nullptr || *surface == nullptr)
        return;
    RenderSurfaceHandle target = *surface;
    target->loadAction = 2;
    RenderTargetState& state = State();
    if (!GetGraphicsCapsGLES().hasDiscardFramebuffer)
        return;
    if (target == state.bound.color[0] && state.pending.colorCount != 0)
        state.bound.colorStoreAction[0] = 1;
    else if (target == state.bound.depth)
        state.bound.depthStoreAction = 1;
}

RenderSurfaceGLES* CreateRenderSurfaceGLES(bool color, int dimension, TextureID texture, uint32_t renderbuffer,
                                           uint32_t internalFormat, uint32_t flags, int width, int height, int samples)
{
    RenderSurfaceGLES* surface = VANTU_NEW(RenderSurfaceGLES, kMemGfxDevice);
    surface->colorSurface = color;
    surface->dimension = dimension;
    surface->width = width;
    surface->height = height;
    if (flags & kSurfacePlaceholder)
    {
        surface->textureID = 0;
        surface->samples = 1;
        surface->flags = kSurfacePlaceholder;
        return surface;
    }
    int maxSamples = std::max(GetGraphicsCapsGLES().maxSamples, 1);
    surface->samples = std::clamp(samples, 1, maxSamples);
    surface->textureID = texture;
    surface->flags = flags;
    surface->renderbuffer = renderbuffer;
    surface->internalFormat = internalFormat;
    if (texture != 0 && renderbuffer == 0)
        EnsureGLTextureName(texture);
    return surface;
}

namespace
{
void CreateRenderSurfaceStorage(RenderSurfaceGLES* surface)
{
    SetTextureGLES(GetDeviceTextureUnitsGLES(), 0, surface->textureID, surface->dimension);
    if (surface->textureID == 0)
    {
        if (surface->renderbuffer == 0)
            gGles.glGenRenderbuffers(1, &surface->renderbuffer);
        gGles.glBindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
        AllocateRenderbufferStorage(surface->internalFormat, surface->width, surface->height, surface->samples);
        return;
    }
    AllocateRenderTextureStorage(surface->dimension, surface->internalFormat, surface->width, surface->height,
                                 (surface->flags & kSurfaceHasMipMaps) != 0);
    if (surface->dimension == 2)
    {
        gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}
}  // namespace

RenderSurfaceHandle CreateRenderColorSurfaceGLES(TextureID texture, int width, int height, int samples, int,
                                                 int dimension, int format, uint32_t flags)
{
    uint32_t internalFormat = RenderTextureFormatToGLInternalFormat(format);
    RenderSurfaceGLES* surface =
        CreateRenderSurfaceGLES(true, dimension, texture, 0, internalFormat, flags, width, height, samples);
    if (surface->flags & kSurfacePlaceholder)
        return surface;
    if (flags & kSurfaceSRGB)
        surface->internalFormat = GetGraphicsCapsGLES().srgbAlphaInternalFormat;
    CreateRenderSurfaceStorage(surface);
    return surface;
}

RenderSurfaceHandle CreateRenderDepthSurfaceGLES(TextureID texture, int width, int height, int samples, int dimension,
                                                 int depthFormat, uint32_t flags)
{
    int format = depthFormat == 0 ? 0 : (depthFormat == 2 ? 2 : 1);
    // A depth surface without a depth format has no storage to attach.
    if (format == 0)
        flags |= kSurfacePlaceholder;
    RenderSurfaceGLES* surface =
        CreateRenderSurfaceGLES(false, dimension, texture, 0, GetDepthGLFormat(format), flags, width, height, samples);
    if (surface->flags & kSurfacePlaceholder)
        return surface;
    CreateRenderSurfaceStorage(surface);
    if (surface->textureID != 0 && (flags & kSurfaceShadowMap) != 0)
    {
        uint32_t target = GetGLTextureTarget(surface->dimension);
        gGles.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gGles.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    return surface;
}

namespace
{
// Lets go of an external surface's texture id; the GL name stays the shell's.
void ReleaseExternalTextureID(RenderSurfaceGLES* surface)
{
    if (surface->textureID == 0)
        return;
    GetTextureIdMap().Erase(surface->textureID);
    if (GfxDevice* device = GetRealGfxDevice())
        device->FreeTextureID(surface->textureID);
    surface->textureID = 0;
}

// Without entry points (the device is gone) there is no framebuffer to forget.
void ForgetExternalSurface(RenderSurfaceGLES* surface)
{
    if (gGles.glBindFramebuffer != nullptr)
        ForgetRenderSurface(surface);
}

RenderSurfaceGLES* PrepareWrappedSurface(RenderSurfaceGLES* surface, bool color, int width, int height)
{
    if (surface == nullptr)
        surface = VANTU_NEW(RenderSurfaceGLES, kMemGfxDevice);
    else
    {
        ForgetExternalSurface(surface);
        ReleaseExternalTextureID(surface);
    }
    *surface = RenderSurfaceGLES();
    surface->colorSurface = color;
    surface->backBuffer = true;
    surface->width = width;
    surface->height = height;
    return surface;
}
}  // namespace

RenderSurfaceGLES* WrapExternalSurfaceGLES(RenderSurfaceGLES* surface, bool color, uint32_t textureName,
                                           uint32_t renderbuffer, uint32_t internalFormat, int width, int height,
                                           int samples)
{
    surface = PrepareWrappedSurface(surface, color, width, height);
    surface->samples = std::max(samples, 1);
    surface->flags = 0;
    surface->renderbuffer = textureName != 0 ? 0 : renderbuffer;
    surface->internalFormat = internalFormat;
    if (textureName != 0)
        RegisterTextureNameGLES(surface, textureName);
    return surface;
}

RenderSurfaceGLES* WrapPlaceholderSurfaceGLES(RenderSurfaceGLES* surface, bool color, int width, int height)
{
    surface = PrepareWrappedSurface(surface, color, width, height);
    surface->flags = kSurfacePlaceholder;
    return surface;
}

void DestroyExternalSurfaceGLES(RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    ForgetExternalSurface(surface);
    ReleaseExternalTextureID(surface);
    VANTU_DELETE(surface, kMemGfxDevice);
}

void DestroyRenderSurfaceGLES(RenderSurfaceHandle* handle)
{
    if (handle == nullptr || *handle == nullptr || (*handle)->backBuffer)
        return;
    RenderSurfaceGLES* surface = ToSurfaceGLES(*handle);
    ForgetRenderSurface(surface);
    if (surface->textureID != 0)
    {
        if (GfxDevice* device = GetRealGfxDevice())
            device->DeleteTexture(surface->textureID);
        else
            DeleteTextureGLES(GetDeviceTextureUnitsGLES(), surface->textureID);
    }
    if (surface->renderbuffer != 0)
        gGles.glDeleteRenderbuffers(1, &surface->renderbuffer);
    VANTU_DELETE(surface, kMemGfxDevice);
    *handle = nullptr;
}

void ResolveColorSurfaceGLES(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    if (ToSurfaceGLES(source)->renderbuffer == 0 || FindGLTextureName(destination->textureID) == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    BindPendingRenderTargets();
    ResolveIntoSurface(destination);
    // The resolve left the destination bound for drawing: draws go on into
    // the bound target.
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, State().boundFramebuffer);
}

void ResolveDepthIntoTextureGLES(RenderSurfaceHandle, RenderSurfaceHandle depth)
{
    BindPendingRenderTargets();
    if (depth == nullptr || !GetGraphicsCapsGLES().hasBlitFramebuffer || gGles.blitFramebuffer == nullptr)
        return;
    RenderTargetState& state = State();
    uint32_t target = GetFramebufferForDepth(depth);
    gGles.glBindFramebuffer(GL_READ_FRAMEBUFFER, state.boundFramebuffer);
    gGles.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    if (gGles.readBuffer != nullptr)
        gGles.readBuffer(GL_NONE);
    if (gGles.drawBuffers != nullptr)
    {
        GLenum none = GL_NONE;
        gGles.drawBuffers(1, &none);
    }
    gGles.blitFramebuffer(0, 0, depth->width, depth->height, 0, 0, depth->width, depth->height, GL_DEPTH_BUFFER_BIT,
                          GL_NEAREST);
    state.pendingFramebuffer = state.boundFramebuffer;
    ApplyRenderTargetSetup(state.bound);
}

void GrabIntoRenderTextureGLES(RenderSurfaceHandle handle, int x, int y, int width, int height)
{
    if (handle == nullptr || handle->backBuffer)
        return;
    BindPendingRenderTargets();
    RenderTargetState& state = State();
    RenderSurfaceGLES* surface = ToSurfaceGLES(handle);
    const RenderSurfaceGLES* source = ToSurfaceGLES(state.bound.color[0]);
    if (source == nullptr)
        return;
    GLint saved = CurrentFramebuffer();
    RenderSurfaceGLES* temporary = nullptr;
    const GraphicsCapsGLES& capsGLES = GetGraphicsCapsGLES();
    bool canResolve = capsGLES.hasBlitFramebuffer || capsGLES.hasAppleMultisample;
    if (canResolve && NeedsResolveCopy(source, surface))
    {
        if (x == 0 && y == 0 && width == source->width && height == source->height)
        {
            ResolveIntoSurface(surface);
            gGles.glBindFramebuffer(GL_FRAMEBUFFER, uint32_t(saved));
            return;
        }
        temporary = ResolveToTemporarySurface(source);
    }
    SetTextureGLES(GetDeviceTextureUnitsGLES(), 0, surface->textureID, 2);
    gGles.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gGles.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, uint32_t(saved));
    DestroyTemporarySurface(temporary);
}

bool ReadbackImageGLES(int x, int y, int width, int height, ImageRef& image)
{
    if (width <= 0 || height <= 0 || image.GetFormat() != kTexFormatRGBA32 || image.GetWidth() < width ||
        image.GetHeight() < height || !image.IsValid())
        return false;
    // The rectangle comes from the target the caller set, also when its bind
    // is still pending.
    BindPendingRenderTargets();
    gGles.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (image.GetRowBytes() == width * 4)
    {
        gGles.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.GetImageData());
        return true;
    }
    for (int row = 0; row < height; ++row)
        gGles.glReadPixels(x, y + row, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, image.GetRowPtr(row));
    return true;
}

bool ReadbackImageToTextureGLES(ImageRef& image, int x, int y, int width, int height, int destinationX,
                                int destinationY)
{
    switch (image.GetFormat())
    {
        case kTexFormatAlpha8:
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatARGBFloat:
        case kTexFormatRGB565:
        case kTexFormatRGBAHalf:
        case kTexFormatRGBAFloat:
            break;
        default:
            return false;
    }
    if (width <= 0 || height <= 0 || !image.IsValid())
        return false;
    BindPendingRenderTargets();
    RenderTargetState& state = State();
    GLint saved = CurrentFramebuffer();
    RenderSurfaceGLES* temporary = nullptr;
    const RenderSurfaceGLES* source = ToSurfaceGLES(state.bound.color[0]);
    const GraphicsCapsGLES& capsGLES = GetGraphicsCapsGLES();
    if (source != nullptr && (capsGLES.hasBlitFramebuffer || capsGLES.hasAppleMultisample) &&
        NeedsResolveCopy(source, source))
        temporary = ResolveToTemporarySurface(source);
    gGles.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    dynamic_array<uint8_t> pixels(kMemTexture);
    pixels.resize_uninitialized(size_t(width) * size_t(height) * 4);
    gGles.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    ImageRef read(width, height, width * 4, kTexFormatRGBA32, pixels.data());
    image.BlitImageAt(destinationX, destinationY, read);
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, uint32_t(saved));
    DestroyTemporarySurface(temporary);
    return true;
}

int GetDefaultHDRRenderTextureFormatGLES()
{
    const RenderSurfaceGLES* color = ToSurfaceGLES(State().pending.color[0]);
    int format = kRTFormatARGB32;
    if (color == nullptr || IsPlaceholder(color))
    {
        format = kRTFormatARGB32;
    }
    else if (!color->backBuffer)
    {
        format = GLInternalFormatToRenderTextureFormat(color->internalFormat);
    }
    else
    {
        GLint bits[4] = {0, 0, 0, 0};
        gGles.glGetIntegerv(GL_RED_BITS, &bits[0]);
        gGles.glGetIntegerv(GL_GREEN_BITS, &bits[1]);
        gGles.glGetIntegerv(GL_BLUE_BITS, &bits[2]);
        gGles.glGetIntegerv(GL_ALPHA_BITS, &bits[3]);
        auto is = [&bits](int r, int g, int b, int a)
        { return bits[0] == r && bits[1] == g && bits[2] == b && bits[3] == a; };
        if (is(4, 4, 4, 4))
            format = kRTFormatARGB4444;
        else if (is(5, 5, 5, 1))
            format = kRTFormatARGB1555;
        else if (is(5, 6, 5, 0))
            format = kRTFormatRGB565;
    }
    if (format < 0 || format >= int(sizeof(GetGraphicsCaps().supportsRenderTextureFormat)) ||
        !GetGraphicsCaps().supportsRenderTextureFormat[format])
        return kRTFormatARGB32;
    return format;
}

int GetDefaultRenderTextureFormatGLES()
{
    if (GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf])
        return kRTFormatARGBHalf;
    return GetDefaultHDRRenderTextureFormatGLES();
}

TextureID RegisterTextureNameGLES(RenderSurfaceHandle surface, uint32_t name)
{
    if (surface == nullptr)
        return 0;
    TextureID texture = surface->textureID;
    if (texture == 0 && name != 0)
    {
        if (GfxDevice* device = GetRealGfxDevice())
            texture = device->CreateTextureID();
        surface->textureID = texture;
    }
    if (texture != 0)
        GetTextureIdMap().Insert(texture, name);
    return texture;
}

void BlitTextureToBackBufferGLES(uint32_t textureName, int sourceWidth, int sourceHeight, int targetWidth,
                                 int targetHeight)
{
    RenderTargetState& state = State();
    SetPendingRenderTargets(state.backSetup);
    BindPendingRenderTargets();
    GfxDevice* device = GetRealGfxDevice();
    if (device != nullptr)
    {
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        device->Clear(1, black, 1.0f, 0);
    }
    if (gGles.blitFramebuffer == nullptr || textureName == 0)
        return;
    const uint32_t target = GetBoundFramebufferGLES();
    uint32_t source = 0;
    gGles.glGenFramebuffers(1, &source);
    gGles.glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    gGles.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textureName, 0);
    gGles.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    // A blit is clipped by the scissor: the whole back buffer is drawn.
    GLint scissorOn = 0;
    gGles.glGetIntegerv(GL_SCISSOR_TEST, &scissorOn);
    if (scissorOn)
        gGles.glDisable(GL_SCISSOR_TEST);
    gGles.blitFramebuffer(0, 0, sourceWidth, sourceHeight, 0, 0, targetWidth, targetHeight, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
    if (scissorOn)
        gGles.glEnable(GL_SCISSOR_TEST);
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, target);
    gGles.glDeleteFramebuffers(1, &source);
}
