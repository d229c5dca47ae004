/*
 * Turns a canvas's flat list of elements into a few meshes that can be drawn in order. Elements
 * enter and leave the list through handles that point back to it, and both changes set the list's
 * flags. UpdateCanvasBatches drives a rebuild: it gives each element a depth from what it
 * overlaps, sorts by depth, joins neighbours with the same material and texture into draw groups,
 * and splits the groups into batches at the vertex limit. BuildCanvasBatches then writes one
 * batch's vertices, already transformed and tinted, and makes group j sub-mesh j. The per-sub-mesh
 * tables of a batch follow the same numbering.
 */
#include "Runtime/UI/CanvasBatch.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Mesh/Mesh.h"

namespace UI
{
namespace
{
// Position, normal, colour, uv0, uv1 and tangent: interleaved in channel
// order these are the 60 bytes of a CanvasVertex.
const uint32_t kCanvasVertexChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                                       (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0) |
                                       (1u << kShaderChannelTexCoord1) | (1u << kShaderChannelTangent);
// Each run of this many consecutive elements shares one bounding rectangle, so the depth pass can
// skip the whole run with a single test.
const int kBoundingGroupSize = 16;

struct CanvasRect
{
    float minX, minY, maxX, maxY;
};

inline CanvasRect RectOf(const CanvasElement& element)
{
    return CanvasRect{element.rectX, element.rectY, element.rectX + element.rectWidth,
                      element.rectY + element.rectHeight};
}

// Touching edges overlap; a not-a-number edge never rules an overlap out.
inline bool RectsOverlap(const CanvasRect& a, const CanvasRect& b)
{
    return !(a.maxX < b.minX || a.minX > b.maxX || a.maxY < b.minY || a.minY > b.maxY);
}

// A nested canvas counts although it may have no vertices or material, because it holds a place in
// the drawing order. Elements that fail this test get depth -1 and are dropped after the sort.
inline bool IsDrawn(const CanvasElement& element)
{
    return (element.vertexCount != 0 && element.materialID != 0) || element.nestedCanvas != 0;
}

// Depth comes first because it carries the overlap order. Within one depth the material and
// texture come next, which brings elements that can share a draw group side by side; the pair
// index settles what is left.
inline bool SortsBefore(const CanvasSortKey& a, const CanvasSortKey& b)
{
    if (a.depth != b.depth)
        return a.depth < b.depth;
    if (a.materialID != b.materialID)
        return a.materialID < b.materialID;
    if (a.textureID != b.textureID)
        return a.textureID < b.textureID;
    return a.pairIndex < b.pairIndex;
}

// Vertex colour bytes as [0, 1] values, as stored (gamma) and converted to
// linear space, so the per-vertex work is a lookup.
struct ByteToUnitTables
{
    float gamma[256];
    float linear[256];
    ByteToUnitTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            gamma[i] = float(i) / 255.0f;
            linear[i] = CanvasGammaToLinear(gamma[i]);
        }
    }
};

const ByteToUnitTables& GetByteTables()
{
    static const ByteToUnitTables s_Tables;
    return s_Tables;
}

inline uint8_t UnitToByte(float value)
{
    // The first comparison fails for NaN as well as for negative values, so both become 0 and the
    // cast never sees a value outside the byte range. 0.5 becomes 127.5 + 0.5 = 128.
    value = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return uint8_t(value * 255.0f + 0.5f);
}

AABB BoxToAABB(const MinMaxAABB& box)
{
    // A build that wrote no vertex leaves the box empty, and its limits then have no meaningful
    // centre or extent.
    if (box.IsEmpty())
        return AABB::zero;
    AABB result;
    result.m_Center = (box.m_Min + box.m_Max) * 0.5f;
    result.m_Extent = (box.m_Max - box.m_Min) * 0.5f;
    return result;
}

// Returns the batch's mesh while its pointer still resolves and makes a new one otherwise, so
// callers may use it both for a fresh batch and for one whose mesh was destroyed.
Mesh* EnsureBatchMesh(CanvasBatch& batch)
{
    if (Mesh* mesh = batch.mesh)
        return mesh;
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemDefault, kCreateObjectDefault));
    mesh->Reset();
    mesh->OnAfterLoad(0);
    mesh->SetName("BatchedMesh");
    mesh->SetHideFlags(61);
    // The vertices are rewritten at every rebuild of the canvas.
    mesh->MarkDynamic();
    batch.mesh = mesh;
    return mesh;
}

