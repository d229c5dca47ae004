/*
 * Computes what the modules do to ranges of particles: velocity, force, wind, speed limit,
 * rotation and size. The stepped methods change velocities or caller-supplied sizes and leave
 * moving the particles to the simulation, while the procedural ones add closed-form integrals
 * straight to position, velocity or rotation. Except for forces randomized per frame, random
 * values derive from a particle's own seed, so a particle gets the same value at every step and in
 * a rebuild. Sub-emitter lookups and value ranges for bounds and sizes are here as well.
 */
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

#include <cmath>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRunState.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
// Packs the references that resolve to the front of out, so if just the second is set it lands in
// slot 0. Callers must rely on the returned count; slots past it are left unwritten.
int ResolveTargets(const PPtr<ParticleSystem>& first, const PPtr<ParticleSystem>& second, ParticleSystem** out)
{
    int count = 0;
    for (const PPtr<ParticleSystem>* reference : {&first, &second})
        if (ParticleSystem* system = *reference)
            out[count++] = system;
    return count;
}
}  // namespace

int SubModule::GetBirthEmitters(ParticleSystem* out[kTargetsPerKind]) const
{
    return ResolveTargets(subEmitterBirth, subEmitterBirth1, out);
}

int SubModule::GetCollisionEmitters(ParticleSystem* out[kTargetsPerKind]) const
{
    return ResolveTargets(subEmitterCollision, subEmitterCollision1, out);
}

int SubModule::GetDeathEmitters(ParticleSystem* out[kTargetsPerKind]) const
{
    return ResolveTargets(subEmitterDeath, subEmitterDeath1, out);
}

// Each group is written right behind the one before it, so out needs room for kMaxTargets. A
// system referenced in several slots appears several times.
int SubModule::GetAllEmitters(ParticleSystem* out[kMaxTargets]) const
{
    int count = GetBirthEmitters(out);
    count += GetCollisionEmitters(out + count);
    count += GetDeathEmitters(out + count);
    return count;
}

// Counts the targets that resolve at this moment, not the references that are filled in; the array
// is just scratch space. An unknown kind counts as 0.
int SubModule::CountEmitters(int kind) const
{
    ParticleSystem* targets[kTargetsPerKind];
    switch (kind)
    {
        case kSubEmitterBirth:
            return GetBirthEmitters(targets);
        case kSubEmitterCollision:
            return GetCollisionEmitters(targets);
        case kSubEmitterDeath:
            return GetDeathEmitters(targets);
        default:
            return 0;
    }
}

