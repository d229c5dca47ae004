/*
 * Carries one particle effect through its life on a game object: loading, playing,
 * fast-forwarding, culling, clearing and destruction. Play, Simulate, Cull and Uncull steer it
 * through flags in the run state, above all playing, stopEmitting and restartPending, and Clear
 * reads stopEmitting to decide whether the system also stops. Systems due for frame updates sit in
 * one process-wide list, where a system stores its own index. An update job may own the particles
 * between frames, so entries that change them finish pending jobs first. Simulate runs the three
 * update phases itself, on the calling thread.
 */
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <string>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/ParticleSystem/ParticleSimulation.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// A load in this mode still sets the emitter matrices and lifts the procedural suspension; it just
// does not start a playOnAwake system.
constexpr int kAfterLoadWithoutPlayOnAwake = 16;
constexpr int kStretchedBillboard = 1;

// The systems that play or hold particles; each knows its own position, so
// removal swaps the last one into the hole. Main thread only.
dynamic_array<ParticleSystem*>& ActiveSystems()
{
    // Built on the first call, so the list does not depend on the order in which static objects of
    // other files are constructed.
    static dynamic_array<ParticleSystem*> systems(kMemParticles);
    return systems;
}

// Whether the analytic rebuild can integrate the curve: a fast form, or at
// most eight segments on every side it uses.
bool FitsPolynomial(const MinMaxCurve& curve)
{
    return curve.cubicPairsValid || curve.FitsPiecewise(curve.minMaxState);
}

template <class T>
T* NewModule()
{
    return VANTU_NEW(T, kMemParticles);
}

// Takes the pointer by reference to null it after the delete. The label has to match the one the
// object was allocated with, which is kMemParticles for the modules, the run state and the main
// settings alike.
template <class T>
void DeleteModule(T*& module)
{
    VANTU_DELETE(module, kMemParticles);
    module = nullptr;
}

// A script may edit or delete the emitter mesh while this system's update
// job reads the cache: the job ends first.
void HandleMeshDeleted(Object* receiver, int, MessageData&)
{
    ParticleSystem::CompletePendingUpdate();
    static_cast<ParticleSystem*>(receiver)->GetShapeModule().ClearMesh();
}

// The mesh still exists but its contents changed, so the cache is rebuilt rather than dropped. As
// with deletion, a running job must not see the cache half written.
void HandleMeshModified(Object* receiver, int, MessageData&)
{
    ParticleSystem::CompletePendingUpdate();
    static_cast<ParticleSystem*>(receiver)->GetShapeModule().BuildMeshCache();
}
}  // namespace

// Makes room for 32 systems up front, so the first additions need not grow the array.
void ReserveActiveParticleSystems()
{
    ActiveSystems().reserve(32);
}

void ReleaseActiveParticleSystems()
{
    // A system still listed keeps its place; its destructor leaves the list.
    if (ActiveSystems().size() == 0)
        ActiveSystems().ClearAndFree();
}

// The index starts at -1, which means not listed. A new system joins the list through Play or
// OnAfterLoad, not by being constructed.
ParticleSystem::ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_MainSettings(VANTU_NEW(ParticleSystemMainSettings, kMemParticles)),
      m_RunState(VANTU_NEW(ParticleSystemRunState, kMemParticles)),
      m_ShapeModule(this),
      m_SizeModule(NewModule<SizeModule>()),
      m_RotationModule(NewModule<RotationModule>()),
      m_ColorModule(NewModule<ColorModule>()),
      m_UVModule(NewModule<UVModule>()),
      m_VelocityModule(NewModule<VelocityModule>()),
      m_ForceModule(NewModule<ForceModule>()),
      m_ExternalForcesModule(NewModule<ExternalForcesModule>()),
      m_ClampVelocityModule(NewModule<ClampVelocityModule>()),
      m_SizeBySpeedModule(NewModule<SizeBySpeedModule>()),
      m_RotationBySpeedModule(NewModule<RotationBySpeedModule>()),
      m_ColorBySpeedModule(NewModule<ColorBySpeedModule>()),
      m_CollisionModule(NewModule<CollisionModule>()),
      m_SubModule(NewModule<SubModule>()),
      m_JobDeltaTime(1.0f),
      m_CollisionQualitySeen(0),
      m_CollisionSkipPeriod(0),
      m_CollisionSkipCountdown(0),
      m_RayBudget(0),
      m_ActiveIndex(-1)
{
}

