/*
 * Keeps a game object's component list and works out whether the object is active, notifying its
 * components when that changes. List entries carry a class id beside the pointer, so lookups,
 * messages and conflict tests can match by class before touching a component. Activate, Deactivate
 * and RefreshActivation share one recursive walk, which recomputes the cached state of the
 * subtree, deactivates components on the spot and queues the others to be awakened after the walk.
 * Active objects are linked into one of two global lists, chosen by whether their tag is zero.
 * CheckConsistency repairs a component list that no longer matches its components.
 */
#include "Runtime/GameObjects/GameObject.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/AfterLoadQueue.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/ComponentRequirements.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"

namespace Vantu
{
namespace
{
struct ActiveGameObjectLists
{
    ActiveGameObjectLink tagged;
    ActiveGameObjectLink untagged;
};

ActiveGameObjectLists* g_ActiveLists = nullptr;

// An empty list is a head that points at itself, so linking and unlinking need no test for missing
// neighbours. The null owner tells the head from an entry, whose owner is its game object.
void MakeEmptyList(ActiveGameObjectLink& head)
{
    head.previous = &head;
    head.next = &head;
    head.owner = nullptr;
}

void Unlink(ActiveGameObjectLink& link)
{
    if (!link.IsLinked())
        return;
    link.previous->next = link.next;
    link.next->previous = link.previous;
    // Null pointers mean "in no list", the state the constructor starts with, so unlinking twice
    // is harmless.
    link.previous = nullptr;
    link.next = nullptr;
}

void InitializeGameObjectClass()
{
    // A second call must not replace heads that game objects may already be linked to.
    if (g_ActiveLists != nullptr)
        return;
    g_ActiveLists = VANTU_NEW(ActiveGameObjectLists, kMemBaseObject);
    MakeEmptyList(g_ActiveLists->tagged);
    MakeEmptyList(g_ActiveLists->untagged);
}

void CleanupGameObjectClass()
{
    if (g_ActiveLists == nullptr)
        return;
    // Game objects that outlive the lists must not point into freed heads.
    for (ActiveGameObjectLink* head : {&g_ActiveLists->tagged, &g_ActiveLists->untagged})
    {
        // Each Unlink moves head->next one entry on, until the head points at itself again.
        while (head->next != head)
            Unlink(*head->next);
    }
    VANTU_DELETE(g_ActiveLists, kMemBaseObject);
    g_ActiveLists = nullptr;
}

// Compares exact ids, so it also works on an entry whose component pointer is null. Callers cast
// to Transform on the strength of it.
bool IsTransformClassID(int classID)
{
    return classID == ClassID(Transform) || classID == ClassID(RectTransform);
}

int InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// A stored component entry: the class id and a reference to the component,
// transferred as a pair like any other.
typedef std::pair<int32_t, PPtr<Component>> ComponentReference;

}  // namespace

// In m_IsActiveCached, 255 means "not worked out yet", while 0 and 1 are cached answers. The
// distinction matters: RefreshActivation ignores an object still at 255, and the activation walk
// treats it as changed.
GameObject::GameObject(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Components(label),
      m_Layer(0),
      m_Tag(0),
      m_IsActive(false),
      m_IsActiveCached(255),
      m_IsDestroying(false),
      m_IsActivating(false),
      m_SupportedMessages(0),
      m_ActiveLink{nullptr, nullptr, this}
{
}

GameObject::~GameObject()
{
    // A game object destroyed while active would leave a dangling link behind.
    Unlink(m_ActiveLink);
}

void GameObject::Reset()
{
    Super::Reset();
    m_Layer = 0;
    // Goes through SetTag, not a plain assignment, so that an object in the tagged list moves to
    // the untagged one.
    SetTag(0);
}

void GameObject::SetName(const char* name)
{
    m_Name.Assign(name, GetMemoryLabel());
    // Paths built from game object names change with the name.
    ChangeTransformPaths();
}

void GameObject::SetHideFlags(int flags)
{
    Super::SetHideFlags(flags);
    // Components hold hide flags of their own, so they are kept equal to the game object's;
    // AddComponentInternal does the same for one added later.
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        if (Component* component = m_Components[i].component)
            component->SetHideFlags(flags);
    }
}

// Brings the message mask and the list membership in line with state that was set directly, as
// Transfer and CopyStateForClone do. Asking for the activity here also fills the cache if it is
// still at 255, so later changes are measured against this state.
void GameObject::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    SetSupportedMessagesDirty();
    if (IsActiveInHierarchy())
        RelinkActiveList();
    else
        UnlinkActiveList();
}

