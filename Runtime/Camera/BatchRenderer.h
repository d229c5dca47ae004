#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class BaseRenderer;
class GfxDevice;
struct BuiltinShaderValues;
struct ShaderKeywordSet;
struct VisibleNode;

// One queued draw of a batch.
struct BatchEntry
{
    Matrix4x4f worldMatrix;
    BaseRenderer* renderer;
    int32_t subsetIndex;
    uint32_t transformType;
};

// Collects consecutive draws of one pass and one renderer kind so that the
// kind can merge them. Per-object values go through the setters below,
// which flush first: a batch never mixes objects with different values.
class BatchRenderer
{
public:
    explicit BatchRenderer(GfxDevice& device);
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    // Queues a batchable object; anything else is drawn at once, after
    // whatever was queued.
    void Add(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex, const ChannelAssigns& pass);
    void Flush();
    // Draws at once without touching the batch; callers flush before.
    void DrawSingle(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex, const ChannelAssigns& pass);
    void ApplyPendingProperties();

    // Flush, then the value into the device's built-in values and the
    // pending block.
    void SetBuiltinVector(int builtinIndex, const Vector4f& value);
    void SetBuiltinTexture(int builtinIndex, TextureID texture, int dimension);

    GfxDevice& GetDevice() const { return m_Device; }
    BuiltinShaderValues& GetBuiltinValues() const { return m_BuiltinValues; }
    size_t GetPendingCount() const { return m_Batch.size(); }
    bool HasPendingProperties() const
    {
        return m_PendingProperties.GetPropertiesBegin() != m_PendingProperties.GetPropertiesEnd();
    }
    void SetUseDynamicBatching(bool use) { m_UseDynamicBatching = use ? 1 : 0; }

private:
    MaterialPropertyBlock m_PendingProperties;
    BuiltinShaderValues& m_BuiltinValues;
    GfxDevice& m_Device;
    dynamic_array<BatchEntry> m_Batch;
    const ChannelAssigns* m_LastPass;
    uint8_t m_LastRendererType;
    uint8_t m_UseDynamicBatching;
};

// Whether the build lets renderers merge a batch's meshes; the player sets
// it from its build settings, which sit above the cameras.
void SetBuildAllowsDynamicBatching(bool allow);
bool GetBuildAllowsDynamicBatching();

// The lightmap scale-offset of each object: identity is sent once per run
// of unlightmapped objects, a lightmapped object's values every time.
class LightmapScaleOffsetState
{
public:
    void Init(BatchRenderer& batch);
    void Set(const BaseRenderer& renderer, int staticBatchKey);

private:
    void SendIdentity();
    BatchRenderer* m_Batch = nullptr;
    bool m_IdentitySent = false;
};
// The vertex-lit loop's form: straight to the device's lightmap matrix, no flush.
void SetFixedFunctionLightmapScaleOffset(GfxDevice& device, const BaseRenderer& renderer, int staticBatchKey);

// The light-probe SH values: sent only when the 27 coefficients differ
// bitwise from the last ones sent.
class LightProbeState
{
public:
    void Init(BatchRenderer& batch);
    void Send(const float coefficients[27]);
    // The coefficients of passes without lights: all zero.
    const float* GetZeroSH() const { return m_Zero; }

private:
    void Write(const float coefficients[27]);
    BatchRenderer* m_Batch = nullptr;
    float m_Zero[27] = {};
    float m_LastSent[27] = {};
};

// One of the two reflection probes an object blends.
struct ReflectionProbeSample
{
    TextureID cubemap = 0;
    Vector4f hdrDecode = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Vector3f boxCenter = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f boxExtent = Vector3f(0.0f, 0.0f, 0.0f);
    Vector4f probePosition = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
};
struct ReflectionProbeData
{
    ReflectionProbeSample probes[2];
    float blend = 1.0f;
};

// The reflection-probe values: sent only when the record differs bytewise.
class ReflectionProbeState
{
public:
    void Init(BatchRenderer& batch);
    void Send(const ReflectionProbeData& data);

private:
    void Write(const ReflectionProbeData& data);
    BatchRenderer* m_Batch = nullptr;
    ReflectionProbeData m_LastSent;
};

// "vantu_LODFade" and the two LOD cross-fade keywords for a fade value:
// positive cross-fades, negative is a percentage, zero neither.
void SetLODFadeKeywords(GfxDevice& device, ShaderKeywordSet& keywords, float fade);
// The keyword indices, made once at start-up.
int GetLODFadeCrossfadeKeyword();
int GetLODFadePercentageKeyword();
