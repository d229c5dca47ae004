/*
 * Checks the GI worker threads and that solving is deterministic. The first test launches and
 * stops thread groups and counts the lines they leave on the console. The second solves one fixed
 * scene to rest with one, two and four workers and demands identical pixels, probe values and
 * update counts. Both run on a fixture that makes sure a GIKit allocator is set.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Platform/GIKit/GIKitPrecompute.h"
#include "Platform/GIKit/Tests/GIKitTestScenes.h"
#include "Runtime/GI/GIUpdateManager.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class GIUpdateManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An allocator that is already set stays in use. The test's own is installed only when
        // there is none, and TearDown() then puts the null back.
        m_Previous = GIKit::GetAllocator();
        if (!m_Previous)
            GIKit::SetAllocator(&m_Allocator);
    }
    void TearDown() override { GIKit::SetAllocator(m_Previous); }
    GIKit::AnsiAllocator m_Allocator;
    GIKit::IAllocator* m_Previous = nullptr;
};

TEST_F(GIUpdateManagerTest, ThreadGroupLaunchesItsWorkersAndShutsDownSafely)
{
    struct Case
    {
        int threads;
        int launches;
    };
    // Covers a single launch, a relaunch without a shutdown in between, and a relaunch with
    // several threads. The last case expects 2 setup lines and 3 * 2 = 6 lines for each thread
    // message, while GetThreadCount() still gives 3.
    const Case cases[] = {{1, 1}, {1, 2}, {3, 2}};
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        GIThreadGroup* group = GIThreadGroup::Create(c.threads);
        group->Shutdown();  // before any launch: nothing to stop
        for (int i = 0; i < c.launches; ++i)
            group->Launch();
        EXPECT_EQ(group->GetThreadCount(), c.threads);
        group->Shutdown();
        // A second shutdown must be harmless, just like the one before the first launch.
        group->Shutdown();
        group->Release();
        const std::string text = console.Text();
        EXPECT_EQ(CountOf(text, "Setting up " + std::to_string(c.threads) + " worker threads for GI.\n"),
                  size_t(c.launches))
            << text;
        EXPECT_EQ(CountOf(text, "  Thread -> id: "), size_t(c.threads * c.launches)) << text;
        EXPECT_EQ(CountOf(text, " -> priority: 1 \n"), size_t(c.threads * c.launches)) << text;
    }
}

class GIWorkerCountTest : public GIUpdateManagerTest
{
protected:
    // Sixteen boxes (one light) and a probe set, solved to rest on the given
    // number of workers; the outputs and probe values in order.
    std::vector<uint8_t> Solve(int workers, std::vector<float>& probes, int& updates)
    {
        // Precomputed on the first call and reused by the later ones, so all worker counts start
        // from the same data. The box sizes run from 1.5 to 3.0. The checks in this function are
        // EXPECT_ because ASSERT_ cannot be used where a value is returned.
        if (m_Results.empty())
            for (uint32_t s = 0; s < 16; ++s)
            {
                m_Inputs.push_back(
                    GIKitTestScenes::MakeBox(GIKit::Guid{s + 1, 0, 0, 0}, 1.5f + 0.1f * float(s), 4, 32));
                m_Results.emplace_back(new GIKit::Precompute::SystemResult());
                EXPECT_TRUE(GIKit::Precompute::PrecomputeSystem(m_Inputs.back(), *m_Results.back()));
                m_Albedo.push_back(GIKitTestScenes::BoxAlbedo(*m_Results.back()));
            }
        std::vector<const GIKit::Precompute::SystemInput*> inputs;
        std::vector<const GIKit::Precompute::SystemResult*> results;
        // The addresses are taken only after all inputs have been added, since a growing vector
        // would move its elements and leave earlier pointers dangling.
        for (size_t s = 0; s < m_Results.size(); ++s)
            inputs.push_back(&m_Inputs[s]), results.push_back(m_Results[s].get());
        GIKit::ProbeSetCore* probeCore =
            GIKit::Precompute::PrecomputeProbeSet(GIKit::Guid{99, 0, 0, 0}, {{0.7f, 0.7f, 0.7f}}, inputs, results, 64);
        GIUpdateManager* manager = GIUpdateManager::Create(nullptr, workers);
        EXPECT_NE(manager, nullptr);
        GIKit::UpdateManagerWorkerProperties properties;
        properties.temporalCoherenceThreshold = 0.05f;
        manager->SetWorkerProperties(properties);
        std::vector<GIKit::CpuSystem*> systems;
        for (size_t s = 0; s < m_Results.size(); ++s)
        {
            GIKit::CpuSystem* system =
                manager->AllocateSystem(*m_Results[s]->core, *m_Results[s]->workspace, *m_Results[s]->visibility);
            EXPECT_TRUE(manager->AddSystem(system));
            manager->SetSystemAlbedoData(system->GetGuid(), {0, m_Albedo[s].data(), nullptr, 97.0f});
            systems.push_back(system);
        }
        // The manager is given the address of this storage, so the vector must not be resized
        // until the manager is released.
        probes.assign(12, 0.0f);
        EXPECT_TRUE(manager->AddProbeSet(manager->AllocateProbeSet(*probeCore, 4, probes.data())));
        manager->AddOrUpdateLight(GIKit::Guid{7, 7, 7, 7},
                                  GIKitTestScenes::PointLight(0.7f, 1.2f, 0.7f, 3.0f, 1.0f, 0.9f, 0.8f));
        updates = 0;
        manager->Update();
        // Every slice is done when the update returns: each system and the
        // probe set wrote.
        EXPECT_EQ(manager->GetLastWrittenCount(), 17);
        // Counts the further updates that still wrote something; the quiet one that ends the loop
        // is not counted. Reaching 300 means the solution never came to rest, which the caller
        // checks.
        for (; updates < 300; ++updates)
        {
            manager->Update();
            if (manager->GetLastWrittenCount() == 0)
                break;
        }
        std::vector<uint8_t> outputs;
        for (GIKit::CpuSystem* system : systems)
            for (int index = 0; index < 2; ++index)
            {
                int rowBytes = 0;
                // The call also fills in rowBytes, so it has to come before the line that uses it
                // to work out the size.
                const uint8_t* pixels = system->GetOutputPixels(index, rowBytes);
                outputs.insert(outputs.end(), pixels, pixels + rowBytes * system->GetCore().header.outputHeight);
            }
        // The pixels have been copied out by now, because they belong to systems allocated by the
        // manager. The probe core is destroyed only after the manager that was given it.
        manager->Release();
        GIKit::DestroyProbeSetCore(probeCore);
        return outputs;
    }
    std::vector<GIKit::Precompute::SystemInput> m_Inputs;
    std::vector<std::unique_ptr<GIKit::Precompute::SystemResult>> m_Results;
    std::vector<std::vector<uint8_t>> m_Albedo;
};

TEST_F(GIWorkerCountTest, ResultsDoNotDependOnTheWorkerCount)
{
    std::vector<float> probes1, probes2, probes4;
    int updates1 = 0, updates2 = 0, updates4 = 0;
    const std::vector<uint8_t> one = Solve(1, probes1, updates1);
    const std::vector<uint8_t> two = Solve(2, probes2, updates2);
    const std::vector<uint8_t> four = Solve(4, probes4, updates4);
    // More than two updates shows that the solution took several steps to settle, so the equal
    // counts below are not trivially equal.
    EXPECT_GT(updates1, 2);
    EXPECT_LT(updates1, 300);
    EXPECT_EQ(updates1, updates2);
    EXPECT_EQ(updates1, updates4);
    // Byte for byte, without a tolerance: even a different order of floating-point additions
    // between worker counts could show up here.
    EXPECT_EQ(one, two);
    EXPECT_EQ(one, four);
    EXPECT_EQ(probes1, probes2);
    EXPECT_EQ(probes1, probes4);
    // Guards against the comparisons passing because no run wrote any probe value.
    EXPECT_GT(probes1[0], 0.0f);
}
}  // namespace
