/*
 * Plays legacy animation clips by blending their curves into properties of a game object and its
 * children. A manager holds linked lists of components and on each call updates the list for the
 * current kind of time step. A component makes its states from its clip list when first needed;
 * play and fade calls change states and the queue, and the update then advances the states, starts
 * queued entries that are due and samples. Dirty flags gathered from the states tell a sample
 * whether to bind curves again or sort first. Renderer events take a culled component out of its
 * list and bring it back.
 */
#include "Runtime/Animation/Animation.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimationStateNetworkProvider.h"
#include "Runtime/Animation/WrapMode.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// Version 3 stores m_CullingType as a number; version 2 data holds a bool in its place, which
// Transfer converts.
constexpr int kAnimationVersion = 3;
constexpr uint32_t kHideInEditorMeta = 0x800;
// A state at this weight or less does not by itself call for a sample. A synchronized layer whose
// weights sum to no more than this is left alone, which also keeps its averages from dividing by
// zero.
constexpr float kWeightEpsilon = 1e-4f;

// Null until CreateLegacyAnimationManager and again after DestroyLegacyAnimationManager.
// AddToManager tests it, so a component outside that span joins no list.
LegacyAnimationManager* g_Manager = nullptr;

// Byte-wise, descending; a name that is a prefix of another comes first.
bool NameSortsBefore(const std::string& a, const std::string& b)
{
    // For "Walk" and "Run" memcmp is positive, so "Walk" comes first. "Run" and "Run - Queued
    // Clone" agree over 3 bytes and the shorter wins, which keeps a state ahead of its queued
    // copies on the same layer.
    const size_t common = std::min(a.size(), b.size());
    const int order = std::memcmp(a.data(), b.data(), common);
    if (order != 0)
        return order > 0;
    return a.size() < b.size();
}

// The first component of the game object that a curve of the class (and
// script) drives.
Object* FindBindingTarget(Vantu::GameObject& gameObject, int classID, ScriptAsset* script)
{
    // Two classes are not looked up by their own ID: the game object is itself the target, and a
    // Material curve is bound through the first Renderer.
    if (classID == ClassID(GameObject))
        return &gameObject;
    if (classID == ClassID(Material))
        return gameObject.GetComponentDerivedFrom(ClassID(Renderer));
    if (classID != ClassID(ScriptBehaviour))
        return gameObject.GetComponentDerivedFrom(classID);
    // ClassID(ScriptBehaviour) alone would match the first script of whatever kind, so the
    // script's class decides. Without one there is nothing to compare, and the curve stays
    // unbound.
    ScriptingClass* wanted = script != nullptr ? script->GetScriptClass() : nullptr;
    if (wanted == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Vantu::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFromClassID(ClassID(ScriptBehaviour)))
            continue;
        ScriptBehaviour& behaviour = *static_cast<ScriptBehaviour*>(component);
        if (behaviour.GetInstance() == nullptr)
            continue;
        ScriptingClass* klass = behaviour.GetClass();
        if (klass != nullptr && (klass == wanted || ScriptingClassIsSubclassOf(klass, wanted)))
            return &behaviour;
    }
    return nullptr;
}

// The distinct animated properties of one rebuild: open addressing over the
// key hashes, sized for 1024 keys and doubled past that.
struct BindingKey
{
    // The strings belong to the clips' curves or are literals and are not copied, so the curves
    // must stay unchanged while a key set built from them is in use.
    const char* path;
    int classID;
    const char* attribute;
    ScriptAsset* script;
    // Covers path and attribute but not classID or script. Keys that differ only in those start at
    // the same slot, and Find tells them apart by their fields.
    uint32_t hash;
};

// Keys stay in insertion order in m_Keys; m_Slots holds indices into it, or -1 for an empty slot.
// Growing rebuilds just the slots, so an index from Insert stays valid. RebuildBindings uses it
// both for the bound curve and for the curve slot in each state.
class BindingKeySet
{
public:
    BindingKeySet() : m_Keys(kMemTempAlloc), m_Slots(kMemTempAlloc)
    {
        m_Keys.reserve(kInitialKeys);
        m_Slots.ResizeFilled(kInitialKeys * 2, -1);
    }

    // The key's index, inserted when new.
    int Insert(const BindingKey& key)
    {
        const int found = Find(key);
        if (found >= 0)
            return found;
        // Keeping at least half the slots empty guarantees that a probe meets a -1 and ends. With
        // 2048 slots the 1024th key gives 2048 and fits; the 1025th gives 2050 and doubles the
        // table to 4096 first.
        if ((m_Keys.size() + 1) * 2 > m_Slots.size())
            Grow();
        const int index = int(m_Keys.size());
        m_Keys.push_back(key);
        Place(index);
        return index;
    }

    int Find(const BindingKey& key) const
    {
        // The slot count is 2048 or a doubling of it, a power of two, so the mask does the work of
        // a modulo.
        const size_t mask = m_Slots.size() - 1;
        for (size_t slot = key.hash & mask;; slot = (slot + 1) & mask)
        {
            const int index = m_Slots[slot];
            if (index < 0)
                return -1;
            const BindingKey& other = m_Keys[size_t(index)];
            if (other.hash == key.hash && other.classID == key.classID && other.script == key.script &&
                std::strcmp(other.path, key.path) == 0 && std::strcmp(other.attribute, key.attribute) == 0)
                return index;
        }
    }

    size_t Size() const { return m_Keys.size(); }
    const BindingKey& operator[](size_t index) const { return m_Keys[index]; }

private:
    static constexpr size_t kInitialKeys = 1024;

