/*
 * Routes one message to the script behaviours registered for a state or a state machine. The two
 * Send functions build a key and an argument block, and DispatchBehaviourMessage looks the key up
 * among the controller's sorted ranges, then walks that slice of the index table and invokes each
 * active behaviour through the interface the script runtime registered. All of them read a context
 * that BuildBehaviourMessageContext must have filled from the sender; a default context sends
 * nothing.
 */
#include "Runtime/AnimationRuntime/StateMachineBehaviourMessages.h"

#include <cstdio>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace Kinemot
{
// Ids are single bits while slots are consecutive, so 1, 2 and 4 give 21, 22 and 23. Two ids
// combined, such as 3, match no case and give -1.
int StateMachineBehaviourMethodSlot(uint32_t messageId)
{
    // The seven methods follow the script runtime's 21 common methods in its
    // per-script method table.
    switch (messageId)
    {
        case kOnStateEnter:
            return 21;
        case kOnStateExit:
            return 22;
        case kOnStateUpdate:
            return 23;
        case kOnStateMove:
            return 24;
        case kOnStateIK:
            return 25;
        case kOnStateMachineEnter:
            return 26;
        case kOnStateMachineExit:
            return 27;
        default:
            return -1;
    }
}

// Fills the caller's object and returns that same object. The context keeps the sender's address,
// so the sender must outlive it.
BehaviourMessageContext& BuildBehaviourMessageContext(BehaviourMessageContext& context,
                                                      IStateMachineBehaviourSender& sender)
{
    context.m_Description = sender.GetBehaviourDescription();
    context.m_Behaviours = sender.GetBehaviours();
    context.m_Sender = &sender;
    return context;
}

namespace
{
// State id decides first and layer breaks ties: (5,1) < (5,2) < (6,0). The ranges must be sorted
// in this order for FindRange to work.
bool KeyLess(const StateKey& a, const StateKey& b)
{
    if (a.m_StateID != b.m_StateID)
        return a.m_StateID < b.m_StateID;
    return a.m_LayerIndex < b.m_LayerIndex;
}

const StateRange* FindRange(const StateMachineBehaviourVectorDescription& description, const StateKey& key)
{
    const BlobArray<StateMachineBehaviourRange>& ranges = description.m_StateMachineBehaviourRanges;
    uint32_t low = 0, high = ranges.m_Count;
    // Lower-bound search, ending with low at the first key not less than the one sought. For keys
    // (5,0), (5,1), (9,0) and a search for (5,1), middle 1 sets high to 1, then middle 0 sets low
    // to 1.
    while (low < high)
    {
        uint32_t middle = low + (high - low) / 2;
        if (KeyLess(ranges[middle].first, key))
            low = middle + 1;
        else
            high = middle;
    }
    // The search yields an insertion point, not a match. It equals the count when the table is
    // empty or all keys are smaller; otherwise the key found is equal only if the one sought is
    // not less than it either.
    if (low == ranges.m_Count || KeyLess(key, ranges[low].first))
        return nullptr;
    return &ranges[low].second;
}
}  // namespace

bool DispatchBehaviourMessage(const BehaviourMessageContext& context, const StateKey& key,
                              const StateMachineBehaviourArguments& arguments, uint32_t messageId)
{
    // Scripts run on the main thread only; a pass in a worker job has no
    // context and sends nothing.
    if (context.m_Description == nullptr || context.m_Sender == nullptr || !IsMainThread())
        return false;
    const StateRange* range = FindRange(*context.m_Description, key);
    if (range == nullptr)
        return false;
    IStateMachineBehaviourInvoker* invoker = GetModuleInterface<IStateMachineBehaviourInvoker>();
    const BlobArray<uint32_t>& indices = context.m_Description->m_StateMachineBehaviourIndices;
    bool anyCompleted = false;
    // Summed in 64 bits so that a start near the 32-bit limit cannot wrap to a small end.
    uint64_t end = (uint64_t)range->m_StartIndex + range->m_Count;
    for (uint64_t k = range->m_StartIndex; k < end && k < indices.m_Count; ++k)
    {
        // A behaviour may have removed the controller or destroyed the
        // animator: the rest of the range must not run.
        if (!context.m_Sender->HasBoundController())
            break;
        uint32_t behaviour = indices[(uint32_t)k];
        if (behaviour >= context.m_Behaviours.m_Count || invoker == nullptr)
            continue;
        int32_t instanceID = context.m_Behaviours.m_InstanceIDs[behaviour];
        if (!invoker->IsBehaviourActive(instanceID))
            continue;
        // Resolved inside the loop, so an unknown id is logged once for each active behaviour in
        // the range and not once per message.
        int slot = StateMachineBehaviourMethodSlot(messageId);
        if (slot < 0)
        {
            char message[64];
            snprintf(message, sizeof(message), "Unknow Message ID: %x", messageId);
            Object* animator = context.m_Sender->GetAnimator();
            LogMessage(message, 0, __FILE__, __LINE__, kLogModeWarning,
                       animator != nullptr ? animator->GetInstanceID() : 0);
            continue;
        }
        // A behaviour that throws or lacks the method leaves the flag as it is, and the ones after
        // it still run.
        if (invoker->InvokeBehaviourMethod(instanceID, slot, arguments) == IStateMachineBehaviourInvoker::kCompleted)
            anyCompleted = true;
    }
    return anyCompleted;
}

bool SendStateMessage(const BehaviourMessageContext& context, const AnimatorStateInfo& stateInfo, int32_t layerIndex,
                      uint32_t messageId)
{
    StateKey key;
    // The cast keeps the bits, so a hash scripts see as -1 is looked up as 0xFFFFFFFF.
    key.m_StateID = (uint32_t)stateInfo.m_FullPath;
    key.m_LayerIndex = layerIndex;
    StateMachineBehaviourArguments arguments;
    arguments.m_Animator = context.m_Sender != nullptr ? context.m_Sender->GetAnimator() : nullptr;
    // Passed by address: the caller's state info has to stay alive until the dispatch returns.
    arguments.m_StateInfo = &stateInfo;
    arguments.m_LayerIndex = layerIndex;
    return DispatchBehaviourMessage(context, key, arguments, messageId);
}

bool SendStateMachineMessage(const BehaviourMessageContext& context, uint32_t stateMachineFullPathHash,
                             uint32_t messageId)
{
    // State machine behaviours are registered under layer 0 whatever layer
    // plays the state machine.
    StateKey key;
    key.m_StateID = stateMachineFullPathHash;
    key.m_LayerIndex = 0;
    StateMachineBehaviourArguments arguments;
    arguments.m_Animator = context.m_Sender != nullptr ? context.m_Sender->GetAnimator() : nullptr;
    arguments.m_StateMachinePathHash = (int32_t)stateMachineFullPathHash;
    return DispatchBehaviourMessage(context, key, arguments, messageId);
}
}  // namespace Kinemot
