#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

// One collision of a particle: where, against what, how fast.
struct ParticleCollisionEvent
{
    float point[3];
    float normal[3];
    float velocity[3];
    int32_t otherInstanceID;
    int32_t colliderInstanceID;
};

// One system's particles as parallel arrays of the same length, so that each
// module streams over the one or two attributes it needs. Optional
// attributes exist only while a module asks for them. A particle is an index;
// killing one moves the last into its slot, so nothing is ever shifted.
class ParticleArrays
{
public:
    static constexpr int kMaxAccumulators = 2;

    ParticleArrays();

    size_t GetCount() const { return position.size(); }
    // Every present array to n particles; new elements are the caller's to
    // write, except accumulators, which start at 0.
    void Resize(size_t n);
    void CopyParticle(size_t from, size_t to);
    void SwapParticles(size_t a, size_t b);
    // Appends other's particles: the core attributes always, axes and
    // accumulators only when asked and present on both sides.
    void Append(const ParticleArrays& other, bool withAxes, bool withAccumulators);
    // Points every array at consecutive parts of block, each capacity long, in
    // the order: three vector arrays, rotation, angular velocity (when
    // flagged), the five scalar arrays, axes (when flagged), accumulators. The
    // arrays do not own the block.
    void MapExternal(void* block, size_t capacity, size_t count);
    static size_t GetExternalBlockSize(size_t capacity, bool withAngularVelocity, bool withAxes, int accumulators);

    void SetUsesAngularVelocity(bool on);
    void SetUsesAxisOfRotation(bool on);
    // Grows the number of accumulator arrays to count (never shrinks).
    void SetAccumulatorCount(int count);
    int GetAccumulatorCount() const { return m_AccumulatorCount; }
    bool UsesAngularVelocity() const { return m_UsesAngularVelocity; }
    bool UsesAxisOfRotation() const { return m_UsesAxisOfRotation; }

    void SetCollisionEvents(bool on);
    bool UsesCollisionEvents() const { return m_UsesCollisionEvents; }
    void SwapCollisionEvents();
    dynamic_array<ParticleCollisionEvent>& GetCurrentCollisionEvents() { return collisionEvents[collisionEventIndex]; }

    dynamic_array<Vector3f> position;
    dynamic_array<Vector3f> velocity;
    dynamic_array<Vector3f> animatedVelocity;
    dynamic_array<Vector3f> axisOfRotation;
    dynamic_array<float> rotation;
    dynamic_array<float> angularVelocity;
    dynamic_array<float> size;
    dynamic_array<ColorRGBA32> color;
    dynamic_array<uint32_t> randomSeed;
    dynamic_array<float> lifetime;
    dynamic_array<float> startLifetime;
    dynamic_array<float> subEmitterAccumulators[kMaxAccumulators];

    dynamic_array<ParticleCollisionEvent> collisionEvents[2];
    int collisionEventIndex = 0;

private:
    int m_AccumulatorCount = 0;
    bool m_UsesAxisOfRotation = false;
    bool m_UsesAngularVelocity = false;
    bool m_UsesCollisionEvents = false;
};
