#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/Skinning.h"
#include "Runtime/Renderers/SkinnedMeshClothHook.h"

namespace
{
// The renderers that feed a cloth, in the order their cloths were set.
std::vector<SkinnedMeshRenderer*>& ClothedRenderers()
{
    static std::vector<SkinnedMeshRenderer*> s_Renderers;
    return s_Renderers;
}
}  // namespace

SkinnedMeshRenderer::AnimatedSkinFunction SkinnedMeshRenderer::AnimatedSkinHook = nullptr;

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererSkinnedMesh)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    ReleaseSkinnedBuffers();
    SetCloth(nullptr);
}

void SkinnedMeshRenderer::Deactivate(int mode)
{
    ReleaseSkinnedBuffers();
    Super::Deactivate(mode);
}

void SkinnedMeshRenderer::ReleaseSkinnedBuffers()
{
    if (m_Cloth != nullptr)
        m_Cloth->OnSkinnedBuffersReleased();
}

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return m_Mesh;
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    if (m_Mesh.GetInstanceID() != (mesh != nullptr ? mesh->GetInstanceID() : 0))
        ReleaseSkinnedBuffers();
    m_Mesh = mesh;
}

void SkinnedMeshRenderer::SetRootBone(Transform* bone)
{
    m_RootBone = bone;
}

Transform* SkinnedMeshRenderer::GetActualRootBone() const
{
    if (Transform* bone = m_RootBone)
        return bone;
    Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

void SkinnedMeshRenderer::SetCloth(ISkinnedMeshCloth* cloth)
{
    std::vector<SkinnedMeshRenderer*>& renderers = ClothedRenderers();
    auto it = std::find(renderers.begin(), renderers.end(), this);
    if (cloth != nullptr && it == renderers.end())
        renderers.push_back(this);
    else if (cloth == nullptr && it != renderers.end())
        renderers.erase(it);
    m_Cloth = cloth;
}

bool SkinnedMeshRenderer::SkinForCloth()
{
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr || m_Cloth == nullptr)
        return false;
    // The CPU path deforms packed position-and-normal vertices: the blend
    // shapes at the renderer's weights (this renderer has no bones, so the
    // skinned pose is in its own frame).
    const uint32_t count = mesh->GetVertexCount();
    StrideIterator<Vector3f> normals = mesh->GetChannelIteratorVector3f(kShaderChannelNormal);
    const bool hasNormals = normals.pointer != nullptr;
    m_SkinInput.resize(size_t(count) * 6);
    m_SkinnedVertices.resize(size_t(count) * 6);
    std::vector<Vector3f> positions(count);
    if (count != 0)
        mesh->ExtractVertexArray(positions.data());
    for (uint32_t i = 0; i < count; ++i)
    {
        float* in = &m_SkinInput[size_t(i) * 6];
        const Vector3f normal = hasNormals ? normals[i] : Vector3f(0.0f, 0.0f, 0.0f);
        in[0] = positions[i].x;
        in[1] = positions[i].y;
        in[2] = positions[i].z;
        in[3] = normal.x;
        in[4] = normal.y;
        in[5] = normal.z;
    }
    const BlendShapeData& shapes = mesh->GetBlendShapeData();
    const int shapeCount = int(std::min(m_BlendShapeWeights.size(), shapes.channels.size()));
    SkinningInfo* info = SkinningInfo::Create(0, shapeCount);
    info->inVertices = m_SkinInput.data();
    info->outVertices = m_SkinnedVertices.data();
    info->inStride = info->outStride = int32_t(6 * sizeof(float));
    info->normalOffset = int32_t(3 * sizeof(float));
    info->hasNormals = hasNormals;
    info->vertexCount = int32_t(count);
    info->boneMatrices = nullptr;
    info->blendShapeCount = shapeCount;
    info->blendShapes = &shapes;
    for (int i = 0; i < shapeCount; ++i)
        info->blendShapeWeights[i] = m_BlendShapeWeights[size_t(i)];
    ApplyCpuSkinning(*info);
    SkinningInfo::Release(info);
    float* data = m_SkinnedVertices.empty() ? nullptr : m_SkinnedVertices.data();
    m_Cloth->SetSkinnedMeshData(data, hasNormals && data != nullptr ? data + 3 : nullptr, nullptr,
                                int(6 * sizeof(float)));
    return true;
}

void SkinnedMeshRenderer::UpdateAllSkinnedMeshes(int mode, std::vector<SkinnedMeshRenderer*>* started)
{
    if (mode != 0)
        return;
    // A cloth may be set or cleared while it is fed: walk a copy.
    std::vector<SkinnedMeshRenderer*> renderers = ClothedRenderers();
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        Vantu::GameObject* gameObject = renderer->GetGameObject();
        if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
            continue;
        if (renderer->SkinForCloth() && started != nullptr)
            started->push_back(renderer);
    }
}

void SkinnedMeshRenderer::FinishSkinnedMeshes(std::vector<SkinnedMeshRenderer*>& started)
{
    // The CPU path completes while it runs; nothing waits here.
    started.clear();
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
