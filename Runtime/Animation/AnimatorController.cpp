/*
 * Loads, checks, holds and frees the graph of an animator controller. A transfer reads the graph
 * and the name table through the controller's chained allocator, and a read that finds damage
 * swaps in an empty graph. OnAfterLoad then builds the animation set from the graph and the clip
 * list in the same allocator, so graph and set end together when its blocks are released, and both
 * pointers have to be dropped with them. When a played clip changes, the set stays and the
 * controller's users are told instead.
 */
#include "Runtime/Animation/AnimatorController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/AnimationRuntime/BlobTransfer.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Serialize/VirtualTransfers.h"

using namespace Kinemot;

namespace
{
constexpr uint64_t kControllerBlockSize = 4096;
constexpr uint32_t kControllerFlagMeta = 1;

// The root as a writer or a reader first sees it: an empty parameter list
// and empty defaults, so an empty graph is a sound one that plays nothing.
ControllerConstant* ConstructEmptyRoot(memory::Allocator& allocator)
{
    ControllerConstant* root = allocator.Construct<ControllerConstant>();
    root->m_Values.Set(allocator.Construct<ValueArrayConstant>());
    root->m_DefaultValues.Set(allocator.Construct<ValueArray>());
    return root;
}
}  // namespace

// Starts without a graph: until a transfer or SetControllerConstant brings one, OnAfterLoad has
// nothing to build a set from.
AnimatorController::AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Allocator(kControllerBlockSize),
      m_Controller(nullptr),
      m_ControllerSize(0),
      m_AnimationSet(nullptr),
      m_MultiThreadedStateMachine(true)
{
}

// Drops the same data as CleanupBeforeDestroy, so a controller destroyed without that call leaves
// nothing behind; after it, the containers are already empty and the pointers null.
AnimatorController::~AnimatorController()
{
    m_StateMachineBehaviours.clear();
    m_BehaviourDescription.m_StateMachineBehaviourIndices.clear();
    m_BehaviourDescription.m_StateMachineBehaviourRanges.clear();
    m_TOS.clear();
    m_AnimationSet = nullptr;
    m_Allocator.ReleaseAll();
    m_Controller = nullptr;
    m_AnimationClips.clear();
}

void AnimatorController::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // A later load keeps the set it finds: the bindings of animators point into it, and a rebuild
    // would leave them with stale pointers.
    if (m_AnimationSet != nullptr || m_Controller == nullptr)
        return;
    UpdateClipDependencies();
    // Needs the graph and the clip list, so it cannot run before the transfer has filled both.
    m_AnimationSet = BuildAnimationSetBindings(m_Controller, m_AnimationClips, m_Allocator);
}

void AnimatorController::CleanupBeforeDestroy()
{
    // The set and the graph go with the allocator's blocks.
    m_AnimationSet = nullptr;
    m_Controller = nullptr;
    m_ControllerSize = 0;
    m_TOS.clear();
    m_Allocator.ReleaseAll();
    m_AnimationClips.clear();
    m_StateMachineBehaviours.clear();
    m_BehaviourDescription.m_StateMachineBehaviourIndices.clear();
    m_BehaviourDescription.m_StateMachineBehaviourRanges.clear();
    // Back to the constructor's default, like the cleared members above.
    m_MultiThreadedStateMachine = true;
    Super::CleanupBeforeDestroy();
}

// An unknown hash gives an empty string. The result is a copy, so it stays good after the table is
// cleared.
std::string AnimatorController::GetNameFromHash(uint32_t hash)
{
    TOSMap::const_iterator found = m_TOS.find(hash);
    return found != m_TOS.end() ? std::string(found->second.data(), found->second.size()) : std::string();
}

void AnimatorController::InitializeClass()
{
    // A played clip changed: the set stays (it is never rebuilt while the
    // controller lives), but the animators' records built from it are stale.
    RegisterMessageHandler(
        ClassID(AnimatorController), kOnDidModifyMotion,
        [](Object* receiver, int, MessageData&) { static_cast<AnimatorController*>(receiver)->NotifyUsers(); },
        MessageIdentifier::kNoParameter);
}

