#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mesh/Mesh.h"

SkinnedMeshRenderer::AnimatedSkinFunction SkinnedMeshRenderer::AnimatedSkinHook = nullptr;

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererSkinnedMesh)
{
}

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return m_Mesh;
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = mesh;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight)
{
    Mesh* mesh = m_Mesh;
    const int count = mesh != nullptr ? int(mesh->GetBlendShapeData().channels.size()) : 0;
    if (index < 0 || index >= count)
    {
        ErrorStringObject(Format("Array index (%d) is out of bounds (size=%d)", index, count), GetInstanceID());
        return;
    }
    if (m_BlendShapeWeights.size() < size_t(count))
        m_BlendShapeWeights.resize(size_t(count), 0.0f);
    m_BlendShapeWeights[size_t(index)] = weight;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const
{
    if (index < 0 || size_t(index) >= m_BlendShapeWeights.size())
        return 0.0f;
    return m_BlendShapeWeights[size_t(index)];
}

VANTU_IMPLEMENT_OBJECT_CLASS(SkinnedMeshRenderer, "SkinnedMeshRenderer")

VANTU_CORE_CLASS_REGISTRATION(SkinnedMeshRenderer)
{
    RegisterClassCallbacks(ClassID(SkinnedMeshRenderer), &SkinnedMeshRenderer::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
