/*
 * Binds a native behaviour to an instance of its script class and runs that instance's methods
 * when the engine asks: life cycle, updates, messages, GUI passes, image filters and coroutines.
 * SetScript, SetScriptClass and the loading paths end in RebuildScriptInstance, which takes the
 * class's shared ScriptAssetCache record and attaches a script object; GetMethod then reads
 * methods from that record. AddToManager joins the lists of the methods the class has and runs
 * Awake and OnEnable, and RemoveFromManager undoes it. Script code may destroy the behaviour
 * during a call, so callers keep the script object in a local and test it with
 * IsScriptInstanceBound before touching members again. Calls prefer a native entry on the main
 * thread and fall back to the runtime invoke.
 */
#include "Runtime/Mono/ScriptBehaviour.h"

#include <cstring>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptBehaviourPropertyBinding.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Startup/IPhysics2D.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Startup/PhysicsCollision.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// CameraOf compares this through IsDerivedFrom, so a component of a derived class matches as well.
const int kCameraClassID = 20;
// Start waits for the first delayed-call pass of mask 1, 2 or 4 after the
// current one: its delay lies in the past, and the pass counter keeps it out
// of the pass that is running.
const int kStartMode = 7;
const float kStartDelay = -10.0f;
// A mask of the same kind as kStartMode: 3 is 1 + 2, so a pass of mask 4 does not serve these
// calls, whereas Start with 7 = 1 + 2 + 4 takes whichever pass comes first.
const int kInvokeMode = 3;
// Both are compared with the event type the GUI host reports: DoGUI uses the first to choose
// between the short and the full begin and end of a pass, the second to tell its caller that the
// event was consumed.
const int kEventTypeLayout = 8;
const int kEventTypeUsed = 12;

// The head is made into a ring on first use, because the insert functions write through the head's
// neighbours without a null check and the walks end when they come back to the head.
ScriptListNode& RenderObjectList()
{
    static ScriptListNode head;
    if (!head.IsLinked())
        head.MakeHead();
    return head;
}

ScriptListNode& GUIList()
{
    static ScriptListNode head;
    if (!head.IsLinked())
        head.MakeHead();
    return head;
}

// Null when the table holds no such manager; callers test for it and then skip the scheduling or
// cancelling.
DelayedCallManager* DelayedCalls()
{
    return static_cast<DelayedCallManager*>(GetManagerFromTable(kDelayedCallManagerSlot));
}

// The pointer leads into the script manager, so it is fetched afresh by each user instead of being
// kept. It is null when there is no manager, and single members may be null too, which is why
// callers test both.
const CommonScriptingClasses* Common()
{
    ScriptManager* manager = GetScriptManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

bool IsActiveGameObject(const Vantu::GameObject* gameObject)
{
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// Takes the first match in component order. Entries without a component are skipped, and a null
// game object simply has no camera.
Object* CameraOf(Vantu::GameObject* gameObject)
{
    if (gameObject == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Vantu::Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component != nullptr && Object::IsDerivedFrom(gameObject->GetComponentClassIDAtIndex(i), kCameraClassID))
            return component;
    }
    return nullptr;
}

// The declared return type must be exactly IEnumerator. A method declared to return object is not
// treated as a coroutine, even if the value it hands back is an enumerator.
bool IsEnumeratorMethod(ScriptingMethod method)
{
    const CommonScriptingClasses* common = Common();
    if (method.IsNull() || common == nullptr || common->iEnumerator == nullptr)
        return false;
    ScriptingType* returnType = ScriptingMethodGetReturnType(method.method);
    return returnType != nullptr && ScriptingClassFromType(returnType) == common->iEnumerator;
}

// Null on either side gives false, so an unresolved parameter class never accepts an argument by
// accident.
bool DerivesFromOrIs(ScriptingClass* klass, ScriptingClass* parent)
{
    return klass != nullptr && parent != nullptr && (klass == parent || ScriptingClassIsSubclassOf(klass, parent));
}

// Counterpart of the allocation in InvokeDelayed, under the same memory label. It is handed to the
// delayed call together with the name, so the copy is freed by whoever drops the call.
void FreeNameCopy(void* name)
{
    VANTU_FREE(kMemScriptManager, name);
}
// The render manager's walk calls this after each camera.
void InvokeOnRenderObject(Object* behaviour)
{
    static_cast<ScriptBehaviour*>(behaviour)->CallOnRenderObject();
}

// Runs the record's constructor on a new instance of its class. On the main
// thread through the constructor's native entry, made there once per record;
// elsewhere, or where no entry could be made, through the runtime invoke.
// A thrown exception is logged with the trace the runtime invoke would give.
void RunScriptConstructor(ScriptAssetCache& record, ScriptingObject* instance)
{
    if (record.constructor.IsNull())
        return;
    ScriptingException* exception = nullptr;
    if (IsMainThread())
    {
        if (!record.constructorThunkMade)
        {
            // Set before the attempt, so a constructor for which no entry can be had is tried once
            // per record and later instances go straight to the runtime invoke.
            record.constructorThunkMade = true;
            record.constructorThunk = ScriptingMethodGetUnmanagedThunk(record.constructor);
        }
        if (record.constructorThunk != nullptr)
        {
            typedef void (*ConstructorEntry)(ScriptingObject*, ScriptingException**);
            reinterpret_cast<ConstructorEntry>(record.constructorThunk)(instance, &exception);
            // The id comes from the script object; RebuildScriptInstance has stored it there
            // before running the constructor, so the error names the right behaviour.
            if (exception != nullptr)
                LogScriptingExceptionFromNativeEntry(exception, GetInstanceIDFromScriptingWrapper(instance));
            // Returns even after an exception: the constructor has run, and going on to the invoke
            // below would run it a second time on the same object.
            return;
        }
    }
    ScriptingMethodInvokeDirect(record.constructor, instance, nullptr, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, GetInstanceIDFromScriptingWrapper(instance), std::string());
}

}  // namespace

// Script-only lists.

void ScriptListNode::Unlink()
{
    // Null neighbours mark a node that is in no list, so unlinking twice does nothing. Both
    // pointers are cleared at the end to restore that mark.
    if (m_Next == nullptr)
        return;
    m_Previous->m_Next = m_Next;
    m_Next->m_Previous = m_Previous;
    m_Previous = nullptr;
    m_Next = nullptr;
}

// Unlinks first, so a node already in this or another list is moved instead of leaving its old
// neighbours pointing at it. With head, A and a new N, the steps give N.next = A, N.prev = head,
// A.prev = N, head.next = N; head.next must be overwritten last, since the line before still needs
// it to reach A.
void ScriptListNode::InsertAtFront(ScriptListNode& head)
{
    Unlink();
    m_Next = head.m_Next;
    m_Previous = &head;
    head.m_Next->m_Previous = this;
    head.m_Next = this;
}

// Mirror of InsertAtFront. In a ring the last node is head.m_Previous, so no walk is needed: with
// head, A and a new N the order becomes head, A, N, head. With an empty ring head.m_Previous is
// the head itself and the same lines still hold.
void ScriptListNode::InsertAtBack(ScriptListNode& head)
{
    Unlink();
    m_Previous = head.m_Previous;
    m_Next = &head;
    head.m_Previous->m_Next = this;
    head.m_Previous = this;
}

// Asks the script object, not the behaviour, whether it still has a native side. That is what
// allows the question after a script call that may have destroyed the behaviour: the caller holds
// the script object in a local and needs no member to ask. Null counts as unbound.
bool IsScriptInstanceBound(ScriptingObject* instance)
{
    return instance != nullptr && GetCachedPtrFromScriptingWrapper(instance) != nullptr;
}

// Construction and destruction.

ScriptBehaviour::ScriptBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_ScriptCache(nullptr),
      m_GUIState(nullptr),
      m_AwakeCalled(false),
      m_StartCalled(false),
      m_UseGUILayout(true),
      m_Destroying(false),
      m_AudioFilter(nullptr)
{
    // The list has to be a ring before CreateCoroutine first inserts into it, and before the
    // destructor asks whether it is empty.
    m_Coroutines.MakeHead();
    // Lists hold nodes, not behaviours; the owner is the way back from a node to its behaviour, as
    // CallOnRenderObjectOnAllScripts uses it.
    m_UpdateNode.SetOwner(this);
    m_FixedUpdateNode.SetOwner(this);
    m_LateUpdateNode.SetOwner(this);
    m_GUINode.SetOwner(this);
    m_RenderObjectNode.SetOwner(this);
}

ScriptBehaviour::~ScriptBehaviour()
{
    if (m_GUIState != nullptr)
    {
        if (IScriptGUIHost* gui = GetModuleInterface<IScriptGUIHost>())
            gui->DestroyObjectGUIState(m_GUIState);
        m_GUIState = nullptr;
    }
    // Records still held by pending waits outlive the behaviour: they are
    // detached here, so their last release neither unlinks from this list
    // nor resumes on this object.
    while (!m_Coroutines.IsEmptyHead())
    {
        CoroutineRecord* record = static_cast<CoroutineRecord*>(m_Coroutines.next);
        // Unlinking advances m_Coroutines.next, which is what ends this loop.
        record->Unlink();
        record->m_Behaviour = nullptr;
    }
}

// Can run repeatedly: nodes that are in no list are left alone. RemoveFromManager calls it when
// the behaviour is disabled, and CleanupBeforeDestroy calls it again for a behaviour that is still
// listed when it goes.
void ScriptBehaviour::UnlinkAllLists()
{
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    m_GUINode.Unlink();
    m_RenderObjectNode.Unlink();
    if (m_RenderObjectLink != nullptr)
    {
        if (IScriptRenderObjectHooks* render = GetModuleInterface<IScriptRenderObjectHooks>())
            render->UnlinkRenderObjectBehaviour(m_RenderObjectLink);
        // Cleared so that AddToUpdateLists, which links only while this is null, can link the
        // behaviour again when it is next enabled.
        m_RenderObjectLink = nullptr;
    }
}

// Lists and the audio filter go first, so that neither walks nor the audio side reach a behaviour
// being taken apart. The class record is given up after the base cleanup, so GetMethod and
// GetClass still answer while that runs; afterwards they give none.
void ScriptBehaviour::CleanupBeforeDestroy()
{
    UnlinkAllLists();
    if (m_AudioFilter != nullptr)
    {
        if (IScriptAudioHooks* audio = GetModuleInterface<IScriptAudioHooks>())
            audio->DestroyScriptFilter(m_AudioFilter);
        m_AudioFilter = nullptr;
    }
    Super::CleanupBeforeDestroy();
    ScriptAssetCache::Release(m_ScriptCache);
    m_ScriptCache = nullptr;
}

// Names and classes.

