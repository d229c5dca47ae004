/*
 * Draws visible objects or queue records a second time with substitute shaders, either to fill
 * depth with shadow caster passes or to render through a given replacement shader. Both routes
 * build a list of records, sort it and draw it; the public Render functions chain those steps for
 * the current camera. The lists hold bare pointers into the caller's nodes, so the nodes must stay
 * in place until drawing ends. The draw loops write keywords into the shared global shader state
 * and set the view matrix on the device, and leave both changed, so a caller that goes on
 * rendering has to set up its camera again.
 */
#include "Runtime/Camera/ReplacementRenderLoop.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Renderers with this cast mode are kept out of the depth lists, while the replacement lists still
// take them.
const int kCastShadowsOnly = 3;
const char kDepthNormalsShaderName[] = "Hidden/SceneDepthNormals";
const char kRenderTypeTag[] = "RenderType";

// Built-in keyword indices of the shadow set, in registration order.
enum
{
    kKeywordShadowsOff = 5,
    kKeywordShadowsDepth = 6,
    kKeywordShadowsScreen = 7,
    kKeywordShadowsCube = 8,
    kKeywordShadowsSoft = 9,
    kKeywordShadowsSplitSpheres = 10,
    kKeywordShadowsNative = 11,
};

// The depth list draws with the caster passes a directional light with hard
// shadows would use.
void SetDirectionalHardShadowCasterKeywords()
{
    // The edit starts from the current global words, not from an empty set, so keywords that
    // SetShadowKeywords leaves alone survive the write back.
    ShaderGlobalState& state = GetShaderGlobalState();
    ShaderKeywordSet keywords;
    keywords.words[0] = state.globalKeywords[0];
    keywords.words[1] = state.globalKeywords[1];
    SetShadowKeywords(keywords, kLightDirectional, 1, false, false);  // 1: hard shadows
    state.globalKeywords[0] = keywords.words[0];
    state.globalKeywords[1] = keywords.words[1];
}

// Applies only the third row of the matrix to the centre of the world bounds, which is enough for
// the view-space z. The sign is kept: with a camera looking down negative z, objects in front give
// negative values.
float ViewSpaceZ(const Matrix4x4f& worldToCamera, const VisibleNode& node)
{
    const Vector3f& c = node.transformInfo.worldAABB.m_Center;
    return worldToCamera.Get(2, 0) * c.x + worldToCamera.Get(2, 1) * c.y + worldToCamera.Get(2, 2) * c.z +
           worldToCamera.Get(2, 3);
}

// The result may refer to the caller's fallback, so that matrix must live as long as the reference
// is used. The callers in this code copy the result into a local matrix at once. Without a current
// camera, view space is world space.
const Matrix4x4f& CurrentWorldToCamera(Matrix4x4f& fallback)
{
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera != nullptr)
        return camera->GetWorldToCameraMatrix();
    fallback.SetIdentity();
    return fallback;
}

// One slot of the depth list, when it qualifies.
void AddDepthRecord(VisibleNode& node, int slot, Vantu::Material* material, int32_t staticBatchKey, float distance,
                    const ShaderReplacement& replacement, dynamic_array<ReplacementRenderRecord>& out)
{
    // An empty slot is dropped here, whereas AddReplacementRecord puts the default material in its
    // place. Materials queued after the last opaque queue never write depth through this list.
    if (material == nullptr || material->GetActualRenderQueue() > kOpaqueQueueLast)
        return;
    Shader* own = material->GetShader();
    const int subShader = GetReplacementSubShaderIndex(own, replacement.shader, replacement.tag);
    if (subShader < 0)
        return;
    // A replacement without a shader is valid for depth: each material then draws with its own
    // shader.
    Shader* shader = replacement.shader != nullptr ? replacement.shader : own;
    // passIndex only receives a result that is not needed here. The call serves as a test, so that
    // shaders without a caster pass in this sub shader add no record.
    int passIndex = 0;
    if (shader == nullptr || shader->GetShadowCasterPassToUse(subShader, passIndex) == nullptr)
        return;
    ReplacementRenderRecord& record = out.push_back(ReplacementRenderRecord());
    record.sortKey = CalculateReplacementSortKey(subShader, staticBatchKey, distance, material->GetInstanceID());
    record.subShaderIndex = subShader;
    record.material = material;
    record.node = &node;
    record.shader = shader;
    record.materialIndex = slot;
    record.sortingKey = node.renderer->GetSortingKey();
    // SortDepthPassList compares sortKey alone, so the distance order plays no part in this list.
    record.distanceSortOrder = 0;
}

