#pragma once

#include <cstddef>
#include <cstdint>

// The records and enums that the device operations exchange with their
// callers. The numbers are the engine's own: shaders, serialized passes and
// the devices all agree on them.

typedef uint32_t TextureID;

// The renderer kinds a device reports.
enum GfxRenderer
{
    kGfxRendererNone = 0,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES30 = 11,
    kGfxRendererMetal = 16,
};

enum ShaderType
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6,
};

enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

enum ShaderChannel
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8,
};

enum CompareFunction
{
    kFuncDisabled = 0,
    kFuncNever,
    kFuncLess,
    kFuncEqual,
    kFuncLEqual,
    kFuncGreater,
    kFuncNotEqual,
    kFuncGEqual,
    kFuncAlways,
};

enum BlendMode
{
    kBlendZero = 0,
    kBlendOne,
    kBlendDstColor,
    kBlendSrcColor,
    kBlendOneMinusDstColor,
    kBlendSrcAlpha,
    kBlendOneMinusSrcColor,
    kBlendDstAlpha,
    kBlendOneMinusDstAlpha,
    kBlendSrcAlphaSaturate,
    kBlendOneMinusSrcAlpha,
};

enum BlendOp
{
    kBlendOpAdd = 0,
    kBlendOpSub,
    kBlendOpRevSub,
    kBlendOpMin,
    kBlendOpMax,
};

enum StencilOp
{
    kStencilOpKeep = 0,
    kStencilOpZero,
    kStencilOpReplace,
    kStencilOpIncrSat,
    kStencilOpDecrSat,
    kStencilOpInvert,
    kStencilOpIncrWrap,
    kStencilOpDecrWrap,
};

enum CullMode
{
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
};

// The API kinds that have devices: 0 OpenGL ES 2.0, 1 OpenGL ES 3.0, 2 Metal;
// -1 for any other kind. Tables of per-API constructors index by it.
int GetApiKindSlot(int renderer);
enum
{
    kApiKindSlotCount = 3
};

// The smallest power of two at or above value (value itself above 2^31).
uint32_t NextPowerOfTwo(uint32_t value);

// Primitives that count vertices or indices make, by topology; never negative.
uint32_t GetPrimitiveCount(uint32_t count, int topology);

// A device-owned colour or depth surface; the API's storage follows in the
// device's own record.
struct RenderSurfaceBase
{
    TextureID textureID = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 1;
    uint32_t flags = 0;
    uint8_t loadAction = 0;
    uint8_t storeAction = 0;
    bool colorSurface = true;
    bool backBuffer = false;
};
typedef RenderSurfaceBase* RenderSurfaceHandle;

// One draw range; six 32-bit words.
struct DrawBuffersRange
{
    uint32_t topology = kPrimitiveTriangles;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

// Which shader channel feeds each vertex input of a program.
struct VertexChannelBindings
{
    enum
    {
        kMaxInputs = 28,
        kUnbound = 255,
    };

    uint32_t inputMask;
    uint32_t channelMask;
    uint8_t channelForInput[kMaxInputs];

    VertexChannelBindings() { Reset(); }
    void Reset();
    void Bind(uint32_t channel, int input);
    void Unbind(int input);
    bool IsEmpty() const { return inputMask == 0; }
    bool operator==(const VertexChannelBindings& other) const;
};
typedef VertexChannelBindings ChannelAssigns;

// "VERTEX" ... "TANGENT" (any case) to 0-7; -1 for any other name.
int GetShaderChannelFromName(const char* name);

// Base of the device's vertex and index buffers. The device's lists reach
// every buffer it made through these links.
class GfxBuffer
{
public:
    GfxBuffer() = default;
    virtual ~GfxBuffer() = default;
    // The previous contents are no longer needed: a ring buffer that wraps
    // says so before it writes over them. Devices without such a hint
    // ignore it.
    virtual void DiscardContents() {}
    GfxBuffer(const GfxBuffer&) = delete;
    GfxBuffer& operator=(const GfxBuffer&) = delete;

    GfxBuffer* m_ListNext = nullptr;
    GfxBuffer** m_ListPrevLink = nullptr;
    int32_t m_Usage = 0;
    size_t m_Size = 0;
};

class IndexBuffer : public GfxBuffer
{
};

class VertexBuffer : public GfxBuffer
{
};

class VertexDeclaration;

struct VertexStreamSource
{
    VertexBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

// What the mesh code hands the device for one draw.
struct MeshBuffers
{
    enum
    {
        kMaxStreams = 4
    };
    IndexBuffer* indexBuffer = nullptr;
    int32_t streamCount = 0;
    VertexStreamSource streams[kMaxStreams];
    VertexDeclaration* vertexDecl = nullptr;

