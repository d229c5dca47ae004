/*
 * Holds the helpers that the deferred lighting paths share. One group turns the lights' culling
 * masks into stencil bits: the set of excluded layers is numbered into a channel table, and that
 * table is then read back for one light at a time. Another group builds the light shapes on first
 * use, keeps them in a file-wide cache and draws them scaled to a light, or draws a screen quad
 * instead. The rest bind cookies and make extra depth and normals textures. Those textures come
 * from the temporary pool and are returned unreleased, or null on failure, and several helpers
 * leave a different render target active.
 */
#include "Runtime/Camera/DeferredShared.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/ReplacementRenderLoop.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
const char* const kLightShapeNames[kLightShapeCount] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};
// One mesh per shape, in the order of kLightShapeNames. An entry stays null until it is built, and
// a failed build leaves it null, so the next load tries again.
Mesh* s_LightShapes[kLightShapeCount] = {};
const int kEngineMadeHideFlags = 61;
const int kReadWriteLinear = 1;
const uint32_t kClearColorOnly = 1;
const uint32_t kClearEverything = 7;
const float kCoarseSphereMaxScreenHeight = 0.25f;

// The twelve corners and twenty faces of an icosahedron on the unit sphere.
void MakeIcosahedron(std::vector<Vector3f>& vertices, std::vector<uint16_t>& triangles)
{
    // The golden ratio, about 1.618. Each corner starts at length sqrt(1 + t * t), about 1.902,
    // and is normalised below, because Subdivide and Circumscribe start from points on the unit
    // sphere.
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    const float corners[12][3] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                  {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    vertices.clear();
    for (const auto& c : corners)
        vertices.push_back(Normalize(Vector3f(c[0], c[1], c[2])));
    const uint16_t faces[20][3] = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                   {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                                   {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    triangles.assign(&faces[0][0], &faces[0][0] + 60);
}

// Each face split in four, the new corners pushed out to the unit sphere.
void Subdivide(std::vector<Vector3f>& vertices, std::vector<uint16_t>& triangles)
{
    // New faces go into their own list because the loop still reads the old one, while vertices
    // are only appended, so old indices stay valid. The icosahedron's 30 edges gain one vertex
    // each: 12 vertices and 20 faces become 42 and 80.
    std::vector<uint16_t> result;
    std::vector<std::pair<uint32_t, uint16_t>> midpoints;
    auto midpoint = [&](uint16_t a, uint16_t b) -> uint16_t
    {
        // The smaller index goes into the high half, so edge (5, 1) from one face and (1, 5) from
        // its neighbour both give 0x00010005. Otherwise the shared midpoint would be added twice.
        const uint32_t key = a < b ? (uint32_t(a) << 16) | b : (uint32_t(b) << 16) | a;
        for (const auto& entry : midpoints)
        {
            if (entry.first == key)
                return entry.second;
        }
        vertices.push_back(Normalize((vertices[a] + vertices[b]) * 0.5f));
        const uint16_t index = uint16_t(vertices.size() - 1);
        midpoints.emplace_back(key, index);
        return index;
    };
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
    {
        const uint16_t a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        const uint16_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
        // Three corner faces and the middle one, each wound in the same direction as the face they
        // replace, so that culling treats them alike.
        const uint16_t split[12] = {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca};
        result.insert(result.end(), split, split + 12);
    }
    triangles.swap(result);
}

// Scales a convex shape around the origin so that every face lies at least
// at distance 1: the volume then covers all of the light's range.
void Circumscribe(std::vector<Vector3f>& vertices, const std::vector<uint16_t>& triangles)
{
    // Starting at 1 means a shape that is already large enough is not shrunk. The plain
    // icosahedron's faces lie about 0.795 from the origin, so its corners move out to about 1.258.
    // No face may lie in a plane through the origin, since nearest would become 0 and the scale
    // infinite.
    float nearest = 1.0f;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
    {
        const Vector3f& a = vertices[triangles[i]];
        const Vector3f normal = Normalize(Cross(vertices[triangles[i + 1]] - a, vertices[triangles[i + 2]] - a));
        nearest = std::min(nearest, std::fabs(Dot(normal, a)));
    }
    for (Vector3f& v : vertices)
        v = v * (1.0f / nearest);
}

// Returns null when the object cannot be produced. Indices are 16 bits wide, so a shape can
// address at most 65536 vertices. The bounds are computed last because they depend on the vertices
// set before.
Mesh* MakeMesh(const char* name, const std::vector<Vector3f>& vertices, const std::vector<uint16_t>& triangles)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemRenderer, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->OnAfterLoad(4);
    mesh->SetHideFlags(kEngineMadeHideFlags);
    mesh->SetName(name);
    mesh->SetVertices(vertices.data(), uint32_t(vertices.size()));
    mesh->SetTrianglesUInt16(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

Mesh* MakeLightShape(int shape)
{
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> triangles;
    if (shape == kLightShapePyramid)
    {
        // The apex is at the origin and the base at z = 1 with half-width 1, so scaling alone fits
        // it to a spot light. It must not go through Circumscribe, because its four sides pass
        // through the origin.
        vertices = {Vector3f(0, 0, 0), Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
        triangles = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4};
    }
    else
    {
        MakeIcosahedron(vertices, triangles);
        if (shape == kLightShapeFineSphere)
        {
            // Once: 80 faces, 7 % beyond the range. On a rasteriser on
            // the processor each face of a light costs more than the pixels
            // a finer shape would save.
            Subdivide(vertices, triangles);
        }
        Circumscribe(vertices, triangles);
    }
    return MakeMesh(kLightShapeNames[shape], vertices, triangles);
}
}  // namespace

// Returns the layers that at least one light leaves out, by intersecting the masks and inverting
// the result. With masks 0xFFFFFFFF and 0xFFFFFFFB, kept is 0xFFFFFFFB and the result is 4, which
// is layer 2 alone.
uint32_t CalculateLayersExcludedByLights()
{
    const std::vector<Light*> lights = GetLightManager().GetAllLights();
    if (lights.empty())
        return 0;
    uint32_t kept = 0xFFFFFFFFu;
    for (const Light* light : lights)
    {
        // A light with an empty mask is skipped; counting it would clear kept and mark all 32
        // layers as excluded.
        if (light->GetCullingMask() != 0)
            kept &= light->GetCullingMask();
    }
    return ~kept;
}

// Gives excluded layers a stencil channel each, from the highest channel down. Entry 0 holds the
// excluded mask, entries 1 to 32 the channel of each layer or -1, and entry 33 the number of
// excluded layers. For mask 0x104, layer 2 gets kLightLayerChannelCount - 1 and layer 8 the
// channel below it.
LightLayerTable BuildLightLayerChannels(uint32_t excludedLayers)
{
    LightLayerTable table;
    table.entries[0] = int32_t(excludedLayers);
    int count = 0;
    for (int layer = 0; layer < 32; ++layer)
    {
        table.entries[1 + layer] = -1;
        if ((excludedLayers & (1u << layer)) == 0)
            continue;
        // Once the channels run out, further excluded layers keep -1 but are still counted, so
        // entry 33 can be larger than kLightLayerChannelCount.
        if (count < kLightLayerChannelCount)
            table.entries[1 + layer] = kLightLayerChannelCount - 1 - count;
        ++count;
    }
    table.entries[33] = count;
    return table;
}

// Collects the channel bits of the layers this light does not reach. With layers 2 and 8 in the
// table, a light that leaves out only layer 8 gets the single bit of layer 8's channel. A layer
// without a channel adds no bit, so the stencil cannot tell it apart.
uint32_t CalculateLightStencilMask(uint32_t lightCullingMask, const LightLayerTable& table)
{
    if (lightCullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t bits = 0;
    for (int layer = 0; layer < 32; ++layer)
    {
        if ((lightCullingMask & (1u << layer)) == 0 && table.entries[1 + layer] != -1)
            bits |= 1u << table.entries[1 + layer];
    }
    return bits;
}

void LoadLightShapeMeshes()
{
    for (int shape = 0; shape < kLightShapeCount; ++shape)
    {
        if (s_LightShapes[shape] == nullptr)
            s_LightShapes[shape] = MakeLightShape(shape);
    }
}

Mesh* GetLightShapeMesh(int shape)
{
    if (shape < 0 || shape >= kLightShapeCount)
        return nullptr;
    LoadLightShapeMeshes();
    return s_LightShapes[shape];
}

const char* GetLightShapeName(int shape)
{
    return shape >= 0 && shape < kLightShapeCount ? kLightShapeNames[shape] : nullptr;
}

// The height is a fraction of the viewport: 0.25 still gives the coarse sphere, 0.26 the fine one.
// Both enclose the full range, so the choice affects cost and not which surfaces are covered.
int ChoosePointLightShape(float screenRectHeight)
{
    return screenRectHeight > kCoarseSphereMaxScreenHeight ? kLightShapeFineSphere : kLightShapeCoarseSphere;
}

namespace
{
// The camera-space point at view distance depth on the ray through the
// viewport point (x, y): the lights rebuild surface positions along it, so
// its direction must be the pixel's own.
Vector3f ViewportToCameraRay(const Camera& camera, float x, float y, float depth)
{
    if (camera.GetOrthographic())
        return camera.ViewportToCameraPoint(Vector3f(x, y, depth));
    // The whole projection is inverted, so off-centre projections give correct rays too. If it has
    // no inverse, the ray falls back to straight ahead.
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(camera.GetProjectionMatrix(), inverse))
        return Vector3f(0.0f, 0.0f, depth);
    // Any clip depth on the pixel's ray would do, since the point is rescaled to the wanted depth
    // below.
    const float ndc[4] = {2.0f * x - 1.0f, 2.0f * y - 1.0f, 0.0f, 1.0f};
    float p[4];
    for (int row = 0; row < 4; ++row)
        p[row] = inverse.Get(row, 0) * ndc[0] + inverse.Get(row, 1) * ndc[1] + inverse.Get(row, 2) * ndc[2] +
                 inverse.Get(row, 3) * ndc[3];
    // Guards both divisions that follow: by p[3], and by the view depth p[2] / p[3], which must
    // not be close to zero.
    if (std::fabs(p[3]) <= 1e-12f || std::fabs(p[2]) <= 1e-12f * std::fabs(p[3]))
        return Vector3f(0.0f, 0.0f, depth);
    // The absolute value drops the sign of camera-space z, so the result has positive depth. With
    // a square 90 degree projection, viewport point (1, 0.5) becomes (depth, 0, depth).
    const float scale = depth / std::fabs(p[2] / p[3]);
    return Vector3f(p[0] / p[3] * scale, p[1] / p[3] * scale, depth);
}
}  // namespace

// Draws a volume mesh for point and spot lights and a quad over the light's screen rectangle for
// everything else. With fullScreen set, a point or spot light also takes the quad, still limited
// to its own rectangle. The passed channels are ignored; each branch binds its own.
void DrawLightShape(RenderLoop& loop, const ActiveLight& light, const Vector3f& lightPosition,
                    const Matrix4x4f& lightMatrix, bool fullScreen, const ChannelAssigns&)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const float range = light.range;
    const bool volume = !fullScreen && (light.lightType == kLightPoint || light.lightType == kLightSpot);
    if (volume)
    {
        Matrix4x4f world;
        Mesh* mesh = nullptr;
        if (light.lightType == kLightPoint)
        {
            world.SetScale(Vector3f(range, range, range));
            world.Get(0, 3) = lightPosition.x;
            world.Get(1, 3) = lightPosition.y;
            world.Get(2, 3) = lightPosition.z;
            mesh = GetLightShapeMesh(ChoosePointLightShape(light.screenRect.height));
        }
        else
        {
            world = lightMatrix;
            const float c = light.spotCotangent;
            // Scaling the first three columns applies the size in the light's own space and leaves
            // its position alone. With range 10 and cotangent 2, the base lies 10 away with
            // half-width 5.
            const float scales[3] = {range / c, range / c, range};
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 4; ++row)
                    world.Get(row, column) *= scales[column];
            mesh = GetLightShapeMesh(kLightShapePyramid);
        }
        if (mesh == nullptr)
            return;
        ChannelAssigns channels;
        channels.Bind(0, 0);
        channels.Bind(1, 2);
        DrawMeshWithMatrix(channels, mesh, world.GetPtr(), -1, 0);
        return;
    }
    Camera& camera = loop.GetCamera();
    // Just beyond the near plane. All four corners share this depth, so interpolating them across
    // the quad gives each pixel the point on its own ray at that depth.
    const float z = camera.GetProjectionNear() * 1.001f;
    const Rectf& r = light.screenRect;
    const Vector3f corners[4] = {
        ViewportToCameraRay(camera, r.x, r.y, z),
        ViewportToCameraRay(camera, r.x, r.y + r.height, z),
        ViewportToCameraRay(camera, r.x + r.width, r.y + r.height, z),
        ViewportToCameraRay(camera, r.x + r.width, r.y, z),
    };
    // The order must match corners, as both arrays are read with the same index. The unit
    // projection set below lets these viewport coordinates serve as vertices directly.
    const float quad[4][2] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    SavedDeviceMatrices saved(*device);
    SetupUnitOrthoProjection(false, *device, 0.0f, camera.GetProjectionFar());
    ChannelAssigns channels;
    channels.Bind(0, 0);
    channels.Bind(1, 2);
    device->ImmediateBegin(kPrimitiveQuads, &channels);
    for (int i = 0; i < 4; ++i)
    {
        device->ImmediateNormal(corners[i].x, corners[i].y, corners[i].z);
        device->ImmediateVertex(quad[i][0], quad[i][1], 0.0f);
    }
    device->ImmediateEnd();
}

// A light's own cookie always wins. Without one, a spot light gets the lighting environment's spot
// cookie, while other types return early and leave the material's texture as it is.
void SetLightCookie(const Light& light, Vantu::Material& material)
{
    const int32_t cookieName = FastPropertyName::Intern("_LightTexture0");
    Texture* cookie = light.GetCookie();
    if (cookie == nullptr)
    {
        if (light.GetType() != kLightSpot)
            return;
        ILightingEnvironment* lighting = GetModuleInterface<ILightingEnvironment>();
        const int spotCookie = lighting != nullptr ? lighting->GetSpotCookie() : 0;
        cookie = PPtr<Texture>(spotCookie);
    }
    material.SetTexture(cookieName, cookie);
}

RenderTexture* CreateDeferredDepthCopy(RenderLoop& loop, int depthFormat, TextureID& textureID, bool& depthAlone)
{
    // Both outputs are reset before the first early return, so a caller that gets null also sees
    // an empty texture ID and false.
    depthAlone = false;
    textureID = TextureID();
    GfxDevice* device = GetGfxDevice();
    RenderTexturePool* pool = GetRenderTexturePool();
    if (device == nullptr || pool == nullptr || device->GetRenderer() != kGfxRendererOpenGLES30)
        return nullptr;
    const int kFlagsDepthCopy = 4;
    RenderTexture* texture =
        pool->GetTemporaryTexture(-1, -1, depthFormat, kRTFormatDepth, kFlagsDepthCopy, kReadWriteLinear, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred Depth");
    texture->SetFilterMode(0);
    texture->Create();
    loop.SetBuiltinTexture(kBuiltinTextureDeferredDepth, texture);
    device->ResolveDepthIntoTexture(texture->GetColorSurface(), texture->GetDepthSurface());
    textureID = texture->GetTextureID();
    depthAlone = true;
    return texture;
}

// Draws the depth of the records picked by indices, using their light pre-pass subshader. Indices
// out of range and records lacking a shader, node, material or such a subshader are skipped. The
// new texture stays the active target and the view matrix stays set, so the caller must activate
// its own target before drawing on.
RenderTexture* RenderDeferredBasePassDepth(RenderLoop& loop, const dynamic_array<RenderObjectData>& records,
                                           const dynamic_array<int>& indices)
{
    GfxDevice* device = GetGfxDevice();
    RenderTexturePool* pool = GetRenderTexturePool();
    if (device == nullptr || pool == nullptr)
        return nullptr;
    RenderTexture* texture = pool->GetTemporaryTexture(-1, -1, kDepthFormat24, kRTFormatDepth, 0, kReadWriteLinear, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred BasePassDepth");
    texture->SetFilterMode(0);
    texture->Create();
    RenderTexture::SetActive(texture);
    loop.SetBuiltinTexture(kBuiltinTextureDeferredBasePassDepth, texture);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device->Clear(kClearEverything, black, 1.0f, 0);
    device->SetViewMatrix(loop.GetWorldToCamera().GetPtr());
    ShaderGlobalState& state = GetShaderGlobalState();
    for (int index : indices)
    {
        if (index < 0 || size_t(index) >= records.size())
            continue;
        const RenderObjectData& record = records[size_t(index)];
        const Shadrel::RuntimeShader* runtime = record.shader != nullptr ? record.shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr || record.node == nullptr || record.material == nullptr)
            continue;
        const int subShader = runtime->GetPathSubShader(Shadrel::kPathLightPrePass);
        if (subShader < 0)
            continue;
        ShaderKeywordSet keywords;
        // The LOD fade differs per node, so its keywords are merged into the shared state before
        // SetPassWithShader is given that state.
        keywords.words[0] = state.globalKeywords[0];
        keywords.words[1] = state.globalKeywords[1];
        SetLODFadeKeywords(*device, keywords, record.node->lodFade);
        state.globalKeywords[0] = keywords.words[0];
        state.globalKeywords[1] = keywords.words[1];
        const Shadrel::SubShader& chosen = runtime->GetSubShader(subShader);
        for (int pass = 0; pass < chosen.GetPassCount(); ++pass)
        {
            if (chosen.GetPass(pass)->GetLightMode() != Shadrel::kLightModePrePassBase)
                continue;
            const ChannelAssigns* channels = record.material->SetPassWithShader(pass, record.shader, state, subShader);
            if (channels == nullptr)
                continue;
            SetupObjectMatrix(*device, record.node->transformInfo.worldMatrix,
                              record.node->transformInfo.transformType);
            record.node->renderer->Render(record.subsetIndex, *channels);
        }
    }
    return texture;
}

// Adds the forward objects' depth to the given surfaces without clearing them here. When the
// camera wants depth, all records are drawn; otherwise only shadow receivers with a forward
// subshader. If nothing qualifies, it returns before the active target changes.
void RenderForwardObjectsDepth(RenderLoop&, RenderTexture* target, const dynamic_array<RenderObjectData>& records,
                               RenderSurfaceHandle colorSurface, RenderSurfaceHandle depthSurface,
                               bool cameraWantsDepth)
{
    if (records.empty())
        return;
    const dynamic_array<RenderObjectData>* drawn = &records;
    // Declared outside the block because drawn may point to it until the depth pass has run.
    dynamic_array<RenderObjectData> receivers(kMemTempAlloc);
    if (!cameraWantsDepth)
    {
        for (const RenderObjectData& record : records)
        {
            const Shadrel::RuntimeShader* runtime =
                record.shader != nullptr ? record.shader->GetRuntimeShader() : nullptr;
            if (record.node != nullptr && record.node->renderer->GetReceiveShadows() && runtime != nullptr &&
                runtime->GetPathSubShader(Shadrel::kPathForward) != -1)
                receivers.push_back(record);
        }
        if (receivers.empty())
            return;
        drawn = &receivers;
    }
    RenderTexture::SetActiveWithSurfaces(1, &colorSurface, depthSurface, target, 0, -1, 0);
    // Neither device here asks for shadow-pass offsets around this pass.
    RenderDepthPassForQueue(*drawn, ShaderReplacement(), true);
}

// Without depth texture support the answer is no, whatever the camera asks for. Otherwise it is
// yes if the camera's mode has bit 1 set or the main light is directional and casts shadows.
bool ForwardObjectsNeedDepth(const Camera& camera, const ActiveLights& lights)
{
    if (!GetGraphicsCaps().hasDepthTextures)
        return false;
    if ((camera.GetDepthTextureMode() & 1) != 0)
        return true;
    if (!lights.hasMainLight || lights.lights.empty())
        return false;
    // The main light is at index 0 whenever hasMainLight is set, the same rule
    // ForEachDeferredLight relies on.
    const ActiveLight& main = lights.lights[0];
    return main.lightType == kLightDirectional && main.shadowType != 0;
}

RenderTexture* RenderCombinedDepthNormals(RenderLoop& loop)
{
    const int32_t globalName = FastPropertyName::Intern("_SceneDepthNormalsTexture");
    static ImageFilters::BuiltinMaterialSlot s_Combine;
    Vantu::Material* combine = ImageFilters::GetBuiltinMaterial(s_Combine, "Hidden/DeferredCombineDepthNormals",
                                                                "Internal-CombineDepthNormals.shader");
    // Checked before the pool is asked, so a missing material leaves no temporary texture behind.
    if (combine == nullptr)
        return nullptr;
    RenderTexturePool* pool = GetRenderTexturePool();
    GfxDevice* device = GetGfxDevice();
    if (pool == nullptr || device == nullptr)
        return nullptr;
    RenderTexture* texture =
        pool->GetTemporaryTexture(-1, -1, kDepthFormatNone, kRTFormatARGB32, 0, kReadWriteLinear, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(0);
    texture->SetName("Camera DepthNormals");
    RenderTexture::SetActive(texture);
    const float clear[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    device->Clear(kClearColorOnly, clear, 1.0f, 0);
    // No source texture is passed and none is set on the material here, so the combine shader's
    // inputs must be bound before this function is called.
    ImageFilters::BlitWithMaterial(nullptr, texture, *combine, -1, true, -1);
    loop.SetBuiltinTexture(kBuiltinTextureDepthNormals, texture);
    SetGlobalTextureProperty(texture, globalName);
    return texture;
}
