/*
 * Answers the object code's questions about script behaviours and script assets, and gives a
 * behaviour its script. A hook that takes an engine object first casts it through a checked
 * helper, so an object of another class gets a neutral answer or no action. Lookups by class or
 * name go to the script manager and return null while there is none. Questions about a class's
 * attributes end in one shared lookup, which runs managed code once per class when that succeeds
 * and then serves the kept answer. Installing publishes one static object under both interfaces,
 * together with the related converters and bindings.
 */
#include "Runtime/Mono/ScriptingComponentHooks.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "Runtime/GameObjects/IScriptingComponents.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptBehaviourPropertyBinding.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptStateMachineBehaviours.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingCollision.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Serialize/IScriptBinding.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// The class check is what makes the static_cast valid. Null and objects of any other class come
// back as null, so callers test only the result.
ScriptBehaviour* AsBehaviour(Object* object)
{
    if (object == nullptr || !object->IsDerivedFromClassID(ClassID(ScriptBehaviour)))
        return nullptr;
    return static_cast<ScriptBehaviour*>(object);
}

ScriptAsset* AsScript(Object* object)
{
    if (object == nullptr || !object->IsDerivedFromClassID(ClassID(ScriptAsset)))
        return nullptr;
    return static_cast<ScriptAsset*>(object);
}

