#pragma once

// Our stand-in for the GPU kit the Metal device talks to. Objects are
// reference counted; buffers and textures live in CPU memory, so uploads,
// load-action clears, blits, mipmaps, resolves and readback really happen.
// Nothing is rasterised: encoder state and draws go into a trace that tests
// read. Command buffers run their completion handlers on the queue's own
// completion thread, as the GPU driver would.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace MetalKit
{
class Object
{
public:
    Object() = default;
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t RefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void SetLabel(const char* label) { m_Label = label != nullptr ? label : ""; }
    const std::string& GetLabel() const { return m_Label; }

private:
    std::atomic<int32_t> m_RefCount{1};
    std::string m_Label;
};

// A strong reference: retains on copy, releases when dropped.
template <class T>
class Ref
{
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const Ref& other) : m_Object(other.m_Object)
    {
        if (m_Object != nullptr)
            m_Object->Retain();
    }
    Ref(Ref&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }
    ~Ref() { Reset(); }
    Ref& operator=(const Ref& other)
    {
        Ref copy(other);
        std::swap(m_Object, copy.m_Object);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept
    {
        std::swap(m_Object, other.m_Object);
        return *this;
    }
    // Takes over a reference the caller already holds (a "new" result).
    static Ref Adopt(T* object)
    {
        Ref ref;
        ref.m_Object = object;
        return ref;
    }
    // Retains an object someone else keeps.
    static Ref Share(T* object)
    {
        if (object != nullptr)
            object->Retain();
        return Adopt(object);
    }
    void Reset()
    {
        if (m_Object != nullptr)
            m_Object->Release();
        m_Object = nullptr;
    }
    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    bool operator==(const Ref& other) const { return m_Object == other.m_Object; }

private:
    T* m_Object = nullptr;
};

// The trace every encoder writes: one line per call, in order.
std::vector<std::string> TraceLines();
void ClearTrace();
void AddTraceLine(const std::string& line);
// How many objects of the kit are alive; tests use it to find leaks.
int32_t LiveObjectCount();

// Pixel formats by the kit's own numbers.
enum PixelFormat : uint32_t
{
    kPixelFormatInvalid = 0,
    kPixelFormatA8Unorm = 1,
    kPixelFormatR8Unorm = 10,
    kPixelFormatR8UnormSRGB = 11,
    kPixelFormatR16Unorm = 20,
    kPixelFormatR16Float = 25,
    kPixelFormatB5G6R5Unorm = 40,
    kPixelFormatA1BGR5Unorm = 41,
    kPixelFormatABGR4Unorm = 42,
    kPixelFormatR32Uint = 53,
    kPixelFormatR32Float = 55,
    kPixelFormatRG16Float = 65,
    kPixelFormatRGBA8Unorm = 70,
    kPixelFormatRGBA8UnormSRGB = 71,
    kPixelFormatBGRA8Unorm = 80,
    kPixelFormatBGRA8UnormSRGB = 81,
    kPixelFormatRGB10A2Unorm = 90,
    kPixelFormatRG11B10Float = 92,
    kPixelFormatRG32Uint = 103,
    kPixelFormatRG32Float = 105,
    kPixelFormatRGBA16Float = 115,
    kPixelFormatRGBA32Uint = 123,
    kPixelFormatRGBA32Float = 125,
    kPixelFormatDepth32Float = 252,
    kPixelFormatStencil8 = 253,
};
// Bytes of one pixel, or of one block for the compressed formats (whose
// block edges BlockWidth and BlockHeight give); 0 for unknown formats.
uint32_t PixelFormatBytes(uint32_t format);
uint32_t PixelFormatBlockWidth(uint32_t format);
uint32_t PixelFormatBlockHeight(uint32_t format);
// Bytes of one level of one slice.
size_t PixelFormatLevelBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t depth);

