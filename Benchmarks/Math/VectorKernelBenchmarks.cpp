// The vertex kernels against the plain loops over the same data as the
// compiler vectorises them at -O3 (this file is built at -O3), with a memcpy
// of the same bytes as the bandwidth yardstick.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/VectorKernels.h"

namespace
{
// Times point transforms and four-bone skinning three ways: through the engine's kernels, through
// a plain loop, and as a memcpy that moves the same number of bytes. Inputs come from fixed seeds,
// so the two sides of a pair work on equal data. Setup and allocation happen before the timed
// loop, and ClobberMemory after each pass keeps the output writes from being dropped.
// SetPointBytes then turns the iteration count into a throughput that can be compared across the
// variants.
const int kPointCount = 1000000;
const int kSkinVertexCount = 100000;
const int kBoneCount = 64;

// The generator is local and seeded by the caller, so equal count and seed give equal values; the
// Ours and Peer functions rely on this instead of sharing an array.
std::vector<float> RandomFloats(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    std::vector<float> values(count);
    for (float& v : values)
        v = value(random);
    return values;
}

// Combines translation, a rotation about three axes and unequal scale, so the transform is not a
// special case such as identity or pure translation.
Matrix4x4f TestMatrix()
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.3f, 0.7f, -0.2f)), Vector3f(1.5f, 2.0f, 0.5f));
    return m;
}

// The peer: the obvious loop, one component at a time, left to the
// compiler's vectoriser.
__attribute__((noinline)) void PlainTransformPoints(const float* __restrict m, const float* __restrict in,
                                                    float* __restrict out, int count)
{
    for (int i = 0; i < count; ++i)
    {
        float x = in[3 * i], y = in[3 * i + 1], z = in[3 * i + 2];
        // The matrix is read column by column: x, y and z scale the columns starting at 0, 4 and
        // 8, and 12 to 14 are added as translation. The origin therefore maps to (m[12], m[13],
        // m[14]). Elements 3, 7, 11 and 15 are not read, so there is no perspective divide.
        out[3 * i] = m[0] * x + m[4] * y + m[8] * z + m[12];
        out[3 * i + 1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        out[3 * i + 2] = m[2] * x + m[6] * y + m[10] * z + m[14];
    }
}

// Call it after the timed loop, when iterations() holds the final count. The casts keep the
// product in 64 bits.
void SetPointBytes(benchmark::State& state, size_t bytesPerIteration)
{
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytesPerIteration);
}

void TransformPointsAutoVec_Ours(benchmark::State& state)
{
    std::vector<float> in = RandomFloats(3 * kPointCount, 1), out(3 * kPointCount);
    const Matrix4x4f m = TestMatrix();
    for (auto _ : state)
    {
        // The kernel gets the end of the input where the plain loop gets a count, so the end must
        // stay 3 * kPointCount floats past the start. The 12 is the size in bytes of one packed
        // output point.
        VertexTransformKernel[VertexTransformKernelIndex(0, 0)](in.data(), in.data() + 3 * kPointCount, nullptr, m,
                                                                out.data(), 12, nullptr);
        benchmark::ClobberMemory();
    }
    // A point counts as 12 bytes read plus 12 written, which makes 24,000,000 bytes per iteration.
    SetPointBytes(state, 24ull * kPointCount);
}
BENCHMARK(TransformPointsAutoVec_Ours)->Unit(benchmark::kMicrosecond);

void TransformPointsAutoVec_Peer(benchmark::State& state)
{
    std::vector<float> in = RandomFloats(3 * kPointCount, 1), out(3 * kPointCount);
    const Matrix4x4f m = TestMatrix();
    for (auto _ : state)
    {
        PlainTransformPoints(m.m_Data, in.data(), out.data(), kPointCount);
        benchmark::ClobberMemory();
    }
    SetPointBytes(state, 24ull * kPointCount);
}
BENCHMARK(TransformPointsAutoVec_Peer)->Unit(benchmark::kMicrosecond);

// The strided batch transform of the math primitives over the same points.
void TransformPointsByMatrixAutoVec_Ours(benchmark::State& state)
{
    std::vector<float> in = RandomFloats(3 * kPointCount, 1), out(3 * kPointCount);
    const Matrix4x4f m = TestMatrix();
    for (auto _ : state)
    {
        // Both strides are in bytes: 12 means packed points with no gap between them.
        TransformPointsByMatrix(m, in.data(), 12, out.data(), 12, kPointCount);
        benchmark::ClobberMemory();
    }
    SetPointBytes(state, 24ull * kPointCount);
}
BENCHMARK(TransformPointsByMatrixAutoVec_Ours)->Unit(benchmark::kMicrosecond);

void TransformPointsByMatrixAutoVec_Peer(benchmark::State& state)
{
    // Runs the other peer whole, with its own setup and byte count, so this pair has a peer under
    // its own name.
    TransformPointsAutoVec_Peer(state);
}
BENCHMARK(TransformPointsByMatrixAutoVec_Peer)->Unit(benchmark::kMicrosecond);

void TransformPoints_Memcpy(benchmark::State& state)
{
    std::vector<float> in = RandomFloats(3 * kPointCount, 1), out(3 * kPointCount);
    for (auto _ : state)
    {
        // Copies 12 bytes per point but is credited with 24 below, since a copy reads and writes
        // each byte, just as the transforms are counted.
        std::memcpy(out.data(), in.data(), 12ull * kPointCount);
        benchmark::ClobberMemory();
    }
    SetPointBytes(state, 24ull * kPointCount);
}
BENCHMARK(TransformPoints_Memcpy)->Unit(benchmark::kMicrosecond);