// Unlike the depth version this has no queue limit, so transparent materials are listed too, and
// the replacement shader is mandatory. An object whose material finds no matching sub shader is
// simply not drawn.
void AddReplacementRecord(VisibleNode& node, int slot, Vantu::Material* material, int32_t staticBatchKey,
                          float distance, const ShaderReplacement& replacement,
                          dynamic_array<ReplacementRenderRecord>& out)
{
    if (material == nullptr)
        material = Vantu::Material::GetDefault();
    if (material == nullptr || replacement.shader == nullptr)
        return;
    const int subShader = GetReplacementSubShaderIndex(material->GetShader(), replacement.shader, replacement.tag);
    if (subShader < 0)
        return;
    ReplacementRenderRecord& record = out.push_back(ReplacementRenderRecord());
    record.sortKey = CalculateReplacementSortKey(subShader, staticBatchKey, distance, material->GetInstanceID());
    record.subShaderIndex = subShader;
    record.material = material;
    record.node = &node;
    record.shader = replacement.shader;
    record.materialIndex = slot;
    record.sortingKey = node.renderer->GetSortingKey();
    // Negative orders wrap in the unsigned field, for example -1 is stored as 65535;
    // SortReplacementList casts back to signed before it compares.
    record.distanceSortOrder = uint16_t(node.renderer->GetDistanceSortOrder());
}

// The shared signature of the two Add functions, which lets one node walk and one queue walk serve
// both kinds of list. An Add function appends one record or none.
typedef void (*AddRecordFunction)(VisibleNode&, int, Vantu::Material*, int32_t, float, const ShaderReplacement&,
                                  dynamic_array<ReplacementRenderRecord>&);

// Replaces the contents of out with the records of each material slot of each node. Distance and
// batch key belong to the renderer, so they are worked out once per node and shared by its slots.
void BuildFromNodes(const dynamic_array<VisibleNode>& nodes, const Matrix4x4f& worldToCamera,
                    const ShaderReplacement& replacement, bool depthList, AddRecordFunction add,
                    dynamic_array<ReplacementRenderRecord>& out)
{
    out.clear();
    // Half the node count is only a first guess at the size; push_back grows the list when more
    // slots qualify.
    out.reserve(nodes.size() / 2);
    for (const VisibleNode& constNode : nodes)
    {
        // Records store a non-const node pointer, hence the cast; the code here only reads through
        // it.
        VisibleNode& node = const_cast<VisibleNode&>(constNode);
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr || (depthList && renderer->GetCastShadows() == kCastShadowsOnly))
            continue;
        const float distance = ViewSpaceZ(worldToCamera, node);
        const int32_t staticBatchKey = renderer->GetStaticBatchKey();
        const int count = renderer->GetDrawnMaterialCount();
        for (int slot = 0; slot < count; ++slot)
            add(node, slot, renderer->GetMaterial(slot), staticBatchKey, distance, replacement, out);
    }
}

// A queue record already stands for one material slot and carries its batch key and sort distance,
// so no inner loop and no camera matrix are needed. The material is fetched again from the
// renderer by slot index.
void BuildFromQueue(const dynamic_array<RenderObjectData>& records, const ShaderReplacement& replacement,
                    AddRecordFunction add, dynamic_array<ReplacementRenderRecord>& out)
{
    out.clear();
    out.reserve(records.size() / 2);
    for (const RenderObjectData& record : records)
    {
        if (record.node == nullptr || record.node->renderer == nullptr)
            continue;
        BaseRenderer& renderer = *record.node->renderer;
        add(*record.node, record.materialIndex, renderer.GetMaterial(record.materialIndex), record.staticBatchKey,
            record.sortDistance, replacement, out);
    }
}

// The index is looked up by name until it is found and then kept for later calls. While the vector
// is unknown the result stays -1 and the next call tries again.
int LightShadowBiasIndex()
{
    static int index = -1;
    if (index < 0 && !FindBuiltinVector("vantu_LightShadowBias", &index))
        index = -1;
    return index;
}

