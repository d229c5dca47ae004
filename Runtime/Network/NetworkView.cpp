/*
 * Registers a view with its network manager, gives it an id and derives from that id the address
 * that owns its state. Loading puts the view in the manager's list of all views and, outside play,
 * repairs its scene id; a separate step enters it as synchronised or not. Assigning an id at run
 * time also sets the owner address, which the server's send pass hands to SendState, and opens the
 * scope for indexes not covered yet. Scope and initial-state bits grow as higher indexes turn up.
 */
#include "Runtime/Network/NetworkView.h"

#include <algorithm>

#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

NetworkView::NetworkView(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Group(0),
      m_StateSynchronization(kReliableDeltaCompressed),
      m_LastSentState(kMemNetwork),
      m_LastReceivedState(kMemNetwork),
      m_InitialStateSent(kMemNetwork),
      m_Scope(kMemNetwork),
      m_InitialStateReceived(false)
{
    // Zero stands for no known owner; AssignViewID and ResetNetworkState fall back to the same
    // value.
    m_OwnerAddress.binaryAddress = 0;
}

NetworkView::~NetworkView() = default;

void NetworkView::CleanupBeforeDestroy()
{
    if (m_AllViewsOf != nullptr)
        m_AllViewsOf->RemoveFromAllViews(*this);
    if (m_ListedIn != nullptr)
        m_ListedIn->RemoveView(*this);
    Super::CleanupBeforeDestroy();
}

void NetworkView::Reset()
{
    Super::Reset();
    Vantu::Component* observed = m_Observed;
    if (observed == nullptr)
    {
        Vantu::GameObject* gameObject = GetGameObject();
        m_Observed = gameObject != nullptr ? static_cast<Vantu::Component*>(gameObject->GetTransform()) : nullptr;
    }
}

void NetworkView::AddToManager()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->AddView(*this, m_StateSynchronization != kNoStateSynch);
}

void NetworkView::RemoveFromManager()
{
    // Only the list entered by AddToManager is left here. The view stays among all views until
    // CleanupBeforeDestroy, so CheckSceneViewID still counts its id.
    if (m_ListedIn != nullptr)
        m_ListedIn->RemoveView(*this);
}

void NetworkView::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    // Must come before the id check, which walks this list and skips the view itself.
    manager->AddToAllViews(*this);
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        CheckSceneViewID();
    // Instantiated copies wake with mode 4 and keep the prefix of their id.
    if ((mode & 1) != 0 && m_ViewID.IsSceneID())
        m_ViewID.SetLevelPrefix(static_cast<uint32_t>(manager->GetLevelPrefix()));
}

void NetworkView::CheckSceneViewID()
{
    // At run time scene ids are exactly those stored in the scene.
    if (IsRuntimePlaying())
        return;
    // Dereferenced without a test because OnAfterLoad has already returned when there is no
    // manager.
    NetworkManager& manager = *GetNetworkManagerPtr();
    uint32_t highest = 0;
    bool duplicate = false;
    for (NetworkView* other : manager.GetAllViews())
    {
        if (other == this)
            continue;
        // Scene ids of all other views count, listed or not: with 3 and 7 taken the fresh id is 8,
        // and with none it is 1, so index 0 is not handed out.
        if (other->m_ViewID.IsSceneID())
            highest = std::max(highest, other->m_ViewID.GetIndex());
        // A clash counts only against a view that is in a manager's list, and equality covers
        // prefix and type as well as the index.
        if (other->m_ListedIn != nullptr && other->m_ViewID == m_ViewID)
            duplicate = true;
    }
    const NetworkViewID fresh = NetworkViewID::SceneID(highest + 1);
    if (m_ViewID == NetworkViewID::GetUnassigned())
    {
        if (manager.GetDebugLevel() >= 1)
            LogString("Allocating scene view ID to new object");
        m_ViewID = fresh;
    }
    else if ((!m_ViewID.IsSceneID() && m_ViewID.GetIndex() >= 1) || duplicate)
    {
        // Logged before the assignment so that the text names the id being replaced.
        LogString("Fixing invalid scene view ID " + m_ViewID.ToString());
        m_ViewID = fresh;
    }
}

void NetworkView::SetViewID(const NetworkViewID& id)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // Without a manager just the id is stored; owner address and scope keep their old values.
    if (manager != nullptr)
        AssignViewID(*manager, id);
    else
        m_ViewID = id;
}