// Leaves the mesh object alive for the next rebuild but without sub-meshes, so there is nothing in
// it to draw.
void EmptyMesh(Mesh& mesh)
{
    mesh.Clear(false);
    mesh.SetSubMeshCount(0, false);
    mesh.SetBounds(AABB::zero);
}

void ClearBatchTables(CanvasBatch& batch)
{
    batch.subMeshMaterials.clear();
    // The batch owns its property blocks, which FillBatchTables allocates, so clearing the array
    // alone would leak them. Null entries belong to nested canvases and to groups whose texture
    // did not resolve.
    for (MaterialPropertyBlock* block : batch.subMeshProperties)
        if (block != nullptr)
            VANTU_DELETE(block, kMemDefault);
    batch.subMeshProperties.clear();
    batch.nestedFlags.clear();
}

// The three tables run parallel: entry j describes sub-mesh j. They must have been emptied by
// ClearBatchTables first, because block pointers are stored here without deleting earlier ones.
void FillBatchTables(const CanvasDrawGroup* groups, int32_t groupCount, CanvasBatch& batch)
{
    batch.subMeshMaterials.ResizeFilled(size_t(groupCount), 0);
    batch.subMeshProperties.ResizeFilled(size_t(groupCount), nullptr);
    batch.nestedFlags.ResizeFilled(size_t(groupCount), false);
    const int32_t mainTex = FastPropertyName::Intern("_MainTex");
    for (int32_t j = 0; j < groupCount; ++j)
    {
        const CanvasDrawGroup& group = groups[j];
        batch.nestedFlags[size_t(j)] = !group.batchable;
        if (!group.batchable)
            continue;
        // The first element can speak for the whole group, since a group is only formed from
        // elements with equal material and texture.
        batch.subMeshMaterials[size_t(j)] = group.firstElement->materialID;
        // The identifier may resolve to nothing or to an object that is not a texture; the block
        // then stays null and no main texture is recorded for the sub-mesh.
        Texture* texture = dynamic_cast<Texture*>(Object::IDToPointer(group.firstElement->textureID));
        if (texture == nullptr)
            continue;
        MaterialPropertyBlock* block = VANTU_NEW(MaterialPropertyBlock, kMemDefault, kMemDefault);
        block->AddTexture(mainTex, texture->GetDimension(), uint64_t(texture->GetTextureID()));
        batch.subMeshProperties[size_t(j)] = block;
    }
}
}  // namespace

// The handle keeps the list's address and the list keeps the handle's, so neither may move in
// memory while registered. Both indices are the array sizes before the append, which makes them
// the positions of the new entries.
void RegisterCanvasElement(CanvasElementList& list, CanvasElementHandle& handle)
{
    handle.list = &list;
    handle.handleIndex = int32_t(list.handles.size());
    handle.elementIndex = int32_t(list.elements.size());
    CanvasElement& element = list.elements.push_back(CanvasElement());
    element.matrix.SetIdentity();
    list.handles.push_back(&handle);
    list.SetBothFlags();
}

void ReleaseCanvasElement(CanvasElementHandle& handle)
{
    CanvasElementList* list = handle.list;
    if (list == nullptr)
        return;
    // The slot is cleared only if it still holds this very handle. It is set to null instead of
    // being erased so that the indices stored in the other handles stay correct; the element entry
    // itself also stays in place.
    if (handle.handleIndex >= 0 && size_t(handle.handleIndex) < list->handles.size() &&
        list->handles[size_t(handle.handleIndex)] == &handle)
        list->handles[size_t(handle.handleIndex)] = nullptr;
    // Wiping the handle makes a second release return early. The list was copied to a local
    // because the flags are set after the handle has lost it.
    handle = CanvasElementHandle();
    list->SetBothFlags();
}

// Detaches the handles before dropping the arrays, so none is left with an index into an emptied
// list. A handle that has since joined another list keeps that registration.
void ResetCanvasElementList(CanvasElementList& list)
{
    for (CanvasElementHandle* handle : list.handles)
        if (handle != nullptr && handle->list == &list)
            *handle = CanvasElementHandle();
    list.handles.clear();
    list.elements.clear();
}

void FreeCanvasElementList(CanvasElementList& list)
{
    ResetCanvasElementList(list);
    list.handles.ClearAndFree();
    list.elements.ClearAndFree();
}

