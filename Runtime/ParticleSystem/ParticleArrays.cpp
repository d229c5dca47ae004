/*
 * Keeps a set of parallel particle arrays in step while particles are added, moved, swapped,
 * merged or mapped onto one block of memory. The length of position is the particle count, and the
 * other arrays in use have to match it. The flags and the accumulator count decide which optional
 * arrays an operation touches, so they have to be set before Resize, Append or MapExternal.
 * Collision events stand apart: they are a pair of buffers used in turn, not indexed by particle.
 */
#include "Runtime/ParticleSystem/ParticleArrays.h"

#include <utility>

#include "Runtime/Memory/MemoryLabels.h"

namespace
{
template <class T>
void SwapElements(dynamic_array<T>& array, size_t a, size_t b)
{
    std::swap(array[a], array[b]);
}

template <class T>
void AppendArray(dynamic_array<T>& to, const dynamic_array<T>& from)
{
    // from has to be a different array than to, because its size is read again after to has grown.
    const size_t old = to.size();
    to.resize_uninitialized(old + from.size(), true);
    for (size_t i = 0; i < from.size(); i++)
        to[old + i] = from[i];
}

template <class T>
T* MapArray(dynamic_array<T>& array, char*& cursor, size_t capacity, size_t count)
{
    T* first = reinterpret_cast<T*>(cursor);
    array.AssignExternal(first, first + count);
    // The cursor moves by capacity, not by count, so where the next array starts does not depend
    // on how many particles are alive.
    cursor += capacity * sizeof(T);
    return first;
}
}  // namespace

ParticleArrays::ParticleArrays()
    : position(kMemParticles),
      velocity(kMemParticles),
      animatedVelocity(kMemParticles),
      axisOfRotation(kMemParticles),
      rotation(kMemParticles),
      angularVelocity(kMemParticles),
      size(kMemParticles),
      color(kMemParticles),
      randomSeed(kMemParticles),
      lifetime(kMemParticles),
      startLifetime(kMemParticles),
      subEmitterAccumulators{dynamic_array<float>(kMemParticles), dynamic_array<float>(kMemParticles)},
      collisionEvents{dynamic_array<ParticleCollisionEvent>(kMemParticles),
                      dynamic_array<ParticleCollisionEvent>(kMemParticles)}
{
}

void ParticleArrays::Resize(size_t n)
{
    // position is resized with the rest, so GetCount() returns n from here on.
    position.resize_uninitialized(n, true);
    velocity.resize_uninitialized(n, true);
    animatedVelocity.resize_uninitialized(n, true);
    rotation.resize_uninitialized(n, true);
    size.resize_uninitialized(n, true);
    color.resize_uninitialized(n, true);
    randomSeed.resize_uninitialized(n, true);
    lifetime.resize_uninitialized(n, true);
    startLifetime.resize_uninitialized(n, true);
    if (m_UsesAngularVelocity)
        angularVelocity.resize_uninitialized(n, true);
    if (m_UsesAxisOfRotation)
        axisOfRotation.resize_uninitialized(n, true);
    for (int i = 0; i < m_AccumulatorCount; i++)
        subEmitterAccumulators[i].ResizeFilled(n, 0.0f, true);
}

void ParticleArrays::CopyParticle(size_t from, size_t to)
{
    position[to] = position[from];
    velocity[to] = velocity[from];
    animatedVelocity[to] = animatedVelocity[from];
    rotation[to] = rotation[from];
    size[to] = size[from];
    color[to] = color[from];
    randomSeed[to] = randomSeed[from];
    lifetime[to] = lifetime[from];
    startLifetime[to] = startLifetime[from];
    // An optional array that is switched off may have any length, so it is not indexed unless its
    // flag is set. SwapParticles follows the same rule.
    if (m_UsesAngularVelocity)
        angularVelocity[to] = angularVelocity[from];
    if (m_UsesAxisOfRotation)
        axisOfRotation[to] = axisOfRotation[from];
    for (int i = 0; i < m_AccumulatorCount; i++)
        subEmitterAccumulators[i][to] = subEmitterAccumulators[i][from];
}

void ParticleArrays::SwapParticles(size_t a, size_t b)
{
    SwapElements(position, a, b);
    SwapElements(velocity, a, b);
    SwapElements(animatedVelocity, a, b);
    SwapElements(rotation, a, b);
    SwapElements(size, a, b);
    SwapElements(color, a, b);
    SwapElements(randomSeed, a, b);
    SwapElements(lifetime, a, b);
    SwapElements(startLifetime, a, b);
    if (m_UsesAngularVelocity)
        SwapElements(angularVelocity, a, b);
    if (m_UsesAxisOfRotation)
        SwapElements(axisOfRotation, a, b);
    for (int i = 0; i < m_AccumulatorCount; i++)
        SwapElements(subEmitterAccumulators[i], a, b);
}

