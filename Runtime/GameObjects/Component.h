#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/EditorExtension.h"

struct MessageIdentifier;
struct MessageData;

// The after-load modes the object model passes to OnAfterLoad.
enum AfterLoadMode
{
    kAfterLoadDefault = 0,
    // Woken through the after-load queue once its file was integrated.
    kAfterLoadIntegrated = 3,
    // Added components, created game objects and clones.
    kAfterLoadCreatedAtRuntime = 4,
    // The component's game object became active in the hierarchy.
    kAfterLoadActivation = 8,
};

// Why a component is told that its game object stops being active.
enum DeactivateMode
{
    kDeactivateNormal = 0,
    kDeactivateDestroyingComponent = 1,
    kDeactivateDestroyingGameObject = 2,
};

// The collection of assets no longer referenced marks what an object reaches
// through a function of this kind; 0 and ids outside the collection are ignored.
typedef void (*MarkInstanceIDFunction)(int instanceID, void* collector);

namespace Vantu
{
class GameObject;

// Everything that has a place in a scene is a component attached to exactly
// one game object. The game object attaches and detaches it (m_GameObject is
// written only there).
class Component : public EditorExtension
{
    VANTU_DECLARE_OBJECT_CLASS(Component, EditorExtension, Component)

public:
    Component(MemLabelIdentifier label, ObjectCreationMode mode);

    // The operations components add, in slot order.
    // Bits of optional notifications this component wants; 0 by default.
    virtual uint32_t GetSupportedMessages();
    // The game object's new combined mask of GetSupportedMessages.
    virtual void SupportedMessagesDidChange(uint32_t mask);
    // Just before the component is destroyed.
    virtual void WillDestroyComponent();
    // The game object stops being active; mode is a DeactivateMode.
    virtual void Deactivate(int mode);

    // The game object's name; the class name while not attached.
    const char* GetName() const override;
    // Renames the game object; nothing while not attached.
    void SetName(const char* name) override;
    void CheckConsistency() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    GameObject* GetGameObject() const { return m_GameObject; }
    // Forwards to the game object; nothing while not attached.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    void MarkReferencedObjects(MarkInstanceIDFunction mark, void* collector);

private:
    friend class GameObject;
    GameObject* m_GameObject;
};
}  // namespace Vantu