// The first entry of the class decides, in list order. If its component is unresolved the result
// is null, and later entries of the same class are not tried.
Component* GameObject::GetComponentExactClassID(int classID) const
{
    for (const ComponentPair& pair : m_Components)
    {
        if (pair.classID == classID)
            return pair.component;
    }
    return nullptr;
}

Component* GameObject::GetComponentDerivedFrom(int classID) const
{
    for (const ComponentPair& pair : m_Components)
    {
        if (Object::IsDerivedFrom(pair.classID, classID))
            return pair.component;
    }
    return nullptr;
}

// EnsureSingleTransform moves the transform to the front of the list, so this normally ends at the
// first entry. The result can be null, and callers in this file check for that.
Transform* GameObject::GetTransform() const
{
    for (const ComponentPair& pair : m_Components)
    {
        if (IsTransformClassID(pair.classID))
            return static_cast<Transform*>(pair.component);
    }
    return nullptr;
}

// Compares pointers only and never looks into the component. The result -1 serves as the test for
// "not attached here".
int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        if (m_Components[i].component == component)
            return (int)i;
    }
    return -1;
}

int GameObject::CountDerivedComponents(int classID) const
{
    int count = 0;
    for (const ComponentPair& pair : m_Components)
    {
        if (Object::IsDerivedFrom(pair.classID, classID))
            ++count;
    }
    return count;
}

// Returns the first attached component, in list order, whose class is or derives from one that
// classID excludes. Only the rules entered for classID are consulted, not those entered for the
// attached classes.
Component* GameObject::FindConflictingComponent(int classID) const
{
    const dynamic_array<int>& conflicts = GetConflictingComponents(classID);
    if (conflicts.empty())
        return nullptr;
    for (const ComponentPair& pair : m_Components)
    {
        for (int conflict : conflicts)
        {
            if (Object::IsDerivedFrom(pair.classID, conflict))
                return pair.component;
        }
    }
    return nullptr;
}

// Fills in the fields without any notification. The cached activity is left alone, since the clone
// may sit under another parent than the source, and the tag is assigned directly because
// OnAfterLoad does the linking. Components are not copied here; only room for them is reserved.
void GameObject::CopyStateForClone(const GameObject& source)
{
    m_Layer = source.m_Layer;
    m_Tag = source.m_Tag;
    m_IsActive = source.m_IsActive;
    // Shared: names are immutable and their blocks free themselves with their own label.
    m_Name = source.m_Name;
    m_Components.reserve(source.m_Components.size());
}

// The entry and the back reference are both in place before any hook runs, so the component can
// already reach its siblings from OnAfterLoad. The message goes out after that, and the new
// component receives it too if it handles it. The mask comes last, when the component is ready to
// be asked.
void GameObject::AddComponentInternal(Component* component)
{
    m_Components.push_back(ComponentPair{component->GetCachedClassID(), 0, component});
    component->SetHideFlags(GetHideFlags());
    component->m_GameObject = this;
    ChangeTransformPaths();
    component->OnAfterLoad(IsActiveInHierarchy() ? kAfterLoadActivation : kAfterLoadDefault);
    MessageData data;
    data.SetData(component, ClassID(Component));
    SendMessageAny(kOnDidAddComponent, data);
    SetSupportedMessagesDirty();
}

// Sets the two halves of the link and nothing else: no hide flags, no hooks, no message, no new
// mask. The caller has to see to those, for instance by running OnAfterLoad on the game object,
// which rebuilds the mask.
void GameObject::AddComponentSilently(Component* component)
{
    m_Components.push_back(ComponentPair{component->GetCachedClassID(), 0, component});
    component->m_GameObject = this;
}

void GameObject::EraseComponentEntry(int index)
{
    m_Components.erase(m_Components.begin() + index);
}

