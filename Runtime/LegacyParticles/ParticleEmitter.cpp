/*
 * Drives the emitters: UpdateAll goes through a linked list of active emitters, and Update on each
 * spawns particles, then lets the sibling animator, collider and renderer work from the same
 * array. Emit turns rate and frame time into a count, EmitParticles appends zeroed particles, and
 * the subclass fills them in SetupParticles, with the Setup methods here to help. m_State carries
 * what the siblings need and must be refreshed before they run. Emission rates come from one
 * shared stream, so list order, which is the order of joining, affects the numbers drawn.
 */
#include "Runtime/LegacyParticles/ParticleEmitter.h"

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/LegacyParticles/ParticleAnimator.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/LegacyParticles/WorldParticleCollider.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
constexpr float kTwoPi = 6.28318530718f;
constexpr float kMaxEnergyValue = 1e20f;

// Seeded at program start; every level load starts it again.
constinit Rand s_EmissionRandom(5);
// Ends of the list; the links between lie in the emitters themselves, so joining and leaving
// allocate nothing and take constant time.
ParticleEmitter* s_ListFirst = nullptr;
ParticleEmitter* s_ListLast = nullptr;

void ReseedEmissionRandom()
{
    s_EmissionRandom.SetSeed(5);
}

float ClampEnergy(float value)
{
    // Written so that NaN gives 0.
    return value > 0.0f ? std::min(value, kMaxEnergyValue) : 0.0f;
}

// Truncation towards zero that saturates instead of overflowing; NaN gives 0.
int64_t TruncateToInt(float value)
{
    if (!(value > -1e15f && value < 1e15f))
        return value > 0.0f ? int64_t(1e15) : (value < 0.0f ? -int64_t(1e15) : 0);
    return int64_t(value);
}

Transform* TransformOf(const Vantu::Component& component)
{
    Vantu::GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

template <class T>
T* SiblingOf(const Vantu::Component& component)
{
    Vantu::GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<T*>(gameObject->GetComponentExactClassID(T::kClassID)) : nullptr;
}
}  // namespace

ParticleEmitter::ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Particles(kMemParticles)
{
}

// Does nothing after CleanupBeforeDestroy, since LeaveUpdateList returns at once for an emitter
// off the list. One still listed would leave its neighbours pointing at freed memory.
ParticleEmitter::~ParticleEmitter()
{
    LeaveUpdateList();
}

void ParticleEmitter::CleanupBeforeDestroy()
{
    LeaveUpdateList();
    Super::CleanupBeforeDestroy();
}

template <class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_Emit, "m_Emit");
    transfer.Align();
    transfer.Transfer(m_MinSize, "minSize");
    transfer.Transfer(m_MaxSize, "maxSize");
    transfer.Transfer(m_MinEnergy, "minEnergy");
    transfer.Transfer(m_MaxEnergy, "maxEnergy");
    transfer.Transfer(m_MinEmission, "minEmission");
    transfer.Transfer(m_MaxEmission, "maxEmission");
    Vector3fField worldVelocity{m_WorldVelocity};
    transfer.Transfer(worldVelocity, "worldVelocity");
    Vector3fField localVelocity{m_LocalVelocity};
    transfer.Transfer(localVelocity, "localVelocity");
    Vector3fField rndVelocity{m_RndVelocity};
    transfer.Transfer(rndVelocity, "rndVelocity");
    transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
    Vector3fField tangentVelocity{m_TangentVelocity};
    transfer.Transfer(tangentVelocity, "tangentVelocity");
    transfer.Transfer(m_AngularVelocity, "angularVelocity");
    transfer.Transfer(m_RndAngularVelocity, "rndAngularVelocity");
    transfer.Transfer(m_RndRotation, "rndRotation");
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
    // The first version stored the emitter velocity scale 40 times larger.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsVersionAtMost(1))
            m_EmitterVelocityScale /= 40.0f;
    if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
    {
        for (float* value : {&m_MinSize, &m_MaxSize, &m_MinEnergy, &m_MaxEnergy, &m_MinEmission, &m_MaxEmission,
                             &m_EmitterVelocityScale, &m_AngularVelocity, &m_RndAngularVelocity})
            KeepFiniteStoredValue(*value);
        for (Vector3f* value : {&m_WorldVelocity, &m_LocalVelocity, &m_RndVelocity, &m_TangentVelocity})
            KeepFiniteStoredValue(*value);
    }
}