// Walks the sorted list and sets a caster pass only when the draw state changes, letting the batch
// collect neighbours that share one. The sort order therefore decides how many pass changes there
// are.
void DrawDepthList(GfxDevice& device, const dynamic_array<ReplacementRenderRecord>& list,
                   const Matrix4x4f& worldToCamera, bool flushEveryObject)
{
    BatchRenderer batch(device);
    device.SetViewMatrix(worldToCamera.GetPtr());
    const int biasIndex = LightShadowBiasIndex();
    // The caster passes are shared with shadow map rendering, so a bias left over from there must
    // not carry into these depths.
    if (biasIndex >= 0)
        batch.SetBuiltinVector(biasIndex, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    SetDirectionalHardShadowCasterKeywords();
    ShaderGlobalState& state = GetShaderGlobalState();

    DrawState previous;
    bool havePrevious = false;
    const ChannelAssigns* pass = nullptr;
    for (const ReplacementRenderRecord& record : list)
    {
        BaseRenderer& renderer = *record.node->renderer;
        DrawState current;
        current.material = record.material;
        current.shader = record.shader;
        current.subShaderIndex = record.subShaderIndex;
        const MaterialPropertyBlock* properties = renderer.GetCustomProperties();
        // Renderers without custom properties all get 0, so the missing block does not separate
        // them from each other.
        current.propertyBlockHash = properties != nullptr ? properties->GetHash() : 0;
        current.lodFade = record.node->lodFade;
        if (!havePrevious || current.Differs(previous))
        {
            // Objects already collected belong to the previous pass, so they have to be drawn
            // before the keywords and the pass change.
            batch.Flush();
            previous = current;
            havePrevious = true;
            ShaderKeywordSet keywords;
            keywords.words[0] = state.globalKeywords[0];
            keywords.words[1] = state.globalKeywords[1];
            // The fade keywords must be in the global state before the pass is set, because the
            // pass setup is given that state.
            SetLODFadeKeywords(device, keywords, current.lodFade);
            state.globalKeywords[0] = keywords.words[0];
            state.globalKeywords[1] = keywords.words[1];
            // A null result stays in force for the following records with the same state; they are
            // skipped without another attempt.
            pass = record.material->SetShadowCasterPassWithShader(record.shader, state, record.subShaderIndex);
        }
        else if (flushEveryObject && renderer.GetStaticBatchKey() == 0)
            batch.Flush();
        // With flushEveryObject, an object outside any static batch first pushes out what was
        // collected before it, while objects with a nonzero static batch key may still join the
        // previous ones.
        if (pass != nullptr)
            batch.Add(renderer, *record.node, renderer.GetSubsetIndex(record.materialIndex), *pass);
    }
    // The loop flushes only when a later record arrives, so the last group is still waiting here.
    batch.Flush();
}

// Draws without batching: each record goes through all passes of its sub shader before the next
// record starts, which keeps the sorted order between objects intact.
void DrawReplacementList(GfxDevice& device, const dynamic_array<ReplacementRenderRecord>& list,
                         const Matrix4x4f& worldToCamera)
{
    device.SetViewMatrix(worldToCamera.GetPtr());
    ShaderGlobalState& state = GetShaderGlobalState();
    for (const ReplacementRenderRecord& record : list)
    {
        ShaderKeywordSet keywords;
        keywords.words[0] = state.globalKeywords[0];
        keywords.words[1] = state.globalKeywords[1];
        SetLODFadeKeywords(device, keywords, record.node->lodFade);
        state.globalKeywords[0] = keywords.words[0];
        state.globalKeywords[1] = keywords.words[1];
        const Shadrel::RuntimeShader* runtime = record.shader->GetRuntimeShader();
        // The index was chosen when the list was built, so it is checked against the runtime
        // shader before it is used to fetch a sub shader.
        if (runtime == nullptr || record.subShaderIndex >= runtime->GetSubShaderCount())
            continue;
        const int passCount = runtime->GetSubShader(record.subShaderIndex).GetPassCount();
        BaseRenderer& renderer = *record.node->renderer;
        for (int j = 0; j < passCount; ++j)
        {
            const ChannelAssigns* pass =
                record.material->SetPassWithShader(j, record.shader, state, record.subShaderIndex);
            if (pass == nullptr)
                continue;
            // The matrix is set again for each pass that is drawn, after the pass itself has been
            // set.
            SetupObjectMatrix(device, record.node->transformInfo.worldMatrix, record.node->transformInfo.transformType);
            renderer.Render(renderer.GetSubsetIndex(record.materialIndex), *pass);
        }
    }
}

// Copying the bytes reads the float's bit pattern without breaking the aliasing rules, as a
// pointer cast would.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
}  // namespace

// A null or empty name gives -1 and registers nothing; any other name gets an id, created on first
// use.
int32_t GetReplacementTagID(const char* tagName)
{
    if (tagName == nullptr || tagName[0] == '\0')
        return -1;
    return ShaderTag::GetOrCreate(tagName);
}

