#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

namespace Vantu
{
class Material;
}
class MaterialPropertyBlock;
struct BatchEntry;
class Transform;

// A renderer's place in the renderer scene: the index of its node, -1 when
// it is not in the scene.
typedef int SceneHandle;
const SceneHandle kInvalidSceneHandle = -1;

// The renderer's world data as the last transform update left it; culling
// copies it whole into each visible node.
struct TransformInfo
{
    Matrix4x4f worldMatrix;
    AABB worldAABB = AABB::zero;
    AABB localAABB = AABB::zero;
    // The scale-kind and negative-scale bits the device picks winding by.
    uint32_t transformType = 0;
};

// The transform whose world matrix places a renderer and the storage of its
// local box: UpdateTransformInfo would transform that box with that matrix.
// A kind answering one reports, through the renderer scene
// (QueueBoundsUpdate, ForgetPlacement), each change that makes either
// answer differ, and above all before either storage goes away.
struct RendererPlacement
{
    const Transform* transform = nullptr;
    const AABB* localAABB = nullptr;
};

// Kinds of renderer, as each renderer class passes it to the constructor.
enum RendererType
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 4,
    kRendererLegacyParticles = 5,
    kRendererTrail = 6,
    kRendererLine = 7,
    kRendererParticleSystem = 8,
    kRendererBillboard = 9,
    kRendererIntermediate = 10,
};

// Which of a renderer's two lightmaps an index or scale-offset names.
enum LightmapKind
{
    kLightmapBaked = 0,
    kLightmapDynamic = 1,
};

// The stored lightmap index meaning "none"; 0xFFFE also means no lightmap.
const uint16_t kNoLightmap = 0xFFFF;
const uint16_t kNoLightmapAlternative = 0xFFFE;

// Everything the culling scene, the render loops and the light and shadow
// code need of a drawable thing, whether a component or a one-frame draw
// request. The cached transform data is refreshed lazily: a renderer marks
// it dirty and the next bounds query runs UpdateTransformInfo once.
class BaseRenderer
{
public:
    explicit BaseRenderer(int rendererType);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // Draws the sub-mesh with the vertex inputs of the pass just set.
    virtual void Render(int subsetIndex, const ChannelAssigns& channels) = 0;
    virtual bool SupportsBatchedDraw() const { return false; }
    // Several queued objects of this kind with one pass; `mergeMeshes` says
    // whether the build lets the kind merge them into one draw.
    virtual void DrawBatched(const BatchEntry* /*entries*/, int /*count*/, bool /*mergeMeshes*/,
                             const ChannelAssigns& /*channels*/)
    {
    }
    virtual void RendererBecameVisible() { m_Visible = 1; }
    virtual void RendererBecameInvisible() { m_Visible = 0; }
    virtual int GetLayer() const = 0;
    virtual float GetSortingFudge() const { return 0.0f; }
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Vantu::Material> GetMaterial(int index) const = 0;
    virtual int GetSubsetIndex(int materialIndex) const { return materialIndex; }
    // The slots the render loops queue and draw each frame: the first ones
    // of the material list, never more than a queue record's index holds. A
    // kind whose extra slots only repeat a draw keeps fewer.
    static constexpr int kMaxDrawnMaterialSlots = 65536;
    virtual int GetDrawnMaterialCount() const
    {
        const int count = GetMaterialCount();
        return count < kMaxDrawnMaterialSlots ? count : kMaxDrawnMaterialSlots;
    }
    virtual int GetStaticBatchKey() const { return 0; }
    virtual int GetMeshQuery() const { return 0; }
    // Signed: draw requests may sort before the default order.
    virtual int16_t GetDistanceSortOrder() const { return 0; }
    virtual void UpdateTransformInfo() = 0;
    // What alone places the renderer after its transform moved (see
    // RendererPlacement); none by default: the scene asks the renderer at
    // each refresh.
    virtual RendererPlacement GetPlacement() const { return RendererPlacement(); }
    // What UpdateTransformInfo makes with a moved transform's world matrix
    // and kind, without asking the kind; clears both dirty flags. Inline:
    // the scene's refresh runs it for every moved renderer.
    void PlaceBy(const Matrix4x4f& matrix, int kind, const AABB& localAABB, AABB& worldAABB)
    {
        // Made in registers and stored once: nothing is read back from the
        // renderer, whose lines are rarely at hand when many moved.
        const AABB local = localAABB;
        AABB world;
        TransformAABB(local, matrix, world);
        worldAABB = world;
        m_TransformInfo.worldMatrix = matrix;
        m_TransformInfo.worldAABB = world;
        m_TransformInfo.localAABB = local;
        m_TransformInfo.transformType = uint32_t(kind);
        m_TransformDirty = 0;
        m_BoundsDirty = 0;
    }

    // Refreshes stale transform data first.
    void GetWorldAABB(AABB& result);
    const TransformInfo& GetTransformInfo() const { return m_TransformInfo; }
    TransformInfo& GetWritableTransformInfo() { return m_TransformInfo; }
    bool IsTransformInfoDirty() const { return m_TransformDirty != 0; }
    bool IsBoundsDirty() const { return m_BoundsDirty != 0; }
    void SetTransformInfoDirty() { m_TransformDirty = 1; }
    void SetBoundsDirty() { m_BoundsDirty = 1; }
    // Runs the transform update when either flag is set and clears both.
    void RefreshTransformInfoIfDirty();

