/*
 * Keeps a connection between two transforms in step with the navigation manager. Changes to the
 * ends, area or direction set m_NeedsRebuild, and UpdatePositions later removes the link and adds
 * it anew; cost and activation go straight to the live link. A zero m_LinkReference means there is
 * no link, and the stored positions are what movement is measured from.
 */
#include "Runtime/Navigation/OffMeshLink.h"

#include <limits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Area 1 is "Not Walkable": a link there would carry agents where none may go.
constexpr uint32_t kNotWalkableArea = 1;
constexpr uint32_t kAreaCount = 32;

float DistanceSqr(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
}  // namespace

// With the stored positions at infinity, any finite position counts as moved until AddConnection
// records real ones.
OffMeshLink::OffMeshLink(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_LinkReference(0),
      m_StoredEnd(kInfinity, kInfinity, kInfinity),
      m_StoredStart(kInfinity, kInfinity, kInfinity),
      m_MoveThreshold(0.5f),
      m_CostOverride(-1.0f),
      m_AreaIndex(0),
      m_ManagerIndex(-1),
      m_AutoUpdatePositions(false),
      m_NeedsRebuild(0),
      m_BiDirectional(true),
      m_Activated(true)
{
}

template <class TransferFunction>
void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // Remapping concerns object references alone, so the plain values are skipped.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_End, "m_End");
        return;
    }
    else
    {
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            // Data up to version 2 holds the area under another name; both names fill the same
            // field.
            if (transfer.IsVersionAtMost(2))
                transfer.Transfer(m_AreaIndex, "m_LinkLayer");
            else
                transfer.Transfer(m_AreaIndex, "m_AreaIndex");
        }
        else
            transfer.Transfer(m_AreaIndex, "m_AreaIndex");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_End, "m_End");
        transfer.Transfer(m_CostOverride, "m_CostOverride");
        transfer.Align();
        transfer.Transfer(m_BiDirectional, "m_BiDirectional");
        transfer.Transfer(m_Activated, "m_Activated");
        transfer.Transfer(m_AutoUpdatePositions, "m_AutoUpdatePositions");
    }
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(OffMeshLink)

void OffMeshLink::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Does nothing for an inactive or disabled object.
    Rebuild();
}

void OffMeshLink::AddToManager()
{
    if (m_ManagerIndex != -1)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterOffMeshLink(*this, m_ManagerIndex);
    // Registering makes no connection itself; the flag leaves that to the next UpdatePositions.
    m_NeedsRebuild = 1;
}

void OffMeshLink::RemoveFromManager()
{
    RemoveConnection();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterOffMeshLink(m_ManagerIndex);
}

void OffMeshLink::RemoveConnection()
{
    if (m_LinkReference == 0)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveOffMeshLink(m_LinkReference);
    // Cleared even without a manager, so that no later call uses the old reference.
    m_LinkReference = 0;
}

void OffMeshLink::Rebuild()
{
    Vantu::GameObject* gameObject = GetGameObject();
    // Returning here leaves m_NeedsRebuild set, so the rebuild is still due once the object is
    // active and enabled.
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !GetEnabled())
        return;
    // The old link goes first, because AddConnection overwrites the reference needed to remove it.
    RemoveConnection();
    AddConnection();
    m_NeedsRebuild = 0;
}

void OffMeshLink::AddConnection()
{
    Transform* start = m_Start;
    Transform* end = m_End;
    // Indices from 32 on name no area: the flags would shift past the word.
    if (start == nullptr || end == nullptr || m_AreaIndex == kNotWalkableArea || m_AreaIndex >= kAreaCount)
        return;
    const Vector3f from = start->GetPosition();
    const Vector3f to = end->GetPosition();
    NavMeshManager* manager = GetNavMeshManager();
    const uint64_t ref =
        manager != nullptr ? manager->AddOffMeshLink(from, to, GetInstanceID(), m_BiDirectional, int(m_AreaIndex)) : 0;
    if (ref == 0)
    {
        // Recording the failed positions makes EndpointsMoved wait for a real move; otherwise an
        // auto-updating link would be retried on every call.
        m_StoredStart = from;
        m_StoredEnd = to;
        return;
    }
    m_LinkReference = ref;
    // Cost and activation are not arguments of AddOffMeshLink, so each new link has to be given
    // them again. A nonzero ref implies that the manager exists.
    manager->SetOffMeshLinkCostOverride(ref, m_CostOverride);
    manager->SetOffMeshLinkActivated(ref, m_Activated);
    float radius = m_MoveThreshold;
    // On success the manager's endpoints become the baseline for movement, and its radius replaces
    // the threshold.
    if (manager->GetOffMeshLinkEndpoints(ref, m_StoredStart, m_StoredEnd, radius))
        m_MoveThreshold = radius;
}

bool OffMeshLink::EndpointsMoved() const
{
    Transform* start = m_Start;
    Transform* end = m_End;
    if (start == nullptr || end == nullptr)
        return false;
    // Squares are compared to avoid a root: at a threshold of 0.5, a move of 0.4 gives 0.16
    // against 0.25 and is ignored, while 0.6 gives 0.36 and counts.
    const float thresholdSqr = m_MoveThreshold * m_MoveThreshold;
    return DistanceSqr(start->GetPosition(), m_StoredStart) > thresholdSqr ||
           DistanceSqr(end->GetPosition(), m_StoredEnd) > thresholdSqr;
}

void OffMeshLink::UpdatePositions()
{
    // A pending change is applied whether or not automatic updating is on.
    if (m_NeedsRebuild != 0)
        Rebuild();
    else if (m_AutoUpdatePositions && EndpointsMoved())
        Rebuild();
}

void OffMeshLink::SetStartTransform(Transform* start)
{
    m_Start = start;
    m_NeedsRebuild = 1;
}

void OffMeshLink::SetEndTransform(Transform* end)
{
    m_End = end;
    m_NeedsRebuild = 1;
}

void OffMeshLink::SetAreaIndex(uint32_t area)
{
    // The value is not checked here; AddConnection makes no link for area 1 or for 32 and above.
    m_AreaIndex = area;
    m_NeedsRebuild = 1;
}

void OffMeshLink::SetCostOverride(float cost)
{
    // Kept even when there is no link, for AddConnection to apply to the next one.
    m_CostOverride = cost;
    if (NavMeshManager* manager = GetNavMeshManager(); manager != nullptr && m_LinkReference != 0)
        manager->SetOffMeshLinkCostOverride(m_LinkReference, cost);
}

void OffMeshLink::SetBiDirectional(bool value)
{
    m_BiDirectional = value;
    // The direction is fixed when the link is added, so changing it takes a new link.
    m_NeedsRebuild = 1;
}

void OffMeshLink::SetActivated(bool value)
{
    m_Activated = value;
    // Switching off leaves the link in place under the same reference.
    if (NavMeshManager* manager = GetNavMeshManager(); manager != nullptr && m_LinkReference != 0)
        manager->SetOffMeshLinkActivated(m_LinkReference, value);
}

VANTU_IMPLEMENT_OBJECT_CLASS(OffMeshLink, "OffMeshLink")
