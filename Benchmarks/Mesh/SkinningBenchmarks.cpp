// Four-bone skinning of 100,000 vertices with normals and tangents: the CPU
// skinning path against the plain scalar loop a user would write, doing the
// same arithmetic (blend four matrices, transform position, normal, tangent).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/SharedMeshData.h"
#include "Runtime/Mesh/Skinning.h"

namespace
{
// Builds one random skinning data set and runs it through ApplyCpuSkinning and through a
// hand-written loop. Data makes the bones, vertices and influences on the first call and returns
// the same set afterwards, so both benchmarks read identical input. Each allocates its output
// before timing and overwrites it in every iteration, and both count one item per vertex.
const int kBoneCount = 64;

// Tightly packed floats, 40 bytes in all: position at byte 0, normal at 12, tangent at 24.
// CpuSkinning4Bones_Ours passes these offsets as plain numbers, so a change of layout here must be
// made there too.
struct Vertex
{
    float position[3];
    float normal[3];
    float tangent[4];
};

struct SkinData
{
    std::vector<Matrix4x4f> bones;
    std::vector<Vertex> input;
    std::vector<BoneInfluence> skin;
};

const SkinData& Data()
{
    static SkinData* s_Data = nullptr;
    if (s_Data != nullptr)
        return *s_Data;
    s_Data = new SkinData();
    size_t n = size_t(BenchmarkDataSize(100000));
    std::mt19937 random(42);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f), weight(0.0f, 1.0f);
    std::uniform_int_distribution<int32_t> bone(0, kBoneCount - 1);
    s_Data->bones.resize(kBoneCount);
    for (Matrix4x4f& m : s_Data->bones)
    {
        for (float& e : m.m_Data)
            e = value(random);
        // Elements 3, 7, 11 and 15 form the bottom row of a column-major matrix. Setting them to
        // 0, 0, 0, 1 makes it affine, which lets the peer loop leave that row out.
        m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0;
        m.m_Data[15] = 1;
    }
    s_Data->input.resize(n);
    s_Data->skin.resize(n);
    for (size_t v = 0; v < n; ++v)
    {
        for (float& f : s_Data->input[v].position)
            f = value(random);
        for (float& f : s_Data->input[v].normal)
            f = value(random);
        for (float& f : s_Data->input[v].tangent)
            f = value(random);
        float total = 0;
        for (int i = 0; i < 4; ++i)
        {
            s_Data->skin[v].weight[i] = weight(random);
            total += s_Data->skin[v].weight[i];
            s_Data->skin[v].boneIndex[i] = bone(random);
        }
        // Scales the four weights to a sum of 1: 0.2, 0.4, 0.6, 0.8 total 2 and become 0.1, 0.2,
        // 0.3, 0.4.
        for (float& w : s_Data->skin[v].weight)
            w /= total;
    }
    return *s_Data;
}

void CpuSkinning4Bones_Ours(benchmark::State& state)
{
    const SkinData& data = Data();
    std::vector<Vertex> output(data.input.size());
    for (auto _ : state)
    {
        // Created and released inside the loop, so setting up a skinning job is part of the
        // measured time.
        SkinningInfo* info = SkinningInfo::Create(kBoneCount, 0);
        std::memcpy(const_cast<Matrix4x4f*>(info->boneMatrices), data.bones.data(), kBoneCount * sizeof(Matrix4x4f));
        info->bonesPerVertex = 4;
        info->influences = data.skin.data();
        info->boneCount = kBoneCount;
        info->inVertices = data.input.data();
        info->outVertices = output.data();
        info->inStride = info->outStride = sizeof(Vertex);
        info->normalOffset = 12;
        info->tangentOffset = 24;
        info->hasNormals = info->hasTangents = true;
        info->vertexCount = int32_t(data.input.size());
        ApplyCpuSkinning(*info);
        SkinningInfo::Release(info);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.input.size()));
}
BENCHMARK(CpuSkinning4Bones_Ours);

void CpuSkinning4Bones_Peer(benchmark::State& state)
{
    const SkinData& data = Data();
    std::vector<Vertex> output(data.input.size());
    for (auto _ : state)
    {
        const size_t n = data.input.size();
        // The arrays never overlap: the compiler may keep values in registers.
        const BoneInfluence* __restrict skin = data.skin.data();
        const Vertex* __restrict input = data.input.data();
        Vertex* __restrict result = output.data();
        for (size_t v = 0; v < n; ++v)
        {
            const BoneInfluence& s = skin[v];
            // Three rows by four columns, column after column: m[c * 3 + r] sums b[c * 4 + r], so
            // m[10] (c = 3, r = 1) collects b[13], the y translation. It must start at zero for
            // each vertex, because the four bones are added into it.
            float m[12] = {};
            for (int i = 0; i < 4; ++i)
            {
                const float* b = data.bones[size_t(s.boneIndex[i])].m_Data;
                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 3; ++r)
                        m[c * 3 + r] += s.weight[i] * b[c * 4 + r];
            }
            const Vertex& in = input[v];
            Vertex& out = result[v];
            for (int r = 0; r < 3; ++r)
            {
                // Only the position takes the translation m[9 + r]; normals and tangents are
                // directions. None is scaled back to unit length.
                out.position[r] =
                    m[r] * in.position[0] + m[3 + r] * in.position[1] + m[6 + r] * in.position[2] + m[9 + r];
                out.normal[r] = m[r] * in.normal[0] + m[3 + r] * in.normal[1] + m[6 + r] * in.normal[2];
                out.tangent[r] = m[r] * in.tangent[0] + m[3 + r] * in.tangent[1] + m[6 + r] * in.tangent[2];
            }
            out.tangent[3] = in.tangent[3];
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.input.size()));
}
BENCHMARK(CpuSkinning4Bones_Peer);
}  // namespace
