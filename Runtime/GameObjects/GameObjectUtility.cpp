// Adding components with their requirements, and creating game objects.

#include "Runtime/GameObjects/GameObjectUtility.h"

#include <strings.h>

#include <cstdarg>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectDestroyCount.h"
#include "Runtime/GameObjects/ComponentRequirements.h"
#include "Runtime/GameObjects/IScriptingComponents.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

using Vantu::Component;
using Vantu::GameObject;

namespace
{
// Decides whether a component may join a game object, works out what else must come with it, and
// then builds and attaches the whole set. AddComponent runs CanAddComponent first, which recurses
// through requirements without changing the game object and shares two lists: one of what has been
// accepted so far, one of what to build, in order. Only when the whole request passes does
// AddComponentUnchecked produce and attach each entry. The entries by name, by script class and
// for new game objects all end in AddComponent. A refusal travels back as false or null, with its
// text replacing what the error string held.
bool Fail(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
    return false;
}

const char* ClassName(int classID)
{
    return Object::ClassIDToString(classID);
}

// A class id without a record counts as abstract, so an unknown id is refused by the same checks
// and is never produced.
bool IsAbstractClass(int classID)
{
    const ClassRecord* record = Object::FindClassRecord(classID);
    return record == nullptr || record->isAbstract;
}

bool IsScriptBehaviourClass(int classID)
{
    return Object::IsDerivedFrom(classID, ClassID(ScriptBehaviour));
}

// The managed class that stands for a component of the game object: the
// script's class for a script behaviour, the engine class's managed class otherwise.
ScriptingClass* ManagedClassOf(Component& component)
{
    IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>();
    if (scripting == nullptr)
        return nullptr;
    if (IsScriptBehaviourClass(component.GetCachedClassID()))
        return scripting->GetBehaviourClass(&component);
    return scripting->GetCommonClass(component.GetCachedClassID());
}

// A null on either side, or no script runtime, gives false, so callers can pass the result of a
// failed lookup straight in.
bool IsSubclassOf(ScriptingClass* scriptClass, ScriptingClass* base)
{
    IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>();
    return scriptClass != nullptr && base != nullptr && scripting != nullptr &&
           scripting->IsSubclassOf(scriptClass, base);
}

// Gives an empty string in place of null, because the results go directly into %s arguments and
// into the class name lookup.
const char* ManagedClassName(ScriptingClass* scriptClass)
{
    IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>();
    const char* name = scripting != nullptr && scriptClass != nullptr ? scripting->GetClassName(scriptClass) : "";
    return name != nullptr ? name : "";
}

// Accepts null because AddComponent calls it for each entry it builds, and entries for engine
// classes carry no script class.
Object* ScriptAssetOf(ScriptingClass* scriptClass)
{
    IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>();
    if (scriptClass == nullptr || scripting == nullptr)
        return nullptr;
    return scripting->FindScriptAssetByClass(scriptClass);
}

// Matches by derivation: a pending component of a derived class already meets a requirement for
// its base class.
bool AnyPendingDerivesFrom(const PendingComponentList& list, int classID)
{
    for (const PendingComponent& entry : list)
    {
        if (Object::IsDerivedFrom(entry.classID, classID))
            return true;
    }
    return false;
}

// An abstract requirement cannot be supplied: the caller has to choose one of
// its concrete classes.
bool CanSupplyRequirement(GameObject& gameObject, int classID, std::string* error)
{
    if (!IsAbstractClass(classID))
        return true;
    std::vector<int> candidates;
    Object::FindAllDerivedClasses(classID, &candidates, true);
    // The separator is left out before the first name, so candidates A and B give "'A' or 'B'".
    // Even a single candidate is only named, not picked.
    std::string list;
    for (int candidate : candidates)
        list += std::string(list.empty() ? "" : " or ") + "'" + ClassName(candidate) + "'";
    return Fail(error,
                Format("Adding component failed. Add required component of type %s to the game object '%s' first.",
                       list.c_str(), gameObject.GetName()));
}

// The message for a script asset whose validity code is not 0.
std::string ScriptValidityMessage(Object& scriptAsset, int code)
{
    IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>();
    const char* name = scriptAsset.GetName();
    // The order of the tests decides which reason is shown. An abstract class (-4) in an editor
    // script gets the editor script message, while a file name mismatch (-3) is reported ahead of
    // both. A code with no test of its own, such as -2, reaches the last line.
    if (code == -3)
        return Format(
            "Can't add script behaviour %s. The scripts file name does not match the name of the class "
            "defined in the script!",
            name);
    if (scripting != nullptr && scripting->IsEditorScript(&scriptAsset))
        return Format(
            "Can't add script behaviour %s because it is an editor script. To attach a script it needs to "
            "be outside the 'Editor' folder.",
            name);
    if (code == -5)
        return Format("Can't add script behaviour %s. The script can't be an interface!", name);
    if (code == -4)
        return Format("Can't add script behaviour %s. The script class can't be abstract!", name);
    if (code == -1)
        return Format(
            "Script %s has not finished compilation yet. Please wait until compilation of the script has "
            "finished and try again.",
            name);
    if (code == -6)
        return Format("Can't add script behaviour %s. Generic ScriptBehaviours are not supported!", name);
    return Format("Can't add script behaviour %s. The script needs to derive from ScriptBehaviour!", name);
}

// The checks a script behaviour adds: its script asset, the attribute that
// allows one per game object, and the components its attributes require.
bool CanAddScriptBehaviour(GameObject& gameObject, ScriptingClass* scriptClass, PendingComponentList& toAdd,
                           PendingComponentList& beingAdded, std::string* error)
{
    IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>();
    // The script asset is looked up from the class, so a null class also gives a null asset. The
    // validity check is then skipped and the behaviour is accepted with no further script checks.
    Object* scriptAsset = ScriptAssetOf(scriptClass);
    // Only a refusal names the script.
    auto scriptName = [&] { return scriptAsset != nullptr ? scriptAsset->GetName() : ManagedClassName(scriptClass); };
    if (scriptAsset != nullptr && scripting != nullptr)
    {
        int code = scripting->GetScriptAssetValidity(scriptAsset);
        if (code != 0)
            return Fail(error, ScriptValidityMessage(*scriptAsset, code));
    }
    if (scriptClass == nullptr)
        return true;

    // This may be a parent of the class being added, in which case two different classes derived
    // from it exclude each other.
    ScriptingClass* single =
        scripting != nullptr ? scripting->GetParentTypeDisallowingMultipleInclusion(scriptClass) : nullptr;
    if (single != nullptr)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* existing = gameObject.GetComponentPtrAtIndex(i);
            // The class id is tested before the managed class is fetched, so engine components are
            // passed over along with empty slots.
            if (existing == nullptr || !IsScriptBehaviourClass(gameObject.GetComponentClassIDAtIndex(i)))
                continue;
            ScriptingClass* existingClass = ManagedClassOf(*existing);
            if (!IsSubclassOf(existingClass, single))
                continue;
            // If Base allows one per game object and DerivedB is attached, adding DerivedA is
            // refused with the longer text, which names DerivedB as the obstacle and Base as the
            // limit. If Base itself is attached, both names would be the same, so the short text
            // is enough.
            if (existingClass == single)
                return Fail(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                          scriptName(), gameObject.GetName(), ManagedClassName(existingClass)));
            return Fail(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!\nA "
                                      "GameObject can only contain one '%s' component",
                                      scriptName(), gameObject.GetName(), ManagedClassName(existingClass),
                                      ManagedClassName(single)));
        }
    }

    if (scripting == nullptr)
        return true;
    dynamic_array<ScriptingClass*> required(kMemTempAlloc);
    scripting->GetRequiredComponents(scriptClass, required);
    for (ScriptingClass* type : required)
    {
        bool present = false;
        // The class being checked is already in beingAdded, so a script that requires itself or
        // its own base is satisfied here. This also ends cycles: if A requires B and B requires A,
        // B finds A pending, and toAdd becomes B, A.
        for (const PendingComponent& entry : beingAdded)
        {
            // An entry without a script class is an engine component, so it is compared through
            // the managed class of its class id.
            ScriptingClass* entryClass =
                entry.scriptClass != nullptr ? entry.scriptClass : scripting->GetCommonClass(entry.classID);
            present = present || IsSubclassOf(entryClass, type);
        }
        for (int i = 0; i < gameObject.GetComponentCount() && !present; ++i)
        {
            if (Component* existing = gameObject.GetComponentPtrAtIndex(i))
                present = IsSubclassOf(ManagedClassOf(*existing), type);
        }
        if (present)
            continue;

        const char* space = scripting->GetClassNamespace(type);
        int engineClassID = Object::StringToClassID(ManagedClassName(type));
        int requiredClassID;
        ScriptingClass* requiredScriptClass = nullptr;
        // The name alone is not enough: a user's script class may share its name with an engine
        // component. It is taken as the engine class only if the namespace matches too, ignoring
        // case, and the class found is a component.
        if (space != nullptr && strcasecmp(space, "VantuEngine") == 0 && engineClassID != -1 &&
            Object::IsDerivedFrom(engineClassID, ClassID(Component)))
            requiredClassID = engineClassID;
        else
        {
            // A required type that is neither an engine component nor backed by a script asset is
            // passed over; it does not refuse the request.
            if (ScriptAssetOf(type) == nullptr)
                continue;
            requiredClassID = ClassID(ScriptBehaviour);
            requiredScriptClass = type;
        }
        // CanSupplyRequirement goes first because its message lists the concrete classes to choose
        // from. CanAddComponent would also refuse an abstract class, but with a text about the
        // class itself.
        if (!CanSupplyRequirement(gameObject, requiredClassID, error) ||
            !CanAddComponent(gameObject, requiredClassID, requiredScriptClass, toAdd, beingAdded, error))
            return false;
    }
    return true;
}