    // Does not look for an equal key: Insert has ruled that out, and Grow places keys already
    // known to be distinct.
    void Place(int index)
    {
        const size_t mask = m_Slots.size() - 1;
        size_t slot = m_Keys[size_t(index)].hash & mask;
        while (m_Slots[slot] >= 0)
            slot = (slot + 1) & mask;
        m_Slots[slot] = index;
    }
    void Grow()
    {
        m_Slots.ResizeFilled(m_Slots.size() * 2, -1);
        // The old entries were placed under the smaller mask, so the slots must be empty before
        // the keys are placed again.
        std::fill(m_Slots.begin(), m_Slots.end(), -1);
        for (size_t i = 0; i < m_Keys.size(); ++i)
            Place(int(i));
    }

    dynamic_array<BindingKey> m_Keys;
    dynamic_array<int> m_Slots;
};

// Keeps the hash in the clip's curve so that later rebuilds need not compute it. 0 means not
// computed yet; a hash that comes out as 0 is computed again next time. The stored value holds
// only while the path and attribute stay the same.
template <class Curve>
uint32_t CachedKeyHash(Curve& record, const char* attribute)
{
    if (record.bindingHash == 0)
        record.bindingHash = HashBindingKey(record.path.c_str(), attribute);
    return record.bindingHash;
}

void OnBoundTargetEvent(void* userData, Object* sender, int eventType);
}  // namespace

double GetLegacyAnimationTime()
{
    Object* time = GetManagerFromTable(kTimeManagerSlot);
    return time != nullptr ? static_cast<TimeManager*>(time)->GetCurTime() : 0.0;
}

// ---- Update lists -----------------------------------------------------

void LegacyAnimationNode::Unlink()
{
    // A null m_List marks a node that is in no list, so unlinking twice is harmless. A linked node
    // has two neighbours, because the list is a ring closed by its head.
    if (m_List == nullptr)
        return;
    m_Previous->m_Next = m_Next;
    m_Next->m_Previous = m_Previous;
    m_Previous = m_Next = nullptr;
    m_List = nullptr;
}

LegacyAnimationList::LegacyAnimationList()
{
    // An empty list is a head that points to itself, so adding and removing need no special case
    // at either end.
    m_Head.m_Previous = m_Head.m_Next = &m_Head;
}

LegacyAnimationList::~LegacyAnimationList()
{
    // The nodes are part of their components, so they are unlinked and not deleted; one left
    // linked would point at a dead head.
    while (!IsEmpty())
        m_Head.m_Next->Unlink();
}

void LegacyAnimationList::Append(LegacyAnimationNode& node)
{
    // Makes this a move, even within the same list. It has to come before m_Head.m_Previous is
    // read, since that could be the node itself.
    node.Unlink();
    node.m_Previous = m_Head.m_Previous;
    node.m_Next = &m_Head;
    m_Head.m_Previous->m_Next = &node;
    m_Head.m_Previous = &node;
    node.m_List = this;
}

int LegacyAnimationList::Count() const
{
    int count = 0;
    for (const LegacyAnimationNode* node = m_Head.m_Next; node != &m_Head; node = node->m_Next)
        ++count;
    return count;
}

void LegacyAnimationManager::Update()
{
    // One call walks one list: the fixed list inside a fixed step, the frame list otherwise and
    // also when there is no time manager.
    Object* time = GetManagerFromTable(kTimeManagerSlot);
    const bool inFixedStep = time != nullptr && static_cast<TimeManager*>(time)->IsUsingFixedTimeStep();
    UpdateList(inFixedStep ? m_FixedList : m_FrameList, GetLegacyAnimationTime());
}

void LegacyAnimationManager::UpdateList(LegacyAnimationList& list, double now)
{
    // Components may leave or join lists while theirs is walked: the walk
    // takes them from a detached list and puts each back before its update.
    LegacyAnimationList pending;
    // A node that joins the list later, during the walk, is not in pending: it waits for the next
    // update, and the loop below ends even if updates add components.
    while (!list.IsEmpty())
        pending.Append(*list.m_Head.m_Next);
    while (!pending.IsEmpty())
    {
        LegacyAnimationNode& node = *pending.m_Head.m_Next;
        // Goes back before the update because the update may unlink the node, as it does when no
        // states are left; appending afterwards would put it back in by mistake.
        list.Append(node);
        node.m_Owner->UpdateAnimation(now);
    }
}

LegacyAnimationManager* GetLegacyAnimationManager()
{
    return g_Manager;
}

void CreateLegacyAnimationManager()
{
    if (g_Manager == nullptr)
        g_Manager = VANTU_NEW(LegacyAnimationManager, kMemAnimation);
    CreateAnimationStateNetworkProvider();
}

void DestroyLegacyAnimationManager()
{
    DestroyAnimationStateNetworkProvider();
    if (g_Manager != nullptr)
        VANTU_DELETE(g_Manager, kMemAnimation);
    g_Manager = nullptr;
}

void UpdateLegacyAnimations()
{
    if (g_Manager != nullptr)
        g_Manager->Update();
}

// ---- The component ----------------------------------------------------