// Transforms the eight corners of the local bounds by the element's column-major matrix and keeps
// their x and y range. Bounds from (0, 0) to (10, 20) under a translation of (5, 5) give a
// rectangle at (5, 5) of size 10 by 20.
void ComputeElementCanvasRect(CanvasElement& element)
{
    const Vector3f& low = element.localBounds.m_Min;
    const Vector3f& high = element.localBounds.m_Max;
    const Vector3f centre = (low + high) * 0.5f;
    const Vector3f extent = (high - low) * 0.5f;
    const float* m = element.matrix.GetPtr();
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int corner = 0; corner < 8; ++corner)
    {
        const float x = centre.x + ((corner & 1) != 0 ? extent.x : -extent.x);
        const float y = centre.y + ((corner & 2) != 0 ? extent.y : -extent.y);
        const float z = centre.z + ((corner & 4) != 0 ? extent.z : -extent.z);
        float px = m[0] * x + m[4] * y + m[8] * z + m[12];
        float py = m[1] * x + m[5] * y + m[9] * z + m[13];
        const float pz = m[2] * x + m[6] * y + m[10] * z + m[14];
        // A corner with any NaN coordinate counts as the point (0, 0). Were all eight skipped
        // instead, the rectangle would keep its starting limits: a minimum of infinity and a width
        // of minus infinity.
        if (std::isnan(px) || std::isnan(py) || std::isnan(pz))
            px = py = 0.0f;
        minX = std::min(minX, px);
        minY = std::min(minY, py);
        maxX = std::max(maxX, px);
        maxY = std::max(maxY, py);
    }
    element.rectX = minX;
    element.rectY = minY;
    element.rectWidth = maxX - minX;
    element.rectHeight = maxY - minY;
}

// Uses the sRGB curve below 1 and a plain 2.2 power from 1 upwards, for colours brighter than
// white. The two meet at 1, where both give 1.
float CanvasGammaToLinear(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    return std::pow(value, 2.2f);
}

uint8_t QuantizeCanvasAlpha(float alpha)
{
    // A stored group alpha may be above 1 until its next consistency check;
    // unclamped it would wrap to a near-transparent byte.
    alpha = alpha > 0.0f ? (alpha < 1.0f ? alpha : 1.0f) : 0.0f;
    // Rounds to nearest, so an alpha of 0.5 becomes 128 and the vertices are later scaled by
    // 128/255.
    return uint8_t(std::floor(alpha * 255.0f + 0.5f));
}

// An element that overlaps nothing drawn before it gets depth 0. Otherwise it gets the highest
// depth among the earlier elements it overlaps, plus one for those with another material or
// texture. Take A (material 1), B (material 2) over A, C (material 1) apart from them and D
// (material 2) over B: the depths are 0, 1, 0, 1, so A and C can be drawn together, then B and D.
void ComputeElementDepths(const CanvasElement* elements, int32_t count, CanvasSortKey* keys)
{
    if (count <= 0)
        return;
    // Rounds up, so 17 elements need two groups.
    const int32_t groupCount = (count + kBoundingGroupSize - 1) / kBoundingGroupSize;
    dynamic_array<CanvasRect> rects(kMemTempAlloc);
    rects.resize_uninitialized(size_t(count));
    dynamic_array<CanvasRect> groupRects(kMemTempAlloc);
    groupRects.resize_uninitialized(size_t(groupCount));
    for (int32_t i = 0; i < count; ++i)
    {
        const CanvasRect rect = RectOf(elements[i]);
        rects[size_t(i)] = rect;
        CanvasRect& group = groupRects[size_t(i / kBoundingGroupSize)];
        // The group rectangles start uninitialised, so the first element of each run has to
        // overwrite its slot rather than extend it.
        if (i % kBoundingGroupSize == 0)
            group = rect;
        else
        {
            group.minX = std::min(group.minX, rect.minX);
            group.minY = std::min(group.minY, rect.minY);
            group.maxX = std::max(group.maxX, rect.maxX);
            group.maxY = std::max(group.maxY, rect.maxY);
        }
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const CanvasElement& element = elements[i];
        // Depth -1 stands until the element proves to be drawn; later elements skip such keys, so
        // an invisible element never pushes anything up.
        keys[i] = CanvasSortKey{-1, i, element.pairIndex, element.materialID, element.textureID};
        if (!IsDrawn(element))
            continue;
        const CanvasRect& rect = rects[size_t(i)];
        int32_t depth = 0;
        for (int32_t g = 0; g <= i / kBoundingGroupSize; ++g)
        {
            if (!RectsOverlap(groupRects[size_t(g)], rect))
                continue;
            // Stops before the element itself, as only earlier keys have a final depth. For
            // element 20 the runs are 0 to 15 and 16 to 19.
            const int32_t end = std::min(i, (g + 1) * kBoundingGroupSize);
            for (int32_t k = g * kBoundingGroupSize; k < end; ++k)
            {
                const int32_t other = keys[k].depth;
                if (other == -1 || !RectsOverlap(rects[size_t(k)], rect))
                    continue;
                // Matching elements may share a depth even when they overlap, because they can
                // land in one draw group, where the pair index orders them.
                const bool same = keys[k].materialID == element.materialID && keys[k].textureID == element.textureID;
                depth = std::max(depth, same ? other : other + 1);
            }
        }
        keys[i].depth = depth;
    }
}

