/*
 * Draws a terrain's grass and detail patches for one camera from meshes cached per patch and
 * render mode. Render advances the frame counter, finds the window of patches around the camera,
 * gets entries from GetPatchRender, has TestVisibility set their visible flag, and queues a draw
 * for entries that are flagged and hold a mesh. GetPatchRender builds missing meshes within vertex
 * budgets and stamps the entry with the frame counter; with collect set, Render ends by passing
 * entries without the current stamp to Remove. m_CachedVertices must match the cached meshes, so
 * they are dropped through Remove or, all at once, Cleanup.
 */
#include "Runtime/Terrain/DetailRenderer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
constexpr int kHideAndDontSave = 61;

// Indexed by DetailRenderMode, like m_Materials and m_Patches, so the order here must follow the
// enum's values.
const char* const kDetailShaderNames[kDetailRenderModeCount] = {"Hidden/Terrain/Details/BillboardWavingDoublePass",
                                                                "Hidden/Terrain/Details/Vertexlit",
                                                                "Hidden/Terrain/Details/WavingDoublePass"};

// Gives null without a script mapper, which the constructor treats like a shader that was not
// found.
Shader* FindShaderByName(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? mapper->FindShader(name) : nullptr;
}

// A patch window bound as a whole number: values far past any grid stop at
// +-2^29 and NaN reads 0, so the sums below cannot overflow.
inline float ClampWindowValue(float value)
{
    // 2^29 leaves room for the window sums: cx + rx is at most 2^30 + 1, well inside an int.
    const float limit = 536870912.0f;
    return value > -limit ? (value < limit ? value : limit) : (value <= -limit ? -limit : 0.0f);
}

// Negative values are truncated after taking 0.99999994 off: a value just
// below 0 still gives 0.
inline int FloorToInt(float value)
{
    value = ClampWindowValue(value);
    return value >= 0.0f ? (int)value : (int)(value - 0.99999994f);
}

inline int CeilToInt(float value)
{
    return (int)std::ceil(ClampWindowValue(value));
}

// Needs a patchCount of at least 1, which Render checks first. A window wholly outside the grid
// collapses onto the nearest edge patches instead of becoming empty; TestVisibility then decides
// whether they show.
inline int ClampToGrid(int value, int patchCount)
{
    value = value > 0 ? value : 0;
    return value < patchCount - 1 ? value : patchCount - 1;
}

// Unit length, or the zero vector when there is no direction to keep.
inline Vector3f NormalizeOrZero(const Vector3f& v)
{
    // A NaN length fails the comparison as well and so also gives the zero vector.
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// Shader property ids looked up by name, filled in by the member initializers whenever an instance
// is made.
struct DetailProperties
{
    int32_t cutoff = FastPropertyName::Intern("_Cutoff");
    int32_t mainTex = FastPropertyName::Intern("_MainTex");
    int32_t maxDistanceSqr = FastPropertyName::Intern("_maxDistanceSqr");
    int32_t cameraPosition = FastPropertyName::Intern("_CameraPosition");
    int32_t waveAndDistance = FastPropertyName::Intern("_GrassWaveAndDistance");
    int32_t wavingTint = FastPropertyName::Intern("_WavingTint");
    int32_t cameraRight = FastPropertyName::Intern("_CameraRight");
    int32_t cameraUp = FastPropertyName::Intern("_CameraUp");
};
}  // namespace

DetailRenderer::DetailRenderer(PPtr<TerrainData> terrainData, const Vector3f& position)
    : m_TerrainData(terrainData), m_Position(position)
{
    const int32_t cutoff = FastPropertyName::Intern("_Cutoff");
    bool fellBack = false;
    // Each mode falls back on its own, so one missing shader leaves the other modes with theirs.
    // The error is raised once after the loop, however many modes fell back.
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        Shader* shader = FindShaderByName(kDetailShaderNames[mode]);
        if (shader == nullptr)
        {
            shader = FindShaderByName("Diffuse");
            fellBack = true;
        }
        // Without even the fallback that mode has no material and draws nothing.
        if (shader == nullptr)
            continue;
        m_Materials[mode] = Vantu::Material::CreateMaterial(shader, kHideAndDontSave);
        if (m_Materials[mode] != nullptr)
            m_Materials[mode]->SetFloat(cutoff, 0.375f);
    }
    if (fellBack)
        ErrorString(
            "Unable to find shaders used for the terrain engine. Please include Terrain/Diffuse shader in Graphics "
            "settings.");
}

