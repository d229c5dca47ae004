/*
 * Records rendering commands into a flat byte stream and later plays that stream back against the
 * graphics device and the shader globals. Each writer method appends a 4-byte id, a payload at
 * fixed byte offsets and padding to a 4-byte boundary; objects are stored as instance IDs and
 * looked up again when the command runs. ExecuteCommandBuffer walks the stream, checks each
 * command's bounds, hands it to CommandRunner, and afterwards puts back the device matrices and,
 * if they changed, the render targets. Temporary textures taken during a run stay listed in their
 * buffer until a release command, the camera lists' clean-up or the buffer's last Release gives
 * them back. The writers and the reading code share their offsets only by convention, so a layout
 * change must be made on both sides.
 */
#include "Runtime/Camera/RenderingCommandBuffer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Threads/AtomicOps.h"

// Buffer object and writers.

RenderTargetIdentifier RenderTargetIdentifier::FromTexture(const Texture* texture)
{
    // Only one of the three fields is set by each factory; the other two keep the defaults the
    // type gives them, and ResolveRenderTarget relies on that to tell the kinds apart.
    RenderTargetIdentifier id;
    id.textureInstanceID = texture != nullptr ? texture->GetInstanceID() : 0;
    return id;
}

RenderTargetIdentifier RenderTargetIdentifier::FromBuiltin(int type)
{
    RenderTargetIdentifier id;
    id.builtinType = type;
    return id;
}

RenderTargetIdentifier RenderTargetIdentifier::FromTemporary(int32_t nameID)
{
    RenderTargetIdentifier id;
    id.nameID = nameID;
    return id;
}

RenderingCommandBuffer* RenderingCommandBuffer::Create(const char* name)
{
    return VANTU_NEW(RenderingCommandBuffer, kMemRenderer, name);
}

// The count starts at 1, which is the creator's own reference, so a new buffer needs a matching
// Release. A null name becomes an empty one because the log messages call c_str() on it.
RenderingCommandBuffer::RenderingCommandBuffer(const char* name)
    : m_Stream(kMemRenderer), m_Temporaries(kMemRenderer), m_Name(name != nullptr ? name : ""), m_ReferenceCount(1)
{
}

RenderingCommandBuffer::~RenderingCommandBuffer() = default;

void RenderingCommandBuffer::AddReference()
{
    // Relaxed order is enough here: the caller already holds a reference, so the buffer cannot
    // vanish during the add and nothing else has to be ordered with it.
    AtomicAdd<kAtomicRelaxed>(&m_ReferenceCount, 1);
}

void RenderingCommandBuffer::Release()
{
    // The release half publishes this thread's writes to the buffer, and the acquire half makes
    // the last holder see everyone's writes before it tears the buffer down.
    if (AtomicAdd<kAtomicAcqRel>(&m_ReferenceCount, -1) != 0)
        return;
    // A buffer dropped between a GetTemporaryRT and the camera's clean-up
    // still holds pool textures; freeing only the list would keep them
    // taken for ever.
    ReleaseCommandBufferTemporaries(*this);
    RenderingCommandBuffer* self = this;
    VANTU_DELETE(self, kMemRenderer);
}

int32_t RenderingCommandBuffer::GetReferenceCount() const
{
    return AtomicLoad<kAtomicAcquire>(&m_ReferenceCount);
}

// Replaces the whole stream with bytes recorded elsewhere. Nothing is checked here: a malformed
// stream is detected command by command when it is executed. The list of temporaries is left as it
// is.
void RenderingCommandBuffer::SetStream(const void* bytes, size_t size)
{
    m_Stream.resize_uninitialized(size);
    // With size 0 the source pointer may be null, which memcpy does not allow even for zero bytes.
    if (size != 0)
        std::memcpy(m_Stream.data(), bytes, size);
}

namespace
{
size_t AlignTo4(size_t value)
{
    // Adding 3 and clearing the low two bits rounds up: 34 becomes 36, while 36 becomes 39 and
    // falls back to 36.
    return (value + 3) & ~size_t(3);
}

// The stream is little-endian, as is every host this engine runs on.
void Put32(uint8_t* at, int32_t value)
{
    // Copied with memcpy instead of written through a cast pointer, which avoids aliasing and
    // alignment trouble on a byte buffer.
    std::memcpy(at, &value, 4);
}
void PutFloat(uint8_t* at, float value)
{
    std::memcpy(at, &value, 4);
}
void Put16(uint8_t* at, int value)
{
    // Only values from -32768 to 32767 survive the narrowing. That covers the -1 that stands for
    // every pass.
    const int16_t narrow = int16_t(value);
    std::memcpy(at, &narrow, 2);
}
// Twelve bytes in the order instance ID, built-in type, name ID. GetIdentifier reads the same
// order.
void PutIdentifier(uint8_t* at, const RenderTargetIdentifier& id)
{
    Put32(at, id.textureInstanceID);
    Put32(at + 4, id.builtinType);
    Put32(at + 8, id.nameID);
}
int32_t InstanceIDOf(const Object* object)
{
    // A null object is stored as 0, so a command can be recorded without a material or mesh; what
    // that means is decided when it runs.
    return object != nullptr ? object->GetInstanceID() : 0;
}

int32_t Get32(const uint8_t* at)
{
    int32_t value;
    std::memcpy(&value, at, 4);
    return value;
}
float GetFloat(const uint8_t* at)
{
    float value;
    std::memcpy(&value, at, 4);
    return value;
}
int Get16(const uint8_t* at)
{
    // Reading into a signed 16-bit variable restores the sign: a stored 0xFFFF comes back as -1,
    // not 65535, which PassRange depends on.
    int16_t value;
    std::memcpy(&value, at, 2);
    return value;
}
RenderTargetIdentifier GetIdentifier(const uint8_t* at)
{
    RenderTargetIdentifier id;
    id.textureInstanceID = Get32(at);
    id.builtinType = Get32(at + 4);
    id.nameID = Get32(at + 8);
    return id;
}
}  // namespace