    // -1 for none.
    int GetLightmapIndex(int which = kLightmapBaked) const;
    // 0xFFFFFFFF (-1) stores none; a value past 65535 stores none and logs
    // an error.
    void SetLightmapIndex(uint32_t value, int which = kLightmapBaked);
    uint16_t GetRawLightmapIndex(int which = kLightmapBaked) const;
    const Vector4f& GetLightmapScaleOffset(int which = kLightmapBaked) const;
    void SetLightmapScaleOffset(const Vector4f& scaleOffset, int which = kLightmapBaked);
    // Neither the baked nor the dynamic index names a lightmap.
    bool HasNoLightmaps() const;

    int GetRendererType() const { return m_RendererType; }
    int GetCastShadows() const { return m_CastShadows; }
    void SetCastShadows(int mode) { m_CastShadows = uint8_t(mode); }
    bool GetReceiveShadows() const { return m_ReceiveShadows != 0; }
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive ? 1 : 0; }
    bool IsVisibleInScene() const { return m_Visible != 0; }
    int GetReflectionProbeUsage() const { return m_ReflectionProbeUsage; }
    void SetReflectionProbeUsage(int usage) { m_ReflectionProbeUsage = usage; }
    MaterialPropertyBlock* GetCustomProperties() const { return m_CustomProperties; }
    uint32_t GetSortingKey() const { return m_SortingKey; }
    void SetSortingKey(uint32_t key) { m_SortingKey = key; }
    // 0 off, 1 blend light probes, 2 take the probe at the stored index.
    int GetLightProbeUsage() const { return m_LightProbeUsage; }
    void SetLightProbeUsage(int usage) { m_LightProbeUsage = usage; }
    int GetLightProbeIndex() const { return m_LightProbeIndex; }
    void SetLightProbeIndex(int index) { m_LightProbeIndex = index; }
    const PPtr<Transform>& GetProbeAnchor() const { return m_ProbeAnchor; }
    void SetProbeAnchor(const PPtr<Transform>& anchor) { m_ProbeAnchor = anchor; }

    // The scene rewrites the handle whenever the node moves.
    SceneHandle GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(SceneHandle handle) { m_SceneHandle = handle; }
    bool IsInScene() const { return m_SceneHandle != kInvalidSceneHandle; }

protected:
    Vector4f m_LightmapScaleOffset;
    Vector4f m_DynamicLightmapScaleOffset;
    uint16_t m_LightmapIndex;
    uint16_t m_DynamicLightmapIndex;
    uint8_t m_RendererType;
    uint8_t m_CastShadows;
    uint8_t m_ReceiveShadows;
    uint8_t m_Visible;
    // What marking a moved renderer touches lies together, right before what
    // its refresh writes.
    SceneHandle m_SceneHandle;
    uint8_t m_TransformDirty;
    uint8_t m_BoundsDirty;
    TransformInfo m_TransformInfo;
    MaterialPropertyBlock* m_CustomProperties;
    uint32_t m_SortingKey;
    int32_t m_ReflectionProbeUsage;
    int32_t m_LightProbeUsage;
    int32_t m_LightProbeIndex;
    PPtr<Transform> m_ProbeAnchor;
};

// Blends or takes light probes only without a lightmap, and only when the
// probe data its usage reads is present.
bool RendererUsesLightProbes(const BaseRenderer& renderer, bool bakedProbesPresent, bool realtimeProbesPresent);

class LightProbes;
struct SceneNode;
// The renderer's probe light from the given light probes (the lightmap
// settings' current ones): usage 2 takes the probe at the stored index, usage
// 1 interpolates at the probe anchor (else the bounds centre) from the stored
// cell, which is kept for the next look-up. False for any other usage or
// without probes.
bool GetLightProbeCoefficients(BaseRenderer& renderer, const LightProbes* probes, const AABB& worldBounds,
                               float realtimeWeight, float coefficients[27]);
// The renderer's probe light when `use` is set and it has one, else the defaults.
void SetupLightProbeCoefficients(BaseRenderer& renderer, const AABB& worldBounds, const float defaults[27], bool use,
                                 const LightProbes* probes, float realtimeWeight, float coefficients[27]);
class ILightingEnvironment;
struct ReflectionProbeData;
// The renderer's reflection probes when its usage is above 0 (the lighting
// picks them from its bounds and anchor), else the defaults.
void SetupReflectionProbeData(BaseRenderer& renderer, const AABB& worldBounds, const ReflectionProbeData& defaults,
                              ILightingEnvironment* lighting, ReflectionProbeData& out);

struct ShaderKeywordSet;
struct BuiltinShaderValues;

// What the render loops read of the lightmap settings (which sit above the
// cameras) to set up lightmapped objects.
struct LightmapSetupData
{
    // Baked entries: colour and directional or indirect map. Real-time
    // entries: colour, directionality and the third map.
    struct Entry
    {
        TextureID textures[3] = {0, 0, 0};
    };
    std::vector<Entry> lightmaps;
    std::vector<Entry> realtimeLightmaps;
    // Bound for an index beyond the entries.
    Entry defaultEntry;
    // 2: the lightmaps-mode query decides the directional keyword.
    int runtimeState = 0;
    // 0 non-directional, 1 combined, 2 separate.
    int lightmapsMode = 0;
    // The first baked lightmap's texture usage mode and stored colour space.
    int firstLightmapUsageMode = 0;
    int firstLightmapColorSpace = 0;
    // How much of the probes' real-time light objects take.
    float lightProbeRealtimeWeight = 1.0f;
};

// The lightmap keywords of one object and the device's lightmap textures for
// its baked and dynamic indices.
void SetupLightmaps(const LightmapSetupData& settings, uint16_t lightmapIndex, uint16_t dynamicLightmapIndex,
                    ShaderKeywordSet& keywords, BuiltinShaderValues& builtins);
// The device's baked and real-time lightmap decode vectors.
void SetLightmapDecodeValues(const LightmapSetupData& settings, BuiltinShaderValues& builtins);
