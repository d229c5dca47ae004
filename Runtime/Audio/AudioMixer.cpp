/*
 * Turns a mixer's serialized description into running channel groups and keeps them routed, muted
 * and updated. Two pointers carry the state: m_Constant, the flat description read from data or
 * made by GenerateConstant, and m_Runtime, which is built from it on first need by EnsureRuntime.
 * The runtime is read together with its constant, so it has to be released before that constant is
 * destroyed or replaced. Mixers also form chains through their output groups, so routing, waking
 * and releasing can reach into other mixers, and the walks along those chains are bounded against
 * loops.
 */
#include "Runtime/Audio/AudioMixer.h"

#include <vector>

#include "Runtime/AnimationRuntime/BlobTransfer.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixerGroup.h"
#include "Runtime/Audio/AudioMixerSnapshot.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/VirtualTransfers.h"

using namespace AudioMixerBlob;

namespace
{
const char kNotInitialized[] = "Mixer is not initialized";

// Output chains longer than this cannot be real: routing stops following.
constexpr int kLongestOutputChain = 256;

// Null both when the mixer has no output group and when that group has no mixer, so a walk along
// the chain ends in either case.
AudioMixer* MixerOfOutput(const AudioMixer& mixer)
{
    AudioMixerGroup* group = mixer.m_OutputGroup;
    return group != nullptr ? static_cast<AudioMixer*>(group->m_AudioMixer) : nullptr;
}
}  // namespace

AudioMixer::AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Snapshots(kMemDynamicArray), m_Allocator(label)
{
}

AudioMixer::~AudioMixer()
{
    // The runtime goes first because DestroyAudioMixerMemory still reads *m_Constant. After
    // CleanupBeforeDestroy both pointers are already null and nothing is freed twice.
    ReleaseRuntime();
    if (m_Constant != nullptr)
        DestroyAudioMixerConstant(m_Constant, m_Allocator);
    m_Constant = nullptr;
}

void AudioMixer::CleanupBeforeDestroy()
{
    // Mixers routed into this one are released as well, while this one is still registered with
    // the manager.
    ReleaseMixerResources();
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->RemoveMixer(this);
    Super::CleanupBeforeDestroy();
}

void AudioMixer::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if (!m_ManagerLink.IsInList())
        if (AudioManager* manager = GetAudioManagerIfPresent())
            manager->AddMixer(this);
}

void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    // Tests the resolved object, so a reference that resolves to null is replaced by the first
    // snapshot just like an unset one. With no snapshots it stays as it is.
    if (static_cast<AudioMixerSnapshot*>(m_StartSnapshot) == nullptr && !m_Snapshots.empty())
        m_StartSnapshot = m_Snapshots[0];
}

// Takes ownership: the constant is later destroyed through m_Allocator and must come from it.
// Passing the current constant again keeps it and only drops the runtime; passing null makes the
// next EnsureRuntime generate one.
void AudioMixer::SetConstant(AudioMixerConstant* constant)
{
    ReleaseRuntime();
    if (m_Constant != nullptr && m_Constant != constant)
        DestroyAudioMixerConstant(m_Constant, m_Allocator);
    m_Constant = constant;
    m_TrimWarned = false;
}