// The output needs room for all the element's vertices and must not overlap its source vertices.
// The box is extended and not reset, so one box can collect several elements.
void WriteCanvasElementVertices(const CanvasElement& element, uint8_t canvasAlphaByte, bool linearSpace,
                                CanvasVertex* __restrict out, MinMaxAABB& box)
{
    ColorRGBAf color = element.color;
    if (linearSpace)
    {
        color.r = CanvasGammaToLinear(color.r);
        color.g = CanvasGammaToLinear(color.g);
        color.b = CanvasGammaToLinear(color.b);
    }
    // Vertex, element, colour and canvas alpha multiply together. With colour alpha 0.5, canvas
    // byte 128 and the other two full, the vertex byte is 0.5 x 128 = 64.
    const float tintAlpha = color.a * float(canvasAlphaByte) / 255.0f;
    const float vertexAlpha = element.alpha * tintAlpha;
    const float* m = element.matrix.GetPtr();
    const float firstColumn = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    // Dividing by the length of the first column cancels a uniform scale: under a scale of 2, unit
    // normals and tangents stay unit length. A column of nearly zero length is left unscaled to
    // avoid dividing by zero.
    const float normalScale = firstColumn <= 1e-6f ? 1.0f : 1.0f / firstColumn;
    const float n0 = m[0] * normalScale, n1 = m[1] * normalScale, n2 = m[2] * normalScale;
    const float n4 = m[4] * normalScale, n5 = m[5] * normalScale, n6 = m[6] * normalScale;
    const float n8 = m[8] * normalScale, n9 = m[9] * normalScale, n10 = m[10] * normalScale;
    const ByteToUnitTables& tables = GetByteTables();
    const float* colorTable = linearSpace ? tables.linear : tables.gamma;
    // Alpha is not a colour intensity, so it is read as a plain fraction of 255 in both colour
    // spaces.
    const float* alphaTable = tables.gamma;
    Vector3f low = box.m_Min, high = box.m_Max;
    const CanvasVertex* __restrict in = element.vertices;
    const int32_t count = element.vertexCount;
    for (int32_t v = 0; v < count; ++v)
    {
        const CanvasVertex& s = in[v];
        CanvasVertex& d = out[v];
        const float x = s.position.x, y = s.position.y, z = s.position.z;
        const Vector3f p(m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                         m[2] * x + m[6] * y + m[10] * z + m[14]);
        d.position = p;
        const float nx = s.normal.x, ny = s.normal.y, nz = s.normal.z;
        d.normal = Vector3f(n0 * nx + n4 * ny + n8 * nz, n1 * nx + n5 * ny + n9 * nz, n2 * nx + n6 * ny + n10 * nz);
        d.color =
            ColorRGBA32(UnitToByte(colorTable[s.color.r] * color.r), UnitToByte(colorTable[s.color.g] * color.g),
                        UnitToByte(colorTable[s.color.b] * color.b), UnitToByte(alphaTable[s.color.a] * vertexAlpha));
        d.uv0 = s.uv0;
        d.uv1 = s.uv1;
        const float tx = s.tangent.x, ty = s.tangent.y, tz = s.tangent.z;
        // The fourth component is a handedness sign, not part of the direction, so it passes
        // through untransformed.
        d.tangent = Vector4f(n0 * tx + n4 * ty + n8 * tz, n1 * tx + n5 * ty + n9 * tz, n2 * tx + n6 * ty + n10 * tz,
                             s.tangent.w);
        low.x = std::min(low.x, p.x);
        low.y = std::min(low.y, p.y);
        low.z = std::min(low.z, p.z);
        high.x = std::max(high.x, p.x);
        high.y = std::max(high.y, p.y);
        high.z = std::max(high.z, p.z);
    }
    box.m_Min = low;
    box.m_Max = high;
}

