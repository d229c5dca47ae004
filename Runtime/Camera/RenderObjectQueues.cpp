/*
 * Turns the visible nodes of a cull into draw records and orders the passes drawn from them.
 * BuildRenderObjectQueues appends a record per drawn material slot to an opaque or a transparent
 * queue. Pass lists that refer to those records by index then go through SortRenderPasses, which
 * moves the small pass entries and leaves the records in place. Both sorting entry points choose
 * from the same two comparison templates, one for opaque and one for transparent drawing, each
 * instantiated for the forward and the vertex-lit loop. Sort distances grow towards the camera,
 * and both the record building and the comparisons depend on that direction.
 */
#include "Runtime/Camera/RenderObjectQueues.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// The top 8 bits of the float's pattern: distances in front of the camera
// are negative, so ascending puts nearer first in steps of a factor 4.
uint32_t CoarseDistance(float distance)
{
    uint32_t bits;
    // The bits kept are the sign and the upper seven of the eight exponent bits. For example -2.0
    // (0xC0000000) and -7.0 (0xC0E00000) both give 0xC0, while -8.0 (0xC1000000) gives 0xC1 and
    // sorts later. A positive distance has a clear sign bit, so it sorts ahead of the negative
    // ones.
    std::memcpy(&bits, &distance, 4);
    return bits >> 24;
}

// A null object counts as id 0, so records without one still have a fixed place in the order.
int InstanceID(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Distance sorting orders are stored unsigned and compared signed.
int16_t SignedOrder(uint16_t order)
{
    // 0xFFFF reads as -1, so a negative order sorts below 0 rather than above 32767.
    return int16_t(order);
}

uint32_t PassIndex(const RenderPassData& pass)
{
    return pass.passWord & kPassWordIndexMask;
}

// What the forward and vertex-lit loops' orders differ in: the first-pass
// bit, the whole lightmap word or its static half, the static-batch key's
// direction and the shader step.
template <bool Forward>
struct LoopKeys
{
    static uint32_t FirstPass(const RenderPassData& pass)
    {
        // The result is the bit itself or 0, so comparing with > puts first passes ahead of the
        // others.
        return pass.passWord & (Forward ? kForwardFirstPassBit : kVertexLitFirstPassBit);
    }
    static uint32_t Lightmap(const RenderObjectData& o)
    {
        // The vertex-lit loop ignores the dynamic index in the high half: records that differ only
        // there tie, and the next step decides.
        return Forward ? o.lightmapIndices : o.lightmapIndices & 0xFFFFu;
    }
    static bool BatchBefore(int32_t a, int32_t b) { return Forward ? a > b : a < b; }
};

// Each order is a chain of steps; a step decides only when its keys differ.
// Written out rather than composed: the opaque sort runs every frame on
// thousands of entries.
template <bool Forward>
bool OpaqueLess(const RenderPassData& pa, const RenderPassData& pb, const RenderObjectData& a,
                const RenderObjectData& b)
{
    typedef LoopKeys<Forward> Keys;
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (Keys::FirstPass(pa) != Keys::FirstPass(pb))
        return Keys::FirstPass(pa) > Keys::FirstPass(pb);
    // Nearness counts only in coarse steps here, so that lightmap, batch, shader and material can
    // group entries within a step. Records at -2.5 and -7.0 share a step and sort by those keys;
    // the exact distance below decides only when all of them tie.
    const uint32_t coarseA = CoarseDistance(a.sortDistance), coarseB = CoarseDistance(b.sortDistance);
    if (coarseA != coarseB)
        return coarseA < coarseB;
    if (Keys::Lightmap(a) != Keys::Lightmap(b))
        return Keys::Lightmap(a) < Keys::Lightmap(b);
    if (a.staticBatchKey != b.staticBatchKey)
        return Keys::BatchBefore(a.staticBatchKey, b.staticBatchKey);
    if (Forward && a.shader != b.shader)
        return InstanceID(a.shader) < InstanceID(b.shader);
    if (a.material != b.material)
        return InstanceID(a.material) < InstanceID(b.material);
    if (PassIndex(pa) != PassIndex(pb))
        return PassIndex(pa) < PassIndex(pb);
    // Nearer first, the reverse of the transparent order; the distance sort order in the next step
    // is reversed in the same way.
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    if (a.distanceSortOrder != b.distanceSortOrder)
        return SignedOrder(a.distanceSortOrder) > SignedOrder(b.distanceSortOrder);
    // std::sort is not stable, so this step is what fixes the order of ties. An entry compared
    // with itself gives false, as a strict ordering requires.
    return pa.objectIndex < pb.objectIndex;
}

// Blending needs far surfaces drawn before near ones, so the exact distance comes right after
// sorting key and queue, and the keys that group state decide only among equal distances. Of two
// records at -25 and -9, the one at -25 draws first.
template <bool Forward>
bool TransparentLess(const RenderPassData& pa, const RenderPassData& pb, const RenderObjectData& a,
                     const RenderObjectData& b)
{
    typedef LoopKeys<Forward> Keys;
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance < b.sortDistance;
    if (a.distanceSortOrder != b.distanceSortOrder)
        return SignedOrder(a.distanceSortOrder) < SignedOrder(b.distanceSortOrder);
    // Slots of one renderer share its distance and distance sort order, so within a queue this
    // step keeps them in slot order.
    if (a.materialIndex != b.materialIndex)
        return a.materialIndex < b.materialIndex;
    if (Keys::FirstPass(pa) != Keys::FirstPass(pb))
        return Keys::FirstPass(pa) > Keys::FirstPass(pb);
    if (Keys::Lightmap(a) != Keys::Lightmap(b))
        return Keys::Lightmap(a) < Keys::Lightmap(b);
    if (a.staticBatchKey != b.staticBatchKey)
        return Keys::BatchBefore(a.staticBatchKey, b.staticBatchKey);
    if (Forward && a.shader != b.shader)
        return InstanceID(a.shader) < InstanceID(b.shader);
    if (a.material != b.material)
        return InstanceID(a.material) < InstanceID(b.material);
    if (PassIndex(pa) != PassIndex(pb))
        return PassIndex(pa) < PassIndex(pb);
    return pa.objectIndex < pb.objectIndex;
}

typedef bool (*PassLess)(const RenderPassData&, const RenderPassData&, const RenderObjectData&,
                         const RenderObjectData&);

// The comparison is a template argument, so each order gets its own std::sort with a direct call
// the compiler can inline. Every objectIndex in the list must be valid in objects.
template <PassLess Less>
void SortWith(RenderPassData* passes, size_t count, const RenderObjectData* objects)
{
    std::sort(passes, passes + count,
              [objects](const RenderPassData& a, const RenderPassData& b)
              { return Less(a, b, objects[a.objectIndex], objects[b.objectIndex]); });
}
}  // namespace