// The caller owns the va_list and must end it. Null comes back only when the game object cannot be
// produced; a component that fails is logged and the object is still returned without it.
GameObject* CreateGameObjectV(const char* name, bool activate, int hideFlags, bool setHideFlags,
                              const char* componentName, va_list names)
{
    Object* produced = Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault);
    if (produced == nullptr)
        return nullptr;
    GameObject* gameObject = static_cast<GameObject*>(produced);
    if (setHideFlags)
        gameObject->SetHideFlags(hideFlags);
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->OnAfterLoad(kAfterLoadCreatedAtRuntime);
    // Activation comes before the components are added, so with activate set they are attached to
    // an object that is already active.
    if (activate)
        gameObject->Activate();

    dynamic_array<const char*> classNames(kMemTempAlloc);
    // The arguments are read until a null pointer, so a call that leaves out the final nullptr
    // reads past its arguments. A null componentName means an empty list, and no further argument
    // is read.
    for (const char* next = componentName; next != nullptr; next = va_arg(names, const char*))
        classNames.push_back(next);
    // AddComponentsByName has no count and stops only at this null.
    classNames.push_back(nullptr);
    AddComponentsByName(*gameObject, classNames.data());
    return gameObject;
}
}  // namespace

// Calls itself for each missing requirement, directly or through CanAddScriptBehaviour. After a
// refusal both lists may hold entries from the part that passed, so the caller must drop them and
// not build from toAdd.
bool CanAddComponent(GameObject& gameObject, int classID, ScriptingClass* scriptClass, PendingComponentList& toAdd,
                     PendingComponentList& beingAdded, std::string* error)
{
    if (gameObject.IsDestroying())
        return Fail(error, "Can't add component to object that is being destroyed.");
    if (!Object::IsDerivedFrom(classID, ClassID(Component)))
        return Fail(error,
                    Format("Can't add component because '%s' is not derived from Component.", ClassName(classID)));
    if (Component* existing = gameObject.FindConflictingComponent(classID))
        return Fail(
            error,
            Format("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                   ClassName(classID), gameObject.GetName(), existing->GetClassName()));
    const dynamic_array<int>& conflicts = GetConflictingComponents(classID);
    // Pending components are not attached yet, so the search of the game object above cannot see
    // them. If A requires B and C, and C conflicts with B, this loop is what refuses C.
    for (const PendingComponent& entry : beingAdded)
    {
        for (int conflict : conflicts)
        {
            if (Object::IsDerivedFrom(entry.classID, conflict))
                return Fail(error, Format("Can't add component '%s' to %s because it conflicts with the '%s' derived "
                                          "component!",
                                          ClassName(classID), gameObject.GetName(), ClassName(entry.classID)));
        }
    }
    if (!AllowsMultipleInclusion(classID) && gameObject.CountDerivedComponents(classID) > 0)
        return Fail(error, Format("Can't add component '%s' to %s because such a component is already added to the "
                                  "game object!",
                                  ClassName(classID), gameObject.GetName()));
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & 8) != 0)
        return Fail(error, Format("Can't add component '%s' to %s because the game object is a generated prefab and "
                                  "can only be modified through an AssetPostprocessor.",
                                  ClassName(classID), gameObject.GetName()));
    if (IsAbstractClass(classID))
        return Fail(error, Format("Cannot add component of type '%s' because it is abstract. Add component of type "
                                  "that is derived from '%s' instead.",
                                  ClassName(classID), ClassName(classID)));

    // The entry must go in before its requirements are examined, otherwise two classes that
    // require each other would recurse without end.
    beingAdded.push_back(PendingComponent{classID, scriptClass});
    for (int requirement : GetRequiredComponentClasses(classID))
    {
        // A component of a derived class meets the requirement, whether it is already attached or
        // pending in this request.
        if (gameObject.GetComponentDerivedFrom(requirement) != nullptr ||
            AnyPendingDerivesFrom(beingAdded, requirement))
            continue;
        if (!CanSupplyRequirement(gameObject, requirement, error) ||
            !CanAddComponent(gameObject, requirement, nullptr, toAdd, beingAdded, error))
            return false;
    }
    if (classID == ClassID(ScriptBehaviour) &&
        !CanAddScriptBehaviour(gameObject, scriptClass, toAdd, beingAdded, error))
        return false;
    // Appended only after its requirements, which gives the build order. If A requires B and B
    // requires C, beingAdded reads A, B, C while toAdd reads C, B, A.
    toAdd.push_back(PendingComponent{classID, scriptClass});
    return true;
}