// Input and output for one skinning run. Each benchmark builds its own instance, and the fixed
// seeds 2 and 3 make the instances equal.
struct SkinData
{
    std::vector<Matrix4x4f> bones;
    std::vector<float> vertices;  // position, normal: 6 floats each
    std::vector<BoneInfluence4> influences;
    std::vector<float> out;

    SkinData() : bones(kBoneCount), vertices(RandomFloats(6 * kSkinVertexCount, 2)), influences(kSkinVertexCount)
    {
        out.resize(vertices.size());
        std::mt19937 random(3);
        // The distribution includes both ends, so the upper limit is kBoneCount - 1 and the
        // indices run from 0 to 63.
        std::uniform_int_distribution<int32_t> bone(0, kBoneCount - 1);
        std::uniform_real_distribution<float> weight(0.0f, 1.0f);
        for (int i = 0; i < kBoneCount; ++i)
            bones[i].SetTRS(Vector3f((float)i, 1, 2), EulerToQuaternion(Vector3f(0.1f * i, 0.2f, 0.3f)),
                            Vector3f(1, 1, 1));
        for (BoneInfluence4& influence : influences)
        {
            float w[4], sum = 0;
            for (float& v : w)
                sum += v = weight(random);
            for (int k = 0; k < 4; ++k)
            {
                // Dividing by the sum makes the four weights add up to one, apart from rounding:
                // draws of 0.2, 0.4, 0.6 and 0.8 sum to 2 and become 0.1, 0.2, 0.3 and 0.4.
                influence.weight[k] = w[k] / sum;
                influence.boneIndex[k] = bone(random);
            }
        }
    }
};

// Blend the four bone matrices element by element, then transform the
// position and normal; bones outside the array blend the identity, as in the
// kernel.
__attribute__((noinline)) void PlainSkin4(const Matrix4x4f* __restrict bones, int boneCount, const float* __restrict in,
                                          const BoneInfluence4* __restrict influences, float* __restrict out, int count)
{
    static const Matrix4x4f identity = Matrix4x4f().SetIdentity();
    for (int i = 0; i < count; ++i)
    {
        const BoneInfluence4& influence = influences[i];
        const float* b[4];
        for (int k = 0; k < 4; ++k)
        {
            int32_t index = influence.boneIndex[k];
            // The unsigned compare checks both limits at once: -1 becomes 4294967295, which is not
            // below 64, so it selects the identity just as 64 would.
            b[k] = (uint32_t)index < (uint32_t)boneCount ? bones[index].m_Data : identity.m_Data;
        }
        float m[16];
        for (int e = 0; e < 16; ++e)
            m[e] = influence.weight[0] * b[0][e] + influence.weight[1] * b[1][e] + influence.weight[2] * b[2][e] +
                   influence.weight[3] * b[3][e];
        const float* v = in + 6 * i;
        float* o = out + 6 * i;
        for (int r = 0; r < 3; ++r)
        {
            o[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r];
            // The normal is a direction, so the translation in m[12 + r] is left out. It is not
            // brought back to unit length after the blend.
            o[3 + r] = m[r] * v[3] + m[4 + r] * v[4] + m[8 + r] * v[5];
        }
    }
}

void Skin4BonesAutoVec_Ours(benchmark::State& state)
{
    SkinData data;
    // The kernel is looked up once, before the loop, so only the call through the pointer is
    // timed.
    SkinVertexKernelFunction skin = SkinVertexKernel[SkinVertexKernelIndex(4, kSkinChannelsPositionNormal)];
    for (auto _ : state)
    {
        skin(data.bones.data(), kBoneCount, data.vertices.data(), data.vertices.data() + data.vertices.size(),
             data.influences.data(), data.out.data());
        benchmark::ClobberMemory();
    }
    // Vertices in and out, and the influence records.
    SetPointBytes(state, (24ull * 2 + 32) * kSkinVertexCount);
}
BENCHMARK(Skin4BonesAutoVec_Ours)->Unit(benchmark::kMicrosecond);

void Skin4BonesAutoVec_Peer(benchmark::State& state)
{
    SkinData data;
    for (auto _ : state)
    {
        PlainSkin4(data.bones.data(), kBoneCount, data.vertices.data(), data.influences.data(), data.out.data(),
                   kSkinVertexCount);
        benchmark::ClobberMemory();
    }
    SetPointBytes(state, (24ull * 2 + 32) * kSkinVertexCount);
}
BENCHMARK(Skin4BonesAutoVec_Peer)->Unit(benchmark::kMicrosecond);

void Skin4Bones_Memcpy(benchmark::State& state)
{
    // 40 bytes copied per vertex read and write the 80 bytes that skinning
    // moves: 24 in, 32 of influences, 24 out.
    std::vector<uint8_t> from(40ull * kSkinVertexCount, 1), to(40ull * kSkinVertexCount);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    SetPointBytes(state, (24ull * 2 + 32) * kSkinVertexCount);
}
BENCHMARK(Skin4Bones_Memcpy)->Unit(benchmark::kMicrosecond);
}  // namespace