Animation::Animation(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_WrapMode(0),
      m_PlayAutomatically(true),
      m_AnimatePhysics(false),
      m_Visible(false),
      m_CullingType(kAlwaysAnimate),
      m_TransformChangeMask(0),
      m_BoundCurves(kMemAnimation),
      m_ActiveStates(),
      m_ActiveStateCount(0),
      m_DirtyFlags(0),
      m_UpdateDepth(0),
      m_BoundTargetLost(false)
{
    // UpdateList gets from the node to the component through this pointer.
    m_Node.m_Owner = this;
}

// CleanupBeforeDestroy may have done these steps already; they leave nothing linked or listed, so
// a second run has no effect. ClearBoundCurves takes the handlers off the targets, which would
// otherwise call into a freed component.
Animation::~Animation()
{
    m_Node.Unlink();
    ClearBoundCurves();
    DestroyStates();
}

void Animation::OnLegacyClipChanged(AnimationClip* clip, AnimationClipStateLink& states)
{
    // A null clip tells the linked states that theirs was unloaded; otherwise they learn that it
    // was reloaded.
    ForEachLegacyState(states,
                       [clip](AnimationState& state)
                       {
                           if (clip != nullptr)
                               state.OnClipReloaded();
                           else
                               state.OnClipUnloaded();
                       });
}

void Animation::InitializeClass()
{
    AnimationClip::SetLegacyStateHook(&Animation::OnLegacyClipChanged);
    CreateLegacyAnimationManager();
    // Data stored under the first name is read as the second. Transfer asks for
    // m_AnimateOnlyIfVisible when it reads version 2 data.
    RegisterFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterFieldRename("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    AnimationClip::SetLegacyStateHook(nullptr);
    DestroyLegacyAnimationManager();
    ClearLegacyTypeTreeCache();
}

void Animation::CleanupBeforeDestroy()
{
    m_Node.Unlink();
    // The renderers hold this component's address as event data, so the handlers must come off
    // before it goes.
    ClearCullingRenderers();
    DestroyStates();
    ClearBoundCurves();
    m_DirtyFlags |= kRebuildBindings;
    m_Queue.clear();
    Super::CleanupBeforeDestroy();
}

void Animation::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    ClearCullingRenderers();
    // While there are no states this is left to BuildAnimationStates, which collects the renderers
    // when it makes them.
    if (m_CullingType == kBasedOnRenderers && !m_States.empty())
        CollectCullingRenderers();
    Vantu::GameObject* gameObject = GetGameObject();
    // Automatic play needs at least one of the bits 1, 4 or 8 in mode; with only bit 2 set nothing
    // starts.
    if (m_PlayAutomatically && (mode & 0xD) != 0 && gameObject != nullptr && gameObject->IsActiveInHierarchy())
        PlayDefaultClip(kStopAll);
}

void Animation::Deactivate(int mode)
{
    StopAll();
    // An inactive component gives up its bindings and the event handlers on its targets. The flag
    // makes the next sample bind again; the states themselves are kept.
    if (!m_BoundCurves.empty())
    {
        ClearBoundCurves();
        m_DirtyFlags |= kRebuildBindings;
    }
    Super::Deactivate(mode);
}

// Decides membership from scratch: it unlinks first, then links only a component that is enabled,
// active, has states and is either visible or set to kAlwaysAnimate. Code that changes one of
// these calls it afterwards, and the call may just as well take the component out.
void Animation::AddToManager()
{
    m_Node.Unlink();
    if (!GetEnabled() || !(m_Visible || m_CullingType == kAlwaysAnimate) || m_States.empty())
        return;
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || g_Manager == nullptr)
        return;
    g_Manager->Add(m_Node, m_AnimatePhysics);
}

void Animation::RemoveFromManager()
{
    m_Node.Unlink();
}

void Animation::SetAnimatePhysics(bool animatePhysics)
{
    m_AnimatePhysics = animatePhysics;
    // A component in no list stays out; AddToManager reads the new value when it next joins.
    if (m_Node.IsInList())
        AddToManager();
}

void Animation::SetCullingType(int type)
{
    m_CullingType = type;
    // Handlers are registered only for kBasedOnRenderers, so the old set goes whatever the new
    // type is. AddToManager runs last because it reads the visibility that CollectCullingRenderers
    // works out.
    ClearCullingRenderers();
    if (m_CullingType == kBasedOnRenderers && !m_States.empty())
        CollectCullingRenderers();
    AddToManager();
}

AnimationClip* Animation::GetClip() const
{
    return m_Animation;
}

// Changes only the clip that PlayDefaultClip looks for and makes no state for it, so the clip must
// also be in m_Animations to be played from there.
void Animation::SetClip(AnimationClip* clip)
{
    m_Animation = clip;
}

void Animation::SetClips(const std::vector<PPtr<AnimationClip>>& clips)
{
    m_Animations = clips;
    m_Queue.clear();
    if (m_UpdateDepth > 0)
    {
        // The walk over the states is running: they go at its end, and the
        // next operation that needs states makes them from the new list.
        for (AnimationState* state : m_States)
        {
            state->Stop();
            state->SetFlag(AnimationState::kPendingDelete, true);
        }
        return;
    }
    DestroyStates();
    // A component without states has nothing to update; BuildAnimationStates puts it back into a
    // list once it has made new ones.
    m_Node.Unlink();
}

void Animation::AddSynchronizedLayer(int layer)
{
    if (std::find(m_SynchronizedLayers.begin(), m_SynchronizedLayers.end(), layer) == m_SynchronizedLayers.end())
        m_SynchronizedLayers.push_back(layer);
}

// ---- States -----------------------------------------------------------

void Animation::DestroyStates()
{
    for (AnimationState* state : m_States)
        VANTU_DELETE(state, kMemAnimation);
    // Queue entries and the active state cache refer to the states just freed, so both are emptied
    // along with the list.
    m_States.clear();
    m_Queue.clear();
    m_ActiveStateCount = 0;
}