// Leaves the list before anything is freed, so that the list holds no pointer to a dying system.
// The run state and the main settings go last, after the modules.
ParticleSystem::~ParticleSystem()
{
    RemoveFromActiveList();
    DeleteModule(m_SizeModule);
    DeleteModule(m_RotationModule);
    DeleteModule(m_ColorModule);
    DeleteModule(m_UVModule);
    DeleteModule(m_VelocityModule);
    DeleteModule(m_ForceModule);
    DeleteModule(m_ExternalForcesModule);
    DeleteModule(m_ClampVelocityModule);
    DeleteModule(m_SizeBySpeedModule);
    DeleteModule(m_RotationBySpeedModule);
    DeleteModule(m_ColorBySpeedModule);
    DeleteModule(m_CollisionModule);
    DeleteModule(m_SubModule);
    DeleteModule(m_RunState);
    DeleteModule(m_MainSettings);
}

// The handlers cast their receiver to ParticleSystem without a check, which holds because both are
// registered for this class.
void ParticleSystem::InitializeClass()
{
    RegisterMessageHandler(ClassID(ParticleSystem), kOnDidModifyMeshDelete, HandleMeshDeleted, ClassID(Mesh));
    RegisterMessageHandler(ClassID(ParticleSystem), kOnDidModifyMesh, HandleMeshModified,
                           MessageIdentifier::kNoParameter);
}

// The job has to end before teardown starts, since it works on the arrays and modules that go away
// with this object.
void ParticleSystem::CleanupBeforeDestroy()
{
    CompletePendingUpdate();
    Super::CleanupBeforeDestroy();
    m_ShapeModule.DetachFromMesh();
}

// Serves reading and writing with one list of fields, so the names and their order are part of the
// stored form.
template <class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    m_MainSettings->Transfer(transfer);
    // Clamps right after the transfer, before anything else uses the values: a stored duration of
    // 0 becomes 0.1.
    m_MainSettings->CheckConsistency();
    transfer.Transfer(m_InitialModule, "InitialModule");
    m_InitialModule.CheckConsistency();
    transfer.Transfer(m_ShapeModule, "ShapeModule");
    m_ShapeModule.CheckConsistency();
    transfer.Transfer(m_EmissionModule, "EmissionModule");
    m_EmissionModule.CheckConsistency();
    transfer.Transfer(*m_SizeModule, "SizeModule");
    transfer.Transfer(*m_RotationModule, "RotationModule");
    transfer.Transfer(*m_ColorModule, "ColorModule");
    transfer.Transfer(*m_UVModule, "UVModule");
    m_UVModule->CheckConsistency();
    transfer.Transfer(*m_VelocityModule, "VelocityModule");
    transfer.Transfer(*m_ForceModule, "ForceModule");
    transfer.Transfer(*m_ExternalForcesModule, "ExternalForcesModule");
    transfer.Transfer(*m_ClampVelocityModule, "ClampVelocityModule");
    m_ClampVelocityModule->CheckConsistency();
    transfer.Transfer(*m_SizeBySpeedModule, "SizeBySpeedModule");
    m_SizeBySpeedModule->CheckConsistency();
    transfer.Transfer(*m_RotationBySpeedModule, "RotationBySpeedModule");
    m_RotationBySpeedModule->CheckConsistency();
    transfer.Transfer(*m_ColorBySpeedModule, "ColorBySpeedModule");
    m_ColorBySpeedModule->CheckConsistency();
    transfer.Transfer(*m_CollisionModule, "CollisionModule");
    m_CollisionModule->CheckConsistency();
    transfer.Transfer(*m_SubModule, "SubModule");
    // Has to stay at the end: the procedural test looks at nearly all modules, so they must have
    // been read before it runs.
    if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
    {
        m_RunState->proceduralAllowed = CanUseProceduralMode();
        // Holds the analytic path back until OnAfterLoad or a restarting Play clears the flag
        // again.
        m_RunState->proceduralSuspended = true;
    }
}

