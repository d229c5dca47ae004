/*
 * Records where a moving game object has been and draws the path as a strip. Positions and their
 * record times sit in two lists that run in step, so a change to one must be made to the other. A
 * transform message marks the trail as moved; the next scene update expires old points, may record
 * a new one, enlarges the bounds and queues itself again. Render builds the strip and replaces the
 * grown bounds with the box of what it built. UpdateTransformInfo derives the world and local
 * boxes from those same bounds.
 */
#include "Runtime/Renderers/TrailRenderer.h"

#include <cstring>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/DelayedDestroy.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/ChannelVertexDeclaration.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Renderers/RendererBounds.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// Makes a queued destruction due at once.
const float kDestroyAtOnce = -100.0f;

void TrailTransformChanged(Object* receiver, int, MessageData&)
{
    // The cast relies on InitializeClass registering this handler under the TrailRenderer class
    // id.
    static_cast<TrailRenderer*>(receiver)->TransformChanged();
}

// Returns null for a renderer without a game object, so callers must test the result.
const Transform* TransformOf(const Renderer& renderer)
{
    const Vantu::GameObject* gameObject = renderer.GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}
}  // namespace

template <class TransferFunction>
void TrailGradient::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
    // The index i ties a name to its colour, so the order of kNames must match that of the array.
    for (int i = 0; i < 5; ++i)
    {
        LineColorField color{colors[i]};
        transfer.Transfer(color, kNames[i]);
    }
}

TrailRenderer::TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode, kRendererTrail)
{
    m_TrailBounds.m_Min = m_TrailBounds.m_Max = Vector3f(0.0f, 0.0f, 0.0f);
    for (ColorRGBA32& color : m_Colors.colors)
        color = ColorRGBA32(0, 0, 0, 0);
}

template <class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields below are numbers, colours and a flag, so a pass that remaps object references
    // has nothing to visit in them.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        transfer.Transfer(m_Lifetime, "m_Time", 0x800);
        transfer.Transfer(m_Parameters.startWidth, "m_StartWidth", 0x800);
        transfer.Transfer(m_Parameters.endWidth, "m_EndWidth", 0x800);
        transfer.Transfer(m_Colors, "m_Colors", 0x800);
        transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
        transfer.Transfer(m_Autodestruct, "m_Autodestruct");
        // Everything except these two transfers counts as a read, so a new transfer type that only
        // writes has to be added here, or it would run the fix-ups below.
        constexpr bool kReads = !std::is_same_v<TransferFunction, StreamWriteTransfer> &&
                                !std::is_same_v<TransferFunction, TypeTreeTransfer>;
        if constexpr (kReads)
        {
            // Loading with autodestruct off forgets any earlier trail; destruction then needs an
            // update that again finds two points.
            if (!m_Autodestruct)
                m_HadTrail = false;
            // A NaN or infinite lifetime would keep every point for ever.
            for (float* value : {&m_Lifetime, &m_Parameters.startWidth, &m_Parameters.endWidth, &m_MinVertexDistance})
                KeepFiniteStoredValue(*value);
        }
    }
}

void TrailRenderer::ClearPoints()
{
    m_Points.clear();
    m_PointTimes.clear();
}

void TrailRenderer::Reset()
{
    Super::Reset();
    m_Lifetime = 5.0f;
    m_MinVertexDistance = 0.1f;
    // The first four colours are opaque white and the last is white with zero alpha, so the
    // default trail fades out at its oldest end.
    for (int i = 0; i < 4; ++i)
        m_Colors.colors[i] = ColorRGBA32(255, 255, 255, 255);
    m_Colors.colors[4] = ColorRGBA32(255, 255, 255, 0);
    // Counts as a move, so the next update records a starting point even if the object stands
    // still.
    m_Moved = true;
    ClearPoints();
}

void TrailRenderer::TransformChanged()
{
    SetTransformDirty();
    m_Moved = true;
}