// Queue entries that point at the state go before it is freed, and the active cache is emptied.
// Later states move down by one index, so the walk in UpdateAnimation must not advance after this
// call.
void Animation::DestroyState(size_t index)
{
    AnimationState* state = m_States[index];
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                 [state](const QueuedAnimation& entry) { return entry.state == state; }),
                  m_Queue.end());
    m_States.erase(m_States.begin() + std::ptrdiff_t(index));
    VANTU_DELETE(state, kMemAnimation);
    m_DirtyFlags |= kResortStates;
    m_ActiveStateCount = 0;
}

// The lookups call this first, and it returns at once when states exist. Null clips and clips not
// marked legacy get no state, so a state's index need not match the clip's index in m_Animations.
void Animation::BuildAnimationStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    DestroyStates();
    m_States.reserve(m_Animations.size());
    const double now = GetLegacyAnimationTime();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference;
        if (clip == nullptr)
            continue;
        if (!clip->IsLegacy())
        {
            LogMessage(Format("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.",
                              clip->GetName(), GetName()),
                       0, __FILE__, __LINE__, kLogModeWarning, clip->GetInstanceID());
            continue;
        }
        AnimationState* state = VANTU_NEW(AnimationState, kMemAnimation);
        // The clip's own wrap mode wins; when it is 0 the component's m_WrapMode is used.
        state->Init(clip->GetName(), clip, clip->m_WrapMode != 0 ? clip->m_WrapMode : m_WrapMode, false, now);
        m_States.push_back(state);
    }
    if (m_CullingType == kBasedOnRenderers)
        CollectCullingRenderers();
    m_DirtyFlags |= kRebuildBindings;
    // Comes after the states and the visibility are in place, since AddToManager turns away a
    // component that has no states or is culled.
    AddToManager();
}

AnimationState* Animation::GetState(const std::string& name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetName() == name)
            return state;
    return nullptr;
}

AnimationState* Animation::GetStateWithClip(const AnimationClip* clip)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

int Animation::GetStateCount()
{
    BuildAnimationStates();
    return int(m_States.size());
}

// Sorting, queued copies and destroyed states all change the order, so an index is not a lasting
// handle to a state.
AnimationState* Animation::GetStateAtIndex(int index)
{
    BuildAnimationStates();
    if (index < 0 || size_t(index) >= m_States.size())
        return nullptr;
    return m_States[size_t(index)];
}

bool Animation::IsStateInList(const AnimationState& state) const
{
    // Compares addresses, so a state of the same name on another component does not count.
    return std::find(m_States.begin(), m_States.end(), &state) != m_States.end();
}

void Animation::ReportNotAttached(const AnimationState& state)
{
    ErrorStringObject(Format("The animation state %s could not be played because it is not attached to the animation "
                             "component!\nYou have to provide an animation state that is attached to the same "
                             "animation component.",
                             state.GetName().c_str()),
                      GetInstanceID());
}

void Animation::SortStates()
{
    // Higher layers come first, then names by NameSortsBefore. The stable sort keeps several
    // queued copies of one state, which share a name, in the order they were added.
    std::stable_sort(m_States.begin(), m_States.end(),
                     [](const AnimationState* a, const AnimationState* b)
                     {
                         if (a->GetLayer() != b->GetLayer())
                             return a->GetLayer() > b->GetLayer();
                         return NameSortsBefore(a->GetName(), b->GetName());
                     });
}

// ---- Playback ---------------------------------------------------------

void Animation::CrossFade(const std::string& name, float fadeLength, int mode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ErrorStringObject(Format("The animation state %s could not be played because it couldn't be found!\nPlease "
                                 "attach an animation clip with the name '%s' or call this function only for existing "
                                 "animations.",
                                 name.c_str(), name.c_str()),
                          GetInstanceID());
        return;
    }
    CrossFadeState(*state, mode, true, fadeLength);
}

// Takes the target to weight 1 and the other states of its layer, or of all layers with kStopAll,
// to 0. A fadeLength of 0.3 does this gradually; at 0.001 or less the change is immediate.
// ProcessQueue passes false for stopQueued, so that starting one entry does not throw away the
// rest.
void Animation::CrossFadeState(AnimationState& target, int mode, bool stopQueued, float fadeLength)
{
    const bool allLayers = (mode & kStopAll) != 0;
    const int layer = target.GetLayer();
    bool found = false;
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        AnimationState& state = *m_States[i];
        if (!allLayers && state.GetLayer() != layer)
            continue;
        if (&state == &target)
        {
            found = true;
            state.SetEnabled(true);
            if (fadeLength > 0.001f)
                state.SetupFade(false, 1.0f, fadeLength);
            else
                state.SetWeightImmediate(false, 1.0f);
            state.SetFadeOutLength(fadeLength);
        }
        else if (fadeLength > 0.001f)
            state.SetupFade(true, 0.0f, fadeLength);
        else
        {
            state.Stop();
            state.SetWeight(0.0f);
        }
    }
    if (stopQueued)
    {
        // The new play replaces entries waiting on the same layer, or on all layers with kStopAll.
        // Their states are flagged and not deleted, because a clip event handler can get here
        // while UpdateAnimation walks m_States. That walk deletes a flagged state when it reaches
        // it.
        for (size_t i = 0; i < m_Queue.size();)
        {
            AnimationState* queued = m_Queue[i].state;
            if (!allLayers && queued->GetLayer() != layer)
            {
                ++i;
                continue;
            }
            m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
            queued->Stop();
            queued->SetFlag(AnimationState::kDestroyWhenStopped | AnimationState::kPendingDelete, true);
        }
    }
    if (!found)
        ReportNotAttached(target);
}