// Detaches without destroying: the component lives on with no game object, and freeing it is up to
// the caller. An index out of range does nothing, so the -1 of GetComponentIndex may be passed in.
void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || (size_t)index >= m_Components.size())
        return;
    Component* component = m_Components[(size_t)index].component;
    EraseComponentEntry(index);
    if (component != nullptr)
        component->m_GameObject = nullptr;
    ChangeTransformPaths();
    MessageData data;
    // The component is already off the list, so the remaining ones hear of the removal and it does
    // not. It is still passed along, as a pointer that may be null for an unresolved entry.
    data.SetData(component, ClassID(Component));
    SendMessageAny(kOnDidRemoveComponent, data);
    SetSupportedMessagesDirty();
}

// An object is active when its own flag is set, it is not persistent and its parent is active. The
// answer is cached, and asking a child fills the caches of its ancestors on the way up, so a whole
// chain is walked only once.
bool GameObject::IsActiveInHierarchy() const
{
    if (m_IsActiveCached != 255)
        return m_IsActiveCached != 0;
    bool own = m_IsActive && !IsPersistent();
    // Stored before the parent is asked: a walk that comes back here (parent
    // links that form a cycle) ends on the cache.
    m_IsActiveCached = own ? 1 : 0;
    Transform* transform = GetTransform();
    if (transform == nullptr || transform->GetParent() == nullptr)
        return own;
    // An object that is off by itself needs no look at its parent, and the 0 stored above is
    // already the final answer.
    if (!own)
        return false;
    GameObject* parentObject = transform->GetParent()->GetGameObject();
    bool active = parentObject != nullptr ? parentObject->IsActiveInHierarchy() : own;
    m_IsActiveCached = active ? 1 : 0;
    return active;
}

// Reads only the own flags up the parent chain and leaves the cache untouched. Unlike
// IsActiveInHierarchy it does not ask for persistence, so a persistent object with its flag set
// counts as active here.
bool GameObject::IsActiveIgnoringCache() const
{
    if (!m_IsActive)
        return false;
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return true;
    // The depth bounds the walk: a chain longer than that is a cycle.
    int limit = transform->GetDepth();
    for (Transform* ancestor = transform->GetParent(); ancestor != nullptr && limit-- > 0;
         ancestor = ancestor->GetParent())
    {
        GameObject* owner = ancestor->GetGameObject();
        if (owner != nullptr && !owner->m_IsActive)
            return false;
    }
    return true;
}

void GameObject::Activate()
{
    // This call also fills the cache with the state before the change, which the walk then
    // compares with the new one. Under an inactive parent the flag is set, but the result stays
    // inactive and no component is notified.
    if (IsActiveInHierarchy())
        return;
    m_IsActive = true;
    ActivateAwakeRecursively(kDeactivateNormal);
}

void GameObject::Deactivate(int mode)
{
    if (!IsActiveInHierarchy())
    {
        // Already inactive through a parent or by its own flag, so nothing below can change and no
        // walk is needed. Clearing the flag keeps the object off when the parent is activated
        // later.
        m_IsActive = false;
        return;
    }
    m_IsActive = false;
    ActivateAwakeRecursively(mode);
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kDeactivateNormal);
}

// For changes that come from outside, such as a new parent. An object whose activity was never
// asked for has no old state to compare with and is left to its first query.
void GameObject::RefreshActivation()
{
    if (m_IsActiveCached != 255)
        ActivateAwakeRecursively(kDeactivateNormal);
}

// Components to be awakened are collected first and woken once the whole subtree has its new state
// and no object in it is marked busy. Their hooks therefore see a settled hierarchy and may
// activate or deactivate objects in it again.
void GameObject::ActivateAwakeRecursively(int deactivateMode)
{
    AfterLoadQueue queue(kMemTempAlloc);
    ActivateAwakeRecursivelyInternal(deactivateMode, queue);
    queue.AwakeInOrder(kAfterLoadActivation, false);
    queue.ClearAll();
}

