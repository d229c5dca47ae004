/*
 * Advances the active particle systems by one frame. ScheduleParticleUpdateFor finishes the
 * previous update, runs PreUpdate on each system, shares out collision rays and starts one
 * UpdateSystem job per system; CompletePendingParticleUpdateFor waits for the jobs and runs
 * EndUpdate, and FinishParticleUpdateFor then sends collision messages and retires finished
 * systems. A job cuts its time into steps, each ageing and moving the old particles before
 * emitting new ones. A job must not write into another system, so sub-emissions are queued in the
 * run state and played back by EndUpdate.
 */
#include "Runtime/ParticleSystem/ParticleSimulation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/Player/QualitySettings.h"

namespace
{
constexpr float kSmallestDelta = 1e-4f;
constexpr float kLargestStep = 0.03f;
constexpr float kSmallestStep = 1e-5f;
constexpr int64_t kDeferredEventLimit = 1024;
constexpr float kSizeMarginFactor = 0.71f;
constexpr int kLowQualityCollisionPeriod = 4;
constexpr float kPrewarmEpsilon = 1e-4f;
constexpr float kSubEmissionSpan = 1e-4f;
constexpr int kMeshRenderMode = 4;
// A step that fits but for rounding still counts: three steps of 0.07 / 3
// add up to a hair less than 0.07.
constexpr float kStepFitTolerance = 1e-4f;
// The most steps one update runs; time pending past them is dropped, so a
// frame's cost stays bounded whatever its delta and speed.
constexpr int kMaxStepsPerUpdate = 4096;

bool g_UpdatePending = false;
JobFence g_CollisionFence;
JobFence g_UpdateFence;

// Without a time manager 0.02 seconds stands in, so callers that divide or loop by this step still
// get a usable one.
float GetFixedDelta()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

// The 0 returned without a time manager is below kSmallestDelta, which makes
// ScheduleParticleUpdateFor start nothing.
float GetActiveDelta()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// Splits a long delta into equal steps of at most kLargestStep: 0.07 / 0.03 rounds up to 3, so the
// step is 0.0233. A short delta is one step of its own length. In fixed mode dt is ignored, and
// the time that does not fill a step waits in pendingTime.
float ComputeStep(float dt, bool fixedStep)
{
    if (fixedStep)
        return GetFixedDelta();
    if (dt > kLargestStep)
        return dt / std::ceil(dt / kLargestStep);
    return dt;
}

bool StepFits(float pending, float step)
{
    return pending + step * kStepFitTolerance >= step;
}

// Moves the pending particles to the end of the live list. Pending ones that do not fit are cut
// from the end of their list and lost. The pending list is emptied afterwards, so a second call
// adds nothing twice.
void MergePending(ParticleSystem& system)
{
    ParticleArrays& pending = system.GetPendingParticles();
    if (pending.GetCount() == 0)
        return;
    ParticleArrays& live = system.GetParticles();
    // Sub-emitters fill the pending list from other systems' steps; whatever
    // they ask for, the live list never passes the engine's cap.
    const size_t cap = (size_t)InitialModule::kMaxLiveParticles;
    const size_t room = live.GetCount() < cap ? cap - live.GetCount() : 0;
    if (pending.GetCount() > room)
        pending.Resize(room);
    // The flags follow the live list's own optional channels, so appending does not change which
    // ones it carries.
    live.Append(pending, live.UsesAxisOfRotation(), live.GetAccumulatorCount() != 0);
    pending.Resize(0);
}

const ParticleSystemRenderer* FindRenderer(const ParticleSystem& system)
{
    Vantu::GameObject* gameObject = system.GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<const ParticleSystemRenderer*>(
        gameObject->GetComponentExactClassID(ClassID(ParticleSystemRenderer)));
}

// The system and, walking every transform below it, the systems of game
// objects without a renderer of their own: the renderer draws them too.
template <class Visit>
void ForSystemsDrawnWith(ParticleSystem& system, Visit visit)
{
    Transform* own = system.GetGameObject() != nullptr ? system.GetGameObject()->GetTransform() : nullptr;
    if (own == nullptr)
        return;
    // An explicit stack replaces recursion, so a deep hierarchy costs temporary memory and not
    // call stack.
    dynamic_array<Transform*> work(kMemTempAlloc);
    work.push_back(own);
    while (work.size() != 0)
    {
        Transform* transform = work.back();
        work.pop_back();
        // Children are pushed before the checks below, so a transform without a particle system,
        // or one with its own renderer, still has its subtree walked.
        for (int i = 0; i < transform->GetChildrenCount(); i++)
            work.push_back(&transform->GetChild(i));
        Vantu::GameObject* gameObject = transform->GetGameObject();
        if (gameObject == nullptr)
            continue;
        ParticleSystem* found =
            static_cast<ParticleSystem*>(gameObject->GetComponentExactClassID(ClassID(ParticleSystem)));
        // The starting system is visited although it may have a renderer; the renderer test is for
        // those below it.
        if (found != nullptr && (transform == own || FindRenderer(*found) == nullptr))
            visit(*found);
    }
}

// The count a trigger emits: the rate over the span from loop time 0, and
// the bursts inside it.
int CountSubEmission(const SubEmitterRecord& record)
{
    // The span is so short that only very high rates count: 100 per second gives 0.01 and rounds
    // down to 0, while 25000 gives 2. In practice the number comes from bursts at time 0.
    double amount = (double)record.rateAtStart * kSubEmissionSpan;
    if (!std::isfinite(amount) || amount < 0.0)
        amount = 0.0;
    // The rate part is limited before the cast, and the sum is kept in 64 bits so that adding
    // bursts to it cannot overflow before maxParticles cuts it down.
    int64_t total = (int64_t)std::floor(amount > (double)INT_MAX ? (double)INT_MAX : amount);
    if (record.emissionType == kEmissionByTime)
        for (int i = 0; i < record.burstCount; i++)
            if (record.burstTimes[i] >= 0.0f && record.burstTimes[i] < kSubEmissionSpan)
                total += record.burstCounts[i];
    return total > record.maxParticles ? record.maxParticles : (int)total;
}

// Runs the modules that change velocity and spin on the particles from first up to end.
// StepParticles passes the whole list and Emit a single new particle with its partial step, so
// both see the same order. The clamp comes after velocity and forces in order to limit their
// result, and rotation by speed comes last in order to read the limited speed.
void RunStepModules(ParticleSystem& system, ParticleArrays& particles, size_t first, size_t end, float step)
{
    const ParticleSystemMainSettings& settings = system.GetMainSettings();
    const ParticleSystemRunState& state = system.GetRunState();
    system.GetInitialModule().Update(settings, state, particles, first, end, step);
    if (system.GetRotationModule().enabled)
        system.GetRotationModule().Update(particles, first, end);
    if (system.GetVelocityModule().enabled)
        system.GetVelocityModule().Update(settings, state, particles, first, end);
    if (system.GetForceModule().enabled)
        system.GetForceModule().Update(settings, state, particles, first, end, step);
    if (system.GetExternalForcesModule().enabled)
        system.GetExternalForcesModule().Update(settings, state, particles, first, end, step);
    if (system.GetClampVelocityModule().enabled)
        system.GetClampVelocityModule().Update(settings, state, particles, first, end);
    if (system.GetRotationBySpeedModule().enabled)
        system.GetRotationBySpeedModule().Update(particles, first, end);
}

// Adds two ranges of movement: a particle may reach the far end of both, so 0 to 5 plus -1 to 2
// gives -1 to 7. Joining the boxes would give only -1 to 5.
void AddBox(MinMaxAABB& box, const MinMaxAABB& add)
{
    box.m_Min = box.m_Min + add.m_Min;
    box.m_Max = box.m_Max + add.m_Max;
}
}  // namespace