void Animation::Play(AnimationState& state, int mode)
{
    // The queued form has a fade length of 0, so it waits until the enabled states of its layer
    // have no time left.
    if (mode == kPlayQueued)
        QueueCrossFade(state, false, kStopSameLayer, 0.0f);
    else
        CrossFadeState(state, mode, true, 0.0f);
}

// Returns false silently when no default clip is set, and with a message when the clip has no
// state here.
bool Animation::PlayDefaultClip(int mode)
{
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    AnimationState* state = GetStateWithClip(clip);
    if (state == nullptr)
    {
        LogStringObject("Default clip could not be found in attached animations list.", GetInstanceID());
        return false;
    }
    Play(*state, mode);
    return true;
}

// Queues a copy, so the original can play on while the copy waits or runs. m_States owns the copy
// and it is flagged kDestroyWhenStopped, so the returned pointer must not be kept beyond its
// playback. A null return means that nothing was queued.
AnimationState* Animation::QueueCrossFade(AnimationState& state, bool playNow, int mode, float fadeLength)
{
    BuildAnimationStates();
    if (!IsStateInList(state))
    {
        ReportNotAttached(state);
        return nullptr;
    }
    AnimationState* copy = VANTU_NEW(AnimationState, kMemAnimation);
    copy->Init(state.GetName() + " - Queued Clone", state.GetClip(), state.GetWrapMode(), true,
               GetLegacyAnimationTime());
    copy->SetParentName(state.GetName());
    copy->SetLayer(state.GetLayer());
    copy->ShareCurvesOf(state);
    // The calls above may have marked the copy dirty, and the update would pass that on to
    // m_DirtyFlags. The copy shares the original's curves, so the mask is cleared to avoid a
    // needless rebuild; only a new sort is asked for.
    copy->ClearDirtyMask();
    copy->SetFlag(AnimationState::kDestroyWhenStopped, true);
    // An event handler may cause this during the walk in UpdateAnimation, which goes by index and
    // so survives a reallocation of the vector.
    m_States.push_back(copy);
    m_DirtyFlags |= kResortStates;
    if (playNow)
        CrossFadeState(*copy, mode, true, fadeLength);
    else
        m_Queue.push_back({mode, fadeLength, copy});
    return copy;
}

void Animation::StopAll()
{
    for (AnimationState* state : m_States)
        state->Stop();
    m_Queue.clear();
}

// An entry starts once its fade length covers the longest time left among the enabled states of
// its layer, or of all layers with kStopAll. With a range stop of 2.0 and a time of 1.8, 0.2 is
// left: a fade of 0.3 starts now, one of 0.1 waits.
bool Animation::ProcessQueue()
{
    const float infinity = std::numeric_limits<float>::infinity();
    // Wrap modes from Repeat upward count as endless, so a finite fade waits until such a state is
    // disabled. With no enabled state the maximum stays 0, and a fade length of 0 is enough to
    // start.
    auto remaining = [infinity](const AnimationState& state)
    { return state.GetWrapMode() >= int(WrapMode::Repeat) ? infinity : state.GetRangeStop() - float(state.GetTime()); };
    bool haveAll = false, haveLayer = false, started = false;
    float allMaximum = 0.0f, layerMaximum = 0.0f;
    int maximumLayer = 0;
    for (size_t i = 0; i < m_Queue.size();)
    {
        // A copy, because the entry is erased from the queue before CrossFadeState uses it.
        const QueuedAnimation entry = m_Queue[i];
        float threshold;
        if ((entry.mode & kStopAll) != 0)
        {
            if (!haveAll)
            {
                allMaximum = 0.0f;
                for (const AnimationState* state : m_States)
                    if (state->GetEnabled())
                        allMaximum = std::max(allMaximum, remaining(*state));
                haveAll = true;
            }
            threshold = allMaximum;
        }
        else
        {
            const int layer = entry.state->GetLayer();
            // Only one layer's maximum is kept. Successive entries for that layer share it; an
            // entry for another layer works it out anew.
            if (!haveLayer || layer != maximumLayer)
            {
                layerMaximum = 0.0f;
                for (const AnimationState* state : m_States)
                    if (state->GetEnabled() && state->GetLayer() == layer)
                        layerMaximum = std::max(layerMaximum, remaining(*state));
                haveLayer = true;
                maximumLayer = layer;
            }
            threshold = layerMaximum;
        }
        if (entry.fadeLength >= threshold)
        {
            m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
            CrossFadeState(*entry.state, entry.mode, false, entry.fadeLength);
            started = true;
            // The crossfade has changed which states are enabled, so both maxima are stale. The
            // next entry, now at index i, is measured against the state just started and waits if
            // its fade is shorter than what that state has left.
            haveAll = haveLayer = false;
        }
        else
            ++i;
    }
    return started;
}

// ---- Update -----------------------------------------------------------