// Warns once per constant: the flag outlives runtime rebuilds and is cleared where SetConstant or
// a read brings in a new constant.
void AudioMixer::WarnIfTrimmed()
{
    if (m_Constant == nullptr || m_TrimWarned || !AudioMixerConstantWasTrimmed(*m_Constant))
        return;
    m_TrimWarned = true;
    LogMessage(Format("AudioMixer %s holds paired arrays of different lengths; each pair is used at its shorter "
                      "length.",
                      GetName()),
               0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
}

// The order of these calls is the serialized layout, shared by reading, writing and the type tree,
// so moving a field changes the format.
template <class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
    transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
    transfer.Align();
    // A remap pass ends after the object references above, leaving the constant and the runtime
    // untouched.
    if constexpr (Kinemot::kIsRemap<TransferFunction>)
        return;
    else if constexpr (Kinemot::kIsTypeTree<TransferFunction>)
    {
        // Described from an empty record, whatever this mixer holds.
        Kinemot::memory::KinemotAllocator scratch(kMemTempAlloc);
        AudioMixerConstant empty;
        Kinemot::BlobTransferContext context(scratch);
        Kinemot::TransferBlobRecord(transfer, context, empty, "m_MixerConstant");
    }
    else
    {
        // Writing may be the first use of this mixer, so the constant is generated here if needed.
        // When that fails, an empty one is written after the error, so the record is still present
        // in the stream.
        if constexpr (Kinemot::kIsStreamWrite<TransferFunction>)
            if (m_Constant == nullptr)
            {
                m_Constant = GenerateConstant();
                if (m_Constant == nullptr)
                {
                    ErrorStringObject(Format("Unable to generate valid runtime data for serialization of AudioMixer: "
                                             "%s.",
                                             GetName()),
                                      GetInstanceID());
                    m_Constant = AllocateAudioMixerConstant(m_Allocator);
                }
            }
        if constexpr (!Kinemot::kIsStreamWrite<TransferFunction>)
        {
            // A read replaces what the runtime was built from, and the whole
            // constant: this allocator gives each array back one by one, so
            // arrays overwritten in place would be lost to it.
            ReleaseRuntime();
            if (m_Constant != nullptr)
                DestroyAudioMixerConstant(m_Constant, m_Allocator);
            m_Constant = AllocateAudioMixerConstant(m_Allocator);
            m_TrimWarned = false;
        }
        if (m_Constant == nullptr)
            return;
        Kinemot::BlobTransferContext context(m_Allocator);
        Kinemot::TransferBlobRecord(transfer, context, *m_Constant, "m_MixerConstant");
        if constexpr (!Kinemot::kIsStreamWrite<TransferFunction>)
            if (context.IsDamaged() || transfer.GetCachedReader().HasError())
            {
                // A constant cut short is no constant: an empty one builds nothing.
                DestroyAudioMixerConstant(m_Constant, m_Allocator);
                m_Constant = AllocateAudioMixerConstant(m_Allocator);
            }
    }
}