void GameObject::ActivateAwakeRecursivelyInternal(int deactivateMode, AfterLoadQueue& queue)
{
    // Catches a call that comes back to an object whose walk is still running, for example from a
    // component's Deactivate. The flag stays set while the children are visited, so every ancestor
    // up to the start of the walk is busy as well.
    if (m_IsActivating)
    {
        ErrorStringObject("GameObject is already being activated or deactivated.", GetInstanceID());
        return;
    }
    m_IsActivating = true;

    bool changed;
    bool active;
    if (m_IsActiveCached == 255)
    {
        // With no earlier state to compare, the object counts as changed: its components are
        // awakened or deactivated to match whatever comes out.
        active = IsActiveInHierarchy();
        changed = true;
    }
    else
    {
        bool old = m_IsActiveCached != 0;
        // The cache must be dropped before asking, or the old answer would come back. The parent
        // was recomputed before the walk reached its children, so a child asks a fresh value: old
        // 1 and new 0 give changed, old 0 and new 0 do not.
        m_IsActiveCached = 255;
        active = IsActiveInHierarchy();
        changed = old != active;
    }

    // Children first. The child list is read afresh each step: handlers that
    // run meanwhile cannot change this hierarchy (it is busy), but may
    // change others.
    if (Transform* transform = GetTransform())
    {
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
        {
            if (GameObject* child = transform->GetChild(i).GetGameObject())
                child->ActivateAwakeRecursivelyInternal(deactivateMode, queue);
        }
    }

    if (changed)
    {
        if (active)
        {
            for (ComponentPair& pair : m_Components)
            {
                if (pair.component == nullptr)
                    continue;
                // Repairs a back reference that does not point here before the component is woken,
                // since its hooks may ask for their game object.
                if (pair.component->m_GameObject != this)
                    ChangeTransformPaths();
                pair.component->m_GameObject = this;
                queue.Add(pair.component);
            }
            // Linked before the queue is run, so the object is already in its active list when its
            // components wake up.
            RelinkActiveList();
        }
        else
        {
            // A component may remove or destroy components, itself included,
            // from its Deactivate: visit the ones listed now, by id, and only
            // while they are still attached here.
            dynamic_array<int> ids(kMemTempAlloc);
            ids.reserve(m_Components.size());
            for (const ComponentPair& pair : m_Components)
                ids.push_back(InstanceIDOf(pair.component));
            for (int id : ids)
            {
                Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
                if (object == nullptr)
                    continue;
                Component* component = static_cast<Component*>(object);
                // An id that still resolves is not enough: an earlier Deactivate may have detached
                // the component or moved it to another game object. With components A and B, if A
                // removes B, B is skipped.
                if (component->m_GameObject == this && GetComponentIndex(component) != -1)
                    component->Deactivate(deactivateMode);
            }
            UnlinkActiveList();
        }
    }

    m_IsActivating = false;
}

// Appends the object at the end of the list that fits its tag. It unlinks first, so calling it on
// an object already in a list only moves it. Without the global lists the object simply stays
// unlinked.
void GameObject::RelinkActiveList()
{
    Unlink(m_ActiveLink);
    if (g_ActiveLists == nullptr)
        return;
    ActiveGameObjectLink& head = m_Tag != 0 ? g_ActiveLists->tagged : g_ActiveLists->untagged;
    m_ActiveLink.next = &head;
    // The old last entry has to be read from head.previous before that pointer is overwritten
    // below.
    m_ActiveLink.previous = head.previous;
    head.previous->next = &m_ActiveLink;
    head.previous = &m_ActiveLink;
}

void GameObject::UnlinkActiveList()
{
    Unlink(m_ActiveLink);
}

void GameObject::SetLayer(int layer)
{
    // The layer is a bit position from 0 to 31, so 32 is rejected and the old layer stays.
    VANTU_FAIL_IF_VOID(layer < 0 || layer > 31,
                       "A game object can only be in one layer. The layer needs to be in the range [0...31]");
    m_Layer = (uint32_t)layer;
    MessageData data;
    SendMessageAny(kOnLayersChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    if (tag == m_Tag)
        return;
    m_Tag = tag;
    // The tag decides the list, so a linked object has to move, for instance from untagged to
    // tagged when 0 becomes 5. An unlinked one is sorted in by its tag when it becomes active.
    if (m_ActiveLink.IsLinked())
        RelinkActiveList();
}

void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    const MessageHandlerTable& table = GetMessageHandlerTable();
    int messageID = message.messageID;
    // By position with the count read afresh: a handler may add or remove components.
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        // Copied before the handler runs, because a handler that changes the component list may
        // move or free the entry. The table is asked first, so components without a callback for
        // the message are never touched.
        int classID = m_Components[i].classID;
        if (!table.HasMessageCallback(classID, messageID))
            continue;
        if (Component* component = m_Components[i].component)
            table.HandleMessage(component, classID, messageID, data);
    }
}

