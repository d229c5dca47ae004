#pragma once

#include <cstdint>
#include <map>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Mesh;
class MaterialPropertyBlock;

namespace UI
{
// A vertex as scripts lay it out, copied as a block; batch meshes hold their
// vertices in the same layout.
struct CanvasVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(CanvasVertex) == 60, "the script vertex is 60 bytes");

struct CanvasElementList;

// One registration of a renderer in a canvas's element list.
struct CanvasElementHandle
{
    CanvasElementList* list = nullptr;
    int32_t elementIndex = -1;
    int32_t handleIndex = -1;
    int32_t absoluteDepth = -1;

    bool IsRegistered() const { return list != nullptr; }
};

// What batching knows of one renderer, mask end or nested canvas, in
// root-canvas space.
struct CanvasElement
{
    int32_t materialID = 0;
    int32_t textureID = 0;
    int32_t pairIndex = 0;
    Matrix4x4f matrix;
    MinMaxAABB localBounds;
    float rectX = 0.0f, rectY = 0.0f, rectWidth = 0.0f, rectHeight = 0.0f;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    const CanvasVertex* vertices = nullptr;
    int32_t vertexCount = 0;
    int32_t maskState = 0;
    uint8_t nestedCanvas = 0;
};

enum CanvasMaskState
{
    kCanvasElementPlain = 0,
    kCanvasElementMask = 1,
    kCanvasElementMaskPop = 2,
};

struct CanvasElementList
{
    Matrix4x4f rootWorldToCanvas;
    dynamic_array<CanvasElementHandle*> handles{kMemDefault};
    dynamic_array<CanvasElement> elements{kMemDefault};
    uint8_t elementsChanged = 0;
    uint8_t hierarchyChanged = 0;

    CanvasElementList() { rootWorldToCanvas.SetIdentity(); }
    CanvasElementList(const CanvasElementList&) = delete;
    CanvasElementList& operator=(const CanvasElementList&) = delete;
    void SetBothFlags() { elementsChanged = hierarchyChanged = 1; }
};

// Appends a fresh element for the handle.
void RegisterCanvasElement(CanvasElementList& list, CanvasElementHandle& handle);
// Unregisters the handle; its list (if any) must rebuild in every case.
void ReleaseCanvasElement(CanvasElementHandle& handle);
// Unregisters every handle still pointing here and empties both arrays.
void ResetCanvasElementList(CanvasElementList& list);
// As reset, also giving the arrays' memory back.
void FreeCanvasElementList(CanvasElementList& list);

struct CanvasSortKey
{
    int32_t depth;
    int32_t elementIndex;
    int32_t pairIndex;
    int32_t materialID;
    int32_t textureID;
};

struct CanvasDrawGroup
{
    int32_t vertexTotal;
    const CanvasElement* firstElement;
    int32_t elementCount;
    bool batchable;
};

// One mesh of at most 65535 vertices with a sub-mesh per draw group.
struct CanvasBatch
{
    dynamic_array<int32_t> subMeshMaterials{kMemDefault};
    dynamic_array<MaterialPropertyBlock*> subMeshProperties{kMemDefault};
    PPtr<Mesh> mesh;
    dynamic_array<bool> nestedFlags{kMemDefault};
};
typedef std::map<uint32_t, CanvasBatch> CanvasBatchMap;

enum
{
    kMaxCanvasBatchVertices = 65535
};

// Overlap depths: -1 for elements that draw nothing, else one more than the
// deepest earlier overlapping element of another material or texture (the
// same depth for one of the same).
void ComputeElementDepths(const CanvasElement* elements, int32_t count, CanvasSortKey* keys);
// Rebuilds every batch from the elements; the canvas alpha tints them all.
void UpdateCanvasBatches(const CanvasElement* elements, int32_t count, CanvasBatchMap& batches, float canvasAlpha);
void BuildCanvasBatches(const CanvasDrawGroup* groups, int32_t groupCount, CanvasBatch& batch, float canvasAlpha);
// Empties every batch's tables; the meshes are destroyed unless kept for the
// next rebuild to refill.
void ClearCanvasBatches(CanvasBatchMap& batches, bool keepMeshes = false);

// The element's local bounds through its matrix: the box of the eight
// corners as minimum corner and size; a corner with a not-a-number
// coordinate counts as the origin.
void ComputeElementCanvasRect(CanvasElement& element);

// The canvas tint's alpha byte, from an alpha clamped to [0, 1].
uint8_t QuantizeCanvasAlpha(float alpha);
float CanvasGammaToLinear(float value);
// Writes one element's vertices in root-canvas space, tinted; grows the box
// by every written position.
void WriteCanvasElementVertices(const CanvasElement& element, uint8_t canvasAlphaByte, bool linearSpace,
                                CanvasVertex* out, MinMaxAABB& box);
}  // namespace UI