const char* ScriptBehaviour::GetName() const
{
    // A behaviour on a game object goes by the game object's name. m_Name serves the ones without,
    // such as scriptable objects. The pointer belongs to whichever of them holds the name, so it
    // should not be kept across a rename.
    if (GetGameObject() != nullptr)
        return GetGameObject()->GetName();
    return m_Name.c_str();
}

// Writes to the same place GetName reads from, so with a game object this renames the whole object
// and leaves m_Name alone. Without one, null is stored as an empty name.
void ScriptBehaviour::SetName(const char* name)
{
    if (GetGameObject() != nullptr)
        GetGameObject()->SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

// Looks the script up by id each time, so a script that has been unloaded gives null instead of a
// stale pointer.
ScriptAsset* ScriptBehaviour::GetScriptAsset() const
{
    // Scripts are also read on the loading thread, while the main thread adds
    // loaded objects to the table: there the lookup takes the table's lock.
    Object* object;
    if (IsMainThread())
        object = Object::IDToPointer(m_Script.GetInstanceID());
    else
    {
        LockObjectTable();
        object = Object::IDToPointer(m_Script.GetInstanceID());
        UnlockObjectTable();
    }
    // The id comes from serialized data and may name an object of another class; that counts as no
    // script, which keeps the cast below valid.
    if (object == nullptr || !object->IsDerivedFromClassID(ClassID(ScriptAsset)))
        return nullptr;
    return static_cast<ScriptAsset*>(object);
}

ScriptingClass* ScriptBehaviour::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr;
}

// Without a record the answer is kScriptKindNotInitialized, which is neither of the usable kinds,
// so callers can compare without checking the record first.
int ScriptBehaviour::GetScriptKind() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->kind : kScriptKindNotInitialized;
}

// The asset is asked first because it can name the script even where no class was bound. The class
// is the second source, and an empty string means neither exists.
std::string ScriptBehaviour::GetScriptClassName() const
{
    if (ScriptAsset* script = GetScriptAsset())
        return script->GetScriptClassName();
    if (ScriptingClass* klass = GetClass())
        return ScriptingClassGetName(klass);
    return std::string();
}

std::string ScriptBehaviour::GetScriptFullClassName() const
{
    if (ScriptAsset* script = GetScriptAsset())
        return script->GetScriptFullClassName();
    ScriptingClass* klass = GetClass();
    if (klass == nullptr)
        return std::string();
    std::string nameSpace = ScriptingClassGetNamespace(klass);
    std::string name = ScriptingClassGetName(klass);
    // Namespace "Game" and class "Player" give "Game.Player"; a class in the global namespace
    // gives "Player" without a leading dot.
    return nameSpace.empty() ? name : nameSpace + "." + name;
}

// Accepts fixed entries and registered messages alike: the fixed ones take 0 to 27, so message id
// 5 sits at 28 + 5 = 33. Without a record, or past the end of the table, the result is a null
// method, so callers need only test IsNull.
ScriptingMethod ScriptBehaviour::GetMethod(int entry) const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetMethod(entry) : ScriptingMethod();
}

// True for a state-machine script that is saved as an asset and not shared between animators. The
// call paths test this and leave the script's methods alone on such an object.
bool ScriptBehaviour::IsStateMachineAsset() const
{
    return m_ScriptCache != nullptr && m_ScriptCache->isStateMachineScript && !m_ScriptCache->sharedBetweenAnimators &&
           IsPersistent();
}

uint32_t ScriptBehaviour::GetSupportedMessages()
{
    if (GetInstance() == nullptr || m_ScriptCache == nullptr)
        return 0;
    // The mask follows from the class's message methods alone: every
    // behaviour of the class, added whenever, asks for the same.
    int32_t cached = AtomicLoad<kAtomicRelaxed>(&m_ScriptCache->supportedMessages);
    // Any value from 0 up is a finished mask; -1 means not worked out yet. Zero is a valid result,
    // so a class without such methods is not examined again.
    if (cached >= 0)
        return (uint32_t)cached;
    MessageHandlerTable& table = GetMessageHandlerTable();
    // A name the handler table does not know yields a negative id and counts as absent. Known ids
    // are shifted past the fixed entries to reach the record's table.
    auto has = [&](const char* name)
    {
        int id = table.MessageNameToID(name);
        return id >= 0 && !GetMethod(kScriptMessageEntryCount + id).IsNull();
    };
    uint32_t mask = 0;
    if (has("OnCollisionStay"))
        mask |= 1;
    // In 3D, Enter and Exit share one bit while Stay has its own; the 2D messages below share a
    // single bit. A class with OnCollisionEnter and OnWillRenderObject ends with 2 | 16 = 18.
    if (has("OnCollisionEnter") || has("OnCollisionExit"))
        mask |= 2;
    if (has("OnWillRenderObject"))
        mask |= 16;
    if (has("OnAnimatorMove"))
        mask |= 64;
    if (has("OnAnimatorIK"))
        mask |= 128;
    if (has("OnCollisionEnter2D") || has("OnCollisionExit2D") || has("OnCollisionStay2D"))
        mask |= 256;
    // Relaxed order is enough: threads that get here together compute the same value from the same
    // record, so it does not matter whose store comes last, and no other data is published through
    // it.
    AtomicStore<kAtomicRelaxed>(&m_ScriptCache->supportedMessages, (int32_t)mask);
    return mask;
}

// Binding the script.

void ScriptBehaviour::ReleaseScriptInstance()
{
    // The script object is let go before the record of its class. Afterwards GetInstance, GetClass
    // and GetMethod all report none, which is the state RebuildScriptInstance starts from.
    if (GetInstance() != nullptr)
        SetCachedScriptingObject(nullptr);
    ScriptAssetCache::Release(m_ScriptCache);
    m_ScriptCache = nullptr;
}