    // Appends the device's constant streams for wanted channels that no
    // source has, numbered as the mesh vertex formats number them in their
    // declarations (defined with those formats).
    static void AddDefaultStreams(MeshBuffers& buffers, uint32_t vertexCount, uint32_t wantedChannels,
                                  uint32_t presentChannels);
    static void AddDefaultStreamsForRange(MeshBuffers& buffers, const DrawBuffersRange& range, uint32_t wantedChannels,
                                          uint32_t presentChannels);
};

// Render-state descriptions; the device turns each into a cached object.
struct GfxBlendState
{
    uint32_t renderTargetWriteMask = 15;
    uint8_t srcBlend = kBlendOne;
    uint8_t dstBlend = kBlendZero;
    uint8_t srcBlendAlpha = kBlendOne;
    uint8_t dstBlendAlpha = kBlendZero;
    uint8_t blendOp = kBlendOpAdd;
    uint8_t blendOpAlpha = kBlendOpAdd;
    uint8_t alphaTest = kFuncDisabled;
    uint8_t spare = 0;

    // Blending is off when the factors leave the source as it is.
    bool IsBlendingOff() const
    {
        return srcBlend == kBlendOne && dstBlend == kBlendZero && srcBlendAlpha == kBlendOne &&
               dstBlendAlpha == kBlendZero;
    }
};

struct GfxDepthState
{
    uint8_t depthWrite = 1;
    uint8_t depthFunc = kFuncLEqual;
};

struct GfxStencilFace
{
    uint8_t func = kFuncAlways;
    uint8_t passOp = kStencilOpKeep;
    uint8_t failOp = kStencilOpKeep;
    uint8_t zFailOp = kStencilOpKeep;
};

struct GfxStencilState
{
    uint8_t stencilEnable = 0;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
    uint8_t spare = 0;
    GfxStencilFace front;
    GfxStencilFace back;
};

struct GfxRasterState
{
    int32_t cullMode = kCullBack;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
};

// The cached objects; the devices add their API form after the description.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

struct GfxFogParams
{
    int32_t mode = 0;
    float color[4] = {0, 0, 0, 0};
    float start = 0;
    float end = 0;
    float density = 0;
};

struct GfxRenderTargetSetup
{
    enum
    {
        kMaxColorTargets = 8,
        kFlagForceRebind = 1 << 1,
    };
    RenderSurfaceHandle color[kMaxColorTargets] = {};
    RenderSurfaceHandle depth = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubemapFace = 0;
    int32_t reserved = 0;
    uint32_t flags = 0;
    uint8_t colorLoadAction[kMaxColorTargets] = {};
    uint8_t colorStoreAction[kMaxColorTargets] = {};
    uint8_t depthLoadAction = 0;
    uint8_t depthStoreAction = 0;
};

// A light as the fixed-function path and the vertex-lit built-ins see it.
struct GfxVertexLight
{
    float position[3] = {0, 0, 0};
    float spotDirection[3] = {0, 0, 1};
    float color[4] = {0, 0, 0, 0};
    float range = 0;
    float quadAtten = 0;
    float spotAngle = -1;
    int32_t type = 0;  // 1: directional
};

// One request of the asynchronous vertex writes.
struct AsyncVertexWriteRequest
{
    uint32_t handle = 0;
    void** mappedPointer = nullptr;
    VertexBuffer* buffer = nullptr;
    size_t offset = 0;
    size_t size = 0;
};

// One channel of a vertex layout: stream, byte offset, format, component
// count (0: the channel is absent). Eight of them, one per shader channel,
// make the 32-byte layout that vertex declarations are cached by.
struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;
};
struct VertexChannelLayout
{
    ChannelInfo channels[kShaderChannelCount];
};
enum VertexChannelFormat
{
    kChannelFormatFloat = 0,
    kChannelFormatFloat16 = 1,
    kChannelFormatColor = 2,
    kChannelFormatByte = 3,
};

// Vertex data a batch reads: interleaved vertices with their layout.
struct VertexDataSource
{
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
    VertexChannelLayout layout;
};

// Geometry of sprites for a batch: 20-byte vertices (position, uv) and
// 16-bit indices.
struct SpriteBatchData
{
    const uint8_t* vertices = nullptr;
    uint32_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
};

// What a billboard batch writer put into the chunk.
struct BillboardBatchCounts
{
    uint32_t vertices = 0;
    uint32_t indices = 0;
    uint32_t instances = 0;
};
// Writes the vertices and 16-bit indices of a billboard batch: first vertex
// is the number of vertices already in the batch, the member records are one
// per group slot and the instance data holds eight floats per instance.
typedef BillboardBatchCounts (*BillboardBatchWriter)(void* vertexOut, uint16_t* indexOut, uint32_t firstVertex,
                                                     const void* const* memberRecords, const float* instanceData,
                                                     uint32_t floatCount);

// Bytes one component of a channel format takes.
uint32_t GetChannelFormatSize(int format);
// The packed vertex the batch writes for a channel mask: position, normal,
// colour and texture coordinates in channel order, tangent; with the
// source's formats and dimensions.
uint32_t GetBatchVertexStride(const VertexChannelLayout& layout, uint32_t channelMask);