// Must map each order to the same comparison as SortRenderPasses, so a change to one switch
// belongs in the other too.
bool RenderPassDrawsBefore(const RenderPassData& a, const RenderPassData& b, const RenderObjectData* objects,
                           RenderPassSortOrder order)
{
    const RenderObjectData& oa = objects[a.objectIndex];
    const RenderObjectData& ob = objects[b.objectIndex];
    switch (order)
    {
        case kSortForwardOpaque:
            return OpaqueLess<true>(a, b, oa, ob);
        case kSortForwardTransparent:
            return TransparentLess<true>(a, b, oa, ob);
        case kSortVertexLitOpaque:
            return OpaqueLess<false>(a, b, oa, ob);
        case kSortVertexLitTransparent:
            return TransparentLess<false>(a, b, oa, ob);
    }
    return false;
}

void SortRenderPasses(RenderPassData* passes, size_t count, const RenderObjectData* objects, RenderPassSortOrder order)
{
    // An order outside the four leaves the list as it was.
    switch (order)
    {
        case kSortForwardOpaque:
            SortWith<&OpaqueLess<true>>(passes, count, objects);
            break;
        case kSortForwardTransparent:
            SortWith<&TransparentLess<true>>(passes, count, objects);
            break;
        case kSortVertexLitOpaque:
            SortWith<&OpaqueLess<false>>(passes, count, objects);
            break;
        case kSortVertexLitTransparent:
            SortWith<&TransparentLess<false>>(passes, count, objects);
            break;
    }
}

bool SortsByViewDepth(int transparencySortMode, bool orthographic)
{
    if (transparencySortMode == 2)
        return true;
    if (transparencySortMode == 1)
        return false;
    // Mode 0, and any value other than 1 and 2, follows the projection.
    return orthographic;
}

namespace
{
const int kCastShadowsOnly = 3;

int QueueOf(const Vantu::Material& material, const Shader* replacement, int subShader)
{
    // A custom queue on the material wins even when a replacement shader is in use; a negative
    // value means none is set.
    if (material.GetCustomRenderQueue() >= 0)
        return material.GetCustomRenderQueue();
    if (replacement != nullptr)
    {
        // The queue comes from the matched subshader, so the caller drops slots with a negative
        // index before asking.
        const Shadrel::RuntimeShader* runtime = replacement->GetRuntimeShader();
        return runtime != nullptr ? runtime->GetSubShaderRenderQueue(subShader) : Shadrel::kDefaultRenderQueue;
    }
    return material.GetActualRenderQueue();
}
}  // namespace