namespace
{
// Vectors no longer than this are treated as having no direction, which avoids dividing by almost
// nothing.
constexpr float kSmallestLength = 1e-5f;
// Each of these three modules shifts the particle's seed by its own constant, so one particle's
// size and velocity do not draw the same sequence. Changing a constant changes the look of
// existing effects.
constexpr uint32_t kSizeSeedOffset = 0x8D2C8431u;
constexpr uint32_t kSizeBySpeedSeedOffset = 0xF3857F6Fu;
constexpr uint32_t kVelocitySeedOffset = 0xE0FBD834u;

float Length(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// lifetime counts down while startLifetime stays put: a start of 4 with 3 left gives 0.25. The
// start lifetime must not be 0, as it is the divisor.
float NormalizedAge(const ParticleArrays& particles, size_t i)
{
    const float start = particles.startLifetime[i];
    return (start - particles.lifetime[i]) / start;
}

// The rule the per-particle modules share: the fast forms when they exist,
// otherwise the curves; only random-between-curves blends without them.
float EvaluateFast(MinMaxCurve& curve, float t, float r)
{
    switch (curve.minMaxState)
    {
        case kMinMaxConstant:
            return curve.scalar;
        case kMinMaxRandomBetweenCurves:
        case kMinMaxRandomBetweenConstants:
            // r is the weight of the upper side: with 1 and 3 on the two sides and r at 0.25, the
            // result is 1.5.
            if (curve.cubicPairsValid)
                return (1.0f - r) * curve.minCubicPair.Evaluate(t) + r * curve.maxCubicPair.Evaluate(t);
            break;
        case kMinMaxSingleCurve:
            if (curve.cubicPairsValid)
                return curve.maxCubicPair.Evaluate(t);
            break;
        default:
            return curve.scalar;
    }
    // The cubic pairs already contain the scalar, whereas the raw curves have to be multiplied by
    // it here.
    const float upper = curve.maxCurve.Evaluate(t) * curve.scalar;
    if (curve.minMaxState == kMinMaxRandomBetweenCurves)
        return r * upper + (1.0f - r) * (curve.minCurve.Evaluate(t) * curve.scalar);
    return upper;
}

// The first n floats of a generator seeded with the particle's seed plus offset.
void ModuleRandomValues(uint32_t seed, uint32_t offset, float* out, int n)
{
    // A fresh generator for each particle makes the values independent of update order and step
    // count. The unsigned sum may wrap around, which is well defined.
    Rand random(seed + offset);
    for (int i = 0; i < n; i++)
        out[i] = RandomOutputToFloat(random.Get());
}

// Integrals of one curve's two sides, prepared once for a whole rebuild.
// The constant modes integrate their values, not the curves stored beside
// them: an axis set to a constant after being authored as a curve keeps both.
struct IntegratedCurve
{
    // When set, the pair and piecewise fields stay unprepared and must not be read.
    bool constant;
    float constantValues[2];
    bool usePairs;
    CubicPairCurve pair[2];
    CubicPiecewiseCurve piecewise[2];

    // Integrates the copies in place, so a prepared object serves either Single or Double,
    // whichever twice selected; only constants can answer both. The module's own curve is left
    // unchanged.
    void Prepare(const MinMaxCurve& curve, bool twice)
    {
        constant = curve.GetConstantValues(constantValues[0], constantValues[1]);
        if (constant)
            return;
        usePairs = curve.cubicPairsValid;
        if (usePairs)
        {
            pair[0] = curve.minCubicPair;
            pair[1] = curve.maxCubicPair;
            for (CubicPairCurve& side : pair)
                twice ? side.DoubleIntegrate() : side.Integrate();
        }
        else
        {
            // Slot 1 is handed over first: in this struct slot 0 is the side weighted by 1 - r and
            // slot 1 the side weighted by r.
            curve.BuildPiecewisePair(piecewise[1], piecewise[0]);
            for (CubicPiecewiseCurve& side : piecewise)
                twice ? side.DoubleIntegrate() : side.Integrate();
        }
    }
    // Integrates over normalized age, so the caller still has to multiply by the lifetime. A
    // constant 2 at t 0.5 gives 1, and a lifetime of 4 makes that 4, which is 2 per second for 2
    // seconds.
    float Single(float t, float r) const
    {
        if (constant)
            return t * ((1.0f - r) * constantValues[0] + r * constantValues[1]);
        return usePairs ? (1.0f - r) * pair[0].EvaluateIntegral(t) + r * pair[1].EvaluateIntegral(t)
                        : (1.0f - r) * piecewise[0].EvaluateIntegral(t) + r * piecewise[1].EvaluateIntegral(t);
    }
    // The second integral over normalized age, to be multiplied by the lifetime squared. A
    // constant 2 at t 0.5 gives 0.25, and a lifetime of 4 makes that 4, the same as half of 2
    // times 2 seconds squared.
    float Double(float t, float r) const
    {
        if (constant)
            return 0.5f * t * t * ((1.0f - r) * constantValues[0] + r * constantValues[1]);
        return usePairs
                   ? (1.0f - r) * pair[0].EvaluateDoubleIntegral(t) + r * pair[1].EvaluateDoubleIntegral(t)
                   : (1.0f - r) * piecewise[0].EvaluateDoubleIntegral(t) + r * piecewise[1].EvaluateDoubleIntegral(t);
    }
};

// A box given by corners carried by the rotation part of m.
void RotateBounds(MinMaxAABB& box, const Matrix4x4f& m)
{
    Matrix4x4f rotation = m;
    // These boxes describe displacements, not places, so the translation must not move them.
    rotation[12] = rotation[13] = rotation[14] = 0.0f;
    AABB centred;
    centred.m_Center = (box.m_Min + box.m_Max) * 0.5f;
    centred.m_Extent = (box.m_Max - box.m_Min) * 0.5f;
    AABB carried;
    // The result is the axis-aligned box around the turned corners, so it can be larger than the
    // one passed in but does not cut anything off.
    TransformAABBByCorners(centred, rotation, carried);
    box.m_Min = carried.GetMin();
    box.m_Max = carried.GetMax();
}

// Maps the total speed, own and animated together, onto the curve's 0 to 1. For a range of 2 to 6
// the scale is 0.25 and the offset -0.5, so speed 3 reads the curve at 0.25; speeds outside the
// range take the nearer end.
float SpeedCurveTime(const ParticleArrays& particles, size_t i, float scale, float offset)
{
    const float t = Length(particles.velocity[i] + particles.animatedVelocity[i]) * scale + offset;
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// Pulls a magnitude above the limit m towards it by the share d and keeps the sign: -10 with limit
// 4 and d 0.5 gives -7. With d at 1 it is a hard limit, with 0 no limit at all.
float LimitComponent(float c, float m, float d)
{
    const float magnitude = std::fabs(c);
    // Written as a negation so that a NaN limit leaves the value as it is.
    if (!(m < magnitude))
        return c;
    const float limited = m * d + (1.0f - d) * magnitude;
    return c >= 0.0f ? limited : -limited;
}
}  // namespace

namespace
{
float FirstKeyValue(const AnimationCurve& curve)
{
    return curve.GetKeyCount() != 0 ? curve.GetKey(0).value : 0.0f;
}
}  // namespace

// Serves as the upper end for size estimates. A range that is not finite gives 0, so infinity or
// NaN does not spread into the results.
float GetCurveLargest(const MinMaxCurve& curve)
{
    if (curve.minMaxState == kMinMaxConstant)
        return curve.scalar;
    float low, high;
    curve.FindValueRange(low, high);
    // In this mode the two constants are the first keys times the scalar: keys 1 and 0.4 with
    // scalar 5 mean 5 and 2, so the largest is 5. Comparing after the multiplication also gets a
    // negative scalar right.
    if (curve.minMaxState == kMinMaxRandomBetweenConstants)
        high = std::fmax(curve.scalar * FirstKeyValue(curve.maxCurve), curve.scalar * FirstKeyValue(curve.minCurve));
    return std::isfinite(high) ? high : 0.0f;
}

// Mirrors GetCurveLargest for the lower end; keys 1 and 0.4 with scalar 5 give 2 here.
float GetCurveSmallest(const MinMaxCurve& curve)
{
    if (curve.minMaxState == kMinMaxConstant)
        return curve.scalar;
    float low, high;
    curve.FindValueRange(low, high);
    if (curve.minMaxState == kMinMaxRandomBetweenConstants)
        low = std::fmin(curve.scalar * FirstKeyValue(curve.maxCurve), curve.scalar * FirstKeyValue(curve.minCurve));
    return std::isfinite(low) ? low : 0.0f;
}

// Returns whether the module's vectors need converting at all, so callers can skip the rotation
// when both spaces agree. out is filled in either way.
bool GetModuleToSimulationMatrix(bool simulatesInWorld, bool moduleInWorld, const Matrix4x4f& emitterMatrix,
                                 Matrix4x4f& out)
{
    if (simulatesInWorld == moduleInWorld)
    {
        out.SetIdentity();
        return false;
    }
    // A local module in a world simulation uses the emitter's matrix, and a world module in a
    // local simulation uses its inverse. If there is no inverse, identity leaves the vectors
    // unturned.
    if (simulatesInWorld)
        out = emitterMatrix;
    else if (!emitterMatrix.InvertAffine(out))
        out.SetIdentity();
    return true;
}

// Adds to animatedVelocity and leaves velocity alone, so curve-driven motion does not build up in
// the particle's own speed. Since it adds, running it twice over a range within one step would
// count the curve twice.
void VelocityModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                            ParticleArrays& particles, size_t first, size_t end)
{
    Matrix4x4f m;
    const bool convert = GetModuleToSimulationMatrix(!settings.moveWithTransform, inWorldSpace, state.emitterMatrix, m);
    if (x.minMaxState == kMinMaxConstant && y.minMaxState == kMinMaxConstant && z.minMaxState == kMinMaxConstant)
    {
        // With three constants the vector is the same for every particle, so it is turned once
        // outside the loop.
        Vector3f v(x.scalar, y.scalar, z.scalar);
        if (convert)
            v = RotateByMatrix(m, v);
        for (size_t i = first; i < end; i++)
            particles.animatedVelocity[i] = particles.animatedVelocity[i] + v;
        return;
    }
    // Constants and single curves with a fast form need no random value and
    // no mode dispatch per particle: the common case, kept tight.
    auto simple = [](const MinMaxCurve& c)
    { return c.minMaxState == kMinMaxConstant || (c.minMaxState == kMinMaxSingleCurve && c.cubicPairsValid); };
    if (simple(x) && simple(y) && simple(z))
    {
        const MinMaxCurve* axes[3] = {&x, &y, &z};
        // Local copies, so flattening a constant axis below does not alter the module's own
        // curves.
        CubicPairCurve forms[3];
        for (int a = 0; a < 3; a++)
        {
            forms[a] = axes[a]->maxCubicPair;
            if (axes[a]->minMaxState == kMinMaxConstant)
            {
                // A constant as a flat form: one evaluation path for every axis.
                for (CubicSegment& segment : forms[a].segments)
                    segment = CubicSegment{0.0f, 0.0f, 0.0f, axes[a]->scalar};
            }
        }
        for (size_t i = first; i < end; i++)
        {
            const float t = NormalizedAge(particles, i);
            Vector3f v(forms[0].Evaluate(t), forms[1].Evaluate(t), forms[2].Evaluate(t));
            if (convert)
                v = RotateByMatrix(m, v);
            particles.animatedVelocity[i] = particles.animatedVelocity[i] + v;
        }
        return;
    }
    // Only the random modes read the particle's random values.
    const bool random = x.UsesMinCurve() || y.UsesMinCurve() || z.UsesMinCurve();
    // A value of 1 selects the upper side alone, which is the curve itself in the modes without
    // randomness.
    float r[3] = {1.0f, 1.0f, 1.0f};
    for (size_t i = first; i < end; i++)
    {
        const float t = NormalizedAge(particles, i);
        // Three values are drawn even if a single axis is random, so y keeps the second value
        // whatever mode x is in.
        if (random)
            ModuleRandomValues(particles.randomSeed[i], kVelocitySeedOffset, r, 3);
        Vector3f v(x.Evaluate(t, r[0]), y.Evaluate(t, r[1]), z.Evaluate(t, r[2]));
        if (convert)
            v = RotateByMatrix(m, v);
        particles.animatedVelocity[i] = particles.animatedVelocity[i] + v;
    }
}

// Works on the whole array and expects positions that do not yet contain this module's motion. The
// displacement goes into position, and the curve's present value into animatedVelocity for code
// that needs the current speed.
void VelocityModule::UpdateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                                      ParticleArrays& particles)
{
    Matrix4x4f m;
    const bool convert = GetModuleToSimulationMatrix(!settings.moveWithTransform, inWorldSpace, state.emitterMatrix, m);
    IntegratedCurve integrals[3];
    integrals[0].Prepare(x, false);
    integrals[1].Prepare(y, false);
    integrals[2].Prepare(z, false);
    const size_t count = particles.GetCount();
    for (size_t i = 0; i < count; i++)
    {
        const float t = NormalizedAge(particles, i);
        const float lifetime = particles.startLifetime[i];
        float r[3];
        // Uses the same seed offset and axis order as Update, so a rebuilt particle follows the
        // curve mix that it would have followed step by step.
        ModuleRandomValues(particles.randomSeed[i], kVelocitySeedOffset, r, 3);
        Vector3f offset(integrals[0].Single(t, r[0]), integrals[1].Single(t, r[1]), integrals[2].Single(t, r[2]));
        // The integral ran over normalized age; the lifetime turns it into distance.
        offset = offset * lifetime;
        Vector3f v(x.Evaluate(t, r[0]), y.Evaluate(t, r[1]), z.Evaluate(t, r[2]));
        if (convert)
        {
            offset = RotateByMatrix(m, offset);
            v = RotateByMatrix(m, v);
        }
        particles.position[i] = particles.position[i] + offset;
        particles.animatedVelocity[i] = particles.animatedVelocity[i] + v;
    }
}