// One object serves both interfaces. Its only state is the attribute map with its mutex; the other
// answers are fetched anew on each call.
class ScriptingComponentHooks final : public IScriptingComponents, public IScriptBinding
{
public:
    ScriptingClass* GetBehaviourClass(Object* behaviour) override
    {
        ScriptBehaviour* script = AsBehaviour(behaviour);
        return script != nullptr ? script->GetClass() : nullptr;
    }
    const char* GetBehaviourClassName(Object* behaviour) override
    {
        ScriptingClass* klass = GetBehaviourClass(behaviour);
        return klass != nullptr ? ScriptingClassGetName(klass) : "";
    }
    bool IsDestroying(Object* behaviour) override
    {
        ScriptBehaviour* script = AsBehaviour(behaviour);
        return script != nullptr && script->IsDestroying();
    }
    // A script asset takes precedence over the class and is handed on by instance id. The class is
    // used only when no asset is given, so a caller passing both gets the asset's script.
    void SetScript(Object* behaviour, Object* scriptAsset, ScriptingClass* scriptClass) override
    {
        ScriptBehaviour* script = AsBehaviour(behaviour);
        if (script == nullptr)
            return;
        if (scriptAsset != nullptr)
            script->SetScript(scriptAsset->GetInstanceID());
        else
            script->SetScriptClass(scriptClass);
    }
    // Both objects must be script behaviours; otherwise the clone is left as it was.
    void SetClonedScript(Object* clone, Object* source) override
    {
        ScriptBehaviour* target = AsBehaviour(clone);
        ScriptBehaviour* from = AsBehaviour(source);
        if (target != nullptr && from != nullptr)
            target->CopyScriptFrom(*from);
    }
    Object* FindScriptAssetByClass(ScriptingClass* scriptClass) override
    {
        ScriptManager* manager = GetScriptManagerPtr();
        return manager != nullptr ? manager->FindScriptByClass(scriptClass) : nullptr;
    }
    Object* FindScriptAssetByName(const char* className) override
    {
        ScriptManager* manager = GetScriptManagerPtr();
        return manager != nullptr ? manager->FindScriptByClassName(className) : nullptr;
    }
    Object* CreateScriptAsset(ScriptingClass* scriptClass) override { return ScriptAsset::CreateForClass(scriptClass); }
    ScriptingClass* GetScriptAssetClass(Object* scriptAsset) override
    {
        ScriptAsset* script = AsScript(scriptAsset);
        return script != nullptr ? script->GetScriptClass() : nullptr;
    }
    // A usable behaviour script is reported as 0 and any other kind as its own value. An object
    // that is no script asset, null included, reads as not initialized, so 0 is never given for it
    // by mistake.
    int GetScriptAssetValidity(Object* scriptAsset) override
    {
        ScriptAsset* script = AsScript(scriptAsset);
        if (script == nullptr)
            return kScriptKindNotInitialized;
        int kind = script->GetScriptKind();
        return kind == kScriptKindBehaviour ? 0 : kind;
    }
    bool IsEditorScript(Object* scriptAsset) override
    {
        ScriptAsset* script = AsScript(scriptAsset);
        return script != nullptr && script->IsEditorScript();
    }
    // A class counts as a subclass of itself here, which the explicit comparison ensures whatever
    // the runtime's own test says. A null class is a subclass of nothing.
    bool IsSubclassOf(ScriptingClass* scriptClass, ScriptingClass* base) override
    {
        return scriptClass != nullptr && (scriptClass == base || ScriptingClassIsSubclassOf(scriptClass, base));
    }
    const char* GetClassName(ScriptingClass* scriptClass) override { return ScriptingClassGetName(scriptClass); }
    const char* GetClassNamespace(ScriptingClass* scriptClass) override
    {
        return ScriptingClassGetNamespace(scriptClass);
    }
    ScriptingClass* GetCommonClass(int classID) override
    {
        ScriptManager* manager = GetScriptManagerPtr();
        return manager != nullptr ? manager->GetCommonClass(classID) : nullptr;
    }
    // Null means either that no parent forbids a second copy or that the attributes could not be
    // read; the two cases look the same to the caller.
    ScriptingClass* GetParentTypeDisallowingMultipleInclusion(ScriptingClass* scriptClass) override
    {
        const ClassAttributes* attributes = FindAttributes(scriptClass);
        return attributes != nullptr ? attributes->disallowingParent : nullptr;
    }
    // Appends to the list without clearing it, so entries already there stay. When the attributes
    // cannot be read nothing is added.
    void GetRequiredComponents(ScriptingClass* scriptClass, dynamic_array<ScriptingClass*>& required) override
    {
        if (const ClassAttributes* attributes = FindAttributes(scriptClass))
        {
            for (ScriptingClass* klass : attributes->required)
                required.push_back(klass);
        }
    }
    // The message goes in as an argument of "%s", so a percent sign in it is printed and not taken
    // as a format. The next method does the same.
    void RaiseNullReferenceException(const char* message) override { RaiseNullReferenceExceptionFormat("%s", message); }
    void RaiseException(const char* message) override { RaiseVantuException("%s", message); }
    void SendReapplyDrivenProperties(Object* rectTransform) override
    {
        ScriptManager* manager = GetScriptManagerPtr();
        // The method is looked up with the common classes and may be absent; then there is nothing
        // to send to.
        if (manager == nullptr || manager->GetCommonClasses().sendReapplyDrivenProperties.IsNull())
            return;
        ScriptingObject* wrapper = ScriptingWrapperFor(rectTransform);
        if (wrapper == nullptr)
            return;
        ScriptingInvocation invocation(manager->GetCommonClasses().sendReapplyDrivenProperties);
        invocation.arguments.AddObject(wrapper);
        // Must be set before the call: if the managed handler throws, the exception is logged
        // against this transform and does not reach the caller.
        invocation.objectInstanceIDContextForException = rectTransform->GetInstanceID();
        invocation.InvokeNoOut();
    }

    // A behaviour read from a file takes its script's class before its data.
    // One produced before its script was read keeps the script's id, so that
    // a reference read in the meantime binds it once the script is read.
    void BindScript(Object* behaviour, int32_t scriptInstanceID, Object* scriptAsset) override
    {
        ScriptBehaviour* script = AsBehaviour(behaviour);
        ScriptAsset* asset = AsScript(scriptAsset);
        // An id without an asset is enough to bind, since the script may be read later. With
        // neither, the behaviour is left untouched. An asset of the wrong class has already become
        // null in the cast and counts as missing.
        if (script != nullptr && (asset != nullptr || scriptInstanceID != 0))
            script->BindLoadedScript(scriptInstanceID, asset);
    }

private:
    // What a class's attributes say about adding it. Every component added
    // at run time asks; the attributes are read in managed code, which makes
    // new attribute objects each time, so the answers are kept by class
    // (assemblies are never unloaded).
    struct ClassAttributes
    {
        // Null when no class in the hierarchy forbids a second copy.
        ScriptingClass* disallowingParent = nullptr;
        std::vector<ScriptingClass*> required;
    };