// Makes both positions equal, so the next spawn sees no movement; otherwise a jump of the object
// would be read as speed and smear particles along the way.
void ParticleEmitter::ResetPositions()
{
    const Transform* transform = TransformOf(*this);
    if (m_UseWorldSpace && transform != nullptr)
        m_Position = transform->GetPosition();
    else
        m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    m_PreviousPosition = m_Position;
}

void ParticleEmitter::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    Vantu::GameObject* gameObject = GetGameObject();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    if (active)
        ResetPositions();
    // Emit bursts a one-shot only into an empty array, so emptying it lets the burst play again
    // after a load.
    if (m_OneShot)
        m_Particles.resize_uninitialized(0);
    // Membership follows the object's active state; m_Enabled is checked in Update instead.
    if (active)
        JoinUpdateList();
    else
        LeaveUpdateList();
}

void ParticleEmitter::Deactivate(int mode)
{
    Super::Deactivate(mode);
    // Without this, emission from before the deactivation would still count in IsReadyToDestroy.
    m_State.hasEmitted = false;
    LeaveUpdateList();
}

// Appends at the end; the flag lets repeated loads keep the emitter's place.
void ParticleEmitter::JoinUpdateList()
{
    if (m_InUpdateList)
        return;
    m_InUpdateList = true;
    m_ListPrevious = s_ListLast;
    m_ListNext = nullptr;
    if (s_ListLast != nullptr)
        s_ListLast->m_ListNext = this;
    else
        s_ListFirst = this;
    s_ListLast = this;
}

// Joins the two neighbours, or moves the list's end where there is none. The emitter's own links
// are cleared, so a walk standing on it would stop there, which is why UpdateAllFor collects ids
// first.
void ParticleEmitter::LeaveUpdateList()
{
    if (!m_InUpdateList)
        return;
    m_InUpdateList = false;
    if (m_ListPrevious != nullptr)
        m_ListPrevious->m_ListNext = m_ListNext;
    else
        s_ListFirst = m_ListNext;
    if (m_ListNext != nullptr)
        m_ListNext->m_ListPrevious = m_ListPrevious;
    else
        s_ListLast = m_ListPrevious;
    m_ListPrevious = nullptr;
    m_ListNext = nullptr;
}

ParticleEmitter* ParticleEmitter::GetFirstInUpdateList()
{
    return s_ListFirst;
}

ParticleEmitter* ParticleEmitter::GetNextInUpdateList() const
{
    return m_ListNext;
}

Rand& ParticleEmitter::GetEmissionRandom()
{
    return s_EmissionRandom;
}

void ParticleEmitter::InitializeClass()
{
    RegisterGlobalCallback(kAfterSingleLevelLoadCallbacks, &ReseedEmissionRandom);
}

void ParticleEmitter::CleanupClass()
{
    UnregisterGlobalCallback(kAfterSingleLevelLoadCallbacks, &ReseedEmissionRandom);
}

void ParticleEmitter::Update(float dt)
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !m_Enabled)
        return;
    // Refreshed before the siblings run. The grown size starts at the plain maximum, which stands
    // when no animator raises it.
    m_State.maxParticleSize = m_MaxSize;
    m_State.grownMaxParticleSize = m_MaxSize;
    m_State.maxEnergy = ClampEnergy(m_MaxEnergy);
    m_State.useWorldSpace = m_UseWorldSpace;
    // Stays set until Deactivate, while emitting follows the current setting; IsReadyToDestroy
    // reads both below.
    if (m_Emit)
        m_State.hasEmitted = true;
    m_State.emitting = m_Emit;

    ParticleAnimator* animator = SiblingOf<ParticleAnimator>(*this);
    // A finished one-shot that is about to go does not start over.
    if (m_Emit && !(animator != nullptr && m_OneShot && m_Particles.empty() && animator->IsReadyToDestroy(m_State)))
        Emit(dt);
    // Runs after spawning, so new particles age in the same frame; InitEnergy adds dt to make up
    // for it.
    if (animator != nullptr)
        animator->Update(m_Particles, m_State, dt);
    if (WorldParticleCollider* collider = SiblingOf<WorldParticleCollider>(*this))
    {
        // Taken beforehand, since no member may be touched once this object is gone.
        const int self = GetInstanceID();
        collider->Update(m_Particles, m_State, dt);
        // The collision messages may have ended this emitter's object.
        if (Object::IDToPointer(self) != this)
            return;
    }
    if (ParticleRenderer* renderer = SiblingOf<ParticleRenderer>(*this))
        renderer->MarkParticleBoundsDirty();
}