Component* AddComponent(GameObject& gameObject, int classID, ScriptingClass* scriptClass, std::string* error)
{
    // The checks take long enough to hide most of the table's miss on the
    // new component's id.
    Object::PrefetchNextRuntimeSlot();
    PendingComponentList toAdd;
    PendingComponentList beingAdded;
    // Nothing has been attached at this point, so a refusal anywhere in the chain leaves the game
    // object as it was.
    if (!CanAddComponent(gameObject, classID, scriptClass, toAdd, beingAdded, error))
        return nullptr;
    Component* added = nullptr;
    for (const PendingComponent& entry : toAdd)
    {
        // Each step gets its own string because a failure replaces the text it is given. Appending
        // keeps the messages of earlier steps, and a failed step does not stop the ones after it.
        std::string stepError;
        added = AddComponentUnchecked(gameObject, entry.classID, entry.scriptClass, ScriptAssetOf(entry.scriptClass),
                                      &stepError);
        if (error != nullptr)
            *error += stepError;
    }
    // The requested component is the last entry of toAdd, so the result of the last pass is the
    // one to return. It can be non-null while error holds text from a requirement that failed to
    // build.
    return added;
}

Component* AddComponentUnchecked(GameObject& gameObject, int classID, ScriptingClass* scriptClass, Object* scriptAsset,
                                 std::string* error)
{
    // Only a second plain Transform is refused here; a RectTransform goes on and is dealt with by
    // EnsureSingleTransform below.
    if (classID == ClassID(Transform) && gameObject.GetComponentExactClassID(ClassID(Transform)) != nullptr)
    {
        Fail(error, Format("Can't add a %s component because one is already added.", ClassName(ClassID(Transform))));
        return nullptr;
    }
    // Attaching an object that is no component would break every walk of the list.
    if (!Object::IsDerivedFrom(classID, ClassID(Component)))
    {
        Fail(error, Format("Can't add component because '%s' is not derived from Component.", ClassName(classID)));
        return nullptr;
    }
    Object* produced = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (produced == nullptr)
    {
        Fail(error, Format("Can't add component because the component '%s' can't be produced.", ClassName(classID)));
        return nullptr;
    }
    // The cast is valid because the class id was checked to derive from Component before the
    // object was produced.
    Component* component = static_cast<Component*>(produced);
    // Read now because the component may no longer exist after SetScript, and the check that
    // follows needs its id without touching it.
    const int instanceID = component->GetInstanceID();
    component->Reset();
    gameObject.AddComponentInternal(component);

    if (IsScriptBehaviourClass(classID))
    {
        // Must be read before SetScript runs, so that the check afterwards compares against the
        // state from before any script code.
        const uint32_t destroyCount = GetObjectDestroyCount();
        // The class is passed only when there is no asset, so the two are never given together.
        if (IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>())
            scripting->SetScript(component, scriptAsset, scriptAsset != nullptr ? nullptr : scriptClass);
        // The script's own code may have destroyed it.
        if (!IsObjectStillListed(instanceID, component, destroyCount))
            return nullptr;
    }

    // The earlier Reset ran before the component was attached and before a behaviour had its
    // script; this one runs with both in place.
    component->Reset();
    component->PostReset();
    if (classID == ClassID(Transform) || classID == ClassID(RectTransform))
        gameObject.EnsureSingleTransform(classID == ClassID(Transform), true);
    component->OnAfterLoad(kAfterLoadCreatedAtRuntime);
    return component;
}

