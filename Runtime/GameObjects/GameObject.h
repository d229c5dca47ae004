#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Strings/ConstString.h"

class AfterLoadQueue;
class Transform;

namespace Vantu
{
class GameObject;

// A link of the intrusive circular lists of active game objects. A list's head
// is a link without owner.
struct ActiveGameObjectLink
{
    ActiveGameObjectLink* previous;
    ActiveGameObjectLink* next;
    GameObject* owner;

    bool IsLinked() const { return next != nullptr; }
};

// The scene object: a named, ordered list of components with a layer, a tag
// and its own active flag. After a consistency check entry 0 is the transform.
class GameObject : public EditorExtension
{
    VANTU_DECLARE_OBJECT_CLASS(GameObject, EditorExtension, GameObject)

public:
    struct ComponentPair
    {
        int classID;
        // The id stored data named for a component that could not be had;
        // the consistency check removes such entries. 0 otherwise.
        int unresolvedInstanceID;
        Component* component;

        int GetInstanceID() const { return component != nullptr ? component->GetInstanceID() : unresolvedInstanceID; }
    };

    GameObject(MemLabelIdentifier label, ObjectCreationMode mode);
    // Releases the name and the list's storage, not the components.
    ~GameObject() override;

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // The game object's flags, then the same on every component.
    void SetHideFlags(int flags) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The component list.
    int GetComponentCount() const { return (int)m_Components.size(); }
    Component& GetComponentAtIndex(int index) const { return *m_Components[(size_t)index].component; }
    Component* GetComponentPtrAtIndex(int index) const { return m_Components[(size_t)index].component; }
    int GetComponentClassIDAtIndex(int index) const { return m_Components[(size_t)index].classID; }
    Component* GetComponentExactClassID(int classID) const;
    Component* GetComponentDerivedFrom(int classID) const;
    // The first entry of class Transform or RectTransform.
    Transform* GetTransform() const;
    int GetComponentIndex(const Component* component) const;
    int CountDerivedComponents(int classID) const;
    // The first component of a class that the class's conflict rules exclude.
    Component* FindConflictingComponent(int classID) const;

    // Attaches a produced component: hide flags, back reference, OnAfterLoad
    // (activation mode when the game object is active), "OnDidAddComponent".
    void AddComponentInternal(Component* component);
    // Appends the entry and sets the back reference only: the caller
    // announces the changed paths (ChangeTransformPaths), once for a batch.
    void AddComponentSilently(Component* component);
    // Detaches the entry (the rest keep their order); does not destroy it.
    void RemoveComponentAtIndex(int index);

    // Activation.
    bool IsActive() const { return m_IsActive; }
    bool IsActiveInHierarchy() const;
    bool IsActiveIgnoringCache() const;
    void Activate();
    void Deactivate(int mode);
    void SetActive(bool active);
    // Recomputes activation after the transform's parent changed; nothing
    // while the active state was never asked for.
    void RefreshActivation();
    bool IsActivating() const { return m_IsActivating; }
    bool IsDestroying() const { return m_IsDestroying; }

    int GetLayer() const { return (int)m_Layer; }
    // 0 to 31; another value is refused with an error. Sends "OnLayersChanged".
    void SetLayer(int layer);
    uint16_t GetTag() const { return m_Tag; }
    // An active game object moves to the active list of its new tag.
    void SetTag(uint16_t tag);

    // Engine messages to the components whose classes handle them.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    bool WillHandleMessage(const MessageIdentifier& message);
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void SetSupportedMessagesDirty();

    void WillDestroyGameObject();
    void MarkReferencedObjects(MarkInstanceIDFunction mark, void* collector);

    // Keeps exactly one transform, at entry 0; true when exactly one was found.
    bool EnsureSingleTransform(bool preferPlainTransform, bool allowOnPersistent);

    // Cloning copies the layer, tag, own active flag and name as they are,
    // and makes room for as many components as the source has. The cloning
    // announces the new paths once for the whole hierarchy.
    void CopyStateForClone(const GameObject& source);

private:
    void ActivateAwakeRecursively(int deactivateMode);
    void ActivateAwakeRecursivelyInternal(int deactivateMode, AfterLoadQueue& queue);
    void RelinkActiveList();
    void UnlinkActiveList();
    void EraseComponentEntry(int index);

    dynamic_array<ComponentPair> m_Components;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    // 0 inactive, 1 active, 255 not computed yet.
    mutable uint8_t m_IsActiveCached;
    bool m_IsDestroying;
    bool m_IsActivating;
    uint32_t m_SupportedMessages;
    ConstString m_Name;
    ActiveGameObjectLink m_ActiveLink;
};

// The heads of the lists of game objects active in the hierarchy, in the order
// in which they became active: tagged (tag not 0) and untagged. Null before
// the GameObject class is initialised.
const ActiveGameObjectLink* GetTaggedActiveGameObjects();
const ActiveGameObjectLink* GetUntaggedActiveGameObjects();

// Every game object active in the hierarchy, ascending instance id; objects
// that a handler destroyed or deactivated meanwhile are skipped.
void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data);
}  // namespace Vantu