// Fills one batch from a run of consecutive groups. A nested canvas's group has no vertices but
// still takes a sub-mesh, which keeps sub-mesh and table indices in step.
void BuildCanvasBatches(const CanvasDrawGroup* groups, int32_t groupCount, CanvasBatch& batch, float canvasAlpha)
{
    Mesh* mesh = EnsureBatchMesh(batch);
    // Summed in 64 bits, because a single group's total may already be as large as INT32_MAX.
    int64_t vertexTotal = 0;
    for (int32_t j = 0; j < groupCount; ++j)
        vertexTotal += groups[j].vertexTotal;
    // UpdateCanvasBatches splits before the limit, so this is reached only when one group alone
    // exceeds it.
    if (vertexTotal > kMaxCanvasBatchVertices)
    {
        ErrorString(Format("Canvas element contains more than %d vertices. This is not supported",
                           int(kMaxCanvasBatchVertices)));
        EmptyMesh(*mesh);
    }
    else
    {
        const uint32_t vertices = uint32_t(vertexTotal);
        // The vertex buffer must have its final size and channels before the position pointer is
        // taken from it.
        mesh->ResizeVertices(vertices, kCanvasVertexChannels);
        mesh->SetSubMeshCount(uint32_t(groupCount), false);
        StrideIterator<Vector3f> positions = mesh->GetChannelIteratorVector3f(kShaderChannelVertex);
        VANTU_ASSERT_MSG(vertices == 0 || (positions.pointer != nullptr && positions.stride == sizeof(CanvasVertex)),
                         "batch meshes interleave the canvas vertex layout");
        // Positions come first in the interleaved layout, so the position pointer is also the
        // start of the CanvasVertex array.
        CanvasVertex* out = static_cast<CanvasVertex*>(positions.pointer);
        const uint8_t alphaByte = QuantizeCanvasAlpha(canvasAlpha);
        const bool linearSpace = GetShaderColorSpace() == kLinearColorSpace;
        MinMaxAABB all;
        int32_t cursor = 0;
        if (out != nullptr)
            for (int32_t j = 0; j < groupCount; ++j)
            {
                const CanvasDrawGroup& group = groups[j];
                if (!group.batchable)
                    continue;
                for (int32_t e = 0; e < group.elementCount; ++e)
                {
                    const CanvasElement& element = group.firstElement[e];
                    if (element.vertexCount <= 0 || element.vertices == nullptr)
                        continue;
                    WriteCanvasElementVertices(element, alphaByte, linearSpace, out + cursor, all);
                    cursor += element.vertexCount;
                }
            }
        // Each sub-mesh indexes the whole quads of its own vertices only:
        // a count that is not a multiple of four leaves its last vertices
        // out instead of running into the next group's.
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        int32_t first = 0;
        for (int32_t j = 0; j < groupCount; ++j)
        {
            const int32_t quads = groups[j].vertexTotal / 4;
            indices.resize_uninitialized(size_t(quads) * 6);
            for (int32_t q = 0; q < quads; ++q)
            {
                // The 16-bit indices rely on the batch vertex limit staying within what 16 bits
                // can address. Each quad becomes the triangles 0-1-2 and 2-3-0; with first at 6,
                // the second quad gives 10, 11, 12 and 12, 13, 10.
                const uint16_t v = uint16_t(first + q * 4);
                uint16_t* at = indices.data() + size_t(q) * 6;
                at[0] = v;
                at[1] = uint16_t(v + 1);
                at[2] = uint16_t(v + 2);
                at[3] = uint16_t(v + 2);
                at[4] = uint16_t(v + 3);
                at[5] = v;
            }
            mesh->SetIndices(indices.data(), uint32_t(indices.size()), j, kPrimitiveTriangles, kSetIndices16Bit);
            // Advances by the full count, leftover vertices included: after a group of 6 vertices,
            // which yields one quad, the next group starts at vertex 6, not 4.
            first += groups[j].vertexTotal;
        }
        mesh->SetBounds(BoxToAABB(all));
        // The vertices were written straight through a pointer, so the mesh has to be told that
        // its channels changed.
        mesh->SetChannelsDirty(kCanvasVertexChannels, true);
    }
    // Runs after the vertex limit error too, so the tables can then have entries while the mesh
    // has no sub-meshes.
    FillBatchTables(groups, groupCount, batch);
}