// Expiry runs before recording, so a trail whose points have all run out starts again from the
// current position. With a lifetime of 5, a point recorded at 2 is still kept at 7 and goes at the
// first update after that. The oldest point is at the back, so the loop can stop at the first live
// one.
void TrailRenderer::UpdateSceneRegistration()
{
    Super::UpdateSceneRegistration();
    const TimeManager* time = GetTimeManagerPtr();
    const float now = time != nullptr ? float(time->GetCurTime()) : 0.0f;
    // A point recorded at t lives while now <= t + lifetime (never, for NaN).
    while (!m_PointTimes.empty() && !(now <= m_PointTimes.back() + m_Lifetime))
    {
        m_Points.pop_back();
        m_PointTimes.pop_back();
    }
    const Transform* transform = TransformOf(*this);
    if (m_Moved && transform != nullptr)
    {
        const Vector3f position = transform->GetPosition();
        // Comparing squares avoids a root: with a minimum distance of 0.1 the squared distance
        // must exceed 0.01. An empty list takes the position at any distance, which also makes
        // front() valid below.
        if (m_Points.empty() || SqrMagnitude(m_Points.front() - position) > m_MinVertexDistance * m_MinVertexDistance)
        {
            m_Points.push_front(position);
            m_PointTimes.push_front(now);
        }
        // The box only grows here. With widths 1 and 0.5 half is 0.5, so a newest x of 3 spans 2.5
        // to 3.5 and stretches a range of 0 to 2 to 0 to 3.5. The inner min and max keep the order
        // right when half is negative.
        const float half = std::max(m_Parameters.startWidth, m_Parameters.endWidth) * 0.5f;
        const Vector3f& newest = m_Points.front();
        for (int axis = 0; axis < 3; ++axis)
        {
            const float low = newest[axis] - half, high = newest[axis] + half;
            m_TrailBounds.m_Min[axis] = std::min(m_TrailBounds.m_Min[axis], std::min(low, high));
            m_TrailBounds.m_Max[axis] = std::max(m_TrailBounds.m_Max[axis], std::max(low, high));
        }
        SetDirty();
    }
    // One remaining point does not count as a trail, so an object that has not yet had two points
    // is not destroyed.
    if (m_Points.size() > 1)
        m_HadTrail = true;
    else if (m_Autodestruct && m_HadTrail && IsRuntimePlaying())
        if (Vantu::GameObject* gameObject = GetGameObject())
            QueueDelayedDestroy(gameObject, kDestroyAtOnce);
    // A disabled or inactive trail waits for its enabling, not a frame.
    if (ShouldBeInScene())
        QueueSceneUpdate();
    // However many transform messages arrive between two updates, they lead to at most one new
    // point.
    m_Moved = false;
}

void TrailRenderer::Render(int, const ChannelAssigns& channels)
{
    const int count = int(m_Points.size());
    const Transform* transform = TransformOf(*this);
    if (count < 2 || transform == nullptr)
        return;
    // The points are copied because the strip builder takes a contiguous array and the list is not
    // one; the copy also lets the head be replaced without altering the history.
    LineStripPoints scratch(count);
    Vector3f* points = scratch.Get();
    int i = 0;
    for (const Vector3f& point : m_Points)
        points[i++] = point;
    // The head follows the object between recorded points.
    points[0] = transform->GetPosition();
    MinMaxAABB built;
    m_Parameters.colorTable = m_Colors.colors;
    const bool ready = BuildLineStripChunk(m_Parameters, points, count, built);
    // The colour table is lent for the build only and is taken back before the early return, so
    // the parameters keep no pointer into this object.
    m_Parameters.colorTable = nullptr;
    if (!ready)
        return;
    const float half = std::max(m_Parameters.startWidth, m_Parameters.endWidth) * 0.5f;
    const Vector3f widen(half, half, half);
    built.m_Min = built.m_Min - widen;
    built.m_Max = built.m_Max + widen;
    // Bit for bit: an unchanged box must not queue the scene node again.
    if (std::memcmp(&built, &m_TrailBounds, sizeof(MinMaxAABB)) != 0)
    {
        m_TrailBounds = built;
        SetDirty();
    }
    // Built on the first draw and shared by all trails.
    static ChannelVertexDeclaration s_Declaration(kLineVertexChannelMask);
    DrawLineStripChunk(*this, channels, s_Declaration);
}

void TrailRenderer::UpdateTransformInfo()
{
    TransformInfo& info = GetWritableTransformInfo();
    const Transform* transform = TransformOf(*this);
    if (transform != nullptr)
        info.transformType = uint32_t(transform->GetLocalToWorldMatrixAndKind(info.worldMatrix));
    else
    {
        info.worldMatrix.SetIdentity();
        info.transformType = 0;
    }
    // Bounds from 1 to 5 on an axis give centre 3 and extent 2.
    info.worldAABB.m_Center = (m_TrailBounds.m_Min + m_TrailBounds.m_Max) * 0.5f;
    info.worldAABB.m_Extent = (m_TrailBounds.m_Max - m_TrailBounds.m_Min) * 0.5f;
    if (transform != nullptr)
        InverseTransformAABB(info.worldAABB, transform->GetPosition(), transform->GetRotation(), info.localAABB);
    else
        info.localAABB = info.worldAABB;
}

void TrailRenderer::InitializeClass()
{
    RegisterMessageHandler(ClassID(TrailRenderer), kOnTransformChanged, &TrailTransformChanged,
                           MessageIdentifier::kIntParameter);
}

// The Transfer bodies are defined in this source file, so the versions other files call have to be
// instantiated here.
VANTU_INSTANTIATE_TRANSFER(TrailGradient)
VANTU_INSTANTIATE_TRANSFER(TrailRenderer)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(TrailRenderer)

VANTU_IMPLEMENT_OBJECT_CLASS(TrailRenderer, "TrailRenderer")

VANTU_CORE_CLASS_REGISTRATION(TrailRenderer)
{
    RegisterClassCallbacks(ClassID(TrailRenderer), &TrailRenderer::RegisterClassRecord, &TrailRenderer::InitializeClass,
                           nullptr, nullptr);
}