DetailRenderer::~DetailRenderer()
{
    Cleanup();
    for (PatchCache& cache : m_Patches)
        cache.clear();
}

// Destroys the materials and meshes but keeps the cache entries, marked as not initialized so that
// a later GetPatchRender may build their meshes again. The materials are created in the
// constructor alone, so after this call no mode draws.
void DetailRenderer::Cleanup()
{
    for (Vantu::Material*& material : m_Materials)
    {
        if (material != nullptr)
            DestroySingleObject(material);
        material = nullptr;
    }
    for (PatchCache& cache : m_Patches)
        for (auto& entry : cache)
        {
            entry.second.initialized = false;
            if (entry.second.mesh != nullptr)
                DestroySingleObject(entry.second.mesh);
            entry.second.mesh = nullptr;
        }
    m_CachedVertices = 0;
}

// Erasing makes the iterator invalid: a caller that walks the cache must take the next position
// beforehand.
void DetailRenderer::Remove(PatchCache& cache, PatchCache::iterator entry)
{
    if (entry->second.mesh != nullptr)
    {
        const size_t vertices = entry->second.mesh->GetVertexCount();
        // The subtraction stops at 0, as an unsigned total that wrapped round would exceed
        // kMaxCachedVertices and block every later build.
        m_CachedVertices -= std::min(vertices, m_CachedVertices);
        DestroySingleObject(entry->second.mesh);
    }
    cache.erase(entry);
}

void DetailRenderer::ReleaseAllMeshes()
{
    for (PatchCache& cache : m_Patches)
        while (!cache.empty())
            Remove(cache, cache.begin());
}

// Drops the entries of changed patches in every mode, so that their next request builds a mesh
// from the current detail data.
void DetailRenderer::ReleaseDirtyPatches()
{
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
        return;
    const DetailDatabase& details = data->GetDetailDatabase();
    for (PatchCache& cache : m_Patches)
        for (auto it = cache.begin(); it != cache.end();)
        {
            // Erasing from a map leaves its other iterators valid, so next survives the removal.
            auto next = std::next(it);
            if (details.IsPatchDirty(it->second.x, it->second.z))
                Remove(cache, it);
            it = next;
        }
}

// Finds or creates the entry and builds its mesh if there is room. The density counts at build
// time only: a cached mesh keeps the density it was built with until its entry is dropped. The
// reference stays valid until the entry is removed, because map nodes do not move.
DetailPatchRender& DetailRenderer::GetPatchRender(int x, int z, DetailRenderMode mode, float density)
{
    TerrainData* data = m_TerrainData;
    const int32_t patchCount = data != nullptr ? data->GetDetailDatabase().m_PatchCount : 0;
    // The key numbers patches row by row: with 16 patches per side, x = 3 and z = 2 give 35.
    DetailPatchRender& patch = m_Patches[(int)mode][(int)((int64_t)patchCount * z + x)];
    // The first request after the frame counter has moved opens a fresh build budget. m_BuildFrame
    // starts at -1, so this also happens for the very first request.
    if (m_BuildFrame != m_FrameCounter)
    {
        m_BuildFrame = m_FrameCounter;
        m_VerticesBuiltThisFrame = 0;
    }
    patch.x = x;
    patch.z = z;
    // The budgets are compared before the new mesh's size is known, so the mesh that crosses a
    // limit is still built whole: after 262,000 vertices in a frame, one of 65,000 brings the
    // total to 327,000 and the next request waits.
    if (!patch.initialized && m_VerticesBuiltThisFrame < kBuildVerticesPerFrame &&
        m_CachedVertices < kMaxCachedVertices)
    {
        patch.mesh =
            data != nullptr ? data->GetDetailDatabase().BuildPatchMesh(x, z, mode, m_TerrainSize, density) : nullptr;
        patch.meshMissing = patch.mesh == nullptr;
        // Set even when no mesh came back, so a patch with nothing to draw is not tried again on
        // each request.
        patch.initialized = true;
        const size_t vertices = patch.mesh != nullptr ? patch.mesh->GetVertexCount() : 0;
        m_VerticesBuiltThisFrame += vertices;
        m_CachedVertices += vertices;
    }
    // Stamped even if the build was put off, which keeps a waiting entry from being collected at
    // the end of Render.
    patch.lastFrameUsed = m_FrameCounter;
    return patch;
}