// Grows the stream by one command and returns a pointer to its payload. The pointer is good only
// until the next append, since growing may move the storage.
uint8_t* RenderingCommandBuffer::AppendCommand(int32_t id, size_t payloadSize)
{
    const size_t start = m_Stream.size();
    // The end, not the payload, is aligned. From start 0, a 30-byte payload ends at 4 + 30 = 34
    // and is padded to 36, where the next id goes.
    const size_t end = AlignTo4(start + 4 + payloadSize);
    m_Stream.resize_uninitialized(end, true);
    // The new bytes are uninitialized, so they are zeroed first. Padding and any byte a writer
    // skips then have a fixed value, and equal commands give equal bytes.
    std::memset(m_Stream.data() + start, 0, end - start);
    Put32(m_Stream.data() + start, id);
    return m_Stream.data() + start + 4;
}

void RenderingCommandBuffer::DrawRenderer(int32_t rendererInstanceID, const Vantu::Material* material, int subMeshIndex,
                                          int pass)
{
    uint8_t* p = AppendCommand(kRenderCommandDrawRenderer, kDrawRendererPayloadSize);
    Put32(p, rendererInstanceID);
    Put32(p + 4, InstanceIDOf(material));
    Put16(p + 8, subMeshIndex);
    Put16(p + 10, pass);
}

void RenderingCommandBuffer::DrawMesh(const Matrix4x4f& matrix, const Mesh* mesh, const Vantu::Material* material,
                                      int subMeshIndex, int pass, const MaterialPropertyBlock* properties)
{
    // Property values are copied into the stream, so the caller may change or free the block right
    // after recording. Objects, in contrast, are stored by ID and must still resolve at execution.
    const size_t propertyCount = properties != nullptr ? properties->GetPropertyCount() : 0;
    const size_t valueCount = properties != nullptr ? properties->GetValueCount() : 0;
    // Records are only read back when both counts are non-zero.
    const bool withRecords = propertyCount != 0 && valueCount != 0;
    // The variable part follows the fixed one: first all records, then all 32-bit values. Two
    // properties with 20 values add 2 * 16 + 20 * 4 = 112 bytes; the reader uses a literal 16 for
    // the record size, so the struct must keep that size.
    const size_t extra = withRecords ? propertyCount * sizeof(MaterialPropertyBlock::Property) + valueCount * 4 : 0;
    uint8_t* p = AppendCommand(kRenderCommandDrawMesh, kDrawMeshPayloadSize + extra);
    std::memcpy(p, matrix.GetPtr(), 64);
    Put32(p + 64, InstanceIDOf(mesh));
    Put32(p + 68, InstanceIDOf(material));
    Put16(p + 72, subMeshIndex);
    Put16(p + 74, pass);
    // If either count is zero, both are written as zero. Otherwise the reader would see a count
    // with no data behind it.
    Put32(p + 76, withRecords ? int32_t(propertyCount) : 0);
    Put32(p + 80, withRecords ? int32_t(valueCount) : 0);
    if (!withRecords)
        return;
    std::memcpy(p + kDrawMeshPayloadSize, properties->GetPropertiesBegin(),
                propertyCount * sizeof(MaterialPropertyBlock::Property));
    std::memcpy(p + kDrawMeshPayloadSize + propertyCount * sizeof(MaterialPropertyBlock::Property),
                properties->GetValuesBegin(), valueCount * 4);
}

void RenderingCommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target)
{
    PutIdentifier(AppendCommand(kRenderCommandSetRenderTarget, kSetRenderTargetPayloadSize), target);
}

void RenderingCommandBuffer::SetRenderTargetMulti(int count, const RenderTargetIdentifier* colors,
                                                  const RenderTargetIdentifier& depth)
{
    // Clamped so that the stored count passes the range check in ReadCommand; surplus colors are
    // dropped, and a negative count becomes 0.
    count = std::clamp(count, 0, int(kMaxRenderTargetMultiColors));
    uint8_t* p = AppendCommand(kRenderCommandSetRenderTargetMulti, kSetRenderTargetMultiPayloadSize);
    Put32(p, count);
    // The ids are stored as three parallel arrays at 4, 36 and 68, not as whole identifiers. Color
    // 2 lies at bytes 12, 44 and 76. The arrays are 32 bytes apart, which leaves room for eight
    // entries, so a larger maximum would need new offsets here and in the runner.
    for (int i = 0; i < kMaxRenderTargetMultiColors; ++i)
    {
        // Slots past the count get a default identifier, and the caller's array is never read
        // beyond count entries.
        const RenderTargetIdentifier id = i < count ? colors[i] : RenderTargetIdentifier();
        Put32(p + 4 + 4 * i, id.textureInstanceID);
        Put32(p + 36 + 4 * i, id.builtinType);
        Put32(p + 68 + 4 * i, id.nameID);
    }
    PutIdentifier(p + 100, depth);
}

void RenderingCommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                                  const Vantu::Material* material, int pass)
{
    uint8_t* p = AppendCommand(kRenderCommandBlit, kBlitPayloadSize);
    PutIdentifier(p, source);
    PutIdentifier(p + 12, destination);
    Put32(p + 24, InstanceIDOf(material));
    Put16(p + 28, pass);
}

void RenderingCommandBuffer::ClearRenderTarget(uint32_t flags, const ColorRGBAf& color, float depth, int stencil)
{
    uint8_t* p = AppendCommand(kRenderCommandClearRenderTarget, kClearRenderTargetPayloadSize);
    PutFloat(p, color.r);
    PutFloat(p + 4, color.g);
    PutFloat(p + 8, color.b);
    PutFloat(p + 12, color.a);
    Put32(p + 16, int32_t(flags));
    PutFloat(p + 20, depth);
    Put32(p + 24, stencil);
}

void RenderingCommandBuffer::GetTemporaryRT(int32_t nameID, int width, int height, int colorFormat, int depthFormat,
                                            int filterMode, int readWrite, int antiAliasing)
{
    uint8_t* p = AppendCommand(kRenderCommandGetTemporaryRT, kGetTemporaryRTPayloadSize);
    // This order is the payload layout: the runner reads the color format at byte 12, the depth
    // format at 16 and the filter mode at 20.
    const int32_t fields[8] = {nameID, width, height, colorFormat, depthFormat, filterMode, readWrite, antiAliasing};
    for (int i = 0; i < 8; ++i)
        Put32(p + 4 * i, fields[i]);
}

void RenderingCommandBuffer::ReleaseTemporaryRT(int32_t nameID)
{
    // Only records the request. The texture goes back to the pool when the command is executed.
    Put32(AppendCommand(kRenderCommandReleaseTemporaryRT, kReleaseTemporaryRTPayloadSize), nameID);
}

void RenderingCommandBuffer::SetGlobalFloat(int32_t nameID, float value)
{
    uint8_t* p = AppendCommand(kRenderCommandSetGlobalFloat, kSetGlobalFloatPayloadSize);
    Put32(p, nameID);
    PutFloat(p + 4, value);
}

void RenderingCommandBuffer::SetGlobalVector(int32_t nameID, const float value[4])
{
    uint8_t* p = AppendCommand(kRenderCommandSetGlobalVector, kSetGlobalVectorPayloadSize);
    Put32(p, nameID);
    std::memcpy(p + 4, value, 16);
}

void RenderingCommandBuffer::SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value)
{
    uint8_t* p = AppendCommand(kRenderCommandSetGlobalMatrix, kSetGlobalMatrixPayloadSize);
    Put32(p, nameID);
    std::memcpy(p + 4, value.GetPtr(), 64);
}

void RenderingCommandBuffer::SetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& texture)
{
    uint8_t* p = AppendCommand(kRenderCommandSetGlobalTexture, kSetGlobalTexturePayloadSize);
    Put32(p, nameID);
    PutIdentifier(p + 4, texture);
}

// Resolution and execution.