// Gives the range of displacement this module can cause, in the system's local space. The lifetime
// scale is taken to be non-negative, since a negative one would swap the minimum and maximum.
void VelocityModule::GetBounds(MinMaxAABB& bounds, const Matrix4x4f& systemMatrix, float lifetimeScale) const
{
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    for (int a = 0; a < 3; a++)
    {
        float low, high;
        axes[a]->FindIntegratedRange(low, high);
        bounds.m_Min[a] = low * lifetimeScale;
        bounds.m_Max[a] = high * lifetimeScale;
    }
    // World-space motion is turned into local space by the inverse matrix; if the matrix has no
    // inverse, the box stays unturned.
    if (inWorldSpace)
    {
        Matrix4x4f inverse;
        if (systemMatrix.InvertAffine(inverse))
            RotateBounds(bounds, inverse);
    }
}

// Changes velocity itself, so a force builds up over the steps, unlike the velocity module's
// contribution. The branches below trade generality for speed, from one shared vector down to full
// curve evaluation for each particle.
void ForceModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                         ParticleArrays& particles, size_t first, size_t end, float dt)
{
    Matrix4x4f m;
    const bool convert = GetModuleToSimulationMatrix(!settings.moveWithTransform, inWorldSpace, state.emitterMatrix, m);
    const bool allConstant =
        x.minMaxState == kMinMaxConstant && y.minMaxState == kMinMaxConstant && z.minMaxState == kMinMaxConstant;
    const bool allPairs = x.cubicPairsValid && y.cubicPairsValid && z.cubicPairsValid;
    auto isRandom = [](const MinMaxCurve& c)
    { return c.minMaxState == kMinMaxRandomBetweenCurves || c.minMaxState == kMinMaxRandomBetweenConstants; };
    const bool allRandom = isRandom(x) && isRandom(y) && isRandom(z);
    if (!randomizePerFrame && allConstant)
    {
        Vector3f f(x.scalar, y.scalar, z.scalar);
        if (convert)
            f = RotateByMatrix(m, f);
        // The same change of speed applies to every particle, so age and seed need not be looked
        // at.
        const Vector3f step = f * dt;
        for (size_t i = first; i < end; i++)
            particles.velocity[i] = particles.velocity[i] + step;
        return;
    }
    for (size_t i = first; i < end; i++)
    {
        const float t = NormalizedAge(particles, i);
        Vector3f f;
        if (randomizePerFrame)
        {
            // Three separate statements fix the drawing order as x, y, z; the order among function
            // arguments is not fixed by the language. The generator is shared by the particles, so
            // the result depends on their order and cannot be recomputed from a seed.
            const float rx = RandomOutputToFloat(frameGenerator.Get());
            const float ry = RandomOutputToFloat(frameGenerator.Get());
            const float rz = RandomOutputToFloat(frameGenerator.Get());
            f = Vector3f(x.Evaluate(t, rx), y.Evaluate(t, ry), z.Evaluate(t, rz));
        }
        else if (allPairs && allRandom)
        {
            const uint32_t seed = particles.randomSeed[i];
            // Index 1, 2 or 3 picks the axis. IntegrateProcedural uses the same offset and
            // indices, so both paths give a particle the same force.
            const float rx = ParticleRandomValue(seed, kRandomOffsetForce, 1);
            const float ry = ParticleRandomValue(seed, kRandomOffsetForce, 2);
            const float rz = ParticleRandomValue(seed, kRandomOffsetForce, 3);
            f = Vector3f((1.0f - rx) * x.minCubicPair.Evaluate(t) + rx * x.maxCubicPair.Evaluate(t),
                         (1.0f - ry) * y.minCubicPair.Evaluate(t) + ry * y.maxCubicPair.Evaluate(t),
                         (1.0f - rz) * z.minCubicPair.Evaluate(t) + rz * z.maxCubicPair.Evaluate(t));
        }
        else if (allPairs)
        {
            f = Vector3f(x.maxCubicPair.Evaluate(t), y.maxCubicPair.Evaluate(t), z.maxCubicPair.Evaluate(t));
        }
        else
        {
            const uint32_t seed = particles.randomSeed[i];
            MinMaxCurve* axes[3] = {&x, &y, &z};
            float value[3];
            for (int a = 0; a < 3; a++)
            {
                MinMaxCurve& c = *axes[a];
                // The raw curves do not contain the scalar, so it is applied here.
                value[a] = c.maxCurve.Evaluate(t) * c.scalar;
                if (c.minMaxState == kMinMaxRandomBetweenCurves)
                {
                    const float r = ParticleRandomValue(seed, kRandomOffsetForce, a + 1);
                    value[a] = r * value[a] + (1.0f - r) * (c.minCurve.Evaluate(t) * c.scalar);
                }
            }
            f = Vector3f(value[0], value[1], value[2]);
        }
        if (convert)
            f = RotateByMatrix(m, f);
        particles.velocity[i] = particles.velocity[i] + f * dt;
    }
}