// Replaces the script object and the class record as one operation. With existing, that object is
// adopted as it is; otherwise a new one is made and constructed. An unusable class still leaves
// its record in place, so GetScriptKind can tell why there is no instance.
void ScriptBehaviour::RebuildScriptInstance(ScriptingClass* klass, ScriptingObject* existing)
{
    bool wasListed = IsAddedToManager();
    // Must come before the release: RemoveFromManager runs OnDisable on the old instance and finds
    // it through the old record.
    if (wasListed)
        RemoveFromManager();
    ReleaseScriptInstance();

    if (ScriptAsset* script = GetScriptAsset())
    {
        // The class of the asset m_Script names wins over the one passed in. The argument matters
        // where no asset can be found, or where the asset has no class yet.
        if (script->GetScriptClass() != nullptr)
            klass = script->GetScriptClass();
    }
    if (klass != nullptr)
        m_ScriptCache = ScriptAssetCache::Acquire(klass, this);

    int kind = GetScriptKind();
    // The warning is given only while playing. A record that exists but has an unusable kind, say
    // abstract or generic, is explained here; a missing record is the business of
    // CheckScriptPresent.
    if (IsRuntimePlaying() && m_ScriptCache != nullptr && kind != kScriptKindBehaviour &&
        kind != kScriptKindScriptableObject)
    {
        std::string name = GetScriptFullClassName();
        LogMessage(ScriptAssetCache::GetKindMessage(kind, name.empty() ? "Unknown" : name.c_str()), 0, "", 0,
                   kLogModeWarning, GetInstanceID());
    }
    if (m_ScriptCache != nullptr && (kind == kScriptKindBehaviour || kind == kScriptKindScriptableObject))
    {
        ScriptingObject* instance = existing;
        bool created = false;
        if (instance == nullptr)
        {
            instance = ScriptingObjectNew(m_ScriptCache->klass);
            // Stays false for an adopted object, because its constructor has already run or is
            // running and must not run again from here.
            created = instance != nullptr;
        }
        if (instance != nullptr)
        {
            // The id, the native pointer and the cached reference are set before the constructor
            // runs, so script code in the constructor can already reach its behaviour, and an
            // exception there can be attributed to it.
            SetInstanceIDOnScriptingWrapper(instance, GetInstanceID());
            SetCachedPtrOnScriptingWrapper(instance, this);
            SetCachedScriptingObject(instance);
            if (created)
                RunScriptConstructor(*m_ScriptCache, instance);
        }
        else if (IsRuntimePlaying())
        {
            LogMessage(Format("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str()),
                       0, "", 0, kLogModeWarning, GetInstanceID());
        }
    }
    // Puts the behaviour back only if it was listed before and now has a bound instance. If the
    // new script is unusable it stays out of the lists, since there would be nothing to call.
    if (wasListed && IsScriptInstanceBound(GetInstance()))
        AddToManager();
}

// Only a behaviour without any class is reported, and only while playing. One whose class is known
// but unusable has had its own message from RebuildScriptInstance.
void ScriptBehaviour::CheckScriptPresent()
{
    if (GetClass() != nullptr)
        return;
    if (IsRuntimePlaying())
        LogMessage("The referenced script on this Behaviour is missing!", 0, "", 0, kLogModeWarning, GetInstanceID());
}

namespace
{
// A behaviour read on a loading thread binds its script there: the object
// table is read only under its lock off the main thread, and a script read by
// the same load is taken from the loading queue, since only the main thread
// may integrate it into the table.
ScriptAsset* FindScriptAsset(int scriptInstanceID)
{
    if (IsMainThread())
        return PPtr<ScriptAsset>(scriptInstanceID);
    // First the live and loading objects, then a read by id for a script nobody has loaded yet.
    // FindReadScriptAsset below stops after the first step, so it never starts a read.
    Object* object = Object::FindObjectThreadSafe(scriptInstanceID, 1);
    if (object == nullptr)
        object = Object::ReadObjectByInstanceID(scriptInstanceID, true);
    if (object == nullptr || !Object::IsDerivedFrom(object->GetClassID(), ScriptAsset::kClassID))
        return nullptr;
    return static_cast<ScriptAsset*>(object);
}

// The script when it is live or read by the load in progress; null otherwise.
ScriptAsset* FindReadScriptAsset(int scriptInstanceID)
{
    Object* object = Object::FindObjectThreadSafe(scriptInstanceID, 1);
    if (object == nullptr || !Object::IsDerivedFrom(object->GetClassID(), ScriptAsset::kClassID))
        return nullptr;
    return static_cast<ScriptAsset*>(object);
}
}  // namespace

// Setting the script the behaviour already has does not rebuild it, which keeps the instance and
// its field values. That case holds when the id is unchanged and existing is either null or the
// present instance; all others replace the binding.
void ScriptBehaviour::SetScript(int scriptInstanceID, ScriptingObject* existing)
{
    if (scriptInstanceID == m_Script.GetInstanceID() && (existing == nullptr || existing == GetInstance()))
    {
        // The id may have been set while its script was not available yet, which left the
        // behaviour without an instance. This takes the chance to bind it now and does nothing if
        // there is an instance.
        if (existing == nullptr)
            BindScriptOnceRead();
        CheckScriptPresent();
        return;
    }
    // Assigned before the rebuild, which looks the asset up through m_Script and would otherwise
    // find the former script's class.
    m_Script = PPtr<ScriptAsset>(scriptInstanceID);
    ScriptAsset* script = FindScriptAsset(scriptInstanceID);
    // The class is passed along as well because GetScriptAsset, used inside the rebuild, sees only
    // the object table: a script still in the loading queue is found by FindScriptAsset alone.
    RebuildScriptInstance(script != nullptr ? script->GetScriptClass() : nullptr, existing);
}

// Tells whether there is an instance afterwards. A script that has not been read, or has no class
// yet, leaves the behaviour as it was, so the call can simply be repeated later.
bool ScriptBehaviour::BindScriptOnceRead()
{
    if (GetInstance() != nullptr)
        return true;
    ScriptAsset* script = FindReadScriptAsset(m_Script.GetInstanceID());
    if (script == nullptr || script->GetScriptClass() == nullptr)
        return false;
    RebuildScriptInstance(script->GetScriptClass(), nullptr);
    return GetInstance() != nullptr;
}

// Prefers the asset that belongs to the class, so that m_Script refers to it and can be
// serialized; a class without an asset is bound directly. A null class leaves the present binding
// alone and at most logs that none exists.
void ScriptBehaviour::SetScriptClass(ScriptingClass* klass, ScriptingObject* existing)
{
    if (klass == nullptr)
    {
        CheckScriptPresent();
        return;
    }
    ScriptManager* manager = GetScriptManagerPtr();
    ScriptAsset* script = manager != nullptr ? manager->FindScriptByClass(klass) : nullptr;
    if (script == nullptr)
    {
        RebuildScriptInstance(klass, existing);
        return;
    }
    int kind = script->GetScriptKind();
    const char* className = ScriptingClassGetName(klass);
    // kScriptKindNotInitialized is let through here because it is no verdict on the base class; it
    // gets the compile message further down if the asset has no class.
    if (kind != kScriptKindBehaviour && kind != kScriptKindScriptableObject && kind != kScriptKindNotInitialized)
    {
        ErrorString(
            Format("Instance of %s couldn't be created. The the script class needs to derive from "
                   "ScriptableObject.",
                   className));
        // The rebuild still runs after the error: it checks the kind itself before making an
        // object, and gives the behaviour the record of its class.
        RebuildScriptInstance(klass, existing);
        return;
    }
    if (script->GetScriptClass() != nullptr)
    {
        SetScript(script->GetInstanceID(), existing);
        return;
    }
    ErrorString(
        Format("Instance of %s couldn't be created. All script needs to successfully compile first!", className));
    RebuildScriptInstance(klass, existing);
}

// Passing on the asset's id makes both behaviours refer to the same script. A source that was
// bound by class alone has no asset to name, so its class is passed instead.
void ScriptBehaviour::CopyScriptFrom(ScriptBehaviour& source)
{
    ScriptAsset* script = source.m_Script;
    if (script != nullptr)
        SetScript(script->GetInstanceID());
    else
        SetScriptClass(source.GetClass());
}

// For a caller that already holds the script, so no lookup or read is made here. A behaviour that
// has this id and an instance is left untouched; a null script records the id and leaves the class
// to what the rebuild finds.
void ScriptBehaviour::BindLoadedScript(int scriptInstanceID, ScriptAsset* script)
{
    if (scriptInstanceID == m_Script.GetInstanceID() && GetInstance() != nullptr)
        return;
    m_Script = PPtr<ScriptAsset>(scriptInstanceID);
    RebuildScriptInstance(script != nullptr ? script->GetScriptClass() : nullptr, nullptr);
}

// Calls into the script.

bool ScriptBehaviour::CallNoArgumentMethod(ScriptingMethod method)
{
    // The result means "did not throw", not "ran": an unbound state-machine asset, a null method
    // and a method that takes arguments all give true. CallAwake relies on this, since false makes
    // it disable the behaviour.
    if (IsStateMachineAsset())
        return true;
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = GetInstance();
    invocation.objectInstanceIDContextForException = GetInstanceIDFromScriptingWrapper(invocation.object);
    invocation.logException = true;
    if (method.IsNull() || ScriptingMethodGetArgumentCount(method.method) != 0)
        return true;
    invocation.InvokeNoOut();
    return invocation.exception == nullptr;
}

// The preferred way to call a fixed entry: natively if possible, else through the runtime invoke.
// The result has the same meaning on both ways, false only after an exception.
bool ScriptBehaviour::CallNoArgumentEntry(int entry)
{
    if (IsStateMachineAsset())
        return true;
    ScriptingObject* instance = GetInstance();
    bool threw = false;
    if (CallEntryNatively(entry, instance, GetInstanceIDFromScriptingWrapper(instance), threw))
        return !threw;
    return CallNoArgumentMethod(GetMethod(entry));
}

// Returns whether the method was run here; false leaves the call to the caller. threw is written
// only when it was run, so callers set it to false beforehand. The entry must be one of the fixed
// ones, because the record keeps native entries for those alone.
bool ScriptBehaviour::CallEntryNatively(int entry, ScriptingObject* instance, int instanceID, bool& threw)
{
    if (m_ScriptCache == nullptr || instance == nullptr || !IsMainThread())
        return false;
    void* call = m_ScriptCache->GetEntryCall(entry);
    if (call == nullptr)
        return false;
    typedef void (*NoArgumentEntry)(ScriptingObject*, ScriptingException**);
    ScriptingException* exception = nullptr;
    reinterpret_cast<NoArgumentEntry>(call)(instance, &exception);
    threw = exception != nullptr;
    // Uses the id passed in and reads no member, because the script may have destroyed this
    // behaviour by now.
    if (threw)
        LogScriptingExceptionFromNativeEntry(exception, instanceID);
    return true;
}

// Searches the class for a method without parameters at each call, so it suits rare calls such as
// Reset and delayed ones. True says the method exists, even if it threw.
bool ScriptBehaviour::CallMethodByName(const char* name)
{
    ScriptingMethod method = ScriptingClassFindMethod(GetClass(), name, 0, 0);
    if (method.IsNull())
        return false;
    CallNoArgumentMethod(method);
    return true;
}

// For callers that want the method alone; the parameter description is found and dropped.
ScriptingMethod ScriptBehaviour::FindInstanceMethod(const char* name) const
{
    if (GetInstance() == nullptr)
        return ScriptingMethod();
    ScriptMethodParameters parameters;
    return FindInstanceMethod(name, &parameters);
}

// Both outputs are reset before anything can fail, so a null result always comes with a count of 0
// and an empty message call, not with values of an earlier lookup.
ScriptingMethod ScriptBehaviour::FindInstanceMethod(const char* name, ScriptMethodParameters* parameters,
                                                    ScriptMessageCall* message) const
{
    *parameters = ScriptMethodParameters();
    if (message != nullptr)
        *message = ScriptMessageCall();
    if (GetInstance() == nullptr)
        return ScriptingMethod();
    ScriptingClass* klass = GetClass();
    // The record answers from what it has kept per name. The lookup below searches the class again
    // and leaves the message call empty, which sends the caller to the full call.
    if (m_ScriptCache != nullptr && m_ScriptCache->klass == klass)
        return m_ScriptCache->FindInstanceMethod(name, parameters, message);
    ScriptingMethod method = ScriptingClassFindMethod(klass, name, -1, kScriptingInstanceMethodsOnly);
    *parameters = ScriptMethodParameters::Of(method.method);
    return method;
}

ScriptingObject* ScriptBehaviour::InvokeMethodWithArgument(ScriptingMethod method, ScriptingObject* argument,
                                                           ScriptingException** exception)
{
    return InvokeMethodWithArgument(method, ScriptMethodParameters::Of(method.method), argument, exception);
}

// Checks the argument by the rules below, converts it if it can and runs the method. Exceptions
// are handed back through *exception and not logged, so the caller can log them with the right
// object. A refused call gives null without an exception, which looks the same as a method that
// returned nothing.
ScriptingObject* ScriptBehaviour::InvokeMethodWithArgument(ScriptingMethod method,
                                                           const ScriptMethodParameters& signature,
                                                           ScriptingObject* argument, ScriptingException** exception)
{
    *exception = nullptr;
    ScriptingInvocation invocation(method);
    invocation.object = GetInstance();
    invocation.objectInstanceIDContextForException = GetInstanceID();
    invocation.logException = false;
    int parameters = signature.count;
    // A method that takes nothing is called even if an argument was sent; the argument is dropped.
    if (parameters == 0)
        return invocation.Invoke(exception);

    const char* methodName = ScriptingMethodGetName(method.method);
    // One argument is all that can be sent, so two or more parameters fail even with one present.
    // Sending one value to a method with 2 parameters reports "with 1 parameter but the function
    // requires 2"; sending null to a method with 1 reports "with no parameters but the function
    // requires 1".
    if (argument == nullptr || parameters > 1)
    {
        std::string detail =
            argument == nullptr
                ? Format("Calling function %s with no parameters but the function requires %d.", methodName, parameters)
                : Format("Calling function %s with 1 parameter but the function requires %d.", methodName, parameters);
        ErrorStringObject(
            Format("Failed to call function %s of class %s\n", methodName, GetScriptClassName().c_str()) + detail,
            GetInstanceID());
        return nullptr;
    }

    int parameterCode = signature.firstTypeCode;
    ScriptingClass* parameterClass = signature.firstClass;
    ScriptingClass* argumentClass = ScriptingObjectGetClass(argument);
    int argumentCode = ScriptingTypeGetTypeCode(ScriptingClassGetType(argumentClass));
    // Converted values live here for the call.
    union
    {
        double asDouble;
        float asSingle;
        int32_t asInt;
    } converted;
    // Only value types have data to unbox.
    void* argumentData = ScriptingClassIsValueType(argumentClass) ? ScriptingObjectUnbox(argument) : nullptr;
    // The boolean-to-double codes form one range that covers the primitive value types. The data
    // pointer is tested as well, so a reference object sent to such a parameter drops to the
    // fallback.
    if (parameterCode >= kScriptingTypeBoolean && parameterCode <= kScriptingTypeDouble && argumentData != nullptr)
    {
        // Equal codes need no conversion: the method receives the data inside the boxed argument.
        if (argumentCode == parameterCode)
            invocation.arguments.AddStruct(argumentData);
        else
        {
            // Converts among int, float and double only. A boxed int 3 for a float parameter
            // becomes 3.0f, and a double 2.9 for an int parameter becomes 2, as the cast cuts the
            // fraction. Other pairs, such as a long for an int, add nothing here and go to the
            // fallback.
            bool done = true;
            if (parameterCode == kScriptingTypeDouble && argumentCode == kScriptingTypeSingle)
                converted.asDouble = *static_cast<float*>(argumentData);
            else if (parameterCode == kScriptingTypeDouble && argumentCode == kScriptingTypeInt32)
                converted.asDouble = *static_cast<int32_t*>(argumentData);
            else if (parameterCode == kScriptingTypeSingle && argumentCode == kScriptingTypeDouble)
                converted.asSingle = (float)*static_cast<double*>(argumentData);
            else if (parameterCode == kScriptingTypeSingle && argumentCode == kScriptingTypeInt32)
                converted.asSingle = (float)*static_cast<int32_t*>(argumentData);
            else if (parameterCode == kScriptingTypeInt32 && argumentCode == kScriptingTypeDouble)
                converted.asInt = (int32_t) * static_cast<double*>(argumentData);
            else if (parameterCode == kScriptingTypeInt32 && argumentCode == kScriptingTypeSingle)
                converted.asInt = (int32_t) * static_cast<float*>(argumentData);
            else
                done = false;
            if (done)
                invocation.arguments.AddStruct(&converted);
        }
    }
    else if (parameterCode == kScriptingTypeString)
    {
        // Another type of argument adds nothing, so no text conversion happens here and the
        // fallback decides.
        if (argumentCode == kScriptingTypeString)
            invocation.arguments.AddObject(argument);
    }
    else if (parameterCode == kScriptingTypeObject)
        invocation.arguments.AddObject(argument);
    else if (parameterCode == kScriptingTypeValueType)
    {
        // Structs must match exactly, since the method will read the bytes by the layout of its
        // own type.
        if (argumentClass == parameterClass)
            invocation.arguments.AddStruct(argumentData);
    }
    else if (parameterCode == kScriptingTypeClass)
    {
        if (DerivesFromOrIs(argumentClass, parameterClass))
            invocation.arguments.AddObject(argument);
    }

    // The count doubles as the verdict: exactly one argument means one of the rules above accepted
    // it. If none did, nothing was added and the call has not been made yet.
    if (invocation.arguments.GetCount() == 1)
        return invocation.Invoke(exception);

    // Everything else is left to the runtime's own conversion.
    const CommonScriptingClasses* common = Common();
    if (common == nullptr || common->setupCoroutineInvokeMember.IsNull())
        return nullptr;
    // The helper receives the instance, the method's name and the raw argument, and returns the
    // method's result, so a coroutine started this way is handled by the caller like any other.
    ScriptingInvocation fallback(common->setupCoroutineInvokeMember);
    fallback.logException = false;
    fallback.arguments.AddObject(GetInstance());
    fallback.arguments.AddString(methodName);
    fallback.arguments.AddObject(argument);
    return fallback.Invoke(exception);
}

CoroutineRecord* ScriptBehaviour::CallMethodWithArgument(ScriptingMethod method, ScriptingObject* argument)
{
    return CallMethodWithArgument(method, ScriptMethodParameters::Of(method.method), argument);
}

CoroutineRecord* ScriptBehaviour::CallMethodWithArgument(ScriptingMethod method,
                                                         const ScriptMethodParameters& parameters,
                                                         ScriptingObject* argument)
{
    // Taken before the call, because afterwards this behaviour may be gone. FinishMethodCall then
    // works from the script object and the other arguments, not from members.
    ScriptingObject* instance = GetInstance();
    ScriptingException* exception = nullptr;
    ScriptingObject* result = InvokeMethodWithArgument(method, parameters, argument, &exception);
    return FinishMethodCall(method, instance, result, exception, false);
}

// Common end of a call by the runtime or by a native entry: logs an exception, or starts the
// coroutine an IEnumerator method returned. The record comes back only if the coroutine is still
// held after its first step; one that ran to its end gives null.
CoroutineRecord* ScriptBehaviour::FinishMethodCall(ScriptingMethod method, ScriptingObject* instance,
                                                   ScriptingObject* result, ScriptingException* exception,
                                                   bool throughNativeEntry)
{
    if (exception != nullptr)
    {
        // The two ways of calling leave different traces in the exception, so each has its own
        // logger.
        if (throughNativeEntry)
            LogScriptingExceptionFromNativeEntry(exception, GetInstanceIDFromScriptingWrapper(instance));
        else
            LogScriptingException(exception, GetInstanceIDFromScriptingWrapper(instance), std::string());
        return nullptr;
    }
    // The behaviour is taken from the script object because the method may have destroyed it; an
    // unbound instance has no behaviour to run the coroutine on.
    if (result != nullptr && IsEnumeratorMethod(method) && IsScriptInstanceBound(instance))
        return static_cast<ScriptBehaviour*>(GetCachedPtrFromScriptingWrapper(instance))->CreateCoroutine(result, method);
    return nullptr;
}

// Short way for messages sent by name; message.call must not be null. False means nothing was
// called, and the caller makes the full call, which repeats the checks and reports errors. True
// means the method ran, even if it threw, so it must not be called again.
bool ScriptBehaviour::CallByMessageCall(const ScriptMessageCall& message, ScriptingMethod method,
                                        const ScriptMethodParameters& parameters, ScriptingObject* argument)
{
    ScriptingObject* instance = GetInstance();
    if (instance == nullptr)
        return false;
    // As the full call does, an argument for a method taking none is dropped.
    if (parameters.count != 0)
    {
        // Left to the full call, which logs that the argument is missing.
        if (argument == nullptr)
            return false;
        // The full call's rules for a reference parameter: a string only
        // takes a string, a class what derives from it, object anything.
        if (parameters.firstTypeCode == kScriptingTypeString)
        {
            if (ScriptingTypeGetTypeCode(ScriptingClassGetType(ScriptingObjectGetClass(argument))) !=
                kScriptingTypeString)
                return false;
        }
        else if (parameters.firstTypeCode == kScriptingTypeClass)
        {
            if (!DerivesFromOrIs(ScriptingObjectGetClass(argument), parameters.firstClass))
                return false;
        }
        else if (parameters.firstTypeCode != kScriptingTypeObject)
            return false;
    }
    // The four shapes differ in the argument and the result; the exception slot comes last in
    // each. The pointer has to be cast to the shape of the method it was made for, or the
    // arguments would be misread, so the choice follows returnsReference and the parameter count.
    typedef void (*NoResult0)(ScriptingObject*, ScriptingException**);
    typedef void (*NoResult1)(ScriptingObject*, ScriptingObject*, ScriptingException**);
    typedef ScriptingObject* (*Result0)(ScriptingObject*, ScriptingException**);
    typedef ScriptingObject* (*Result1)(ScriptingObject*, ScriptingObject*, ScriptingException**);
    ScriptingException* exception = nullptr;
    ScriptingObject* result = nullptr;
    if (!message.returnsReference)
    {
        if (parameters.count == 0)
            reinterpret_cast<NoResult0>(message.call)(instance, &exception);
        else
            reinterpret_cast<NoResult1>(message.call)(instance, argument, &exception);
    }
    else if (parameters.count == 0)
        result = reinterpret_cast<Result0>(message.call)(instance, &exception);
    else
        result = reinterpret_cast<Result1>(message.call)(instance, argument, &exception);
    // After an exception the returned value has no meaning and is replaced by null.
    FinishMethodCall(method, instance, exception != nullptr ? nullptr : result, exception, true);
    return true;
}

void ScriptBehaviour::CallAwake()
{
    // Set before the call and also for a class without Awake. It stops a second Awake if the
    // script re-enters the life cycle, and RemoveFromManager and WillDestroyComponent run
    // OnDisable and OnDestroy only when it is set.
    m_AwakeCalled = true;
    ScriptingMethod awake = GetMethod(kAwakeEntry);
    if (awake.IsNull())
        return;
    ScriptingObject* instance = GetInstance();
    // An Awake that throws disables the behaviour, unless it was destroyed in the call. The call
    // stands first in the condition, so the binding is tested after it.
    if (!CallNoArgumentEntry(kAwakeEntry) && IsScriptInstanceBound(instance))
        SetEnabled(false);
}

// Runs once per behaviour, whoever asks first: the delayed call, an update, a GUI pass or a render
// call. The flag is set before any script code, so a nested request from within Start returns at
// once.
void ScriptBehaviour::CallStart()
{
    if (m_StartCalled)
        return;
    m_StartCalled = true;
    ScriptingObject* instance = GetInstance();
    ScriptingMethod main = GetMethod(kCoroutineMainEntry);
    if (!main.IsNull())
    {
        // Called with the argument path, not the plain one, because that also starts a returned
        // enumerator as a coroutine. The null argument does no harm to a method that takes none.
        CallMethodWithArgument(main, nullptr);
        // The first method may have destroyed the behaviour, and GetMethod below would read its
        // members.
        if (!IsScriptInstanceBound(instance))
            return;
    }
    ScriptingMethod start = GetMethod(kCoroutineStartEntry);
    if (!start.IsNull())
        CallMethodWithArgument(start, nullptr);
}

void ScriptBehaviour::CallStartDelayed(Object* behaviour, void*)
{
    ScriptBehaviour& script = *static_cast<ScriptBehaviour*>(behaviour);
    // Keeps count of the calls still queued, so RemoveFromManager knows whether there is something
    // to cancel. CallStart returns at once if an update has already run Start.
    if (script.m_StartCallsPending > 0)
        --script.m_StartCallsPending;
    script.CallStart();
}

// Shared by the three updates. It makes sure Start precedes the first update, even if the delayed
// call for it has not been served yet.
void ScriptBehaviour::CallUpdateMethod(int entry)
{
    ProcessReleasedCoroutineHandles();
    ScriptingObject* instance = GetInstance();
    if (instance == nullptr || IsStateMachineAsset())
        return;
    if (!m_StartCalled)
    {
        CallStart();
        if (!IsScriptInstanceBound(instance))
            return;
    }
    ScriptingMethod method = GetMethod(entry);
    // Tested after Start, which may have deactivated the game object; the update is then skipped.
    if (method.IsNull() || !IsActiveGameObject(GetGameObject()))
        return;
    bool threw = false;
    // The value of threw is not needed: an exception has been logged by then, and it does not
    // disable the behaviour as one in Awake does.
    if (CallEntryNatively(entry, instance, GetInstanceID(), threw))
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = GetInstanceID();
    invocation.InvokeNoOut();
}

void ScriptBehaviour::Update()
{
    CallUpdateMethod(kUpdateEntry);
}

void ScriptBehaviour::FixedUpdate()
{
    CallUpdateMethod(kFixedUpdateEntry);
}

void ScriptBehaviour::LateUpdate()
{
    CallUpdateMethod(kLateUpdateEntry);
}

void ScriptBehaviour::PostReset()
{
    Super::PostReset();
    // The script's Reset is called only outside play. A class without that method is unaffected,
    // because CallMethodByName just reports that it found none.
    if (!IsRuntimePlaying() && GetInstance() != nullptr)
        CallMethodByName("Reset");
}

// Life cycle.

void ScriptBehaviour::OnAfterLoad(int mode)
{
    // Done before anything else, even without an instance: the mask from GetSupportedMessages
    // depends on whether there is one, so the game object has to gather it again.
    if (Vantu::GameObject* gameObject = GetGameObject())
        gameObject->SetSupportedMessagesDirty();
    ScriptingObject* instance = GetInstance();
    if (instance == nullptr)
    {
        Super::OnAfterLoad(mode);
        return;
    }
    bool stateMachineAsset = IsStateMachineAsset();
    bool active = IsActiveGameObject(GetGameObject());
    if ((mode & 16) != 0 && active && !stateMachineAsset)
    {
        ScriptingMethod applied = GetMethod(kDidApplyAnimationPropertiesEntry);
        if (!applied.IsNull())
        {
            CallNoArgumentEntry(kDidApplyAnimationPropertiesEntry);
            if (!IsScriptInstanceBound(instance))
                return;
        }
    }
    // An enabled behaviour on an active game object gets Awake and OnEnable from AddToManager, so
    // neither is called here.
    if (!stateMachineAsset && GetEnabled() && active)
    {
        Super::OnAfterLoad(mode);
        return;
    }
    // A disabled behaviour on an active game object still gets Awake, but not OnEnable: awakeNow
    // is true and enableToo false. A scriptable object has no game object, so active is false and
    // awakeNow too; enableToo is true and it gets both here. State-machine scripts do so as well
    // if they are shared or not saved as assets.
    bool awakeNow = !stateMachineAsset && !m_AwakeCalled && active;
    bool enableToo = false;
    if (!m_AwakeCalled && m_ScriptCache != nullptr)
    {
        if (m_ScriptCache->isStateMachineScript)
            enableToo = m_ScriptCache->sharedBetweenAnimators || !IsPersistent();
        else
            enableToo = m_ScriptCache->kind == kScriptKindScriptableObject;
    }
    if (!awakeNow && !enableToo)
    {
        Super::OnAfterLoad(mode);
        return;
    }
    CallAwake();
    // Awake may have destroyed the object. In that case even the base call is left out, since it
    // would work on a destroyed behaviour.
    if (!IsScriptInstanceBound(instance))
        return;
    ScriptingMethod enable = GetMethod(kOnEnableEntry);
    if (enableToo && !enable.IsNull())
    {
        CallNoArgumentEntry(kOnEnableEntry);
        if (!IsScriptInstanceBound(instance))
            return;
    }
    Super::OnAfterLoad(mode);
}

// Joins only the lists whose method the class has, so walks meet no behaviour with nothing to
// call. The managers sort by the script's execution order, which counts as 0 when no asset is
// found.
void ScriptBehaviour::AddToUpdateLists()
{
    ScriptAsset* script = GetScriptAsset();
    int order = script != nullptr ? script->GetExecutionOrder() : 0;
    if (!GetMethod(kUpdateEntry).IsNull())
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (!GetMethod(kFixedUpdateEntry).IsNull())
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (!GetMethod(kLateUpdateEntry).IsNull())
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (!GetMethod(kRenderObjectEntry).IsNull())
    {
        m_RenderObjectNode.InsertAtFront(RenderObjectList());
        IScriptRenderObjectHooks* render = GetModuleInterface<IScriptRenderObjectHooks>();
        // Linked once only: a second link would replace the pointer needed to undo the first.
        if (render != nullptr && m_RenderObjectLink == nullptr)
            m_RenderObjectLink = render->LinkRenderObjectBehaviour(this, InvokeOnRenderObject);
    }
    if (!GetMethod(kGUIEntry).IsNull())
    {
        // The GUI list keeps joining order; joining again moves a node to the end.
        m_GUINode.InsertAtBack(GUIList());
    }
}

// Order matters here: Start is queued, the lists are joined, then Awake, OnEnable and last the
// camera and audio hooks. Awake or OnEnable may disable or destroy the behaviour; the method then
// ends at once and registers nothing more.
void ScriptBehaviour::AddToManager()
{
    ScriptingObject* instance = GetInstance();
    if (instance == nullptr || IsStateMachineAsset())
        return;
    if (!GetMethod(kCoroutineStartEntry).IsNull() || !GetMethod(kCoroutineMainEntry).IsNull())
    {
        if (DelayedCallManager* calls = DelayedCalls())
        {
            calls->CallDelayed(CallStartDelayed, GetInstanceID(), nullptr, nullptr, kStartMode, kStartDelay, 0.0f);
            // Stops at the top instead of wrapping to 0, because RemoveFromManager reads 0 as
            // nothing to cancel and would leave queued calls behind.
            if (m_StartCallsPending < UINT16_MAX)
                ++m_StartCallsPending;
        }
    }
    // Joined before Awake runs, so a RemoveFromManager made from within Awake finds the nodes and
    // takes them off again.
    AddToUpdateLists();
    if (!m_AwakeCalled)
    {
        CallAwake();
        if (!IsScriptInstanceBound(instance) || !GetEnabled())
            return;
    }
    ScriptingMethod enable = GetMethod(kOnEnableEntry);
    // The game object is asked again because Awake may have deactivated it.
    if (!enable.IsNull() && IsActiveGameObject(GetGameObject()))
    {
        bool threw = false;
        if (!CallEntryNatively(kOnEnableEntry, instance, GetInstanceID(), threw))
        {
            ScriptingInvocationNoArgs invocation(enable);
            invocation.object = instance;
            invocation.objectInstanceIDContextForException = GetInstanceID();
            invocation.InvokeNoOut();
        }
        if (!IsScriptInstanceBound(instance) || !GetEnabled())
            return;
    }
    RegisterRenderAndAudioHooks();
}

void ScriptBehaviour::RemoveFromManager()
{
    // First of all, so the walks no longer meet the behaviour while or after its OnDisable runs.
    UnlinkAllLists();
    ScriptingObject* instance = GetInstance();
    if (instance != nullptr && !GetMethod(kRenderImageEntry).IsNull())
    {
        IScriptCameraHooks* camera = GetModuleInterface<IScriptCameraHooks>();
        Object* cameraComponent = CameraOf(GetGameObject());
        // Removal names the same camera, behaviour and function that RegisterRenderAndAudioHooks
        // passed, as those identify the filter.
        if (camera != nullptr && cameraComponent != nullptr)
            camera->RemoveImageFilter(cameraComponent, this, RenderImageFilter);
    }
    if (instance == nullptr || IsStateMachineAsset())
        return;
    // OnDisable is the counterpart of what Awake began; a behaviour that never woke gets neither.
    if (m_AwakeCalled)
        CallDisableMethods(instance);
    if (!IsScriptInstanceBound(instance))
        return;
    if (!GetMethod(kCoroutineStartEntry).IsNull() || !GetMethod(kCoroutineMainEntry).IsNull())
    {
        DelayedCallManager* calls = DelayedCalls();
        // The count spares a search through the delayed calls when none of them is a Start of this
        // behaviour.
        if (calls != nullptr && m_StartCallsPending > 0)
        {
            calls->CancelCallDelayed(GetInstanceID(), CallStartDelayed, nullptr, nullptr);
            m_StartCallsPending = 0;
        }
    }
    // The filter is only bypassed, not destroyed, so enabling again can go on with the same one;
    // CleanupBeforeDestroy frees it.
    SetAudioFilterBypass(true);
}

void ScriptBehaviour::Deactivate(int mode)
{
    // Coroutines end when the object is deactivated. Disabling alone does not end them:
    // RemoveFromManager leaves them running.
    StopAllCoroutines();
    Super::Deactivate(mode);
}

void ScriptBehaviour::WillDestroyComponent()
{
    // Script code run from here can ask for the same object's destruction again; the flag refuses
    // that nested request, so OnDestroy runs once.
    if (m_Destroying)
    {
        ErrorString("DestroyImmediate should not be called on the same game object when destroying a ScriptBehaviour");
        return;
    }
    m_Destroying = true;
    Super::WillDestroyComponent();
    ScriptingObject* instance = GetInstance();
    // Without Awake the script never began its life, so it is not told of its end.
    if (instance == nullptr || !m_AwakeCalled)
        return;
    // A scriptable object is not in the managers' lists, so its OnDisable is called here.
    // Behaviours have had theirs in RemoveFromManager.
    if (GetScriptKind() == kScriptKindScriptableObject)
        CallDisableMethods(instance);
    ScriptingMethod destroy = GetMethod(kOnDestroyEntry);
    if (IsScriptInstanceBound(instance) && !destroy.IsNull())
        CallNoArgumentEntry(kOnDestroyEntry);
}

void ScriptBehaviour::CallDisableMethods(ScriptingObject* instance)
{
    // Each call may destroy the behaviour: nothing of it is read once unbound.
    if (!IsScriptInstanceBound(instance))
        return;
    ScriptingMethod disable = GetMethod(kOnDisableEntry);
    if (!disable.IsNull())
        CallNoArgumentEntry(kOnDisableEntry);
    if (!IsScriptInstanceBound(instance))
        return;
    // Runs even if OnDisable threw, as that result is ignored; only an unbound instance stops it.
    ScriptingMethod disableInternal = GetMethod(kOnDisableInternalEntry);
    if (!disableInternal.IsNull())
        CallNoArgumentEntry(kOnDisableInternalEntry);
}

// Tells whether the script object is still bound, so the caller knows if it may go on using it.
// True also when there is no script or instance and nothing was called. State-machine scripts take
// part, except those that IsStateMachineAsset holds back.
bool ScriptBehaviour::CallScriptableObjectDisable()
{
    ScriptingObject* instance = GetInstance();
    if (GetScriptAsset() == nullptr || instance == nullptr)
        return true;
    bool stateMachine = m_ScriptCache != nullptr && m_ScriptCache->isStateMachineScript;
    if (!IsStateMachineAsset() && (stateMachine || GetScriptKind() == kScriptKindScriptableObject))
        CallDisableMethods(instance);
    return IsScriptInstanceBound(instance);
}

// Coroutines.

ScriptingObject* ScriptBehaviour::StartCoroutine(ScriptingObject* enumerator)
{
    ProcessReleasedCoroutineHandles();
    // Also true for a behaviour without a game object, so a scriptable object cannot start
    // coroutines this way.
    if (!IsActiveGameObject(GetGameObject()))
    {
        ErrorStringObject(
            Format("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName()),
            GetInstanceID());
        return nullptr;
    }
    CoroutineRecord* record = CreateCoroutine(enumerator, ScriptingMethod());
    // A coroutine that finished in its first step has no record left, and the script receives null
    // instead of a handle.
    return record != nullptr ? CoroutineRecord::CreateHandle(record) : nullptr;
}

// Starts the enumerator at once: its code up to the first yield runs inside this call. Returns the
// record if something still holds it, else null. The method is only known when a script method
// returned the enumerator, and is used for the error text and the record.
CoroutineRecord* ScriptBehaviour::CreateCoroutine(ScriptingObject* enumerator, ScriptingMethod method)
{
    const CommonScriptingClasses* common = Common();
    ScriptingMethod moveNext;
    ScriptingMethod current;
    if (common != nullptr && enumerator != nullptr)
    {
        // The interface methods are resolved to those of the enumerator's own class, once per
        // coroutine instead of at each step. A null enumerator leaves both unset and ends in the
        // message below.
        moveNext = ScriptingObjectGetVirtualMethod(enumerator, common->enumeratorMoveNext);
        current = ScriptingObjectGetVirtualMethod(enumerator, common->enumeratorGetCurrent);
    }
    if (moveNext.IsNull() || current.IsNull())
    {
        std::string message =
            method.IsNull() ? std::string("Coroutine couldn't be started!")
                            : Format("Coroutine '%s' couldn't be started!", ScriptingMethodGetName(method.method));
        LogMessage(message, 0, "", 0, kLogModeLog, GetInstanceID());
        return nullptr;
    }
    CoroutineRecord* record = VANTU_NEW(CoroutineRecord, kMemMono);
    record->m_Enumerator = enumerator;
    // The record lives in native memory, so the handle is what keeps the collector from taking the
    // enumerator between steps.
    record->m_EnumeratorHandle = ScriptingGCHandleNew(enumerator);
    record->m_Method = method;
    record->SetMoveNext(moveNext.method, moveNext.flags);
    record->SetCurrent(current.method, current.flags);
    // Enumerators that are value types go without native step entries and are stepped by their
    // methods.
    if (!ScriptingClassIsValueType(ScriptingObjectGetClass(enumerator)))
        record->MakeStepThunks();
    record->m_Behaviour = this;
    // This one reference belongs to this function. It keeps the record alive through Run, even if
    // the coroutine ends or is stopped in its first step.
    record->m_RefCount = 1;
    record->m_HasHandle = 0;
    record->m_Waiter = nullptr;
    record->m_WaitingFor = nullptr;
    record->m_AsyncOperation = nullptr;
    // Linked before Run, so a StopAllCoroutines called by the coroutine's own first step finds it.
    record->InsertAtFront(m_Coroutines);

    record->Run();
    // Read before the release, after which the record may be freed. A coroutine that ended leaves
    // a count of 1, only ours, and gives null; one that waits is held by its wait as well, the
    // count is at least 2 and the record stays valid.
    int count = record->m_RefCount;
    CoroutineRecord::Release(record);
    return count < 2 ? nullptr : record;
}

// Used for engine messages, where nobody waits for the coroutine, so its record is not passed on.
void ScriptBehaviour::StartCoroutineFromResult(ScriptingMethod method, ScriptingObject* result)
{
    if (result != nullptr && IsEnumeratorMethod(method))
        CreateCoroutine(result, method);
}

void ScriptBehaviour::StopCoroutineByEnumerator(ScriptingObject* enumerator)
{
    if (enumerator == nullptr)
        return;
    // The pending resumption is cancelled before the walk. If that frees the record it is out of
    // the list already, and the walk does not meet it.
    if (DelayedCallManager* calls = DelayedCalls())
        calls->CancelCallDelayed(GetInstanceID(), CoroutineRecord::Continue, CoroutineRecord::MatchesEnumerator,
                                 enumerator);
    for (CoroutineLinks* link = m_Coroutines.next; link != &m_Coroutines; link = link->next)
    {
        CoroutineRecord* record = static_cast<CoroutineRecord*>(link);
        if (record->m_Enumerator == enumerator)
        {
            record->Stop();
            // Stops at the first match. Going on would read the link of a record that Stop may
            // have freed.
            return;
        }
    }
}

void ScriptBehaviour::StopCoroutine(CoroutineRecord* record)
{
    if (record == nullptr)
        return;
    if (DelayedCallManager* calls = DelayedCalls())
        calls->CancelCallDelayed(GetInstanceID(), CoroutineRecord::Continue, CoroutineRecord::MatchesRecord, record);
    // Only a record of this behaviour is detached from it.
    if (record->m_Behaviour == this)
        record->Stop();
}

void ScriptBehaviour::StopAllCoroutines()
{
    if (m_Coroutines.IsEmptyHead())
        return;
    // Without a matching function the cancel covers all waiting resumptions of this behaviour.
    if (DelayedCallManager* calls = DelayedCalls())
        calls->CancelCallDelayed(GetInstanceID(), CoroutineRecord::Continue, nullptr, nullptr);
    // Starts from the head again each time, because stopping one record may remove others. The
    // loop ends because Stop takes the record out of the list.
    while (!m_Coroutines.IsEmptyHead())
        static_cast<CoroutineRecord*>(m_Coroutines.next)->Stop();
}

size_t ScriptBehaviour::CountCoroutines() const
{
    size_t count = 0;
    for (const CoroutineLinks* link = m_Coroutines.next; link != nullptr && link != &m_Coroutines; link = link->next)
        ++count;
    return count;
}

// Messages.

void ScriptBehaviour::HandleMessage(Object* receiver, int messageID, MessageData& data)
{
    ScriptBehaviour& self = *static_cast<ScriptBehaviour*>(receiver);
    ScriptingObject* instance = self.GetInstance();
    if (self.IsStateMachineAsset() || instance == nullptr)
        return;
    // Registered messages follow the fixed entries in the table, in message id order.
    ScriptingMethod method = self.GetMethod(kScriptMessageEntryCount + messageID);
    if (method.IsNull())
        return;
    MessageIdentifier message = GetMessageHandlerTable().GetMessageIdentifier(messageID);
    // Whether a disabled behaviour hears a message is a property of the message, not of the
    // script.
    if (!self.GetEnabled() && (message.options & MessageIdentifier::kDontSendToDisabledScripts) != 0)
        return;

    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = self.GetInstanceID();
    switch (data.parameterType)
    {
        case MessageIdentifier::kNoParameter:
            break;
        case MessageIdentifier::kIntParameter:
            invocation.arguments.AddInt(data.GetData<int32_t>());
            break;
        case MessageIdentifier::kBoolParameter:
            // Booleans travel as a 32-bit integer in the message data, so any value other than 0
            // is true.
            invocation.arguments.AddBoolean(data.GetData<int32_t>() != 0);
            break;
        case MessageIdentifier::kFloatParameter:
            invocation.arguments.AddFloat(data.GetData<float>());
            break;
        case MessageIdentifier::kScriptObjectParameter:
        {
            ScriptingObject* object = data.scriptParameter;
            invocation.arguments.AddObject(object);
            // A method without parameters has no type to compare and passes the check.
            ScriptingType* parameterType = ScriptingMethodGetArgumentCount(method.method) > 0
                                               ? ScriptingMethodGetArgumentType(method.method, 0)
                                               : nullptr;
            ScriptingClass* parameterClass = ScriptingClassFromType(parameterType);
            ScriptingClass* objectClass = ScriptingObjectGetClass(object);
            // The runtime would hand an object of the wrong class to the method unchecked, so a
            // mismatch is logged and the call dropped. Null fits any class.
            if (object != nullptr && parameterClass != nullptr && !DerivesFromOrIs(objectClass, parameterClass))
            {
                ErrorStringObject(Format("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                         ScriptingMethodGetName(method.method), ScriptingClassGetName(parameterClass),
                                         ScriptingClassGetName(objectClass)),
                                  self.GetInstanceID());
                return;
            }
            break;
        }
        case MessageIdentifier::kCollisionParameter:
        {
            // Without a physics module (or a runtime to build the object) the
            // script still hears of the collision, with null.
            IPhysics* physics = GetPhysicsInterface();
            invocation.arguments.AddObject(
                physics != nullptr ? physics->ConvertCollisionToScript(*data.GetData<const PhysicsCollision*>())
                                   : nullptr);
            break;
        }
        case MessageIdentifier::kCollision2DParameter:
        {
            IPhysics2D* physics2D = GetPhysics2DInterface();
            invocation.arguments.AddObject(
                physics2D != nullptr ? physics2D->ConvertCollision2DToScript(*data.GetData<const PhysicsCollision2D*>())
                                     : nullptr);
            break;
        }
        default:
            // The remaining kinds carry a native object, which the script receives as its wrapper.
            invocation.arguments.AddObject(ScriptingWrapperFor(data.GetData<Object*>()));
            break;
    }
    invocation.AdjustArgumentsToMethod();
    ScriptingException* exception = nullptr;
    ScriptingObject* result = invocation.Invoke(&exception);
    // A message method may be a coroutine: its enumerator is started here, unless the method
    // destroyed the behaviour.
    if (exception == nullptr && result != nullptr && IsScriptInstanceBound(instance))
        self.StartCoroutineFromResult(method, result);
}

// Answers only whether there is an instance and a method for the message. Whether a disabled
// behaviour is passed over is decided in HandleMessage.
bool ScriptBehaviour::CanHandleMessage(Object* receiver, int messageID, MessageData&)
{
    ScriptBehaviour& self = *static_cast<ScriptBehaviour*>(receiver);
    return self.GetInstance() != nullptr && !self.GetMethod(kScriptMessageEntryCount + messageID).IsNull();
}

// Calls the named method on the script behaviours of one game object, in component order and
// whether enabled or not. True means at least one of them had the method, even if its argument was
// refused. An inactive game object receives nothing.
bool SendScriptMessage(Vantu::GameObject& gameObject, const char* name, ScriptingObject* argument)
{
    if (!gameObject.IsActiveInHierarchy() || gameObject.GetComponentCount() == 0)
        return false;
    // Kept as a number, because the reference must not be used once a receiver has destroyed the
    // object.
    int gameObjectID = gameObject.GetInstanceID();
    bool found = false;
    // The count is read again at each step, since a receiver may add or remove components.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // A loaded entry may name a component its file lacked: it holds none.
        Vantu::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr ||
            !Object::IsDerivedFrom(gameObject.GetComponentClassIDAtIndex(i), ClassID(ScriptBehaviour)))
            continue;
        ScriptBehaviour& behaviour = *static_cast<ScriptBehaviour*>(component);
        if (behaviour.GetInstance() == nullptr)
            continue;
        ScriptMethodParameters parameters;
        ScriptMessageCall message;
        ScriptingMethod method = behaviour.FindInstanceMethod(name, &parameters, &message);
        if (method.IsNull())
            continue;
        // The short way is tried first. It returns false without having called anything, so the
        // full call never repeats a method that ran.
        if (message.call == nullptr || !behaviour.CallByMessageCall(message, method, parameters, argument))
            behaviour.CallMethodWithArgument(method, parameters, argument);
        found = true;
        // The receiver may have destroyed the game object.
        if (Object::IDToPointer(gameObjectID) == nullptr)
            return true;
    }
    return found;
}