void NetworkView::AssignViewID(NetworkManager& manager, const NetworkViewID& id)
{
    // The ids' texts are made only when the line is logged.
    if (manager.GetDebugLevel() >= 2)
        manager.NetworkDetail("Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString().c_str(),
                              id.ToString().c_str());
    // A client knows no address for views of others and stores zero. The server looks up the
    // owning player's address, since its send pass passes that on for views it does not own.
    if (manager.IsMine(id))
        m_OwnerAddress = manager.GetPeer().GetInternalID();
    else if (manager.IsServer())
        m_OwnerAddress = manager.GetSystemAddressOfPlayer(manager.GetOwner(id));
    else
        m_OwnerAddress.binaryAddress = 0;
    const size_t oldSize = m_Scope.size();
    const size_t newSize = manager.GetScopeIndexCount();
    m_Scope.resize(newSize);
    // Only bits added by the resize are set, so a player scoped out earlier stays out. Growing
    // from 2 to 4 sets bits 2 and 3; with no growth the loop does nothing.
    for (size_t i = oldSize; i < newSize; ++i)
        m_Scope.set(i);
    m_ViewID = id;
}

void NetworkView::SetStateSynchronization(int mode)
{
    NetworkManager* listed = m_ListedIn;
    m_StateSynchronization = mode;
    // A view in no list just keeps the mode, and AddToManager reads it when the view is next
    // added.
    if (listed != nullptr)
        listed->AddView(*this, mode != kNoStateSynch);
}

void NetworkView::SetGroup(unsigned group)
{
    // The parameter is unsigned, so a negative argument arrives as a huge number and is refused
    // too. The send pass tests the group as a bit of a 32-bit mask.
    if (group > 31)
    {
        ErrorString("Groups must be between 0 and 31.");
        return;
    }
    m_Group = static_cast<int32_t>(group);
}

bool NetworkView::IsInScope(int scopeIndex)
{
    if (scopeIndex < 0)
        return false;
    const size_t index = static_cast<size_t>(scopeIndex);
    // The query may write, hence it is not const: an index past the end counts as in scope and is
    // recorded so. With 2 bits held, asking for index 2 grows the set to 3, sets bit 2 and returns
    // true.
    if (index < m_Scope.size())
        return m_Scope.test(index);
    m_Scope.resize(index + 1);
    m_Scope.set(index);
    return true;
}

void NetworkView::SetScope(int scopeIndex, bool inScope)
{
    if (scopeIndex < 0)
        return;
    const size_t index = static_cast<size_t>(scopeIndex);
    NetworkManager* manager = GetNetworkManagerPtr();
    // Taken before the resize, which would otherwise make each index look known and the log would
    // never say "New".
    const bool inside = index < m_Scope.size();
    if (!inside)
        m_Scope.resize(index + 1);
    m_Scope.set(index, inScope);
    if (manager != nullptr)
        manager->NetworkInfo(
            inside ? "Scope index %d is now %s scope for %s" : "New scope index %d is now %s scope for %s", scopeIndex,
            inScope ? "in" : "out of", m_ViewID.ToString().c_str());
}

bool NetworkView::GetInitialStateSent(int scopeIndex) const
{
    return scopeIndex >= 0 && m_InitialStateSent.test(static_cast<size_t>(scopeIndex));
}

void NetworkView::SetInitialStateSent(int scopeIndex, bool sent)
{
    if (scopeIndex < 0)
        return;
    const size_t index = static_cast<size_t>(scopeIndex);
    if (index < m_InitialStateSent.size())
    {
        m_InitialStateSent.set(index, sent);
        if (NetworkManager* manager = GetNetworkManagerPtr())
            manager->NetworkInfo("Initial state being sent to index %d", scopeIndex);
        return;
    }
    // Clearing a bit that was never stored needs no growth.
    if (!sent)
        return;
    m_InitialStateSent.resize(index + 1);
    m_InitialStateSent.set(index);
}

void NetworkView::ResetNetworkState()
{
    // With the sent bits gone, players count as not having had a full state. The view id and the
    // scope bits are kept.
    m_InitialStateSent.resize(0);
    m_OwnerAddress.binaryAddress = 0;
}

template <class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Group, owner address, scope and initial-state bits are not transferred; they are run-time
    // values that start from the constructor.
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    // Meta flag 16: shown without its fields in the type tree.
    transfer.Transfer(m_ViewID, "m_ViewID", 16);
}

VANTU_INSTANTIATE_TRANSFER(NetworkView)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(NetworkView)

VANTU_IMPLEMENT_OBJECT_CLASS(NetworkView, "NetworkView")

VANTU_CORE_CLASS_REGISTRATION(NetworkView)
{
    RegisterClassCallbacks(ClassID(NetworkView), &NetworkView::RegisterClassRecord, nullptr, nullptr, nullptr);
}