// Adds just the force's own share: its integral to velocity and its double integral to position.
// The distance covered through the start velocity is not part of it.
void ForceModule::IntegrateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                                      ParticleArrays& particles)
{
    Matrix4x4f m;
    const bool convert = GetModuleToSimulationMatrix(!settings.moveWithTransform, inWorldSpace, state.emitterMatrix, m);
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    // Two sets are needed because preparing a curve replaces it by its integral, and velocity and
    // position need different ones.
    IntegratedCurve single[3];
    IntegratedCurve twice[3];
    for (int a = 0; a < 3; a++)
    {
        single[a].Prepare(*axes[a], false);
        twice[a].Prepare(*axes[a], true);
    }
    const size_t count = particles.GetCount();
    for (size_t i = 0; i < count; i++)
    {
        const float lifetime = particles.startLifetime[i];
        const float t = NormalizedAge(particles, i);
        Vector3f dv, dp;
        for (int a = 0; a < 3; a++)
        {
            const float r = ParticleRandomValue(particles.randomSeed[i], kRandomOffsetForce, a + 1);
            // For a constant force of 2, lifetime 4 and t 0.5, dv is 4 times 1 and dp is 16 times
            // 0.25, both 4. That matches 2 seconds of steady acceleration.
            dv[a] = lifetime * single[a].Single(t, r);
            dp[a] = lifetime * lifetime * twice[a].Double(t, r);
        }
        if (convert)
        {
            dv = RotateByMatrix(m, dv);
            dp = RotateByMatrix(m, dp);
        }
        particles.velocity[i] = particles.velocity[i] + dv;
        particles.position[i] = particles.position[i] + dp;
    }
}