// Delayed invocation.

void ScriptBehaviour::InvokeDelayed(ScriptingString* name, float delay, float repeatRate)
{
    // 0 means call once. Written as a negated comparison, the test refuses not only small and
    // negative rates but also a NaN, for which each comparison is false. A rate of 0.000001 is
    // refused, 0.5 passes.
    if (repeatRate != 0.0f && !(repeatRate > 0.00001f))
    {
        RaiseVantuException("Invoke repeat rate has to be larger than 0.00001F)");
        return;
    }
    std::string text = ScriptingStringToUTF8(name);
    // The call outlives the script's string, so it gets a native copy; the extra byte holds the
    // terminator.
    char* copy = static_cast<char*>(VANTU_MALLOC(kMemScriptManager, text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    DelayedCallManager* calls = DelayedCalls();
    if (calls == nullptr)
    {
        // Nobody took the copy over, so it is freed here. Otherwise it belongs to the delayed
        // call, which frees it through FreeNameCopy.
        FreeNameCopy(copy);
        return;
    }
    calls->CallDelayed(InvokeDelayedCallback, GetInstanceID(), copy, FreeNameCopy, kInvokeMode, delay, repeatRate);
}

void ScriptBehaviour::InvokeDelayedCallback(Object* behaviour, void* name)
{
    ScriptBehaviour& self = *static_cast<ScriptBehaviour*>(behaviour);
    // The method is looked up when the call is due, in the class bound at that time. A behaviour
    // that has lost its instance ignores the call.
    if (self.GetInstance() != nullptr)
        self.CallMethodByName(static_cast<const char*>(name));
}

// GUI.

void* ScriptBehaviour::GetObjectGUIState()
{
    // Made at the first GUI pass and kept until the destructor returns it to the host. Without a
    // GUI module it stays null, and a later call tries again.
    if (m_GUIState == nullptr)
    {
        if (IScriptGUIHost* gui = GetModuleInterface<IScriptGUIHost>())
            m_GUIState = gui->CreateObjectGUIState();
    }
    return m_GUIState;
}

namespace
{
// The native entry of a class's OnGUI, made once per class record: only an
// instance method without parameters that returns nothing has the entry's
// plain shape; any other goes through the runtime invoke.
void* GUIEntryThunk(ScriptAssetCache& record, ScriptingMethod onGUI)
{
    if (!record.guiEntryThunkMade)
    {
        // Marked before the shape is examined, so an OnGUI of another shape is not examined again
        // at each pass.
        record.guiEntryThunkMade = true;
        if (ScriptingMethodIsInstance(onGUI.method) && ScriptingMethodGetArgumentCount(onGUI.method) == 0 &&
            ScriptingMethodGetReturnType(onGUI.method) == nullptr)
            record.guiEntryThunk = ScriptingMethodGetUnmanagedThunk(onGUI);
    }
    return record.guiEntryThunk;
}
}  // namespace

namespace
{
// Reads a reference at a byte offset from the start of a script object. The copy avoids reading
// the field through a pointer of an unrelated type.
ScriptingObject* ObjectField(ScriptingObject* object, int offset)
{
    ScriptingObject* value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(value));
    return value;
}

// Outside a Layout event the end of a pass with layout points the layout
// back at the owner's cache and empties the contents GUIContent.Temp filled.
// When all of that holds already, the end would write nothing new: about a
// third of a pass's cost is its crossing into managed code and back.
bool PassEndWritesNothing(const CommonScriptingClasses::GUIPassEndFields& fields)
{
    // Each doubt gives false, which costs only the regular end call. An unset originalCache means
    // the fields were not resolved.
    if (fields.originalCache == nullptr)
        return false;
    ScriptingObject* cache = *fields.originalCache;
    ScriptingObject* current = *fields.layoutCurrent;
    if (cache == nullptr || current == nullptr)
        return false;
    // The layout must hold the same objects as the cache, compared by identity, field by field.
    for (int offset : fields.cacheFields)
    {
        if (ObjectField(current, offset) != ObjectField(cache, offset))
            return false;
    }
    // The three shared contents are one with text, one with an image and one with both, so four
    // fields must be empty.
    ScriptingObject* text = *fields.contents[0];
    ScriptingObject* image = *fields.contents[1];
    ScriptingObject* textImage = *fields.contents[2];
    return text != nullptr && image != nullptr && textImage != nullptr &&
           ObjectField(text, fields.contentText) == nullptr && ObjectField(image, fields.contentImage) == nullptr &&
           ObjectField(textImage, fields.contentText) == nullptr &&
           ObjectField(textImage, fields.contentImage) == nullptr;
}

// Outside a Layout event the begin of a pass stores the skin mode, the
// owner's id and the owner's layout cache, points the layout at that cache,
// makes the master event current and selects the default skin. With the
// event and the skin as the begin would leave them, the values that change
// from owner to owner are written here and the begin's crossing is saved.
bool BeginPassInPlace(const CommonScriptingClasses& common, int skinMode, int instanceID, int layoutType,
                      ScriptingObject* cache)
{
    // All checks come before the first write, so false leaves the script side untouched and the
    // caller can run the regular begin.
    const CommonScriptingClasses::GUIPassBeginFields& begin = common.guiPassBegin;
    const CommonScriptingClasses::GUIPassEndFields& end = common.guiPassEnd;
    if (begin.skinMode == nullptr)
        return false;
    ScriptingObject* master = *begin.masterEvent;
    if (master == nullptr || *begin.currentEvent != master)
        return false;
    ScriptingObject* current = nullptr;
    if (layoutType != 0)
    {
        // Stays null for a pass without layout, and the lines below use that as the sign to skip
        // it. With layout, both the owner's cache and the current layout must exist.
        current = end.layoutCurrent != nullptr ? *end.layoutCurrent : nullptr;
        if (cache == nullptr || current == nullptr)
            return false;
    }
    *begin.skinMode = skinMode;
    *begin.originalID = instanceID;
    // References are written by StoreScriptingReference, which lets the collector follow them;
    // plain integers need no such care. A pass without layout stores null here.
    StoreScriptingReference(begin.originalCache, current != nullptr ? cache : nullptr);
    if (current != nullptr)
    {
        for (int offset : end.cacheFields)
            StoreScriptingReference(reinterpret_cast<char*>(current) + offset, ObjectField(cache, offset));
    }
    return true;
}
}  // namespace

// Runs one OnGUI pass for the current event: begin, the script's method, end. The result tells
// whether the script used up the event, so the caller can stop passing it on. Begin and end must
// stay paired on all ways out, including the one after an exception.
bool ScriptBehaviour::DoGUI(int layoutType, int skinMode)
{
    ScriptingObject* instance = GetInstance();
    ScriptingMethod onGUI = GetMethod(kGUIEntry);
    if (instance == nullptr || onGUI.IsNull() || IsStateMachineAsset())
        return false;
    if (!m_StartCalled)
    {
        CallStart();
        if (!IsScriptInstanceBound(instance))
            return false;
    }
    // Read now, because OnGUI may destroy the behaviour and the code after it still needs the id
    // for its logs.
    int instanceID = GetInstanceID();
    IScriptGUIHost* gui = GetModuleInterface<IScriptGUIHost>();
    // Matched further down by EndObjectGUIState or, after an exception, by
    // EndObjectGUIStateAfterException.
    if (gui != nullptr)
        gui->BeginObjectGUIState(GetObjectGUIState());
    const CommonScriptingClasses* common = Common();
    // The host's begin made the master event current and cleared the
    // changed flag on the native side; the hosted begin also takes the
    // event's kind from here instead of asking for it.
    if (gui != nullptr && common != nullptr && common->beginHostedGUIThunk != nullptr)
    {
        const int32_t layoutEvent = gui->GetCurrentEventType() == kEventTypeLayout ? 1 : 0;
        // Selecting the default skin again would change nothing: the begin
        // leaves it out.
        const int32_t skinSelected = gui->IsPassSkinSelected() ? 1 : 0;
        // A cache remembered under another generation of the common classes belongs to script
        // objects that are no longer current, so it counts as none and the full begin supplies a
        // new one.
        ScriptingObject* cache = m_GUILayoutCacheGeneration == common->generation ? m_GUILayoutCache : nullptr;
        // The full begin is needed for Layout events, when the default skin is not selected yet,
        // and when the script-side state does not allow the short form. In a frame with one Layout
        // and one Repaint event, the first takes the full begin and the second can take the short
        // one.
        if (layoutEvent != 0 || skinSelected == 0 ||
            !BeginPassInPlace(*common, skinMode, instanceID, layoutType, cache))
        {
            typedef void (*BeginHostedGUIEntry)(int32_t, int32_t, int32_t, int32_t, int32_t, ScriptingException**);
            ScriptingException* thrown = nullptr;
            reinterpret_cast<BeginHostedGUIEntry>(common->beginHostedGUIThunk)(skinMode, instanceID, layoutType,
                                                                              layoutEvent, skinSelected, &thrown);
            // An exception in the begin is logged, but OnGUI still runs.
            if (thrown != nullptr)
                LogScriptingException(thrown, instanceID, std::string());
            else if (layoutType != 0 && common->guiPassBegin.originalCache != nullptr)
            {
                // Read before OnGUI runs: a nested pass would overwrite it.
                m_GUILayoutCache = *common->guiPassBegin.originalCache;
                m_GUILayoutCacheGeneration = common->generation;
            }
        }
    }
    else if (common != nullptr && common->beginGUIThunk != nullptr)
    {
        // Without a GUI host the plain begin is called, which finds out the event's kind for
        // itself; the runtime invoke below serves where not even that entry exists.
        typedef void (*BeginGUIEntry)(int32_t, int32_t, int32_t, ScriptingException**);
        ScriptingException* thrown = nullptr;
        reinterpret_cast<BeginGUIEntry>(common->beginGUIThunk)(skinMode, instanceID, layoutType, &thrown);
        if (thrown != nullptr)
            LogScriptingException(thrown, instanceID, std::string());
    }
    else if (common != nullptr && !common->beginGUI.IsNull())
    {
        ScriptingInvocation begin(common->beginGUI);
        begin.arguments.AddInt(skinMode);
        begin.arguments.AddInt(instanceID);
        begin.arguments.AddInt(layoutType);
        begin.objectInstanceIDContextForException = instanceID;
        begin.InvokeNoOut();
    }
    ScriptingException* thrown = nullptr;
    bool throughEntry = false;
    // The record cannot be null here, since the OnGUI method tested above was read from it.
    if (void* entry = GUIEntryThunk(*m_ScriptCache, onGUI))
    {
        typedef void (*OnGUIEntry)(ScriptingObject*, ScriptingException**);
        reinterpret_cast<OnGUIEntry>(entry)(instance, &thrown);
        throughEntry = true;
    }
    else
    {
        ScriptingInvocationNoArgs call(onGUI);
        call.object = instance;
        call.objectInstanceIDContextForException = instanceID;
        // Not logged at once: the exception may be the signal with which a script leaves a GUI
        // pass early, and that is decided below.
        call.logException = false;
        call.InvokeNoOut();
        thrown = call.exception;
    }
    // Captures only the host, so it can be asked after the behaviour is gone.
    auto eventUsed = [gui]() { return gui != nullptr && gui->GetCurrentEventType() == kEventTypeUsed; };
    if (thrown == nullptr)
    {
        if (gui != nullptr && common != nullptr && common->endHostedGUIThunk != nullptr)
        {
            // The host's record of the current event is the one Event.current
            // wraps: its type saves the end asking for it.
            typedef void (*EndHostedGUIEntry)(int32_t, int32_t, ScriptingException**);
            ScriptingException* endThrown = nullptr;
            const int32_t layoutEvent = gui->GetCurrentEventType() == kEventTypeLayout ? 1 : 0;
            if (layoutEvent != 0 || !PassEndWritesNothing(common->guiPassEnd))
                reinterpret_cast<EndHostedGUIEntry>(common->endHostedGUIThunk)(layoutType, layoutEvent, &endThrown);
            if (endThrown != nullptr)
                LogScriptingException(endThrown, instanceID, std::string());
        }
        else if (common != nullptr && common->endGUIThunk != nullptr)
        {
            typedef void (*EndGUIEntry)(int32_t, ScriptingException**);
            ScriptingException* endThrown = nullptr;
            reinterpret_cast<EndGUIEntry>(common->endGUIThunk)(layoutType, &endThrown);
            if (endThrown != nullptr)
                LogScriptingException(endThrown, instanceID, std::string());
        }
        else if (common != nullptr && !common->endGUI.IsNull())
        {
            ScriptingInvocation end(common->endGUI);
            end.arguments.AddInt(layoutType);
            end.objectInstanceIDContextForException = instanceID;
            end.InvokeNoOut();
        }
        // Asked after the script-side end but before the host's, while the event of this pass is
        // still the current one.
        bool used = eventUsed();
        if (gui != nullptr)
            gui->EndObjectGUIState();
        return used;
    }
    // The managed helper cleans up after the broken pass and tells whether the exception was only
    // the signal to leave it. Without the helper, each exception counts as an error.
    bool exitSignal = false;
    if (common != nullptr && !common->endGUIFromException.IsNull())
    {
        ScriptingInvocation end(common->endGUIFromException);
        end.arguments.AddObject(thrown);
        end.objectInstanceIDContextForException = instanceID;
        exitSignal = end.InvokeReturnsTrue();
    }
    bool used = eventUsed();
    if (gui != nullptr)
        gui->EndObjectGUIStateAfterException();
    // A real error is logged and reports the event as not used, whatever its type says. After the
    // exit signal the pass counts as normal and the event's state is returned.
    if (!exitSignal)
    {
        if (throughEntry)
            LogScriptingExceptionFromNativeEntry(thrown, instanceID);
        else
            LogScriptingException(thrown, instanceID, std::string());
        return false;
    }
    return used;
}

ScriptListNode& GetScriptGUIList()
{
    return GUIList();
}

// Rendering and audio.

void ScriptBehaviour::RegisterRenderAndAudioHooks()
{
    // The filter goes on a camera of the same game object; without one, a script with
    // OnRenderImage registers nothing.
    ScriptingMethod renderImage = GetMethod(kRenderImageEntry);
    if (!renderImage.IsNull())
    {
        IScriptCameraHooks* camera = GetModuleInterface<IScriptCameraHooks>();
        Object* cameraComponent = CameraOf(GetGameObject());
        if (camera != nullptr && cameraComponent != nullptr)
        {
            const CommonScriptingClasses* common = Common();
            // Two attributes on the script's method decide how the camera treats the filter, so
            // they are read once here instead of at each frame.
            bool toLDR = common != nullptr &&
                         ScriptingMethodHasAttribute(renderImage.method, common->imageEffectTransformsToLDR);
            bool opaque =
                common != nullptr && ScriptingMethodHasAttribute(renderImage.method, common->imageEffectOpaque);
            camera->AddImageFilter(cameraComponent, this, RenderImageFilter, toLDR, opaque);
        }
    }
    SetAudioFilterBypass(false);
}

// Given to the camera as a plain function with the behaviour beside it. Both images are passed on
// as their script wrappers. Start is run first if no update has done so yet.
void ScriptBehaviour::RenderImageFilter(Object* behaviour, Object* source, Object* destination)
{
    ScriptBehaviour& self = *static_cast<ScriptBehaviour*>(behaviour);
    ScriptingObject* instance = self.GetInstance();
    if (self.IsStateMachineAsset() || instance == nullptr)
        return;
    if (!self.m_StartCalled)
    {
        self.CallStart();
        if (!IsScriptInstanceBound(instance))
            return;
    }
    ScriptingMethod method = self.GetMethod(kRenderImageEntry);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = self.GetInstanceID();
    invocation.arguments.AddObject(ScriptingWrapperFor(source));
    invocation.arguments.AddObject(ScriptingWrapperFor(destination));
    invocation.InvokeNoOut();
}

// Reached from the render manager's walk and from CallOnRenderObjectOnAllScripts. The checks
// follow Start, which may have destroyed the behaviour or deactivated its game object.
void ScriptBehaviour::CallOnRenderObject()
{
    ScriptingObject* instance = GetInstance();
    if (IsStateMachineAsset() || instance == nullptr)
        return;
    if (!m_StartCalled)
        CallStart();
    ScriptingMethod method = GetMethod(kRenderObjectEntry);
    if (!IsScriptInstanceBound(instance) || method.IsNull() || !IsActiveGameObject(GetGameObject()))
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = GetInstanceID();
    invocation.InvokeNoOut();
}

void CallOnRenderObjectOnAllScripts()
{
    // By instance id: a call may destroy or unlink any behaviour of the list.
    dynamic_array<int> ids(kMemTempAlloc);
    ScriptListNode& head = RenderObjectList();
    // First pass: gathers ids without running script code, so the links cannot change during the
    // walk.
    for (ScriptListNode* node = head.Next(); node != &head; node = node->Next())
        ids.push_back(node->GetOwner()->GetInstanceID());
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            continue;
        ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(object);
        // An earlier call may have disabled this one without destroying it. With A, B and C listed
        // and A disabling B, B is still found by its id but is no longer in the list, and only C
        // follows.
        if (behaviour->IsInRenderObjectList())
            behaviour->CallOnRenderObject();
    }
}

