#pragma once

#include <cstdint>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderObjectQueues.h"
#include "Runtime/Containers/dynamic_array.h"

class Camera;
class Matrix4x4f;
class RenderTexture;
class Shader;
struct VisibleNode;

namespace Vantu
{
class Material;
}

// The tag id of a tag name; an empty name is no tag (-1).
int32_t GetReplacementTagID(const char* tagName);

// One (renderer, material slot) drawn with a caster pass or a replacement
// shader's passes.
struct ReplacementRenderRecord
{
    uint32_t sortKey;
    int32_t subShaderIndex;
    Vantu::Material* material;
    VisibleNode* node;
    Shader* shader;
    int32_t materialIndex;
    uint32_t sortingKey;
    uint16_t distanceSortOrder;
};

// Groups by subshader (bits 27-31), static batch (19-26), coarse distance
// (9-18: sign, exponent and the top mantissa bit) and material (4-8).
uint32_t CalculateReplacementSortKey(int subShaderIndex, int32_t staticBatchKey, float distance,
                                     int32_t materialInstanceID);

// The depth list: opaque slots (queue at most 2500) of renderers that draw
// (not shadows only) whose drawing subshader has a caster pass.
void BuildDepthPassList(const dynamic_array<VisibleNode>& nodes, const Matrix4x4f& worldToCamera,
                        const ShaderReplacement& replacement, dynamic_array<ReplacementRenderRecord>& out);
void BuildDepthPassListForQueue(const dynamic_array<RenderObjectData>& records, const ShaderReplacement& replacement,
                                dynamic_array<ReplacementRenderRecord>& out);
// The replacement list: every slot (an empty one with the default material)
// whose shader has a matching replacement subshader.
void BuildReplacementList(const dynamic_array<VisibleNode>& nodes, const Matrix4x4f& worldToCamera,
                          const ShaderReplacement& replacement, dynamic_array<ReplacementRenderRecord>& out);
void BuildReplacementListForQueue(const dynamic_array<RenderObjectData>& records, const ShaderReplacement& replacement,
                                  dynamic_array<ReplacementRenderRecord>& out);
void SortDepthPassList(dynamic_array<ReplacementRenderRecord>& list);
// Sorting key, then sort key, then the distance sorting order larger first.
void SortReplacementList(dynamic_array<ReplacementRenderRecord>& list);

// Build, sort and draw: the depth list through the batch renderer with the
// caster passes, the replacement list pass by pass. Both draw from the
// current camera's view.
void RenderDepthPass(const dynamic_array<VisibleNode>& nodes, const ShaderReplacement& replacement,
                     bool flushEveryObject);
void RenderDepthPassForQueue(const dynamic_array<RenderObjectData>& records, const ShaderReplacement& replacement,
                             bool flushEveryObject);
void RenderWithReplacement(const dynamic_array<VisibleNode>& nodes, Shader* shader, const char* tagName);
void RenderQueueWithReplacement(const dynamic_array<RenderObjectData>& records, Shader* shader, const char* tagName);

// Draws what a deferred pass left to the forward loop into the path's depth
// and depth-normals textures; nothing without a depth texture or records.
// After the transparent queue the camera set-up runs with flags 18, else 2.
void CompleteDeferredDepthTextures(Camera& camera, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                   const dynamic_array<RenderObjectData>& records, const ShaderReplacement& replacement,
                                   bool depthTextureAlone, bool skipDepth, bool afterTransparent);

// The built-in shader the depth-normals textures are drawn with, or null
// when it is missing or unsupported.
Shader* FindDepthNormalsShader();
