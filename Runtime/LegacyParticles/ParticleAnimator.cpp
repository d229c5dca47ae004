/*
 * Moves an emitter's particles forward by one frame and decides when a finished effect takes its
 * game object with it. The emitter calls Update after spawning and hands over its particle array
 * and the shared LegacyEmitterState. Update compacts the array in place, rebuilds the bounds from
 * the survivors and predicts the largest grown size, which the renderer uses for its box. Random
 * forces come from one stream shared by the animators and reseeded after a level load, so results
 * depend on update order.
 */
#include "Runtime/LegacyParticles/ParticleAnimator.h"

#include <cmath>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/DelayedDestroy.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// Makes a queued destruction due at once.
constexpr float kDestroyAtOnce = -100.0f;

constinit Rand s_AnimatorRandom(2);

void ReseedAnimatorRandom()
{
    s_AnimatorRandom.SetSeed(2);
}

template <class TransferFunction>
constexpr bool kWrites =
    std::is_same_v<TransferFunction, StreamWriteTransfer> || std::is_same_v<TransferFunction, TypeTreeTransfer> ||
    std::is_same_v<TransferFunction, RemapPPtrTransfer>;
}  // namespace

uint32_t BlendLegacyParticleColor(uint32_t c0, uint32_t c1, uint32_t u)
{
    // Blends two channels at a time; the masks cut off carries and borrows between them. With u =
    // 128, a channel going from 0 to 255 becomes 32640 >> 8 = 127. The second half skips the
    // shift, since its products already lie eight bits higher.
    const uint32_t lo = ((c0 & 0x00FF00FFu) + ((u * ((c1 & 0x00FF00FFu) - (c0 & 0x00FF00FFu))) >> 8)) & 0x00FF00FFu;
    const uint32_t hi =
        ((c0 & 0xFF00FF00u) + u * (((c1 >> 8) & 0x00FF00FFu) - ((c0 & 0xFF00FF00u) >> 8))) & 0xFF00FF00u;
    return lo | hi;
}

ParticleAnimator::ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

template <class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
    transfer.Align();
    static const char* const kColorNames[5] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]",
                                               "colorAnimation[3]", "colorAnimation[4]"};
    for (int i = 0; i < 5; i++)
        transfer.Transfer(m_ColorAnimation[i], kColorNames[i]);
    Vector3fField worldRotationAxis{m_WorldRotationAxis};
    transfer.Transfer(worldRotationAxis, "worldRotationAxis");
    Vector3fField localRotationAxis{m_LocalRotationAxis};
    transfer.Transfer(localRotationAxis, "localRotationAxis");
    transfer.Transfer(m_SizeGrow, "sizeGrow");
    Vector3fField rndForce{m_RndForce};
    transfer.Transfer(rndForce, "rndForce");
    Vector3fField force{m_Force};
    transfer.Transfer(force, "force");
    // The share of velocity kept per second. Update raises it to the power dt, where a negative
    // base would give NaN.
    transfer.Transfer(m_Damping, "damping");
    // Written so that NaN becomes 0.
    m_Damping = m_Damping > 0.0f ? std::min(m_Damping, 1.0f) : 0.0f;
    transfer.Transfer(m_StopSimulation, "stopSimulation");
    // Stored as a plain flag although memory holds three states: reading true arms from off but
    // keeps kAutodestructSawParticles, so a reload does not forget the particles already seen.
    bool autodestruct = m_Autodestruct != kAutodestructOff;
    transfer.Transfer(autodestruct, "autodestruct");
    if constexpr (!kWrites<TransferFunction>)
    {
        for (Vector3f* value : {&m_WorldRotationAxis, &m_LocalRotationAxis, &m_RndForce, &m_Force})
            KeepFiniteStoredValue(*value);
        KeepFiniteStoredValue(m_SizeGrow);
        if (!autodestruct)
            m_Autodestruct = kAutodestructOff;
        else if (m_Autodestruct == kAutodestructOff)
            m_Autodestruct = kAutodestructArmed;
    }
}

Rand& ParticleAnimator::GetRandom()
{
    return s_AnimatorRandom;
}

void ParticleAnimator::InitializeClass()
{
    RegisterGlobalCallback(kAfterSingleLevelLoadCallbacks, &ReseedAnimatorRandom);
}

void ParticleAnimator::CleanupClass()
{
    UnregisterGlobalCallback(kAfterSingleLevelLoadCallbacks, &ReseedAnimatorRandom);
}

// Update asks this once the array is empty. Having seen particles is enough; otherwise emission
// must have begun and been switched off since.
bool ParticleAnimator::IsReadyToDestroy(const LegacyEmitterState& state) const
{
    return m_Autodestruct != kAutodestructOff && IsRuntimePlaying() &&
           (m_Autodestruct == kAutodestructSawParticles || (state.hasEmitted && !state.emitting));
}