// The rebuild computes a particle from its age and seed alone, so whatever depends on the path
// taken rules it out: external forces, speed limits, rotation by speed, collisions, sub-emitters
// and forces drawn anew each frame. The remaining motion curves must have a form that can be
// integrated. World-space simulation and random lifetimes are excluded too.
bool ParticleSystem::CanUseProceduralMode() const
{
    const int lifetimeMode = m_InitialModule.startLifetime.minMaxState;
    return m_MainSettings->moveWithTransform &&
           (lifetimeMode == kMinMaxConstant || lifetimeMode == kMinMaxSingleCurve) &&
           m_EmissionModule.m_Type == kEmissionByTime && !m_ExternalForcesModule->enabled &&
           !m_ClampVelocityModule->enabled && !m_RotationBySpeedModule->enabled && !m_CollisionModule->enabled &&
           !m_SubModule->enabled && (!m_RotationModule->enabled || FitsPolynomial(m_RotationModule->curve)) &&
           (!m_VelocityModule->enabled || (FitsPolynomial(m_VelocityModule->x) && FitsPolynomial(m_VelocityModule->y) &&
                                           FitsPolynomial(m_VelocityModule->z))) &&
           (!m_ForceModule->enabled || (!m_ForceModule->randomizePerFrame && FitsPolynomial(m_ForceModule->x) &&
                                        FitsPolynomial(m_ForceModule->y) && FitsPolynomial(m_ForceModule->z)));
}

// Tests the cached flags before the costlier component lookup. The render mode is read on each
// call, so a change of it takes effect without a reload. A system without a renderer may still be
// procedural.
bool ParticleSystem::IsProceduralMode() const
{
    if (!m_RunState->proceduralAllowed || m_RunState->proceduralSuspended)
        return false;
    Vantu::GameObject* gameObject = GetGameObject();
    const ParticleSystemRenderer* renderer =
        gameObject != nullptr ? static_cast<const ParticleSystemRenderer*>(
                                    gameObject->GetComponentExactClassID(ClassID(ParticleSystemRenderer)))
                              : nullptr;
    return renderer == nullptr || renderer->GetRenderMode() != kStretchedBillboard;
}

// Seeds and shape are prepared in every case; matrices, playing and listing follow only for an
// object active in the hierarchy and a mode other than the default one.
void ParticleSystem::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    m_InitialModule.ResetSeed(*m_MainSettings);
    m_ShapeModule.AwakeFromLoad(this, *m_MainSettings);
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || mode == kAfterLoadDefault || !gameObject->IsActiveInHierarchy())
        return;
    if (Transform* transform = gameObject->GetTransform())
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        // Built from position and rotation, without the transform's scale.
        m_RunState->emitterMatrix.SetTR(position, rotation);
        // An inverse that cannot be computed is replaced by identity, so later code has a usable
        // matrix.
        if (!m_RunState->emitterMatrix.InvertAffine(m_RunState->emitterInverseMatrix))
            m_RunState->emitterInverseMatrix.SetIdentity();
    }
    m_RunState->proceduralSuspended = false;
    if (IsRuntimePlaying() && m_MainSettings->playOnAwake && mode != kAfterLoadWithoutPlayOnAwake)
        Play(true);
    // Covers a system that was already playing or holding particles when it was loaded again and
    // did not pass through Play above. Adding a listed system a second time does nothing.
    if (GetParticleCount() != 0 || m_RunState->playing)
        AddToActiveList();
}

// Adds the renderer only when the object has none, so resetting the component again does not stack
// up renderers. A failure to add it is logged against this object and leaves the system without
// one.
void ParticleSystem::PostReset()
{
    Super::PostReset();
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || gameObject->GetComponentExactClassID(ClassID(ParticleSystemRenderer)) != nullptr)
        return;
    std::string error;
    Vantu::Component* added = AddComponent(*gameObject, ClassID(ParticleSystemRenderer), nullptr, &error);
    if (!error.empty())
    {
        LogMessage(Format("%s", error.c_str()), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        return;
    }
    if (added != nullptr)
        static_cast<ParticleSystemRenderer*>(added)->SetMaterial(PPtr<Vantu::Material>(), 0);
}

// stopEmitting must be set before Clear, which otherwise would leave the system playing and
// listed. restartPending makes the next Play begin from the start instead of resuming.
void ParticleSystem::Deactivate(int mode)
{
    CompletePendingUpdate();
    Super::Deactivate(mode);
    m_RunState->restartPending = true;
    m_RunState->stopEmitting = true;
    Clear(false);
}

