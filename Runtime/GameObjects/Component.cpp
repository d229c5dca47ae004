/*
 * Gives a component its identity through the game object that owns it: name, renaming and messages
 * are passed on to m_GameObject while it is set. The virtual notifications are empty defaults for
 * derived classes to override. CheckConsistency and Transfer deal with the link itself, from the
 * component's side, while the game object keeps the matching list entry.
 */
#include "Runtime/GameObjects/Component.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"

namespace Vantu
{
Component::Component(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_GameObject(nullptr) {}

uint32_t Component::GetSupportedMessages()
{
    return 0;
}

void Component::SupportedMessagesDidChange(uint32_t) {}

void Component::WillDestroyComponent() {}

void Component::Deactivate(int) {}

const char* Component::GetName() const
{
    if (m_GameObject != nullptr)
        return m_GameObject->GetName();
    return GetClassName();
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

void Component::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_GameObject == nullptr || m_GameObject->GetComponentIndex(this) != -1)
        return;
    ErrorStringObject(Format("CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName()),
                      m_GameObject->GetInstanceID());
    // A full attach, not just a list entry: it also copies the hide flags, runs OnAfterLoad and
    // announces the component to its siblings.
    m_GameObject->AddComponentInternal(this);
}

void Component::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessageAny(message, data);
}

void Component::MarkReferencedObjects(MarkInstanceIDFunction mark, void* collector)
{
    mark(m_GameObject != nullptr ? m_GameObject->GetInstanceID() : 0, collector);
}

template <class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    // Cloning rebuilds the links itself.
    if ((transfer.GetOptions() & TransferOption::CloneLinks) == 0)
    {
        TransferObjectPointer(transfer, m_GameObject, "m_GameObject", 0x10041);
        // Reading may have attached the component to another game object, which changes paths in
        // the hierarchy. Writing leaves the link as it was.
        if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
            ChangeTransformPaths();
    }
}

VANTU_INSTANTIATE_TRANSFER(Component)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Component)
}  // namespace Vantu

VANTU_IMPLEMENT_OBJECT_CLASS(Vantu::Component, "Component")

VANTU_CORE_CLASS_REGISTRATION(Component)
{
    RegisterClassCallbacks(ClassID(Component), &Vantu::Component::RegisterClassRecord, nullptr, nullptr, nullptr);
}
