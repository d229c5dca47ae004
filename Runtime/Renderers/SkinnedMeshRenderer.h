#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Renderers/Renderer.h"

class Animator;
class ISkinnedMeshCloth;
class Matrix4x4f;
class Mesh;
class MeshSharedData;
class Transform;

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
    ~SkinnedMeshRenderer() override;

    void Deactivate(int mode) override;

    // Set by the animation module while it runs; null without it. The hook
    // may run on a worker.
    using AnimatedSkinFunction = void (*)(AnimatedSkinMatricesJob* job);
    static AnimatedSkinFunction AnimatedSkinHook;

    Mesh* GetMesh() const;
    // A different mesh tells the cloth its skinned buffers are gone.
    void SetMesh(Mesh* mesh);
    void SetRootBone(Transform* bone);
    // The root bone, or the renderer's own transform without one.
    Transform* GetActualRootBone() const;

    // The cloth fed with the skinned vertices every frame, or null.
    void SetCloth(ISkinnedMeshCloth* cloth);
    ISkinnedMeshCloth* GetCloth() const { return m_Cloth; }
    // The per-frame skinning of the active renderers with a cloth (mode 0:
    // the CPU path that hands the vertices to the cloth); those started are
    // appended to the list when one is given.
    static void UpdateAllSkinnedMeshes(int mode, std::vector<SkinnedMeshRenderer*>* started);
    static void FinishSkinnedMeshes(std::vector<SkinnedMeshRenderer*>& started);
    // Skins the mesh into the renderer's CPU buffer (position and normal per
    // vertex) and hands it to the cloth; false without a mesh or cloth.
    bool SkinForCloth();
    const std::vector<float>& GetSkinnedVertices() const { return m_SkinnedVertices; }
    // An index not below the mesh's blend-shape count is reported and
    // changes nothing.
    void SetBlendShapeWeight(int index, float weight);
    // 0 for a shape that was never weighted or does not exist.
    float GetBlendShapeWeight(int index) const;

private:
    void ReleaseSkinnedBuffers();

    PPtr<Mesh> m_Mesh;
    PPtr<Transform> m_RootBone;
    std::vector<float> m_BlendShapeWeights;
    ISkinnedMeshCloth* m_Cloth = nullptr;
    std::vector<float> m_SkinInput;
    std::vector<float> m_SkinnedVertices;
};