// The update's reach into the system's own frame fields.
struct ParticleUpdate
{
    static void SetJobDelta(ParticleSystem& system, float delta) { system.m_JobDeltaTime = delta; }
    static int& RayBudget(ParticleSystem& system) { return system.m_RayBudget; }
    static int& QualitySeen(ParticleSystem& system) { return system.m_CollisionQualitySeen; }
    static int& SkipPeriod(ParticleSystem& system) { return system.m_CollisionSkipPeriod; }
    static int& SkipCountdown(ParticleSystem& system) { return system.m_CollisionSkipCountdown; }

    // The job's entry point. The ray budget and delta are read from the system, so
    // DistributeRayBudget and SetJobDelta must have run before the job is scheduled, and the
    // system must outlive it.
    static void RunJob(void* userData)
    {
        ParticleSystem& system = *static_cast<ParticleSystem*>(userData);
        UpdateSystem(system, system.m_Particles, false, false, system.m_RayBudget, system.m_JobDeltaTime);
    }
};

// Advances the particles from first on by one full step; those before first are left alone, which
// lets EmitFromEvent catch up only the new ones. Modules settle the velocities, then particles age
// and die, and the survivors move. A dying particle therefore triggers its death emitters at the
// position it had before this step.
void StepParticles(ParticleSystem& system, ParticleArrays& particles, size_t first, float step)
{
    RunStepModules(system, particles, first, particles.GetCount(), step);
    for (size_t i = first; i < particles.GetCount();)
    {
        particles.lifetime[i] -= step;
        if (particles.lifetime[i] < 0.0f)
        {
            // The last particle now sits at index i and has not aged yet, so i stays where it is.
            // Advancing would let that particle skip the step's ageing.
            KillParticle(system, particles, i);
            continue;
        }
        i++;
    }
    // The count is read again because the loop above may have removed particles.
    const size_t count = particles.GetCount();
    for (size_t i = first; i < count; i++)
        particles.position[i] = particles.position[i] + (particles.velocity[i] + particles.animatedVelocity[i]) * step;
    if (particles.UsesAngularVelocity())
        for (size_t i = first; i < count; i++)
            particles.rotation[i] += particles.angularVelocity[i] * step;
    // Runs after ageing, because UpdateBirth takes the step off the time lived to find the age at
    // the step's start.
    if (system.GetSubModule().enabled)
        system.GetSubModule().UpdateBirth(system, particles, first, particles.GetCount(), step);
    // Collision comes after the move, so it works on the positions this step produced.
    CollisionModule& collision = system.GetCollisionModule();
    if (collision.enabled)
        collision.Update(system, system.GetMainSettings(), system.GetRunState(), particles, first, step);
}

// Adds up to count particles behind the existing ones and brings each to the end of the step. The
// first spreadCount are treated as born at different moments within the step and simulated for the
// part they have lived; the rest, such as bursts, are born at its end. The emission matrix is
// where the emitter stands at the end of the whole update, so positions are moved back along its
// path by the steps still to come.
void Emit(ParticleSystem& system, ParticleArrays& particles, int count, int spreadCount, const Matrix4x4f& emission,
          const Vector3f& emitterVelocity, float interval, float fraction, float emissionTime, float step,
          int stepsLeft)
{
    if (count <= 0)
        return;
    InitialModule& initial = system.GetInitialModule();
    const ParticleSystemMainSettings& settings = system.GetMainSettings();
    ParticleSystemRunState& state = system.GetRunState();
    // The clamp turns a negative setting into 0 before the cast; cast directly it would become a
    // huge unsigned limit.
    const size_t maximum =
        (size_t)std::clamp(initial.maxNumParticles, (int32_t)0, (int32_t)InitialModule::kMaxLiveParticles);
    const size_t old = particles.GetCount();
    // A buffer already at or past the cap keeps what it has.
    if (old >= maximum)
        return;
    const size_t wanted = old + (size_t)count;
    // With 90 particles, a request for 20 and a maximum of 100, 10 are added and the other 10 are
    // dropped.
    const size_t newCount = wanted < maximum ? wanted : maximum;
    particles.Resize(newCount);
    const size_t first = old;
    initial.Start(settings, particles, emission, first, emissionTime);
    // The shape handles the new particles before the start speed is applied; RebuildProcedural
    // keeps the same order.
    if (system.GetShapeModule().enabled)
        system.GetShapeModule().Emit(emission, particles, first, state);
    ApplyStartSpeed(initial, settings, state, particles, first, newCount, emissionTime);
    for (size_t i = first; i < particles.GetCount();)
    {
        const int64_t j = (int64_t)(i - first);
        float o = 0.0f;
        if (j < spreadCount)
        {
            // The age of this particle as a part of the step. With interval 0.25 and fraction 0.5
            // the third one, j = 2, gets 0.625, which is 0.0125 seconds of a 0.02 second step.
            o = ((float)j + fraction) * interval;
            o = o > 0.0f ? (o < 1.0f ? o : 1.0f) : 0.0f;
        }
        const float own = o * step;
        RunStepModules(system, particles, i, i + 1, own);
        // Puts the birth where the emitter was at that moment. At speed 10, with o = 0.625, one
        // step left and a step of 0.02, the particle moves back by 10 * 1.625 * 0.02 = 0.325.
        particles.position[i] = particles.position[i] - emitterVelocity * ((o + (float)stepsLeft) * step);
        particles.lifetime[i] -= own;
        if (particles.lifetime[i] < 0.0f)
        {
            // As in StepParticles, the particle moved into this slot is still unprocessed, so i is
            // kept. It also takes over this slot's offset, since j is worked out from i.
            KillParticle(system, particles, i);
            continue;
        }
        particles.position[i] = particles.position[i] + (particles.velocity[i] + particles.animatedVelocity[i]) * own;
        if (particles.UsesAngularVelocity())
            particles.rotation[i] += particles.angularVelocity[i] * own;
        // The span is the particle's own partial step, so a birth emitter gets no time from before
        // the particle existed.
        if (system.GetSubModule().enabled)
            system.GetSubModule().UpdateBirth(system, particles, i, i + 1, own);
        i++;
    }
}

namespace
{
// One sub-emission of count particles at particle index, spread over span
// from emission time on: at once, or queued while a job updates the system.
void RequestSubEmission(ParticleSystem& system, const ParticleArrays& particles, size_t index, int kind, size_t k,
                        int count, int spreadCount, float span, float emissionTime)
{
    // Builds an event that holds all the target needs, so the particle may be removed or
    // overwritten before the event is played.
    ParticleSystemRunState& state = system.GetRunState();
    SubEmissionEvent event = {};
    // Callers pass a count above zero. Four particles get an interval of 0.25, so a full spread
    // covers the span evenly.
    event.emissionInterval = 1.0f / (float)count;
    event.emissionFraction = 0.0f;
    Vector3f position = particles.position[index];
    Vector3f velocity = particles.velocity[index] + particles.animatedVelocity[index];
    // Such a system keeps its particles in emitter space. The event carries world space, so that a
    // target with either setting can place it.
    if (system.GetMainSettings().moveWithTransform)
    {
        position = TransformByMatrix(state.emitterMatrix, position);
        velocity = RotateByMatrix(state.emitterMatrix, velocity);
    }
    for (int a = 0; a < 3; a++)
    {
        event.position[a] = position[a];
        event.velocity[a] = velocity[a];
    }
    event.kind = kind;
    event.subEmitterIndex = (int32_t)k;
    event.count = count;
    event.spreadCount = spreadCount;
    event.span = span;
    event.emissionTime = emissionTime;
    event.age = 0.0f;
    // At once, the particles go to the target's pending list and join its live list at the next
    // MergePending. In a job the event is only queued here, in the system's own state, and is
    // dropped once deferredCapacity is reached.
    if (!state.deferringSubEmission)
        EmitFromEvent(*state.subEmitterRecords[kind][k].target, event, true);
    else if ((int64_t)state.deferredEvents.size() < (int64_t)state.deferredCapacity)
        state.deferredEvents.push_back(event);
}
}  // namespace