// Bounds the displacement by force alone, hence the lifetime squared. A world-space force is
// turned into local space, as in the velocity module's bounds.
void ForceModule::GetProceduralBounds(MinMaxAABB& bounds, const Matrix4x4f& emitterMatrix, float lifetime) const
{
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    for (int a = 0; a < 3; a++)
    {
        float low, high;
        axes[a]->FindDoubleIntegratedRange(low, high);
        bounds.m_Min[a] = lifetime * lifetime * low;
        bounds.m_Max[a] = lifetime * lifetime * high;
    }
    if (inWorldSpace)
    {
        Matrix4x4f inverse;
        if (emitterMatrix.InvertAffine(inverse))
            RotateBounds(bounds, inverse);
    }
}

// Copies what the update needs from the wind zones into the run state, so Update reads these
// records and not the zones. The old records are dropped first, so a scene without wind leaves an
// empty list and Update returns at once.
void ExternalForcesModule::GatherWindZones(const ParticleSystemMainSettings&, ParticleSystemRunState& state) const
{
    state.windZones.clear();
    WindManager* manager = WindManager::GetInstance();
    if (manager == nullptr || manager->IsEmpty())
        return;
    TimeManager* time = GetTimeManagerPtr();
    const float t = time != nullptr ? (float)time->GetTimeSinceLevelLoad() : 0.0f;
    const float c = t * 3.1415927f;
    for (WindZoneNode* node = manager->Begin(); node != manager->End(); node = node->next)
    {
        const WindZone& zone = *node->owner;
        WindZoneRecord record;
        zone.GetPositionAndDirection(record.position, record.direction);
        record.mode = zone.m_Mode;
        record.radius = zone.m_Radius;
        const float a = c * zone.m_WindPulseFrequency;
        // The pulse is the mean of three cosines running at different rates, scaled by the pulse
        // magnitude around 1. At time 0 the cosines are all 1, so a main wind of 2 with magnitude
        // 0.5 gives about 3.
        record.strength =
            zone.m_WindMain *
            (zone.m_WindPulseMagnitude * ((std::cos(a) + std::cos(a * 0.375f) + std::cos(a * 0.05f)) * 0.333f) + 1.0f);
        state.windZones.push_back(record);
    }
}

