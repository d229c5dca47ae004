#pragma once

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"

// A managed class; its layout belongs to the script runtime.
struct ScriptingClass;

// What adding, destroying, cloning and describing components need of the
// script runtime and the scripting API: script assets and managed classes of
// script behaviours, the component attributes of script classes, and raising
// exceptions into the calling script. Implemented by the script runtime
// (Runtime/Mono), which registers it in the module interface registry when it
// starts. Without it script behaviours have no class and no script, no script
// asset exists, no script class is checked or requires anything, and an
// exception meant for a script is logged as an error instead.
class IScriptingComponents
{
public:
    // The managed class of a script behaviour's instance; null without one.
    virtual ScriptingClass* GetBehaviourClass(Object* behaviour) = 0;
    // The script class name of a behaviour, for descriptions.
    virtual const char* GetBehaviourClassName(Object* behaviour) = 0;
    // Set while the behaviour runs its destruction callbacks.
    virtual bool IsDestroying(Object* behaviour) = 0;
    // A new behaviour takes the script asset when one is given, else the
    // script asset of the class.
    virtual void SetScript(Object* behaviour, Object* scriptAsset, ScriptingClass* scriptClass) = 0;
    // A cloned behaviour takes the script of its source.
    virtual void SetClonedScript(Object* clone, Object* source) = 0;

    // Script assets: by managed class, by class name, made for a class.
    virtual Object* FindScriptAssetByClass(ScriptingClass* scriptClass) = 0;
    virtual Object* FindScriptAssetByName(const char* className) = 0;
    virtual Object* CreateScriptAsset(ScriptingClass* scriptClass) = 0;
    // The class a script asset names; null when not compiled.
    virtual ScriptingClass* GetScriptAssetClass(Object* scriptAsset) = 0;
    // 0 valid, -1 no class information, -3 file and class names differ, -4
    // abstract, -5 interface, -6 generic, other values: not a behaviour class.
    virtual int GetScriptAssetValidity(Object* scriptAsset) = 0;
    virtual bool IsEditorScript(Object* scriptAsset) = 0;

    // Managed classes.
    // True when the class is the base or derives from (or implements) it.
    virtual bool IsSubclassOf(ScriptingClass* scriptClass, ScriptingClass* base) = 0;
    virtual const char* GetClassName(ScriptingClass* scriptClass) = 0;
    virtual const char* GetClassNamespace(ScriptingClass* scriptClass) = 0;
    // The managed class of an engine class id.
    virtual ScriptingClass* GetCommonClass(int classID) = 0;
    // The component attributes of the scripting API.
    virtual ScriptingClass* GetParentTypeDisallowingMultipleInclusion(ScriptingClass* scriptClass) = 0;
    virtual void GetRequiredComponents(ScriptingClass* scriptClass, dynamic_array<ScriptingClass*>& required) = 0;

    // Raise an exception into the calling script.
    virtual void RaiseNullReferenceException(const char* message) = 0;
    virtual void RaiseException(const char* message) = 0;

    // Calls the scripting API's "SendReapplyDrivenProperties" with the rect
    // transform's wrapper; an exception is logged there.
    virtual void SendReapplyDrivenProperties(Object* rectTransform) = 0;

protected:
    ~IScriptingComponents() = default;
};
