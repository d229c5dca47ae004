// Removing and destroying components and game objects.

#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/ObjectDestroyCount.h"
#include "Runtime/GameObjects/ComponentRequirements.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/IScriptingComponents.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

using Vantu::Component;
using Vantu::GameObject;

namespace
{
// Reported when a script behaviour is already being destroyed on the scripting side, and when a
// game object, or the owner of a component, already has IsDestroying set.
const char* const kDestroyedTwiceMessage =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char* const kGameObjectBusyMessage = "Cannot destroy GameObject while it is being activated or deactivated.";
// Destruction with a delay runs with both clocks, after fixed steps and the
// Update and LateUpdate lists, and once more when the manager is cleared.
const int kDestroyDelayedMode = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate |
                                DelayedCallManager::kRunOnClearAll;

void LogError(const std::string& text, int instanceID)
{
    ErrorStringObject(text, instanceID);
}

bool IsScriptBehaviour(const Object& object)
{
    return object.IsDerivedFromClassID(ClassID(ScriptBehaviour));
}

GameObject* GameObjectOf(Transform* transform)
{
    return transform != nullptr ? transform->GetGameObject() : nullptr;
}

// The script class name, else the class name.
std::string DescribeComponentKind(Component& component)
{
    IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>();
    // Without a script runtime a script behaviour is described by its engine class name, like any
    // other component. With one, a null class name becomes empty text and the result is "
    // (Script)".
    if (IsScriptBehaviour(component) && scripting != nullptr)
    {
        const char* name = scripting->GetBehaviourClassName(&component);
        return std::string(name != nullptr ? name : "") + " (Script)";
    }
    return component.GetClassName();
}

// Two script behaviours are the same kind when their script classes match, whatever their engine
// class ids. Without a script runtime the classes cannot be asked for, so two script behaviours
// then count as the same kind.
bool IsSameKind(Component& a, Component& b)
{
    if (IsScriptBehaviour(a) && IsScriptBehaviour(b))
    {
        IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>();
        if (scripting == nullptr)
            return true;
        return scripting->GetBehaviourClass(&a) == scripting->GetBehaviourClass(&b);
    }
    return a.GetCachedClassID() == b.GetCachedClassID();
}

// The refusals come first and leave the component as it was. After them the order is deactivation,
// destruction callback, removal from the list, deletion. The first two may run code that destroys
// the component, so each is followed by a survival test.
void DestroyComponentHighLevel(Component& component, bool skipRemovalChecks)
{
    IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>();
    if (IsScriptBehaviour(component) && scripting != nullptr && scripting->IsDestroying(&component))
    {
        LogError(kDestroyedTwiceMessage, 0);
        return;
    }
    GameObject* gameObject = component.GetGameObject();
    // Without a game object there is no list to leave and there are no dependents to ask about, so
    // only the callback and the deletion remain.
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        DestroySingleObject(&component);
        return;
    }
    // Kept in a local because the survival test needs the id when the component itself may already
    // be gone.
    const int componentID = component.GetInstanceID();
    if (IsImmediateDestroyForbidden())
    {
        LogError(
            "Destroying components immediately is not permitted during physics trigger/contact, animation event "
            "callbacks or OnValidate. You must use Destroy instead.",
            componentID);
        return;
    }
    if (gameObject->IsDestroying())
    {
        LogError(kDestroyedTwiceMessage, 0);
        return;
    }
    if (gameObject->IsActivating())
    {
        LogError("Cannot destroy Component while GameObject is being activated or deactivated.",
                 gameObject->GetInstanceID());
        return;
    }
    // Skipping drops the dependency rule and the refusal for class Transform; the RectTransform
    // refusal below still holds.
    if (!skipRemovalChecks)
    {
        std::string error;
        if (!CanRemoveComponent(component, &error))
        {
            // The text stays empty when the component is not in its game object's list; the
            // request is then dropped without a message.
            if (!error.empty())
                LogError(error, componentID);
            return;
        }
    }
    // CanRemoveComponent compares with the exact class id of Transform, so a RectTransform gets
    // past it and needs its own refusal.
    if (component.IsDerivedFromClassID(ClassID(RectTransform)))
    {
        LogError(Format("Can't destroy RectTransform component of '%s'. If you want to destroy the game object, please "
                        "call 'Destroy' on the game object instead. Destroying the RectTransform component is not "
                        "allowed.",
                        gameObject->GetName()),
                 componentID);
        return;
    }
    // The callbacks below may destroy the component themselves. One that the
    // table does not hold under its id is searched for after each of them.
    const uint32_t destroyCount = GetObjectDestroyCount();
    // Taken before the first callback, together with the count, so that the test below compares
    // against the state before any callback could run.
    const bool listed = Object::IDToPointer(componentID) == &component;
    // Works from the id and the address and does not read the component, whose memory may have
    // been released by then.
    auto survived = [&]
    {
        return listed ? IsObjectStillListed(componentID, &component, destroyCount)
                      : Object::IDToPointer(componentID) == &component;
    };
    // A component of a game object that is inactive in the hierarchy gets no deactivation call
    // here and goes straight to the destruction callback.
    if (gameObject->IsActiveInHierarchy())
    {
        component.Deactivate(kDeactivateDestroyingComponent);
        if (!survived())
            return;
    }
    component.WillDestroyComponent();
    if (!survived())
        return;
    // Owner and index are looked up again because the callbacks may have changed either; an index
    // taken earlier could name another entry. If the component is no longer listed, the error is
    // logged and the deletion still follows.
    gameObject = component.GetGameObject();
    int index = gameObject != nullptr ? gameObject->GetComponentIndex(&component) : -1;
    if (index == -1)
        LogError("Component Removing internal failure", 0);
    else
        gameObject->RemoveComponentAtIndex(index);
    // Comes after the removal, which detaches the entry without destroying anything, so that the
    // list keeps no pointer to a deleted component.
    DestroySingleObject(&component);
}

void DestroyGameObjectHighLevel(GameObject& gameObject)
{
    if (IsImmediateDestroyForbidden())
    {
        LogError(
            "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
            "callbacks or OnValidate. You must use Destroy instead.",
            gameObject.GetInstanceID());
        return;
    }
    if (gameObject.IsDestroying())
    {
        LogError(kDestroyedTwiceMessage, 0);
        return;
    }
    Transform* transform = gameObject.GetTransform();
    GameObject* parent = transform != nullptr ? GameObjectOf(transform->GetParent()) : nullptr;
    // The direct parent counts too, because destroying this game object takes it out of the
    // parent's children while the parent may be in the middle of its own activation.
    if (gameObject.IsActivating() || (parent != nullptr && parent->IsActivating()))
    {
        LogError(kGameObjectBusyMessage, gameObject.GetInstanceID());
        return;
    }
    DestroyGameObject(gameObject);
}

// Passes false, so the removal rules are tested when the delay has run out, against the components
// present then, not when the destruction was requested.
void DestroyDelayedCallback(Object* object, void*)
{
    DestroyObjectHighLevel(object, false);
}

// Fills deletion batches of at most 256 objects; a full one goes to the
// deletion thread and a new one is begun.
class DeletionBatches
{
public:
    // With 600 objects, the 257th Add submits the first batch, the 513th the second, and Submit
    // hands over the last 88. No destructor does that, so Submit has to follow the last Add.
    explicit DeletionBatches(uint32_t count) : m_Batch(BeginDeleteBatch(count)) {}
    void Add(Object* object)
    {
        // A full batch is handed over when the next object arrives, not when its last slot is
        // filled, so the current batch stays open until Submit.
        if (m_Batch.objectCount == m_Batch.reservedObjectCount)
        {
            SubmitDeleteBatch(m_Batch);
            m_Batch = BeginDeleteBatch(kMaxBatchDeleteObjects);
        }
        // Done before the object enters the batch, because after the hand-over it belongs to the
        // deletion thread.
        DetachDestroyedObjectFromFile(*object);
        m_Batch.objects[m_Batch.objectCount++] = object;
    }
    void Submit() { SubmitDeleteBatch(m_Batch); }

private:
    BatchDelete m_Batch;
};

// A game object of the hierarchy and whether its children were pushed yet.
struct WalkEntry
{
    GameObject* gameObject;
    bool childrenVisited;
};

void PushChildren(dynamic_array<WalkEntry>& stack, GameObject& gameObject)
{
    Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return;
    // Reversed, so that the children come off the stack in sibling order.
    for (int i = transform->GetChildrenCount(); i-- > 0;)
    {
        if (GameObject* child = transform->GetChild(i).GetGameObject())
            stack.push_back(WalkEntry{child, false});
    }
}
}  // namespace

// Refuses a component that another one on the game object requires, unless a second one of the
// same kind remains. The error pointer may be null; otherwise the text is cleared first and filled
// for the refusals that have a reason to show.
bool CanRemoveComponent(Component& component, std::string* error)
{
    if (error != nullptr)
        error->clear();
    GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) == -1)
        return false;
    const int classID = component.GetCachedClassID();
    if (classID == ClassID(Transform))
    {
        if (error != nullptr)
            *error = Format(
                "Can't destroy Transform component of '%s'. If you want to destroy the game object, please "
                "call 'Destroy' on the game object instead. Destroying the transform component is not "
                "allowed.",
                gameObject->GetName());
        return false;
    }
    std::string dependents;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (gameObject->GetComponentPtrAtIndex(i) == nullptr)
            continue;
        const int otherClassID = gameObject->GetComponentClassIDAtIndex(i);
        for (int required : GetRequiredComponentClasses(otherClassID))
        {
            if (required == classID)
            {
                // The break names a class once per entry even if it lists the requirement twice.
                // Two entries of the same dependent class still appear twice, joined by a comma.
                dependents += std::string(dependents.empty() ? "" : ", ") + Object::ClassIDToString(otherClassID);
                break;
            }
        }
    }
    if (dependents.empty())
        return true;
    // Another component of the same kind stands in for the removed one.
    int sameKind = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* other = gameObject->GetComponentPtrAtIndex(i);
        if (other != nullptr && IsSameKind(*other, component))
            ++sameKind;
    }
    // The count includes the component itself: 1 means it is the last of its kind, 2 or more that
    // another one still meets the requirement.
    if (sameKind < 2)
    {
        if (error != nullptr)
            *error = Format("Can't remove %s because %s depends on it", DescribeComponentKind(component).c_str(),
                            dependents.c_str());
        return false;
    }
    return true;
}

// The removal flag matters for components only. Objects that are neither component, game object
// nor asset bundle are deleted directly.
void DestroyObjectHighLevel(Object* object, bool skipRemovalChecks)
{
    if (object == nullptr)
        return;
    if (object->IsDerivedFromClassID(ClassID(Component)))
        DestroyComponentHighLevel(*static_cast<Component*>(object), skipRemovalChecks);
    else if (object->IsDerivedFromClassID(ClassID(GameObject)))
        DestroyGameObjectHighLevel(*static_cast<GameObject*>(object));
    else if (object->IsDerivedFromClassID(ClassID(AssetBundle)))
        LogError(
            "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an "
            "AssetBundle.",
            object->GetInstanceID());
    else
        DestroySingleObject(object);
}

// Does not ask whether immediate destruction is forbidden or whether the root is already being
// destroyed; DestroyGameObjectHighLevel does so before it calls this, and a direct caller has to
// see to it.
void DestroyGameObject(GameObject& root)
{
    // Everything of the hierarchy leaves its lists before anything is destroyed.
    root.Deactivate(kDeactivateDestroyingGameObject);

    // The destruction callbacks, an object before its children. A busy object
    // is left alone with everything below it. The walk goes by instance id:
    // a callback may destroy a game object that is still to be visited.
    uint32_t count = 0;
    dynamic_array<int> pending(kMemTempAlloc);
    pending.push_back(root.GetInstanceID());
    while (!pending.empty())
    {
        Object* object = Object::IDToPointer(pending.back());
        pending.pop_back();
        if (object == nullptr)
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        if (gameObject->IsActivating())
        {
            LogError(kGameObjectBusyMessage, gameObject->GetInstanceID());
            continue;
        }
        // Runs before the components and children are read, so changes made by the callback are
        // seen by the count and by the walk.
        gameObject->WillDestroyGameObject();
        // One more for the game object itself: three components add 4. The sum sizes the first
        // deletion batch.
        count += (uint32_t)gameObject->GetComponentCount() + 1;
        if (Transform* transform = gameObject->GetTransform())
        {
            for (int i = transform->GetChildrenCount(); i-- > 0;)
            {
                if (GameObject* child = transform->GetChild(i).GetGameObject())
                    pending.push_back(child->GetInstanceID());
            }
        }
    }

    if (Transform* transform = root.GetTransform())
        transform->RemoveFromParent(true);
    // A visited game object adds at least 1, so zero means that the walk passed over its very
    // first entry.
    if (count == 0)
        return;

    // Deletion, each subtree before its parent, components in list order
    // before their game object. A busy object survives with its subtree,
    // detached from the father that goes away.
    DeletionBatches batches(count);
    dynamic_array<WalkEntry> stack(kMemTempAlloc);
    stack.push_back(WalkEntry{&root, false});
    while (!stack.empty())
    {
        WalkEntry& entry = stack.back();
        GameObject* gameObject = entry.gameObject;
        // Tested whenever an entry comes to the top. A busy one is popped before its children are
        // pushed, so nothing below it reaches a batch.
        if (gameObject->IsActivating())
        {
            stack.pop_back();
            if (Transform* transform = gameObject->GetTransform())
            {
                transform->RemoveFromParent(false);
                transform->ClearFatherLink();
            }
            LogError(kGameObjectBusyMessage, gameObject->GetInstanceID());
            continue;
        }
        // An entry comes up twice: first it pushes its children, then, once they are gone from the
        // stack, it is deleted. For A with children B and C the order is B, C, A.
        if (!entry.childrenVisited)
        {
            // Set before the push, because growing the stack can move its storage and leave the
            // reference dangling. The game object pointer was copied out above for the same
            // reason.
            entry.childrenVisited = true;
            PushChildren(stack, *gameObject);
            continue;
        }
        stack.pop_back();
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            if (Component* component = gameObject->GetComponentPtrAtIndex(i))
                batches.Add(component);
        }
        batches.Add(gameObject);
    }
    batches.Submit();
}

void DestroyObjectDelayed(Object* object, float delay)
{
    if (object == nullptr)
        return;
    // The id is queued instead of the pointer, so no address is held here for an object that may
    // be gone when the delay ends.
    GetDelayedCallManager().CallDelayed(DestroyDelayedCallback, object->GetInstanceID(), nullptr, nullptr,
                                        kDestroyDelayedMode, delay, 0.0f);
}