void ParticleSystem::Play(bool allowPrewarm)
{
    CompletePendingUpdate();
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    ParticleSystemRunState& state = *m_RunState;
    // A sub-emitter target is fed by events of other systems, so it is merely marked as playing
    // and listed; start delay and prewarm do not apply to it.
    if (state.subEmitterTarget)
    {
        if (!state.playing)
        {
            state.playing = true;
            state.restartPending = true;
        }
        AddToActiveList();
        return;
    }
    state.stopEmitting = false;
    state.playing = true;
    // Without a pending restart this is a resume: loop time, loop count and emission state carry
    // on where they were.
    if (state.restartPending)
    {
        const ParticleSystemMainSettings& settings = *m_MainSettings;
        // A start delay is set only without prewarm. Prewarm needs a looping system and the
        // caller's consent; Simulate calls Play with false, which keeps the two from calling each
        // other without end.
        if (!settings.prewarm)
            state.delayLeft = settings.startDelay;
        else if (allowPrewarm && settings.looping)
            Simulate(0.0f, true);
        // The prewarm leaves the system paused; playing goes on from there.
        state.playing = true;
        // Simulate can return early with stopEmitting set, when no particle would still be alive,
        // so the flag is cleared a second time.
        state.stopEmitting = false;
        state.loopTime = 0.0f;
        state.loopCount = 0;
        state.pendingTime = 0.0f;
        state.emissionState.Clear();
        state.proceduralSuspended = false;
    }
    // A procedural system started while culled holds no particles; Cull notes the present time,
    // from which Uncull later works out how far to fast-forward.
    if (state.culled && IsProceduralMode())
        Cull();
    AddToActiveList();
}

// With restart, time counts from the very beginning, start delay included; without it, time is a
// further step from the present state. The update runs in fixed steps directly on this thread.
void ParticleSystem::Simulate(float time, bool restart)
{
    CompletePendingUpdate();
    ParticleSystemRunState& state = *m_RunState;
    bool procedural = false;
    if (restart)
    {
        // Both generators are reset, so a system with a fixed seed gives the same particles on
        // every restart.
        m_InitialModule.ResetSeed(*m_MainSettings);
        m_ShapeModule.ResetSeed(*m_MainSettings);
        state.restartPending = true;
        state.stopEmitting = true;
        Clear(true);
        Play(false);
        // The delay uses up time first. A delay of 2 with time 5 leaves 3 seconds to simulate and
        // no delay; with time 0.5 it leaves nothing to simulate and 1.5 of delay for later.
        const float delay = state.delayLeft - time;
        time = delay > 0.0f ? 0.0f : -delay;
        state.delayLeft = delay > 0.0f ? delay : 0.0f;
        float window = 0.0f;
        // When no particle can still be alive there is nothing to compute: the system ends up
        // empty and stopped, with a restart pending.
        if (!PrewarmWindow(*this, time, window))
        {
            state.restartPending = true;
            state.stopEmitting = true;
            Clear(true);
            return;
        }
        time = window;
        // proceduralAllowed dates from the last read, so the full test is repeated against the
        // modules as they are now.
        procedural = state.proceduralAllowed && IsProceduralMode() && CanUseProceduralMode();
    }
    else
        state.playing = true;
    state.deferringSubEmission = false;
    PreUpdate(*this, true, time);
    // The ray budget is 0: the frame's share of collision rays is not spent on a fast-forward.
    UpdateSystem(*this, m_Particles, true, procedural, 0, time);
    EndUpdate(*this);
    // Paused means off the list with its particles kept, so frame updates pass it by until Play.
    // Clearing restartPending lets that Play resume from here instead of starting over.
    state.playing = false;
    state.restartPending = false;
    RemoveFromActiveList();
}

// The emission batches go together with the particles, because a rebuild would otherwise bring the
// cleared particles back. Whether the system also stops depends on stopEmitting, which the caller
// sets beforehand.
void ParticleSystem::Clear(bool withBounds)
{
    CompletePendingUpdate();
    m_Particles.Resize(0);
    m_PendingParticles.Resize(0);
    m_RunState->emissionBatches.clear();
    if (m_RunState->stopEmitting)
    {
        m_RunState->playing = false;
        RemoveFromActiveList();
    }
    // The renderer culls by the box the end of an update hands it: a cleared
    // system hands over its empty one at once, not at its next update.
    if (withBounds)
    {
        UpdateBounds(*this, m_Particles);
        EndUpdate(*this);
    }
}

