#pragma once

#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Renderers/Renderer.h"

class Mesh;

// What stands here of the skinned mesh renderer: its mesh and the weights
// of the mesh's blend shapes; skinning and drawing belong with the renderer
// components.
class SkinnedMeshRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer, SkinnedMeshRenderer)

public:
    SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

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