enum TextureType : uint32_t
{
    kTextureType2D = 2,
    kTextureType2DMultisample = 4,
    kTextureTypeCube = 5,
    kTextureType3D = 7,
};
enum LoadAction : uint32_t
{
    kLoadActionDontCare = 0,
    kLoadActionLoad = 1,
    kLoadActionClear = 2,
};
enum StoreAction : uint32_t
{
    kStoreActionDontCare = 0,
    kStoreActionStore = 1,
    kStoreActionMultisampleResolve = 2,
};
enum SamplerFilter : uint32_t
{
    kSamplerMinMagFilterNearest = 0,
    kSamplerMinMagFilterLinear = 1,
    kSamplerMipFilterNotMipmapped = 0,
    kSamplerMipFilterNearest = 1,
    kSamplerMipFilterLinear = 2,
};
enum SamplerAddressMode : uint32_t
{
    kSamplerAddressClampToEdge = 0,
    kSamplerAddressRepeat = 2,
};

struct Origin
{
    uint32_t x, y, z;
};
struct Size
{
    uint32_t width, height, depth;
};
struct Region
{
    Origin origin;
    Size size;
};
struct Viewport
{
    double originX, originY, width, height, znear, zfar;
};
struct ScissorRect
{
    uint32_t x, y, width, height;
};
struct ClearColor
{
    double red, green, blue, alpha;
};

// A class the bundle hands out by name; descriptors are made from it.
class DescriptorClass
{
public:
    explicit DescriptorClass(const char* name) : m_Name(name) {}
    const char* Name() const { return m_Name; }

private:
    const char* m_Name;
};

// The framework bundle: classNamed: answers the descriptor classes the kit
// has, null for any other name.
class Bundle : public Object
{
public:
    const DescriptorClass* ClassNamed(const char* name) const;
};

class Buffer : public Object
{
public:
    explicit Buffer(size_t length) : m_Bytes(length, 0) {}
    size_t Length() const { return m_Bytes.size(); }
    void* Contents() { return m_Bytes.data(); }

private:
    std::vector<uint8_t> m_Bytes;
};

class TextureDescriptor : public Object
{
public:
    uint32_t textureType = kTextureType2D;
    uint32_t pixelFormat = kPixelFormatRGBA8Unorm;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t sampleCount = 1;
    uint32_t arrayLength = 1;
    Ref<TextureDescriptor> Copy() const;
};

class Texture : public Object
{
public:
    explicit Texture(const TextureDescriptor& descriptor);

    uint32_t TextureType() const { return m_Type; }
    uint32_t GetPixelFormat() const { return m_Format; }
    uint32_t Width() const { return m_Width; }
    uint32_t Height() const { return m_Height; }
    uint32_t Depth() const { return m_Depth; }
    uint32_t MipmapLevelCount() const { return m_Levels; }
    uint32_t SampleCount() const { return m_Samples; }
    uint32_t SliceCount() const { return m_Slices; }
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;
    uint32_t LevelDepth(uint32_t level) const;

    // Rows of bytesPerRow bytes, images of bytesPerImage (0: the whole level
    // of a compressed format). Out-of-range levels, slices or regions are
    // refused with a trace line, as the real kit's validation would stop them.
    void ReplaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow,
                       size_t bytesPerImage);
    void ReplaceRegion(const Region& region, uint32_t level, const void* bytes, size_t bytesPerRow)
    {
        ReplaceRegion(region, level, 0, bytes, bytesPerRow, 0);
    }
    void GetBytes(void* bytes, size_t bytesPerRow, const Region& region, uint32_t level) const;

    // The storage of one level of one slice (sample 0 of a multisampled one).
    uint8_t* LevelData(uint32_t level, uint32_t slice, uint32_t sample = 0);
    const uint8_t* LevelData(uint32_t level, uint32_t slice, uint32_t sample = 0) const;
    size_t LevelBytes(uint32_t level) const;

    // What the GPU does for encoders: fill a level with a colour, average the
    // samples into another texture, box-filter the chain.
    void Fill(uint32_t level, uint32_t slice, const double value[4]);
    void ResolveInto(Texture& destination, uint32_t level, uint32_t slice) const;
    void GenerateMipmaps();

private:
    bool CheckRegion(const Region& region, uint32_t level, uint32_t slice, const char* call) const;

    uint32_t m_Type, m_Format, m_Width, m_Height, m_Depth, m_Levels, m_Samples, m_Slices;
    // [slice][level][sample] flattened.
    std::vector<std::vector<uint8_t>> m_Storage;
};

