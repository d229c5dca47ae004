/*
 * Turns engine render requests into OpenGL ES calls for an ES 2.0 and an ES 3.0 device. State
 * descriptions are translated once into shared objects whose addresses identify them; the Set
 * methods choose the object that suits the pending render target, and the Apply methods use the
 * m_Current records to skip calls that would change nothing. Those records must mirror the
 * context, so InvalidateState rebuilds both sides after foreign code has used it. Render targets
 * wait as a pending setup until work such as a clear or a readback binds them. The constructor
 * already makes GL calls, so the creation template near the end first obtains a context, entry
 * points and caps.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <EGL/egl.h>

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/SubProgramDeleter.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/FixedFunctionGLES.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinning.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/TextureIdMap.h"

namespace
{
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const uint16_t kInvalidGL = 0xFFFF;

// Indexed by the engine's comparison number, so the order is fixed: 4 gives GL_LEQUAL. Entries 0
// and 8 both give GL_ALWAYS; code that must tell a disabled test from one that passes everything
// looks at the source description, not at the translated value.
const uint16_t kComparison[9] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Indexed by the engine's blend factor number, whose order is not GL's: 5 gives GL_SRC_ALPHA and
// 10 gives GL_ONE_MINUS_SRC_ALPHA, so ordinary transparency is the pair 5, 10.
const uint16_t kBlendFactor[11] = {GL_ZERO,
                                   GL_ONE,
                                   GL_DST_COLOR,
                                   GL_SRC_COLOR,
                                   GL_ONE_MINUS_DST_COLOR,
                                   GL_SRC_ALPHA,
                                   GL_ONE_MINUS_SRC_COLOR,
                                   GL_DST_ALPHA,
                                   GL_ONE_MINUS_DST_ALPHA,
                                   GL_SRC_ALPHA_SATURATE,
                                   GL_ONE_MINUS_SRC_ALPHA};
const uint16_t kGLMinExt = 0x8007;
const uint16_t kGLMaxExt = 0x8008;
// The last two entries need support that not every ES 2.0 context has, so ApplyBlendStateGLES
// checks the caps before it sends them.
const uint16_t kBlendOperation[5] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, kGLMinExt, kGLMaxExt};
// Entries 3 and 4 clamp at the ends of the stencil range, while 6 and 7 wrap round: an 8-bit value
// of 255 stays 255 with entry 3 and becomes 0 with entry 6.
const uint16_t kStencilOperation[8] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                       GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// Entries 0 and 2 both draw plain triangles. DrawBuffers checks the topology against the size of
// this table before it indexes it, so the two must change together.
const GLenum kPrimitiveMode[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLES, GL_LINES, GL_LINE_STRIP, GL_POINTS};
const GLenum kAlphaTestQCOM = 0x0BC0;

// Descriptions are taken as they come: a value outside a table reaches GL as
// an invalid enum, which GL rejects without touching the engine's records.
template <size_t N>
uint16_t Lookup(const uint16_t (&table)[N], unsigned index)
{
    // The index is unsigned, so a negative number passed in turns into a huge one and fails the
    // same test as a value past the end.
    return index < N ? table[index] : kInvalidGL;
}

// With these factors the add equation gives source * 1 + destination * 0, which is the source
// itself, so GL_BLEND can stay off and the GPU need not read the target.
bool IsNonBlending(const DeviceBlendStateGLES& s)
{
    return s.srcColor == GL_ONE && s.dstColor == GL_ZERO && s.srcAlpha == GL_ONE && s.dstAlpha == GL_ZERO;
}

// The element at a given row and column sits at column * 4 + row. The result is written while both
// inputs are still being read, so out must not overlap a or b.
void MultiplyMatrices(const float a[16], const float b[16], float out[16])
{
    // Column-major: out = a x b.
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            out[column * 4 + row] = sum;
        }
    }
}

GLboolean Bool(bool value)
{
    // Taking a bool first matters for callers that pass a masked bit: mask & 8 is 8, becomes true,
    // and reaches GL as GL_TRUE.
    return value ? GL_TRUE : GL_FALSE;
}

// The GL name of an engine texture id (low 32 bits of the map's value), 0
// when the id has none.
GLuint TextureName(TextureID texture)
{
    uint64_t value = 0;
    if (!GetTextureIdMap().Find((uint64_t)texture, &value))
        return 0;
    return (GLuint)(value & 0xFFFFFFFFu);
}

// The GLSL kind of GPU program: the device binds only these itself.
const int32_t kGpuProgramKindGLSL = GlslGpuProgramGLES::kProgramKindGLSL;
const GLenum kGLBufferObjectEXT = 0x9151;
const GLenum kGLProgramObjectEXT = 0x8B40;

// A target without storage takes no writes (a placeholder surface).
bool SurfaceHasStorage(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return false;
    const RenderSurfaceGLES* gles = static_cast<const RenderSurfaceGLES*>(surface);
    // The back buffer belongs to the context's default framebuffer and needs no texture or
    // renderbuffer name, so it has to be accepted before the names are tested.
    if (gles->backBuffer)
        return true;
    return (gles->flags & kSurfacePlaceholder) == 0 && (gles->textureID != 0 || gles->renderbuffer != 0);
}

// The render targets' clear on bind goes through the device in use.
GfxDeviceGLES* s_CurrentDevice = nullptr;
// A free function because the hook takes a plain function pointer. It enters ClearOnBindGLES and
// not Clear: Clear binds the pending targets itself, and this call already comes from inside that
// binding.
void ClearThroughCurrentDevice(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    if (s_CurrentDevice != nullptr)
        s_CurrentDevice->ClearOnBindGLES(clearFlags, color, depth, stencil);
}

const GLESContextCallbacks* ContextCallbacks()
{
    // The result may be null, and so may the single entries in it; callers test both before a
    // call, which lets the device run with a platform layer that fills in only some of them.
    return GetModuleInterface<GLESContextCallbacks>();
}
}  // namespace

// The reference values start at -1 so that the first state applied with an ordinary reference such
// as 0 counts as a change and is sent.
GfxDeviceGLES::GfxDeviceGLES()
    : m_TransformDirty(0),
      m_BoundProgram(nullptr),
      m_BoundParameters(nullptr),
      m_CurrentDepth(nullptr),
      m_CurrentStencil(nullptr),
      m_CurrentBlend(nullptr),
      m_CurrentRaster(nullptr),
      m_RequestedRaster(nullptr),
      m_DepthOff(nullptr),
      m_NoColorWrites(nullptr),
      m_Viewport{0, 0, 0, 0},
      m_Scissor{0, 0, 0, 0},
      m_AlphaRef(-1.0f),
      m_StencilRef(-1),
      m_ColorMaterialMode(255),
      m_LightingOn(false),
      m_SpecularOn(false),
      m_VertexColor(true),
      m_ProjectionFlip(false),
      m_ScissorEnabled(false),
      m_LightTypes{1, 1, 1, 1, 1, 1, 1, 1},
      m_LightCount(0)
{
    std::memcpy(m_WorldMatrix, kIdentity, sizeof(kIdentity));
    std::memcpy(m_ProjectionMatrix, kIdentity, sizeof(kIdentity));
    std::memcpy(m_WorldViewMatrix, kIdentity, sizeof(kIdentity));
    // The call filter keeps the address of this member, so the destructor has to take it back
    // before the memory goes away.
    SetGlesCallFilterDirtyWord(&m_TransformDirty);

    // The texture units, the clear hook and s_CurrentDevice are process-wide registrations. The
    // device made last owns them, which is why the destructor checks ownership before it withdraws
    // them.
    SetDeviceTextureUnitsGLES(&m_TextureUnits);
    s_CurrentDevice = this;
    SetRenderTargetClearHookGLES(&ClearThroughCurrentDevice);
    // The back buffer: the context's default framebuffer.
    InitBackBufferSurfacesGLES(&m_BackBufferColor, &m_BackBufferDepth);

    // These two shared states must exist before ApplyGlesDefaults runs, because it records
    // m_DepthOff as the current depth state. SetDepthState and SetBlendState later fall back on
    // them when a target has no depth storage or a pass writes no colour.
    GfxDepthState depthOff;
    depthOff.depthWrite = 0;
    depthOff.depthFunc = kFuncDisabled;
    m_DepthOff = static_cast<const DeviceDepthStateGLES*>(CreateDepthState(depthOff));
    GfxBlendState noColor;
    noColor.renderTargetWriteMask = 0;
    m_NoColorWrites = static_cast<const DeviceBlendStateGLES*>(CreateBlendState(noColor));
    ApplyGlesDefaults();
    InvalidateState();

    m_Threadable = true;
    m_UsesOpenGLDepthRange = true;
    m_InvertProjectionY = false;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
}

// GL objects and caches are released while the call filter and the texture units are still
// registered; the registrations are withdrawn last.
GfxDeviceGLES::~GfxDeviceGLES()
{
    DeleteTransformFeedbackPrograms();
    ReleaseBaseResources();
    DestroyConstantBuffersGLES(m_ConstantBuffers);
    ReleaseDynamicVBO();
    ClearFramebufferCacheGLES();
    ClearFFCachesGLES();
    m_VertexDeclarations.Clear();
    SetGlesCallFilterDirtyWord(nullptr);
    // Another device may have registered its own units since. They are cleared only if they are
    // still this device's, or the newer device would lose its texture bindings.
    if (&GetDeviceTextureUnitsGLES() == &m_TextureUnits)
        SetDeviceTextureUnitsGLES(nullptr);
    if (s_CurrentDevice == this)
    {
        s_CurrentDevice = nullptr;
        SetRenderTargetClearHookGLES(nullptr);
    }
}

GfxDeviceGLES20::~GfxDeviceGLES20() = default;
GfxDeviceGLES30::~GfxDeviceGLES30() = default;

GPUSkinPoseBuffer* GfxDeviceGLES30::CreateGPUSkinPoseBuffer()
{
    // Returns null when the caps report no GPU skinning, so a caller must be ready to get no
    // buffer. DeleteGPUSkinPoseBuffer accepts that null.
    if (!GetGraphicsCaps().hasGPUSkinning)
        return nullptr;
    return VANTU_NEW(TransformFeedbackSkinPoseBuffer, kMemGfxDevice);
}

void GfxDeviceGLES30::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    // Deleted through the concrete type it was allocated as, so the allocation and the release
    // name the same class.
    if (buffer != nullptr)
        VANTU_DELETE(static_cast<TransformFeedbackSkinPoseBuffer*>(buffer), kMemGfxDevice);
}

void GfxDeviceGLES30::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const float* boneMatrices, int boneCount)
{
    UpdateTransformFeedbackSkinPose(buffer, boneMatrices, boneCount);
}

void GfxDeviceGLES30::SkinOnGPU(const void* sourceVertices, const void* skinWeights, GPUSkinPoseBuffer* pose,
                                VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                                uint32_t flags)
{
    // The two untyped pointers differ in kind: sourceVertices points to a VertexStreamSource that
    // is copied here, while skinWeights is itself the vertex buffer. A null source leaves the
    // default-constructed stream.
    VertexStreamSource source;
    if (sourceVertices != nullptr)
        source = *static_cast<const VertexStreamSource*>(sourceVertices);
    SkinOnGPUTransformFeedback(*this, source, static_cast<VertexBuffer*>(const_cast<void*>(skinWeights)), pose,
                               destination, vertexCount, bonesPerVertex, channelMask, flags != 0);
    // The skinning pass binds its pose block to slot 0 and clears it after.
    ForgetUniformBlockBindingsGLES();
}

// State objects: find or insert; equal descriptions share one object.
const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    DeviceBlendStateGLES key;
    key.sourceState = state;
    key.srcColor = Lookup(kBlendFactor, state.srcBlend);
    key.dstColor = Lookup(kBlendFactor, state.dstBlend);
    key.srcAlpha = Lookup(kBlendFactor, state.srcBlendAlpha);
    key.dstAlpha = Lookup(kBlendFactor, state.dstBlendAlpha);
    key.colorOp = Lookup(kBlendOperation, state.blendOp);
    key.alphaOp = Lookup(kBlendOperation, state.blendOpAlpha);
    key.alphaFunc = Lookup(kComparison, state.alphaTest);
    // insert gives back the element already present or the new one, so equal descriptions share an
    // address and the Apply methods can compare pointers. The container must keep its elements in
    // place when others are inserted, because m_CurrentBlend and the engine hold on to these
    // addresses.
    return &*m_BlendStates.insert(key).first;
}

const DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    DeviceDepthStateGLES key;
    key.sourceState = state;
    // For a disabled test the translated function is never sent: ApplyDepthStateGLES switches the
    // test off by looking at sourceState.
    key.glFunc = Lookup(kComparison, state.depthFunc);
    return &*m_DepthStates.insert(key).first;
}

const DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    DeviceStencilStateGLES key;
    key.sourceState = state;
    const GfxStencilFace* faces[2] = {&state.front, &state.back};
    for (int f = 0; f < 2; ++f)
    {
        // Four values per face, front in 0 to 3 and back in 4 to 7, in the order function, pass,
        // fail, depth fail. glStencilOp wants fail, depth fail, pass, so ApplyStencilStateGLES
        // reads them as 2, 3, 1 and 6, 7, 5.
        key.glValues[f * 4 + 0] = Lookup(kComparison, faces[f]->func);
        key.glValues[f * 4 + 1] = Lookup(kStencilOperation, faces[f]->passOp);
        key.glValues[f * 4 + 2] = Lookup(kStencilOperation, faces[f]->failOp);
        key.glValues[f * 4 + 3] = Lookup(kStencilOperation, faces[f]->zFailOp);
    }
    return &*m_StencilStates.insert(key).first;
}

const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    // Nothing is translated here; ApplyRasterStateGLES works straight from the description.
    DeviceRasterStateGLES key;
    key.sourceState = state;
    return &*m_RasterStates.insert(key).first;
}

// Sends a full set of known values without comparing, and sets the m_Current records alongside.
// Later Apply calls send only differences from these records, so a GL call here that disagrees
// with its record would leave a wrong state in place until that field next changes.
void GfxDeviceGLES::ApplyGlesDefaults()
{
    // The function has no effect while the test is off, and ApplyDepthStateGLES sends a new one
    // whenever it switches the test on.
    gGles.glDepthFunc(GL_NEVER);
    gGles.glDisable(GL_DEPTH_TEST);
    gGles.glDepthMask(GL_FALSE);
    m_CurrentDepth = m_DepthOff;

    // The calls below have to describe the same state as a default GfxBlendState, since that is
    // what the next blend change is compared with.
    m_CurrentBlend = static_cast<const DeviceBlendStateGLES*>(CreateBlendState(GfxBlendState()));
    gGles.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gGles.glDisable(GL_BLEND);
    gGles.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gGles.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    if (GetGraphicsCapsGLES().hasAlphaTestQCOM)
        gGles.glDisable(kAlphaTestQCOM);

    GfxStencilState stencil;
    stencil.front.func = stencil.back.func = kFuncAlways;
    m_CurrentStencil = static_cast<const DeviceStencilStateGLES*>(CreateStencilState(stencil));
    gGles.glDisable(GL_STENCIL_TEST);
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        gGles.glStencilFuncSeparate(face, GL_ALWAYS, 0, 255);
        gGles.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    gGles.glStencilMask(255);

    m_CurrentRaster = static_cast<const DeviceRasterStateGLES*>(CreateRasterState(GfxRasterState()));
    gGles.glCullFace(GL_BACK);
    gGles.glEnable(GL_CULL_FACE);
    gGles.glDisable(GL_POLYGON_OFFSET_FILL);

    m_ScissorEnabled = false;
    gGles.glDisable(GL_SCISSOR_TEST);
}

// Returns the device's own records to their starting values. With no bound program,
// SetMaterialProperties does nothing until SetShadersThreadable runs again, and the -1 references
// make the next alpha and stencil settings count as changes.
void GfxDeviceGLES::ResetGlesState()
{
    m_TextureUnits.ResetAll();
    m_TextureUnits.unitsInUse = 0;
    ResetGlesProgramCache();
    m_BoundProgram = nullptr;
    m_BoundParameters = nullptr;
    m_ParameterValues.clear();
    m_LightCount = 0;
    for (int32_t& type : m_LightTypes)
        type = 1;
    m_AlphaRef = -1.0f;
    m_StencilRef = -1;
    m_ColorMaterialMode = 255;
    m_LightingOn = false;
    m_SpecularOn = false;
    m_VertexColor = true;
    m_ProjectionFlip = false;
    ApplyGlesDefaults();
}

// Drops what the device believes about the context, for use after code outside it may have changed
// GL state. Transforms, textures, program, viewport and constant buffers are then set afresh by
// the next work that needs them.
void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    // Bit 1 stands for the world matrix, 2 for the view and 4 for the projection, so 7 marks the
    // three of them as changed.
    m_TransformDirty |= 7u;
    ResetGlesState();
    // Has to follow ResetGlesState, which clears m_ProjectionFlip: the winding depends on that
    // flag.
    ApplyFrontFace();
    ResetGlesCallFilter();
    ForgetSentViewportAndScissorGLES();
    ForgetConstantBufferBindingsGLES(m_ConstantBuffers);
}

void GfxDeviceGLES::BeforePluginRender()
{
    // Foreign rendering draws into whatever framebuffer GL has bound, so a target switch that is
    // still pending must take effect first.
    BindPendingRenderTargets();
}

void GfxDeviceGLES::AfterPluginRender()
{
    // The plugin may have left other bindings and states behind, so none of the device's records
    // can be relied on.
    InvalidateState();
}

// The targets the next draw writes: a binding still pending counts, so that
// states set right after a switch from a depth-only target keep their
// colour writes.
bool GfxDeviceGLES::AppliedColorHasStorage() const
{
    // The first colour target alone decides; storage in further targets is not looked at.
    return SurfaceHasStorage(GetPendingRenderTargetsGLES().color[0]);
}

bool GfxDeviceGLES::AppliedDepthHasStorage() const
{
    return SurfaceHasStorage(GetPendingRenderTargetsGLES().depth);
}

// Blending.
void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    if (state == nullptr)
        return;
    const GfxBlendState& source = state->sourceState;
    // Without colour storage the writes are masked off but the factors and the alpha test are
    // kept, so the pass still discards the same fragments and its depth and stencil results stay
    // as intended.
    if (!AppliedColorHasStorage())
    {
        GfxBlendState variant = source;
        variant.renderTargetWriteMask = 0;
        state = CreateBlendState(variant);
    }
    else if (source.renderTargetWriteMask == 0)
    {
        // Passes that write no colour share one state, since their blend factors cannot matter,
        // and this saves GL calls between them. An alpha test does matter, as it decides which
        // fragments reach depth and stencil, so it is carried over into a variant.
        if (source.alphaTest == kFuncDisabled)
            state = m_NoColorWrites;
        else
        {
            GfxBlendState variant = m_NoColorWrites->sourceState;
            variant.alphaTest = source.alphaTest;
            state = CreateBlendState(variant);
        }
    }
    ApplyBlendStateGLES(static_cast<const DeviceBlendStateGLES*>(state), alphaRef);
}

// Compares the wanted state with the recorded one and sends what differs. SetBlendState adapts a
// state to the target first; the clears come here directly, because they need the exact write mask
// they ask for.
void GfxDeviceGLES::ApplyBlendStateGLES(const DeviceBlendStateGLES* state, float alphaRef)
{
    const GraphicsCapsGLES& gles = GetGraphicsCapsGLES();
    // On GPUs where the alpha test is costly, a "greater" test with a tiny reference is dropped.
    // The comparison is in double: 0.01f widens to about 0.00999999978, so a reference of 0.01
    // still counts as weak, while 0.02 keeps its test.
    if (gles.skipWeakAlphaTest && state->sourceState.alphaTest == kFuncGreater && (double)alphaRef <= 0.01)
    {
        GfxBlendState variant = state->sourceState;
        variant.alphaTest = kFuncDisabled;
        state = static_cast<const DeviceBlendStateGLES*>(CreateBlendState(variant));
    }
    const DeviceBlendStateGLES* previous = m_CurrentBlend;
    // Worked out before m_CurrentBlend is replaced, because the alpha test at the end needs to
    // know about the old state.
    bool alphaTestChanged = previous == nullptr || previous->alphaFunc != state->alphaFunc;
    if (state == previous)
    {
        // Same object and same reference: nothing to send. With a new reference only the alpha
        // test below has work to do.
        if (alphaRef == m_AlphaRef)
            return;
    }
    else
    {
        m_CurrentBlend = state;
        uint32_t mask = state->sourceState.renderTargetWriteMask;
        // The mask holds red in bit 8, green in 4, blue in 2 and alpha in 1. A mask of 14
        // therefore writes the three colours and leaves the target's alpha alone.
        if (previous == nullptr || mask != previous->sourceState.renderTargetWriteMask)
            gGles.glColorMask(Bool(mask & 8), Bool(mask & 4), Bool(mask & 2), Bool(mask & 1));
        bool blends = !IsNonBlending(*state);
        bool previousBlends = previous != nullptr && !IsNonBlending(*previous);
        if (!blends)
        {
            if (previousBlends)
                gGles.glDisable(GL_BLEND);
        }
        else
        {
            // A non-blending state sends no factors, so what GL holds may date from an earlier
            // blending state. When blending comes on, the factors are sent without comparing them
            // with the previous state.
            if (!previousBlends)
            {
                gGles.glEnable(GL_BLEND);
                gGles.glBlendFuncSeparate(state->srcColor, state->dstColor, state->srcAlpha, state->dstAlpha);
            }
            else if (state->srcColor != previous->srcColor || state->dstColor != previous->dstColor ||
                     state->srcAlpha != previous->srcAlpha || state->dstAlpha != previous->dstAlpha)
                gGles.glBlendFuncSeparate(state->srcColor, state->dstColor, state->srcAlpha, state->dstAlpha);
            // The equation follows the same rule as the factors: after a non-blending state the
            // previous record says nothing about what GL holds.
            if (!previousBlends || state->colorOp != previous->colorOp || state->alphaOp != previous->alphaOp)
            {
                bool minMax = state->colorOp == kGLMinExt || state->colorOp == kGLMaxExt ||
                              state->alphaOp == kGLMinExt || state->alphaOp == kGLMaxExt;
                // A min or max operation is sent only where the caps report support; GL would
                // reject the enum elsewhere.
                if (GetGraphicsCaps().hasBlendMinMax || !minMax)
                    gGles.glBlendEquationSeparate(state->colorOp, state->alphaOp);
            }
        }
    }
    if (gles.hasAlphaTestQCOM && gGlesExt.alphaFunc != nullptr && (alphaTestChanged || alphaRef != m_AlphaRef))
    {
        if (state->sourceState.alphaTest != kFuncDisabled)
        {
            // The function and the reference travel in one call, so a change of either one sends
            // both.
            gGlesExt.alphaFunc(state->alphaFunc, alphaRef);
            gGles.glEnable(kAlphaTestQCOM);
        }
        else
            gGles.glDisable(kAlphaTestQCOM);
    }
    // Recorded even where the context has no alpha test: the early return above and the clears,
    // which pass m_AlphaRef back in, depend on it.
    m_AlphaRef = alphaRef;
}

// Depth and stencil.
void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state == nullptr)
        return;
    // Testing against a depth buffer that does not exist is avoided by swapping in the shared
    // state with test and writes off.
    if (!AppliedDepthHasStorage())
        state = m_DepthOff;
    ApplyDepthStateGLES(static_cast<const DeviceDepthStateGLES*>(state));
}

void GfxDeviceGLES::ApplyDepthStateGLES(const DeviceDepthStateGLES* state)
{
    const DeviceDepthStateGLES* previous = m_CurrentDepth;
    if (state == previous)
        return;
    m_CurrentDepth = state;
    uint8_t func = state->sourceState.depthFunc;
    // 0xFF stands for "no previous state" and matches no function in the comparison table, so the
    // first state is sent.
    uint8_t previousFunc = previous != nullptr ? previous->sourceState.depthFunc : 0xFF;
    if (func != previousFunc)
    {
        if (func == kFuncDisabled)
            gGles.glDisable(GL_DEPTH_TEST);
        else
        {
            // Moving from one active function to another leaves the test enabled. A change from
            // "less" to "less or equal" with equal write flags costs a single glDepthFunc call.
            if (previousFunc == kFuncDisabled || previous == nullptr)
                gGles.glEnable(GL_DEPTH_TEST);
            gGles.glDepthFunc(state->glFunc);
        }
    }
    // Kept in step even while the test is off, because glClear obeys the depth mask whether or not
    // the test is enabled.
    if (previous == nullptr || state->sourceState.depthWrite != previous->sourceState.depthWrite)
        gGles.glDepthMask(Bool(state->sourceState.depthWrite != 0));
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state == nullptr)
        return;
    ApplyStencilStateGLES(static_cast<const DeviceStencilStateGLES*>(state), stencilRef);
}

// Unlike the blend and depth versions this resends the whole state on a change of object or
// reference, since the reference is an argument of the same GL call as the function and the read
// mask.
void GfxDeviceGLES::ApplyStencilStateGLES(const DeviceStencilStateGLES* state, int stencilRef)
{
    if (state == m_CurrentStencil && stencilRef == m_StencilRef)
        return;
    m_CurrentStencil = state;
    const GfxStencilState& source = state->sourceState;
    if (source.stencilEnable)
        gGles.glEnable(GL_STENCIL_TEST);
    else
        gGles.glDisable(GL_STENCIL_TEST);
    const uint16_t* v = state->glValues;
    if (GetGraphicsCaps().hasDepthStencilRenderTargets)
    {
        gGles.glStencilFuncSeparate(GL_FRONT, v[0], stencilRef, source.readMask);
        gGles.glStencilOpSeparate(GL_FRONT, v[2], v[3], v[1]);
        gGles.glStencilFuncSeparate(GL_BACK, v[4], stencilRef, source.readMask);
        gGles.glStencilOpSeparate(GL_BACK, v[6], v[7], v[5]);
    }
    else
    {
        // Without separate faces the front values serve both sides, and the back values of the
        // description have no effect.
        gGles.glStencilFunc(v[0], stencilRef, source.readMask);
        gGles.glStencilOp(v[2], v[3], v[1]);
    }
    gGles.glStencilMask(source.writeMask);
    m_StencilRef = stencilRef;
}

// Rasterisation and winding.
void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    // Keeps the state as the engine asked for it, before bias or forced culling is added, so that
    // SetForceCullMode can start again from it.
    if (state != nullptr)
        m_RequestedRaster = state;
    const DeviceRasterState* chosen = state;
    // The global bias goes into a variant, never into the caller's object. The sum is cut to an
    // integer toward zero: a description bias of 1 with a global bias of 0.5 gives 1.5 and is
    // stored as 1.
    if (state != nullptr && (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f))
    {
        GfxRasterState variant = state->sourceState;
        variant.depthBias = (int32_t)((float)state->sourceState.depthBias + m_GlobalDepthBias);
        variant.slopeScaledDepthBias = state->sourceState.slopeScaledDepthBias + m_GlobalSlopeDepthBias;
        chosen = CreateRasterState(variant);
    }
    // -1 means no forced mode. The forced mode is laid over the biased variant, so both
    // adjustments hold together; with a null state the current one serves as the base.
    if (m_ForceCullMode != -1)
    {
        const DeviceRasterState* base = chosen != nullptr ? chosen : m_CurrentRaster;
        if (base != nullptr)
        {
            GfxRasterState variant = base->sourceState;
            variant.cullMode = m_ForceCullMode;
            chosen = CreateRasterState(variant);
        }
    }
    if (chosen != nullptr)
        ApplyRasterStateGLES(static_cast<const DeviceRasterStateGLES*>(chosen));
}

void GfxDeviceGLES::ApplyRasterStateGLES(const DeviceRasterStateGLES* state)
{
    const DeviceRasterStateGLES* previous = m_CurrentRaster;
    if (state == previous)
        return;
    m_CurrentRaster = state;
    const GfxRasterState& s = state->sourceState;
    if (previous == nullptr || s.cullMode != previous->sourceState.cullMode)
    {
        switch (s.cullMode)
        {
            case kCullFront:
                gGles.glCullFace(GL_FRONT);
                gGles.glEnable(GL_CULL_FACE);
                break;
            case kCullBack:
                gGles.glCullFace(GL_BACK);
                gGles.glEnable(GL_CULL_FACE);
                break;
            case kCullOff:
                gGles.glDisable(GL_CULL_FACE);
                break;
            // An unknown mode leaves GL's culling as the previous state had it.
            default:
                break;
        }
    }
    if (previous == nullptr || s.slopeScaledDepthBias != previous->sourceState.slopeScaledDepthBias ||
        (float)s.depthBias != (float)previous->sourceState.depthBias)
    {
        // The slope factor comes first and the constant units second. The offset is enabled only
        // when one of them is not zero, so unbiased geometry does not go through it.
        gGles.glPolygonOffset(s.slopeScaledDepthBias, (float)s.depthBias);
        if (s.slopeScaledDepthBias != 0.0f || s.depthBias != 0)
            gGles.glEnable(GL_POLYGON_OFFSET_FILL);
        else
            gGles.glDisable(GL_POLYGON_OFFSET_FILL);
    }
}

void GfxDeviceGLES::SetForceCullMode(int cullMode)
{
    // Going back to -1 runs through the same path and restores the culling of the requested state.
    if (cullMode == m_ForceCullMode)
        return;
    m_ForceCullMode = cullMode;
    // The state as last asked for: re-applying the current one would add the
    // global depth bias a second time.
    SetRasterState(m_RequestedRaster != nullptr ? m_RequestedRaster : m_CurrentRaster);
}

void GfxDeviceGLES::ApplyFrontFace()
{
    // The two flags cancel out: with both off or both on the front is clockwise, and with just one
    // of them on it is counter-clockwise. A mirrored projection reverses the winding on screen, so
    // GL's idea of the front has to turn with it.
    gGles.glFrontFace(m_UserBackfaceMode == m_ProjectionFlip ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = enable;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetProjectionFlip(bool flip)
{
    if (flip == m_ProjectionFlip)
        return;
    m_ProjectionFlip = flip;
    ApplyFrontFace();
}

// Transforms.
void GfxDeviceGLES::SetWorldMatrix(const float matrix[16])
{
    std::memcpy(m_WorldMatrix, matrix, sizeof(m_WorldMatrix));
    m_TransformDirty |= 1u;
}

void GfxDeviceGLES::SetViewMatrix(const float matrix[16])
{
    float* view = m_BuiltinParamValues.matrices[kShaderMatView];
    std::memcpy(view, matrix, sizeof(float) * 16);
    // The view-projection product is made here from the projection stored at this moment, so the
    // projection should be set before the view that goes with it.
    MultiplyMatrices(m_BuiltinParamValues.matrices[kShaderMatProj], view,
                     m_BuiltinParamValues.matrices[kShaderMatViewProj]);
    // A new view resets the world matrix to identity. Callers must set the world matrix after the
    // view, or it is lost; the 3 below marks both as changed.
    std::memcpy(m_WorldMatrix, kIdentity, sizeof(kIdentity));
    m_TransformDirty |= 3u;
}

void GfxDeviceGLES::SetProjectionMatrix(const float matrix[16])
{
    std::memcpy(m_ProjectionMatrix, matrix, sizeof(m_ProjectionMatrix));
    std::memcpy(m_BuiltinParamValues.matrices[kShaderMatProj], matrix, sizeof(float) * 16);
    m_TransformDirty |= 4u;
}

const float* GfxDeviceGLES::GetViewMatrix() const
{
    return m_BuiltinParamValues.matrices[kShaderMatView];
}

const float* GfxDeviceGLES::GetWorldViewMatrix() const
{
    // Computed on demand and kept, so several reads after one change multiply once. Only bits 1
    // and 2 are cleared: dirty bits of 7 become 4, and the projection stays marked.
    if (m_TransformDirty & 3u)
    {
        MultiplyMatrices(GetViewMatrix(), m_WorldMatrix, m_WorldViewMatrix);
        m_TransformDirty &= ~3u;
    }
    return m_WorldViewMatrix;
}

// Viewport and scissor: both wait until the render target is bound.
void GfxDeviceGLES::SetViewport(const int rect[4])
{
    // The rectangle is kept here for GetViewport and also handed on as pending. It is sent at once
    // only if the target is already bound; otherwise the later binding has to send it.
    std::memcpy(m_Viewport, rect, sizeof(m_Viewport));
    SetPendingViewportGLES(rect);
    if (IsRenderTargetBoundGLES())
        FlushViewportGLES();
}

void GfxDeviceGLES::GetViewport(int rect[4]) const
{
    std::memcpy(rect, m_Viewport, sizeof(m_Viewport));
}

void GfxDeviceGLES::SetScissorRect(const int rect[4])
{
    // The test is switched on at once, while the rectangle itself may wait for the target.
    // m_ScissorEnabled mirrors GL and spares repeated enables.
    if (!m_ScissorEnabled)
    {
        gGles.glEnable(GL_SCISSOR_TEST);
        m_ScissorEnabled = true;
    }
    std::memcpy(m_Scissor, rect, sizeof(m_Scissor));
    SetPendingScissorGLES(rect);
    if (IsRenderTargetBoundGLES())
        FlushScissorGLES();
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    gGles.glDisable(GL_SCISSOR_TEST);
    // m_Scissor keeps its last rectangle, so GetScissorRect still returns it while the test is
    // off.
    m_ScissorEnabled = false;
}

void GfxDeviceGLES::GetScissorRect(int rect[4]) const
{
    std::memcpy(rect, m_Scissor, sizeof(m_Scissor));
}

// Clearing.
void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    if (GetGraphicsCapsGLES().clearOnBind && !IsRenderTargetBoundGLES())
    {
        // The clear covers the whole target: the bind need not clear it first.
        const GfxRenderTargetSetup& pending = GetPendingRenderTargetsGLES();
        RenderSurfaceBase* color0 = pending.color[0];
        int viewport[4];
        GetPendingViewportGLES(viewport);
        // This must happen before the binding below, which acts on the load actions. For a 1280 x
        // 720 target a viewport of 0, 0, 1280, 720 drops the clear on bind; a viewport 640 wide
        // leaves it, as the rest of the target still needs it.
        if (color0 != nullptr && viewport[0] == 0 && viewport[1] == 0 && viewport[2] == color0->width &&
            viewport[3] == color0->height)
        {
            color0->loadAction = 0;
            if (pending.depth != nullptr)
                pending.depth->loadAction = 0;
        }
    }
    BindPendingRenderTargets();
    // Bit 1 is colour, 2 depth and 4 stencil, with depth and stencil sharing one surface here.
    // Flags of 7 on a target without depth storage shrink to 1.
    if (!AppliedColorHasStorage())
        clearFlags &= ~1u;
    if (!AppliedDepthHasStorage())
        clearFlags &= ~6u;
    ClearGLES(clearFlags, color, depth, stencil);
}

// glClear obeys the colour, depth and stencil write masks, so each buffer to be cleared first gets
// its writes opened. That goes through the Apply methods, not raw GL calls, so that the m_Current
// records stay true. The opened states remain in force afterwards; a caller that needs the old
// ones restores them.
void GfxDeviceGLES::ClearGLES(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    GLbitfield mask = 0;
    if (clearFlags & 1u)
    {
        GfxBlendState variant = m_CurrentBlend->sourceState;
        variant.renderTargetWriteMask = 15;
        ApplyBlendStateGLES(static_cast<const DeviceBlendStateGLES*>(CreateBlendState(variant)), m_AlphaRef);
        static const float kBlack[4] = {0, 0, 0, 0};
        // A null colour clears to black with zero alpha.
        const float* c = color != nullptr ? color : kBlack;
        gGles.glClearColor(c[0], c[1], c[2], c[3]);
        mask |= GL_COLOR_BUFFER_BIT;
        if (GetGraphicsCapsGLES().hasCoverageSample)
            mask |= 0x8000;  // the coverage buffer of the NV coverage-sample extension
    }
    if (clearFlags & 2u)
    {
        GfxDepthState variant = m_CurrentDepth->sourceState;
        variant.depthWrite = 1;
        ApplyDepthStateGLES(static_cast<const DeviceDepthStateGLES*>(CreateDepthState(variant)));
        gGles.glClearDepthf(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearFlags & 4u)
    {
        GfxStencilState variant = m_CurrentStencil->sourceState;
        variant.writeMask = 255;
        ApplyStencilStateGLES(static_cast<const DeviceStencilStateGLES*>(CreateStencilState(variant)), m_StencilRef);
        gGles.glClearStencil(stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    gGles.glClear(mask);
}

void GfxDeviceGLES::ClearOnBindGLES(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    // The draw that bound the target has set its pass's states already: a
    // mask that writes no colour must not draw with the clear's writes.
    const DeviceBlendStateGLES* drawBlend = m_CurrentBlend;
    // Plain pointers are enough to save the states, because the state objects are shared and stay
    // in the device's containers while the clear adds its variants.
    const DeviceDepthStateGLES* drawDepth = m_CurrentDepth;
    const DeviceStencilStateGLES* drawStencil = m_CurrentStencil;
    const float drawAlphaRef = m_AlphaRef;
    const int drawStencilRef = m_StencilRef;
    ClearGLES(clearFlags, color, depth, stencil);
    // Restored through the Apply methods, since these states were already adapted to the target
    // when the pass set them.
    ApplyBlendStateGLES(drawBlend, drawAlphaRef);
    ApplyDepthStateGLES(drawDepth);
    ApplyStencilStateGLES(drawStencil, drawStencilRef);
}

// Drawing.
void GfxDeviceGLES::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                                const ChannelAssigns& channels)
{
    if (vertexDecl == nullptr)
        return;
    // One attribute setup serves the ranges together, so it is sized for the largest of them.
    uint32_t maxVertices = 0;
    for (int r = 0; r < rangeCount; ++r)
        maxVertices = ranges[r].vertexCount > maxVertices ? ranges[r].vertexCount : maxVertices;
    SetupVertexAttributes(streams, streamCount, vertexDecl, channels, maxVertices);
    // True when vertex input 1 is in use and is fed from the colour channel. Both tests are
    // needed: the channel entry means nothing unless its bit in inputMask is set.
    m_VertexColor = (channels.inputMask & 2u) != 0 && channels.channelForInput[1] == kShaderChannelColor;
    BeforeDrawCall();

    GLuint indexName = BufferNameForDraw(indexBuffer);
    // Zero matches the setup made above, so ranges that start at vertex 0 need no second one.
    // Ranges with base vertices 0, 0, 100 and 100 set the attributes up again once, at the third.
    uint32_t baseVertex = 0;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        // A topology past the table draws as triangles instead of reading beyond its end.
        GLenum mode = range.topology < 6 ? kPrimitiveMode[range.topology] : GL_TRIANGLES;
        uint32_t count;
        if (indexBuffer != nullptr)
        {
            // OpenGL ES 3.0 has no base vertex on its indexed draws: the
            // attributes start at the range's first vertex instead.
            if (range.baseVertex != baseVertex)
            {
                baseVertex = range.baseVertex;
                SetupVertexAttributesGLES(*this, channels, vertexDecl, streams, streamCount, maxVertices, baseVertex);
            }
            gGles.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexName);
            // With an index buffer bound, the last argument is a byte offset and not an address.
            // Indices are 16-bit, so index 30 starts at byte 60.
            gGles.glDrawElements(mode, (GLsizei)range.indexCount, GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>((uintptr_t)range.firstIndexByte));
            count = range.indexCount;
        }
        else
        {
            gGles.glDrawArrays(mode, (GLint)range.firstVertex, (GLsizei)range.vertexCount);
            count = range.vertexCount;
        }
        m_Stats.AddDrawCall(GetPrimitiveCount(count, (int)range.topology), range.vertexCount);
    }
    // One call counts as one batch however many ranges it holds; the draw calls are counted in the
    // loop.
    ++m_Stats.drawCallBatches;
    MarkBuffersUsed(indexBuffer, streams, streamCount);
}

// Buffers and vertex attributes.
void GfxDeviceGLES::SetupVertexAttributes(const VertexStreamSource* streams, int streamCount,
                                          VertexDeclaration* vertexDecl, const ChannelAssigns& channels,
                                          uint32_t vertexCount)
{
    SetupVertexAttributesGLES(*this, channels, vertexDecl, streams, streamCount, vertexCount);
}

GLuint GfxDeviceGLES::BufferNameForDraw(IndexBuffer* indexBuffer)
{
    if (indexBuffer == nullptr)
        return 0;
    DataBufferGLES* data = static_cast<IndexBufferGLES*>(indexBuffer)->GetDataBuffer();
    // 0 covers both no index buffer and one without storage yet; binding 0 leaves GL with no
    // element buffer.
    return data != nullptr ? data->GetName() : 0;
}

void GfxDeviceGLES::MarkBuffersUsed(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount)
{
    if (indexBuffer != nullptr)
        static_cast<IndexBufferGLES*>(indexBuffer)->MarkUsed();
    for (int s = 0; s < streamCount; ++s)
    {
        if (streams[s].buffer != nullptr)
            static_cast<VertexBufferGLES*>(streams[s].buffer)->MarkUsed();
    }
}

IndexBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    IndexBufferGLES* buffer = VANTU_NEW(IndexBufferGLES, kMemGfxDevice);
    // Linked into the device's list of buffers; DeleteIndexBuffer must unlink it before freeing
    // it, or the list would point at released memory.
    LinkIndexBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateIndexBuffer(IndexBuffer* buffer, int usage, int mode, size_t size, const void* data, uint32_t)
{
    if (buffer != nullptr)
        static_cast<IndexBufferGLES*>(buffer)->Update(usage, mode, size, data);
}

void* GfxDeviceGLES::BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size)
{
    // A null buffer gives a null pointer, so callers have to check the result before they write. A
    // successful write is closed with EndIndexBufferWrite, which takes the number of bytes really
    // written.
    return buffer != nullptr ? static_cast<IndexBufferGLES*>(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceGLES::EndIndexBufferWrite(IndexBuffer* buffer, size_t bytesWritten)
{
    if (buffer != nullptr)
        static_cast<IndexBufferGLES*>(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnlinkBuffer(buffer);
    IndexBufferGLES* gles = static_cast<IndexBufferGLES*>(buffer);
    VANTU_DELETE(gles, kMemGfxDevice);
}

VertexBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    VertexBufferGLES* buffer = VANTU_NEW(VertexBufferGLES, kMemGfxDevice);
    LinkVertexBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateVertexBuffer(VertexBuffer* buffer, int usage, int mode, size_t size, const void* data,
                                       uint32_t)
{
    if (buffer != nullptr)
        static_cast<VertexBufferGLES*>(buffer)->Update(usage, mode, size, data);
}

void* GfxDeviceGLES::BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size)
{
    return buffer != nullptr ? static_cast<VertexBufferGLES*>(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceGLES::EndVertexBufferWrite(VertexBuffer* buffer, size_t bytesWritten)
{
    if (buffer != nullptr)
        static_cast<VertexBufferGLES*>(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unlinked first, while the object is still alive.
    UnlinkBuffer(buffer);
    VertexBufferGLES* gles = static_cast<VertexBufferGLES*>(buffer);
    VANTU_DELETE(gles, kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const void* channelLayout)
{
    return m_VertexDeclarations.GetVertexDeclaration(channelLayout);
}

void GfxDeviceGLES::CreateConstantBuffer(int nameId, int size)
{
    CreateConstantBufferGLES(m_ConstantBuffers, nameId, size);
}

// Programs.
void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                         const GpuProgramParameters* const parameters[kShaderTypeCount],
                                         const uint8_t* const values[kShaderTypeCount])
{
    // The second entry carries a GLSL program's combined stages.
    GpuProgram* program = programs[1];
    // A program of another kind, or one without parameters, unbinds: the records are emptied, and
    // SetMaterialProperties then returns early instead of writing to uniforms of the program
    // before.
    if (program == nullptr || program->m_ProgramKind != kGpuProgramKindGLSL || parameters[1] == nullptr)
    {
        m_BoundProgram = nullptr;
        m_BoundParameters = nullptr;
        m_ParameterValues.clear();
        return;
    }
    m_BoundProgram = program;
    m_BoundParameters = parameters[1];
    // Through the device's own switch, so a new program takes every
    // built-in matrix at the next draw.
    UseProgramGLES(static_cast<GlslGpuProgramGLES*>(program)->GetGLName());
    // Uniform calls write to the program in use, so the parameters can be applied only after the
    // switch above.
    static_cast<GlslGpuProgramGLES*>(program)->ApplyParameters(*parameters[1], values[1]);
}

void GfxDeviceGLES::SetMaterialProperties(const MaterialPropertyBlock& block)
{
    // Property values reach a GLSL program's uniforms through its own
    // uniform cache; without one bound there is nothing to set.
    if (m_BoundProgram == nullptr || m_BoundParameters == nullptr)
        return;
    UniformCacheGLES& cache = static_cast<GlslGpuProgramGLES*>(m_BoundProgram)->GetUniformCache();
    const float* values = block.GetValuesBegin();
    const size_t valueCount = block.GetValueCount();
    for (const MaterialPropertyBlock::Property* property = block.GetPropertiesBegin();
         property != block.GetPropertiesEnd(); ++property)
    {
        // A view over a command stream's copy: never read past its values.
        const size_t slots = (size_t)property->rows * property->cols * (size_t)std::max(property->arraySize, 0);
        // The offset is tested for a negative value before the cast to an unsigned type. A 1 x 4
        // property at offset 8 takes 4 slots and needs at least 12 values; with 11 it is skipped.
        // A zero or negative array size gives no slots and is skipped too.
        if (property->offset < 0 || (size_t)property->offset + slots > valueCount || slots == 0)
            continue;
        const float* value = values + property->offset;
        // Texture properties are matched against the texture parameters only, and never fall
        // through to the value parameters below.
        if (property->texDim != 0)
        {
            for (const GpuProgramParameters::TextureParameter& param : m_BoundParameters->m_TextureParams)
            {
                if (param.nameId != property->nameIndex)
                    continue;
                uint64_t texture = 0;
                // The 64-bit texture id lies bit for bit across two float slots, so it is copied
                // as memory and not converted. With fewer than two slots the id stays 0.
                if (slots >= 2)
                    std::memcpy(&texture, value, sizeof(texture));
                SetTexture(kShaderFragment, param.index, param.samplerIndex, (TextureID)texture, param.dimension, 0.0f);
                break;
            }
            continue;
        }
        for (const GpuProgramParameters::ValueParameter& param : m_BoundParameters->m_ValueParams)
        {
            if (param.nameId != property->nameIndex)
                continue;
            const int kind = param.isMatrix ? 4 : 1;
            // A matrix parameter needs a property of four rows and a vector one of one row. On a
            // mismatch the search ends, and the uniform keeps its value.
            if (kind != property->rows)
                break;
            if (kind == 4)
            {
                if (slots >= 16)
                    gGles.glUniformMatrix4fv(param.index, 1, GL_FALSE, value);
            }
            else if (param.columnCount >= 1 && param.columnCount <= 4 && slots >= param.columnCount)
            {
                // Padded with zeros, so that the cache gets four defined floats: a three-column
                // parameter copies 12 bytes and leaves the fourth at 0.
                float vector[4] = {0, 0, 0, 0};
                std::memcpy(vector, value, (size_t)param.columnCount * sizeof(float));
                cache.Set(param.columnCount, param.type != 0, param.index, vector);
            }
            break;
        }
    }
}

void GfxDeviceGLES::DestroySubProgram(Shadrel::SubProgram* subProgram)
{
    DeleteSubProgramRecord(subProgram);
}

// Textures.
void GfxDeviceGLES::SetTexture(ShaderType, int unit, int, TextureID texture, int dimension, float)
{
    SetTextureGLES(m_TextureUnits, unit, texture, dimension);
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, int dimension, int filterMode, int wrapMode, int anisoLevel,
                                     bool hasMipMaps, int)
{
    SetTextureParamsGLES(m_TextureUnits, texture, dimension, filterMode, wrapMode, anisoLevel, hasMipMaps);
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width,
                                    int height, int format, int mipCount, uint32_t, int, int colorSpace)
{
    // A negative size would become enormous when cast to size_t, so it is passed as 0 instead. A
    // 2D texture goes through the shared upload path with depth 1 and no face size.
    UploadTextureGLES(m_TextureUnits, texture, dimension, format, data, dataSize < 0 ? 0 : (size_t)dataSize, 0, width,
                      height, 1, mipCount, colorSpace);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                           int y, int width, int height, int format, int colorSpace)
{
    UploadTextureSubData2DGLES(m_TextureUnits, texture, data, dataSize < 0 ? 0 : (size_t)dataSize, mipLevel, x, y,
                               width, height, format, colorSpace);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                      int format, int mipCount, uint32_t, int colorSpace)
{
    // A cube is uploaded as square faces, with faceDataSize telling the shared path how much data
    // one face holds.
    UploadTextureGLES(m_TextureUnits, texture, Shadrel::kTexDimCube, format, data, dataSize < 0 ? 0 : (size_t)dataSize,
                      faceDataSize < 0 ? 0 : (size_t)faceDataSize, size, size, 1, mipCount, colorSpace);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                    int depth, int format, int mipCount, uint32_t)
{
    UploadTextureGLES(m_TextureUnits, texture, Shadrel::kTexDim3D, format, data, dataSize < 0 ? 0 : (size_t)dataSize, 0,
                      width, height, depth, mipCount, 0);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    DeleteTextureGLES(m_TextureUnits, texture);
}

// Render surfaces and targets.
RenderSurfaceHandle GfxDeviceGLES::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                            int depth, int dimension, int format, uint32_t flags)
{
    return CreateRenderColorSurfaceGLES(texture, width, height, samples, depth, dimension, format, flags);
}

RenderSurfaceHandle GfxDeviceGLES::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                            int dimension, int depthFormat, uint32_t flags)
{
    return CreateRenderDepthSurfaceGLES(texture, width, height, samples, dimension, depthFormat, flags);
}

void GfxDeviceGLES::DestroyRenderSurface(RenderSurfaceHandle* surface)
{
    DestroyRenderSurfaceGLES(surface);
}

void GfxDeviceGLES::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    SetRenderTargetsGLES(setup);
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    ResolveColorSurfaceGLES(source, destination);
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    ResolveDepthIntoTextureGLES(color, depth);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle* surface)
{
    DiscardContentsGLES(surface);
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index)
{
    // An index outside the setup's colour slots gives null. The answer comes from the pending
    // setup, so it is right even before the switch has reached GL.
    if (index < 0 || index >= GfxRenderTargetSetup::kMaxColorTargets)
        return nullptr;
    return GetPendingRenderTargetsGLES().color[index];
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    return GetPendingRenderTargetsGLES().depth;
}

int GfxDeviceGLES::GetActiveRenderTargetCount()
{
    return GetPendingRenderTargetsGLES().colorCount;
}

int GfxDeviceGLES::GetDefaultHDRRenderTextureFormat()
{
    return GetDefaultHDRRenderTextureFormatGLES();
}

int GfxDeviceGLES::GetDefaultRenderTextureFormat()
{
    return GetDefaultRenderTextureFormatGLES();
}

bool GfxDeviceGLES::ReadbackImage(int x, int y, int width, int height, ImageRef& image)
{
    // The pending target first: otherwise the read would see the previous one.
    BindPendingRenderTargets();
    return ReadbackImageGLES(x, y, width, height, image);
}

bool GfxDeviceGLES::ReadbackImageToTexture(ImageRef& destination, int x, int y, int width, int height, int destX,
                                           int destY)
{
    // The pixels come from the framebuffer GL has bound, so a pending switch has to be carried out
    // first.
    BindPendingRenderTargets();
    return ReadbackImageToTextureGLES(destination, x, y, width, height, destX, destY);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                                          int height)
{
    // Needed for the same reason as in the readbacks: the grab must copy from the target the
    // engine last selected.
    BindPendingRenderTargets();
    GrabIntoRenderTextureGLES(color, x, y, width, height);
}

// Frames and the context.
void GfxDeviceGLES::BeginFrame()
{
    // The load actions are set on the shared setup and on the surfaces before the setup is made
    // pending, so that the coming bind sees them. Either surface may be null.
    m_InsideFrame = true;
    GfxRenderTargetSetup& back = GetBackBufferSetupGLES();
    back.colorLoadAction[0] = 2;
    back.depthLoadAction = 2;
    if (m_BackBufferColor != nullptr)
        m_BackBufferColor->loadAction = 2;
    if (m_BackBufferDepth != nullptr)
        m_BackBufferDepth->loadAction = 2;
    SetPendingRenderTargets(back);
}

void GfxDeviceGLES::EndFrame()
{
    // The back buffer's depth is of no use once the frame is over. Discarding it lets a tile-based
    // GPU skip writing it to memory, but that works only while it is still bound.
    if (GetBoundRenderTargetsGLES().depth == m_BackBufferDepth && m_BackBufferDepth != nullptr)
        DiscardAttachmentsGLES(0, true);
    AdvanceDataBufferFrame();
    m_InsideFrame = false;
}

void GfxDeviceGLES::PresentFrame()
{
    // The swap belongs to the platform layer; without a callback for it nothing is presented here.
    const GLESContextCallbacks* callbacks = ContextCallbacks();
    if (callbacks != nullptr && callbacks->framePresented != nullptr)
        callbacks->framePresented(*this);
}

void GfxDeviceGLES::FinishRendering()
{
    gGles.glFinish();
}

bool GfxDeviceGLES::AcquireThreadOwnership()
{
    const GLESContextCallbacks* callbacks = ContextCallbacks();
    if (callbacks != nullptr && callbacks->makeContextCurrent != nullptr)
        callbacks->makeContextCurrent();
    // True even when there was no callback to make the context current.
    return true;
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    const GLESContextCallbacks* callbacks = ContextCallbacks();
    if (callbacks != nullptr && callbacks->clearCurrentContext != nullptr)
        callbacks->clearCurrentContext();
}

bool GfxDeviceGLES::HandleInvalidState()
{
    // The context is never lost on this platform: rendering goes on.
    InvalidateState();
    return true;
}

void GfxDeviceGLES::ReinitAfterContextLoss()
{
    // Buffer names from the lost context mean nothing in the new one, so the pool forgets them
    // before anything is rebuilt.
    GetDataBufferPoolGLES().ForgetAll();
    DeleteTransformFeedbackPrograms();
    ReleaseDynamicVBO();
    // Called for its side effect: after the release it creates the dynamic vertex buffer again in
    // the new context.
    GetDynamicVBO();
    RecreateGfxResources(kGfxRecreateTextures | kGfxRecreateShaders | kGfxRecreateRenderTextures);
    ClearFramebufferCacheGLES();
    ClearFFCachesGLES();
    // Last, so that the bindings made while the resources were rebuilt are not taken for known
    // state.
    InvalidateState();
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    return VANTU_NEW(GenericDynamicVBO, kMemGfxDevice, *this, 2, 0, 0);
}

// Debug labels. An object without a GL name yet (a surface that has no
// buffer of its own, such as the depth of a colour-only render texture) gets
// none: labelling name 0 is an error the next glGetError would report.
void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    if (!GetGraphicsCapsGLES().hasDebugLabels || gGlesExt.labelObject == nullptr)
        return;
    const GLuint glName = TextureName(texture);
    if (glName != 0)
        gGlesExt.labelObject(GL_TEXTURE, glName, 0, name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name)
{
    // The back buffer has no GL object of its own to label. A surface with a texture is labelled
    // through the engine's texture id, and only one without falls back to its renderbuffer.
    if (!GetGraphicsCapsGLES().hasDebugLabels || gGlesExt.labelObject == nullptr || surface == nullptr ||
        surface->backBuffer)
        return;
    const RenderSurfaceGLES* gles = static_cast<const RenderSurfaceGLES*>(surface);
    if (gles->textureID != 0)
        SetTextureName(gles->textureID, name);
    else if (gles->renderbuffer != 0)
        gGlesExt.labelObject(GL_RENDERBUFFER, gles->renderbuffer, 0, name);
}

namespace
{
void LabelDrawBuffer(DataBufferGLES* data, const char* name)
{
    if (!GetGraphicsCapsGLES().hasDebugLabels || gGlesExt.labelObject == nullptr || data == nullptr ||
        data->GetName() == 0)
        return;
    gGlesExt.labelObject(kGLBufferObjectEXT, data->GetName(), 0, name);
}
}  // namespace

void GfxDeviceGLES::SetIndexBufferName(IndexBuffer* buffer, const char* name)
{
    if (buffer != nullptr)
        LabelDrawBuffer(static_cast<IndexBufferGLES*>(buffer)->GetDataBuffer(), name);
}

void GfxDeviceGLES::SetVertexBufferName(VertexBuffer* buffer, const char* name)
{
    if (buffer != nullptr)
        LabelDrawBuffer(static_cast<VertexBufferGLES*>(buffer)->GetDataBuffer(), name);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // The kind is checked before the cast below, which would be invalid for a program of another
    // class.
    if (!GetGraphicsCapsGLES().hasDebugLabels || gGlesExt.labelObject == nullptr || program == nullptr ||
        program->m_ProgramKind != kGpuProgramKindGLSL)
        return;
    GLuint glName = static_cast<GlslGpuProgramGLES*>(program)->GetGLName();
    if (glName != 0)
        gGlesExt.labelObject(kGLProgramObjectEXT, glName, 0, name);
}

// Creation.
namespace
{
// Each step needs the one before it: the context comes first, entry points are loaded from it,
// caps are read through them, and the device constructor then issues GL calls and consults the
// caps. On failure null is returned and nothing has been allocated.
template <class Device>
Device* CreateGfxDeviceGLES(int version, GfxRenderer renderer, const char* line)
{
    const GLESContextCallbacks* callbacks = ContextCallbacks();
    if (callbacks != nullptr && callbacks->initMainDisplayContext != nullptr)
        callbacks->initMainDisplayContext(version);
    // Without a current context every GL call below would fail, one by one:
    // refuse the device instead.
    if (eglGetCurrentContext() == EGL_NO_CONTEXT)
    {
        ErrorString("gfx device initialization failed");
        return nullptr;
    }
    GraphicsCaps& caps = GetGraphicsCaps();
    LoadGlesEntryPoints(renderer, caps);
    if (renderer == kGfxRendererOpenGLES30)
        InitGLES30Caps(caps);
    else
        InitGLES20Caps(caps);
    // Program texts are built by the factory of the current renderer: a
    // device made directly (not through the setup's table) must still turn
    // its passes' GLSL into programs, or every pass falls back to the
    // fixed-function emulation.
    RegisterGlslGpuProgramFactory();
    Device* device = VANTU_NEW(Device, kMemGfxDevice);
    PrintConsole("%s", line);
    // Set only after construction, so the constructor cannot depend on it.
    device->m_Renderer = renderer;
    return device;
}

// The setup's table holds functions that return a GfxDevice pointer. A function returning a
// derived pointer has a different type and does not convert, hence these two wrappers.
GfxDevice* CreateES20ForSetup()
{
    return CreateGfxDeviceGLES20();
}
GfxDevice* CreateES30ForSetup()
{
    return CreateGfxDeviceGLES30();
}
}  // namespace

GfxDeviceGLES20* CreateGfxDeviceGLES20()
{
    return CreateGfxDeviceGLES<GfxDeviceGLES20>(2, kGfxRendererOpenGLES20, "Creating OpenGLES2.0 graphics device\n");
}

GfxDeviceGLES30* CreateGfxDeviceGLES30()
{
    return CreateGfxDeviceGLES<GfxDeviceGLES30>(3, kGfxRendererOpenGLES30, "Creating OpenGL ES 3.0 graphics device\n");
}

// Only registers the factories; no context is touched until the setup calls one of them.
void RegisterGfxDevicesGLES()
{
    RegisterGlslGpuProgramFactory();
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES20, &CreateES20ForSetup);
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES30, &CreateES30ForSetup);
}