void* ScriptBehaviour::GetOrCreateAudioFilterDSP()
{
    IScriptAudioHooks* audio = GetModuleInterface<IScriptAudioHooks>();
    if (audio == nullptr)
        return nullptr;
    // The conditions apply to the making of a filter only. An existing one is returned even if the
    // game object has been deactivated since, which is how RemoveFromManager can still bypass it.
    if (m_AudioFilter == nullptr)
    {
        if (GetMethod(kAudioFilterReadEntry).IsNull() || !IsActiveGameObject(GetGameObject()))
            return nullptr;
        m_AudioFilter = audio->CreateScriptFilter(this);
        if (m_AudioFilter == nullptr)
            return nullptr;
    }
    return audio->GetOrCreateDSP(m_AudioFilter);
}

// Unlike GetOrCreateAudioFilterDSP it makes nothing, so it can be used to look without side
// effects.
void* ScriptBehaviour::GetAudioFilterDSP()
{
    IScriptAudioHooks* audio = GetModuleInterface<IScriptAudioHooks>();
    if (audio == nullptr || m_AudioFilter == nullptr)
        return nullptr;
    return audio->GetExistingDSP(m_AudioFilter);
}

void ScriptBehaviour::SetAudioFilterBypass(bool bypass)
{
    IScriptAudioHooks* audio = GetModuleInterface<IScriptAudioHooks>();
    if (audio == nullptr)
        return;
    // Goes through the creating lookup, so the first time a listener script is enabled its filter
    // comes into being here. A class without OnAudioFilterRead gets null and nothing happens.
    if (void* dsp = GetOrCreateAudioFilterDSP())
        audio->SetDSPBypass(dsp, bypass);
}