// Fires the sub-emitters of one kind for a single moment in a particle's life. None of the count
// is spread, so the new particles start at the event itself with no time lived.
void TriggerSubEmitters(ParticleSystem& system, ParticleArrays& particles, size_t index, int kind)
{
    const dynamic_array<SubEmitterRecord>& records = system.GetRunState().subEmitterRecords[kind];
    for (size_t k = 0; k < records.size(); k++)
    {
        const int count = CountSubEmission(records[k]);
        if (count != 0)
            RequestSubEmission(system, particles, index, kind, k, count, 0, kSubEmissionSpan, 0.0f);
    }
}

// Emits from particles that act as moving emitters, for the last dt seconds of their lives. Each
// birth sub-emitter has its own accumulator per particle, so low rates add up over several steps.
void SubModule::UpdateBirth(ParticleSystem& system, ParticleArrays& particles, size_t first, size_t end, float dt)
{
    const dynamic_array<SubEmitterRecord>& births = system.GetRunState().subEmitterRecords[kSubEmitterBirth];
    // The accumulator arrays are matched to the records by index, so a list that has fewer arrays
    // than records serves only the first ones.
    const size_t records = std::min(births.size(), (size_t)particles.GetAccumulatorCount());
    for (size_t k = 0; k < records; k++)
    {
        const SubEmitterRecord& record = births[k];
        dynamic_array<float>& accumulators = particles.subEmitterAccumulators[k];
        for (size_t j = first; j < end; j++)
        {
            // Lifetime has already been reduced by this step, so dt is taken off again to get the
            // age at the step's start. For a particle born within the step that is 0. The target's
            // start delay shifts the window further.
            const float lived = particles.startLifetime[j] - particles.lifetime[j] - dt;
            const float age = (lived > 0.0f ? lived : 0.0f) - record.startDelay;
            if (!(age >= 0.0f && age < record.duration))
                continue;
            const float left = record.duration - age;
            // The last step is cut at the end of the target's duration: at age 4.99 of 5 a step of
            // 0.02 emits for 0.01 seconds.
            const float span = dt < left ? dt : left;
            // The rate's remainder carries over in the particle's accumulator.
            double amount = (double)accumulators[j] + (double)record.rateAtStart * (double)span;
            if (!std::isfinite(amount) || amount < 0.0)
                amount = 0.0;
            const double whole = std::floor(amount);
            // With 0.6 carried over, a rate of 30 and a span of 0.03 the amount is 1.5: one
            // particle is emitted and 0.5 is kept for the next step.
            accumulators[j] = (float)(amount - whole);
            int64_t count = (int64_t)std::min(whole, (double)INT_MAX);
            const int64_t spread = count;
            if (record.emissionType == kEmissionByTime)
                for (int b = 0; b < record.burstCount; b++)
                    if (record.burstTimes[b] >= age && record.burstTimes[b] < age + span)
                        count += record.burstCounts[b];
            // What the limit cuts off is lost, since the accumulator has already been reduced by
            // the whole amount.
            count = std::min<int64_t>(count, record.maxParticles);
            // The spread part is limited too, because bursts are added after it and the cut may
            // reach into the rate's share.
            if (count > 0)
                RequestSubEmission(system, particles, j, kSubEmitterBirth, k, (int)count,
                                   (int)std::min<int64_t>(spread, count), span, age);
        }
    }
}

// Removes a particle by copying the last one over it, which is cheap but changes the order; loops
// that call this must look at the same index again. The list must not be empty, as the count minus
// one would wrap around. Death emitters go first, while the particle's data is still in place.
void KillParticle(ParticleSystem& system, ParticleArrays& particles, size_t index)
{
    TriggerSubEmitters(system, particles, index, kSubEmitterDeath);
    const size_t last = particles.GetCount() - 1;
    if (index != last)
        particles.CopyParticle(last, index);
    particles.Resize(last);
}

// Emits an event's particles from a point turned along the parent's velocity. RequestSubEmission
// calls it at once with the pending list, and EndUpdate calls it for queued events with the live
// list, when the jobs are done.
void EmitFromEvent(ParticleSystem& target, const SubEmissionEvent& event, bool intoPending)
{
    if (event.count == 0)
        return;
    Vector3f velocity(event.velocity[0], event.velocity[1], event.velocity[2]);
    const Vector3f position(event.position[0], event.position[1], event.position[2]);
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    // Below the limit the direction is zero instead of a division by almost nothing, and the
    // orientation falls back to no rotation.
    const Vector3f d = speed > 1e-5f ? velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
    const float t = std::fabs(d.z);
    Quaternionf orientation(0.0f, 0.0f, 0.0f, 1.0f);
    // The up vector turns with the direction: straight along z it is the y axis, straight along y
    // it is the z axis. Where no rotation can be built, identity is used.
    if (!LookRotationToQuaternion(d, Vector3f(0.0f, t, 1.0f - t), orientation))
        orientation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Matrix4x4f matrix;
    matrix.SetTR(position, orientation);
    const ParticleSystemMainSettings& settings = target.GetMainSettings();
    ParticleSystemRunState& state = target.GetRunState();
    // The event is in world space, so a target that keeps its particles in emitter space needs
    // both the matrix and the velocity brought there.
    if (settings.moveWithTransform)
    {
        Matrix4x4f local = state.emitterInverseMatrix;
        local.MultiplyInPlace(matrix);
        matrix = local;
        velocity = RotateByMatrix(state.emitterInverseMatrix, velocity);
    }
    float time = event.emissionTime;
    // A looping target wraps the time: 12 seconds into a 5 second loop reads its curves at 2.
    if (settings.looping)
        time = std::fmod(time, settings.lengthInSec);
    ParticleArrays& buffer = intoPending ? target.GetPendingParticles() : target.GetParticles();
    // Read before Emit, which fills the buffer.
    const bool wasEmpty = buffer.GetCount() == 0;
    const size_t first = buffer.GetCount();
    Emit(target, buffer, event.count, event.spreadCount, matrix, velocity, event.emissionInterval,
         event.emissionFraction, time, event.span, 0);
    // Wakes a target that had nothing in this buffer. With stopEmitting set it plays these
    // particles without emitting by itself, and FinishParticleUpdateFor retires it when the last
    // one is gone.
    if (wasEmpty)
    {
        state.playing = true;
        state.stopEmitting = true;
        target.AddToActiveList();
    }
    const float fixed = GetFixedDelta();
    // A step near zero would make the loop below run almost without end.
    if (fixed <= kSmallestDelta)
        return;
    // Catches up whole fixed steps for an event that is already old: age 0.05 with a step of 0.02
    // runs twice and leaves 0.01. Events from RequestSubEmission have age 0 and skip this.
    for (float age = event.age; age >= fixed; age -= fixed)
        StepParticles(target, buffer, first, fixed);
}