void DetailRenderer::TestVisibility(DetailPatchRender& patch, const Vector3f& relative, float maxDistanceSqr,
                                    const Plane* planes) const
{
    if (patch.meshMissing || patch.mesh == nullptr)
    {
        patch.visible = false;
        return;
    }
    // The mesh bounds are relative to the terrain, as is the camera position passed in, so the
    // distance is measured before the box is moved to world space for the frustum planes.
    AABB bounds = patch.mesh->GetBounds();
    if (CalculateSqrDistance(relative, bounds) > maxDistanceSqr)
    {
        patch.visible = false;
        return;
    }
    bounds.m_Center += m_Position;
    patch.visible = IntersectAABBFrustum(bounds, planes);
}

void DetailRenderer::Render(Camera* camera, int layer, bool collect, float distance, float density)
{
    // Limited to 0..1; NaN fails the first comparison and becomes 0.
    density = density > 0.0f ? (density < 1.0f ? density : 1.0f) : 0.0f;
    TerrainData* data = m_TerrainData;
    if (data == nullptr || camera == nullptr)
    {
        ++m_FrameCounter;
        return;
    }
    DetailDatabase& details = data->GetDetailDatabase();
    // The wave clock runs only during play. A step of 0.02 s at strength 0.5 adds 0.02 * 0.5 *
    // 0.05 = 0.0005.
    if (IsRuntimePlaying())
        if (const TimeManager* time = GetTimeManagerPtr())
            m_WaveTime += time->GetDeltaTime() * details.m_WavingGrassStrength * 0.05f;
    ++m_FrameCounter;

    // Must be set before patches are requested, since GetPatchRender hands this size to
    // BuildPatchMesh.
    m_TerrainSize = data->GetHeightmap().GetSize();
    const int patchCount = details.m_PatchCount;
    if (patchCount <= 0)
        return;

    const DetailProperties ids;
    // The refresh precedes GetAtlas so that the materials receive the atlas as it stands
    // afterwards.
    details.RefreshPrototypesIfDirty();
    Texture2D* atlas = details.GetAtlas();
    for (Vantu::Material* material : m_Materials)
        if (material != nullptr && material->HasProperty(ids.mainTex))
            material->SetTexture(ids.mainTex, atlas);

    Transform* cameraTransform = camera->GetGameObject() != nullptr ? camera->GetGameObject()->GetTransform() : nullptr;
    if (cameraTransform == nullptr)
        return;
    const Vector3f relative = cameraTransform->GetPosition() - m_Position;

    // The window in patches around the camera. With 16 patches over 1000 units, a camera at 500
    // gives 16 * 500 / 1000 + 0.5 = 8.5, so cx = 8; a distance of 80 gives 1.28, rounded up to 2,
    // plus 1, so rx = 3 and patches 5 to 11 are visited.
    const float pc = (float)patchCount;
    const int cx = FloorToInt(pc * relative.x / m_TerrainSize.x + 0.5f);
    const int cz = FloorToInt(pc * relative.z / m_TerrainSize.z + 0.5f);
    const int rx = CeilToInt(pc * distance / m_TerrainSize.x) + 1;
    const int rz = CeilToInt(pc * distance / m_TerrainSize.z) + 1;
    const int xMin = ClampToGrid(cx - rx, patchCount), xMax = ClampToGrid(cx + rx, patchCount);
    const int zMin = ClampToGrid(cz - rz, patchCount), zMax = ClampToGrid(cz + rz, patchCount);

    Plane planes[6];
    ExtractProjectionPlanes(camera->GetWorldToClipMatrix(), planes);
    const float maxDistanceSqr = distance * distance;

    // Mode 0 is left out entirely, with no meshes built, when its material is missing or its
    // shader is unsupported.
    bool used[kDetailRenderModeCount] = {true, true, true};
    used[0] = m_Materials[0] != nullptr && m_Materials[0]->GetShader() != nullptr &&
              m_Materials[0]->GetShader()->IsSupported();

    // Patches missing from a short list are empty: no walk goes past the
    // stored ones, whatever the patch count claims.
    const size_t stored = details.m_Patches.size();
    if (collect)
    {
        for (int z = zMin; z <= zMax; ++z)
        {
            const size_t rowStart = (size_t)z * (size_t)patchCount;
            // Later rows start further on still, so none of them can hold a stored patch either.
            if (rowStart + (size_t)xMin >= stored)
                break;
            // With 20 stored patches and 8 per row, row 2 starts at 16 and its last stored x is 20
            // - 16 - 1 = 3.
            const int rowLast = (int)std::min<size_t>((size_t)xMax, stored - rowStart - 1);
            for (int x = xMin; x <= rowLast; ++x)
            {
                if (details.IsPatchEmpty(x, z))
                    continue;
                for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
                    if (used[mode])
                        TestVisibility(GetPatchRender(x, z, (DetailRenderMode)mode, density), relative, maxDistanceSqr,
                                       planes);
            }
        }
    }
    else
    {
        const size_t all = (size_t)patchCount * (size_t)patchCount;
        for (size_t index = 0; index < stored && index < all; ++index)
        {
            const int x = (int)(index % (size_t)patchCount), z = (int)(index / (size_t)patchCount);
            if (details.IsPatchEmpty(x, z))
                continue;
            for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
            {
                if (!used[mode])
                    continue;
                // Requested before the window is looked at, so that patches out of range are also
                // built and kept in this mode.
                DetailPatchRender& patch = GetPatchRender(x, z, (DetailRenderMode)mode, density);
                if (z > zMax || x > xMax)
                    patch.visible = false;
                else
                    TestVisibility(patch, relative, maxDistanceSqr, planes);
            }
        }
    }

    // World up flattened onto the camera's view plane: taken into camera space, stripped of its
    // depth part and turned back. When the camera looks straight up or down nothing remains, and
    // both up and right become zero vectors instead of NaN.
    Vector3f up = cameraTransform->InverseTransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
    up.z = 0.0f;
    up = NormalizeOrZero(cameraTransform->TransformDirection(up));
    const Vector3f back = cameraTransform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
    const Vector3f right = NormalizeOrZero(Cross(back, up));
    // Patch meshes are in terrain coordinates, so moving them by the terrain's position is all the
    // placement they need.
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);

    MaterialPropertyBlock block(kMemTerrain);
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        if (!used[mode] || m_Materials[mode] == nullptr)
            continue;
        // Refilled for each mode because the wave amount differs: VertexLit gets 0, the others the
        // scaled setting.
        block.Clear();
        block.AddFloat(ids.maxDistanceSqr, maxDistanceSqr);
        const float cameraPosition[4] = {relative.x, relative.y, relative.z, 1.0f / maxDistanceSqr};
        block.AddVector(ids.cameraPosition, cameraPosition);
        const float wave[4] = {m_WaveTime, details.m_WavingGrassSpeed * 0.4f,
                               mode == (int)DetailRenderMode::VertexLit ? 0.0f : details.m_WavingGrassAmount * 6.0f,
                               maxDistanceSqr};
        block.AddVector(ids.waveAndDistance, wave);
        block.AddColor(ids.wavingTint, details.m_WavingGrassTint);
        const float rightValue[4] = {right.x, right.y, right.z, 0.0f};
        const float upValue[4] = {up.x, up.y, up.z, 0.0f};
        block.AddVector(ids.cameraRight, rightValue);
        block.AddVector(ids.cameraUp, upValue);
        // Hashed once: every draw of this mode takes a copy.
        block.ComputeHash();
        const PPtr<Vantu::Material> material(m_Materials[mode]->GetInstanceID());
        for (auto& entry : m_Patches[mode])
        {
            DetailPatchRender& patch = entry.second;
            if (!patch.visible || patch.mesh == nullptr)
                continue;
            MeshIntermediateRenderer* draw =
                AddMeshIntermediateRenderer(matrix, patch.mesh, material, layer, 0, true, 0, camera);
            if (draw == nullptr)
                continue;
            draw->GetPropertyBlock() = block;
            draw->UsePropertyBlock();
            draw->SetLightmapIndex(m_LightmapIndex, kLightmapBaked);
            draw->SetLightmapIndex(m_DynamicLightmapIndex, kLightmapDynamic);
            draw->SetLightmapScaleOffset(m_LightmapScaleOffset, kLightmapBaked);
            draw->SetLightmapScaleOffset(m_DynamicLightmapScaleOffset, kLightmapDynamic);
        }
    }

    // The stamp from GetPatchRender tells which entries were asked for in this call. Dropping the
    // others gives their vertices back to the cache budget.
    if (collect)
        for (PatchCache& cache : m_Patches)
            for (auto it = cache.begin(); it != cache.end();)
            {
                auto next = std::next(it);
                if (it->second.lastFrameUsed < m_FrameCounter)
                    Remove(cache, it);
                it = next;
            }
}