// Serialization.

void ScriptBehaviour::SetScriptOnRead(int scriptInstanceID)
{
    SetScript(scriptInstanceID);
}

// The order is fixed by the data: base part, script reference, name, then the script's own fields.
// A changed order would read one part as another. Without an instance the script's fields are left
// out.
template <class TransferFunction>
void ScriptBehaviour::Transfer(TransferFunction& transfer)
{
    using namespace ObjectPointerTransferDetail;
    Super::Transfer(transfer);
    if constexpr (kIsReading<TransferFunction>)
    {
        // The script is bound before its fields are read, so they go into an
        // instance of the right class.
        PPtr<ScriptAsset> script;
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(m_Name, "m_Name", 1);
        SetScriptOnRead(script.GetInstanceID());
    }
    else if constexpr (kIsRemapping<TransferFunction>)
    {
        // Works on a copy and lets SetScript store the new id. Written straight into m_Script, the
        // change would go unnoticed by SetScript, which would take the script as already set and
        // keep the instance of the former class.
        PPtr<ScriptAsset> script = m_Script;
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(m_Name, "m_Name", 1);
        if (script.GetInstanceID() != m_Script.GetInstanceID())
            SetScript(script.GetInstanceID());
    }
    else
    {
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(m_Name, "m_Name", 1);
    }
    // The script's own serialized fields follow, in every kind.
    if (ScriptingObject* instance = GetInstance())
        TransferScriptInstance(transfer, instance, GetClass(), m_ScriptCache);
}

VANTU_INSTANTIATE_TRANSFER(ScriptBehaviour)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ScriptBehaviour)

// Registration.

void ScriptBehaviour::InitializeClass()
{
    // One pair of functions serves the registered messages for this class; which of them a script
    // answers is decided per class record in CanHandleMessage.
    RegisterAllMessagesHandler(ClassID(ScriptBehaviour), &ScriptBehaviour::HandleMessage,
                               &ScriptBehaviour::CanHandleMessage);
    RegisterScriptBehaviourPropertyBinding();
}

void ScriptBehaviour::CleanupClass()
{
    UnregisterScriptBehaviourPropertyBinding();
}

VANTU_IMPLEMENT_OBJECT_CLASS(ScriptBehaviour, "ScriptBehaviour")

VANTU_CORE_CLASS_REGISTRATION(ScriptBehaviour)
{
    // Hands the engine the functions to run as the class is set up and taken down. InitializeClass
    // and CleanupClass are registered together because the second undoes the property binding made
    // by the first.
    RegisterClassCallbacks(ClassID(ScriptBehaviour), &ScriptBehaviour::RegisterClassRecord,
                           &ScriptBehaviour::InitializeClass, nullptr, &ScriptBehaviour::CleanupClass);
}