void ParticleEmitter::Emit(float dt)
{
    size_t capacity;
    if (m_OneShot)
    {
        const int64_t wanted = TruncateToInt(m_MaxEmission + 0.5f);
        capacity = wanted <= 0 ? 0 : size_t(std::min<int64_t>(wanted, int64_t(kMaxLegacyParticles)));
    }
    else
    {
        // Expected live particles are rate times longest life, rounded up: 50 a second for 3
        // seconds is 150, and adding nearly 1 yields 151 in float, one spare. A product of 0.5
        // gets room for one.
        const float product = m_MaxEmission * m_MaxEnergy;
        // One past the limit; the reserve below and EmitParticles both cut it back.
        if (product > float(kMaxLegacyParticles))
            capacity = kMaxLegacyParticles + 1;
        else
        {
            const int64_t wanted = TruncateToInt(product + 0.99999994f);
            capacity = wanted <= 0 ? 0 : size_t(wanted);
        }
    }
    m_Particles.reserve(std::min(capacity, kMaxLegacyParticles));

    float rate = RandomRange(s_EmissionRandom, m_MinEmission, m_MaxEmission);
    rate = std::min(rate, float(capacity));
    int64_t count;
    if (m_OneShot)
        count = m_Particles.empty() ? TruncateToInt(rate + 0.5f) : 0;
    else
    {
        // Carries the fraction over: rate 50 with dt 0.25 gives 12.5, so 12 now and, with 0.5
        // carried, 13 next frame. The remainder is stored before the capacity cut, so particles
        // refused by a full array are not made up later.
        const float accumulated = rate * dt + m_EmissionAccumulator;
        count = TruncateToInt(accumulated);
        m_EmissionAccumulator = accumulated - float(count);
    }
    // Can go negative when the settings were lowered below the current particle count; the test
    // for count >= 1 then skips spawning.
    count = std::min(count, int64_t(capacity) - int64_t(m_Particles.size()));

    if (m_UseWorldSpace)
    {
        // Shifted even when no particle is due, so the difference does not pile up over several
        // emitting frames.
        m_PreviousPosition = m_Position;
        if (const Transform* transform = TransformOf(*this))
            m_Position = transform->GetPosition();
    }
    else
    {
        m_Position = Vector3f(0.0f, 0.0f, 0.0f);
        m_PreviousPosition = m_Position;
    }
    if (count >= 1)
    {
        m_SetupDelta = dt;
        EmitParticles(size_t(count), dt > 0.00001f ? 1.0f / dt : 1.0f);
    }
}

void ParticleEmitter::EmitParticles(size_t count, float inverseDt)
{
    if (m_FirstFrame)
    {
        ResetPositions();
        m_FirstFrame = false;
    }
    const size_t first = m_Particles.size();
    const size_t size = std::min(first + count, kMaxLegacyParticles);
    if (size <= first)
        return;
    m_Particles.resize_uninitialized(size);
    // Zeroed because AddRandomVelocity adds to the velocity, and so that fields a subclass leaves
    // alone hold defined values.
    std::memset(static_cast<void*>(m_Particles.data() + first), 0, (size - first) * sizeof(Particle));
    Vector3f velocity;
    Matrix3x3f rotation;
    ComputeEmitterVelocity(velocity, rotation, inverseDt);
    SetupParticles(m_Particles, velocity, rotation, first);
    DropNonFiniteParticles(m_Particles, first);
}

// In world space the emitter's own motion is added: 1 unit in 0.02 seconds is 50 per second, and a
// scale of 0.05 makes that 2.5. In local space the world velocity is turned into the emitter's
// axes instead, and the rotation handed to the subclass is the identity.
void ParticleEmitter::ComputeEmitterVelocity(Vector3f& velocity, Matrix3x3f& rotation, float inverseDt)
{
    const Transform* transform = TransformOf(*this);
    const Quaternionf worldRotation = transform != nullptr ? transform->GetRotation() : Quaternionf::Identity();
    if (m_UseWorldSpace)
    {
        if (transform != nullptr)
            m_Position = transform->GetPosition();
        QuaternionToMatrix3x3(worldRotation, rotation);
        velocity = rotation.MultiplyVector3(m_LocalVelocity) + m_WorldVelocity +
                   (m_Position - m_PreviousPosition) * (inverseDt * m_EmitterVelocityScale);
    }
    else
    {
        rotation.SetIdentity();
        velocity = m_LocalVelocity + RotateVector(Conjugate(worldRotation), m_WorldVelocity);
    }
}