void Animation::UpdateAnimation(double now)
{
    // Gives the states of a layer one normalised time and rate, averaged by weight. With lengths 1
    // and 2, weights 0.5, speeds 1 and times 0.4 and 1.0, the time is 0.5 * 0.4 + 0.5 * 0.5 =
    // 0.45, which sets 0.45 and 0.9. The rate is 0.5 + 0.25 = 0.75, so the effective speeds are
    // 0.75 and 1.5.
    for (int layer : m_SynchronizedLayers)
    {
        float weightSum = 0.0f, speedSum = 0.0f;
        double timeSum = 0.0;
        for (const AnimationState* state : m_States)
        {
            const float length = state->GetRangeStop();
            // A state whose clip ends at 0 has no normalised time to share.
            if (!state->GetEnabled() || state->GetLayer() != layer || !(length > 0.0f))
                continue;
            const float weight = std::max(state->GetWeight(), 0.0f);
            weightSum += weight;
            speedSum += weight * state->GetSpeed() / length;
            timeSum += weight * state->GetTime() / length;
        }
        if (weightSum <= kWeightEpsilon)
            continue;
        for (AnimationState* state : m_States)
        {
            const float length = state->GetRangeStop();
            if (!state->GetEnabled() || state->GetLayer() != layer || !(length > 0.0f))
                continue;
            state->SetEffectiveSpeed(speedSum / weightSum * length);
            state->SetTime(float(timeSum / weightSum * length));
        }
    }

    // Handlers of clip events must not free this component, its states or
    // their clips while the walk reads them: destruction waits.
    const bool destroyWasForbidden = IsImmediateDestroyForbidden();
    // The earlier setting is put back after the walk, so an update that runs inside another
    // protected span does not lift the ban too soon.
    SetImmediateDestroyForbidden(true);
    // SetClips reads this: above 0 it flags the states and does not free the ones being walked.
    ++m_UpdateDepth;
    bool sampleNeeded = false;
    // The first 8 stopped states need no heap memory; the ninth, k = 8, is stoppedMore[0].
    AnimationState* stoppedInline[8];
    std::vector<AnimationState*> stoppedMore;
    int stoppedCount = 0;
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        if (state->GetEnabled() && state->UpdateAnimationState(*this, now) &&
            !state->HasFlag(AnimationState::kPendingDelete))
        {
            if (stoppedCount < 8)
                stoppedInline[stoppedCount] = state;
            else
                stoppedMore.push_back(state);
            ++stoppedCount;
        }
        if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > kWeightEpsilon)
            sampleNeeded = true;
        // Taken before the state may be destroyed below, so that its changes still reach
        // m_DirtyFlags.
        m_DirtyFlags |= state->GetDirtyMask();
        state->ClearDirtyMask();
        if (state->HasFlag(AnimationState::kPendingDelete))
        {
            // A state stopped earlier in this walk may be the one going.
            for (int k = 0; k < stoppedCount; ++k)
            {
                AnimationState*& slot = k < 8 ? stoppedInline[k] : stoppedMore[size_t(k - 8)];
                if (slot == state)
                    slot = nullptr;
            }
            DestroyState(i);
            continue;
        }
        ++i;
    }
    --m_UpdateDepth;
    SetImmediateDestroyForbidden(destroyWasForbidden);

    // Runs after the walk, when the times are current, and before sampling, so that an entry
    // started now is part of this update's pose.
    if (ProcessQueue())
        sampleNeeded = true;
    auto stoppedAt = [&](int k) { return k < 8 ? stoppedInline[k] : stoppedMore[size_t(k - 8)]; };
    for (int k = 0; k < stoppedCount; ++k)
        if (AnimationState* state = stoppedAt(k))
        {
            // A state that stopped in the walk takes part in one more sample: it is prepared here
            // and restored right after SampleInternal. Both loops skip the null slots of states
            // destroyed meanwhile.
            state->PrepareStopSample();
            sampleNeeded = true;
        }
    if (sampleNeeded)
    {
        SampleInternal();
        for (int k = 0; k < stoppedCount; ++k)
            if (AnimationState* state = stoppedAt(k))
                state->RestoreAfterStopSample();
    }
    if (m_States.empty())
        m_Node.Unlink();
}

void Animation::SampleInternal()
{
    // Masks are collected a second time because ProcessQueue and PrepareStopSample may have
    // changed states since the walk.
    for (AnimationState* state : m_States)
    {
        m_DirtyFlags |= state->GetDirtyMask();
        state->ClearDirtyMask();
    }
    // Has to come before the flag test, because it sets kRebuildBindings when a bound target is
    // gone; otherwise blending could write through a dead pointer.
    ValidateBoundCurves();
    if ((m_DirtyFlags & kRebuildBindings) != 0)
        RebuildBindings();
    if ((m_DirtyFlags & kResortStates) != 0)
    {
        SortStates();
        m_DirtyFlags &= ~kResortStates;
        m_ActiveStateCount = 0;
    }
    if (m_BoundCurves.empty())
        return;
    // A false result selects the generic path. Otherwise the cached states are blended, or nothing
    // if none is active. The additive pass and the change messages follow in either case, the
    // messages last so that they go out after the values are written.
    if (!RefreshActiveStateCache())
        BlendGeneric();
    else if (m_ActiveStateCount > 0)
        BlendOptimized();
    BlendAdditive();
    SendTransformChanges();
}

// ---- Binding ----------------------------------------------------------

namespace
{
void OnBoundTargetEvent(void* userData, Object* sender, int eventType)
{
    if (eventType != kWillDestroyObjectEvent)
        return;
    static_cast<Animation*>(userData)->OnBoundTargetDestroyed(sender);
}
}  // namespace

void Animation::OnBoundTargetDestroyed(Object* target)
{
    // Leaves the watched list at once, so that ClearBoundCurves does not call RemoveEvent on a
    // destroyed object. The bound records still hold its address; the flag makes the next sample
    // drop them before it blends.
    m_WatchedTargets.erase(std::remove(m_WatchedTargets.begin(), m_WatchedTargets.end(), target),
                           m_WatchedTargets.end());
    m_BoundTargetLost = true;
}

