#pragma once

#include <algorithm>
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