// className must not be null, since it is compared at once. Engine classes are tried first, so an
// engine component wins over a script of the same name.
Component* AddComponentByName(GameObject& gameObject, const char* className, std::string* error)
{
    // 12 is the length of "VantuEngine." with its dot, so "VantuEngine.Light" is looked up as
    // "Light".
    if (std::strncmp(className, "VantuEngine.", 12) == 0)
        className += 12;
    int classID = Object::StringToClassID(className);
    // An engine class that is not a component does not end the search, because a script may still
    // carry that name.
    if (classID != -1 && Object::IsDerivedFrom(classID, ClassID(Component)))
        return AddComponent(gameObject, classID, nullptr, error);

    IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>();
    Object* scriptAsset = scripting != nullptr ? scripting->FindScriptAssetByName(className) : nullptr;
    if (scriptAsset != nullptr)
    {
        ScriptingClass* scriptClass = scripting->GetScriptAssetClass(scriptAsset);
        return AddComponent(gameObject, ClassID(ScriptBehaviour), scriptClass, error);
    }
    // The first lookup's result picks the message: -1 means no engine class has the name,
    // otherwise one exists but is no component.
    if (classID == -1)
        Fail(error, Format("Can't add component because class '%s' doesn't exist!", className));
    else
        Fail(error, Format("Can't add component because '%s' is not derived from Component.", className));
    return nullptr;
}