class SamplerDescriptor : public Object
{
public:
    uint32_t minFilter = kSamplerMinMagFilterNearest;
    uint32_t magFilter = kSamplerMinMagFilterNearest;
    uint32_t mipFilter = kSamplerMipFilterNotMipmapped;
    uint32_t maxAnisotropy = 1;
    uint32_t sAddressMode = kSamplerAddressClampToEdge;
    uint32_t tAddressMode = kSamplerAddressClampToEdge;
    uint32_t rAddressMode = kSamplerAddressClampToEdge;
};

class SamplerState : public Object
{
public:
    explicit SamplerState(const SamplerDescriptor& descriptor);
    const SamplerDescriptor& Descriptor() const { return m_Descriptor; }

private:
    SamplerDescriptor m_Descriptor;
};

struct RenderPassAttachment
{
    Ref<Texture> texture;
    uint32_t level = 0;
    uint32_t slice = 0;
    uint32_t loadAction = kLoadActionDontCare;
    uint32_t storeAction = kStoreActionDontCare;
    Ref<Texture> resolveTexture;
    ClearColor clearColor = {0, 0, 0, 1};
    double clearDepth = 1.0;
    uint32_t clearStencil = 0;
};

class RenderPassDescriptor : public Object
{
public:
    enum
    {
        kMaxColorAttachments = 8
    };
    RenderPassAttachment colorAttachments[kMaxColorAttachments];
    RenderPassAttachment depthAttachment;
    RenderPassAttachment stencilAttachment;
};

// What a failed (or warning) compilation or pipeline creation hands back.
struct Error
{
    std::string localizedDescription;
    std::string localizedFailureReason;
};

enum FunctionType : uint32_t
{
    kFunctionTypeVertex = 1,
    kFunctionTypeFragment = 2,
};

class Function : public Object
{
public:
    Function(const std::string& name, uint32_t type) : m_Name(name), m_Type(type) {}
    const std::string& Name() const { return m_Name; }
    uint32_t Type() const { return m_Type; }

private:
    std::string m_Name;
    uint32_t m_Type;
};

// A "compiled" library: the vertex and fragment functions its source
// declares. A line starting with "#error" fails the compilation; one
// starting with "#warning" still gives a library, with an error object.
class Library : public Object
{
public:
    // Null when the source declares no function of that name.
    Ref<Function> NewFunctionWithName(const char* name) const;
    const std::vector<std::pair<std::string, uint32_t>>& Functions() const { return m_Functions; }

private:
    friend class Device;
    std::vector<std::pair<std::string, uint32_t>> m_Functions;
};

class StencilDescriptor : public Object
{
public:
    uint32_t stencilCompareFunction = 7;
    uint32_t stencilFailureOperation = 0;
    uint32_t depthFailureOperation = 0;
    uint32_t depthStencilPassOperation = 0;
    uint32_t readMask = 0xFFFFFFFFu;
    uint32_t writeMask = 0xFFFFFFFFu;
};

class DepthStencilDescriptor : public Object
{
public:
    uint32_t depthCompareFunction = 7;
    bool depthWriteEnabled = false;
    Ref<StencilDescriptor> frontFaceStencil;
    Ref<StencilDescriptor> backFaceStencil;
};

// Keeps the description it was made from, which tests read back.
class DepthStencilState : public Object
{
public:
    uint32_t depthCompareFunction = 7;
    bool depthWriteEnabled = false;
    bool hasFront = false;
    bool hasBack = false;
    StencilDescriptor front;
    StencilDescriptor back;
};

struct RenderPipelineColorAttachment
{
    uint32_t pixelFormat = kPixelFormatInvalid;
    bool blendingEnabled = false;
    uint32_t rgbBlendOperation = 0;
    uint32_t alphaBlendOperation = 0;
    uint32_t sourceRGBBlendFactor = 1;
    uint32_t sourceAlphaBlendFactor = 1;
    uint32_t destinationRGBBlendFactor = 0;
    uint32_t destinationAlphaBlendFactor = 0;
    uint32_t writeMask = 15;
};

struct VertexAttribute
{
    uint32_t format = 0;  // 0: invalid, the attribute is absent
    uint32_t offset = 0;
    uint32_t bufferIndex = 0;
};

