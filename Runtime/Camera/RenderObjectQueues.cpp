#include "Runtime/Camera/RenderObjectQueues.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// The top 8 bits of the float's pattern: distances in front of the camera
// are negative, so ascending puts nearer first in steps of a factor 4.
uint32_t CoarseDistance(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, 4);
    return bits >> 24;
}

int InstanceID(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Distance sorting orders are stored unsigned and compared signed.
int16_t SignedOrder(uint16_t order)
{
    return int16_t(order);
}

uint32_t PassIndex(const RenderPassData& pass)
{
    return pass.passWord & kPassWordIndexMask;
}

// Each order is a chain of steps; a step decides only when its keys differ.
// Written out rather than composed: the opaque sort runs every frame on
// thousands of entries.
bool ForwardOpaqueLess(const RenderPassData& pa, const RenderPassData& pb, const RenderObjectData& a,
                       const RenderObjectData& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    const uint32_t firstA = pa.passWord & kForwardFirstPassBit, firstB = pb.passWord & kForwardFirstPassBit;
    if (firstA != firstB)
        return firstA > firstB;
    const uint32_t coarseA = CoarseDistance(a.sortDistance), coarseB = CoarseDistance(b.sortDistance);
    if (coarseA != coarseB)
        return coarseA < coarseB;
    if (a.lightmapIndices != b.lightmapIndices)
        return a.lightmapIndices < b.lightmapIndices;
    if (a.staticBatchKey != b.staticBatchKey)
        return a.staticBatchKey > b.staticBatchKey;
    if (a.shader != b.shader)
        return InstanceID(a.shader) < InstanceID(b.shader);
    if (a.material != b.material)
        return InstanceID(a.material) < InstanceID(b.material);
    if (PassIndex(pa) != PassIndex(pb))
        return PassIndex(pa) < PassIndex(pb);
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    if (a.distanceSortOrder != b.distanceSortOrder)
        return SignedOrder(a.distanceSortOrder) > SignedOrder(b.distanceSortOrder);
    return pa.objectIndex < pb.objectIndex;
}

bool ForwardTransparentLess(const RenderPassData& pa, const RenderPassData& pb, const RenderObjectData& a,
                            const RenderObjectData& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance < b.sortDistance;
    if (a.distanceSortOrder != b.distanceSortOrder)
        return SignedOrder(a.distanceSortOrder) < SignedOrder(b.distanceSortOrder);
    if (a.materialIndex != b.materialIndex)
        return a.materialIndex < b.materialIndex;
    const uint32_t firstA = pa.passWord & kForwardFirstPassBit, firstB = pb.passWord & kForwardFirstPassBit;
    if (firstA != firstB)
        return firstA > firstB;
    if (a.lightmapIndices != b.lightmapIndices)
        return a.lightmapIndices < b.lightmapIndices;
    if (a.staticBatchKey != b.staticBatchKey)
        return a.staticBatchKey > b.staticBatchKey;
    if (a.shader != b.shader)
        return InstanceID(a.shader) < InstanceID(b.shader);
    if (a.material != b.material)
        return InstanceID(a.material) < InstanceID(b.material);
    if (PassIndex(pa) != PassIndex(pb))
        return PassIndex(pa) < PassIndex(pb);
    return pa.objectIndex < pb.objectIndex;
}

bool VertexLitOpaqueLess(const RenderPassData& pa, const RenderPassData& pb, const RenderObjectData& a,
                         const RenderObjectData& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    const uint32_t firstA = pa.passWord & kVertexLitFirstPassBit, firstB = pb.passWord & kVertexLitFirstPassBit;
    if (firstA != firstB)
        return firstA > firstB;
    const uint32_t coarseA = CoarseDistance(a.sortDistance), coarseB = CoarseDistance(b.sortDistance);
    if (coarseA != coarseB)
        return coarseA < coarseB;
    const uint32_t lightmapA = a.lightmapIndices & 0xFFFFu, lightmapB = b.lightmapIndices & 0xFFFFu;
    if (lightmapA != lightmapB)
        return lightmapA < lightmapB;
    if (a.staticBatchKey != b.staticBatchKey)
        return a.staticBatchKey < b.staticBatchKey;
    if (a.material != b.material)
        return InstanceID(a.material) < InstanceID(b.material);
    if (PassIndex(pa) != PassIndex(pb))
        return PassIndex(pa) < PassIndex(pb);
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    if (a.distanceSortOrder != b.distanceSortOrder)
        return SignedOrder(a.distanceSortOrder) > SignedOrder(b.distanceSortOrder);
    return pa.objectIndex < pb.objectIndex;
}

bool VertexLitTransparentLess(const RenderPassData& pa, const RenderPassData& pb, const RenderObjectData& a,
                              const RenderObjectData& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance < b.sortDistance;
    if (a.distanceSortOrder != b.distanceSortOrder)
        return SignedOrder(a.distanceSortOrder) < SignedOrder(b.distanceSortOrder);
    if (a.materialIndex != b.materialIndex)
        return a.materialIndex < b.materialIndex;
    const uint32_t firstA = pa.passWord & kVertexLitFirstPassBit, firstB = pb.passWord & kVertexLitFirstPassBit;
    if (firstA != firstB)
        return firstA > firstB;
    const uint32_t lightmapA = a.lightmapIndices & 0xFFFFu, lightmapB = b.lightmapIndices & 0xFFFFu;
    if (lightmapA != lightmapB)
        return lightmapA < lightmapB;
    if (a.staticBatchKey != b.staticBatchKey)
        return a.staticBatchKey < b.staticBatchKey;
    if (a.material != b.material)
        return InstanceID(a.material) < InstanceID(b.material);
    if (PassIndex(pa) != PassIndex(pb))
        return PassIndex(pa) < PassIndex(pb);
    return pa.objectIndex < pb.objectIndex;
}

typedef bool (*PassLess)(const RenderPassData&, const RenderPassData&, const RenderObjectData&,
                         const RenderObjectData&);

template <PassLess Less>
void SortWith(RenderPassData* passes, size_t count, const RenderObjectData* objects)
{
    std::sort(passes, passes + count,
              [objects](const RenderPassData& a, const RenderPassData& b)
              { return Less(a, b, objects[a.objectIndex], objects[b.objectIndex]); });
}
}  // namespace

bool RenderPassDrawsBefore(const RenderPassData& a, const RenderPassData& b, const RenderObjectData* objects,
                           RenderPassSortOrder order)
{
    const RenderObjectData& oa = objects[a.objectIndex];
    const RenderObjectData& ob = objects[b.objectIndex];
    switch (order)
    {
        case kSortForwardOpaque:
            return ForwardOpaqueLess(a, b, oa, ob);
        case kSortForwardTransparent:
            return ForwardTransparentLess(a, b, oa, ob);
        case kSortVertexLitOpaque:
            return VertexLitOpaqueLess(a, b, oa, ob);
        case kSortVertexLitTransparent:
            return VertexLitTransparentLess(a, b, oa, ob);
    }
    return false;
}

void SortRenderPasses(RenderPassData* passes, size_t count, const RenderObjectData* objects, RenderPassSortOrder order)
{
    switch (order)
    {
        case kSortForwardOpaque:
            SortWith<&ForwardOpaqueLess>(passes, count, objects);
            break;
        case kSortForwardTransparent:
            SortWith<&ForwardTransparentLess>(passes, count, objects);
            break;
        case kSortVertexLitOpaque:
            SortWith<&VertexLitOpaqueLess>(passes, count, objects);
            break;
        case kSortVertexLitTransparent:
            SortWith<&VertexLitTransparentLess>(passes, count, objects);
            break;
    }
}