    // Looks in three places, cheapest first: this thread's last answer, the shared map, then
    // managed code. For a new class the first ask runs both managed calls and fills the map, the
    // second finds it there and sets the thread's last answer, and the third returns at the first
    // comparison. Null means no answer could be had, and that is not kept, so a later ask tries
    // again.
    const ClassAttributes* FindAttributes(ScriptingClass* scriptClass)
    {
        ScriptManager* manager = GetScriptManagerPtr();
        if (manager == nullptr || scriptClass == nullptr)
            return nullptr;
        const CommonScriptingClasses& common = manager->GetCommonClasses();
        if (common.getParentTypeDisallowingMultipleInclusion.IsNull() || common.getRequiredComponents.IsNull())
            return nullptr;
        // Checks ask twice an add, and adds come in runs of one class: the
        // last answer of this thread is kept too (kept answers never move).
        static thread_local ScriptingClass* t_LastClass = nullptr;
        static thread_local const ClassAttributes* t_LastAttributes = nullptr;
        // The initial null never matches, because a null class has returned above. Pointer and
        // class are set together below, so a match has its attributes.
        if (t_LastClass == scriptClass)
            return t_LastAttributes;
        {
            ScopedMutexLock lock(m_AttributesMutex);
            // Pointers to the map's entries are handed out and used after the lock is released.
            // That holds because unordered_map does not move its elements when it grows, and
            // entries are never erased or changed once added.
            AttributesByClass::iterator found = m_Attributes.find(scriptClass);
            if (found != m_Attributes.end())
            {
                t_LastClass = scriptClass;
                t_LastAttributes = &found->second;
                return t_LastAttributes;
            }
        }

        // Read outside the lock: an attribute's constructor is script code.
        ClassAttributes attributes;
        ScriptingException* exception = nullptr;
        ScriptingInvocation parent(common.getParentTypeDisallowingMultipleInclusion);
        parent.arguments.AddObject(ScriptingClassGetSystemType(scriptClass));
        ScriptingObject* type = parent.Invoke(&exception);
        // A throw in either call gives up before anything is stored, so a half-read answer never
        // enters the map. The invocation has logged the exception by then.
        if (exception != nullptr)
            return nullptr;
        attributes.disallowingParent = type != nullptr ? ScriptingClassFromSystemType(type) : nullptr;
        ScriptingInvocation required(common.getRequiredComponents);
        required.arguments.AddObject(ScriptingClassGetSystemType(scriptClass));
        ScriptingArray* types = reinterpret_cast<ScriptingArray*>(required.Invoke(&exception));
        if (exception != nullptr)
            return nullptr;
        for (uint32_t i = 0; i < GetScriptingArrayLength(types); ++i)
        {
            // Types that have no scripting class are skipped, so the kept list holds no null.
            if (ScriptingClass* klass = ScriptingClassFromSystemType(GetScriptingArrayObjectElement(types, i)))
                attributes.required.push_back(klass);
        }
        ScopedMutexLock lock(m_AttributesMutex);
        // Two threads may have read the same class at once. emplace then keeps the entry that came
        // first and drops this one, so pointers already handed out stay valid and both threads get
        // the same entry.
        return &m_Attributes.emplace(scriptClass, std::move(attributes)).first->second;
    }

    typedef std::unordered_map<ScriptingClass*, ClassAttributes> AttributesByClass;
    Mutex m_AttributesMutex;
    AttributesByClass m_Attributes;
};

ScriptingComponentHooks s_Hooks;
}  // namespace

// Both interfaces must be cleared with this same object, as the removal below does.
void InstallScriptingComponentHooks()
{
    SetModuleInterface<IScriptingComponents>(&s_Hooks);
    SetModuleInterface<IScriptBinding>(&s_Hooks);
    InstallStateMachineBehaviourInvoker();
    InstallScriptCollisionConverter();
    RegisterScriptBehaviourPropertyBinding();
}

void RemoveScriptingComponentHooks()
{
    ClearModuleInterface<IScriptingComponents>(&s_Hooks);
    ClearModuleInterface<IScriptBinding>(&s_Hooks);
    RemoveStateMachineBehaviourInvoker();
    RemoveScriptCollisionConverter();
}