struct VertexBufferLayout
{
    uint32_t stride = 0;  // 0: no layout at this index
    uint32_t stepFunction = 1;
    uint32_t stepRate = 1;
};

class VertexDescriptor
{
public:
    enum
    {
        kMaxAttributes = 31,
        kMaxLayouts = 31,
    };
    VertexAttribute attributes[kMaxAttributes];
    VertexBufferLayout layouts[kMaxLayouts];
};

class RenderPipelineDescriptor : public Object
{
public:
    enum
    {
        kMaxColorAttachments = 8
    };
    std::string label;
    Ref<Function> vertexFunction;
    Ref<Function> fragmentFunction;
    RenderPipelineColorAttachment colorAttachments[kMaxColorAttachments];
    uint32_t depthAttachmentPixelFormat = kPixelFormatInvalid;
    uint32_t stencilAttachmentPixelFormat = kPixelFormatInvalid;
    uint32_t sampleCount = 1;
    VertexDescriptor vertexDescriptor;
};

// Keeps a copy of its description (without the functions' references).
class RenderPipelineState : public Object
{
public:
    std::string vertexFunctionName;
    std::string fragmentFunctionName;
    RenderPipelineColorAttachment colorAttachments[RenderPipelineDescriptor::kMaxColorAttachments];
    uint32_t depthAttachmentPixelFormat = 0;
    uint32_t stencilAttachmentPixelFormat = 0;
    uint32_t sampleCount = 1;
    VertexDescriptor vertexDescriptor;
};

class CommandBuffer;

class RenderCommandEncoder : public Object
{
public:
    RenderCommandEncoder(CommandBuffer& owner, const RenderPassDescriptor& descriptor);
    ~RenderCommandEncoder() override;

    void SetViewport(const Viewport& viewport);
    void SetScissorRect(const ScissorRect& rect);
    void SetVertexBuffer(Buffer* buffer, size_t offset, uint32_t index);
    void SetFragmentBuffer(Buffer* buffer, size_t offset, uint32_t index);
    void SetVertexTexture(Texture* texture, uint32_t index);
    void SetFragmentTexture(Texture* texture, uint32_t index);
    void SetVertexSamplerState(SamplerState* sampler, uint32_t index);
    void SetFragmentSamplerState(SamplerState* sampler, uint32_t index);
    void SetRenderPipelineState(RenderPipelineState* state);
    void SetDepthStencilState(DepthStencilState* state);
    void SetStencilReferenceValue(uint32_t value);
    void SetCullMode(uint32_t mode);
    void SetFrontFacingWinding(uint32_t winding);
    void SetDepthBias(float bias, float slopeScale, float clamp);
    void SetTriangleFillMode(uint32_t mode);
    void DrawPrimitives(uint32_t type, uint32_t vertexStart, uint32_t vertexCount);
    void DrawIndexedPrimitives(uint32_t type, uint32_t indexCount, uint32_t indexType, Buffer* indexBuffer,
                               size_t indexOffset);
    // Stores the attachments (resolving multisampled ones); later calls are
    // refused with a trace line.
    void EndEncoding();
    bool HasEnded() const { return m_Ended; }

private:
    bool CheckOpen(const char* call) const;
    RenderPassDescriptor m_Pass;
    bool m_Ended = false;
};

class BlitCommandEncoder : public Object
{
public:
    void CopyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, const Origin& sourceOrigin,
                         const Size& sourceSize, Texture* destination, uint32_t destinationSlice,
                         uint32_t destinationLevel, const Origin& destinationOrigin);
    void GenerateMipmapsForTexture(Texture* texture);
    void EndEncoding();

private:
    bool m_Ended = false;
};

class CommandQueue;

enum CommandBufferStatus : int32_t
{
    kCommandBufferNotEnqueued = 0,
    kCommandBufferCommitted = 2,
    kCommandBufferCompleted = 4,
};

class CommandBuffer : public Object
{
public:
    explicit CommandBuffer(CommandQueue& queue);
    ~CommandBuffer() override;