// Sets the box that holds the particles, in the space they are stored in, with room for their
// size. Analytic mode works it out from the largest values the settings allow, so it does not have
// to follow the particles; otherwise the positions themselves are joined.
void UpdateBounds(ParticleSystem& system, ParticleArrays& particles)
{
    ParticleSystemRunState& state = system.GetRunState();
    MinMaxAABB& bounds = state.bounds;
    const size_t count = particles.GetCount();
    if (count == 0)
    {
        bounds.m_Min = bounds.m_Max = Vector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    InitialModule& initial = system.GetInitialModule();
    if (state.analyticBounds)
    {
        // The farthest point is reached by the longest life at the extreme speeds. A lifetime of 5
        // with speeds 2 to 3 covers 0 to 15 along z before the shape is considered.
        const float lifetime = GetCurveLargest(initial.startLifetime);
        const float vMin = GetCurveSmallest(initial.startSpeed);
        const float vMax = GetCurveLargest(initial.startSpeed);
        MinMaxAABB box;
        box.Encapsulate(Vector3f(0.0f, 0.0f, 0.0f));
        box.Encapsulate(Vector3f(0.0f, 0.0f, lifetime * vMin));
        box.Encapsulate(Vector3f(0.0f, 0.0f, lifetime * vMax));
        if (system.GetShapeModule().enabled)
            system.GetShapeModule().GetBounds(box, state.emitterScale, lifetime * vMin, lifetime * vMax);
        const Vector3f g = initial.GetGravity(system.GetMainSettings(), state);
        for (int a = 0; a < 3; a++)
        {
            // The fall grows steadily with age, so its end value is the extreme and only the side
            // it points to is widened. Gravity of -9.81 over 2 seconds lowers the minimum by
            // 19.62.
            const float fall = 0.5f * g[a] * lifetime * lifetime;
            if (fall > 0.0f)
                box.m_Max[a] += fall;
            else
                box.m_Min[a] += fall;
        }
        if (system.GetVelocityModule().enabled)
        {
            MinMaxAABB add;
            system.GetVelocityModule().GetBounds(add, state.emitterMatrix, lifetime);
            AddBox(box, add);
        }
        if (system.GetForceModule().enabled)
        {
            MinMaxAABB add;
            system.GetForceModule().GetProceduralBounds(add, state.emitterMatrix, lifetime);
            AddBox(box, add);
        }
        bounds = box;
    }
    else
    {
        MinMaxAABB box;
        for (size_t i = 0; i < count; i++)
            box.Encapsulate(particles.position[i]);
        bounds = box;
    }
    // The largest size sets the margin on each side: a start size of 2 gives 1.42. The size
    // modules multiply it by their own maximum.
    float margin = kSizeMarginFactor * GetCurveLargest(initial.startSize);
    if (system.GetSizeModule().enabled)
        margin *= system.GetSizeModule().GetMaximum();
    if (system.GetSizeBySpeedModule().enabled)
        margin *= system.GetSizeBySpeedModule().GetMaximum();
    // A negative or NaN margin becomes 0, so the box is never shrunk below the positions.
    margin = margin > 0.0f ? margin : 0.0f;
    const Vector3f grow(margin, margin, margin);
    bounds.m_Min = bounds.m_Min - grow;
    bounds.m_Max = bounds.m_Max + grow;
}

// Does the work that has to happen before a job may run: it reads the transform, creates the
// channels the modules write, and copies what the job needs from other systems into the run state.
// It changes the state of sub-emitter targets as well, so it must not overlap with their jobs.
void PreUpdate(ParticleSystem& system, bool fixedStep, float delta)
{
    ParticleSystemRunState& state = system.GetRunState();
    const ParticleSystemMainSettings& settings = system.GetMainSettings();
    // Elements 12 to 14 are the translation. They are saved before the matrix is overwritten,
    // since the emitter's velocity comes from the difference.
    const Vector3f remembered(state.emitterMatrix[12], state.emitterMatrix[13], state.emitterMatrix[14]);
    Vantu::GameObject* gameObject = system.GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform != nullptr)
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        state.emitterMatrix.SetTR(position, rotation);
        // The matrix holds position and rotation only; scale is kept apart in emitterScale.
        if (!state.emitterMatrix.InvertAffine(state.emitterInverseMatrix))
            state.emitterInverseMatrix.SetIdentity();
        state.emitterScale = transform->GetWorldScaleLossy();
    }
    if (state.playing && delta > kSmallestDelta)
    {
        const Vector3f now(state.emitterMatrix[12], state.emitterMatrix[13], state.emitterMatrix[14]);
        // Moving 0.5 units in 0.02 seconds gives a velocity of 25. Particles that move with the
        // transform need no correction for its path, so theirs is zero.
        state.emitterVelocity = settings.moveWithTransform ? Vector3f(0.0f, 0.0f, 0.0f) : (now - remembered) / delta;
    }
    MergePending(system);
    const ParticleSystemRenderer* renderer = FindRenderer(system);
    // The renderer also draws systems below it that have no renderer, so they need the rotation
    // axis as well.
    if (renderer != nullptr && renderer->GetRenderMode() == kMeshRenderMode)
        ForSystemsDrawnWith(system, [](ParticleSystem& drawn) { drawn.EnsureAxisOfRotation(); });
    // The rotation modules write into this channel, so it has to exist before the first step.
    if (system.GetRotationModule().enabled || system.GetRotationBySpeedModule().enabled)
        system.EnsureAngularVelocity();
    state.analyticBounds = system.IsProceduralMode();
    if (system.GetSubModule().enabled)
    {
        const int accumulators = system.GetSubModule().CountEmitters(kSubEmitterBirth);
        if (accumulators > 0)
        {
            // Both lists get the same number of accumulators, so pending particles fit the live
            // list when MergePending appends them.
            system.GetParticles().SetAccumulatorCount(accumulators);
            system.GetPendingParticles().SetAccumulatorCount(accumulators);
        }
    }
    const CollisionModule& collision = system.GetCollisionModule();
    if (collision.enabled && collision.type == kCollisionPlanes)
        collision.BuildPlanes(settings, state);
    else
        state.collisionPlanes.clear();

    // The sub-emitter records, with what a job may read of each target.
    SubModule& sub = system.GetSubModule();
    int64_t records = 0;
    for (int kind = 0; kind < 3; kind++)
    {
        dynamic_array<SubEmitterRecord>& list = state.subEmitterRecords[kind];
        // Cleared even when the module is off, so no record of an earlier frame is used.
        list.clear();
        if (!sub.enabled)
            continue;
        ParticleSystem* targets[SubModule::kTargetsPerKind];
        const int count = kind == kSubEmitterBirth       ? sub.GetBirthEmitters(targets)
                          : kind == kSubEmitterCollision ? sub.GetCollisionEmitters(targets)
                                                         : sub.GetDeathEmitters(targets);
        for (int i = 0; i < count; i++)
        {
            ParticleSystem& target = *targets[i];
            SubEmitterRecord record;
            record.target = &target;
            EmissionModule& emission = target.GetEmissionModule();
            record.emissionType = emission.m_Type;
            // The rate is read once, near the start of the curve, and used for the whole duration;
            // a rate that changes over time has no effect on sub-emission.
            record.rateAtStart = emission.enabled ? emission.rate.Evaluate(kSubEmissionSpan, 1.0f) : 0.0f;
            // Limited to the size of the burst arrays, because later loops run up to this count. A
            // disabled emission module gives neither bursts nor rate.
            record.burstCount = emission.enabled
                                    ? (emission.m_BurstCount < EmissionModule::kMaxBursts ? emission.m_BurstCount
                                                                                          : EmissionModule::kMaxBursts)
                                    : 0;
            for (int b = 0; b < EmissionModule::kMaxBursts; b++)
            {
                record.burstTimes[b] = emission.burstTimes[b];
                record.burstCounts[b] = emission.burstCounts[b];
            }
            record.maxParticles = target.GetInitialModule().maxNumParticles;
            const ParticleSystemMainSettings& targetSettings = target.GetMainSettings();
            // Only UpdateBirth reads the delay and duration. A looping target gets the largest
            // float, so it emits for as long as the parent particle lives.
            if (kind == kSubEmitterBirth)
            {
                record.startDelay = targetSettings.startDelay;
                record.duration = targetSettings.looping ? 3.4028235e38f : targetSettings.lengthInSec;
                record.startLifetime = target.GetInitialModule().startLifetime.scalar;
            }
            ParticleSystemRunState& targetState = target.GetRunState();
            // A target emits only on behalf of its parents from here on, and since its particles
            // now come from events they cannot be rebuilt from emission batches.
            targetState.stopEmitting = true;
            targetState.proceduralSuspended = true;
            targetState.subEmitterTarget = true;
            list.push_back(record);
            records++;
        }
    }

    state.deferredEvents.clear();
    state.deferredCapacity = 0;
    if (state.deferringSubEmission)
    {
        // How many particles may die or be born this frame, stepping the frame
        // as the update will on a copy of the emission state.
        const int64_t count = (int64_t)system.GetParticleCount();
        int64_t estimate;
        const float step = ComputeStep(delta, fixedStep);
        if (!(delta >= step) || step < kSmallestStep)
            estimate = 5 + count;
        else
        {
            // A copy, since ComputeEmissionCount moves the emission state on and the real one must
            // still be at the start of the frame when the job runs.
            EmissionState emissionState = state.emissionState;
            EmissionModule& emission = system.GetEmissionModule();
            float loopTime = state.loopTime;
            int64_t n = count, sum = 0;
            const int room = system.GetInitialModule().maxNumParticles;
            int stepsSeen = 0;
            for (float left = delta; stepsSeen < kMaxStepsPerUpdate && StepFits(left, step); left -= step, stepsSeen++)
            {
                const float t0 = loopTime;
                loopTime += step;
                if (settings.looping && loopTime > settings.lengthInSec)
                    loopTime -= settings.lengthInSec;
                else if (!settings.looping && loopTime > settings.lengthInSec)
                    loopTime = settings.lengthInSec;
                if (emission.enabled)
                    n += emission
                             .ComputeEmissionCount(emissionState, state.emitterVelocity, t0, loopTime, step,
                                                   settings.lengthInSec, room)
                             .total;
                // Each step may raise an event per living particle, so the running count is added
                // once per step. 10 particles with 3 born in each of 2 steps give 13 + 16 = 29,
                // and an estimate of 29 + 5 + 16 = 50.
                sum += n;
            }
            estimate = sum + 5 + n;
        }
        const int64_t capacity = records * estimate;
        state.deferredCapacity = (int32_t)(capacity < kDeferredEventLimit ? capacity : kDeferredEventLimit);
        // RequestSubEmission stops at this capacity, so with the space reserved here its push_back
        // need not allocate inside a job.
        state.deferredEvents.reserve((size_t)state.deferredCapacity);
    }
    // The wind zones are gathered here and released by EndUpdate, so they last for the whole job.
    if (system.GetExternalForcesModule().enabled)
        system.GetExternalForcesModule().GatherWindZones(settings, state);
}