// Two tests for each component: the class must have a callback for the message, and the component
// itself must then agree. The first that passes both ends the search.
bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const MessageHandlerTable& table = GetMessageHandlerTable();
    for (const ComponentPair& pair : m_Components)
    {
        if (pair.component != nullptr && table.HasMessageCallback(pair.classID, message.messageID) &&
            table.WillHandleMessage(pair.component, pair.classID, message.messageID))
            return true;
    }
    return false;
}

// Combines the wishes of all components into one mask and tells them only when it differs from the
// last one. With components asking for 1 and 4 the mask is 5; removing the second gives 1, and the
// rest are notified.
void GameObject::SetSupportedMessagesDirty()
{
    uint32_t old = m_SupportedMessages;
    m_SupportedMessages = 0;
    // While the object is being destroyed the mask stays at 0 and no component is told of a
    // change.
    if (m_IsDestroying)
        return;
    uint32_t mask = 0;
    for (const ComponentPair& pair : m_Components)
    {
        if (pair.component != nullptr)
            mask |= pair.component->GetSupportedMessages();
    }
    m_SupportedMessages = mask;
    if (mask == old)
        return;
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        if (Component* component = m_Components[i].component)
            component->SupportedMessagesDidChange(mask);
    }
}

// The flag is set before the components are told, so a component removed from inside its
// WillDestroyComponent no longer triggers mask updates on the others.
void GameObject::WillDestroyGameObject()
{
    m_IsDestroying = true;
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        if (Component* component = m_Components[i].component)
            component->WillDestroyComponent();
    }
}

void GameObject::MarkReferencedObjects(MarkInstanceIDFunction mark, void* collector)
{
    for (const ComponentPair& pair : m_Components)
        mark(pair.GetInstanceID(), collector);
}

// The steps build on each other: duplicates and unavailable entries go first, class ids are then
// taken from the real components, back references are checked, and only then is the transform
// settled, which relies on correct ids and pointers.
void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    const int ownID = GetInstanceID();

    // Several entries of one component: the later ones go.
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        int id = m_Components[i].GetInstanceID();
        // The index j advances only when nothing was erased, since erasing moves the next entry
        // into its place. Entries with ids 7, 9, 7 become 7, 9.
        for (size_t j = i + 1; j < m_Components.size();)
        {
            if (m_Components[j].GetInstanceID() != id)
            {
                ++j;
                continue;
            }
            ErrorStringObject(
                Format("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                       GetClassName(), GetName(), Object::ClassIDToString(m_Components[j].classID)),
                ownID);
            EraseComponentEntry((int)j);
        }
    }

    // Components that could not be loaded.
    for (size_t i = 0; i < m_Components.size();)
    {
        int id = m_Components[i].GetInstanceID();
        if (Object::IsObjectAvailable(id))
        {
            ++i;
            continue;
        }
        int classID = m_Components[i].classID;
        // A retired component class goes quietly.
        if (classID == 17)
            DestroyObjectByInstanceID(id);
        else
            ErrorStringObject(Format("Component %s could not be loaded when loading game object. Cleaning up!",
                                     Object::ClassIDToString(classID)),
                              ownID);
        EraseComponentEntry((int)i);
    }

    for (ComponentPair& pair : m_Components)
    {
        // The stored id may differ from the class the component really has, and the lookups above
        // go by the stored one.
        if (pair.component != nullptr)
            pair.classID = pair.component->GetCachedClassID();
    }

    // Back references.
    for (size_t i = 0; i < m_Components.size();)
    {
        Component* component = m_Components[i].component;
        if (component == nullptr)
        {
            ErrorStringObject(std::string("Failed to load component (") +
                                  Object::ClassIDToString(m_Components[i].classID) + ")! Removing it!",
                              ownID);
            EraseComponentEntry((int)i);
            continue;
        }
        if (component->m_GameObject == this)
        {
            ++i;
            continue;
        }
        // A component that claims no owner is adopted. One that names another game object is left
        // with that owner, and only the entry here is dropped.
        if (component->m_GameObject == nullptr)
        {
            component->m_GameObject = this;
            ChangeTransformPaths();
            ErrorStringObject(
                std::string("Component (") + component->GetClassName() + ") has a broken GameObject reference. Fixing!",
                ownID);
            ++i;
            continue;
        }
        component->SetHideFlags(61);
        ErrorStringObject(std::string("Failed to load component (") + component->GetClassName() + ")! Removing it!",
                          ownID);
        EraseComponentEntry((int)i);
    }

    // Counted before the merge, which may leave just one and with it no trace of the duplicates to
    // report.
    int transforms = 0;
    for (const ComponentPair& pair : m_Components)
    {
        if (IsTransformClassID(pair.classID))
            ++transforms;
    }
    EnsureSingleTransform(false, false);
    if (transforms > 1)
    {
        if (IsPersistent())
            ErrorStringObject(
                "Prefab has multiple Transform components! Removing them automatically would not be safe.", ownID);
        else
            ErrorStringObject("GameObject has multiple Transform components! Merged into single one.", ownID);
    }
}

