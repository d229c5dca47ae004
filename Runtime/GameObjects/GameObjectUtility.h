#pragma once

#include <optional>
#include <string>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/GameObject.h"

struct ScriptingClass;

// Adding components on behalf of callers (with the components they require,
// refusing conflicts), creating game objects, removing and destroying
// components and objects, and finding components and game objects. Main
// thread only.
//
// Additions never log by themselves: they return false or null and leave the
// reason in the error text, which the caller logs or drops. Immediate
// destructions log their refusals as errors.

// A component about to be added: an engine class, or a script behaviour
// (ScriptBehaviour) with its managed class.
struct PendingComponent
{
    int classID;
    ScriptingClass* scriptClass;
};

// A request names one component and the few it requires: the first entries
// live inside the list, and only a longer one takes a block.
class PendingComponentList
{
public:
    PendingComponentList() = default;
    PendingComponentList(const PendingComponentList&) = delete;
    PendingComponentList& operator=(const PendingComponentList&) = delete;

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    const PendingComponent* begin() const { return m_Overflow ? m_Overflow->data() : m_Inline; }
    const PendingComponent* end() const { return begin() + m_Size; }
    const PendingComponent& operator[](size_t i) const { return begin()[i]; }
    void push_back(const PendingComponent& entry)
    {
        if (!m_Overflow && m_Size < kInlineCount)
            m_Inline[m_Size] = entry;
        else
        {
            if (!m_Overflow)
            {
                m_Overflow.emplace(kMemTempAlloc);
                m_Overflow->assign(m_Inline, m_Inline + m_Size);
            }
            m_Overflow->push_back(entry);
        }
        ++m_Size;
    }

private:
    static const size_t kInlineCount = 8;
    PendingComponent m_Inline[kInlineCount];
    size_t m_Size = 0;
    std::optional<dynamic_array<PendingComponent>> m_Overflow;
};

// Whether the component can be added. On success it and every component it
// needs that the game object lacks are appended to toAdd, suppliers first;
// beingAdded collects everything accepted so far in the same request. On
// failure the reason is written to error when one is given.
bool CanAddComponent(Vantu::GameObject& gameObject, int classID, ScriptingClass* scriptClass,
                     PendingComponentList& toAdd, PendingComponentList& beingAdded, std::string* error);
// Adds the component with the components it requires; returns the requested
// one, or null (nothing added) with the reason in error.
Vantu::Component* AddComponent(Vantu::GameObject& gameObject, int classID, ScriptingClass* scriptClass,
                               std::string* error);
// Produces, attaches and awakens one component without the checks above.
Vantu::Component* AddComponentUnchecked(Vantu::GameObject& gameObject, int classID, ScriptingClass* scriptClass,
                                        Object* scriptAsset, std::string* error);
// By engine class name (a leading "VantuEngine." is ignored) or script class name.
Vantu::Component* AddComponentByName(Vantu::GameObject& gameObject, const char* className, std::string* error);
// Null-terminated list of class names; each failure is logged as an error.
void AddComponentsByName(Vantu::GameObject& gameObject, const char* const* classNames);

// A new, active game object with the components of the null-terminated
// name list, added in order: CreateGameObject ("Player", "Transform", nullptr).
Vantu::GameObject* CreateGameObject(const char* name, const char* componentName, ...);
Vantu::GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags,
                                                 const char* componentName, ...);

// The scripting API's entries: adding a component by managed class (logging
// its failures), and creating a game object ("New Game Object" without a
// name) with a transform.
Vantu::Component* AddComponentFromScript(Vantu::GameObject& gameObject, ScriptingClass* scriptClass);
Vantu::GameObject* CreateGameObjectFromScript(const char* name);

// Whether no other component of the game object depends on this one; the
// reason otherwise. Requirements match by exact class id here.
bool CanRemoveComponent(Vantu::Component& component, std::string* error);
// Immediate destruction of any object, with the refusals of the script-level
// entry. skipRemovalChecks is for engine-internal removals only.
void DestroyObjectHighLevel(Object* object, bool skipRemovalChecks = false);
// Takes the game object and its whole hierarchy down: deactivation, the
// destruction callbacks, detaching, then deletion in batches whose
// destructors run on the batch-deletion thread.
void DestroyGameObject(Vantu::GameObject& gameObject);
// Destroys the object once delay seconds have passed (in the passes after
// fixed steps, after the Update and LateUpdate lists, and at shutdown).
void DestroyObjectDelayed(Object* object, float delay);

// Queries.
Vantu::Component* GetComponentByClassOrScript(Vantu::GameObject& gameObject, int classID, Object* scriptAsset);
void GetComponentsInChildren(Vantu::GameObject& gameObject, bool includeInactive, int classID,
                             dynamic_array<Vantu::Component*>& output);
void GetComponentsInChildrenIgnoringActive(Vantu::GameObject& gameObject, int classID,
                                           dynamic_array<Vantu::Component*>& output);
void GetComponentsExactInChildren(Vantu::GameObject& gameObject, int classID, dynamic_array<Vantu::Component*>& output);
Vantu::Component* GetComponentExactClassIDInParents(Vantu::GameObject& gameObject, int classID);
void FindGameObjectsWithTag(int tag, dynamic_array<Vantu::GameObject*>& output);
// The tag number of a name given by a script; a null or unknown name raises
// an exception into the script and gives -1.
int TagFromScriptString(const char* name);

// Texts: "Sun (VantuEngine.Light)"; "A/B/C"; "Scene hierarchy path \"A/B/C\"".
std::string GetObjectDescription(Object* object);
std::string GetHierarchyPath(Object* object);
std::string GetHierarchyPathText(Object* object);
