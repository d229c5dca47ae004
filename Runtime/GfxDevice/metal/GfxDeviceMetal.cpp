/*
 * Runs the frame and render-pass lifecycle of the Metal device, from filling the capability table
 * and building the device out of what the app shell supplies to presenting. Pass state, encoder
 * and command buffer sit in the file-level s_Metal, which the device methods and the free
 * functions both change. Setting render targets just records them; the encoder is opened later, by
 * Clear or MetalEnsureRenderPass, so that a clear can become a load action. Order matters: a
 * command buffer must exist and targets must be recorded before a pass can begin, and ending a
 * pass drops the targets, so they must be set again before more drawing.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IClearByDrawing.h"
#include "Runtime/GfxDevice/IPlayerFrameTimings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/TextureIdMap.h"

using namespace MetalKit;

namespace
{
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// One Metal device per process: the kit objects and the pass state live here,
// not in the device object.
struct MetalModuleState
{
    Ref<Device> device;
    Ref<CommandQueue> queue;
    Ref<CommandBuffer> commandBuffer;
    Ref<RenderCommandEncoder> encoder;
    // 0: targets may be recorded but no pass has begun on them. 1: a pass has begun. 2: the pass
    // has ended and its targets were dropped. State 1 does not promise an encoder, because
    // MetalEndEncoderKeepingPass releases it without changing this value.
    int32_t passState = 0;
    MetalRenderTargetState targets;
    // What the encoder gets, as x, y, width, height. Target changes and DisableScissor write here
    // without touching the caller's rectangles in the device, so the two can differ.
    int32_t appliedViewport[4];
    int32_t appliedScissor[4];
    // The device and the recorded targets point at these two records, so a new drawable is copied
    // into them in place and the addresses stay the same from frame to frame.
    RenderSurfaceMetal backBufferColor;
    RenderSurfaceMetal backBufferDepth;
    const DescriptorClass* classes[14];
    GfxDeviceMetal* current = nullptr;
};
MetalModuleState s_Metal;

// The position in this table is the index into s_Metal.classes, so the order is part of the
// contract with MetalDescriptorClass callers and with the enum below.
const char* const kDescriptorClassNames[14] = {
    "MTLDepthStencilDescriptor",
    "MTLStencilDescriptor",
    "MTLRenderPipelineDescriptor",
    "MTLRenderPipelineColorAttachmentDescriptor",
    "MTLRenderPassDescriptor",
    "MTLRenderPassAttachmentDescriptor",
    "MTLRenderPassColorAttachmentDescriptor",
    "MTLRenderPassDepthAttachmentDescriptor",
    "MTLRenderPassStencilAttachmentDescriptor",
    "MTLSamplerDescriptor",
    "MTLVertexDescriptor",
    "MTLVertexAttributeDescriptor",
    "MTLVertexBufferLayoutDescriptor",
    "MTLTextureDescriptor",
};
// Positions in kDescriptorClassNames, counted from 0; inserting a name earlier in the table shifts
// them.
enum
{
    kClassRenderPassDescriptor = 4,
    kClassSamplerDescriptor = 9,
    kClassTextureDescriptor = 13,
};

const MetalShellCallbacks* Shell()
{
    return GetModuleInterface<MetalShellCallbacks>();
}

// An unchecked downcast: any surface that reaches this file must really be a RenderSurfaceMetal.
// Null stays null.
RenderSurfaceMetal* AsMetal(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}

void ResetBackBufferSurface(RenderSurfaceMetal& surface, bool color)
{
    surface = RenderSurfaceMetal();
    surface.samples = 1;
    surface.backBuffer = true;
    surface.colorSurface = color;
}

// Keeps a command buffer that already exists, so MetalBeginShellFrame and BeginFrame can both call
// this and record into the same one. A new one is made just when the slot is empty, for example
// after MetalTakeCommandBuffer; without a queue it stays empty.
void MetalAcquireCommandBuffer()
{
    const MetalShellCallbacks* shell = Shell();
    if (shell != nullptr && shell->getMainDisplayCommandQueue != nullptr)
        s_Metal.queue = Ref<CommandQueue>::Share(shell->getMainDisplayCommandQueue());
    if (!s_Metal.commandBuffer && s_Metal.queue)
        s_Metal.commandBuffer = s_Metal.queue->CommandBufferNew();
}

// Halves once per mip and stops at 1: a width of 100 at mip 3 gives 12, and a width of 4 at mip 3
// would shift to 0 and gives 1.
int LevelSize(int size, int mip)
{
    return std::max(1, size >> mip);
}

// Without an encoder the rectangle simply waits in appliedViewport until MetalBeginRenderPass
// sends it. The depth range is fixed at 0 to 1.
void SetEncoderViewport()
{
    if (!s_Metal.encoder)
        return;
    const int32_t* v = s_Metal.appliedViewport;
    s_Metal.encoder->SetViewport({double(v[0]), double(v[1]), double(v[2]), double(v[3]), 0.0, 1.0});
}

void SetEncoderScissor()
{
    if (!s_Metal.encoder)
        return;
    const int32_t* s = s_Metal.appliedScissor;
    // The kit's fields are unsigned, so a negative value has to be raised to 0 first; -1 would
    // otherwise turn into 4294967295.
    s_Metal.encoder->SetScissorRect({uint32_t(std::max(0, s[0])), uint32_t(std::max(0, s[1])),
                                     uint32_t(std::max(0, s[2])), uint32_t(std::max(0, s[3]))});
}

// A pass needs somewhere to draw: after MetalEndRenderPass the targets are
// gone until the caller sets new ones, and nothing may reach an encoder.
bool HasTargets()
{
    return s_Metal.targets.color[0] != nullptr || s_Metal.targets.depth != nullptr;
}

void GenerateTargetMipsIfAsked()
{
    // Both flags are needed, 2 and 0x80 together: a surface that has mips but lacks the automatic
    // flag is left alone. The blit needs an encoder of its own, and Metal allows one open encoder
    // per command buffer, so the render encoder must have ended before this runs.
    RenderSurfaceMetal* color = AsMetal(s_Metal.targets.color[0]);
    if (color == nullptr || !color->mainTexture ||
        (color->flags & (kSurfaceFlagHasMips | kSurfaceFlagAutoMips)) != (kSurfaceFlagHasMips | kSurfaceFlagAutoMips) ||
        !s_Metal.commandBuffer)
        return;
    Ref<BlitCommandEncoder> blit = s_Metal.commandBuffer->BlitCommandEncoderNew();
    if (!blit)
        return;
    blit->GenerateMipmapsForTexture(color->mainTexture.Get());
    blit->EndEncoding();
}

uint32_t LoadActionFor(bool clear, uint8_t loadByte)
{
    // A requested clear wins over the surface's load byte. Otherwise 2 discards the old contents
    // and any other value loads them.
    return clear ? kLoadActionClear : loadByte == 2 ? kLoadActionDontCare : kLoadActionLoad;
}
}  // namespace

// Takes stencil before depth, the reverse of GfxDeviceMetal::Clear. Int and float convert into
// each other silently, so swapped arguments would still compile.
void MetalBeginRenderPass(uint32_t clearFlags, const float color[4], int stencil, float depth);

// Creation and capabilities.
void InitializeMetalCaps(MetalKit::Device* device)
{
    PrintConsole("Initializing Metal device caps\n");
    GraphicsCaps& caps = GetGraphicsCaps();
    // A null device is accepted here and gives an empty renderer name.
    caps.rendererString = device != nullptr ? device->Name() : std::string();
    caps.vendorString = "Apple";
    caps.driverString = "Metal";
    caps.versionString = caps.driverString;
    caps.fixedVersionString = caps.versionString;
    caps.vendorId = 0;
    caps.furtherWord = 0;
    caps.shaderLevel = 30;
    caps.alwaysPresentVertexChannels = 0;
    caps.videoMemoryMB = 128.0f;
    caps.metalWord = 1;
    caps.maxLights = 8;
    caps.maxAnisoLevel = caps.maxTexUnits = caps.maxTexImageUnits = caps.maxTexCoords = 16;
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = 4096;
    caps.maxMRTs = 4;
    caps.hasAnisoFilter = caps.hasMipLevelBias = caps.hasMipMaxLevel = true;
    caps.hasMultisampleRenderTargets = true;
    caps.hasBlendSrcDstColor = caps.hasSeparateAlphaBlend = caps.hasBlendSubtract = caps.hasBlendMinMax = true;
    caps.flagF = true;
    // Marks formats 0-8, 10-21, 30-33 and 41-47. The loop writes just true, so the entries it
    // skips keep whatever the table held before; format 9 is the one set to false explicitly.
    for (int format = 0; format <= 47; ++format)
    {
        const bool supported = (format <= 8) || (format >= 10 && format <= 21) || (format >= 30 && format <= 33) ||
                               (format >= 41 && format <= 47);
        if (supported)
            caps.supportsTextureFormat[format] = true;
    }
    caps.supportsTextureFormat[9] = false;
    for (int format = 0; format < 22; ++format)
        caps.supportsRenderTextureFormat[format] = format != 10 && format != 20 && format != 21;
    caps.has3DTextures = true;
    caps.npotSupport = caps.npotRenderTextureSupport = 2;
    caps.hasSRGBTextures = true;
    caps.flagK = false;
    caps.hasRenderTextures = caps.flagM = true;
    caps.hasPackedDepthStencil = caps.hasDepthStencilCube = caps.hasDepthTextures = true;
    caps.hasDepthStencilTextures = caps.hasShadowSamplers2 = caps.hasDepthStencilRenderTargets = true;
    caps.flagO = false;
    caps.hasTiledGPU = true;
    caps.flagQ = false;
    caps.hasGPUSkinning = false;
    caps.hasHalfFloatVertex = true;
    caps.useDynamicVBOForImmediateMode = true;
}

GfxDevice* CreateGfxDeviceMetal()
{
    const MetalShellCallbacks* shell = Shell();
    int width = 0, height = 0;
    // The size is used for the log line alone and stays 0x0 when the callback is absent.
    if (shell != nullptr && shell->initMainDisplayRendering != nullptr)
        shell->initMainDisplayRendering(&width, &height);
    PrintConsole("Init: screen size %ix%i\n", width, height);
    Device* device = shell != nullptr && shell->getMetalDevice != nullptr ? shell->getMetalDevice() : nullptr;
    if (device == nullptr)
        return nullptr;
    // The capabilities are filled before the device is constructed, so the constructor and
    // whatever it calls can already read them.
    InitializeMetalCaps(device);
    return VANTU_NEW(GfxDeviceMetal, kMemGfxDevice, device);
}

namespace
{
// Adapts the factory signature to the Metal compiler call; the output record is left untouched.
GpuProgram* CreateMetalProgramForText(const std::string& source, CreateGpuProgramOutput&)
{
    return CreateGpuProgramMetalFromSource(source);
}
}  // namespace

void RegisterGfxDeviceMetal()
{
    SetRealGfxDeviceFactory(kGfxRendererMetal, &CreateGfxDeviceMetal);
    SetGpuProgramFactory(kGfxRendererMetal, &CreateMetalProgramForText);
}

// Constructing a device takes over the module state: the newest device becomes s_Metal.current and
// its targets and pass state start empty. The device keeps a plain pointer to the kit device,
// while s_Metal.device holds the shared reference.
GfxDeviceMetal::GfxDeviceMetal(MetalKit::Device* device) : m_Device(device)
{
    // The matrix members have no initialisers, so they would hold garbage until the first Set
    // call.
    std::memcpy(m_WorldMatrix, kIdentity, sizeof(kIdentity));
    std::memcpy(m_ProjectionMatrix, kIdentity, sizeof(kIdentity));
    std::memcpy(m_WorldViewMatrix, kIdentity, sizeof(kIdentity));
    for (int matrix : {kShaderMatView, kShaderMatProj, kShaderMatViewProj})
        std::memcpy(m_BuiltinParamValues.matrices[matrix], kIdentity, sizeof(kIdentity));
    // Registered here as well, so a device made directly through CreateGfxDeviceMetal can create
    // programs without RegisterGfxDeviceMetal having run.
    SetGpuProgramFactory(kGfxRendererMetal, &CreateMetalProgramForText);
    CreateTextureIdMap();

    const MetalShellCallbacks* shell = Shell();
    Bundle* bundle = shell != nullptr && shell->getMetalBundle != nullptr ? shell->getMetalBundle() : nullptr;
    for (int i = 0; i < 14; ++i)
        s_Metal.classes[i] = bundle != nullptr ? bundle->ClassNamed(kDescriptorClassNames[i]) : nullptr;
    s_Metal.device = Ref<Device>::Share(device);
    s_Metal.current = this;
    // Clears the padding along with the fields, because SetRenderTargets compares this record byte
    // for byte.
    std::memset(&s_Metal.targets, 0, sizeof(s_Metal.targets));
    s_Metal.passState = 0;

    ResetBackBufferSurface(s_Metal.backBufferColor, true);
    ResetBackBufferSurface(s_Metal.backBufferDepth, false);
    m_BackBufferColor = &s_Metal.backBufferColor;
    m_BackBufferDepth = &s_Metal.backBufferDepth;

    m_ConstantRing.SetDevice(device);
    m_ConstantRing.StartFrame(0);

    InvalidateState();
    ResetFrameStats();

    m_Renderer = kGfxRendererMetal;
    m_UsesOpenGLDepthRange = false;
    m_InvertProjectionY = false;
    m_Threadable = true;
    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0;
    m_MaxBufferedFrames = -1;
    m_UserBackfaceMode = false;
    m_RendererFlagsWord = 2;
    m_ProjectionFlip = false;
    m_Wireframe = false;

    // One vector of four floats, 16 bytes, which is the layout the channel word describes: stream
    // 4 in the low byte and dimension 4 in the top byte, 0x04000004. Stream 4 lies just past the
    // four vertex streams, 0 to 3, whose bindings the device tracks.
    const float ones[4] = {1, 1, 1, 1};
    m_DefaultAttributeBuffer = device->NewBufferWithBytes(ones, sizeof(ones), 0);
    // Stream 4, offset 0, format 0 (float), dimension 4.
    m_DefaultChannelWord = 4u | (4u << 24);
}

// Releases the device's own caches first, while the module still holds its reference to the kit
// device. The module state is torn down just when this device is still the current one, so
// destroying an older device leaves its successor's encoder, queue and targets alone.
GfxDeviceMetal::~GfxDeviceMetal()
{
    ReleaseBaseResources();
    ReleaseDynamicVBO();
    m_VertexDeclarations.Clear();
    m_ConstantRing.Reset();
    m_SamplerStates.clear();
    m_PipelineStates.Clear();
    m_DepthStencilStates.Clear();
    m_DefaultAttributeBuffer.Reset();
    if (s_Metal.current == this)
    {
        // Metal requires an encoder to be ended before it is released.
        if (s_Metal.encoder)
            s_Metal.encoder->EndEncoding();
        s_Metal.encoder.Reset();
        s_Metal.commandBuffer.Reset();
        s_Metal.queue.Reset();
        ReleasePlaceholderTextureMetal();
        s_Metal.device.Reset();
        ResetBackBufferSurface(s_Metal.backBufferColor, true);
        ResetBackBufferSurface(s_Metal.backBufferDepth, false);
        std::memset(&s_Metal.targets, 0, sizeof(s_Metal.targets));
        s_Metal.passState = 0;
        s_Metal.current = nullptr;
    }
}

// Forgets what was last sent to an encoder, because a new encoder starts with nothing bound and a
// remembered binding would wrongly be skipped. It has to run whenever the encoder is replaced. The
// texture stages are cleared too, so they must be set again afterwards.
void GfxDeviceMetal::InvalidateState()
{
    m_RasterDirty = m_DepthStencilDirty = true;
    m_TextureRebind = true;
    for (int i = 0; i < 4; ++i)
    {
        // A null buffer with offset -1 matches no real binding, which forces the next draw to bind
        // its streams.
        m_BoundVertexBuffers[i] = nullptr;
        m_BoundVertexOffsets[i] = -1;
    }
    m_StencilRef = -1;
    m_LastPipelineState = nullptr;
    m_PipelineStateSet = false;
    std::memset(m_TextureStages, 0, sizeof(m_TextureStages));
    m_TextureStageCount = 0;
}

// Frames.
void MetalBeginShellFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth, int frameIndex)
{
    // Without a device the call does nothing at all, not even acquire a command buffer.
    GfxDeviceMetal* device = s_Metal.current;
    if (device == nullptr)
        return;
    MetalAcquireCommandBuffer();
    MetalSetBackBuffers(color, depth);
    s_Metal.backBufferColor.loadAction = 2;
    s_Metal.backBufferDepth.loadAction = 2;
    // The surfaces' load and store bytes travel in the setup and are reset on
    // the surfaces, as every render-target change from surfaces does.
    GfxRenderTargetSetup setup;
    setup.color[0] = &s_Metal.backBufferColor;
    setup.depth = &s_Metal.backBufferDepth;
    setup.colorCount = 1;
    setup.colorLoadAction[0] = s_Metal.backBufferColor.loadAction;
    setup.colorStoreAction[0] = s_Metal.backBufferColor.storeAction;
    setup.depthLoadAction = s_Metal.backBufferDepth.loadAction;
    setup.depthStoreAction = s_Metal.backBufferDepth.storeAction;
    s_Metal.backBufferColor.loadAction = s_Metal.backBufferColor.storeAction = 0;
    s_Metal.backBufferDepth.loadAction = s_Metal.backBufferDepth.storeAction = 0;
    device->SetRenderTargets(setup);
    device->GetConstantRing().StartFrame(frameIndex);
    // BeginFrame compares this index with the last one it started, so a new value is what makes it
    // notify the shell again.
    device->SetFrameIndex(frameIndex);
}

// Copies the shell's surfaces into the module's own records instead of keeping the pointers. A
// null argument leaves the matching record as it was.
void MetalSetBackBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    const auto adopt = [](RenderSurfaceMetal& copy, RenderSurfaceBase* source)
    {
        if (source == nullptr)
            return;
        // The assignment covers the shared base record alone, including the flags and the load and
        // store bytes; the two kit textures belong to the derived type and are copied after it.
        static_cast<RenderSurfaceBase&>(copy) = *source;
        copy.mainTexture = AsMetal(source)->mainTexture;
        copy.secondTexture = AsMetal(source)->secondTexture;
    };
    adopt(s_Metal.backBufferColor, color);
    adopt(s_Metal.backBufferDepth, depth);
}

void GfxDeviceMetal::BeginFrame()
{
    // The shell is told once per frame index, however often BeginFrame runs. The index starts at 0
    // and the last started one at -1, so the very first call does notify.
    if (m_FrameIndex != m_LastStartedFrame)
    {
        const MetalShellCallbacks* shell = Shell();
        if (shell != nullptr && shell->startFrameRendering != nullptr)
            shell->startFrameRendering();
        m_LastStartedFrame = m_FrameIndex;
    }
    m_InsideFrame = true;
    MetalAcquireCommandBuffer();
}

void GfxDeviceMetal::EndFrame()
{
    m_InsideFrame = false;
}

namespace
{
void FillMetalFrameReport(MetalFrameReport& report, const GfxDeviceStats& stats)
{
    // Without a player the timing fields are not written, so the caller must pass a zeroed report.
    if (IPlayerFrameTimings* player = GetModuleInterface<IPlayerFrameTimings>())
    {
        const PlayerFrameTimingsRecord timings = player->PlayerFrameTimings();
        for (int i = 0; i < 7; ++i)
            report.timingSums[i] = int64_t(timings.timingSums[i]);
        report.timingCount = int32_t(timings.count);
    }
    report.deviceCounters[0] = stats.counters64[0];
    report.deviceCounters[1] = stats.counters64[1];
    report.drawCallBatches = stats.drawCallBatches;
    report.batchTime = stats.timeCounter;
    report.drawCalls = stats.drawCalls;
    report.triangles = stats.triangles;
    report.vertices = stats.vertices_;
    report.dynamicBatchingTime = stats.dynamicBatchingTime;
    report.dynamicBatches = stats.dynamicBatches;
    report.dynamicBatchedDrawCalls = stats.dynamicBatchedDrawCalls;
    report.dynamicBatchedTriangles = stats.dynamicBatchedTriangles;
    report.dynamicBatchedVertices = stats.dynamicBatchedVertices;
    report.staticBatches = stats.staticBatches;
    report.staticBatchedDrawCalls = stats.staticBatchedDrawCalls;
    report.staticBatchedTriangles = stats.staticBatchedTriangles;
    report.staticBatchedVertices = stats.staticBatchedVertices;
}
}  // namespace

void GfxDeviceMetal::PresentFrame()
{
    // The encoder must be closed before the shell is notified, since Metal does not allow a
    // command buffer to be committed while one is open.
    MetalEndRenderPass();
    MetalFrameReport report = {};
    // A threaded client wrapping this device keeps the frame's counts.
    GfxDevice* current = GetGfxDevice();
    FillMetalFrameReport(report, (current != nullptr ? current : this)->GetFrameStats());
    const MetalShellCallbacks* shell = Shell();
    // The report lives on this stack frame, so the pointer is good for the duration of the call
    // and no longer.
    if (shell != nullptr && shell->notifyPresent != nullptr)
        shell->notifyPresent(&report);
    InvalidateState();
}

// A borrowed pointer, null when no buffer is current. Use MetalTakeCommandBuffer to gain
// ownership.
MetalKit::CommandBuffer* MetalCurrentCommandBuffer()
{
    return s_Metal.commandBuffer.Get();
}

MetalKit::Ref<MetalKit::CommandBuffer> MetalTakeCommandBuffer()
{
    // Ownership moves to the caller and the slot is left empty, so the next
    // MetalAcquireCommandBuffer starts a fresh buffer.
    Ref<CommandBuffer> taken = std::move(s_Metal.commandBuffer);
    s_Metal.commandBuffer.Reset();
    return taken;
}

void MetalSetCompletedFrame(int frameIndex)
{
    if (s_Metal.current != nullptr)
        s_Metal.current->GetConstantRing().SetCompletedFrame(frameIndex);
}

int MetalPassState()
{
    return s_Metal.passState;
}
const MetalRenderTargetState& MetalCurrentRenderTargets()
{
    // The live record, not a snapshot: ending the pass nulls surfaces behind this reference.
    return s_Metal.targets;
}
MetalKit::RenderCommandEncoder* MetalCurrentEncoder()
{
    return s_Metal.encoder.Get();
}
void MetalGetAppliedViewport(int rect[4])
{
    std::memcpy(rect, s_Metal.appliedViewport, sizeof(s_Metal.appliedViewport));
}
void MetalGetAppliedScissor(int rect[4])
{
    std::memcpy(rect, s_Metal.appliedScissor, sizeof(s_Metal.appliedScissor));
}

// Render targets and passes.
void GfxDeviceMetal::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    MetalRenderTargetState state;
    // Unused colour slots and the padding must be zero, or the byte comparison below would see a
    // change where there is none.
    std::memset(&state, 0, sizeof(state));
    // The record has eight colour slots; the clamp keeps the copy loop inside them.
    const int count = std::clamp(setup.colorCount, 0, 8);
    for (int i = 0; i < count; ++i)
        state.color[i] = setup.color[i];
    state.depth = setup.depth;
    state.colorCount = count;
    state.mipLevel = setup.mipLevel;
    state.face = std::clamp(setup.cubemapFace, 0, 5);
    // Setting the same targets again leaves an open pass running, with its viewport and bindings
    // intact. Once a pass has ended, the recorded color[0] and depth are null, so the same setup
    // counts as a change and is applied again.
    if (std::memcmp(&state, &s_Metal.targets, sizeof(state)) == 0)
        return;
    m_Stats.renderTargetChanges += 1;
    InvalidateState();
    MetalApplyRenderTargets(state);
}

void MetalApplyRenderTargets(const MetalRenderTargetState& state)
{
    // Must come before the copy: ending the old pass builds mips for the old colour surface and
    // then nulls color[0] and depth in s_Metal.targets, which would wipe the new ones. For the
    // same reason, state must not be the reference that MetalCurrentRenderTargets returns.
    MetalEndRenderPass();
    std::memcpy(&s_Metal.targets, &state, sizeof(state));
    s_Metal.passState = 0;
    const RenderSurfaceBase* color = state.color[0];
    const int mip = state.mipLevel;
    // Viewport and scissor restart at the full size of the chosen mip level: a 1024x512 surface at
    // mip 2 gives 256x128. With no first colour surface both are 0x0 until the caller sets them.
    const int width = color != nullptr ? LevelSize(color->width, mip) : 0;
    const int height = color != nullptr ? LevelSize(color->height, mip) : 0;
    const int32_t rect[4] = {0, 0, width, height};
    std::memcpy(s_Metal.appliedViewport, rect, sizeof(rect));
    std::memcpy(s_Metal.appliedScissor, rect, sizeof(rect));
}

void MetalEnsureRenderPass()
{
    // Looks at the state alone, so no new encoder is made if the old one was ended with
    // MetalEndEncoderKeepingPass and the state is still 1.
    if (s_Metal.passState == 1)
        return;
    const float black[4] = {0, 0, 0, 0};
    MetalBeginRenderPass(0, black, 0, 1.0f);
}

// Clear flags are bits: 1 colour, 2 depth, 4 stencil. With 5, colour and stencil get a Clear load
// action while depth follows its surface's load byte. When it returns early the pass state is
// unchanged, so callers that need an encoder must check for one.
void MetalBeginRenderPass(uint32_t clearFlags, const float color[4], int stencil, float depth)
{
    // A record without surfaces (after the pass ended) or without a command
    // buffer opens nothing.
    if (!HasTargets() || !s_Metal.commandBuffer)
        return;
    Ref<RenderPassDescriptor> pass = NewRenderPassDescriptor(s_Metal.classes[kClassRenderPassDescriptor]);
    if (!pass)
        return;
    const MetalRenderTargetState& t = s_Metal.targets;
    for (int i = 0; i < t.colorCount; ++i)
    {
        RenderSurfaceMetal* surface = AsMetal(t.color[i]);
        // Skips the slot without moving the later ones up, so attachment i still belongs to colour
        // target i.
        if (surface == nullptr || !surface->mainTexture)
            continue;
        RenderPassAttachment& a = pass->colorAttachments[i];
        a.texture = surface->mainTexture;
        a.slice = uint32_t(t.face);
        a.level = uint32_t(t.mipLevel);
        a.clearColor = {double(color[0]), double(color[1]), double(color[2]), double(color[3])};
        a.loadAction = LoadActionFor((clearFlags & 1) != 0, surface->loadAction);
        // A multisampled surface is resolved into its second texture when the pass ends, whatever
        // its store byte says.
        if (surface->samples >= 2)
        {
            a.storeAction = kStoreActionMultisampleResolve;
            a.resolveTexture = surface->secondTexture;
        }
        else
            a.storeAction = surface->storeAction == 1 ? kStoreActionDontCare : kStoreActionStore;
    }
    RenderSurfaceMetal* depthSurface = AsMetal(t.depth);
    if (depthSurface != nullptr)
    {
        // Depth and stencil share one store action, and multisampled contents are discarded at the
        // end of the pass.
        const uint32_t store =
            (depthSurface->storeAction == 1 || depthSurface->samples >= 2) ? kStoreActionDontCare : kStoreActionStore;
        if (depthSurface->mainTexture)
        {
            RenderPassAttachment& a = pass->depthAttachment;
            a.texture = depthSurface->mainTexture;
            a.slice = uint32_t(t.face);
            a.clearDepth = depth;
            a.loadAction = LoadActionFor((clearFlags & 2) != 0, depthSurface->loadAction);
            a.storeAction = store;
        }
        if (depthSurface->secondTexture)
        {
            RenderPassAttachment& a = pass->stencilAttachment;
            a.texture = depthSurface->secondTexture;
            a.slice = uint32_t(t.face);
            a.clearStencil = uint32_t(stencil);
            a.loadAction = LoadActionFor((clearFlags & 4) != 0, depthSurface->loadAction);
            a.storeAction = store;
        }
    }
    s_Metal.encoder = s_Metal.commandBuffer->RenderCommandEncoderWithDescriptor(*pass.Get());
    s_Metal.passState = 1;
    // Rectangles set while no pass was open were just recorded, and a new encoder starts with
    // Metal's defaults, so both are sent now.
    SetEncoderViewport();
    SetEncoderScissor();
}

void MetalEndRenderPass()
{
    // In state 0 the recorded targets survive this call, because no pass has used them yet.
    if (s_Metal.passState != 1)
        return;
    if (s_Metal.encoder)
        s_Metal.encoder->EndEncoding();
    s_Metal.encoder.Reset();
    // Has to sit between ending the encoder, which frees the command buffer for a blit encoder,
    // and nulling color[0], which names the texture to build mips for.
    GenerateTargetMipsIfAsked();
    s_Metal.passState = 2;
    // Just these two are dropped; the other colour slots and colorCount keep their old values.
    // HasTargets tests the same two fields, which is how later passes are held back.
    s_Metal.targets.color[0] = nullptr;
    s_Metal.targets.depth = nullptr;
}

void MetalBlitToBackBuffer(MetalKit::Texture* source, int sourceWidth, int sourceHeight, int targetWidth,
                           int targetHeight)
{
    (void)sourceWidth;
    (void)sourceHeight;
    // Ends the caller's pass and thereby drops its targets, so they must be set again before
    // further drawing. The encoder used below is local and leaves the pass state alone.
    MetalEndRenderPass();
    MetalAcquireCommandBuffer();
    MetalKit::Texture* target = s_Metal.backBufferColor.mainTexture.Get();
    if (!s_Metal.commandBuffer || target == nullptr)
        return;
    Ref<RenderPassDescriptor> pass = NewRenderPassDescriptor(s_Metal.classes[kClassRenderPassDescriptor]);
    if (!pass)
        return;
    // The whole back buffer is cleared to transparent black, then the source
    // is drawn over it at the target's size, filtered bilinearly.
    RenderPassAttachment& color = pass->colorAttachments[0];
    color.texture = Ref<MetalKit::Texture>::Share(target);
    color.loadAction = kLoadActionClear;
    color.storeAction = kStoreActionStore;
    color.clearColor = {0.0, 0.0, 0.0, 0.0};
    Ref<RenderCommandEncoder> encoder = s_Metal.commandBuffer->RenderCommandEncoderWithDescriptor(*pass.Get());
    if (!encoder)
        return;
    encoder->SetViewport({0.0, 0.0, double(targetWidth), double(targetHeight), 0.0, 1.0});
    encoder->SetFragmentTexture(source, 0);
    encoder->DrawPrimitives(4, 0, 4);
    encoder->EndEncoding();
}

void GfxDeviceMetal::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    // Cheapest case: no pass has begun, so the clear becomes the load action of the one opened
    // here.
    if (s_Metal.passState == 0)
    {
        MetalBeginRenderPass(clearFlags, color, stencil, depth);
        return;
    }
    // State 2: the targets are gone, so there is nothing to clear.
    if (s_Metal.passState != 1)
        return;
    // Load actions run only when a pass begins: inside an open pass the clear
    // is drawn into the same encoder.
    if (IClearByDrawing* drawing = GetModuleInterface<IClearByDrawing>())
    {
        if (drawing->ClearByDrawing(clearFlags, color, depth, 0))
            return;
    }
    // Nothing to draw with: the encoder is ended and the pass begun again on
    // the same targets with Clear load actions for what is cleared and Load
    // for the rest, which clears exactly the asked-for planes.
    if (s_Metal.encoder)
        s_Metal.encoder->EndEncoding();
    s_Metal.encoder.Reset();
    // Set by hand instead of calling MetalEndRenderPass, which would drop the targets that the
    // next pass has to reuse.
    s_Metal.passState = 0;
    InvalidateState();
    MetalBeginRenderPass(clearFlags, color, stencil, depth);
}

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderColorSurface(int index)
{
    return index >= 0 && index < 8 ? s_Metal.targets.color[index] : nullptr;
}
RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderDepthSurface()
{
    return s_Metal.targets.depth;
}
int GfxDeviceMetal::GetActiveRenderTargetCount()
{
    // The count outlives the pass while color[0] becomes null, so a count of 1 does not promise a
    // surface.
    return s_Metal.targets.colorCount;
}
int GfxDeviceMetal::GetCurrentTargetWidth() const
{
    // The surface's full width, not scaled by the mip level as the applied viewport is.
    return s_Metal.targets.color[0] != nullptr ? s_Metal.targets.color[0]->width : 0;
}
int GfxDeviceMetal::GetCurrentTargetHeight() const
{
    return s_Metal.targets.color[0] != nullptr ? s_Metal.targets.color[0]->height : 0;
}

// Viewport and scissor: the caller's copies, and the applied ones.
void GfxDeviceMetal::SetViewport(const int rect[4])
{
    std::memcpy(m_Viewport, rect, sizeof(m_Viewport));
    // A later change of render targets overwrites this copy, so the viewport must be set after the
    // targets. The same holds for the scissor.
    std::memcpy(s_Metal.appliedViewport, rect, sizeof(m_Viewport));
    if (s_Metal.passState == 1)
        SetEncoderViewport();
}
void GfxDeviceMetal::GetViewport(int rect[4]) const
{
    std::memcpy(rect, m_Viewport, sizeof(m_Viewport));
}
void GfxDeviceMetal::SetScissorRect(const int rect[4])
{
    std::memcpy(m_Scissor, rect, sizeof(m_Scissor));
    std::memcpy(s_Metal.appliedScissor, rect, sizeof(m_Scissor));
    if (s_Metal.passState == 1)
        SetEncoderScissor();
}
void GfxDeviceMetal::DisableScissor()
{
    // Metal has no switch for the scissor test, so disabling means a rectangle over the whole mip
    // level. The caller's rectangle stays as it was, and GetScissorRect still returns it.
    const RenderSurfaceBase* color = s_Metal.targets.color[0];
    const int mip = s_Metal.targets.mipLevel;
    const int32_t rect[4] = {0, 0, color != nullptr ? LevelSize(color->width, mip) : 0,
                             color != nullptr ? LevelSize(color->height, mip) : 0};
    std::memcpy(s_Metal.appliedScissor, rect, sizeof(rect));
    if (s_Metal.passState == 1)
        SetEncoderScissor();
}
void GfxDeviceMetal::GetScissorRect(int rect[4]) const
{
    std::memcpy(rect, m_Scissor, sizeof(m_Scissor));
}

DynamicVBO* GfxDeviceMetal::CreateDynamicVBO()
{
    return VANTU_NEW(GenericDynamicVBO, kMemGfxDevice, *this, 2, 0x400000u, 0x10000u);
}

// Module state shared with the texture and drawing code.
GfxDeviceMetal* MetalCurrentDevice()
{
    return s_Metal.current;
}
bool MetalIsOS81OrLater()
{
    const MetalShellCallbacks* shell = Shell();
    return shell == nullptr || shell->isOS81OrLater == nullptr || shell->isOS81OrLater();
}
MetalKit::Device* MetalModuleDevice()
{
    return s_Metal.device.Get();
}
const MetalKit::DescriptorClass* MetalDescriptorClass(int index)
{
    // The index is not checked and must be 0 to 13. The entry is null when the shell gave no
    // bundle.
    return s_Metal.classes[index];
}
// Unlike MetalEndRenderPass, this keeps the targets, the pass state and the mips as they are. To
// draw again on the same targets, set the state to 0 so that MetalEnsureRenderPass opens a new
// encoder.
void MetalEndEncoderKeepingPass()
{
    if (s_Metal.encoder)
        s_Metal.encoder->EndEncoding();
    s_Metal.encoder.Reset();
}
void MetalCommitAndWait()
{
    if (!s_Metal.commandBuffer)
        return;
    // Encoders must be ended beforehand. The call blocks until the GPU has finished, and the
    // committed buffer stays in the slot although it accepts no more work, so
    // MetalNewCommandBuffer has to follow before recording goes on; MetalAcquireCommandBuffer
    // would keep the old one.
    s_Metal.commandBuffer->Commit();
    s_Metal.commandBuffer->WaitUntilCompleted();
}
void MetalNewCommandBuffer()
{
    // Replaces the buffer unconditionally, so work not yet committed in it is lost unless someone
    // else holds a reference. Uses the stored queue without asking the shell for it again.
    s_Metal.commandBuffer.Reset();
    if (s_Metal.queue)
        s_Metal.commandBuffer = s_Metal.queue->CommandBufferNew();
}
void MetalSetPassState(int state)
{
    // Changes the number alone; the caller is responsible for making the encoder and targets agree
    // with it.
    s_Metal.passState = state;
}
void MetalGenerateTargetMips()
{
    // For code that closes the encoder with MetalEndEncoderKeepingPass, which skips this step.
    GenerateTargetMipsIfAsked();
}