// Builds the runtime on first use. True means m_Constant and m_Runtime are both set; false leaves
// no runtime, but keeps a constant already obtained, and the next call tries again. Without a
// manager or an open kit system it fails quietly, and the callers report it.
bool AudioMixer::EnsureRuntime()
{
    if (m_Runtime != nullptr)
        return true;
    if (m_Constant == nullptr)
        m_Constant = GenerateConstant();
    if (m_Constant == nullptr)
        return false;
    AudioManager* manager = GetAudioManagerIfPresent();
    if (manager == nullptr || manager->GetAudioKitSystem() == nullptr)
        return false;
    WarnIfTrimmed();
    m_Runtime = CreateAudioMixerMemory(*m_Constant, manager->GetAudioKitSystem(), m_Allocator, GetStartSnapshotIndex(),
                                       m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    // m_Runtime is already assigned here: UpdateMuteSolo does nothing without it, and its
    // rerouting may come back into EnsureRuntime, which then returns at the first test instead of
    // building twice.
    OnRuntimeBuilt();
    UpdateMuteSolo();
    RefreshEffectBypass(*m_Constant, *m_Runtime);
    return true;
}

void AudioMixer::ReleaseRuntime()
{
    if (m_Runtime == nullptr)
        return;
    AudioManager* manager = GetAudioManagerIfPresent();
    DestroyAudioMixerMemory(m_Runtime, *m_Constant, manager != nullptr ? manager->GetAudioKitSystem() : nullptr,
                            m_Allocator);
    m_Runtime = nullptr;
}

void AudioMixer::ReleaseMixerResources()
{
    // Mixers fed into each other stop at the one already released.
    const bool held = m_Runtime != nullptr || m_Constant != nullptr;
    // Both pointers are null after this step, which is why held had to be read before it.
    ReleaseRuntime();
    if (m_Constant != nullptr)
    {
        DestroyAudioMixerConstant(m_Constant, m_Allocator);
        m_Constant = nullptr;
    }
    if (!held)
        return;
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->ReleaseMixersRoutedTo(this);
}

void AudioMixer::Update(float deltaTime)
{
    if (!EnsureRuntime())
    {
        ErrorStringObject(kNotInitialized, GetInstanceID());
        return;
    }
    // A threshold of zero is passed when suspending is off, whatever m_SuspendThreshold holds.
    const float threshold = m_EnableSuspend ? MixerDecibelsToPower(m_SuspendThreshold) : 0.0f;
    UpdateAudioMixer(*m_Constant, *m_Runtime, GetAudioManager().GetAudioKitSystem(), deltaTime, threshold);
}

// True only if the chain returns to this mixer. For A to B to A, the walk from A sees B, then A,
// and reports it. For A to B to C to B, the walk from A never meets A and ends false at the step
// limit, while B and C each report their own loop.
bool AudioMixer::OutputLoopsBack()
{
    const AudioMixer* at = MixerOfOutput(*this);
    for (int steps = 0; at != nullptr && steps < kLongestOutputChain; ++steps)
    {
        if (at == this)
            return true;
        at = MixerOfOutput(*at);
    }
    return false;
}

void AudioMixer::ApplyOutputRouting()
{
    if (!EnsureRuntime())
    {
        ErrorStringObject(kNotInitialized, GetInstanceID());
        return;
    }
    // The fallback parent, kept when there is no output group or when the group gives no usable
    // target.
    AudioKit::ChannelGroup* parent = GetAudioManager().GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* group = m_OutputGroup)
    {
        // A mixer fed into itself, directly or through others, would make a
        // loop of channel groups: it goes to the device output instead.
        AudioMixer* owner = group->m_AudioMixer;
        // The loop test comes first, so a looping owner is not asked for its group. Otherwise the
        // call may build the owner's runtime, and it gives null if that fails.
        AudioKit::ChannelGroup* target =
            owner != nullptr && !OutputLoopsBack() ? owner->GetGroupChannelGroup(group->m_GroupID) : nullptr;
        if (target != nullptr)
            parent = target;
        else
            ErrorStringObject(
                Format("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", GetName()),
                GetInstanceID());
    }
    RouteMixerOutput(*m_Runtime, parent);
}

AudioKit::ChannelGroup* AudioMixer::GetGroupChannelGroup(const GUID& guid)
{
    if (!EnsureRuntime())
    {
        ErrorStringObject(kNotInitialized, GetInstanceID());
        return nullptr;
    }
    return GetGroupChannelGroupByGUID(*m_Constant, *m_Runtime, guid);
}

// Resumes this mixer and each one its output passes through. The walk ends on returning to this
// mixer, at the step limit for a loop further along, or at the first mixer that cannot be built;
// those before it stay awake.
void AudioMixer::WakeOutputChain()
{
    AudioMixer* m = this;
    for (int steps = 0; m != nullptr && steps < kLongestOutputChain; ++steps)
    {
        if (!m->EnsureRuntime())
        {
            ErrorStringObject(kNotInitialized, m->GetInstanceID());
            return;
        }
        SetMixerSuspended(*m->m_Runtime, false);
        m = MixerOfOutput(*m);
        if (m == this)
            return;
    }
}

void AudioMixer::UpdateMuteSolo()
{
    if (m_Runtime == nullptr)
        return;
    const AudioMixerConstant& c = *m_Constant;
    bool anySolo = false;
    for (uint32_t g = 0; g < c.groupCount; ++g)
        anySolo = anySolo || c.groups[g].solo;
    // Parents before children, so each group's path is its parent's plus
    // itself: one step per group however deep the tree.
    std::vector<uint32_t> order(c.groupCount);
    // A non-null result means the groups could not be ordered; mutes and routing then stay as they
    // were.
    if (OrderMixerGroups(c, order.data()) != nullptr)
        return;
    std::vector<uint8_t> soloOnPath(c.groupCount), muteOnPath(c.groupCount);
    for (uint32_t g : order)
    {
        soloOnPath[g] = c.groups[g].solo;
        muteOnPath[g] = c.groups[g].mute;
        // Group 0 is the root, so its parent index is not read.
        if (g != 0)
        {
            const uint32_t parent = uint32_t(c.groups[g].parentConstantIndex);
            soloOnPath[g] |= soloOnPath[parent];
            muteOnPath[g] |= muteOnPath[parent];
        }
    }
    // Once any group is soloed, the mute flags no longer count: a group is muted exactly when
    // neither it nor an ancestor is soloed. With solo on group 1, its child is heard even if
    // flagged mute, while a sibling of group 1 is muted.
    for (uint32_t g = 0; g < c.groupCount; ++g)
        SetGroupMuted(c, *m_Runtime, int(g), anySolo ? !soloOnPath[g] : muteOnPath[g] != 0);
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->UpdateAllRouting();
}

