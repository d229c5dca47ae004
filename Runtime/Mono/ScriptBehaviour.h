#pragma once

#include <cstdint>
#include <string>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/BaseBehaviourManager.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingTypes.h"

class ScriptAsset;
struct ScriptAssetCache;
struct ScriptMessageCall;
struct ScriptMethodParameters;

// A node of the script-only lists (GUI and render objects): a circular list
// whose head has no owner. The node unlinks itself when it goes away.
class ScriptListNode
{
public:
    ScriptListNode() : m_Previous(nullptr), m_Next(nullptr), m_Owner(nullptr) {}
    ~ScriptListNode() { Unlink(); }
    ScriptListNode(const ScriptListNode&) = delete;
    ScriptListNode& operator=(const ScriptListNode&) = delete;

    bool IsLinked() const { return m_Next != nullptr; }
    void MakeHead() { m_Previous = m_Next = this; }
    void Unlink();
    // Links the node right after the head.
    void InsertAtFront(ScriptListNode& head);
    // Links the node right before the head: at the end of its list.
    void InsertAtBack(ScriptListNode& head);
    ScriptListNode* Next() const { return m_Next; }

    class ScriptBehaviour* GetOwner() const { return m_Owner; }
    void SetOwner(class ScriptBehaviour* owner) { m_Owner = owner; }

private:
    ScriptListNode* m_Previous;
    ScriptListNode* m_Next;
    class ScriptBehaviour* m_Owner;
};

// The component that carries a script: it names its script asset, owns the
// managed script instance (its own cached wrapper) and turns the engine's
// life cycle, messages, delayed calls, GUI and render hooks into calls of the
// script's methods. Script classes deriving from ScriptableObject are
// instances of the same class without a game object.
class ScriptBehaviour : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(ScriptBehaviour, Behaviour, ScriptBehaviour)

public:
    ScriptBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ScriptBehaviour() override;

    bool ScriptInstanceQuery() const override { return true; }
    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void PostReset() override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    uint32_t GetSupportedMessages() override;
    void WillDestroyComponent() override;
    void Deactivate(int mode) override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // The OnGUI call; true when the call used the current event.
    virtual bool DoGUI(int layoutType, int skinMode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Script binding.
    void SetScript(int scriptInstanceID, ScriptingObject* existing = nullptr);
    void SetScriptClass(ScriptingClass* klass, ScriptingObject* existing = nullptr);
    void CopyScriptFrom(ScriptBehaviour& source);
    // While its file is read: the script may still be queued, so its class
    // is taken from it as it stands.
    void BindLoadedScript(int scriptInstanceID, ScriptAsset* script);
    // A behaviour produced before its script was read holds the script's id
    // without an instance: once the script is read (or live) it takes the
    // class. Loads nothing, since it runs while files are read; false while
    // the behaviour stays without an instance.
    bool BindScriptOnceRead();
    int GetScriptInstanceID() const { return m_Script.GetInstanceID(); }
    ScriptAsset* GetScriptAsset() const;
    ScriptingClass* GetClass() const;
    int GetScriptKind() const;
    std::string GetScriptClassName() const;
    std::string GetScriptFullClassName() const;
    ScriptAssetCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingObject* GetInstance() const { return GetCachedScriptingObject(); }
    // The method of a fixed entry or of entry 28 + message id; null when none.
    ScriptingMethod GetMethod(int entry) const;
    bool IsStateMachineAsset() const;
    bool IsAwakeCalled() const { return m_AwakeCalled; }
    bool IsStartCalled() const { return m_StartCalled; }
    bool IsDestroying() const { return m_Destroying; }
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }
    bool IsInUpdateList() const { return m_UpdateNode.IsLinked(); }
    bool IsInFixedUpdateList() const { return m_FixedUpdateNode.IsLinked(); }
    bool IsInLateUpdateList() const { return m_LateUpdateNode.IsLinked(); }
    bool IsInGUIList() const { return m_GUINode.IsLinked(); }
    bool IsInRenderObjectList() const { return m_RenderObjectNode.IsLinked(); }

    // Calls into the script.
    bool CallNoArgumentMethod(ScriptingMethod method);
    // CallNoArgumentMethod of a fixed entry's method.
    bool CallNoArgumentEntry(int entry);
    bool CallMethodByName(const char* name);
    ScriptingMethod FindInstanceMethod(const char* name) const;
    // The same, with what the method takes and, when asked for, its native
    // entry for a message (see ScriptAssetCache::FindInstanceMethod).
    ScriptingMethod FindInstanceMethod(const char* name, ScriptMethodParameters* parameters,
                                       ScriptMessageCall* message = nullptr) const;
    ScriptingObject* InvokeMethodWithArgument(ScriptingMethod method, ScriptingObject* argument,
                                              ScriptingException** exception);
    ScriptingObject* InvokeMethodWithArgument(ScriptingMethod method, const ScriptMethodParameters& parameters,
                                              ScriptingObject* argument, ScriptingException** exception);
    CoroutineRecord* CallMethodWithArgument(ScriptingMethod method, ScriptingObject* argument);
    CoroutineRecord* CallMethodWithArgument(ScriptingMethod method, const ScriptMethodParameters& parameters,
                                            ScriptingObject* argument);
    // CallMethodWithArgument through the method's native entry for a message;
    // false, without calling, where the argument does not fit a direct call
    // (the full call then converts it or reports why it cannot).
    bool CallByMessageCall(const ScriptMessageCall& message, ScriptingMethod method,
                           const ScriptMethodParameters& parameters, ScriptingObject* argument);
    void CallUpdateMethod(int entry);
    void CallStart();
    void CallAwake();
    bool CallScriptableObjectDisable();

    // Coroutines.
    ScriptingObject* StartCoroutine(ScriptingObject* enumerator);
    CoroutineRecord* CreateCoroutine(ScriptingObject* enumerator, ScriptingMethod method);
    void StartCoroutineFromResult(ScriptingMethod method, ScriptingObject* result);
    void StopCoroutineByEnumerator(ScriptingObject* enumerator);
    void StopCoroutine(CoroutineRecord* record);
    void StopAllCoroutines();
    CoroutineLinks& GetCoroutineList() { return m_Coroutines; }
    size_t CountCoroutines() const;

    // Messages and delayed calls.
    static void HandleMessage(Object* receiver, int messageID, struct MessageData& data);
    static bool CanHandleMessage(Object* receiver, int messageID, struct MessageData& data);
    // Raises into the calling script for a bad repeat rate.
    void InvokeDelayed(ScriptingString* name, float delay, float repeatRate);
    static void InvokeDelayedCallback(Object* behaviour, void* name);

    // Rendering and audio.
    void CallOnRenderObject();
    void RegisterRenderAndAudioHooks();
    static void RenderImageFilter(Object* behaviour, Object* source, Object* destination);
    void* GetOrCreateAudioFilterDSP();
    void* GetAudioFilterDSP();
    void SetAudioFilterBypass(bool bypass);
    void* GetObjectGUIState();

    static void InitializeClass();
    static void CleanupClass();

