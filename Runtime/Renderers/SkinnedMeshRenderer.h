#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Renderers/Renderer.h"

class Animator;
class Matrix4x4f;
class Mesh;
class MeshSharedData;

// The bone matrices of a mesh whose animator keeps no transform hierarchy,
// asked of the animation module. The renderer allocates the record under
// kMemTempJobAlloc and takes one reference on the mesh data; the hook frees
// both.
struct AnimatedSkinMatricesJob
{
    Animator* animator;
    // Per bone, its node in the avatar skeleton.
    const uint16_t* boneIndices;
    int32_t rootIndex;
    int32_t boneCount;
    // When set, the bind poses are applied relative to the root bone.
    MeshSharedData* meshData;
    Matrix4x4f* output;
};

// What stands here of the skinned mesh renderer: its mesh and the weights
// of the mesh's blend shapes; skinning and drawing belong with the renderer
// components.
class SkinnedMeshRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer, SkinnedMeshRenderer)

public:
    SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    // Set by the animation module while it runs; null without it. The hook
    // may run on a worker.
    using AnimatedSkinFunction = void (*)(AnimatedSkinMatricesJob* job);
    static AnimatedSkinFunction AnimatedSkinHook;

    Mesh* GetMesh() const;
    void SetMesh(Mesh* mesh);
    // An index not below the mesh's blend-shape count is reported and
    // changes nothing.
    void SetBlendShapeWeight(int index, float weight);
    // 0 for a shape that was never weighted or does not exist.
    float GetBlendShapeWeight(int index) const;

private:
    PPtr<Mesh> m_Mesh;
    std::vector<float> m_BlendShapeWeights;
};