// Simulates one system for delta seconds of game time, scaled by its speed. It touches its own
// system's state, which lets several run side by side. In procedural mode the steps only record
// and age emission batches, and the particles are rebuilt from them at the end.
void UpdateSystem(ParticleSystem& system, ParticleArrays& particles, bool fixedStep, bool procedural, int rayBudget,
                  float delta)
{
    ParticleSystemRunState& state = system.GetRunState();
    const ParticleSystemMainSettings& settings = system.GetMainSettings();
    state.rayBudget = rayBudget;
    const float speed =
        settings.speed > 0.0f ? (settings.speed < settings.kMaxSpeed ? settings.speed : settings.kMaxSpeed) : 0.0f;
    const float dt = speed * delta;
    const float step = ComputeStep(dt, fixedStep);
    // Returns before any state changes when the step is tiny, NaN or infinite; a speed of 0 gives
    // such a step in the variable mode and so freezes the system.
    if (!(step >= kSmallestStep) || !std::isfinite(dt))
        return;
    if (state.playing)
    {
        EmissionModule& emission = system.GetEmissionModule();
        InitialModule& initial = system.GetInitialModule();
        Matrix4x4f identity;
        identity.SetIdentity();
        // Systems that move with the transform emit in their own space, where the emitter stands
        // at the origin.
        const Matrix4x4f& matrix = settings.moveWithTransform ? identity : state.emitterMatrix;
        const float p = state.pendingTime;
        state.pendingTime += dt;
        // Distance emission depends on the path over the whole update, so it runs once with dt
        // here and not in the step loop.
        if (emission.m_Type == kEmissionByDistance && !state.stopEmitting)
        {
            float end = state.loopTime + p + dt;
            end = settings.looping ? std::fmod(end, settings.lengthInSec)
                                   : (end < settings.lengthInSec ? end : settings.lengthInSec);
            if (emission.enabled)
            {
                const int room = initial.maxNumParticles - (int)particles.GetCount();
                const EmissionModule::Counts counts = emission.ComputeEmissionCount(
                    state.emissionState, state.emitterVelocity, end, end, dt, settings.lengthInSec, room);
                Emit(system, particles, counts.total, counts.rate, matrix, state.emitterVelocity,
                     state.emissionState.spacing, state.emissionState.carry, end, dt, 0);
            }
        }

        if (state.delayLeft > 0.0f)
        {
            // The start delay uses up pending time first. With 0.05 to wait and 0.03 pending, 0.02
            // remains; the next 0.03 ends the delay and leaves 0.01 to simulate.
            const float left = state.delayLeft - state.pendingTime;
            if (left > 0.0f)
            {
                state.delayLeft = left;
                state.pendingTime = 0.0f;
            }
            else
            {
                state.delayLeft = 0.0f;
                state.pendingTime = -left;
            }
        }
        // The negated test also catches a NaN, which would otherwise stay in pendingTime from one
        // update to the next.
        if (!(state.pendingTime <= step * (float)kMaxStepsPerUpdate))
            state.pendingTime = step * (float)kMaxStepsPerUpdate;
        const float pendingAtStart = state.pendingTime;
        if (StepFits(pendingAtStart, step))
        {
            // Counts the steps in advance so that Emit knows how many follow. The tolerance is the
            // same as in StepFits, so 0.07 in steps of 0.07 / 3 counts as 3 although the division
            // may fall just short.
            const int steps = std::min((int)(pendingAtStart / step + kStepFitTolerance), kMaxStepsPerUpdate);
            for (int n = 0; n < kMaxStepsPerUpdate && StepFits(state.pendingTime, step); n++)
            {
                const float t0 = state.loopTime;
                AdvanceLoopTime(settings, state, step);
                const float t1 = state.loopTime;
                if (!settings.looping && t1 >= settings.lengthInSec)
                {
                    // Set before the emission test below, so the step that reaches the end of a
                    // system without looping emits nothing more by time.
                    state.restartPending = true;
                    state.stopEmitting = true;
                }
                if (procedural)
                    for (EmissionBatch& batch : state.emissionBatches)
                        batch.age += step;
                else
                    StepParticles(system, particles, 0, step);
                // New particles are added after the old ones have been stepped, because Emit
                // already simulates them up to the end of this step.
                if (emission.m_Type == kEmissionByTime && !state.stopEmitting && emission.enabled)
                {
                    int64_t batched = 0;
                    if (procedural)
                        for (const EmissionBatch& batch : state.emissionBatches)
                            batched += batch.count;
                    const int64_t alive = procedural ? batched : (int64_t)particles.GetCount();
                    // The room is never negative, even when more particles are alive than the
                    // maximum now allows.
                    const int room = (int)(initial.maxNumParticles - alive > 0 ? initial.maxNumParticles - alive : 0);
                    const EmissionModule::Counts counts = emission.ComputeEmissionCount(
                        state.emissionState, state.emitterVelocity, t0, t1, step, settings.lengthInSec, room);
                    if (procedural)
                    {
                        if (counts.total > 0)
                        {
                            // A batch keeps the emission values of this step, which is what
                            // RebuildProcedural needs to create the same particles again later.
                            EmissionBatch batch = {};
                            batch.loopTime = t1;
                            batch.age = 0.0f;
                            batch.emissionFraction = state.emissionState.carry;
                            batch.intervalTimesStep = state.emissionState.spacing * step;
                            batch.count = counts.total;
                            batch.spreadCount = counts.rate;
                            state.emissionBatches.push_back(batch);
                        }
                    }
                    else
                        Emit(system, particles, counts.total, counts.rate, matrix, state.emitterVelocity,
                             state.emissionState.spacing, state.emissionState.carry, t1, step, steps - n - 1);
                }
                state.pendingTime -= step;
                // StepFits accepts a time slightly shorter than the step, so the subtraction may
                // end just below zero.
                if (state.pendingTime < 0.0f)
                    state.pendingTime = 0.0f;
                // Particles that arrived in the pending list join here, between steps, and are
                // simulated from the next step on.
                MergePending(system);
                // With external forces on, the box is kept current between steps. After the last
                // step the call at the end of the function does it.
                if (!procedural && StepFits(state.pendingTime, step) && system.GetExternalForcesModule().enabled)
                    UpdateBounds(system, particles);
            }
        }
        if (procedural)
            RebuildProcedural(system, particles);
    }
    UpdateBounds(system, particles);
}