// Does not ask for new bindings itself: a caller that may sample again has to set
// kRebuildBindings.
void Animation::ClearBoundCurves()
{
    for (Object* target : m_WatchedTargets)
        target->RemoveEvent(&OnBoundTargetEvent, this);
    m_WatchedTargets.clear();
    m_BoundCurves.clear();
    m_AffectedTransforms.clear();
    m_TransformChangeMask = 0;
    m_ActiveStateCount = 0;
    m_BoundTargetLost = false;
}

void Animation::ValidateBoundCurves()
{
    // Bound targets tell the component when they go; a sample finds out
    // without looking each record's object up.
    if (!m_BoundTargetLost)
        return;
    ClearBoundCurves();
    m_DirtyFlags |= kRebuildBindings;
}

// Gathers the distinct properties of the states' clips, binds each to a target, then hands each
// state its curves by property index. Two clips that animate the rotation at one path share one
// bound curve. A property without a target keeps a default record, so the indices still line up.
void Animation::RebuildBindings()
{
    ClearBoundCurves();
    BindingKeySet keys;
    // The key of each curve, in the order the states and curves are walked
    // again when the curves are handed out.
    dynamic_array<int> curveKeys(kMemTempAlloc);
    for (AnimationState* state : m_States)
    {
        AnimationClip* clip = state->GetClip();
        if (clip == nullptr)
            continue;
        for (AnimationClip::QuaternionCurve& curve : clip->m_RotationCurves)
            curveKeys.push_back(keys.Insert({curve.path.c_str(), ClassID(Transform), "m_LocalRotation", nullptr,
                                             CachedKeyHash(curve, "m_LocalRotation")}));
        for (AnimationClip::Vector3Curve& curve : clip->m_PositionCurves)
            curveKeys.push_back(keys.Insert({curve.path.c_str(), ClassID(Transform), "m_LocalPosition", nullptr,
                                             CachedKeyHash(curve, "m_LocalPosition")}));
        for (AnimationClip::Vector3Curve& curve : clip->m_ScaleCurves)
            curveKeys.push_back(keys.Insert({curve.path.c_str(), ClassID(Transform), "m_LocalScale", nullptr,
                                             CachedKeyHash(curve, "m_LocalScale")}));
        for (AnimationClip::FloatCurve& curve : clip->m_FloatCurves)
            curveKeys.push_back(
                keys.Insert({curve.path.c_str(), curve.classID, curve.attribute.c_str(),
                             static_cast<ScriptAsset*>(curve.script), CachedKeyHash(curve, curve.attribute.c_str())}));
    }

    Vantu::GameObject* gameObject = GetGameObject();
    Transform* root = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (root != nullptr)
    {
        m_BoundCurves.ResizeFilled(keys.Size(), BoundCurve());
        std::vector<Transform*> marked;
        for (size_t i = 0; i < keys.Size(); ++i)
        {
            const BindingKey& key = keys[i];
            Transform* transform = key.path[0] == 0 ? root : root->FindRelativeTransformWithPath(key.path, false);
            if (transform == nullptr || transform->GetGameObject() == nullptr)
                continue;
            Object* target = FindBindingTarget(*transform->GetGameObject(), key.classID, key.script);
            if (target == nullptr)
                continue;
            BoundCurve record;
            if (!BindLegacyProperty(key.classID, *target, key.attribute, record))
                continue;
            if (key.classID == ClassID(Transform))
            {
                marked.push_back(transform);
                // Compares only the prefix, so a bound float curve whose attribute goes on after
                // the name, such as "m_LocalRotation.x", sets the flag too.
                if (std::strncmp(key.attribute, "m_LocalRotation", 15) == 0)
                    m_TransformChangeMask |= kRotationChanged;
                if (std::strncmp(key.attribute, "m_LocalPosition", 15) == 0)
                    m_TransformChangeMask |= kPositionChanged;
                if (std::strncmp(key.attribute, "m_LocalScale", 12) == 0)
                    m_TransformChangeMask |= kScaleChanged;
            }
            record.targetInstanceID = target->GetInstanceID();
            record.targetObject = target;
            m_BoundCurves[i] = record;
            // One handler per target, however many of its properties are bound, matches the single
            // RemoveEvent in ClearBoundCurves.
            if (std::find(m_WatchedTargets.begin(), m_WatchedTargets.end(), target) == m_WatchedTargets.end())
            {
                target->AddEvent(&OnBoundTargetEvent, this);
                m_WatchedTargets.push_back(target);
            }
        }
        // The top-most animated transforms: a change message to each covers
        // the animated ones below it.
        std::sort(marked.begin(), marked.end());
        std::vector<Transform*> work{root};
        while (!work.empty())
        {
            Transform* transform = work.back();
            work.pop_back();
            // The search does not go below a marked transform: if A and its child B are both
            // animated, only A is kept. It needs the sorted list; a transform listed once per
            // property does no harm.
            if (std::binary_search(marked.begin(), marked.end(), transform))
            {
                m_AffectedTransforms.push_back(transform);
                continue;
            }
            for (int c = transform->GetChildrenCount(); c-- > 0;)
                work.push_back(&transform->GetChild(c));
        }

        size_t next = 0;
        for (AnimationState* state : m_States)
        {
            state->ReleaseCurves();
            state->AllocateCurves(int(keys.Size()));
            AnimationClip* clip = state->GetClip();
            if (clip == nullptr)
                continue;
            auto give = [&](const auto& curve, const void* address)
            {
                // Must advance for every curve, even one that is empty or filtered out, or the
                // curves after it would get the wrong keys.
                const int index = curveKeys[next++];
                if (curve.curve.GetKeyCount() == 0)
                    return;
                const BoundCurve& record = m_BoundCurves[size_t(index)];
                // Only records of the transform kinds go through the mixing filter; their target
                // is a Transform, which the cast depends on.
                const uint32_t kind = record.GetKind();
                if (kind >= kBindTransformPosition && kind <= kBindTransformScale &&
                    !state->ShouldMixTransform(*static_cast<Transform*>(record.targetObject)))
                    return;
                state->SetCurve(index, address);
            };
            for (AnimationClip::QuaternionCurve& curve : clip->m_RotationCurves)
                give(curve, &curve.curve);
            for (AnimationClip::Vector3Curve& curve : clip->m_PositionCurves)
                give(curve, &curve.curve);
            for (AnimationClip::Vector3Curve& curve : clip->m_ScaleCurves)
                give(curve, &curve.curve);
            for (AnimationClip::FloatCurve& curve : clip->m_FloatCurves)
                give(curve, &curve.curve);
        }
    }
    else
    {
        for (AnimationState* state : m_States)
        {
            state->ReleaseCurves();
            state->AllocateCurves(0);
        }
    }
    m_DirtyFlags &= ~kRebuildBindings;
    m_ActiveStateCount = 0;
}