// Packs, from the top, 5 bits of sub shader, 8 of batch key, 10 of distance and 5 of material id
// (its bits 1 to 5). Sub shader 1, batch key 3, distance -3 and material 10 give 0x08000000,
// 0x00180000, 0x00060200 and 0x50, together 0x081E0250. The distance keeps sign, exponent and one
// mantissa bit, so -2 and -2.5 tie while -3 sorts after them: among negative values the nearer
// comes first. The key only orders; drawing reads the full values from the record.
uint32_t CalculateReplacementSortKey(int subShaderIndex, int32_t staticBatchKey, float distance,
                                     int32_t materialInstanceID)
{
    const uint32_t s = uint32_t(subShaderIndex);
    const uint32_t b = uint32_t(staticBatchKey);
    const uint32_t m = uint32_t(materialInstanceID);
    return (s << 27) | (((b << 19) | (FloatBits(distance) >> 13)) & 0x07FFFE00u) | ((m << 3) & 0x1F0u);
}

void BuildDepthPassList(const dynamic_array<VisibleNode>& nodes, const Matrix4x4f& worldToCamera,
                        const ShaderReplacement& replacement, dynamic_array<ReplacementRenderRecord>& out)
{
    BuildFromNodes(nodes, worldToCamera, replacement, true, AddDepthRecord, out);
}

void BuildDepthPassListForQueue(const dynamic_array<RenderObjectData>& records, const ShaderReplacement& replacement,
                                dynamic_array<ReplacementRenderRecord>& out)
{
    BuildFromQueue(records, replacement, AddDepthRecord, out);
    // The queue's shadows-only renderers never reach it; the depth list's
    // rule is kept for queues built by others all the same.
    size_t kept = 0;
    // Compacts in place: kept never passes i, so no record is overwritten before it is read, and
    // the order holds. If the second of five records is shadows-only, the others end in slots 0 to
    // 3 and the list shrinks to four.
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (out[i].node->renderer->GetCastShadows() != kCastShadowsOnly)
            out[kept++] = out[i];
    }
    out.resize_uninitialized(kept);
}

void BuildReplacementList(const dynamic_array<VisibleNode>& nodes, const Matrix4x4f& worldToCamera,
                          const ShaderReplacement& replacement, dynamic_array<ReplacementRenderRecord>& out)
{
    BuildFromNodes(nodes, worldToCamera, replacement, false, AddReplacementRecord, out);
}

void BuildReplacementListForQueue(const dynamic_array<RenderObjectData>& records, const ShaderReplacement& replacement,
                                  dynamic_array<ReplacementRenderRecord>& out)
{
    BuildFromQueue(records, replacement, AddReplacementRecord, out);
}

// Records with equal keys may come out in any order, since std::sort is not stable.
void SortDepthPassList(dynamic_array<ReplacementRenderRecord>& list)
{
    std::sort(list.begin(), list.end(),
              [](const ReplacementRenderRecord& a, const ReplacementRenderRecord& b) { return a.sortKey < b.sortKey; });
}

// The renderer's sorting key outranks everything, then comes the packed key, and the distance
// order only breaks ties, highest first: stored orders 2, 0 and 65535 are drawn in that sequence,
// the last one counting as -1.
void SortReplacementList(dynamic_array<ReplacementRenderRecord>& list)
{
    std::sort(list.begin(), list.end(),
              [](const ReplacementRenderRecord& a, const ReplacementRenderRecord& b)
              {
                  if (a.sortingKey != b.sortingKey)
                      return a.sortingKey < b.sortingKey;
                  if (a.sortKey != b.sortKey)
                      return a.sortKey < b.sortKey;
                  // Stored unsigned, compared signed: canvas requests use negative orders.
                  return int16_t(a.distanceSortOrder) > int16_t(b.distanceSortOrder);
              });
}

// Draws into whatever target is active, so the caller has to bind the depth target first.
void RenderDepthPass(const dynamic_array<VisibleNode>& nodes, const ShaderReplacement& replacement,
                     bool flushEveryObject)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    Matrix4x4f identity;
    const Matrix4x4f worldToCamera = CurrentWorldToCamera(identity);
    dynamic_array<ReplacementRenderRecord> list(kMemTempAlloc);
    BuildDepthPassList(nodes, worldToCamera, replacement, list);
    SortDepthPassList(list);
    DrawDepthList(*device, list, worldToCamera, flushEveryObject);
}

