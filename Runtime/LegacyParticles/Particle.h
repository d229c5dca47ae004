#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Managers/Rand.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

// One particle of the component-based emitters, shared by the emitter that
// spawns it and the animator, collider and renderer that age, bounce and
// draw it.
struct Particle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    ColorRGBA32 color;
};

typedef dynamic_array<Particle> ParticleArray;

// Stored floats are outside input: a non-finite one is read as 0, so no
// particle starts from NaN or infinity.
inline void KeepFiniteStoredValue(float& value)
{
    if (!std::isfinite(value))
        value = 0.0f;
}
inline void KeepFiniteStoredValue(Vector3f& value)
{
    KeepFiniteStoredValue(value.x);
    KeepFiniteStoredValue(value.y);
    KeepFiniteStoredValue(value.z);
}

// Whether every value a particle is moved, sized and drawn by is finite;
// finite but huge stored values can still overflow within a frame, and such a
// particle is dropped rather than kept.
inline bool IsFiniteParticle(const Particle& p)
{
    return std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z) &&
           std::isfinite(p.velocity.x) && std::isfinite(p.velocity.y) && std::isfinite(p.velocity.z) &&
           std::isfinite(p.size) && std::isfinite(p.rotation) && std::isfinite(p.angularVelocity) &&
           std::isfinite(p.energy);
}

// Drops the non-finite particles from first on (the last one takes a dropped
// one's place, as when particles die).
inline void DropNonFiniteParticles(ParticleArray& particles, size_t first)
{
    size_t count = particles.size();
    for (size_t i = first; i < count;)
    {
        if (IsFiniteParticle(particles[i]))
        {
            i++;
            continue;
        }
        particles[i] = particles[count - 1];
        count--;
    }
    particles.resize_uninitialized(count);
}

// An emitter never holds more particles than this.
constexpr size_t kMaxLegacyParticles = 16250;

// What the emitter shares with its siblings each frame.
struct LegacyEmitterState
{
    // Reset to empty by whoever recomputes them, grown by each particle.
    MinMaxAABB bounds;
    float maxParticleSize = 0.0f;
    float grownMaxParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    bool useWorldSpace = true;
    bool hasEmitted = false;
    bool emitting = false;

    void ClearBounds() { bounds = MinMaxAABB(); }
    void GrowBounds(const Vector3f& p)
    {
        bounds.m_Min =
            Vector3f(std::min(bounds.m_Min.x, p.x), std::min(bounds.m_Min.y, p.y), std::min(bounds.m_Min.z, p.z));
        bounds.m_Max =
            Vector3f(std::max(bounds.m_Max.x, p.x), std::max(bounds.m_Max.y, p.y), std::max(bounds.m_Max.z, p.z));
    }
};

// t·minimum + (1 − t)·maximum for the stream's next float t: t = 0 gives the maximum.
inline float RandomRange(Rand& random, float minimum, float maximum)
{
    const float t = RandomOutputToFloat(random.Get());
    return t * minimum + (1.0f - t) * maximum;
}

inline float RandomUnit(Rand& random)
{
    return RandomOutputToFloat(random.Get());
}
