#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class Object;
namespace Vantu
{
class GameObject;
}

// Where engine objects and script objects meet: component queries, finding
// objects of a type, destroying objects and creating scriptable objects for
// script code, the wrappers of objects by instance id, method searches, and
// attaching foreign threads to the script runtime.

// A component search of the scripting API.
struct GetComponentsQuery
{
    Vantu::GameObject* gameObject = nullptr;
    // A managed System.Type.
    ScriptingObject* type = nullptr;
    // A managed List<T> to fill, or null for an array result.
    ScriptingObject* resultList = nullptr;
    bool recursive = false;
    bool singleResult = false;
    bool includeInactive = false;
    // 0 down into the children, 1 up through the parents.
    int32_t direction = 0;
    bool useSearchTypeAsArrayElementClass = false;
};

// The first match's wrapper (single result), a new array of the matches'
// wrappers, or null after filling the list. A null type raises
// System.ArgumentException "Type cannot be null." into the calling script.
ScriptingObject* GetComponentsImplementation(const GetComponentsQuery& query);
ScriptingObject* GetComponentFastPath(Vantu::GameObject& gameObject, ScriptingObject* type);
// The first component of the type on the game object itself, inactive or
// not, through the full search (script classes and interfaces included).
ScriptingObject* GetFirstComponentOfType(Vantu::GameObject* gameObject, ScriptingObject* type);
// Live objects of the type in ascending instance id, as an array of the
// type; null after logging for a type that is not an engine object.
ScriptingArray* FindObjectsOfTypeImplementation(ScriptingObject* type);
void DestroyObjectFromScript(int instanceID, float delay);
void DestroyImmediateFromScript(Object* object, bool allowDestroyingAssets);

ScriptingObject* CreateScriptableObjectFromType(ScriptingObject* type);
ScriptingObject* CreateScriptableObjectByName(const char* className);
// The managed ScriptableObject constructor: an object made with new in
// script code gets its native object (after a warning).
void CreateScriptableObjectForManagedObject(ScriptingObject* self);
void InitializeCreatedObject(Object* object);

// 0 gives null. With onlyLoaded, nothing is loaded: the live object, else the
// one the persistent manager already produced.
ScriptingObject* ScriptingObjectForInstanceID(int instanceID, bool onlyLoaded);
// The same for a reference read from stored data into a field (or array) of
// fieldClass, with onlyLoaded when the read's transfer options are not 0: an
// object whose class does not derive from it (damaged or hostile data) gives
// null, with a warning naming the field. Read from a file, a reference to an
// object of the batch not yet read produces that object, as a native
// reference does.
ScriptingObject* ScriptingObjectForStoredReference(int instanceID, uint32_t transferOptions, ScriptingClass* fieldClass,
                                                   const char* fieldName);

// Flags are ScriptingMethodSearchFlags.
bool ScriptingMethodMatchesFlags(int flags, bool isInstance, int parameterCount);
ScriptingMethod FindScriptingMethod(ScriptingClass* klass, const char* name, int flags);
// The engine class id of exactly this managed class; -1 when it has none.
int ScriptingClassToExactClassID(ScriptingClass* klass);
// The engine class id the managed class stands for, walking its bases; -1 when none.
int ScriptingClassToClassID(ScriptingClass* klass);

// At most four threads other than the main thread are attached at a time;
// a thread that is already attached nests. Null when no slot is free.
ScriptingThread* ScriptingThreadAttach(ScriptingDomain* domain);
// False when the calling thread has no slot.
bool ScriptingThreadDetach();

// Around a callback that may run on a foreign thread: attaches the thread
// when it is not the main thread. When every slot is taken the callback
// must skip its managed code (logged once) rather than call in unattached.
class ScopedScriptingThreadAttach
{
public:
    ScopedScriptingThreadAttach();
    ~ScopedScriptingThreadAttach();
    ScopedScriptingThreadAttach(const ScopedScriptingThreadAttach&) = delete;
    ScopedScriptingThreadAttach& operator=(const ScopedScriptingThreadAttach&) = delete;

    bool CanRunManagedCode() const { return m_CanRun; }

private:
    bool m_CanRun;
    bool m_Attached;
};