void AddComponentsByName(GameObject& gameObject, const char* const* classNames)
{
    for (; *classNames != nullptr; ++classNames)
    {
        // A new string for each name keeps one failure from being logged again with the next, and
        // a failed name does not stop the rest.
        std::string error;
        AddComponentByName(gameObject, *classNames, &error);
        if (!error.empty())
            ErrorString(error);
    }
}

GameObject* CreateGameObject(const char* name, const char* componentName, ...)
{
    va_list names;
    va_start(names, componentName);
    // With setHideFlags false, the 0 is a placeholder and the new object's hide flags are left
    // untouched.
    GameObject* gameObject = CreateGameObjectV(name, true, 0, false, componentName, names);
    va_end(names);
    return gameObject;
}

GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags, const char* componentName,
                                          ...)
{
    va_list names;
    va_start(names, componentName);
    // Here the flags are set even when they are 0, and before the object is reset, named and given
    // its components.
    GameObject* gameObject = CreateGameObjectV(name, activate, hideFlags, true, componentName, names);
    va_end(names);
    return gameObject;
}

Component* AddComponentFromScript(GameObject& gameObject, ScriptingClass* scriptClass)
{
    if (scriptClass == nullptr)
    {
        WarningString("AddComponent asking for invalid type");
        return nullptr;
    }
    IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>();
    // Adding a component can run script code that destroys the game object, so its id is kept for
    // the log call at the end.
    const int gameObjectID = gameObject.GetInstanceID();
    std::string error;
    Component* added;
    ScriptingClass* behaviourClass =
        scripting != nullptr ? scripting->GetCommonClass(ClassID(ScriptBehaviour)) : nullptr;
    if (IsSubclassOf(scriptClass, behaviourClass))
    {
        // The returned asset is not used here, because AddComponent looks it up again by class
        // when it checks and builds the behaviour.
        if (ScriptAssetOf(scriptClass) == nullptr && scripting != nullptr)
            scripting->CreateScriptAsset(scriptClass);
        added = AddComponent(gameObject, ClassID(ScriptBehaviour), scriptClass, &error);
    }
    else
    {
        const char* name = ManagedClassName(scriptClass);
        // A class that exists but is no component passes this lookup and is refused inside
        // AddComponent, whose text is logged below.
        int classID = Object::StringToClassID(name);
        if (classID == -1)
        {
            WarningString(Format("AddComponent asking for \"%s\" which is not a Vantu engine type.", name));
            return nullptr;
        }
        added = AddComponent(gameObject, classID, nullptr, &error);
    }
    // The id is looked up again in place of using the reference, and 0 is logged when the object
    // is gone. Text left by a failed requirement is not logged if the requested component was
    // added.
    if (added == nullptr)
        LogStringObject(error, Object::IDToPointer(gameObjectID) != nullptr ? gameObjectID : 0);
    return added;
}

GameObject* CreateGameObjectFromScript(const char* name)
{
    // The closing nullptr ends the name list, so Transform is the only component requested.
    return CreateGameObject(name != nullptr ? name : "New Game Object", "Transform", nullptr);
}