// The flags of this object decide what is kept: an attribute only other has is dropped, and one
// only this object has is filled with defaults for the new particles. other has to be a different
// object, as AppendArray requires.
void ParticleArrays::Append(const ParticleArrays& other, bool withAxes, bool withAccumulators)
{
    // Taken before position grows, since GetCount() reads position's length.
    const size_t old = GetCount();
    AppendArray(position, other.position);
    AppendArray(velocity, other.velocity);
    AppendArray(animatedVelocity, other.animatedVelocity);
    AppendArray(rotation, other.rotation);
    if (m_UsesAngularVelocity)
    {
        if (other.m_UsesAngularVelocity)
            AppendArray(angularVelocity, other.angularVelocity);
        else
            angularVelocity.ResizeFilled(old + other.GetCount(), 0.0f, true);
    }
    AppendArray(size, other.size);
    AppendArray(color, other.color);
    AppendArray(randomSeed, other.randomSeed);
    AppendArray(lifetime, other.lifetime);
    AppendArray(startLifetime, other.startLifetime);
    // Arrays not taken from other keep the common length with their defaults.
    const size_t count = GetCount();
    if (m_UsesAxisOfRotation)
    {
        if (withAxes && other.m_UsesAxisOfRotation)
            AppendArray(axisOfRotation, other.axisOfRotation);
        else
            axisOfRotation.ResizeFilled(count, Vector3f(0.0f, 1.0f, 0.0f), true);
    }
    for (int i = 0; i < m_AccumulatorCount; i++)
    {
        if (withAccumulators && i < other.m_AccumulatorCount)
            AppendArray(subEmitterAccumulators[i], other.subEmitterAccumulators[i]);
        else
            subEmitterAccumulators[i].ResizeFilled(count, 0.0f, true);
    }
}

// Has to add up the same arrays that MapExternal lays out; a new attribute must go into both. With
// a 12-byte Vector3f the core takes 36 + 4 + 20 = 60 bytes per particle, and angular velocity,
// axes and two accumulators bring it to 84, so a capacity of 1000 needs 84000 bytes.
size_t ParticleArrays::GetExternalBlockSize(size_t capacity, bool withAngularVelocity, bool withAxes, int accumulators)
{
    size_t perParticle = 3 * sizeof(Vector3f) + sizeof(float) + 5 * 4;
    if (withAngularVelocity)
        perParticle += sizeof(float);
    if (withAxes)
        perParticle += sizeof(Vector3f);
    perParticle += (size_t)accumulators * sizeof(float);
    return perParticle * capacity;
}

// Uses this object's flags and accumulator count, which therefore have to equal the arguments the
// block was sized with. count must not exceed capacity, or neighbouring arrays would overlap.
void ParticleArrays::MapExternal(void* block, size_t capacity, size_t count)
{
    char* cursor = static_cast<char*>(block);
    MapArray(position, cursor, capacity, count);
    MapArray(velocity, cursor, capacity, count);
    MapArray(animatedVelocity, cursor, capacity, count);
    MapArray(rotation, cursor, capacity, count);
    if (m_UsesAngularVelocity)
        MapArray(angularVelocity, cursor, capacity, count);
    MapArray(size, cursor, capacity, count);
    MapArray(color, cursor, capacity, count);
    MapArray(randomSeed, cursor, capacity, count);
    MapArray(lifetime, cursor, capacity, count);
    MapArray(startLifetime, cursor, capacity, count);
    if (m_UsesAxisOfRotation)
        MapArray(axisOfRotation, cursor, capacity, count);
    for (int i = 0; i < m_AccumulatorCount; i++)
        MapArray(subEmitterAccumulators[i], cursor, capacity, count);
}

void ParticleArrays::SetUsesAngularVelocity(bool on)
{
    // Only the change from off to on fills the array; asking again while it is on leaves the
    // current values alone. Switching off clears just the flag.
    if (on && !m_UsesAngularVelocity)
        angularVelocity.ResizeFilled(GetCount(), 0.0f);
    m_UsesAngularVelocity = on;
}

void ParticleArrays::SetUsesAxisOfRotation(bool on)
{
    // Particles already alive get the y axis, the same default Append uses.
    if (on && !m_UsesAxisOfRotation)
        axisOfRotation.ResizeFilled(GetCount(), Vector3f(0.0f, 1.0f, 0.0f));
    m_UsesAxisOfRotation = on;
}

void ParticleArrays::SetAccumulatorCount(int count)
{
    if (count > kMaxAccumulators)
        count = kMaxAccumulators;
    // Arrays already in use are skipped, so their running values survive. With one in use, a count
    // of 5 is cut to 2 and only the second array is filled; a smaller count does nothing.
    for (int i = m_AccumulatorCount; i < count; i++)
        subEmitterAccumulators[i].ResizeFilled(GetCount(), 0.0f);
    if (count > m_AccumulatorCount)
        m_AccumulatorCount = count;
}

void ParticleArrays::SetCollisionEvents(bool on)
{
    m_UsesCollisionEvents = on;
    if (!on)
    {
        // Both buffers are emptied, so no old events are left when events are switched on again.
        // The index stays where it is.
        collisionEvents[0].clear();
        collisionEvents[1].clear();
    }
}

void ParticleArrays::SwapCollisionEvents()
{
    // The index alternates between 0 and 1. The buffer that becomes current is emptied for new
    // events, while the other still holds the previous batch until the next swap. A reference from
    // GetCurrentCollisionEvents taken before the swap therefore refers to the previous batch
    // afterwards.
    collisionEventIndex = (collisionEventIndex + 1) % 2;
    collisionEvents[collisionEventIndex].clear();
}