// Map entries survive either way. Keeping the meshes suits a rebuild that will refill them; the
// property blocks are freed in both cases.
void ClearCanvasBatches(CanvasBatchMap& batches, bool keepMeshes)
{
    for (auto& entry : batches)
    {
        CanvasBatch& batch = entry.second;
        if (!keepMeshes)
        {
            if (Mesh* mesh = batch.mesh)
                DestroySingleObject(mesh);
            batch.mesh = PPtr<Mesh>();
        }
        ClearBatchTables(batch);
    }
}

void UpdateCanvasBatches(const CanvasElement* elements, int32_t count, CanvasBatchMap& batches, float canvasAlpha)
{
    // The meshes stay and are refilled: nothing outside the canvas holds
    // them, and a canvas rebuilt every frame would otherwise make and destroy
    // its meshes every frame.
    ClearCanvasBatches(batches, true);
    dynamic_array<CanvasSortKey> keys(kMemTempAlloc);
    // A negative count becomes an empty array instead of a huge unsigned size.
    keys.resize_uninitialized(size_t(std::max(count, 0)));
    ComputeElementDepths(elements, count, keys.data());
    // Sorting the small keys avoids moving whole elements about; each drawn element is copied once
    // afterwards.
    std::sort(keys.begin(), keys.end(), SortsBefore);
    dynamic_array<CanvasElement> sorted(kMemTempAlloc);
    sorted.reserve(keys.size());
    for (const CanvasSortKey& key : keys)
        if (key.depth != -1)
            sorted.push_back(elements[key.elementIndex]);

    // The groups point into the sorted array, so it must not grow or be freed until the last batch
    // has been built.
    dynamic_array<CanvasDrawGroup> groups(kMemTempAlloc);
    for (size_t f = 0; f < sorted.size();)
    {
        const CanvasElement& head = sorted[f];
        // A nested canvas always stands alone and ends the run before it, so elements on either
        // side of it are not merged across its place in the order.
        if (head.nestedCanvas != 0)
        {
            groups.push_back(CanvasDrawGroup{0, &head, 1, false});
            ++f;
            continue;
        }
        size_t end = f;
        int64_t total = 0;
        while (end < sorted.size() && sorted[end].nestedCanvas == 0 && sorted[end].materialID == head.materialID &&
               sorted[end].textureID == head.textureID)
            total += sorted[end++].vertexCount;
        // A group's total is at most a renderer's count times the elements.
        groups.push_back(CanvasDrawGroup{int32_t(std::min<int64_t>(total, INT32_MAX)), &head, int32_t(end - f), true});
        f = end;
    }

    // Batch 0 gets a mesh even when the canvas has nothing to draw.
    EnsureBatchMesh(batches[0]);
    int64_t running = 0;
    size_t firstGroup = 0;
    uint32_t batchIndex = 0;
    for (size_t i = 0; i < groups.size(); ++i)
    {
        running += groups[i].vertexTotal;
        // Groups are never split, so a batch closes just before the group that would overflow it.
        // If the limit were 100, groups of 60, 30 and 40 vertices would reach 130 at the third,
        // giving one batch of 60 and 30 and another of 40.
        if (running > kMaxCanvasBatchVertices)
        {
            BuildCanvasBatches(groups.data() + firstGroup, int32_t(i - firstGroup), batches[batchIndex], canvasAlpha);
            ++batchIndex;
            EnsureBatchMesh(batches[batchIndex]);
            running = groups[i].vertexTotal;
            firstGroup = i;
        }
    }
    // The loop builds a batch only when the next group overflows it, so the last one is still
    // pending here.
    if (!groups.empty())
        BuildCanvasBatches(groups.data() + firstGroup, int32_t(groups.size() - firstGroup), batches[batchIndex],
                           canvasAlpha);
    else if (Mesh* mesh = batches[0].mesh)
        EmptyMesh(*mesh);
    // Batches past the last one built keep their entries without a mesh.
    for (auto& entry : batches)
        if (entry.first > batchIndex)
            if (Mesh* mesh = entry.second.mesh)
            {
                // The meshes were kept at the start, so a canvas that shrank from three batches to
                // one would otherwise leave old geometry in batches 1 and 2.
                DestroySingleObject(mesh);
                entry.second.mesh = PPtr<Mesh>();
            }
}
}  // namespace UI
