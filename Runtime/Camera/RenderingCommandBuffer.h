#pragma once

// Recorded rendering commands that a camera runs at one of its fixed camera
// events. The commands live in one byte stream (a 32-bit id, then its
// payload, each command starting at a multiple of 4); the stream is what the
// writers below append to and what execution reads back. Streams are outside
// input as far as execution is concerned: every command is checked to lie
// inside the stream before it is read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Containers/dynamic_array.h"

namespace Vantu
{
class Material;
}
class Matrix4x4f;
class MaterialPropertyBlock;
class Mesh;
class RenderTexture;
class Texture;
struct ColorRGBAf;
struct ShaderGlobalState;

// The points of a camera render where command buffers run, in render order.
enum CameraEvent
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventCount = 21
};

// Command ids of the stream; kRenderCommandCount and above are unknown.
enum RenderCommandID
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandSetRenderTarget = 2,
    kRenderCommandSetRenderTargetMulti = 3,
    kRenderCommandBlit = 4,
    kRenderCommandClearRenderTarget = 5,
    kRenderCommandGetTemporaryRT = 6,
    kRenderCommandReleaseTemporaryRT = 7,
    kRenderCommandSetGlobalFloat = 8,
    kRenderCommandSetGlobalVector = 9,
    kRenderCommandSetGlobalMatrix = 10,
    kRenderCommandSetGlobalTexture = 11,
    kRenderCommandCount = 12
};

// Built-in texture types a render target identifier may name: 1 the active
// render texture and 2 the camera's current target (both may be the back
// buffer), the others the render loop's slots of the camera rendering now.
enum BuiltinRenderTextureType
{
    kBuiltinRenderTextureNone = 0,
    kBuiltinRenderTextureCurrentActive = 1,
    kBuiltinRenderTextureCameraTarget = 2,
    kBuiltinRenderTextureDepth = 3,
    kBuiltinRenderTextureDepthNormals = 4,
    kBuiltinRenderTexturePrepassDepthCopy = 5,
    kBuiltinRenderTexturePrepassDepth = 6,
    kBuiltinRenderTexturePrepassNormalsSpecular = 7,
    kBuiltinRenderTexturePrepassLight = 8,
    kBuiltinRenderTexturePrepassLightSpecular = 9,
    kBuiltinRenderTextureGBuffer0 = 10,
    kBuiltinRenderTextureGBuffer1 = 11,
    kBuiltinRenderTextureGBuffer2 = 12,
    kBuiltinRenderTextureGBuffer3 = 13,
    kBuiltinRenderTextureLast = 13
};

// A render target inside a command: a texture reference (instance id), a
// built-in type, or a temporary's property name id (-1: none). 12 bytes.
struct RenderTargetIdentifier
{
    int32_t textureInstanceID = 0;
    int32_t builtinType = kBuiltinRenderTextureNone;
    int32_t nameID = -1;

    static RenderTargetIdentifier FromTexture(const Texture* texture);
    static RenderTargetIdentifier FromBuiltin(int type);
    static RenderTargetIdentifier FromTemporary(int32_t nameID);
};
static_assert(sizeof(RenderTargetIdentifier) == 12, "identifiers are 12 bytes in the stream");

// Payload sizes in bytes, after the 4-byte id; DrawMesh grows by 16 per
// property record and 4 per value word.
enum
{
    kDrawRendererPayloadSize = 12,
    kDrawMeshPayloadSize = 84,
    kSetRenderTargetPayloadSize = 12,
    kSetRenderTargetMultiPayloadSize = 112,
    kBlitPayloadSize = 32,
    kClearRenderTargetPayloadSize = 28,
    kGetTemporaryRTPayloadSize = 32,
    kReleaseTemporaryRTPayloadSize = 4,
    kSetGlobalFloatPayloadSize = 8,
    kSetGlobalVectorPayloadSize = 20,
    kSetGlobalMatrixPayloadSize = 68,
    kSetGlobalTexturePayloadSize = 16,
    kMaxRenderTargetMultiColors = 8
};

// A recorded list of commands, shared by reference: every camera event list
// holding it keeps one. Created with one reference, which the creator drops
// with Release.
class RenderingCommandBuffer
{
public:
    struct Temporary
    {
        int32_t nameID;
        RenderTexture* texture;
    };

