#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

namespace Vantu
{
class Material;
}
class CullResults;
class Shader;
struct VisibleNode;
class Matrix4x4f;
struct Vector3f;

// Render queues of at most this value draw in the opaque queue.
const int kOpaqueQueueLast = 2500;

// One draw record: a visible renderer's material slot.
struct RenderObjectData
{
    Vantu::Material* material;
    int16_t queue;
    uint16_t subsetIndex;
    // Low 15 bits the subshader (0x7FFF not chosen yet), top bit mirrored.
    uint16_t subShader;
    uint16_t materialIndex;
    // Static lightmap index low, dynamic high; 0xFFFF/0xFFFE mean none.
    uint32_t lightmapIndices;
    int32_t staticBatchKey;
    // Larger is nearer the camera.
    float sortDistance;
    // Positive in front of the camera.
    float viewDepth;
    VisibleNode* node;
    Shader* shader;
    uint16_t distanceSortOrder;
    uint32_t sortingKey;
};

// One pass of a record to draw; the pass lists sort these, never records.
struct RenderPassData
{
    int32_t objectIndex;
    uint32_t passWord;
};

enum
{
    kSubShaderNotChosen = 0x7FFF,
    kSubShaderMirroredBit = 0x8000,
};

// The pass word's layout in the forward loop; the vertex-lit loop keeps the
// pass index in bits 0-7 and its first-pass and more-passes bits at 16, 17.
enum
{
    kPassWordIndexMask = 0xFF,
    kPassWordTypeShift = 8,
    kForwardFirstPassBit = 1u << 24,
    kForwardMorePassesBit = 1u << 25,
    kVertexLitFirstPassBit = 1u << 16,
    kVertexLitMorePassesBit = 1u << 17,
};

enum RenderPassSortOrder
{
    kSortForwardOpaque = 0,
    kSortForwardTransparent = 1,
    kSortVertexLitOpaque = 2,
    kSortVertexLitTransparent = 3,
};

// Sorts a pass list over the records it indexes. Every order ends with the
// record index, so equal keys keep the order the records were queued in.
void SortRenderPasses(RenderPassData* passes, size_t count, const RenderObjectData* objects, RenderPassSortOrder order);
// The comparison of that order: whether a draws before b.
bool RenderPassDrawsBefore(const RenderPassData& a, const RenderPassData& b, const RenderObjectData* objects,
                           RenderPassSortOrder order);

// What the queues need of the camera, copied at the start of its render.
struct RenderQueueView
{
    const Matrix4x4f* worldToCamera;
    const Vector3f* cameraPosition;
    // Sort by view-space depth (orthographic-style) instead of the squared
    // distance to the camera.
    bool sortByViewDepth;
    // A replacement shader and its tag, or null.
    const Shader* replacementShader;
    int32_t replacementTag;
};

// 1 for transparency sort mode 2, 0 for mode 1, the orthographic flag for 0.
bool SortsByViewDepth(int transparencySortMode, bool orthographic);

// Empties both queues, then one record per visible renderer and material
// slot, in visible order: queues up to 2500 are opaque, the rest
// transparent. Shadows-only renderers make none; an empty slot draws the
// default material; a slot without a replacement subshader is left out.
void BuildRenderObjectQueues(const CullResults& results, const RenderQueueView& view,
                             dynamic_array<RenderObjectData>& opaqueQueue,
                             dynamic_array<RenderObjectData>& transparentQueue);