    // Null when an encoder of this buffer is still open, as the real kit
    // refuses a second one.
    Ref<RenderCommandEncoder> RenderCommandEncoderWithDescriptor(const RenderPassDescriptor& descriptor);
    Ref<BlitCommandEncoder> BlitCommandEncoderNew();
    void PresentDrawable(Object* drawable);
    // Runs on the queue's completion thread once the buffer has completed.
    void AddCompletedHandler(std::function<void(CommandBuffer&)> handler);
    void Commit();
    void WaitUntilCompleted();
    int32_t Status() const { return m_Status.load(std::memory_order_acquire); }

private:
    friend class CommandQueue;
    friend class RenderCommandEncoder;
    void Complete();

    CommandQueue& m_Queue;
    std::vector<std::function<void(CommandBuffer&)>> m_Handlers;
    std::atomic<int32_t> m_Status{kCommandBufferNotEnqueued};
    // Held, not pointed at: a caller may drop its encoder (ended or not)
    // before asking for the next one, which must still see it.
    Ref<RenderCommandEncoder> m_OpenEncoder;
    struct Completion;
    std::unique_ptr<Completion> m_Completion;
};

// A queue outlives the command buffers made from it; its destruction waits
// until every committed buffer has completed.
class CommandQueue : public Object
{
public:
    CommandQueue();
    ~CommandQueue() override;
    Ref<CommandBuffer> CommandBufferNew();
    // Blocks until every committed buffer has completed and run its handlers.
    void WaitIdle();

private:
    friend class CommandBuffer;
    void Enqueue(CommandBuffer* buffer);
    void CompletionThreadMain();
    struct Worker;
    std::unique_ptr<Worker> m_Worker;
};

class Device : public Object
{
public:
    explicit Device(const char* name) : m_Name(name) {}
    const std::string& Name() const { return m_Name; }

    Ref<Buffer> NewBufferWithLength(size_t length, uint32_t options);
    Ref<Buffer> NewBufferWithBytes(const void* bytes, size_t length, uint32_t options);
    // Null for a descriptor the kit cannot make (zero size, unknown format,
    // a multisampled texture with mipmaps).
    Ref<Texture> NewTextureWithDescriptor(const TextureDescriptor& descriptor);
    Ref<SamplerState> NewSamplerStateWithDescriptor(const SamplerDescriptor& descriptor);
    Ref<CommandQueue> NewCommandQueue();
    // Null when the source does not compile; error is filled whenever the
    // compiler has something to say (a warning too).
    Ref<Library> NewLibraryWithSource(const char* source, Error* error);
    Ref<DepthStencilState> NewDepthStencilStateWithDescriptor(const DepthStencilDescriptor& descriptor);
    // Null, with the error filled, for a descriptor without both functions,
    // with functions of the wrong stage, or an attribute without a layout.
    Ref<RenderPipelineState> NewRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& descriptor,
                                                                  Error* error);

    // Tests make the next allocations fail to check the device's handling.
    void FailNextAllocations(int count) { m_FailAllocations = count; }
    int32_t BuffersCreated() const { return m_BuffersCreated; }

private:
    bool ShouldFail();
    std::string m_Name;
    int m_FailAllocations = 0;
    int32_t m_BuffersCreated = 0;
};

// The kit's entry points for objects no other object makes: the system's
// device, the framework bundle, descriptors (made from the bundle's class,
// null for a class that is not theirs) and a stand-in drawable.
Ref<Device> NewDevice(const char* name);
Ref<Bundle> NewBundle();
Ref<TextureDescriptor> NewTextureDescriptor(const DescriptorClass* descriptorClass);
Ref<SamplerDescriptor> NewSamplerDescriptor(const DescriptorClass* descriptorClass);
Ref<RenderPassDescriptor> NewRenderPassDescriptor(const DescriptorClass* descriptorClass);
Ref<DepthStencilDescriptor> NewDepthStencilDescriptor(const DescriptorClass* descriptorClass);
Ref<StencilDescriptor> NewStencilDescriptor(const DescriptorClass* descriptorClass);
Ref<RenderPipelineDescriptor> NewRenderPipelineDescriptor(const DescriptorClass* descriptorClass);
Ref<Object> NewDrawable(const char* label);

}  // namespace MetalKit