// Finishes a system's update once its job is done: plays the queued sub-emissions, releases what
// PreUpdate gathered and gives the renderer its box. The events need the records, so the records
// are freed after them.
void EndUpdate(ParticleSystem& system)
{
    ParticleSystemRunState& state = system.GetRunState();
    if (state.deferredEvents.size() != 0)
    {
        for (const SubEmissionEvent& event : state.deferredEvents)
        {
            if (event.kind < 0 || event.kind > 2)
                continue;
            const dynamic_array<SubEmitterRecord>& records = state.subEmitterRecords[event.kind];
            if (event.subEmitterIndex >= 0 && (size_t)event.subEmitterIndex < records.size() &&
                records[(size_t)event.subEmitterIndex].target != nullptr)
                EmitFromEvent(*records[(size_t)event.subEmitterIndex].target, event, false);
        }
    }
    // The events and records are freed with their memory; the records hold plain pointers to other
    // systems, which must not outlast the update.
    state.deferredEvents.ClearAndFree();
    state.deferredCapacity = 0;
    for (dynamic_array<SubEmitterRecord>& records : state.subEmitterRecords)
        records.ClearAndFree();
    ExternalForcesModule::ReleaseWindZones(state);
    MergePending(system);

    // The renderer's box holds this system and the systems below it that
    // have no renderer of their own, in the renderer's local space.
    ParticleSystemRenderer* renderer = const_cast<ParticleSystemRenderer*>(FindRenderer(system));
    Transform* own = system.GetGameObject() != nullptr ? system.GetGameObject()->GetTransform() : nullptr;
    if (renderer == nullptr || own == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    own->GetPositionAndRotation(position, rotation);
    // Bounds of systems that simulate in world space have to be brought into the renderer's space
    // before they can be joined.
    Matrix4x4f toLocal;
    toLocal.SetTRInverse(position, rotation);
    MinMaxAABB total;
    ForSystemsDrawnWith(system,
                        [&total, &toLocal](ParticleSystem& found)
                        {
                            const MinMaxAABB& bounds = found.GetRunState().bounds;
                            if (bounds.IsEmpty())
                                return;
                            // These bounds are already in a local space and are joined as they
                            // are.
                            if (found.GetMainSettings().moveWithTransform)
                            {
                                total = MinMaxAABB::Combine(total, bounds);
                                return;
                            }
                            AABB box;
                            box.m_Center = (bounds.m_Min + bounds.m_Max) * 0.5f;
                            box.m_Extent = (bounds.m_Max - bounds.m_Min) * 0.5f;
                            AABB carried;
                            // Rotating a box tilts it, so its corners are carried over and a new
                            // upright box is put around them.
                            TransformAABBByCorners(box, toLocal, carried);
                            MinMaxAABB local;
                            local.m_Min = carried.GetMin();
                            local.m_Max = carried.GetMax();
                            total = MinMaxAABB::Combine(total, local);
                        });
    // With nothing to draw the renderer gets a zero box, since an empty one has no usable centre
    // or extent.
    AABB box = AABB::zero;
    if (!total.IsEmpty())
    {
        box.m_Center = (total.m_Min + total.m_Max) * 0.5f;
        box.m_Extent = (total.m_Max - total.m_Min) * 0.5f;
    }
    renderer->SetLocalAABB(box);
}

// Decides how many collision rays each system may cast this frame. Quality 0 gets one per
// particle; the others share the budget of the quality settings, first in equal parts and then by
// handing the unused rest out in list order. It needs the particle counts that PreUpdate leaves
// after merging.
void DistributeRayBudget()
{
    const size_t count = ParticleSystem::GetActiveSystemCount();
    int budgeted = 0;
    for (size_t i = 0; i < count; i++)
    {
        ParticleSystem& system = *ParticleSystem::GetActiveSystem(i);
        const CollisionModule& collision = system.GetCollisionModule();
        // A changed quality restarts the countdown, so a value left from the old setting does not
        // delay the new one.
        if (collision.quality != ParticleUpdate::QualitySeen(system))
        {
            ParticleUpdate::QualitySeen(system) = collision.quality;
            const int period = collision.quality == 2 ? kLowQualityCollisionPeriod : 0;
            ParticleUpdate::SkipPeriod(system) = period;
            ParticleUpdate::SkipCountdown(system) = period;
        }
        int& budget = ParticleUpdate::RayBudget(system);
        // Systems that are not due keep 0, so no budget of an earlier frame remains.
        budget = 0;
        Vantu::GameObject* gameObject = system.GetGameObject();
        const bool due = gameObject != nullptr && gameObject->IsActiveInHierarchy() && collision.enabled &&
                         collision.type != kCollisionPlanes && ParticleUpdate::SkipCountdown(system) == 0;
        if (!due)
            continue;
        if (collision.quality == 0)
            budget = (int)system.GetParticleCount();
        else
            budgeted++;
    }
    if (budgeted > 0)
    {
        QualitySettings* quality = GetQualitySettingsPtr();
        int total = quality != nullptr ? quality->GetCurrent().particleRaycastBudget : 0;
        const int share = total / budgeted > 0 ? total / budgeted : 0;
        // Must match the conditions under which budgeted was counted above, or the shares would
        // not add up to the total.
        auto isBudgeted = [](ParticleSystem& system)
        {
            const CollisionModule& collision = system.GetCollisionModule();
            Vantu::GameObject* gameObject = system.GetGameObject();
            return gameObject != nullptr && gameObject->IsActiveInHierarchy() && collision.enabled &&
                   collision.type != kCollisionPlanes && collision.quality != 0 &&
                   ParticleUpdate::SkipCountdown(system) == 0;
        };
        for (size_t i = 0; i < count; i++)
        {
            ParticleSystem& system = *ParticleSystem::GetActiveSystem(i);
            if (!isBudgeted(system))
                continue;
            const int particles = (int)system.GetParticleCount();
            // A budget of 100 for systems with 20 and 200 particles makes the share 50: they get
            // 20 and 50, and 30 are left. The next loop gives those to the second, which ends at
            // 80.
            const int given = share < particles ? share : particles;
            ParticleUpdate::RayBudget(system) = given;
            total = total - given > 0 ? total - given : 0;
        }
        for (size_t i = 0; i < count; i++)
        {
            ParticleSystem& system = *ParticleSystem::GetActiveSystem(i);
            if (!isBudgeted(system))
                continue;
            int& budget = ParticleUpdate::RayBudget(system);
            const int more = (int)system.GetParticleCount() - budget;
            const int given = more < total ? more : total;
            budget += given;
            total -= given;
        }
    }
    // Runs after the passes above, because they test the countdown for 0. A period of 4 counts 4,
    // 3, 2, 1, 0, so such a system is due once in five frames.
    for (size_t i = 0; i < count; i++)
    {
        ParticleSystem& system = *ParticleSystem::GetActiveSystem(i);
        int& countdown = ParticleUpdate::SkipCountdown(system);
        countdown = countdown == 0 ? ParticleUpdate::SkipPeriod(system) : countdown - 1;
    }
}

// Finds how far back a simulation must start to show the system as it is at the given time, and
// prepares the loop time and the emission carry for that start. Particles born earlier than one
// longest lifetime are gone, so the window covers that plus the part of time that does not fill a
// fixed step. Returns false when there is nothing to simulate or the numbers are too large to
// step.
bool PrewarmWindow(ParticleSystem& system, float time, float& window)
{
    const ParticleSystemMainSettings& settings = system.GetMainSettings();
    ParticleSystemRunState& state = system.GetRunState();
    const float f = GetFixedDelta();
    float lifetime = GetCurveLargest(system.GetInitialModule().startLifetime);
    const float duration = settings.lengthInSec;
    // Without looping, the last particle born at the end of the duration has died by then.
    if (!settings.looping && lifetime + duration < time)
        return false;
    if (system.GetSubModule().enabled)
    {
        // The longest chain of lifetimes through the sub-emitters. Each system
        // is visited once on a path, so a cycle of any length ends.
        struct Entry
        {
            ParticleSystem* system;
            float chain;
            int depth;
        };
        dynamic_array<Entry> work(kMemTempAlloc);
        dynamic_array<ParticleSystem*> path(kMemTempAlloc);
        work.push_back({&system, lifetime, 0});
        float longest = lifetime;
        while (work.size() != 0)
        {
            const Entry entry = work.back();
            work.pop_back();
            // Cuts the path back to this entry's ancestors, dropping what a finished branch left
            // behind. Depth equals the number of ancestors.
            path.resize_uninitialized((size_t)entry.depth);
            path.push_back(entry.system);
            longest = entry.chain > longest ? entry.chain : longest;
            if (!entry.system->GetSubModule().enabled)
                continue;
            ParticleSystem* targets[SubModule::kMaxTargets];
            const int count = entry.system->GetSubModule().GetAllEmitters(targets);
            for (int i = 0; i < count; i++)
            {
                bool visited = false;
                for (ParticleSystem* onPath : path)
                    visited = visited || onPath == targets[i];
                // The child's longest lifetime is added to the chain: a parent of 2 seconds whose
                // target lives 3 needs 5.
                if (!visited)
                    work.push_back({targets[i],
                                    entry.chain + GetCurveLargest(targets[i]->GetInitialModule().startLifetime),
                                    entry.depth + 1});
            }
        }
        lifetime = longest;
    }
    const float e = std::fmod(time, f);
    window = e + lifetime;
    // The start of the window on the time line. For time 10, a lifetime of 3 and no remainder it
    // is 7; it is negative when the lifetime is longer than the time.
    const float s = time - lifetime - e;
    if (!settings.prewarm)
    {
        // Without prewarming the system did not exist before time 0, so the window is cut there
        // and starts at the beginning of the loop.
        window = window < time ? window : time;
        if (s < 0.0f)
        {
            state.loopTime = 0.0f;
            state.emissionState.carry = kPrewarmEpsilon;
            return true;
        }
    }
    const float sign = s < 0.0f ? -1.0f : 1.0f;
    const float span = std::fabs(s);
    float h = s;
    // Moves a negative start forward by whole loops: -3 with a duration of 5 becomes 2, which is
    // the same place in the loop.
    if (h < 0.0f)
        h += duration * std::ceil(-h / duration);
    const float g = h + span;
    state.loopTime = std::fmod(h, duration);
    // When the times are so large that adding a fixed step changes nothing in a float, the loop
    // below would never end.
    if (!(h + f > h) || !(g + f > g))
    {
        LogMessage(
            "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too "
            "large value.",
            0, __FILE__, __LINE__, kLogModeError, system.GetInstanceID());
        return false;
    }
    float fraction = 0.0f;
    if (h + kPrewarmEpsilon < g)
    {
        // Repeats the emission over the span on a separate state to learn which fraction of a
        // particle is carried over. The counts are ignored, so no limit is placed on the room.
        EmissionState scratch;
        EmissionModule& emission = system.GetEmissionModule();
        const Vector3f still(0.0f, 0.0f, 0.0f);
        const int room = INT_MAX;
        float r = h;
        for (;;)
        {
            if (emission.enabled)
                emission.ComputeEmissionCount(scratch, still, std::fmod(r, duration), std::fmod(r + f, duration), f,
                                              duration, room);
            if (!(r + f + kPrewarmEpsilon < g))
                break;
            r += f;
        }
        fraction = scratch.carry;
    }
    // A start before time 0 counts the span backwards, so the rest up to the next whole particle
    // is used instead of the fraction.
    state.emissionState.carry = (sign > 0.0f ? fraction : 1.0f - fraction) + kPrewarmEpsilon;
    return true;
}

// Creates the particles anew from the recorded batches, with position and velocity computed
// directly from their age. Nothing is carried over from the previous particles, so errors do not
// build up from step to step.
void RebuildProcedural(ParticleSystem& system, ParticleArrays& particles)
{
    ParticleSystemRunState& state = system.GetRunState();
    const ParticleSystemMainSettings& settings = system.GetMainSettings();
    InitialModule& initial = system.GetInitialModule();
    particles.Resize(0);
    const Vector3f g = initial.GetGravity(settings, state);
    Matrix4x4f identity;
    identity.SetIdentity();
    for (size_t b = 0; b < state.emissionBatches.size();)
    {
        const EmissionBatch& batch = state.emissionBatches[b];
        const size_t first = particles.GetCount();
        initial.StartProcedural(settings, state, particles, batch);
        if (particles.GetCount() == first)
        {
            // A batch that gave no particles is replaced by the last one, and b stays so that this
            // one is looked at too. The batch reference must not be used for the old data after
            // this.
            state.emissionBatches[b] = state.emissionBatches[state.emissionBatches.size() - 1];
            state.emissionBatches.pop_back();
            continue;
        }
        const size_t end = particles.GetCount();
        if (system.GetShapeModule().enabled)
            system.GetShapeModule().Emit(identity, particles, first, state);
        ApplyStartSpeed(initial, settings, state, particles, first, end, batch.loopTime);
        for (size_t i = first; i < end; i++)
        {
            const float age = particles.startLifetime[i] - particles.lifetime[i];
            // Closed form of constant acceleration: speed 10 and gravity -9.81 at age 2 give 20 -
            // 19.62 = 0.38. The position comes first because it needs the start velocity, which
            // the next line changes.
            particles.position[i] = particles.position[i] + particles.velocity[i] * age + g * (0.5f * age * age);
            particles.velocity[i] = particles.velocity[i] + g * age;
        }
        b++;
    }
    if (system.GetRotationModule().enabled)
        system.GetRotationModule().IntegrateProcedural(particles);
    if (system.GetVelocityModule().enabled)
        system.GetVelocityModule().UpdateProcedural(settings, state, particles);
    if (system.GetForceModule().enabled)
        system.GetForceModule().IntegrateProcedural(settings, state, particles);
}

// The frame hooks.

void CompletePendingParticleUpdate()
{
    CompletePendingParticleUpdateFor(GetActiveDelta());
}

// Waits for the running jobs and ends the update on each active system. Code that touches
// particles calls this first, as the jobs may still be writing them.
void CompletePendingParticleUpdateFor(float delta)
{
    if (!g_UpdatePending)
        return;
    SyncJobFence(g_UpdateFence);
    // The jobs are done at this point, but the update stays pending, so a later call with a usable
    // delta still runs EndUpdate.
    if (!(delta >= kSmallestDelta))
        return;
    // Cleared first: the end of an update may clear or stop systems, which
    // completes the pending update again.
    g_UpdatePending = false;
    // The count is read again on each pass, because EmitFromEvent may add a target to the active
    // list.
    for (size_t i = 0; i < ParticleSystem::GetActiveSystemCount(); i++)
        EndUpdate(*ParticleSystem::GetActiveSystem(i));
}

void ScheduleParticleUpdate()
{
    ScheduleParticleUpdateFor(GetActiveDelta());
}

// Starts the frame's update. The preparation loop has to finish for all systems before the first
// job starts, since PreUpdate also writes to the sub-emitter targets.
void ScheduleParticleUpdateFor(float delta)
{
    CompletePendingParticleUpdateFor(delta);
    if (!(delta >= kSmallestDelta))
        return;
    for (size_t i = 0; i < ParticleSystem::GetActiveSystemCount();)
    {
        ParticleSystem& system = *ParticleSystem::GetActiveSystem(i);
        Vantu::GameObject* gameObject = system.GetGameObject();
        if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        {
            // Removal changes the list under the loop, so the same index is tried again without
            // advancing.
            system.RemoveFromActiveList();
            continue;
        }
        // Set before PreUpdate, which sizes the event queue only when it sees this flag.
        system.GetRunState().deferringSubEmission = true;
        PreUpdate(system, false, delta);
        i++;
    }
    g_UpdatePending = true;
    // Comes after the preparation loop, so the counts include the merged particles, and before the
    // jobs, which read the budget.
    DistributeRayBudget();
    static dynamic_array<JobInfo> collisionJobs(kMemParticles);
    static dynamic_array<JobInfo> otherJobs(kMemParticles);
    collisionJobs.clear();
    otherJobs.clear();
    for (size_t i = 0; i < ParticleSystem::GetActiveSystemCount(); i++)
    {
        ParticleSystem& system = *ParticleSystem::GetActiveSystem(i);
        ParticleUpdate::SetJobDelta(system, delta);
        // Systems with collision form a group of their own, because this function waits for that
        // group before it returns.
        const JobInfo job = {&ParticleUpdate::RunJob, &system};
        (system.GetCollisionModule().enabled ? collisionJobs : otherJobs).push_back(job);
    }
    if (GetJobScheduler() == nullptr)
    {
        // Without a scheduler every update runs here, in list order.
        for (JobInfo& job : collisionJobs)
            job.function(job.userData);
        for (JobInfo& job : otherJobs)
            job.function(job.userData);
        return;
    }
    // The collision group is waited for at the end here, while the other group may keep running
    // until CompletePendingParticleUpdateFor.
    ScheduleJobGroup(g_CollisionFence, collisionJobs.data(), (uint32_t)collisionJobs.size(), kScheduleJobDirect);
    ScheduleJobGroup(g_UpdateFence, otherJobs.data(), (uint32_t)otherJobs.size());
    SyncJobFence(g_CollisionFence);
}

void FinishParticleUpdate()
{
    FinishParticleUpdateFor(GetActiveDelta());
}

// Ends the update, then tells scripts about collisions and retires systems that are empty and no
// longer emit. Messages are sent here and not from the jobs, since they run script code.
void FinishParticleUpdateFor(float delta)
{
    CompletePendingParticleUpdateFor(delta);
    for (size_t i = 0; i < ParticleSystem::GetActiveSystemCount(); i++)
    {
        ParticleSystem& system = *ParticleSystem::GetActiveSystem(i);
        Vantu::GameObject* gameObject = system.GetGameObject();
        if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() ||
            !system.GetCollisionModule().collisionMessages)
            continue;
        ParticleArrays& particles = system.GetParticles();
        // The index is read before the swap, which turns the other buffer into the one that is
        // filled next.
        const int filled = particles.collisionEventIndex;
        particles.SwapCollisionEvents();
        // A copy: a script receiving the message may destroy this system.
        const dynamic_array<ParticleCollisionEvent> events(particles.collisionEvents[filled]);
        const int systemID = system.GetInstanceID();
        for (size_t first = 0; first < events.size();)
        {
            const int colliderID = events[first].colliderInstanceID;
            size_t next = first + 1;
            // Neighbouring events with the same collider give one pair of messages: colliders 7,
            // 7, 9, 7 make three pairs.
            while (next < events.size() && events[next].colliderInstanceID == colliderID)
                next++;
            first = next;
            // Both sides are looked up by ID for each run, because an earlier message may have
            // destroyed either of them.
            Object* collider = Object::IDToPointer(colliderID);
            if (collider == nullptr || !collider->IsDerivedFromClassID(ClassID(Component)))
                continue;
            Vantu::GameObject* other = static_cast<Vantu::Component*>(collider)->GetGameObject();
            Object* self = Object::IDToPointer(systemID);
            Vantu::GameObject* own = self != nullptr ? static_cast<ParticleSystem*>(self)->GetGameObject() : nullptr;
            if (other == nullptr || own == nullptr)
                continue;
            MessageData toSystem;
            // Each side receives the other's game object: the system learns what it hit, and the
            // collider which system hit it.
            toSystem.SetData(other, ClassID(GameObject));
            own->SendMessageAny(kOnParticleCollision, toSystem);
            MessageData toCollider;
            toCollider.SetData(own, ClassID(GameObject));
            other->SendMessageAny(kOnParticleCollision, toCollider);
        }
    }
    for (size_t i = 0; i < ParticleSystem::GetActiveSystemCount();)
    {
        ParticleSystem& system = *ParticleSystem::GetActiveSystem(i);
        ParticleSystemRunState& state = system.GetRunState();
        // All three conditions are needed: an empty system that still emits may get new particles
        // in the next update and has to stay in the list.
        if (system.GetParticleCount() == 0 && state.playing && state.stopEmitting)
        {
            state.playing = false;
            system.RemoveFromActiveList();
            continue;
        }
        i++;
    }
}