// Stores the pointer and nothing more: a graph held before stays in the allocator until
// ReleaseAll, and an existing set is not rebuilt. OnAfterLoad builds the set for the new graph if
// there is none yet.
void AnimatorController::SetControllerConstant(ControllerConstant* controller, uint32_t size)
{
    m_Controller = controller;
    m_ControllerSize = size;
}

void AnimatorController::MakeEmpty()
{
    // The set lies in the blocks released next. With the pointer null, OnAfterLoad builds a fresh
    // set for the empty graph.
    m_AnimationSet = nullptr;
    m_Allocator.ReleaseAll();
    // Constructed after the release, or the new root would go with the old blocks.
    m_Controller = ConstructEmptyRoot(m_Allocator);
    m_ControllerSize = 0;
    m_TOS.clear();
}

template <class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    // A remap visits object references alone, so it needs the two reference lists; the behaviour
    // description is left out too, as it holds keys, ranges and indices.
    if constexpr (kIsRemap<TransferFunction>)
    {
        // The graph holds no object references.
        transfer.Transfer(m_AnimationClips, "m_AnimationClips");
        transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
        return;
    }
    else
    {
        constexpr bool kReads = kIsByteRead<TransferFunction> || kIsSafeRead<TransferFunction>;
        bool storedBefore5 = false;
        if constexpr (kIsTypeTree<TransferFunction> || kIsSafeRead<TransferFunction>)
            transfer.SetVersion(kVersion);
        if constexpr (kIsSafeRead<TransferFunction>)
            storedBefore5 = transfer.IsVersionAtMost(4);
        // The NamedObject part, written out here as the avatar does.
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        if constexpr (kIsTypeTree<TransferFunction>)
        {
            // Described from a default graph, so the tree never depends on
            // the controller's content.
            uint32_t size = 0;
            // The tree takes the field's name and type; the zero is a placeholder.
            transfer.Transfer(size, "m_ControllerSize");
            memory::ChainedAllocator scratch(kControllerBlockSize);
            BlobTransferContext context(scratch);
            TransferBlobRecord(transfer, context, *ConstructEmptyRoot(scratch), "m_Controller");
            TOSMap tos;
            TransferTOS(transfer, context, tos);
        }
        else
        {
            BlobTransferContext context(m_Allocator);
            transfer.Transfer(m_ControllerSize, "m_ControllerSize");
            if (m_Controller == nullptr)
            {
                // The size is transferred ahead of the graph so that a first read can reserve its
                // memory here, before any record is constructed.
                m_Allocator.Reserve(BlobReservation(transfer, m_ControllerSize));
                m_Controller = m_Allocator.Construct<ControllerConstant>();
            }
            TransferBlobRecord(transfer, context, *m_Controller, "m_Controller");
            TransferTOS(transfer, context, m_TOS);
            if constexpr (kReads)
            {
                // Checked once here: evaluation indexes the graph unchecked.
                if (const char* problem =
                        BlobReadProblem(transfer, context, *m_Controller, &ValidateControllerConstant))
                {
                    ErrorStringObject(Format("The AnimatorController '%s' holds a damaged controller (%s) and plays "
                                             "nothing.",
                                             GetName(), problem),
                                      GetInstanceID());
                    // The transfer goes on afterwards: the fields below still have to be taken
                    // from the stream in their order.
                    MakeEmpty();
                }
            }
        }
        transfer.Transfer(m_AnimationClips, "m_AnimationClips");
        transfer.Transfer(m_BehaviourDescription, "m_StateMachineBehaviourVectorDescription");
        transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
        if constexpr (kIsSafeRead<TransferFunction>)
        {
            // Files of version 4 and older carry a separate list of behaviours. It is appended
            // after m_StateMachineBehaviours has been read, since reading that list later would
            // overwrite the additions.
            if (storedBefore5)
            {
                std::vector<StateMachineBehaviourInfo> behaviours;
                transfer.Transfer(behaviours, "m_Behaviours");
                for (StateMachineBehaviourInfo& info : behaviours)
                    m_StateMachineBehaviours.push_back(info.m_Behaviour);
            }
        }
        transfer.Align();
        transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", kControllerFlagMeta);
    }
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AnimatorController)

VANTU_IMPLEMENT_OBJECT_CLASS(AnimatorController, "AnimatorController")
