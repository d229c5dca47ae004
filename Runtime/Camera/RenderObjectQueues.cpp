#include "Runtime/Camera/RenderObjectQueues.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Each step answers -1 (a first), 1 (b first) or 0 (tie: the next step).
template <class T>
int Ascending(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int FlagFirst(uint32_t a, uint32_t b, uint32_t bit)
{
    return Ascending(~a & bit, ~b & bit);
}

// The top 8 bits of the float's pattern: distances in front of the camera
// are negative, so ascending puts nearer first in steps of a factor 4.
uint32_t CoarseDistance(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, 4);
    return bits >> 24;
}

int InstanceIDs(const Object* a, const Object* b)
{
    if (a == b)
        return 0;
    return Ascending(a != nullptr ? a->GetInstanceID() : 0, b != nullptr ? b->GetInstanceID() : 0);
}

// Distance sorting orders are stored unsigned and compared signed.
int16_t SignedOrder(uint16_t order)
{
    return int16_t(order);
}

int CompareForwardOpaque(const RenderPassData& pa, const RenderPassData& pb, const RenderObjectData& a,
                         const RenderObjectData& b)
{
    int c;
    if ((c = Ascending(a.sortingKey, b.sortingKey)) != 0 || (c = Ascending(a.queue, b.queue)) != 0 ||
        (c = FlagFirst(pa.passWord, pb.passWord, kForwardFirstPassBit)) != 0 ||
        (c = Ascending(CoarseDistance(a.sortDistance), CoarseDistance(b.sortDistance))) != 0 ||
        (c = Ascending(a.lightmapIndices, b.lightmapIndices)) != 0 ||
        (c = Ascending(b.staticBatchKey, a.staticBatchKey)) != 0 || (c = InstanceIDs(a.shader, b.shader)) != 0 ||
        (c = InstanceIDs(a.material, b.material)) != 0 ||
        (c = Ascending(pa.passWord & kPassWordIndexMask, pb.passWord & kPassWordIndexMask)) != 0 ||
        (c = Ascending(b.sortDistance, a.sortDistance)) != 0 ||
        (c = Ascending(SignedOrder(b.distanceSortOrder), SignedOrder(a.distanceSortOrder))) != 0)
        return c;
    return Ascending(pa.objectIndex, pb.objectIndex);
}

int CompareForwardTransparent(const RenderPassData& pa, const RenderPassData& pb, const RenderObjectData& a,
                              const RenderObjectData& b)
{
    int c;
    if ((c = Ascending(a.sortingKey, b.sortingKey)) != 0 || (c = Ascending(a.queue, b.queue)) != 0 ||
        (c = Ascending(a.sortDistance, b.sortDistance)) != 0 ||
        (c = Ascending(SignedOrder(a.distanceSortOrder), SignedOrder(b.distanceSortOrder))) != 0 ||
        (c = Ascending(a.materialIndex, b.materialIndex)) != 0 ||
        (c = FlagFirst(pa.passWord, pb.passWord, kForwardFirstPassBit)) != 0 ||
        (c = Ascending(a.lightmapIndices, b.lightmapIndices)) != 0 ||
        (c = Ascending(b.staticBatchKey, a.staticBatchKey)) != 0 || (c = InstanceIDs(a.shader, b.shader)) != 0 ||
        (c = InstanceIDs(a.material, b.material)) != 0 ||
        (c = Ascending(pa.passWord & kPassWordIndexMask, pb.passWord & kPassWordIndexMask)) != 0)
        return c;
    return Ascending(pa.objectIndex, pb.objectIndex);
}

int CompareVertexLitOpaque(const RenderPassData& pa, const RenderPassData& pb, const RenderObjectData& a,
                           const RenderObjectData& b)
{
    int c;
    if ((c = Ascending(a.sortingKey, b.sortingKey)) != 0 || (c = Ascending(a.queue, b.queue)) != 0 ||
        (c = FlagFirst(pa.passWord, pb.passWord, kVertexLitFirstPassBit)) != 0 ||
        (c = Ascending(CoarseDistance(a.sortDistance), CoarseDistance(b.sortDistance))) != 0 ||
        (c = Ascending(a.lightmapIndices & 0xFFFFu, b.lightmapIndices & 0xFFFFu)) != 0 ||
        (c = Ascending(a.staticBatchKey, b.staticBatchKey)) != 0 || (c = InstanceIDs(a.material, b.material)) != 0 ||
        (c = Ascending(pa.passWord & kPassWordIndexMask, pb.passWord & kPassWordIndexMask)) != 0 ||
        (c = Ascending(b.sortDistance, a.sortDistance)) != 0 ||
        (c = Ascending(SignedOrder(b.distanceSortOrder), SignedOrder(a.distanceSortOrder))) != 0)
        return c;
    return Ascending(pa.objectIndex, pb.objectIndex);
}

int CompareVertexLitTransparent(const RenderPassData& pa, const RenderPassData& pb, const RenderObjectData& a,
                                const RenderObjectData& b)
{
    int c;
    if ((c = Ascending(a.sortingKey, b.sortingKey)) != 0 || (c = Ascending(a.queue, b.queue)) != 0 ||
        (c = Ascending(a.sortDistance, b.sortDistance)) != 0 ||
        (c = Ascending(SignedOrder(a.distanceSortOrder), SignedOrder(b.distanceSortOrder))) != 0 ||
        (c = Ascending(a.materialIndex, b.materialIndex)) != 0 ||
        (c = FlagFirst(pa.passWord, pb.passWord, kVertexLitFirstPassBit)) != 0 ||
        (c = Ascending(a.lightmapIndices & 0xFFFFu, b.lightmapIndices & 0xFFFFu)) != 0 ||
        (c = Ascending(a.staticBatchKey, b.staticBatchKey)) != 0 || (c = InstanceIDs(a.material, b.material)) != 0 ||
        (c = Ascending(pa.passWord & kPassWordIndexMask, pb.passWord & kPassWordIndexMask)) != 0)
        return c;
    return Ascending(pa.objectIndex, pb.objectIndex);
}

typedef int (*PassCompare)(const RenderPassData&, const RenderPassData&, const RenderObjectData&,
                           const RenderObjectData&);

template <PassCompare Compare>
void SortWith(RenderPassData* passes, size_t count, const RenderObjectData* objects)
{
    std::sort(passes, passes + count,
              [objects](const RenderPassData& a, const RenderPassData& b)
              { return Compare(a, b, objects[a.objectIndex], objects[b.objectIndex]) < 0; });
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
            return CompareForwardOpaque(a, b, oa, ob) < 0;
        case kSortForwardTransparent:
            return CompareForwardTransparent(a, b, oa, ob) < 0;
        case kSortVertexLitOpaque:
            return CompareVertexLitOpaque(a, b, oa, ob) < 0;
        case kSortVertexLitTransparent:
            return CompareVertexLitTransparent(a, b, oa, ob) < 0;
    }
    return false;
}

void SortRenderPasses(RenderPassData* passes, size_t count, const RenderObjectData* objects, RenderPassSortOrder order)
{
    switch (order)
    {
        case kSortForwardOpaque:
            SortWith<&CompareForwardOpaque>(passes, count, objects);
            break;
        case kSortForwardTransparent:
            SortWith<&CompareForwardTransparent>(passes, count, objects);
            break;
        case kSortVertexLitOpaque:
            SortWith<&CompareVertexLitOpaque>(passes, count, objects);
            break;
        case kSortVertexLitTransparent:
            SortWith<&CompareVertexLitTransparent>(passes, count, objects);
            break;
    }
}
