#include "Runtime/Renderers/LineRenderer.h"

#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/ChannelVertexDeclaration.h"
#include "Runtime/Serialize/VirtualTransfers.h"

template <class TransferFunction>
void LinePoint::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value.x, "x");
    transfer.Transfer(value.y, "y");
    transfer.Transfer(value.z, "z");
}

LineRenderer::LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererLine), m_Positions(label)
{
    // Out of the scene until a load or a reset says whether there is a line.
    SetVisibleCapable(false);
}

template <class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        transfer.Transfer(m_Positions, "m_Positions", 0x800);
        transfer.Transfer(m_Parameters, "m_Parameters", 0x800);
        transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    }
}

void LineRenderer::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    SetVisibleCapable(m_Positions.size() > 1);
    if ((mode & 1) == 0)
        SetDirty();
}

void LineRenderer::Reset()
{
    Super::Reset();
    m_UseWorldSpace = true;
    m_Parameters.startColor = ColorRGBA32(255, 255, 255, 255);
    m_Parameters.endColor = ColorRGBA32(255, 255, 255, 255);
    m_Positions.clear();
    m_Positions.push_back(LinePoint{Vector3f(0.0f, 0.0f, 0.0f)});
    m_Positions.push_back(LinePoint{Vector3f(0.0f, 0.0f, 1.0f)});
    SetDirty();
    SetVisibleCapable(true);
}

void LineRenderer::SetUseWorldSpace(bool worldSpace)
{
    m_UseWorldSpace = worldSpace;
    SetDirty();
}

void LineRenderer::SetPositions(const Vector3f* positions, int count)
{
    m_Positions.resize_uninitialized(size_t(count > 0 ? count : 0));
    for (size_t i = 0; i < m_Positions.size(); ++i)
        m_Positions[i].value = positions[i];
    SetDirty();
}

void LineRenderer::UpdateTransformInfo()
{
    TransformInfo& info = GetWritableTransformInfo();
    const Transform* transform = GetTransformForRendering();
    if (IsTransformInfoDirty())
    {
        if (transform != nullptr)
            info.transformType = uint32_t(transform->GetLocalToWorldMatrixAndKind(info.worldMatrix));
        else
        {
            info.worldMatrix.SetIdentity();
            info.transformType = 0;
        }
    }
    if (!IsBoundsDirty())
        return;
    AABB box = AABB::zero;
    if (!m_Positions.empty())
    {
        MinMaxAABB extent;
        for (const LinePoint& point : m_Positions)
            extent.Encapsulate(point.value);
        box.m_Center = (extent.m_Max + extent.m_Min) * 0.5f;
        box.m_Extent = (extent.m_Max - extent.m_Min) * 0.5f;
    }
    if (m_UseWorldSpace)
    {
        info.worldAABB = box;
        Matrix4x4f worldToLocal;
        if (transform != nullptr)
            worldToLocal = transform->GetWorldToLocalMatrix();
        else
            worldToLocal.SetIdentity();
        TransformAABB(box, worldToLocal, info.localAABB);
    }
    else
    {
        info.localAABB = box;
        TransformAABB(box, info.worldMatrix, info.worldAABB);
    }
}

void LineRenderer::UpdateSceneRegistration()
{
    Super::UpdateSceneRegistration();
    if (IsBoundsDirty())
        SetDirty();
}

void LineRenderer::Render(int, const ChannelAssigns& channels)
{
    const int count = int(m_Positions.size());
    if (count < 2)
        return;
    LineStripPoints points(count);
    Vector3f* world = points.Get();
    const Vantu::GameObject* gameObject = GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (m_UseWorldSpace || transform == nullptr)
        for (int i = 0; i < count; ++i)
            world[i] = m_Positions[size_t(i)].value;
    else
        for (int i = 0; i < count; ++i)
            world[i] = transform->TransformPoint(m_Positions[size_t(i)].value);
    m_Parameters.colorTable = nullptr;
    MinMaxAABB unused;
    if (!BuildLineStripChunk(m_Parameters, world, count, unused))
        return;
    static ChannelVertexDeclaration s_Declaration(kLineVertexChannelMask);
    DrawLineStripChunk(*this, channels, s_Declaration);
}

VANTU_INSTANTIATE_TRANSFER(LineRenderer)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(LineRenderer)

VANTU_IMPLEMENT_OBJECT_CLASS(LineRenderer, "LineRenderer")

VANTU_CORE_CLASS_REGISTRATION(LineRenderer)
{
    RegisterClassCallbacks(ClassID(LineRenderer), &LineRenderer::RegisterClassRecord, nullptr, nullptr, nullptr);
}