bool ResolveRenderTarget(const RenderingCommandBuffer& buffer, int builtinType, int32_t nameID, const char* commandText,
                         RenderTexture*& inOut)
{
    // A built-in type takes precedence over a name ID. The return value says whether the command
    // may go on, not whether a texture was found: true with a null inOut is a valid result.
    if (builtinType >= kBuiltinRenderTextureCurrentActive && builtinType <= kBuiltinRenderTextureLast)
    {
        Camera* camera = GetRenderManager().GetCurrentCamera();
        inOut = camera != nullptr ? camera->GetBuiltinRenderTexture(builtinType) : nullptr;
        // For the current active target and the camera target null is accepted, and callers that
        // draw then treat it as the back buffer. For the other built-in types null means the
        // texture does not exist and the command is dropped.
        if (inOut != nullptr || builtinType == kBuiltinRenderTextureCurrentActive ||
            builtinType == kBuiltinRenderTextureCameraTarget)
            return true;
        LogMessageOnce(Format("CommandBuffer: built-in render texture type %i not found while executing %s (%s)",
                              builtinType, buffer.GetName().c_str(), commandText),
                       kLogModeWarning, 0);
        return false;
    }
    // No name and no built-in type: inOut is left untouched, so whatever the caller looked up from
    // the instance ID beforehand stands.
    if (nameID == -1)
        return true;
    // Temporaries are searched only in this buffer, so a name taken by one buffer cannot be
    // resolved as a target by another. With duplicate names the first entry in the list wins.
    for (const RenderingCommandBuffer::Temporary& temporary : buffer.GetTemporaries())
    {
        if (temporary.nameID != nameID)
            continue;
        if (temporary.texture == nullptr)
            break;
        inOut = temporary.texture;
        return true;
    }
    LogMessageOnce(Format("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                          FastPropertyName::GetName(nameID), buffer.GetName().c_str(), commandText),
                   kLogModeWarning, 0);
    return false;
}

void ReleaseCommandBufferTemporaries(RenderingCommandBuffer& buffer)
{
    RenderTexturePool* pool = GetRenderTexturePool();
    for (const RenderingCommandBuffer::Temporary& temporary : buffer.GetTemporaries())
    {
        if (pool != nullptr && temporary.texture != nullptr)
            pool->ReleaseTemporaryTexture(temporary.texture);
    }
    // Clearing the list makes a second call harmless: a buffer that sits in several event lists
    // does not hand its textures back twice.
    buffer.GetTemporaries().clear();
}

namespace
{
// What a command finds at its offset: its id and payload, or why it cannot
// be read (then it is handled as an unknown command).
struct CommandView
{
    int32_t id;
    // Points into the buffer's stream and owns nothing, so it is valid only while the stream is
    // neither resized nor freed.
    const uint8_t* payload;
    // Includes the property records of a mesh draw once ReadCommand has checked them, because the
    // step to the next command is computed from it.
    size_t payloadSize;
};

// Indexed by command id, so the entries must stay in the order of the command ids. For a mesh draw
// this is only the fixed part.
const size_t kPayloadSizes[kRenderCommandCount] = {kDrawRendererPayloadSize,
                                                   kDrawMeshPayloadSize,
                                                   kSetRenderTargetPayloadSize,
                                                   kSetRenderTargetMultiPayloadSize,
                                                   kBlitPayloadSize,
                                                   kClearRenderTargetPayloadSize,
                                                   kGetTemporaryRTPayloadSize,
                                                   kReleaseTemporaryRTPayloadSize,
                                                   kSetGlobalFloatPayloadSize,
                                                   kSetGlobalVectorPayloadSize,
                                                   kSetGlobalMatrixPayloadSize,
                                                   kSetGlobalTexturePayloadSize};

// False when the command at the offset does not lie whole inside the stream
// or its counts are out of range; view.id is then what could be read of it.
bool ReadCommand(const uint8_t* stream, size_t size, size_t offset, CommandView& view)
{
    // Needs offset <= size, otherwise the unsigned subtraction wraps around. The loop in
    // ExecuteCommandBuffer keeps to this by stopping once the offset reaches or passes the size.
    const size_t remaining = size - offset;
    if (remaining < 4)
    {
        // A trailing fragment: report what bytes there are of its id.
        uint8_t bytes[4] = {0, 0, 0, 0};
        std::memcpy(bytes, stream + offset, remaining);
        view.id = Get32(bytes);
        return false;
    }
    view.id = Get32(stream + offset);
    // Must come before the table lookup below, which uses the id as an index.
    if (view.id < 0 || view.id >= kRenderCommandCount)
        return false;
    view.payload = stream + offset + 4;
    view.payloadSize = kPayloadSizes[view.id];
    const size_t available = remaining - 4;
    // Compared with the bytes left, not by adding to the offset, so the check cannot overflow. The
    // count fields read below are then known to lie inside the stream.
    if (view.payloadSize > available)
        return false;
    if (view.id == kRenderCommandDrawMesh)
    {
        const int32_t propertyCount = Get32(view.payload + 76);
        const int32_t valueCount = Get32(view.payload + 80);
        if (propertyCount < 0 || valueCount < 0)
            return false;
        if (propertyCount != 0 && valueCount != 0)
        {
            // Computed in 64 bits: two counts near the 32-bit limit would overflow a 32-bit
            // product and could then pass the size check.
            const uint64_t extra = uint64_t(propertyCount) * 16u + uint64_t(valueCount) * 4u;
            if (extra > available - view.payloadSize)
                return false;
            view.payloadSize += size_t(extra);
            const uint8_t* records = view.payload + kDrawMeshPayloadSize;
            for (int32_t i = 0; i < propertyCount; ++i)
            {
                // Bytes 4 and 5 of a record multiplied by its element count give the number of
                // 32-bit values it uses, starting at the index stored at byte 12. With 20 values
                // in all, a 4 by 4 record with one element starting at 4 ends at exactly 20 and
                // passes; starting at 5 it would end at 21 and fail.
                const uint8_t* record = records + 16 * size_t(i);
                const int64_t elements = int64_t(Get32(record + 8));
                const int64_t first = int64_t(Get32(record + 12));
                const int64_t words = int64_t(record[4]) * int64_t(record[5]) * elements;
                if (elements < 0 || first < 0 || first + words > int64_t(valueCount))
                    return false;
            }
        }
    }
    else if (view.id == kRenderCommandSetRenderTargetMulti)
    {
        const int32_t count = Get32(view.payload);
        // The runner uses this count to index fixed arrays, so it has to be in range before the
        // command runs.
        if (count < 0 || count > kMaxRenderTargetMultiColors)
            return false;
    }
    return true;
}

Vantu::Material* MaterialWithShader(int32_t instanceID)
{
    Vantu::Material* material = PPtr<Vantu::Material>(instanceID);
    if (material == nullptr || material->GetShader() == nullptr)
        return nullptr;
    return material;
}

// The passes a command draws: its one pass, or every pass for -1; false,
// with the command's error, for a pass the material does not have.
bool PassRange(Vantu::Material& material, int pass, const char* commandName, int& first, int& end)
{
    // Gives a half-open range [first, end). In a material with three passes, -1 yields 0 to 3,
    // pass 2 yields 2 to 3, and pass 3 is rejected.
    const int count = material.GetPassCount();
    if (pass == -1)
    {
        first = 0;
        end = count;
        return true;
    }
    if (pass < 0 || pass >= count)
    {
        LogMessageOnce(Format("RenderingCommandBuffer: invalid pass index %i in %s", pass, commandName), kLogModeError,
                       0);
        return false;
    }
    first = pass;
    end = pass + 1;
    return true;
}

// Render textures and any other texture bind alike: the binding reads only
// what every texture answers.
void SetGlobalTextureFrom(Texture* texture, int32_t nameID, ShaderGlobalState& globals)
{
    TextureBindingSource source;
    if (texture != nullptr)
    {
        source.textureID = texture->GetTextureID();
        source.dimension = texture->GetDimension();
        source.texelWidth = texture->GetTexelSizeX();
        source.texelHeight = texture->GetTexelSizeY();
        source.dataWidth = texture->GetDataWidth();
        source.dataHeight = texture->GetDataHeight();
        source.usageMode = texture->GetUsageMode();
        source.colorSpace = texture->GetStoredColorSpace();
    }
    // With no texture a null source is passed on for the name, so the call is still made instead
    // of silently keeping the earlier binding. Scale is 1 and offset 0.
    globals.globalProperties.SetTextureWithScaleOffset(nameID, texture != nullptr ? &source : nullptr, 1.0f, 1.0f, 0.0f,
                                                       0.0f);
}

// Applies single commands for one execution of one buffer. It trusts the offsets it reads, so it
// may only be given views that ReadCommand accepted.
class CommandRunner
{
public:
    CommandRunner(RenderingCommandBuffer& buffer, ShaderGlobalState& globals, GfxDevice* device)
        : m_Buffer(buffer), m_Globals(globals), m_Device(device)
    {
    }
    // Runs one command that passed the bounds checks.
    void Run(const CommandView& command);
    bool TargetChanged() const { return m_TargetChanged; }

private:
    void DrawRenderer(const uint8_t* p);
    void DrawMesh(const uint8_t* p);
    void SetRenderTarget(const uint8_t* p);
    void SetRenderTargetMulti(const uint8_t* p);
    void Blit(const uint8_t* p);
    void GetTemporaryRT(const uint8_t* p);
    void ReleaseTemporaryRT(const uint8_t* p);
    // Callers preset texture from the identifier's instance ID, or leave it null, before calling;
    // it is replaced only for built-in and named targets.
    bool Resolve(const RenderTargetIdentifier& id, const char* text, RenderTexture*& texture)
    {
        return ResolveRenderTarget(m_Buffer, id.builtinType, id.nameID, text, texture);
    }

    RenderingCommandBuffer& m_Buffer;
    ShaderGlobalState& m_Globals;
    // May be null. Commands that draw, clear or set several targets are then skipped, while global
    // values are still applied.
    GfxDevice* m_Device;
    // Set by the commands that bind targets, so that execution restores the old ones only when
    // needed.
    bool m_TargetChanged = false;
};

void CommandRunner::Run(const CommandView& command)
{
    const uint8_t* p = command.payload;
    switch (command.id)
    {
        case kRenderCommandDrawRenderer:
            DrawRenderer(p);
            break;
        case kRenderCommandDrawMesh:
            DrawMesh(p);
            break;
        case kRenderCommandSetRenderTarget:
            SetRenderTarget(p);
            break;
        case kRenderCommandSetRenderTargetMulti:
            SetRenderTargetMulti(p);
            break;
        case kRenderCommandBlit:
            Blit(p);
            break;
        case kRenderCommandClearRenderTarget:
            if (m_Device != nullptr)
            {
                const float color[4] = {GetFloat(p), GetFloat(p + 4), GetFloat(p + 8), GetFloat(p + 12)};
                // Only the low three flag bits reach the device: a recorded 15 is passed on as 7.
                m_Device->Clear(uint32_t(Get32(p + 16)) & 7u, color, GetFloat(p + 20), Get32(p + 24));
            }
            break;
        case kRenderCommandGetTemporaryRT:
            GetTemporaryRT(p);
            break;
        case kRenderCommandReleaseTemporaryRT:
            ReleaseTemporaryRT(p);
            break;
        case kRenderCommandSetGlobalFloat:
            m_Globals.globalProperties.SetFloat(Get32(p), GetFloat(p + 4));
            break;
        case kRenderCommandSetGlobalVector:
        {
            float value[4];
            std::memcpy(value, p + 4, sizeof(value));
            m_Globals.globalProperties.SetVector(Get32(p), value);
            break;
        }
        case kRenderCommandSetGlobalMatrix:
        {
            float value[16];
            std::memcpy(value, p + 4, sizeof(value));
            m_Globals.globalProperties.SetMatrix(Get32(p), value);
            break;
        }
        case kRenderCommandSetGlobalTexture:
        {
            const RenderTargetIdentifier id = GetIdentifier(p + 4);
            RenderTexture* resolved = nullptr;
            if (!Resolve(id, "SetGlobalTexture", resolved))
                break;
            // A render texture resolved by name or built-in type comes first; otherwise the
            // instance ID is looked up as a plain Texture, so ordinary textures can be bound too.
            Texture* texture = resolved != nullptr ? resolved : PPtr<Texture>(id.textureInstanceID);
            SetGlobalTextureFrom(texture, Get32(p), m_Globals);
            break;
        }
        default:
            break;
    }
}

void CommandRunner::DrawRenderer(const uint8_t* p)
{
    Vantu::Material* material = MaterialWithShader(Get32(p + 4));
    // The ID may belong to any kind of object or to one that is gone. The dynamic cast turns both
    // into null, and the draw is skipped without a message.
    BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(static_cast<Object*>(PPtr<Object>(Get32(p))));
    if (material == nullptr || renderer == nullptr || m_Device == nullptr)
        return;
    // Has to come before the transform info is read, or the draw could use a matrix from before
    // the object last moved.
    renderer->RefreshTransformInfoIfDirty();
    const TransformInfo& info = renderer->GetTransformInfo();
    SetupObjectMatrix(*m_Device, info.worldMatrix, info.transformType);
    int first = 0;
    int end = 0;
    if (!PassRange(*material, Get16(p + 10), "DrawRenderer", first, end))
        return;
    const int subset = renderer->GetSubsetIndex(Get16(p + 8));
    for (int pass = first; pass < end; ++pass)
    {
        // A null result means the pass could not be set up for drawing; it is skipped and the
        // remaining passes still run.
        if (const ChannelAssigns* channels = material->SetPass(pass, m_Globals))
            renderer->Render(subset, *channels);
    }
}

void CommandRunner::DrawMesh(const uint8_t* p)
{
    Vantu::Material* material = PPtr<Vantu::Material>(Get32(p + 68));
    if (material == nullptr)
        return;
    Mesh* mesh = PPtr<Mesh>(Get32(p + 64));
    if (mesh == nullptr || m_Device == nullptr)
        return;
    const int32_t propertyCount = Get32(p + 76);
    const int32_t valueCount = Get32(p + 80);
    const bool withRecords = propertyCount != 0 && valueCount != 0;
    // A view of the stream's own records: the checks made sure every
    // record's values lie inside the command. The stream's storage is at
    // least 4-aligned and commands start at multiples of 4.
    uint8_t* records = const_cast<uint8_t*>(p) + kDrawMeshPayloadSize;
    // The block borrows the stream's memory instead of copying it, so it must not outlive this
    // call. The values start right after the records, at 16 * propertyCount bytes.
    MaterialPropertyBlock block(withRecords ? reinterpret_cast<MaterialPropertyBlock::Property*>(records) : nullptr,
                                withRecords ? size_t(propertyCount) : 0,
                                withRecords ? reinterpret_cast<float*>(records + 16 * size_t(propertyCount)) : nullptr,
                                withRecords ? size_t(valueCount) : 0);
    Matrix4x4f matrix;
    // Copied out because the stream only guarantees 4-byte alignment, which may be less than the
    // matrix type needs.
    std::memcpy(matrix.GetPtr(), p, 64);
    SetupObjectMatrix(*m_Device, matrix, 0);
    int first = 0;
    int end = 0;
    if (!PassRange(*material, Get16(p + 74), "DrawMesh", first, end))
        return;
    const int subMesh = Get16(p + 72);
    for (int pass = first; pass < end; ++pass)
    {
        const ChannelAssigns* channels = material->SetPass(pass, m_Globals);
        if (channels == nullptr)
            continue;
        // Set again for each pass, after SetPass has succeeded and before the draw that uses the
        // values.
        if (withRecords)
            m_Device->SetMaterialProperties(block);
        DrawMeshSubMesh(*channels, mesh, subMesh);
    }
}

void CommandRunner::SetRenderTarget(const uint8_t* p)
{
    const RenderTargetIdentifier id = GetIdentifier(p);
    // Preset from the instance ID; Resolve keeps it for a plain texture identifier. If it is still
    // null after a successful Resolve, null is what gets activated.
    RenderTexture* texture = PPtr<RenderTexture>(id.textureInstanceID);
    if (!Resolve(id, "SetRenderTarget", texture))
        return;
    RenderTexture::SetActive(texture, 0, -1, 0);
    m_TargetChanged = true;
}

void CommandRunner::SetRenderTargetMulti(const uint8_t* p)
{
    if (m_Device == nullptr)
        return;
    const int count = Get32(p);
    RenderSurfaceHandle colors[kMaxRenderTargetMultiColors] = {};
    RenderTexture* active = nullptr;
    bool resolved = true;
    for (int i = 0; i < count; ++i)
    {
        RenderTargetIdentifier id;
        id.textureInstanceID = Get32(p + 4 + 4 * i);
        id.builtinType = Get32(p + 36 + 4 * i);
        id.nameID = Get32(p + 68 + 4 * i);
        RenderTexture* texture = PPtr<RenderTexture>(id.textureInstanceID);
        if (!Resolve(id, "SetRenderTarget color buffer", texture))
        {
            // The loop goes on after a failure so that every target that cannot be resolved gets
            // its warning, not just the first.
            resolved = false;
            continue;
        }
        if (texture != nullptr && !texture->IsCreated())
            texture->Create();
        // If creation failed, the texture is dropped and this slot falls back to the back buffer's
        // color surface.
        if (texture != nullptr && !texture->IsCreated())
            texture = nullptr;
        colors[i] = texture != nullptr ? texture->GetColorSurface() : m_Device->GetBackBufferColorSurface();
        // The first color target's texture is what gets recorded as the active one; it stays null
        // when that slot is the back buffer.
        if (i == 0)
            active = texture;
    }
    const RenderTargetIdentifier depthID = GetIdentifier(p + 100);
    RenderTexture* depthTexture = PPtr<RenderTexture>(depthID.textureInstanceID);
    if (!Resolve(depthID, "SetRenderTarget depth buffer", depthTexture))
        resolved = false;
    // All or nothing: if one color or the depth target is missing, the targets bound before this
    // command stay in place.
    if (!resolved)
        return;
    if (depthTexture != nullptr && !depthTexture->IsCreated())
        depthTexture->Create();
    RenderSurfaceHandle depth =
        depthTexture != nullptr ? depthTexture->GetDepthSurface() : m_Device->GetBackBufferDepthSurface();
    RenderTexture::SetActiveWithSurfaces(count, colors, depth, active, 0, -1, 0);
    m_TargetChanged = true;
}

void CommandRunner::Blit(const uint8_t* p)
{
    const RenderTargetIdentifier sourceID = GetIdentifier(p);
    const RenderTargetIdentifier destinationID = GetIdentifier(p + 12);
    // Starts as null, unlike the destination, because a blit source can be any texture. The
    // fallback below looks the ID up as Texture, while the destination has to be a render texture.
    RenderTexture* sourceTexture = nullptr;
    if (!Resolve(sourceID, "Blit source", sourceTexture))
        return;
    RenderTexture* destination = PPtr<RenderTexture>(destinationID.textureInstanceID);
    if (!Resolve(destinationID, "Blit destination", destination))
        return;
    Texture* source = sourceTexture != nullptr ? sourceTexture : PPtr<Texture>(sourceID.textureInstanceID);
    if (Vantu::Material* material = PPtr<Vantu::Material>(Get32(p + 24)))
        ImageFilters::BlitWithMaterial(source, destination, *material, Get16(p + 28), true, -1);
    else
        ImageFilters::Blit(source, destination);
    m_TargetChanged = true;
}

void CommandRunner::GetTemporaryRT(const uint8_t* p)
{
    RenderTexturePool* pool = GetRenderTexturePool();
    if (pool == nullptr)
        return;
    const int32_t nameID = Get32(p);
    // The pool takes the depth format before the color format, the reverse of their order in the
    // payload, hence 16 before 12.
    RenderTexture* texture = pool->GetTemporaryTexture(Get32(p + 4), Get32(p + 8), Get32(p + 16), Get32(p + 12), 0,
                                                       Get32(p + 24), Get32(p + 28));
    if (texture == nullptr)
        return;
    texture->SetFilterMode(Get32(p + 20));
    // Taking a temporary also binds it as a global texture under the same name, so shaders can
    // sample it without a separate SetGlobalTexture.
    SetGlobalTextureFrom(texture, nameID, m_Globals);
    // From here on the name resolves in later commands of this buffer, and the buffer is
    // responsible for giving the texture back.
    m_Buffer.GetTemporaries().push_back({nameID, texture});
}

void CommandRunner::ReleaseTemporaryRT(const uint8_t* p)
{
    const int32_t nameID = Get32(p);
    dynamic_array<RenderingCommandBuffer::Temporary>& temporaries = m_Buffer.GetTemporaries();
    for (size_t i = 0; i < temporaries.size(); ++i)
    {
        if (temporaries[i].nameID != nameID)
            continue;
        if (RenderTexturePool* pool = GetRenderTexturePool())
            pool->ReleaseTemporaryTexture(temporaries[i].texture);
        // Removal by moving the last entry into the gap: releasing A from A, B, C leaves C, B.
        // Order is not kept, and only one entry is removed even if the name occurs twice. A name
        // that is not listed is ignored.
        temporaries[i] = temporaries.back();
        temporaries.pop_back();
        return;
    }
}

// Global value sets make up most buffers: a run of them takes this short
// path, which checks their fixed size and applies them in place, so the walk
// to the next command does not wait on a table lookup. Returns the offset of
// the first command that is not one.
[[gnu::noinline, gnu::flatten]] size_t RunGlobalValueCommands(ShaderGlobalState& globals, const uint8_t* stream,
                                                              size_t size, size_t offset, int32_t& previous)
{
    Shadrel::PropertySheet& sheet = globals.globalProperties;
    // Pointers local to the walk: the sheet's stores cannot alias them.
    const uint8_t* command = stream + offset;
    const uint8_t* const end = stream + size;
    const uint8_t* lastCommand = nullptr;
    // The shortest command handled here must fit whole, which makes the id, the name and one float
    // readable without further checks. A vector is longer and has its own test.
    while (end - command >= 4 + kSetGlobalFloatPayloadSize)
    {
        const int32_t id = Get32(command);
        const int32_t nameID = Get32(command + 4);
        if (id == kRenderCommandSetGlobalFloat)
        {
            sheet.SetFloat(nameID, GetFloat(command + 8));
            lastCommand = command;
            command += 4 + kSetGlobalFloatPayloadSize;
        }
        else if (id == kRenderCommandSetGlobalVector && end - command >= 4 + kSetGlobalVectorPayloadSize)
        {
            Vector4f value;
            std::memcpy(value.GetPtr(), command + 8, 16);
            sheet.SetVector(nameID, value);
            lastCommand = command;
            command += 4 + kSetGlobalVectorPayloadSize;
        }
        else
            break;
    }
    // The id is fetched once after the walk instead of at every step. If nothing was run, previous
    // keeps the value the caller had.
    if (lastCommand != nullptr)
        previous = Get32(lastCommand);
    return size_t(command - stream);
}

// Reads, checks and runs the command at the offset, then moves the offset
// and the previous command on; false, with the error, when the command is
// unknown or does not fit the stream. Kept out of line: the walk's own loop
// stays small.
[[gnu::noinline]] bool RunNextCommand(CommandRunner& runner, const RenderingCommandBuffer& buffer,
                                      const uint8_t* stream, size_t size, size_t& offset, int32_t& previous)
{
    CommandView command{};
    if (!ReadCommand(stream, size, offset, command))
    {
        // A command that does not fit its stream is no command this system
        // knows: the rest of the buffer cannot be trusted.
        LogMessageOnce(Format("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", command.id,
                              previous, buffer.GetName().c_str()),
                       kLogModeError, 0);
        return false;
    }
    runner.Run(command);
    previous = command.id;
    // Must match the padding AppendCommand adds. If the stream's length is not a multiple of 4,
    // the rounded offset can pass its end, which the caller's loop condition allows for.
    offset = AlignTo4(offset + 4 + command.payloadSize);
    return true;
}

// What the buffer's commands may change and execution puts back.
struct SavedTargets
{
    // Filled and used only when there is a device.
    RenderTexture* active = nullptr;
    int colorCount = 0;
    RenderSurfaceHandle colors[kMaxRenderTargetMultiColors] = {};
    RenderSurfaceHandle depth = nullptr;
    int cubeFace = -1;
};
}  // namespace

void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, ShaderGlobalState& globals)
{
    const size_t size = buffer.GetStreamSize();
    if (size == 0)
        return;
    GfxDevice* device = GetGfxDevice();
    // Without a device there are no matrices or targets to keep.
    std::optional<SavedDeviceMatrices> matrices;
    if (device != nullptr)
        matrices.emplace(*device);
    SavedTargets saved;
    if (device != nullptr)
    {
        saved.active = RenderTexture::GetActive();
        // At least one color surface is saved even if the device reports zero, and never more than
        // the array holds.
        saved.colorCount = std::clamp(device->GetActiveRenderTargetCount(), 1, int(kMaxRenderTargetMultiColors));
        for (int i = 0; i < saved.colorCount; ++i)
            saved.colors[i] = device->GetActiveRenderColorSurface(i);
        saved.depth = device->GetActiveRenderDepthSurface();
        saved.cubeFace = device->m_ActiveCubemapFace;
    }

    // Held for the whole walk, so nothing may append to the buffer or replace its stream while it
    // executes. Commands change only its list of temporaries.
    const uint8_t* stream = buffer.GetStream();
    CommandRunner runner(buffer, globals, device);
    // One past the last valid id, so an error on the very first command cannot be mistaken for one
    // that followed a real command.
    int32_t previous = kRenderCommandCount;
    size_t offset = 0;
    // Runs of float and vector sets alternate with single commands of other kinds. An unreadable
    // command ends the walk, but what ran before it stays applied and the restoring below still
    // takes place.
    while (offset < size)
    {
        offset = RunGlobalValueCommands(globals, stream, size, offset, previous);
        if (offset >= size)
            break;
        if (!RunNextCommand(runner, buffer, stream, size, offset, previous))
            break;
    }

    // Restores the surfaces together with the texture, since several color targets cannot be
    // recovered from the active texture alone. Temporaries still listed are not released here;
    // CleanupCommandBufferTemporaries does that.
    if (device != nullptr && runner.TargetChanged())
        RenderTexture::SetActiveWithSurfaces(saved.colorCount, saved.colors, saved.depth, saved.active, 0,
                                             saved.cubeFace, 0);
    // Ends the life of the saved matrices here, after the targets have been put back. Without a
    // device the optional is empty and this does nothing.
    matrices.reset();
}