void ParticleEmitter::InitEnergy(Rand& random, Particle& particle, float dt) const
{
    const float energy = ClampEnergy(RandomRange(random, m_MinEnergy, m_MaxEnergy));
    // Kept without the dt added below, as colour and sheet frame are worked out from energy over
    // startEnergy.
    particle.startEnergy = energy;
    // This frame's ageing leaves the particle with its energy plus 0.001.
    particle.energy = energy + dt + 0.001f;
}

void ParticleEmitter::SetupStart(Rand& random, Particle& particle, const Vector3f& velocity, float dt) const
{
    InitEnergy(random, particle, dt);
    SetupMovement(random, particle, velocity, dt);
}

void ParticleEmitter::SetupMovement(Rand& random, Particle& particle, const Vector3f& velocity, float dt) const
{
    // Two separate draws: the flight time within the frame and the point on the emitter's path.
    // Without them a frame's particles would start in one clump.
    particle.position = m_PreviousPosition + velocity * RandomRange(random, 0.0f, dt);
    particle.position += (m_Position - m_PreviousPosition) * RandomUnit(random);
}

void ParticleEmitter::AddRandomVelocity(Rand& random, Particle& particle, const Matrix3x3f& rotation) const
{
    // Picks a uniform point in the unit ball, then stretches it by m_RndVelocity and rotates it.
    // The cube root accounts for volume: a draw of 0.125 gives radius 0.5, as half the radius
    // holds an eighth of the ball. Without it the points would crowd the centre.
    const float z = 1.0f - 2.0f * RandomUnit(random);
    const float angle = RandomRange(random, 0.0f, kTwoPi);
    const float radius = std::cbrt(RandomUnit(random));
    const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
    const Vector3f local(ring * std::cos(angle) * radius * m_RndVelocity.x,
                         ring * std::sin(angle) * radius * m_RndVelocity.y, m_RndVelocity.z * radius * z);
    particle.velocity += rotation.MultiplyVector3(local);
}

void ParticleEmitter::SetupSpin(Rand& random, Particle& particle) const
{
    particle.rotation = m_RndRotation ? RandomRange(random, 0.0f, kTwoPi) : 0.0f;
    const float c = RandomUnit(random);
    // Degrees to radians: 90 with no spread gives 90 / 360 · 2π ≈ 1.57 per second.
    particle.angularVelocity = (m_AngularVelocity + m_RndAngularVelocity * (1.0f - 2.0f * c)) / 360.0f * kTwoPi;
}

void ParticleEmitter::SetupEnd(Rand& random, Particle& particle) const
{
    particle.color = ColorRGBA32(255, 255, 255, 255);
    particle.size = RandomRange(random, m_MinSize, m_MaxSize);
}

void LegacyParticles::UpdateAll()
{
    const TimeManager* time = GetTimeManagerPtr();
    if (time != nullptr)
        UpdateAllFor(time->GetDeltaTime());
}

void LegacyParticles::UpdateAllFor(float dt)
{
    // Written negated so that NaN returns as well.
    if (!(dt >= 0.0001f))
        return;
    // An update may take emitters off the list (a deactivated object); the
    // walk goes by instance id over the list as it stood.
    dynamic_array<int> emitters(kMemTempAlloc);
    for (ParticleEmitter* emitter = ParticleEmitter::GetFirstInUpdateList(); emitter != nullptr;
         emitter = emitter->GetNextInUpdateList())
        emitters.push_back(emitter->GetInstanceID());
    for (int id : emitters)
    {
        // Looked up anew for each id, since an earlier update may have destroyed the object.
        // Emitters that join meanwhile wait for the next frame.
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && object->IsDerivedFromClassID(ClassID(ParticleEmitter)))
            static_cast<ParticleEmitter*>(object)->Update(dt);
    }
}

VANTU_INSTANTIATE_TRANSFER(ParticleEmitter)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ParticleEmitter)

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(ParticleEmitter, "ParticleEmitter")
