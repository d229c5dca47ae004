/*
 * Keeps a polyline, works out its bounds and draws it as a ribbon. Loads and resets decide whether
 * the line can be seen, while the setters store their value and mark the renderer dirty.
 * UpdateTransformInfo later turns the points into a local and a world box. Render brings the
 * points to world space chunk by chunk and passes them to BuildLineStripChunk and then
 * DrawLineStripChunk. m_Parameters is shared between the stored settings and the draw, so Render
 * fills its chunk fields and resets them when it is done.
 */
#include "Runtime/Renderers/LineRenderer.h"

#include <algorithm>
#include <climits>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/ChannelVertexDeclaration.h"
#include "Runtime/Renderers/RendererBounds.h"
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
    // The remap pass deals with object references; the line's own fields hold none, so the base
    // class's are enough.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        transfer.Transfer(m_Positions, "m_Positions", 0x800);
        transfer.Transfer(m_Parameters, "m_Parameters", 0x800);
        transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
        // Stored numbers are outside input, and one NaN among them would spread into the bounds
        // and every vertex. Writing and type tree passes bring nothing in, so they skip this.
        if constexpr (!std::is_same_v<TransferFunction, StreamWriteTransfer> &&
                      !std::is_same_v<TransferFunction, TypeTreeTransfer>)
        {
            for (LinePoint& point : m_Positions)
                KeepFiniteStoredValue(point.value);
            KeepFiniteStoredValue(m_Parameters.startWidth);
            KeepFiniteStoredValue(m_Parameters.endWidth);
        }
    }
}

void LineRenderer::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Two points make the shortest segment. The test matches the count check in Render, so a line
    // of one point or none stays out of the scene.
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
    // The default line is one unit long along z. It has two points, which is why the line can be
    // made visible below without testing the count.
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
    // A negative count empties the line; cast straight to size_t it would become a huge size. With
    // a count of zero or less the pointer is not read.
    m_Positions.resize_uninitialized(size_t(count > 0 ? count : 0));
    for (size_t i = 0; i < m_Positions.size(); ++i)
        m_Positions[i].value = positions[i];
    SetDirty();
}

void LineRenderer::UpdateTransformInfo()
{
    TransformInfo& info = GetWritableTransformInfo();
    const Transform* transform = GetTransformForRendering();
    // Matrix and bounds have separate dirty flags: when just the bounds are dirty, the matrix kept
    // from an earlier call is used below.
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
    // A line without points keeps this zero box. Otherwise the points (0,0,0) and (0,0,1) give the
    // centre (0,0,0.5) and the extent (0,0,0.5).
    AABB box = AABB::zero;
    if (!m_Positions.empty())
    {
        MinMaxAABB extent;
        for (const LinePoint& point : m_Positions)
            extent.Encapsulate(point.value);
        box.m_Center = (extent.m_Max + extent.m_Min) * 0.5f;
        box.m_Extent = (extent.m_Max - extent.m_Min) * 0.5f;
        KeepBoundsFinite(box);
    }
    // The box is exact in the space the points are stored in, and the box for the other space is
    // derived from it by a matrix.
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
    const int count = int(std::min<size_t>(m_Positions.size(), INT_MAX));
    if (count < 2)
        return;
    // A long line is drawn in chunks of at most kLineChunkPoints points, each
    // starting at the last point of the one before, so that no draw's buffers
    // grow with the stored count.
    const int chunk = std::min(count, kLineChunkPoints);
    // The extra slot holds the point after the chunk, which nextPoint refers to.
    LineStripPoints points(chunk + 1);
    Vector3f* world = points.Get();
    const Vantu::GameObject* gameObject = GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Local points without a transform are drawn at their stored coordinates.
    const bool local = !m_UseWorldSpace && transform != nullptr;
    static ChannelVertexDeclaration s_Declaration(kLineVertexChannelMask);
    m_Parameters.colorTable = nullptr;
    m_Parameters.totalCount = count;
    for (int first = 0;;)
    {
        // With 40000 points the chunks start at 0, 16383 and 32766 and hold 16384, 16384 and 7234
        // points. When more is true at least one point follows, so the next chunk, which repeats
        // the last point, has the two points the builder requires.
        const int n = std::min(chunk, count - first);
        const bool more = first + n < count;
        for (int i = 0; i < n + (more ? 1 : 0); ++i)
        {
            const Vector3f& point = m_Positions[size_t(first + i)].value;
            world[i] = local ? transform->TransformPoint(point) : point;
        }
        m_Parameters.firstIndex = first;
        m_Parameters.nextPoint = more ? &world[n] : nullptr;
        MinMaxAABB unused;
        const bool built = BuildLineStripChunk(m_Parameters, world, n, unused);
        if (built)
            DrawLineStripChunk(*this, channels, s_Declaration);
        // A chunk that can't be built ends the whole line; chunks drawn before it stay drawn.
        if (!built || !more)
            break;
        first += n - 1;
    }
    // nextPoint refers to the local point buffer, which dies with this call. A total of 0 makes
    // the builder take a chunk for the whole line again.
    m_Parameters.firstIndex = 0;
    m_Parameters.totalCount = 0;
    m_Parameters.nextPoint = nullptr;
}

VANTU_INSTANTIATE_TRANSFER(LineRenderer)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(LineRenderer)

VANTU_IMPLEMENT_OBJECT_CLASS(LineRenderer, "LineRenderer")

VANTU_CORE_CLASS_REGISTRATION(LineRenderer)
{
    RegisterClassCallbacks(ClassID(LineRenderer), &LineRenderer::RegisterClassRecord, nullptr, nullptr, nullptr);
}