// Leaves one transform and puts it at the front of the list, adding one if there is none. The
// result is true only if exactly one was found at the start, so it is false after a merge or an
// addition. A persistent object with several is left unchanged unless allowOnPersistent is set.
bool GameObject::EnsureSingleTransform(bool preferPlainTransform, bool allowOnPersistent)
{
    Transform* kept = nullptr;
    int found = 0;
    bool mergedDifferentKinds = false;
    for (size_t i = 0; i < m_Components.size();)
    {
        Component* component = m_Components[i].component;
        if (component == nullptr || !IsTransformClassID(component->GetCachedClassID()))
        {
            ++i;
            continue;
        }
        ++found;
        Transform* transform = static_cast<Transform*>(component);
        if (kept == nullptr)
        {
            kept = transform;
            ++i;
            continue;
        }
        if (!allowOnPersistent && IsPersistent())
            return false;

        Transform* removed;
        if (transform->GetCachedClassID() == kept->GetCachedClassID() || mergedDifferentKinds)
        {
            transform->MergeTransformInto(*kept, false);
            removed = transform;
        }
        else
        {
            mergedDifferentKinds = true;
            // With preferPlainTransform false, a RectTransform wins over a plain one in either
            // order. For [Transform, RectTransform] the first is merged into the second, erased
            // from position 0, and the RectTransform moves up to take its place.
            if (kept->GetCachedClassID() == ClassID(RectTransform) && !preferPlainTransform)
            {
                transform->MergeTransformInto(*kept, true);
                removed = transform;
            }
            else
            {
                kept->MergeTransformInto(*transform, true);
                removed = kept;
                kept = transform;
            }
        }
        // Either way the scan goes on at the entry after the one it looked
        // at, which has moved down to position i when that entry or one
        // before it was erased.
        EraseComponentEntry(GetComponentIndex(removed));
        // Detached before it is destroyed, so that it no longer refers to a game object that has
        // dropped it from its list.
        removed->m_GameObject = nullptr;
        ChangeTransformPaths();
        DestroySingleObject(removed);
    }

    if (kept == nullptr)
    {
        ErrorStringObject("Transform component could not be found on game object. Adding one!", GetInstanceID());
        kept = static_cast<Transform*>(AddComponentUnchecked(*this, ClassID(Transform), nullptr, nullptr, nullptr));
    }
    int index = kept != nullptr ? GetComponentIndex(kept) : -1;
    // A swap, not a shift: the component that was in front takes the transform's old place, and
    // the others keep theirs.
    if (index > 0)
        std::swap(m_Components[0], m_Components[(size_t)index]);
    return found == 1;
}

// The order of the calls is the stored layout, so writing and reading must keep the same sequence.
// The component list is skipped when links are cloned, because the clone gets its components
// attached separately.
template <class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    using namespace ObjectPointerTransferDetail;
    transfer.SetVersion(4);
    if ((transfer.GetOptions() & TransferOption::CloneLinks) == 0)
    {
        dynamic_array<ComponentReference> references(kMemTempAlloc);
        // A type tree only describes the layout, so it needs no real entries.
        if constexpr (!std::is_same_v<TransferFunction, TypeTreeTransfer>)
        {
            references.reserve(m_Components.size());
            for (const ComponentPair& pair : m_Components)
                references.push_back(ComponentReference(pair.classID, PPtr<Component>(pair.GetInstanceID())));
        }
        transfer.Transfer(references, "m_Component", 0x10041);
        if constexpr (kIsReading<TransferFunction>)
        {
            // Leaving the slots uninitialized is fine, as the loop assigns every one of them.
            m_Components.resize_uninitialized(references.size());
            for (size_t i = 0; i < references.size(); ++i)
            {
                int id = references[i].second.GetInstanceID();
                Component* component = ResolveObjectReference<Component>(id, transfer.GetOptions());
                // A reference that does not resolve keeps its id in the entry, so it can still be
                // reported, written again or cleaned up by CheckConsistency.
                m_Components[i] = ComponentPair{references[i].first, component != nullptr ? 0 : id, component};
            }
        }
        else if constexpr (kIsRemapping<TransferFunction>)
        {
            for (size_t i = 0; i < references.size(); ++i)
            {
                int id = references[i].second.GetInstanceID();
                // The references were built from m_Components in the same order, so equal
                // positions belong together. An unchanged id keeps its pointer and saves the
                // lookup.
                if (id == m_Components[i].GetInstanceID())
                    continue;
                Component* component = ResolveObjectReference<Component>(id, 0);
                m_Components[i].component = component;
                m_Components[i].unresolvedInstanceID = component != nullptr ? 0 : id;
            }
        }
    }
    transfer.Transfer(m_Layer, "m_Layer");
    transfer.Transfer(m_Name, "m_Name");
    if constexpr (kIsReading<TransferFunction>)
        ChangeTransformPaths();
    transfer.Align();
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsActive, "m_IsActive");
    transfer.Align();
    // Older data stored no own active flag for prefabs: they counted as active.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (transfer.IsVersionAtMost(3) && IsPersistent())
            m_IsActive = true;
    }
}

VANTU_INSTANTIATE_TRANSFER(GameObject)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(GameObject)

const ActiveGameObjectLink* GetTaggedActiveGameObjects()
{
    return g_ActiveLists != nullptr ? &g_ActiveLists->tagged : nullptr;
}

const ActiveGameObjectLink* GetUntaggedActiveGameObjects()
{
    return g_ActiveLists != nullptr ? &g_ActiveLists->untagged : nullptr;
}

// Works from a list of ids taken before the first message, because handlers may destroy, create or
// deactivate objects. Each id is looked up again and its activity asked again before sending: if
// the handler of object 10 deactivates object 20, 20 gets nothing. Objects created meanwhile are
// not visited.
void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data)
{
    std::vector<Object*> all;
    Object::FindAllDerivedObjects(ClassID(GameObject), &all, false);
    dynamic_array<int> ids(kMemTempAlloc);
    ids.reserve(all.size());
    for (Object* object : all)
    {
        if (static_cast<GameObject*>(object)->IsActiveInHierarchy())
            ids.push_back(object->GetInstanceID());
    }
    // Sorting makes the order depend on the instance ids and not on the order in which the search
    // returned the objects.
    std::sort(ids.begin(), ids.end());
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || !object->IsDerivedFromClassID(ClassID(GameObject)))
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        if (gameObject->IsActiveInHierarchy())
            gameObject->SendMessageAny(message, data);
    }
}
}  // namespace Vantu

VANTU_IMPLEMENT_OBJECT_CLASS(Vantu::GameObject, "GameObject")

VANTU_CORE_CLASS_REGISTRATION(GameObject)
{
    RegisterClassCallbacks(ClassID(GameObject), &Vantu::GameObject::RegisterClassRecord,
                           &Vantu::InitializeGameObjectClass, nullptr, &Vantu::CleanupGameObjectClass);
}
