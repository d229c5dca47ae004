// Single-matrix operations against the same work done by glm.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <random>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Shared by the inputs, the outputs and the item counts. An array of 256 glm::mat4 takes 16 KiB,
// which keeps the effect of memory traffic small.
const int kMatrixCount = 256;

// Invertible, well-conditioned matrices: poses, and projections of poses.
std::vector<Matrix4x4f> TestMatrices(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f), scale(0.5f, 2.0f);
    std::vector<Matrix4x4f> matrices(kMatrixCount);
    for (int i = 0; i < kMatrixCount; ++i)
    {
        // The scale stays between 0.5 and 2, well away from zero, so the pose can be inverted.
        matrices[i].SetTRS(Vector3f(value(random), value(random), value(random)),
                           EulerToQuaternion(Vector3f(value(random), value(random), value(random))),
                           Vector3f(scale(random), scale(random), scale(random)));
        // Even indices stay plain poses and odd ones become projection times pose, so half of the
        // inputs have a bottom row other than 0, 0, 0, 1.
        if (i % 2)
        {
            Matrix4x4f projection;
            projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
            // The right operand is also the output, so MultiplyMatrices4x4 has to allow the two to
            // be the same matrix.
            MultiplyMatrices4x4(projection, matrices[i], matrices[i]);
        }
    }
    return matrices;
}

std::vector<glm::mat4> ToGlm(const std::vector<Matrix4x4f>& matrices)
{
    // Both are column-major: element (r, c) is glm's [c][r].
    std::vector<glm::mat4> result(matrices.size());
    // A translation's x, read with Get(0, 3), lands in result[i][3][0]. Copying by element keeps
    // this independent of how Matrix4x4f is stored.
    for (size_t i = 0; i < matrices.size(); ++i)
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                result[i][c][r] = matrices[i].Get(r, c);
    return result;
}

void MatrixMultiply_Ours(benchmark::State& state)
{
    // The peer uses seeds 1 and 2 as well, so both sides multiply the same pairs; change them
    // together.
    std::vector<Matrix4x4f> a = TestMatrices(1), b = TestMatrices(2), out(kMatrixCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrixCount; ++i)
            MultiplyMatrices4x4(a[i], b[i], out[i]);
        // Tells the compiler that memory may be read at this point, so that the stores to out are
        // not put off or merged across passes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(MatrixMultiply_Ours);

void MatrixMultiply_Peer(benchmark::State& state)
{
    // The conversion happens before the timed loop and is not part of the peer's cost.
    std::vector<glm::mat4> a = ToGlm(TestMatrices(1)), b = ToGlm(TestMatrices(2)), out(kMatrixCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrixCount; ++i)
            out[i] = a[i] * b[i];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(MatrixMultiply_Peer);

void MatrixInverse_Ours(benchmark::State& state)
{
    std::vector<Matrix4x4f> a = TestMatrices(3), out(kMatrixCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrixCount; ++i)
            InvertMatrix4x4Full(a[i], out[i]);
        // The projections among the inputs need a full 4x4 inverse; a shortcut for affine matrices
        // would give wrong results for every second one.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(MatrixInverse_Ours);

void MatrixInverse_Peer(benchmark::State& state)
{
    // Seed 3 matches the engine's side, so both invert the same mixture of poses and projections.
    std::vector<glm::mat4> a = ToGlm(TestMatrices(3)), out(kMatrixCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrixCount; ++i)
            out[i] = glm::inverse(a[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(MatrixInverse_Peer);

std::vector<Quaternionf> TestQuaternions()
{
    std::mt19937 random(4);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    std::vector<Quaternionf> result(kMatrixCount);
    // The reference fills the vector in place. The seed is fixed, so both quaternion benchmarks
    // get the same rotations from separate calls.
    for (Quaternionf& q : result)
        q = EulerToQuaternion(Vector3f(angle(random), angle(random), angle(random)));
    return result;
}

void QuaternionToMatrix_Ours(benchmark::State& state)
{
    std::vector<Quaternionf> q = TestQuaternions();
    std::vector<Matrix4x4f> out(kMatrixCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrixCount; ++i)
            QuaternionToMatrix4x4(q[i], out[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(QuaternionToMatrix_Ours);

void QuaternionToMatrix_Peer(benchmark::State& state)
{
    std::vector<Quaternionf> ours = TestQuaternions();
    std::vector<glm::quat> q(kMatrixCount);
    // The glm constructor takes w first, while the comparison type is read by name: an identity
    // rotation is passed as (1, 0, 0, 0). Passing x first would still compile but time different
    // rotations.
    for (int i = 0; i < kMatrixCount; ++i)
        q[i] = glm::quat(ours[i].w, ours[i].x, ours[i].y, ours[i].z);
    std::vector<glm::mat4> out(kMatrixCount);
    for (auto _ : state)
    {
        // Writes a full 4x4 matrix, as the engine's side does, so the two outputs have the same
        // number of elements.
        for (int i = 0; i < kMatrixCount; ++i)
            out[i] = glm::mat4_cast(q[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(QuaternionToMatrix_Peer);
}  // namespace
