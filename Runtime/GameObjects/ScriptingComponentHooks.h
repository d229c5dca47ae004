#pragma once

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"

// A managed class; its layout belongs to the script runtime.
struct ScriptingClass;

// What adding, destroying, cloning and describing components need of the
// script runtime and the scripting API: script assets and managed classes of
// script behaviours, the component attributes of script classes, and raising
// exceptions into the calling script. The script runtime installs its
// functions when it starts; until then no function is set, script behaviours
// have no class and no script asset exists.
struct ScriptingComponentHooks
{
    // The managed class of a script behaviour's instance; null without one.
    ScriptingClass* (*getBehaviourClass)(Object* behaviour);
    // The script class name of a behaviour, for descriptions.
    const char* (*getBehaviourClassName)(Object* behaviour);
    // Set while the behaviour runs its destruction callbacks.
    bool (*isDestroying)(Object* behaviour);
    // A new behaviour takes the script asset when one is given, else the
    // script asset of the class.
    void (*setScript)(Object* behaviour, Object* scriptAsset, ScriptingClass* scriptClass);
    // A cloned behaviour takes the script of its source.
    void (*setClonedScript)(Object* clone, Object* source);

    // Script assets: by managed class, by class name, made for a class.
    Object* (*findScriptAssetByClass)(ScriptingClass* scriptClass);
    Object* (*findScriptAssetByName)(const char* className);
    Object* (*createScriptAsset)(ScriptingClass* scriptClass);
    // The class a script asset names; null when not compiled.
    ScriptingClass* (*getScriptAssetClass)(Object* scriptAsset);
    // 0 valid, -1 no class information, -3 file and class names differ, -4
    // abstract, -5 interface, -6 generic, other values: not a behaviour class.
    int (*getScriptAssetValidity)(Object* scriptAsset);
    bool (*isEditorScript)(Object* scriptAsset);

    // Managed classes.
    // True when the class is the base or derives from (or implements) it.
    bool (*isSubclassOf)(ScriptingClass* scriptClass, ScriptingClass* base);
    const char* (*getClassName)(ScriptingClass* scriptClass);
    const char* (*getClassNamespace)(ScriptingClass* scriptClass);
    // The managed class of an engine class id.
    ScriptingClass* (*getCommonClass)(int classID);
    // The component attributes of the scripting API.
    ScriptingClass* (*getParentTypeDisallowingMultipleInclusion)(ScriptingClass* scriptClass);
    void (*getRequiredComponents)(ScriptingClass* scriptClass, dynamic_array<ScriptingClass*>& required);

    // Raise an exception into the calling script.
    void (*raiseNullReferenceException)(const char* message);
    void (*raiseException)(const char* message);

    // Calls the scripting API's "SendReapplyDrivenProperties" with the rect
    // transform's wrapper; an exception is logged there.
    void (*sendReapplyDrivenProperties)(Object* rectTransform);
};

// Installs the hooks; null restores the state without a script runtime.
void SetScriptingComponentHooks(const ScriptingComponentHooks* hooks);
// The installed hooks; every function is null while none are installed.
const ScriptingComponentHooks& GetScriptingComponentHooks();