// Frees the array's memory as well, where GatherWindZones merely empties it for refilling.
void ExternalForcesModule::ReleaseWindZones(ParticleSystemRunState& state)
{
    state.windZones.ClearAndFree();
}

void ExternalForcesModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                                  ParticleArrays& particles, size_t first, size_t end, float dt) const
{
    if (state.windZones.size() == 0)
        return;
    Matrix4x4f w;
    // Wind records are in world space. Identity stays right for a world simulation; a local one
    // needs the emitter's inverse.
    w.SetIdentity();
    if (settings.moveWithTransform && !state.emitterMatrix.InvertAffine(w))
        w.SetIdentity();
    AABB box;
    box.m_Center = (state.bounds.m_Min + state.bounds.m_Max) * 0.5f;
    box.m_Extent = (state.bounds.m_Max - state.bounds.m_Min) * 0.5f;
    for (const WindZoneRecord& zone : state.windZones)
    {
        const float s = zone.strength * multiplier;
        if (zone.mode == kWindZoneDirectional)
        {
            // Directional wind ignores position, so one push serves the whole range.
            const Vector3f push = RotateByMatrix(w, zone.direction) * (s * dt);
            for (size_t i = first; i < end; i++)
                particles.velocity[i] = particles.velocity[i] + push;
        }
        else if (zone.mode == kWindZoneSpherical)
        {
            const Vector3f centre = TransformByMatrix(w, zone.position);
            // Skips a zone whose sphere misses the system's box, which saves the loop below. This
            // relies on state.bounds enclosing the particles in simulation space.
            if (!IntersectAABBSphere(box, centre, zone.radius))
                continue;
            for (size_t i = first; i < end; i++)
            {
                const Vector3f v = centre - particles.position[i];
                const float length = Length(v);
                // A particle at the centre has no direction to be pushed in, so it gets none
                // instead of a division by zero.
                const Vector3f u = length > kSmallestLength ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
                float k = length / zone.radius;
                // Strength falls off with the square of the distance: at 5 within radius 10, k is
                // 0.5 and 0.75 of the strength remains. From the radius outwards k is held at 1,
                // which leaves no force.
                k = k > 0.0f ? (k < 1.0f ? k : 1.0f) : 0.0f;
                particles.velocity[i] = particles.velocity[i] + u * (s * (1.0f - k * k) * dt);
            }
        }
    }
}