// Drops the particles but keeps playing set unless the system was stopping, which is how Uncull
// knows that it should go on.
void ParticleSystem::Cull()
{
    if (!IsRuntimePlaying())
        return;
    CompletePendingUpdate();
    m_RunState->culled = true;
    Clear(false);
    TimeManager* time = GetTimeManagerPtr();
    m_RunState->cullTime = time != nullptr ? time->GetCurTime() : 0.0;
    // Clear leaves the list only for a stopping system, so one that still plays is taken off here.
    RemoveFromActiveList();
}

// Catches up on the time spent culled by rebuilding the system from its start. Systems that are
// not procedural just lose the culled flag here.
void ParticleSystem::Uncull()
{
    CompletePendingUpdate();
    ParticleSystemRunState& state = *m_RunState;
    state.culled = false;
    if (state.stopEmitting || !state.playing || !IsRuntimePlaying() || !IsProceduralMode())
        return;
    TimeManager* time = GetTimeManagerPtr();
    const float elapsed = (float)((time != nullptr ? time->GetCurTime() : 0.0) - state.cullTime);
    const ParticleSystemMainSettings& settings = *m_MainSettings;
    const MinMaxCurve& lifetime = m_InitialModule.startLifetime;
    // A one-shot system whose last particles died meanwhile is ended instead. With length 5,
    // lifetime 2, loop time 1 and 7 seconds culled, 8 exceeds 7, so it stops.
    if (!settings.looping && elapsed + state.loopTime > settings.lengthInSec + lifetime.scalar)
    {
        state.restartPending = true;
        state.stopEmitting = true;
        Clear(true);
        return;
    }
    // The whole running time since the start: 3 seconds culled, two finished loops of 5 and a loop
    // time of 1 give 14.
    Simulate(elapsed + (float)state.loopCount * settings.lengthInSec + state.loopTime, true);
    Play(true);
}

// Switches the optional array on in both sets of particles, so the pending ones keep the same
// layout as the live ones.
void ParticleSystem::EnsureAngularVelocity()
{
    m_Particles.SetUsesAngularVelocity(true);
    m_PendingParticles.SetUsesAngularVelocity(true);
}

void ParticleSystem::EnsureAxisOfRotation()
{
    m_Particles.SetUsesAxisOfRotation(true);
    m_PendingParticles.SetUsesAxisOfRotation(true);
}

void ParticleSystem::AddToActiveList()
{
    if (m_ActiveIndex >= 0)
        return;
    dynamic_array<ParticleSystem*>& systems = ActiveSystems();
    m_ActiveIndex = (int)systems.size();
    systems.push_back(this);
}

// Removing A from A, B, C puts C into slot 0 and gives it index 0. The list's order is therefore
// not stable, and a loop that removes while walking forward must look at the same slot again.
void ParticleSystem::RemoveFromActiveList()
{
    if (m_ActiveIndex < 0)
        return;
    dynamic_array<ParticleSystem*>& systems = ActiveSystems();
    ParticleSystem* last = systems[systems.size() - 1];
    systems[(size_t)m_ActiveIndex] = last;
    last->m_ActiveIndex = m_ActiveIndex;
    systems.pop_back();
    // Has to come last: when this system is itself the last entry, the assignment through last has
    // just written its old index back.
    m_ActiveIndex = -1;
}

size_t ParticleSystem::GetActiveSystemCount()
{
    return ActiveSystems().size();
}

// Does no range check of its own; the index must be below GetActiveSystemCount, and it may name
// another system after a removal.
ParticleSystem* ParticleSystem::GetActiveSystem(size_t index)
{
    return ActiveSystems()[index];
}

// Static because it concerns the update of the listed systems as a whole, not that of a single
// one.
void ParticleSystem::CompletePendingUpdate()
{
    CompletePendingParticleUpdate();
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ParticleSystem)
VANTU_IMPLEMENT_OBJECT_CLASS(ParticleSystem, "ParticleSystem")