private:
    // Calls a fixed entry on the instance through the record's native entry
    // where it has one on this thread; false, with nothing called, where not.
    // An exception is logged for instanceID and reported through threw.
    bool CallEntryNatively(int entry, ScriptingObject* instance, int instanceID, bool& threw);
    // What follows a call made for a message: its exception logged, or the
    // coroutine its enumerator result starts. Static: the call may have
    // destroyed the behaviour, which is reached again only through a
    // still-bound instance.
    static CoroutineRecord* FinishMethodCall(ScriptingMethod method, ScriptingObject* instance, ScriptingObject* result,
                                      ScriptingException* exception, bool throughNativeEntry);
    void RebuildScriptInstance(ScriptingClass* klass, ScriptingObject* existing);
    void ReleaseScriptInstance();
    void CheckScriptPresent();
    // OnDisable, then OnDisableINTERNAL while the instance stays bound.
    void CallDisableMethods(ScriptingObject* instance);
    void AddToUpdateLists();
    void UnlinkAllLists();
    void PendingStart()
    {
        if (!m_StartCalled)
            CallStart();
    }
    static void CallStartDelayed(Object* behaviour, void* userData);
    void SetScriptOnRead(int scriptInstanceID);

    PPtr<ScriptAsset> m_Script;
    std::string m_Name;
    ScriptAssetCache* m_ScriptCache;
    CoroutineLinks m_Coroutines;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    ScriptListNode m_GUINode;
    ScriptListNode m_RenderObjectNode;
    // The render manager's link for "OnRenderObject", while linked.
    void* m_RenderObjectLink = nullptr;
    void* m_GUIState;
    // The layout cache the managed begin of this component's GUI pass last
    // chose, and the fill of the common classes it was read under. The maps
    // keep every cache for the run, so the collector never frees it.
    ScriptingObject* m_GUILayoutCache = nullptr;
    uint32_t m_GUILayoutCacheGeneration = 0;
    bool m_AwakeCalled;
    bool m_StartCalled;
    bool m_UseGUILayout;
    bool m_Destroying;
    // Start calls scheduled and not yet run: none, and there is nothing to
    // cancel on leaving the manager (cancelling walks every delayed call).
    // A call dropped some other way leaves it high, which only costs a walk.
    uint16_t m_StartCallsPending = 0;
    void* m_AudioFilter;
};

// The instance is bound while it still points back at its native object: a
// script call may destroy the behaviour, after which this turns false.
bool IsScriptInstanceBound(ScriptingObject* instance);

// The behaviours whose script has OnRenderObject, newest first, each called
// once (a behaviour that leaves the list during the walk is skipped).
void CallOnRenderObjectOnAllScripts();
// The head of the list of behaviours whose script has OnGUI, in joining
// order: the GUI manager walks it and moves nodes to its end.
ScriptListNode& GetScriptGUIList();

// SendMessage on a game object: every script behaviour with an instance
// method of that name gets it with the argument. False when the game object
// is inactive or nothing received it; true at once when a receiver destroyed
// the game object.
namespace Vantu
{
class GameObject;
}
bool SendScriptMessage(Vantu::GameObject& gameObject, const char* name, ScriptingObject* argument);
