#pragma once

#include <cstddef>
#include <cstdint>

namespace Vantu
{
class Material;
}
class Shader;
struct VisibleNode;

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