// Matches by name alone, not by object. Index 0 is returned for a null snapshot, a missing
// constant or an unknown name, and only the last logs an error, so callers cannot tell these from
// the first snapshot.
int AudioMixer::FindSnapshotIndex(AudioMixerSnapshot* snapshot)
{
    if (m_Constant == nullptr)
        m_Constant = GenerateConstant();
    if (m_Constant == nullptr || snapshot == nullptr)
        return 0;
    const int index = FindSnapshotByName(*m_Constant, snapshot->GetName());
    if (index < 0)
    {
        ErrorStringObject(Format("Snapshot name does not exist: %s", snapshot->GetName()), GetInstanceID());
        return 0;
    }
    return index;
}

int AudioMixer::GetStartSnapshotIndex()
{
    return FindSnapshotIndex(m_StartSnapshot);
}

void AudioMixer::TransitionToSnapshotImmediate(const PPtr<AudioMixerSnapshot>& snapshot)
{
    if (!EnsureRuntime())
    {
        ErrorStringObject(kNotInitialized, GetInstanceID());
        return;
    }
    TransitionToSnapshot(*m_Runtime, FindSnapshotIndex(snapshot), 0.0f);
    OnSnapshotChanged();
}

void AudioMixer::ResetToStartSnapshot()
{
    // Overrides are cleared before the transition. Without a runtime there is nothing to clear,
    // and the transition builds one.
    if (m_Runtime != nullptr)
        ClearAllExposedParameters(*m_Constant, *m_Runtime);
    TransitionToSnapshotImmediate(m_StartSnapshot);
}

void AudioMixer::ClearAllFloats()
{
    if (m_Runtime != nullptr)
        ClearAllExposedParameters(*m_Constant, *m_Runtime);
}

// False has three causes: no runtime logs an error, a refusal by CanSetFloat is silent, and an
// unknown name logs a warning. The value is passed on without a range check.
bool AudioMixer::SetFloat(const char* name, float value)
{
    if (!EnsureRuntime())
    {
        ErrorStringObject(kNotInitialized, GetInstanceID());
        return false;
    }
    if (!CanSetFloat())
        return false;
    const int k = FindExposedParameter(*m_Constant, name);
    if (k < 0)
    {
        LogMessage(Format("Exposed name does not exist: %s", name != nullptr ? name : ""), 0, __FILE__, __LINE__,
                   kLogModeWarning, GetInstanceID());
        return false;
    }
    SetExposedParameter(*m_Runtime, k, value);
    return true;
}

// Fails in the same three ways as SetFloat, and touches only the named parameter, unlike
// ClearAllFloats.
bool AudioMixer::ClearFloat(const char* name)
{
    if (!EnsureRuntime())
    {
        ErrorStringObject(kNotInitialized, GetInstanceID());
        return false;
    }
    if (!CanSetFloat())
        return false;
    const int k = FindExposedParameter(*m_Constant, name);
    if (k < 0)
    {
        LogMessage(Format("Exposed name does not exist: %s", name != nullptr ? name : ""), 0, __FILE__, __LINE__,
                   kLogModeWarning, GetInstanceID());
        return false;
    }
    ClearExposedParameter(*m_Runtime, k);
    return true;
}

// The body of Transfer is visible only in this source, so its instantiations have to be made here
// for other code to link against them.
VANTU_INSTANTIATE_TRANSFER(AudioMixer)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AudioMixer)
VANTU_IMPLEMENT_OBJECT_CLASS(AudioMixer, "AudioMixer")