// Brings dampen into 0 to 1, with NaN becoming 0, and raises negative limits to 0.
void ClampVelocityModule::CheckConsistency()
{
    dampen = dampen > 0.0f ? (dampen < 1.0f ? dampen : 1.0f) : 0.0f;
    for (MinMaxCurve* curve : {&x, &y, &z, &magnitude})
        if (curve->scalar < 0.0f)
        {
            curve->scalar = 0.0f;
            // The cubic pairs have the old scalar built in, so they must be rebuilt or the
            // negative limit would live on in them.
            curve->cubicPairsValid = curve->BuildCubicPairs();
        }
}

// Limits the sum of own and animated velocity but can change just the own part, so the animated
// part is subtracted again. It therefore has to run after the velocity module has filled
// animatedVelocity. Own 6 and animated 4 in one direction, with limit 5 and dampen 1, leave 5 in
// total and 1 as own velocity. Dampen acts once per call, with no regard to step length.
void ClampVelocityModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                                 ParticleArrays& particles, size_t first, size_t end)
{
    const float d = dampen;
    if (separateAxis)
    {
        Matrix4x4f toSimulation;
        const bool convert =
            GetModuleToSimulationMatrix(!settings.moveWithTransform, inWorldSpace, state.emitterMatrix, toSimulation);
        Matrix4x4f toModule;
        // toModule is filled only when a conversion is needed, and is read below under the same
        // condition.
        if (convert && !toSimulation.InvertAffine(toModule))
            toModule.SetIdentity();
        for (size_t i = first; i < end; i++)
        {
            const float t = NormalizedAge(particles, i);
            const uint32_t seed = particles.randomSeed[i];
            const float mx = x.Evaluate(t, ParticleRandomValue(seed, kRandomOffsetVelocityLimit, 1));
            const float my = y.Evaluate(t, ParticleRandomValue(seed, kRandomOffsetVelocityLimit, 2));
            const float mz = z.Evaluate(t, ParticleRandomValue(seed, kRandomOffsetVelocityLimit, 3));
            Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
            if (convert)
                v = RotateByMatrix(toModule, v);
            // The limits apply along the module's axes, so the velocity is turned into module
            // space, limited there and turned back.
            v = Vector3f(LimitComponent(v.x, mx, d), LimitComponent(v.y, my, d), LimitComponent(v.z, mz, d));
            if (convert)
                v = RotateByMatrix(toSimulation, v);
            particles.velocity[i] = v - particles.animatedVelocity[i];
        }
        return;
    }
    if (magnitude.minMaxState == kMinMaxConstant)
    {
        const float m = magnitude.scalar;
        for (size_t i = first; i < end; i++)
        {
            const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
            const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            // Almost at rest there is no direction to scale, so the own velocity cancels the
            // animated one and the sum becomes exactly zero.
            if (length > kSmallestLength)
                particles.velocity[i] = v * (LimitComponent(length, m, d) / length) - particles.animatedVelocity[i];
            else
                particles.velocity[i] = -particles.animatedVelocity[i];
        }
        return;
    }
    for (size_t i = first; i < end; i++)
    {
        // Age and, in the random modes, the seed decide the limit here; r at 1 selects the curve
        // itself in the other modes.
        const float m = EvaluateFast(magnitude, NormalizedAge(particles, i),
                                     magnitude.UsesMinCurve()
                                         ? ParticleRandomValue(particles.randomSeed[i], kRandomOffsetVelocityLimit, 1)
                                         : 1.0f);
        const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
        const float length = Length(v);
        if (length > kSmallestLength)
            particles.velocity[i] = v * (LimitComponent(length, m, d) / length) - particles.animatedVelocity[i];
        else
            particles.velocity[i] = -particles.animatedVelocity[i];
    }
}