// ---- Culling ----------------------------------------------------------

void Animation::OnRendererEvent(void* userData, Object* sender, int eventType)
{
    Animation& animation = *static_cast<Animation*>(userData);
    // Event 0 makes the component visible at once. Event 1 takes a look at all collected
    // renderers, since another one may still be visible.
    if (eventType == 0)
        animation.SetVisibleRenderers(true);
    else if (eventType == 1)
    {
        animation.RecomputeVisible();
        animation.SetVisibleRenderers(animation.m_Visible);
    }
    else if (eventType == kWillDestroyObjectEvent)
    {
        std::vector<Renderer*>& renderers = animation.m_CullingRenderers;
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            if (renderers[i] == sender)
            {
                // The order has no meaning, so the last renderer fills the gap. Left in the list,
                // the destroyed one would be used by ClearCullingRenderers and RecomputeVisible.
                renderers[i] = renderers.back();
                renderers.pop_back();
                break;
            }
        }
    }
}

void Animation::ClearCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RemoveEvent(&Animation::OnRendererEvent, this);
    m_CullingRenderers.clear();
}

void Animation::CollectCullingRenderers()
{
    ClearCullingRenderers();
    Vantu::GameObject* gameObject = GetGameObject();
    Transform* root = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (root != nullptr)
    {
        std::vector<Transform*> work{root};
        while (!work.empty())
        {
            Transform* transform = work.back();
            work.pop_back();
            if (Vantu::GameObject* owner = transform->GetGameObject())
            {
                if (Vantu::Component* renderer = owner->GetComponentDerivedFrom(ClassID(Renderer)))
                {
                    renderer->AddEvent(&Animation::OnRendererEvent, this);
                    m_CullingRenderers.push_back(static_cast<Renderer*>(renderer));
                }
            }
            for (int c = transform->GetChildrenCount(); c-- > 0;)
                work.push_back(&transform->GetChild(c));
        }
    }
    RecomputeVisible();
}

// Without renderers the result is false, so a component set to kBasedOnRenderers that has none is
// not updated.
void Animation::RecomputeVisible()
{
    m_Visible = false;
    for (const Renderer* renderer : m_CullingRenderers)
        m_Visible = m_Visible || renderer->IsVisible();
}

void Animation::SetVisibleRenderers(bool visible)
{
    // Read before AddToManager, which unlinks and links again, so that only a component that was
    // out and is now in catches up.
    const bool wasInList = m_Node.IsInList();
    m_Visible = visible;
    AddToManager();
    // It missed the updates while it was culled: it catches up at once.
    if (!wasInList && m_Node.IsInList())
        UpdateAnimation(GetLegacyAnimationTime());
}

// ---- Stored form ------------------------------------------------------

template <class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remapping pass is concerned with object references, so the two clip fields are enough.
    if constexpr (ObjectPointerTransferDetail::kIsRemapping<TransferFunction>)
    {
        transfer.Transfer(m_Animation, "m_Animation", kHideInEditorMeta);
        transfer.Transfer(m_Animations, "m_Animations", kHideInEditorMeta);
    }
    else
    {
        transfer.SetVersion(kAnimationVersion);
        transfer.Transfer(m_Animation, "m_Animation", kHideInEditorMeta);
        transfer.Transfer(m_Animations, "m_Animations", kHideInEditorMeta);
        transfer.Transfer(m_WrapMode, "m_WrapMode");
        transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", kHideInEditorMeta);
        transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
        transfer.Align();
        bool olderVisibilityFlag = false;
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
            olderVisibilityFlag = transfer.IsVersion(2);
        if (olderVisibilityFlag)
        {
            // Version 2 knew two choices: true becomes kBasedOnRenderers, false kAlwaysAnimate.
            // The bool starts from the current type, which therefore stands if the field is not
            // found.
            bool onlyIfVisible = m_CullingType != kAlwaysAnimate;
            transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
            m_CullingType = onlyIfVisible ? kBasedOnRenderers : kAlwaysAnimate;
        }
        else
            transfer.Transfer(m_CullingType, "m_CullingType");
        if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
        {
            // Stored types 2 and 3 become kBasedOnRenderers on reading, since the culling code
            // tests only for that type and kAlwaysAnimate.
            if (m_CullingType == 2 || m_CullingType == 3)
                m_CullingType = kBasedOnRenderers;
        }
    }
}

VANTU_INSTANTIATE_TRANSFER(Animation)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Animation)
VANTU_IMPLEMENT_OBJECT_CLASS(Animation, "Animation")