void RenderDepthPassForQueue(const dynamic_array<RenderObjectData>& records, const ShaderReplacement& replacement,
                             bool flushEveryObject)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    Matrix4x4f identity;
    // The queue brings its own distances; the matrix is needed here only as the view matrix for
    // drawing.
    const Matrix4x4f worldToCamera = CurrentWorldToCamera(identity);
    dynamic_array<ReplacementRenderRecord> list(kMemTempAlloc);
    BuildDepthPassListForQueue(records, replacement, list);
    SortDepthPassList(list);
    DrawDepthList(*device, list, worldToCamera, flushEveryObject);
}

void RenderWithReplacement(const dynamic_array<VisibleNode>& nodes, Shader* shader, const char* tagName)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || shader == nullptr)
        return;
    Matrix4x4f identity;
    const Matrix4x4f worldToCamera = CurrentWorldToCamera(identity);
    const ShaderReplacement replacement = {shader, GetReplacementTagID(tagName)};
    dynamic_array<ReplacementRenderRecord> list(kMemTempAlloc);
    BuildReplacementList(nodes, worldToCamera, replacement, list);
    SortReplacementList(list);
    DrawReplacementList(*device, list, worldToCamera);
}

void RenderQueueWithReplacement(const dynamic_array<RenderObjectData>& records, Shader* shader, const char* tagName)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || shader == nullptr)
        return;
    Matrix4x4f identity;
    const Matrix4x4f worldToCamera = CurrentWorldToCamera(identity);
    const ShaderReplacement replacement = {shader, GetReplacementTagID(tagName)};
    dynamic_array<ReplacementRenderRecord> list(kMemTempAlloc);
    BuildReplacementListForQueue(records, replacement, list);
    SortReplacementList(list);
    DrawReplacementList(*device, list, worldToCamera);
}

// Returns null when the shader found is not supported. The built-in resource is tried only when
// the lookup by name finds nothing, not when it finds an unsupported shader.
Shader* FindDepthNormalsShader()
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kDepthNormalsShaderName) : nullptr;
    // A project whose shader list lacks it still has the built-in resource.
    if (shader == nullptr)
    {
        if (IBuiltinShaderResources* resources = GetModuleInterface<IBuiltinShaderResources>())
            shader = resources->GetBuiltinShader(kDepthNormalsShaderResourceName);
    }
    return shader != nullptr && shader->IsSupported() ? shader : nullptr;
}

// Adds the queue's objects to depth textures that already exist, for the parts the camera's mode
// asks for: bit 1 for depth, bit 2 for depth and normals, so mode 3 runs both in that order. A
// missing depthTexture ends the call before the normals part as well.
void CompleteDeferredDepthTextures(Camera& camera, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                   const dynamic_array<RenderObjectData>& records, const ShaderReplacement& replacement,
                                   bool depthTextureAlone, bool skipDepth, bool afterTransparent)
{
    if (depthTexture == nullptr || records.empty())
        return;
    const int setupFlags = afterTransparent ? 18 : 2;
    RenderTexture* target = camera.GetCurrentTargetTexture();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasDepthTextures && !skipDepth && (camera.GetDepthTextureMode() & 1) != 0)
    {
        if (depthTextureAlone)
            RenderTexture::SetActive(depthTexture);
        else
        {
            // Here the depth texture is only the colour surface, and depth testing runs against
            // the camera target's own depth buffer, or the back buffer's when the camera has no
            // target texture.
            RenderSurfaceHandle color = depthTexture->GetColorSurface();
            RenderSurfaceHandle depth =
                target != nullptr ? target->GetDepthSurface() : GetGfxDevice()->GetBackBufferDepthSurface();
            RenderTexture::SetActiveWithSurfaces(1, &color, depth, depthTexture, 0, -1, 0);
        }
        RenderDepthPassForQueue(records, replacement, false);
        // The pass switched the active target and the view matrix, so the camera is set up again
        // before anything else is drawn.
        camera.SetupRender(setupFlags);
    }
    if (depthNormalsTexture != nullptr && (camera.GetDepthTextureMode() & 2) != 0)
    {
        Shader* shader = FindDepthNormalsShader();
        // Leaving here is possible without another camera setup because this block has not changed
        // the target yet.
        if (shader == nullptr)
            return;
        RenderSurfaceHandle color = depthNormalsTexture->GetColorSurface();
        RenderSurfaceHandle depth =
            target != nullptr ? target->GetDepthSurface() : GetGfxDevice()->GetBackBufferDepthSurface();
        RenderTexture::SetActiveWithSurfaces(1, &color, depth, depthNormalsTexture, 0, -1, 0);
        // The sub shader is picked by the RenderType tag, so objects whose material finds no match
        // add nothing to the normals texture.
        RenderQueueWithReplacement(records, shader, kRenderTypeTag);
        camera.SetupRender(setupFlags);
    }
}