void BuildRenderObjectQueues(const CullResults& results, const RenderQueueView& view,
                             dynamic_array<RenderObjectData>& opaqueQueue,
                             dynamic_array<RenderObjectData>& transparentQueue)
{
    opaqueQueue.clear();
    transparentQueue.clear();
    const Matrix4x4f& worldToCamera = *view.worldToCamera;
    // Fetched at the first empty slot and then reused for the rest of the build.
    Vantu::Material* defaultMaterial = nullptr;
    for (size_t n = 0; n < results.visibleNodes.size(); ++n)
    {
        // Records keep a pointer to this node, so the visible node list must neither go away nor
        // reallocate while the queues are in use.
        VisibleNode& node = const_cast<VisibleNode&>(results.visibleNodes[n]);
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr || renderer->GetCastShadows() == kCastShadowsOnly)
            continue;
        const Vector3f& center = node.transformInfo.worldAABB.m_Center;
        // Only the z row of the transform is needed. It is negative in front of the camera: a
        // centre 10 units ahead gives -10, stored further down as a viewDepth of 10.
        const float viewZ = worldToCamera.Get(2, 0) * center.x + worldToCamera.Get(2, 1) * center.y +
                            worldToCamera.Get(2, 2) * center.z + worldToCamera.Get(2, 3);
        // The squared distance is negated so that both modes agree that larger is nearer: a centre
        // offset by (3, 0, 4) gives -25, one 3 units away gives -9.
        const float distance = view.sortByViewDepth ? viewZ : -SqrMagnitude(center - *view.cameraPosition);
        // A positive fudge makes the renderer count as farther: -25 with a fudge of 5 sorts as
        // -30, earlier among transparent records.
        const float sortDistance = distance - renderer->GetSortingFudge();
        const uint16_t mirrored = (node.transformInfo.transformType & kOddNegativeScaleTransform) != 0
                                      ? uint16_t(kSubShaderMirroredBit)
                                      : uint16_t(0);
        // Baked index 3 with dynamic index 1 packs to 0x00010003.
        const uint32_t lightmapIndices = uint32_t(renderer->GetRawLightmapIndex(kLightmapBaked)) |
                                         (uint32_t(renderer->GetRawLightmapIndex(kLightmapDynamic)) << 16);
        const int materialCount = renderer->GetDrawnMaterialCount();
        const int32_t staticBatchKey = renderer->GetStaticBatchKey();
        const uint16_t distanceSortOrder = uint16_t(renderer->GetDistanceSortOrder());
        const uint32_t sortingKey = renderer->GetSortingKey();
        for (int slot = 0; slot < materialCount; ++slot)
        {
            Vantu::Material* material = renderer->GetMaterial(slot);
            if (material == nullptr)
            {
                if (defaultMaterial == nullptr)
                    defaultMaterial = Vantu::Material::GetDefault();
                material = defaultMaterial;
                if (material == nullptr)
                    continue;
            }
            Shader* shader = material->GetShader();
            int subShader = kSubShaderNotChosen;
            if (view.replacementShader != nullptr)
            {
                subShader = GetReplacementSubShaderIndex(shader, view.replacementShader, view.replacementTag);
                // Skipping before push_back matters, as a record once appended is not taken back.
                if (subShader < 0)
                    continue;
                shader = const_cast<Shader*>(view.replacementShader);
            }
            const int queue = QueueOf(*material, view.replacementShader, subShader);
            // The reference points into the queue's storage, so the record is filled in completely
            // before the next push_back can move it.
            RenderObjectData& record = queue <= kOpaqueQueueLast ? opaqueQueue.push_back(RenderObjectData())
                                                                 : transparentQueue.push_back(RenderObjectData());
            record.material = material;
            record.queue = int16_t(queue);
            record.subsetIndex = uint16_t(renderer->GetSubsetIndex(slot));
            // The mirrored bit sits above the index: a mirrored record without a chosen subshader
            // holds 0x7FFF | 0x8000 = 0xFFFF.
            record.subShader = uint16_t(subShader) | mirrored;
            record.materialIndex = uint16_t(slot);
            record.lightmapIndices = lightmapIndices;
            record.staticBatchKey = staticBatchKey;
            record.sortDistance = sortDistance;
            // True view depth, whatever the sort mode, and without the sorting fudge.
            record.viewDepth = -viewZ;
            record.node = &node;
            record.shader = shader;
            record.distanceSortOrder = distanceSortOrder;
            record.sortingKey = sortingKey;
        }
    }
}