    static RenderingCommandBuffer* Create(const char* name);
    // Made by Create and destroyed by the last Release only.
    explicit RenderingCommandBuffer(const char* name);
    ~RenderingCommandBuffer();
    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    // Any thread may add or drop a reference; execution is main-thread only.
    void AddReference();
    // Drops one reference; at the last one the buffer's temporaries go back
    // to the pool and the buffer is destroyed.
    void Release();
    int32_t GetReferenceCount() const;

    const std::string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }

    const uint8_t* GetStream() const { return m_Stream.data(); }
    size_t GetStreamSize() const { return m_Stream.size(); }
    // Replaces the stream with bytes recorded elsewhere, unchecked: execution
    // checks every command.
    void SetStream(const void* bytes, size_t size);
    // Empties the stream; temporaries stay until released.
    void ClearCommands() { m_Stream.clear(); }

    dynamic_array<Temporary>& GetTemporaries() { return m_Temporaries; }
    const dynamic_array<Temporary>& GetTemporaries() const { return m_Temporaries; }

    // Writers: each appends one command in the stream format.
    // Pass -1 draws every pass of the material.
    void DrawRenderer(int32_t rendererInstanceID, const Vantu::Material* material, int subMeshIndex, int pass);
    // With a non-empty property block its headers and values follow.
    void DrawMesh(const Matrix4x4f& matrix, const Mesh* mesh, const Vantu::Material* material, int subMeshIndex,
                  int pass, const MaterialPropertyBlock* properties);
    void SetRenderTarget(const RenderTargetIdentifier& target);
    // count is 0 to kMaxRenderTargetMultiColors; colors holds count entries.
    void SetRenderTargetMulti(int count, const RenderTargetIdentifier* colors, const RenderTargetIdentifier& depth);
    // Without a material a plain copy.
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
              const Vantu::Material* material, int pass);
    // Flags: 1 colour, 2 depth, 4 stencil.
    void ClearRenderTarget(uint32_t flags, const ColorRGBAf& color, float depth, int stencil);
    void GetTemporaryRT(int32_t nameID, int width, int height, int colorFormat, int depthFormat, int filterMode,
                        int readWrite, int antiAliasing);
    void ReleaseTemporaryRT(int32_t nameID);
    void SetGlobalFloat(int32_t nameID, float value);
    void SetGlobalVector(int32_t nameID, const float value[4]);
    void SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value);
    void SetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& texture);

private:
    // Reserves a command of that payload size and returns its payload.
    uint8_t* AppendCommand(int32_t id, size_t payloadSize);

    dynamic_array<uint8_t> m_Stream;
    dynamic_array<Temporary> m_Temporaries;
    std::string m_Name;
    volatile int32_t m_ReferenceCount;
};

// Runs the commands of one buffer against the global shader values; the
// device matrices, render targets and stencil state are the same afterwards.
void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, ShaderGlobalState& globals);
// The texture an identifier's type and name id name (inOut holds the
// reference's texture on entry, and keeps it for a plain reference); false,
// with a warning naming the command, when it names nothing.
bool ResolveRenderTarget(const RenderingCommandBuffer& buffer, int builtinType, int32_t nameID, const char* commandText,
                         RenderTexture*& inOut);
// Every remaining temporary back to the pool; the list ends empty.
void ReleaseCommandBufferTemporaries(RenderingCommandBuffer& buffer);

// A camera's command buffers, one list per camera event, each entry holding
// one reference.
struct CameraEventLists
{
    dynamic_array<RenderingCommandBuffer*> lists[kCameraEventCount];
};
CameraEventLists* InitCameraEventLists();
// Drops every reference first.
void DestroyCameraEventLists(CameraEventLists* lists);
void RemoveAllCommandBuffers(CameraEventLists& lists);
void CleanupCommandBufferTemporaries(CameraEventLists& lists);
// Every buffer of the event's list, in list order; an event index outside
// 0..20 runs nothing.
void ExecuteCommandBuffers(const CameraEventLists& lists, int eventIndex, ShaderGlobalState& globals);