void ParticleAnimator::Update(ParticleArray& particles, LegacyEmitterState& state, float dt)
{
    if (particles.empty())
    {
        if (IsReadyToDestroy(state))
            if (Vantu::GameObject* gameObject = GetGameObject())
                QueueDelayedDestroy(gameObject, kDestroyAtOnce);
        return;
    }
    // Noted before the stop check, so a frozen effect still counts as having had particles.
    if (m_Autodestruct == kAutodestructArmed)
        m_Autodestruct = kAutodestructSawParticles;
    if (m_StopSimulation)
        return;

    state.ClearBounds();
    const Vector3f force = m_Force * dt;
    const Vector3f randomForce = m_RndForce * dt;
    // Powers of dt make the result independent of the frame rate: damping 0.25 over two steps of
    // 0.5 gives 0.5 · 0.5 = 0.25.
    const float damping = std::pow(m_Damping, dt);
    const float grow = std::pow(1.0f + m_SizeGrow, dt);
    Quaternionf rotation = Quaternionf::Identity();
    if (const Vantu::GameObject* gameObject = GetGameObject())
        if (const Transform* transform = gameObject->GetTransform())
            rotation = transform->GetRotation();
    const Vector3f axis = state.useWorldSpace
                              ? m_WorldRotationAxis + RotateVector(rotation, m_LocalRotationAxis)
                              : RotateVector(Conjugate(rotation), m_WorldRotationAxis) + m_LocalRotationAxis;
    const Vector3f turn = axis * dt;
    const bool turns = SqrMagnitude(turn) != 0.0f;
    // Reversed because energy counts down: index 0 is the colour at death.
    const uint32_t keys[5] = {m_ColorAnimation[4].GetUInt32(), m_ColorAnimation[3].GetUInt32(),
                              m_ColorAnimation[2].GetUInt32(), m_ColorAnimation[1].GetUInt32(),
                              m_ColorAnimation[0].GetUInt32()};
    Rand& random = s_AnimatorRandom;

    size_t count = particles.size();
    Particle* data = particles.data();
    for (size_t i = 0; i < count;)
    {
        Particle& p = data[i];
        p.energy -= dt;
        if (p.energy <= 0.0f)
        {
            // The last particle fills the gap and i stays put, so the moved one is handled next.
            p = data[count - 1];
            count--;
            continue;
        }
        if (m_DoesAnimateColor)
        {
            // With 0.375 of 3 energy left, t = 0.5, j = 0 and u = 128, midway between the last two
            // colours. The cap keeps j + 1 within the five keys, as a fresh particle has slightly
            // more than its start energy.
            const float t = std::min(p.energy * 4.0f / p.startEnergy, 3.99999f);
            // A NaN parameter (no start energy) takes the last pair as well.
            const int j = t >= 0.0f ? int(t) : (t != t ? 3 : 0);
            const uint32_t u = uint32_t(int((t - float(j)) * 255.0f + 0.5f));
            p.color = ColorRGBA32(BlendLegacyParticleColor(keys[j], keys[j + 1], t == t ? u : 0));
        }
        // Drawn even without a random force, so changing that setting does not shift the stream
        // for later particles.
        const float rx = RandomUnit(random), ry = RandomUnit(random), rz = RandomUnit(random);
        p.velocity = p.velocity * damping + force +
                     Vector3f(randomForce.x * (1.0f - 2.0f * rx), randomForce.y * (1.0f - 2.0f * ry),
                              randomForce.z * (1.0f - 2.0f * rz));
        if (turns)
            p.velocity += Cross(turn, p.velocity);
        p.position += p.velocity * dt;
        p.size *= grow;
        p.rotation += p.angularVelocity * dt;
        // Has to come before GrowBounds, where one infinite position would spoil the whole box.
        if (!IsFiniteParticle(p))
        {
            p = data[count - 1];
            count--;
            continue;
        }
        state.GrowBounds(p.position);
        i++;
    }
    particles.resize_uninitialized(count);

    // Largest size by the end of the longest life: maximum 1, growth 1 and energy 3 give 1 · 2³ =
    // 8. Shrinking particles are largest at the start.
    state.grownMaxParticleSize = m_SizeGrow >= 0.0f
                                     ? state.maxParticleSize * std::pow(1.0f + m_SizeGrow, state.maxEnergy)
                                     : state.maxParticleSize;
    if (!std::isfinite(state.grownMaxParticleSize))
        state.grownMaxParticleSize = std::isfinite(state.maxParticleSize) ? state.maxParticleSize : 0.0f;
}

VANTU_INSTANTIATE_TRANSFER(ParticleAnimator)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ParticleAnimator)

VANTU_IMPLEMENT_OBJECT_CLASS(ParticleAnimator, "ParticleAnimator")