// Adds to an optional array that exists only once angular velocity has been switched on for the
// particles, hence the early return.
void RotationModule::Update(ParticleArrays& particles, size_t first, size_t end)
{
    if (!particles.UsesAngularVelocity())
        return;
    for (size_t i = first; i < end; i++)
    {
        const float r = curve.UsesMinCurve()
                            ? ParticleRandomValue(particles.randomSeed[i], kRandomOffsetRotationOverLifetime, 1)
                            : 1.0f;
        particles.angularVelocity[i] += EvaluateFast(curve, NormalizedAge(particles, i), r);
    }
}

// Writes the turned angle straight into rotation, so unlike Update it needs no angular velocity
// array. The random value is the one Update would use.
void RotationModule::IntegrateProcedural(ParticleArrays& particles)
{
    IntegratedCurve integral;
    integral.Prepare(curve, false);
    const size_t count = particles.GetCount();
    for (size_t i = 0; i < count; i++)
    {
        const float r = ParticleRandomValue(particles.randomSeed[i], kRandomOffsetRotationOverLifetime, 1);
        // The lifetime converts the integral over normalized age into one over seconds.
        particles.rotation[i] += particles.startLifetime[i] * integral.Single(NormalizedAge(particles, i), r);
    }
}

// Update divides by the width of the range, so it must not be 0. The upper end gives way: 3 to 3
// becomes 3 to 3.001, and a NaN upper end is replaced as well.
void RotationBySpeedModule::CheckConsistency()
{
    if (!(range.y >= range.x + 0.001f))
        range.y = range.x + 0.001f;
}

void RotationBySpeedModule::Update(ParticleArrays& particles, size_t first, size_t end)
{
    if (!particles.UsesAngularVelocity())
        return;
    // Together with the offset this maps range.x to 0 and range.y to 1 for SpeedCurveTime.
    const float scale = 1.0f / (range.y - range.x);
    const float offset = -range.x * scale;
    for (size_t i = first; i < end; i++)
    {
        // A constant does not depend on speed, so neither the speed nor a random value is
        // computed.
        if (curve.minMaxState == kMinMaxConstant)
        {
            particles.angularVelocity[i] += curve.scalar;
            continue;
        }
        const float r = ParticleRandomValue(particles.randomSeed[i], kRandomOffsetRotationBySpeed, 1);
        particles.angularVelocity[i] += EvaluateFast(curve, SpeedCurveTime(particles, i, scale, offset), r);
    }
}

// Multiplies into sizes that the caller has already filled, so several size modules combine in one
// array. sizes is indexed like the particles, not from first.
void SizeModule::Apply(const ParticleArrays& particles, float* sizes, size_t first, size_t end)
{
    for (size_t i = first; i < end; i++)
    {
        float r = 1.0f;
        if (curve.minMaxState != kMinMaxConstant)
            ModuleRandomValues(particles.randomSeed[i], kSizeSeedOffset, &r, 1);
        const float value = curve.Evaluate(NormalizedAge(particles, i), r);
        // Negative and NaN factors become 0, so a particle shrinks to nothing instead of turning
        // inside out.
        sizes[i] *= value > 0.0f ? value : 0.0f;
    }
}

// Not clamped as in Apply: a curve that stays below zero returns a negative maximum.
float SizeModule::GetMaximum() const
{
    return GetCurveLargest(curve);
}

// Here the lower end gives way instead, so 3 to 3 becomes 2.999 to 3. As in the rotation module,
// this keeps the division in Apply from hitting 0.
void SizeBySpeedModule::CheckConsistency()
{
    if (!(range.x <= range.y - 0.001f))
        range.x = range.y - 0.001f;
}

// Reads the particles' current velocities, so the size follows the speed at the moment of the call
// and nothing is stored back into the particles.
void SizeBySpeedModule::Apply(const ParticleArrays& particles, float* sizes, size_t first, size_t end)
{
    const float scale = 1.0f / (range.y - range.x);
    const float offset = -range.x * scale;
    for (size_t i = first; i < end; i++)
    {
        float r = 1.0f;
        // The separate seed offset gives this module a random value of its own, apart from the one
        // SizeModule draws for the same particle.
        if (curve.minMaxState != kMinMaxConstant)
            ModuleRandomValues(particles.randomSeed[i], kSizeBySpeedSeedOffset, &r, 1);
        const float value = curve.Evaluate(SpeedCurveTime(particles, i, scale, offset), r);
        sizes[i] *= value > 0.0f ? value : 0.0f;
    }
}

// The largest factor over the whole curve, whatever speeds the particles really reach, so it can
// be higher than the factors in use.
float SizeBySpeedModule::GetMaximum() const
{
    return GetCurveLargest(curve);
}
