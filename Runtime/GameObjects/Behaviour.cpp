/*
 * Keeps a behaviour's membership in the update lists in step with its enabled flag and its game
 * object's active state. SetEnabled and OnAfterLoad pass that state to UpdateEnabledState, which
 * calls AddToManager or RemoveFromManager only when membership must change. Deactivate and
 * CleanupBeforeDestroy take a listed behaviour out directly.
 */
#include "Runtime/GameObjects/Behaviour.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/BaseBehaviourManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"

// Starts enabled but unlisted: joining waits for a call of UpdateEnabledState.
Behaviour::Behaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Enabled(1), m_IsAddedToManager(0)
{
}

// Leaving the lists can't wait until here: the subclass part is already gone, and a virtual call
// would reach the empty RemoveFromManager below.
Behaviour::~Behaviour() {}

void Behaviour::Update() {}
void Behaviour::FixedUpdate() {}
void Behaviour::LateUpdate() {}
void Behaviour::AddToManager() {}
void Behaviour::RemoveFromManager() {}

bool Behaviour::IsGameObjectActive() const
{
    Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

void Behaviour::SetEnabled(bool enabled)
{
    if ((m_Enabled != 0) == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    if (active)
    {
        // Enabled 1 and added 0 joins, 0 and 1 leaves; equal values need no call.
        if (m_IsAddedToManager == m_Enabled)
            return;
        if (m_Enabled != 0)
        {
            // Set before the call, so a nested UpdateEnabledState(true) from AddToManager finds
            // the values equal and returns.
            m_IsAddedToManager = 1;
            AddToManager();
        }
        else
        {
            m_IsAddedToManager = 0;
            RemoveFromManager();
        }
        return;
    }
    // m_Enabled stays as it is, so an enabled behaviour joins again when its game object becomes
    // active.
    if (m_IsAddedToManager != 0)
    {
        m_IsAddedToManager = 0;
        RemoveFromManager();
    }
}

void Behaviour::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::Deactivate(int)
{
    if (m_IsAddedToManager != 0)
    {
        m_IsAddedToManager = 0;
        RemoveFromManager();
    }
}

void Behaviour::CleanupBeforeDestroy()
{
    // A behaviour deleted while still listed (destroyed without deactivation,
    // or deleted on the batch-deletion thread) would leave its nodes in the
    // lists: it leaves them here, on the main thread, while it is whole.
    if (m_IsAddedToManager != 0)
    {
        m_IsAddedToManager = 0;
        RemoveFromManager();
    }
    Super::CleanupBeforeDestroy();
}

template <class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Only the enabled flag is transferred. Membership belongs to the running object, so a loaded
    // one joins the lists through OnAfterLoad.
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    transfer.Align();
}

VANTU_INSTANTIATE_TRANSFER(Behaviour)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Behaviour)

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Behaviour, "Behaviour")

VANTU_CORE_CLASS_REGISTRATION(Behaviour)
{
    RegisterClassCallbacks(ClassID(Behaviour), &Behaviour::RegisterClassRecord, &CreateBehaviourManagers, nullptr,
                           &DestroyBehaviourManagers);
}
