// One bounce of the GI kit's solve over 4,096 samples with 64 form factors
// each, against Eigen's sparse matrix times a dense 3-column matrix over the
// same compressed rows (then the same scale and add); and one forced kit
// update of 16 systems on 4 GIWorker threads against the same update on 1.
#include <benchmark/benchmark.h>

#include <Eigen/Sparse>
#include <memory>
#include <random>
#include <vector>

#include "Platform/GIKit/GIKit.h"
#include "Platform/GIKit/GIKitPrecompute.h"
#include "Platform/GIKit/Tests/GIKitTestScenes.h"
#include "Runtime/GI/GIUpdateManager.h"

namespace
{
const int kSamples = 4096;
const int kFormFactors = 64;

GIKit::AnsiAllocator s_Allocator;
// Installs the allocator only when the kit has none, so one set earlier stays in use. The
// allocator is a file-level object, so the pointer stays valid while the benchmarks run.
void EnsureKitAllocator()
{
    if (!GIKit::GetAllocator())
        GIKit::SetAllocator(&s_Allocator);
}

// One bounce problem held in two layouts with equal values: plain arrays for the kit and Eigen
// matrices for the peer.
struct BounceData
{
    // Holds kSamples + 1 offsets into entries; row i covers rows[i] up to but not including rows[i
    // + 1]. With 64 entries a row, row 2 covers 128 to 191.
    std::vector<int32_t> rows;
    std::vector<GIKit::RowEntry> entries;
    // Three floats per sample, side by side, which is why the Eigen copies are row-major with 3
    // columns.
    std::vector<float> current, base, reflectance;
    Eigen::SparseMatrix<float, Eigen::RowMajor> matrix;
    Eigen::Matrix<float, Eigen::Dynamic, 3, Eigen::RowMajor> currentMatrix, baseMatrix, reflectanceMatrix;
};

const BounceData& Bounce()
{
    static const BounceData data = []
    {
        BounceData d;
        // The fixed seed repeats the same matrix from run to run with the same standard library.
        std::mt19937 random(1234);
        std::uniform_int_distribution<int> column(0, kSamples - 1);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<Eigen::Triplet<float>> triplets;
        d.rows.push_back(0);
        for (int i = 0; i < kSamples; ++i)
        {
            std::vector<int> columns;
            while (int(columns.size()) < kFormFactors)
            {
                const int c = column(random);
                // Draws again on the diagonal or on a repeated column. A repeat would leave the
                // two sides with unequal work, since setFromTriplets sums duplicates into one
                // entry while the kit's array would keep both.
                if (c != i && std::find(columns.begin(), columns.end(), c) == columns.end())
                    columns.push_back(c);
            }
            // Ascending columns give the kit's rows the order Eigen stores, so both sides read
            // current in the same pattern.
            std::sort(columns.begin(), columns.end());
            for (int c : columns)
            {
                // Dividing by the row's 64 entries keeps its weights summing to about 0.5 on
                // average, so a gathered value stays in the range of the inputs.
                const float w = unit(random) / kFormFactors;
                d.entries.push_back({c, w});
                triplets.emplace_back(i, c, w);
            }
            d.rows.push_back(int32_t(d.entries.size()));
        }
        d.matrix.resize(kSamples, kSamples);
        d.matrix.setFromTriplets(triplets.begin(), triplets.end());
        d.matrix.makeCompressed();
        d.current.resize(kSamples * 3);
        d.base.resize(kSamples * 3);
        d.reflectance.resize(kSamples * 3);
        for (int i = 0; i < kSamples * 3; ++i)
        {
            d.current[i] = unit(random);
            d.base[i] = unit(random);
            d.reflectance[i] = unit(random) * 0.9f;
        }
        // The Map only views the float array; assigning it copies the values, so the matrix does
        // not depend on where d.current lives afterwards.
        d.currentMatrix =
            Eigen::Map<const Eigen::Matrix<float, Eigen::Dynamic, 3, Eigen::RowMajor>>(d.current.data(), kSamples, 3);
        d.baseMatrix =
            Eigen::Map<const Eigen::Matrix<float, Eigen::Dynamic, 3, Eigen::RowMajor>>(d.base.data(), kSamples, 3);
        d.reflectanceMatrix = Eigen::Map<const Eigen::Matrix<float, Eigen::Dynamic, 3, Eigen::RowMajor>>(
            d.reflectance.data(), kSamples, 3);
        return d;
    }();
    return data;
}

void GIBounceIteration_Ours(benchmark::State& state)
{
    const BounceData& d = Bounce();
    std::vector<float> next(kSamples * 3), gathered(kSamples * 3);
    for (auto _ : state)
    {
        // The inputs are const and next is not fed back, so each iteration computes the same
        // bounce.
        GIKit::BounceIteration(kSamples, d.rows.data(), d.entries.data(), d.current.data(), d.base.data(),
                               d.reflectance.data(), 0.9f, next.data(), gathered.data());
        benchmark::DoNotOptimize(next.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GIBounceIteration_Ours)->Unit(benchmark::kMicrosecond);

void GIBounceIteration_Peer(benchmark::State& state)
{
    const BounceData& d = Bounce();
    Eigen::Matrix<float, Eigen::Dynamic, 3, Eigen::RowMajor> gathered(kSamples, 3), next(kSamples, 3);
    for (auto _ : state)
    {
        // noalias lets Eigen write the product straight into gathered without a temporary, which
        // is valid because gathered is not one of the operands.
        gathered.noalias() = d.matrix * d.currentMatrix;
        next.noalias() = d.baseMatrix + 0.9f * d.reflectanceMatrix.cwiseProduct(gathered);
        benchmark::DoNotOptimize(next.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GIBounceIteration_Peer)->Unit(benchmark::kMicrosecond);

// Sixteen boxes of 1,536 samples each, precomputed once.
struct UpdateScene
{
    std::vector<GIKit::Precompute::SystemInput> inputs;
    std::vector<std::unique_ptr<GIKit::Precompute::SystemResult>> results;
    std::vector<std::vector<uint8_t>> albedo;
};

// Built on the first call and kept until the process ends, so the precomputed data outlive each
// manager that RunKitUpdate makes from them.
const UpdateScene& Scene()
{
    static const UpdateScene* scene = []
    {
        EnsureKitAllocator();
        UpdateScene* s = new UpdateScene();
        for (uint32_t i = 0; i < 16; ++i)
        {
            // Counting from i + 1 gives each system its own Guid; the size argument grows from 2.0
            // to 2.75 over the sixteen boxes.
            s->inputs.push_back(GIKitTestScenes::MakeBox(GIKit::Guid{i + 1, 0, 0, 0}, 2.0f + 0.05f * float(i), 16, 96));
            s->results.emplace_back(new GIKit::Precompute::SystemResult());
            GIKit::Precompute::PrecomputeSystem(s->inputs.back(), *s->results.back());
            s->albedo.push_back(GIKitTestScenes::BoxAlbedo(*s->results.back()));
        }
        return s;
    }();
    return *scene;
}

// Both kit update benchmarks run this same code, so the worker count is the only difference
// between their times.
void RunKitUpdate(benchmark::State& state, int workers)
{
    const UpdateScene& scene = Scene();
    GIUpdateManager* manager = GIUpdateManager::Create(nullptr, workers);
    for (size_t i = 0; i < scene.results.size(); ++i)
    {
        const GIKit::Precompute::SystemResult& r = *scene.results[i];
        GIKit::CpuSystem* system = manager->AllocateSystem(*r.core, *r.workspace, *r.visibility);
        manager->AddSystem(system);
        manager->SetSystemAlbedoData(system->GetGuid(), {0, scene.albedo[i].data(), nullptr, 97.0f});
    }
    manager->AddOrUpdateLight(GIKit::Guid{9, 9, 9, 9}, GIKitTestScenes::PointLight(1, 1.5f, 1, 4, 1, 1, 1));
    // The first update after the systems and the light are added stays outside the timing.
    manager->Update();
    for (auto _ : state)
    {
        // Nothing in the scene changes between iterations, so the counters are set before each
        // update to force the work being measured.
        manager->SetUpdateCounters(-1);
        manager->Update();
    }
    manager->Release();
}

void GIKitUpdate16Systems_Ours(benchmark::State& state)
{
    RunKitUpdate(state, 4);
}
// Real time, because processor time of the calling thread would leave out what the workers do.
BENCHMARK(GIKitUpdate16Systems_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();

void GIKitUpdate16Systems_Peer(benchmark::State& state)
{
    RunKitUpdate(state, 1);
}
BENCHMARK(GIKitUpdate16Systems_Peer)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace
