// Finding components in hierarchies and game objects by tag, and the texts
// that describe an object or its place in the hierarchy.

#include <vector>

#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/IScriptingComponents.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TagManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

using Vantu::Component;
using Vantu::GameObject;

namespace
{

// Visits the game object and its descendants, each before its children,
// children in order; visit returns whether to take the object's components.
template <class Visit>
void WalkHierarchy(GameObject& root, Visit visit)
{
    dynamic_array<GameObject*> stack(kMemTempAlloc);
    stack.push_back(&root);
    while (!stack.empty())
    {
        GameObject* gameObject = stack.back();
        stack.pop_back();
        // The walk goes on below the game object whatever visit decided, so a filter inside visit
        // leaves out the components of one game object, not its subtree.
        visit(*gameObject);
        Transform* transform = gameObject->GetTransform();
        if (transform == nullptr)
            continue;
        for (int i = transform->GetChildrenCount(); i-- > 0;)
        {
            if (GameObject* child = transform->GetChild(i).GetGameObject())
                stack.push_back(child);
        }
    }
}

// Tests the class id stored in the entry, not the component, and skips entries without a
// component. Matches are appended; what output already holds stays.
template <class Matches>
void CollectComponents(GameObject& gameObject, dynamic_array<Component*>& output, Matches matches)
{
    // The count is read afresh each step.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && matches(gameObject.GetComponentClassIDAtIndex(i)))
            output.push_back(component);
    }
}

// The member pointer lets the caller choose the kind of exception while the fallback to the log is
// shared.
void RaiseScriptException(void (IScriptingComponents::*raise)(const char*), const std::string& message)
{
    // Without a script runtime there is no script to throw into.
    if (IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>())
        (scripting->*raise)(message.c_str());
    else
        ErrorString(message);
}

// Null also for a component without a game object and for objects that are neither, such as
// assets.
GameObject* OwningGameObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->IsDerivedFromClassID(ClassID(GameObject)))
        return static_cast<GameObject*>(object);
    if (object->IsDerivedFromClassID(ClassID(Component)))
        return static_cast<Component*>(object)->GetGameObject();
    return nullptr;
}
}  // namespace

// The script asset counts only when the class asked for is ScriptBehaviour itself; for another
// class it is ignored. A script search without an asset, a runtime or a class for the asset finds
// nothing. The first match in list order wins.
Component* GetComponentByClassOrScript(GameObject& gameObject, int classID, Object* scriptAsset)
{
    if (classID != ClassID(ScriptBehaviour))
        return gameObject.GetComponentDerivedFrom(classID);
    if (scriptAsset == nullptr)
        return nullptr;
    IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>();
    if (scripting == nullptr)
        return nullptr;
    ScriptingClass* wanted = scripting->GetScriptAssetClass(scriptAsset);
    if (wanted == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !Object::IsDerivedFrom(gameObject.GetComponentClassIDAtIndex(i), classID))
            continue;
        // A behaviour whose script class cannot be had is passed over, and the search goes on with
        // the next entry.
        ScriptingClass* instanceClass = scripting->GetBehaviourClass(component);
        if (instanceClass != nullptr && scripting->IsSubclassOf(instanceClass, wanted))
            return component;
    }
    return nullptr;
}

// Activity is asked of each visited game object separately. Results come parent before children,
// components in list order, and are appended to output.
void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, int classID,
                             dynamic_array<Component*>& output)
{
    WalkHierarchy(gameObject,
                  [&](GameObject& visited)
                  {
                      if (includeInactive || visited.IsActiveInHierarchy())
                          CollectComponents(visited, output,
                                            [&](int entryClassID)
                                            { return Object::IsDerivedFrom(entryClassID, classID); });
                  });
}

void GetComponentsInChildrenIgnoringActive(GameObject& gameObject, int classID, dynamic_array<Component*>& output)
{
    GetComponentsInChildren(gameObject, true, classID, output);
}

// Derived classes do not match here, and inactive game objects are included.
void GetComponentsExactInChildren(GameObject& gameObject, int classID, dynamic_array<Component*>& output)
{
    WalkHierarchy(gameObject, [&](GameObject& visited)
                  { CollectComponents(visited, output, [&](int entryClassID) { return entryClassID == classID; }); });
}

// Looks at the game object itself first and then upwards, so the nearest match wins. Activity
// plays no part.
Component* GetComponentExactClassIDInParents(GameObject& gameObject, int classID)
{
    if (Component* found = gameObject.GetComponentExactClassID(classID))
        return found;
    Transform* transform = gameObject.GetTransform();
    // Bounded by the depth: a father chain from damaged data may not end.
    int limit = transform != nullptr ? transform->GetDepth() : 0;
    // The limit drops by one per ancestor, also for one without a game object: with a depth of 2
    // at most two ancestors are looked at, even if the chain forms a loop.
    for (Transform* ancestor = transform != nullptr ? transform->GetParent() : nullptr;
         ancestor != nullptr && limit-- > 0; ancestor = ancestor->GetParent())
    {
        GameObject* owner = ancestor->GetGameObject();
        if (owner == nullptr)
            continue;
        if (Component* found = owner->GetComponentExactClassID(classID))
            return found;
    }
    return nullptr;
}

// Inactive game objects are not in this list, and tag 0 finds nothing, because untagged ones are
// kept in the other list.
void FindGameObjectsWithTag(int tag, dynamic_array<GameObject*>& output)
{
    const Vantu::ActiveGameObjectLink* head = Vantu::GetTaggedActiveGameObjects();
    if (head == nullptr)
        return;
    // The list is circular and its head has no owner, so the loop starts behind the head and stops
    // on returning to it. In an empty list the head follows itself and the body does not run.
    for (const Vantu::ActiveGameObjectLink* link = head->next; link != head; link = link->next)
    {
        if (link->owner->GetTag() == tag)
            output.push_back(link->owner);
    }
}

int TagFromScriptString(const char* name)
{
    if (name == nullptr)
    {
        RaiseScriptException(&IScriptingComponents::RaiseNullReferenceException, "Tag: tag name is null.");
        return -1;
    }
    // Without a tag manager a name is treated like an undefined tag, which ends in the same
    // exception and -1.
    int tag = HasManagerInSlot(kTagManagerSlot) ? GetTagManager().StringToTag(name) : -1;
    if (tag == -1)
        RaiseScriptException(&IScriptingComponents::RaiseException, Format("Tag: %s is not defined.", name));
    return tag;
}

// A Transform on "Player" gives "Player (VantuEngine.Transform)". A script behaviour shows its
// script class without the prefix, or its engine class with it when there is no script runtime.
std::string GetObjectDescription(Object* object)
{
    if (object == nullptr)
        return "null";
    IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>();
    std::string type;
    if (object->IsDerivedFromClassID(ClassID(ScriptBehaviour)) && scripting != nullptr)
    {
        const char* name = scripting->GetBehaviourClassName(object);
        type = name != nullptr ? name : "";
    }
    else
        type = std::string("VantuEngine.") + object->GetClassName();
    return Format("%s (%s)", object->GetName(), type.c_str());
}

// Empty when the object belongs to no game object; just the name when the game object has no
// transform to supply a path.
std::string GetHierarchyPath(Object* object)
{
    GameObject* gameObject = OwningGameObject(object);
    if (gameObject == nullptr)
        return std::string();
    Transform* transform = gameObject->GetTransform();
    if (transform == nullptr)
        return gameObject->GetName();
    return transform->GetPathRelativeTo(nullptr);
}

std::string GetHierarchyPathText(Object* object)
{
    std::string path = GetHierarchyPath(object);
    // An empty path is returned as it is, so the caller gets no label around empty quotes.
    if (path.empty())
        return path;
    return "Scene hierarchy path \"" + path + "\"";
}
