// One state pass over many synchronised transforms: the state packer in delta
// mode against a hand-written loop writing the same change bits and floats.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/StatePacker.h"

namespace
{
const int kViews = 500;
// Both sides use these limits, so that they send the same components; changing one only in one
// loop would make the pair incomparable.
const float kPositionTolerance = 1e-5f;
const float kRotationTolerance = 1e-4f;

// Ten floats: three, four and three. The hand-written loop copies each member as raw floats, so
// the math types must hold nothing else.
struct TransformState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

std::vector<TransformState> MakeStates()
{
    std::vector<TransformState> states(kViews);
    for (int i = 0; i < kViews; ++i)
        states[size_t(i)] = {Vector3f(float(i), 1, 2), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)};
    return states;
}

// A tenth of the views move each pass.
void Move(std::vector<TransformState>& states, int pass)
{
    // Pass 3 moves views 3, 13, up to 493, which is 50 of 500; each view moves once in ten passes,
    // and only in x.
    for (size_t i = size_t(pass % 10); i < states.size(); i += 10)
        states[i].position.x += 1.0f;
}

void StatePacking_Ours(benchmark::State& state)
{
    std::vector<TransformState> states = MakeStates();
    // The previous copies start empty, so the first pass gives the packer a baseline of length
    // zero.
    std::vector<StateCopy> sent(kViews), fresh(kViews);
    NetKit::BitStream stream;
    int pass = 0;
    for (auto _ : state)
    {
        Move(states, pass++);
        stream.Reset();
        for (size_t i = 0; i < states.size(); ++i)
        {
            // After the swap below this buffer holds an older pass's state, which must go before
            // the packer fills it.
            fresh[i].clear();
            StatePacker packer(stream, &fresh[i], sent[i].data(), int(sent[i].size()), false);
            TransformState& view = states[i];
            packer.Serialize(view.position, kPositionTolerance);
            packer.Serialize(view.rotation, kRotationTolerance);
            packer.Serialize(view.scale, kPositionTolerance);
            // Makes this pass's copy the next pass's baseline without copying; the old buffer is
            // recycled.
            sent[i].swap(fresh[i]);
        }
        benchmark::DoNotOptimize(stream.GetData());
    }
}
BENCHMARK(StatePacking_Ours);

// The same flags and floats, written by hand against a flat copy.
void StatePacking_Peer(benchmark::State& state)
{
    std::vector<TransformState> states = MakeStates();
    // Starting at zero, the first pass sends only nonzero components: for view 1 the three zero
    // rotation parts cost a flag each, the other seven a flag and a float.
    std::vector<float> sent(size_t(kViews) * 10, 0.0f);
    NetKit::BitStream stream;
    int pass = 0;
    for (auto _ : state)
    {
        Move(states, pass++);
        stream.Reset();
        for (size_t i = 0; i < states.size(); ++i)
        {
            float values[10];
            std::memcpy(values, &states[i].position, sizeof(float) * 3);
            std::memcpy(values + 3, &states[i].rotation, sizeof(float) * 4);
            std::memcpy(values + 7, &states[i].scale, sizeof(float) * 3);
            float* previous = &sent[i * 10];
            for (int v = 0; v < 10; ++v)
            {
                // Indices 3 to 6 are the rotation.
                const float tolerance = v >= 3 && v < 7 ? kRotationTolerance : kPositionTolerance;
                if (std::fabs(values[v] - previous[v]) <= tolerance)
                    stream.WriteBit(false);
                else
                {
                    stream.WriteBit(true);
                    stream.WriteFloat(values[v]);
                    // Updated only when sent, so small changes add up against the last sent value
                    // until they pass the tolerance.
                    previous[v] = values[v];
                }
            }
        }
        benchmark::DoNotOptimize(stream.GetData());
    }
}
BENCHMARK(StatePacking_Peer);
}  // namespace