// Camera event lists.

CameraEventLists* InitCameraEventLists()
{
    // The caller owns the result and must hand it to DestroyCameraEventLists, not delete it, or
    // the references held by the lists would leak.
    CameraEventLists* lists = VANTU_NEW(CameraEventLists, kMemRenderer);
    for (dynamic_array<RenderingCommandBuffer*>& list : lists->lists)
        list.set_memory_label(kMemRenderer);
    return lists;
}

void DestroyCameraEventLists(CameraEventLists* lists)
{
    if (lists == nullptr)
        return;
    // The lists hold raw pointers, so deleting them alone would not drop the references.
    RemoveAllCommandBuffers(*lists);
    VANTU_DELETE(lists, kMemRenderer);
}

void RemoveAllCommandBuffers(CameraEventLists& lists)
{
    for (dynamic_array<RenderingCommandBuffer*>& list : lists.lists)
    {
        // Emptied first: a buffer's destruction must not see the list.
        dynamic_array<RenderingCommandBuffer*> held(std::move(list));
        // Each entry accounts for one reference, so a buffer listed under two events is released
        // twice. A buffer someone else still holds survives this, along with its temporaries.
        for (RenderingCommandBuffer* buffer : held)
            buffer->Release();
    }
}

void CleanupCommandBufferTemporaries(CameraEventLists& lists)
{
    // Returns the textures to the pool but keeps the buffers and their references, so the same
    // lists can be executed again.
    for (dynamic_array<RenderingCommandBuffer*>& list : lists.lists)
    {
        for (RenderingCommandBuffer* buffer : list)
            ReleaseCommandBufferTemporaries(*buffer);
    }
}

void ExecuteCommandBuffers(const CameraEventLists& lists, int eventIndex, ShaderGlobalState& globals)
{
    // An index out of range is ignored, since it is used directly to pick the list.
    if (eventIndex < 0 || eventIndex >= kCameraEventCount)
        return;
    const dynamic_array<RenderingCommandBuffer*>& list = lists.lists[eventIndex];
    // Buffers run in list order. Each one puts matrices and targets back when it ends, so these do
    // not carry over to the next, but the global shader values it set do.
    for (size_t i = 0; i < list.size(); ++i)
        ExecuteCommandBuffer(*list[i], globals);
}
