/*
 * Builds small scenes, precomputes their light transport, runs it through an update manager and
 * checks the result against a reference: a dense double-precision solve, light values worked out
 * by hand, or an expected refusal. The fixture installs its own allocator and keeps managers and
 * precomputed results alive until the test body has ended. The solving tests add objects and
 * lights to a manager, call Update, often until nothing more is written, and then decode the
 * output bytes. Fakes replace the thread group and the GPU texture, so work finishes inside the
 * call and cube map pixels land in plain memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/GIKit/GIKit.h"
#include "Platform/GIKit/GIKitPrecompute.h"
#include "Platform/GIKit/Tests/GIKitTestScenes.h"

namespace
{
using namespace GIKitTestScenes;
using GIKit::Precompute::SystemResult;

// Runs every task on the calling thread, last worker first: the kit must
// not care which worker takes which slice.
class ReversedThreadGroup final : public GIKit::IThreadGroup
{
public:
    explicit ReversedThreadGroup(int count) : m_Count(count) {}
    // The group deletes itself, so it has to come from new, as in MakeManager, and must not be
    // touched after this call.
    void Release() override { delete this; }
    void Launch() override { ++launches; }
    void Shutdown() override {}
    int GetThreadCount() const override { return m_Count; }
    // Returns once all m_Count records have run, so tasks must hold at least that many. With three
    // workers the order is 2, 1, 0.
    void ExecuteTasks(const GIKit::TaskRecord* tasks) override
    {
        for (int i = m_Count; i-- > 0;)
            GIKit::RunTask(tasks[i]);
    }
    int launches = 0;

private:
    int m_Count;
};

// Owns what the tests create through its helpers. Tests keep plain pointers and references into it
// and do not release managers or results themselves.
class GIKitSolveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The current allocator is saved before it is replaced; TearDown needs it to restore the
        // state for the next test.
        m_Previous = GIKit::GetAllocator();
        GIKit::SetAllocator(&m_Allocator);
    }
    void TearDown() override
    {
        // The order matters: managers go first, then the precomputed results they were given, and
        // the allocator last, so both are freed while the allocator they were created under is
        // still installed.
        for (auto* manager : m_Managers)
            manager->Release();
        m_Results.clear();
        GIKit::SetAllocator(m_Previous);
    }
    // The manager is recorded for TearDown, so callers must not release it. A textures object
    // passed here stays the caller's property.
    GIKit::MultithreadCpuUpdateManager* MakeManager(int workers = 1, GIKit::IGpuTextureAllocator* textures = nullptr)
    {
        GIKit::UpdateManagerProperties properties;
        properties.m_ThreadGroup = new ReversedThreadGroup(workers);
        properties.m_GpuTextureAllocator = textures;
        GIKit::MultithreadCpuUpdateManager* manager = GIKit::CreateUpdateManager(properties);
        m_Managers.push_back(manager);
        return manager;
    }
    // The reference stays valid when later calls grow m_Results, because the vector moves its
    // unique_ptrs and not the results they point to. A failed precompute is reported, but the
    // result is still returned.
    SystemResult& Precompute(const GIKit::Precompute::SystemInput& input)
    {
        m_Results.emplace_back(new SystemResult());
        EXPECT_TRUE(GIKit::Precompute::PrecomputeSystem(input, *m_Results.back()));
        return *m_Results.back();
    }
    // Uses EXPECT and not ASSERT because the fatal form returns without a value and cannot be used
    // in a function that returns one.
    GIKit::CpuSystem* AddSystem(GIKit::MultithreadCpuUpdateManager& manager, SystemResult& result)
    {
        GIKit::CpuSystem* system = manager.AllocateSystem(*result.core, *result.workspace, *result.visibility);
        EXPECT_NE(system, nullptr);
        EXPECT_TRUE(manager.AddSystem(system));
        return system;
    }
    // Updates until nothing is written; the number of updates that wrote.
    static int Converge(GIKit::UpdateManager& manager, int limit = 400)
    {
        // The quiet update itself is not counted: if updates one to three write and the fourth
        // does not, the result is 3. A result equal to limit means the output never settled.
        for (int i = 0; i < limit; ++i)
        {
            manager.Update();
            if (manager.GetLastWrittenCount() == 0)
                return i;
        }
        return limit;
    }
    // Alpha is a shared multiplier with a range of 5. An alpha of 51 gives a scale of 5 * 51 / 255
    // = 1, so a colour byte of 255 then decodes to 1.0 and 128 to about 0.5.
    static void Decode(const uint8_t* texel, double out[3])
    {
        for (int c = 0; c < 3; ++c)
            out[c] = 5.0 * texel[3] / 255.0 * texel[c] / 255.0;
    }
    // Only the first word varies, so two GUIDs are equal exactly when their numbers are; each
    // object in a test needs its own number.
    static GIKit::Guid MakeGuid(uint32_t a) { return GIKit::Guid{a, 2, 3, 4}; }

    GIKit::AnsiAllocator m_Allocator;
    GIKit::IAllocator* m_Previous = nullptr;
    std::vector<GIKit::MultithreadCpuUpdateManager*> m_Managers;
    std::vector<std::unique_ptr<SystemResult>> m_Results;
};

// The same samples solved densely in double precision: (I - k rho F) B = rho d.
std::vector<double> DenseSolve(const SystemResult& result, const std::vector<uint8_t>& albedo,
                               const GIKit::InputLight& light, double bounce, std::vector<double>& gathered)
{
    // Returns B with three channels per sample, at 3 * i + c, and fills gathered in the same
    // layout with F times B, the light arriving at each sample from the others.
    const int n = result.core->header.sampleCount;
    const auto* samples = static_cast<const GIKit::InputSample*>(result.workspace->blocks[0].data);
    const auto* rows = static_cast<const int32_t*>(result.workspace->blocks[3].data);
    // The block holds n + 1 row offsets followed directly by the entries. Row i covers entries
    // rows[i] up to, but not including, rows[i + 1], so equal offsets mean an empty row.
    const auto* entries = reinterpret_cast<const GIKit::RowEntry*>(rows + n + 1);
    GIKit::FalloffTable falloff;
    std::vector<double> B(size_t(n) * 3, 0.0);
    gathered.assign(size_t(n) * 3, 0.0);
    for (int c = 0; c < 3; ++c)
    {
        // The matrix is rebuilt for each channel because the albedo, and with it every
        // off-diagonal term, differs by channel. It takes n * n doubles, which suits only small
        // scenes.
        std::vector<double> A(size_t(n) * n, 0.0), rhs(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            const auto& s = samples[i];
            // The low 24 bits of texel index the albedo, four bytes per texel. The cap turns a
            // byte of 255 into 0.97 instead of 1, so no surface reflects everything it receives.
            const double rho = std::min(0.97, albedo[4 * (s.texel & 0xffffff) + c] / 255.0);
            // The light is treated as an enabled, unshadowed point light whatever its type says,
            // so the reference holds only for such a light with nothing in its way. It must not
            // sit on a sample, since dist is a divisor.
            double l[3] = {light.position[0] - s.position[0], light.position[1] - s.position[1],
                           light.position[2] - s.position[2]};
            const double dist = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
            const double cosine = std::max(0.0, (l[0] * s.normal[0] + l[1] * s.normal[1] + l[2] * s.normal[2]) / dist);
            const double direct = light.color[c] * falloff.Evaluate(float(dist / light.range)) * cosine;
            rhs[i] = rho * direct;
            A[size_t(i) * n + i] = 1.0;
            // Subtracting in place lets repeated entries for one column add up, and an entry on
            // the diagonal changes the 1 instead of replacing it.
            for (int e = rows[i]; e < rows[i + 1]; ++e)
                A[size_t(i) * n + entries[e].column] -= bounce * rho * entries[e].weight;
        }
        for (int k = 0; k < n; ++k)
        {
            // Partial pivoting: the largest remaining value in column k becomes the divisor, which
            // limits rounding error. The right-hand side has to be swapped along with its row.
            int pivot = k;
            for (int r = k + 1; r < n; ++r)
                if (std::fabs(A[size_t(r) * n + k]) > std::fabs(A[size_t(pivot) * n + k]))
                    pivot = r;
            if (pivot != k)
            {
                for (int j = 0; j < n; ++j)
                    std::swap(A[size_t(k) * n + j], A[size_t(pivot) * n + j]);
                std::swap(rhs[k], rhs[pivot]);
            }
            for (int r = k + 1; r < n; ++r)
            {
                const double f = A[size_t(r) * n + k] / A[size_t(k) * n + k];
                if (f == 0.0)
                    continue;
                // Starting at column k is enough, as the columns to its left have already been
                // eliminated in both rows.
                for (int j = k; j < n; ++j)
                    A[size_t(r) * n + j] -= f * A[size_t(k) * n + j];
                rhs[r] -= f * rhs[k];
            }
        }
        // Back substitution runs from the last row up, because row k needs the values of B for all
        // later rows.
        for (int k = n; k-- > 0;)
        {
            double v = rhs[k];
            for (int j = k + 1; j < n; ++j)
                v -= A[size_t(k) * n + j] * B[size_t(j) * 3 + c];
            B[size_t(k) * 3 + c] = v / A[size_t(k) * n + k];
        }
    }
    // This runs after all three channels are solved, because it reads B of other samples in every
    // channel.
    for (int i = 0; i < n; ++i)
        for (int e = rows[i]; e < rows[i + 1]; ++e)
            for (int c = 0; c < 3; ++c)
                gathered[size_t(i) * 3 + c] += entries[e].weight * B[size_t(entries[e].column) * 3 + c];
    return B;
}

// Follows one scene through its life: converge, stay quiet, forced solve, moved light, removed
// light. Each stage starts from the state the previous one left, so the stages cannot be
// reordered.
TEST_F(GIKitSolveTest, BoxConvergesToTheDenseSolveAndProbesFollowIt)
{
    SystemResult& box = Precompute(MakeBox(MakeGuid(1)));
    const std::vector<uint8_t> albedo = BoxAlbedo(box);
    ASSERT_GT(box.core->header.sampleCount, 300);

    GIKit::MultithreadCpuUpdateManager* manager = MakeManager(3);
    GIKit::UpdateManagerWorkerProperties properties;
    properties.temporalCoherenceThreshold = 0.01f;
    ASSERT_TRUE(manager->SetWorkerProperties(properties));
    GIKit::CpuSystem* system = AddSystem(*manager, box);
    manager->SetSystemAlbedoData(system->GetGuid(), GIKit::SystemAlbedoData{0, albedo.data(), nullptr, 97.0f});
    const GIKit::InputLight light = PointLight(1.0f, 1.7f, 1.0f, 4.0f, 1.0f, 1.0f, 1.0f);
    manager->AddOrUpdateLight(MakeGuid(100), light);

    const GIKit::Precompute::SystemInput boxInput = MakeBox(MakeGuid(1));
    // One input with no matching result must give null; the valid call below passes one of each.
    EXPECT_EQ(GIKit::Precompute::PrecomputeProbeSet(MakeGuid(50), {{1.0f, 1.0f, 1.0f}}, {&boxInput}, {}), nullptr)
        << "systems and results must pair up";
    GIKit::ProbeSetCore* probes = GIKit::Precompute::PrecomputeProbeSet(
        MakeGuid(50), {{1.0f, 1.0f, 1.0f}, {0.4f, 0.5f, 1.0f}}, {&boxInput}, {&box}, 1024);
    ASSERT_NE(probes, nullptr);
    // Two probes times three channels times four terms make 24 floats, with term k of channel c of
    // probe p at 12 * p + 4 * c + k. The fill of -1 makes unwritten terms stand out.
    std::vector<float> probeOutput(24, -1.0f);
    GIKit::BaseProbeSet* probeSet = manager->AllocateProbeSet(*probes, 4, probeOutput.data());
    ASSERT_TRUE(manager->AddProbeSet(probeSet));

    const int updates = Converge(*manager);
    EXPECT_LT(updates, 400);
    EXPECT_GT(updates, 3) << "Jacobi bounces converge over several updates";

    std::vector<double> gathered;
    const std::vector<double> B = DenseSolve(box, albedo, light, properties.bounceScale, gathered);
    int rowBytes = 0;
    const uint8_t* out = system->GetOutputPixels(0, rowBytes);
    const int ow = box.core->header.outputWidth, oh = box.core->header.outputHeight;
    // The output gather has the same layout as the sample rows, but with one row per output texel;
    // its columns are sample indices.
    const auto* gatherRows = static_cast<const int32_t*>(box.core->blocks[0].data);
    const auto* gather = reinterpret_cast<const GIKit::RowEntry*>(gatherRows + ow * oh + 1);
    int checked = 0;
    for (int o = 0; o < ow * oh; ++o)
    {
        // The expected texel is built from gathered light scaled by the bounce, not from B, so it
        // contains no direct light.
        double reference[3] = {0, 0, 0};
        for (int e = gatherRows[o]; e < gatherRows[o + 1]; ++e)
            for (int c = 0; c < 3; ++c)
                reference[c] += gather[e].weight * properties.bounceScale * gathered[size_t(gather[e].column) * 3 + c];
        // A texel with an empty row gathers from no sample, so there is nothing to compare it
        // with.
        if (gatherRows[o] == gatherRows[o + 1])
            continue;
        double decoded[3];
        const uint8_t* texel = out + (o / ow) * rowBytes + (o % ow) * 4;
        Decode(texel, decoded);
        // One step of a colour byte at this texel's alpha: with alpha 51 it is 1 / 255, about
        // 0.004. The tolerance allows 5 percent plus this rounding step.
        const double step = 5.0 * texel[3] / 255.0 / 255.0;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(decoded[c], reference[c], 0.05 * reference[c] + step) << "texel " << o << " channel " << c;
        ++checked;
    }
    // Guards against a pass by skipping: more than half of the texels must really have been
    // compared.
    EXPECT_GT(checked, ow * oh / 2);

    // Probes: L0 of each channel against the dense radiosity.
    const auto* probeRows = static_cast<const int32_t*>(probes->blocks[2].data);
    const auto* probeEntries = static_cast<const GIKit::ProbeGatherEntry*>(probes->blocks[3].data);
    for (int p = 0; p < 2; ++p)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
            {
                // Unlike the texels, probes gather B directly and without the bounce scale. The
                // small absolute tolerance covers terms close to zero, where 5 percent would allow
                // almost nothing.
                double reference = 0.0;
                for (int e = probeRows[p]; e < probeRows[p + 1]; ++e)
                    reference += probeEntries[e].weights[k] * B[size_t(probeEntries[e].sample) * 3 + c];
                EXPECT_NEAR(probeOutput[12 * p + 4 * c + k], reference, 0.05 * std::fabs(reference) + 1e-4)
                    << "probe " << p << " channel " << c << " term " << k;
            }
    // Index 12 is the first red term of the second probe and 16 its first green term; index 13 is
    // the second red term, whose sign tells the side along x.
    EXPECT_GT(probeOutput[12 * 1 + 0], probeOutput[12 * 1 + 4]) << "the probe near the red wall sees more red";
    EXPECT_LT(probeOutput[12 * 1 + 1], 0.0f) << "and its red arrives from -x";

    // Nothing changed: nothing is written and no flag is set.
    system->ExchangeOutputUpdated(0);
    // Both flags are still set from the converging updates. Reading them here clears them, so the
    // checks below see only what the next update does.
    probeSet->ExchangeOutputUpdated();
    // A copy is needed because out keeps pointing at the live pixels, which the later updates
    // overwrite.
    const std::vector<uint8_t> before(out, out + rowBytes * oh);
    manager->Update();
    EXPECT_EQ(manager->GetLastWrittenCount(), 0);
    EXPECT_FALSE(system->ExchangeOutputUpdated(0));
    EXPECT_FALSE(probeSet->ExchangeOutputUpdated());
    EXPECT_EQ(std::vector<uint8_t>(out, out + rowBytes * oh), before);

    // Counters of -1 force a solve of every object.
    manager->SetUpdateCounters(-1);
    manager->Update();
    // The two objects are the system and the probe set. The system's counter is back at 0 after
    // its solve and reaches 1 after the next update, which writes nothing.
    EXPECT_EQ(manager->GetLastWrittenCount(), 2);
    EXPECT_TRUE(system->ExchangeOutputUpdated(0));
    EXPECT_EQ(system->GetUpdateCounter(), 0);
    manager->Update();
    EXPECT_EQ(manager->GetLastWrittenCount(), 0);
    EXPECT_EQ(system->GetUpdateCounter(), 1);

    // A moved light changes the output.
    manager->AddOrUpdateLight(MakeGuid(100), PointLight(0.3f, 0.3f, 0.3f, 4.0f, 1.0f, 1.0f, 1.0f));
    manager->Update();
    EXPECT_GT(manager->GetLastWrittenCount(), 0);
    EXPECT_TRUE(system->ExchangeOutputUpdated(0));
    EXPECT_NE(std::vector<uint8_t>(out, out + rowBytes * oh), before);

    // A removed light leaves no light: the output falls to (nearly) black.
    manager->RemoveLight(MakeGuid(100));
    // One update is not enough here, because stored bounce light fades over several. The check
    // therefore allows a small remainder instead of demanding zero.
    Converge(*manager);
    for (int o = 0; o < ow * oh; ++o)
    {
        double decoded[3];
        Decode(out + (o / ow) * rowBytes + (o % ow) * 4, decoded);
        EXPECT_LT(std::max({decoded[0], decoded[1], decoded[2]}), 2e-3) << o;
    }
    // The probe set leaves the manager before its core is destroyed, because the manager itself
    // lives on until TearDown.
    manager->RemoveProbeSet(probeSet->GetGuid());
    GIKit::DestroyProbeSetCore(probes);
}

// Sorts the samples by normal and position into open floor, covered floor and roof underside, and
// compares their averages. No albedo or light is set, so the sky is the only source.
TEST_F(GIKitSolveTest, EnvironmentReachesSkyFacingSamplesNotTheFloorUnderARoof)
{
    SystemResult& floor = Precompute(MakeRoofedFloor(MakeGuid(7)));
    GIKit::MultithreadCpuUpdateManager* manager = MakeManager(2);
    GIKit::CpuSystem* system = AddSystem(*manager, floor);
    const GIKit::Guid environment = MakeGuid(900);
    manager->SetSystemEnvironment(system->GetGuid(), environment);
    // Six faces of 8 by 8 texels with four floats each, all 0.8. A face size of 0 must be refused
    // and the real size accepted.
    std::vector<float> sky(6 * 8 * 8 * 4, 0.8f);
    ASSERT_FALSE(manager->UpdateEnvironment(environment, 0, sky.data()));
    ASSERT_TRUE(manager->UpdateEnvironment(environment, 8, sky.data()));
    Converge(*manager);

    int rowBytes = 0;
    const uint8_t* out = system->GetOutputPixels(0, rowBytes);
    const auto* samples = static_cast<const GIKit::InputSample*>(floor.workspace->blocks[0].data);
    const int W = floor.core->header.inputWidth, H = floor.core->header.inputHeight;
    const int ow = floor.core->header.outputWidth, oh = floor.core->header.outputHeight;
    double open = 0, covered = 0, roofUnderside = 0;
    int openCount = 0, coveredCount = 0, roofCount = 0;
    for (int i = 0; i < floor.core->header.sampleCount; ++i)
    {
        const int x = int(samples[i].texel % W), y = int(samples[i].texel / W);
        // Scales the input texel to the output grid with integer division: with W 16 and ow 8, an
        // x of 5 lands at 2. Multiplying before dividing is essential, since x / W alone would be
        // 0.
        const uint8_t* texel = out + (y * oh / H) * rowBytes + (x * ow / W) * 4;
        double decoded[3];
        Decode(texel, decoded);
        // The bounds keep to the inner part of the underside, away from its edges, where samples
        // could see past the floor.
        if (samples[i].normal[1] < -0.5f && samples[i].position[0] > 0.5f && samples[i].position[0] < 1.5f &&
            samples[i].position[2] > 1.0f && samples[i].position[2] < 3.0f)
            roofUnderside += decoded[1], ++roofCount;
        else if (samples[i].normal[1] > 0.5f && samples[i].position[0] > 3.0f)
        {
            open += decoded[1], ++openCount;
            int directionRowBytes = 0;
            const uint8_t* direction =
                system->GetOutputPixels(1, directionRowBytes) + (y * oh / H) * directionRowBytes + (x * ow / W) * 4;
            // Direction bytes are centred near 128, so a green byte above 240 with red near 128
            // means almost straight up.
            EXPECT_GT(direction[1], 240) << "the open sky lies straight up";
            EXPECT_NEAR(direction[0], 128, 24);
            EXPECT_EQ(direction[3], 255);
        }
        else if (samples[i].normal[1] > 0.5f && samples[i].position[0] < 1.0f)
            covered += decoded[1], ++coveredCount;
    }
    ASSERT_GT(openCount, 0);
    ASSERT_GT(coveredCount, 0);
    open /= openCount;
    covered /= coveredCount;
    // The expected value is 0.72, so averages from 0.60 to 0.84 pass.
    EXPECT_NEAR(open, 0.8 * 0.9, 0.12) << "an open floor sees most of the sky";
    EXPECT_LT(covered, 0.15 * open);
    ASSERT_GT(roofCount, 0);
    EXPECT_LT(roofUnderside / roofCount, 0.15 * open) << "a down-facing roof over the floor sees the floor";

    // Removing the environment takes the sky away.
    manager->RemoveEnvironment(environment);
    // A single update is enough here, unlike in the box test, because there is no stored bounce
    // light that has to fade.
    manager->Update();
    EXPECT_TRUE(std::all_of(out, out + rowBytes * oh, [](uint8_t b) { return b == 0; }))
        << "with no bounce light the sky term alone goes";
}

// Puts one light at a time over a floor sample near the middle of the box and compares the red
// input light there with a value worked out by hand.
TEST_F(GIKitSolveTest, LightKindsReachTheFloorAsTheirRulesSay)
{
    SystemResult& box = Precompute(MakeBox(MakeGuid(3), 2.0f, 8, 16));
    GIKit::MultithreadCpuUpdateManager* manager = MakeManager(1);
    GIKit::CpuSystem* system = AddSystem(*manager, box);
    const int n = box.core->header.sampleCount;
    const auto* samples = static_cast<const GIKit::InputSample*>(box.workspace->blocks[0].data);
    int floorSample = -1;
    float best = 1e9f;
    for (int i = 0; i < n; ++i)
        if (samples[i].normal[1] > 0.5f)
        {
            // Takes the floor sample nearest to x 1, z 1. Lights are then placed at its exact x
            // and z, so that a light overhead has a cosine of 1.
            const float d = std::fabs(samples[i].position[0] - 1.0f) + std::fabs(samples[i].position[2] - 1.0f);
            if (d < best)
                best = d, floorSample = i;
        }
    ASSERT_GE(floorSample, 0);
    const float fx = samples[floorSample].position[0], fz = samples[floorSample].position[2];

    struct Case
    {
        const char* name;
        GIKit::InputLight light;
        double expected;  // red at the floor sample
    };
    GIKit::FalloffTable falloff;
    // The light hangs one unit above the sample with a range of 2, so the falloff is read at 1 / 2
    // = 0.5. The variants below copy this light and change what their case needs.
    GIKit::InputLight point = PointLight(fx, 1.0f, fz, 2.0f, 1.0f, 0.5f, 0.25f);
    point.falloff = &falloff;
    GIKit::InputLight outOfRange = point;
    // The distance of 1 is now beyond the range, so the sample must receive nothing.
    outOfRange.range = 0.9f;
    GIKit::InputLight disabled = point;
    disabled.enabled = 0;
    GIKit::InputLight directional = {};
    directional.type = GIKit::kLightDirectional;
    directional.enabled = 1;
    directional.direction[1] = -1.0f;
    directional.color[0] = 0.75f;
    GIKit::InputLight upwards = directional;
    upwards.direction[1] = 1.0f;
    GIKit::InputLight spot = point;
    spot.type = GIKit::kLightSpot;
    spot.direction[1] = -1.0f;
    // Both angles are full cone angles, so the half angles are 0.5 outside and 0.25 inside, the
    // values used in the cone formula below.
    spot.spotAngle = 1.0f;
    spot.spotInnerAngle = 0.5f;
    GIKit::InputLight spotAway = spot;
    spotAway.direction[1] = 1.0f;
    GIKit::InputLight spotEdge = spot;
    // At a height of 1, a sideways shift of tan(0.375) puts the sample 0.375 radians off the axis,
    // between the half angles 0.25 and 0.5.
    spotEdge.position[0] = fx + std::tan(0.375f);  // halfway between inner and outer cone
    GIKit::InputLight unknown = point;
    unknown.type = -1;
    // A light exactly at the sample lights nothing there (no direction).
    GIKit::InputLight atSample = point;
    atSample.position[1] = samples[floorSample].position[1];
    const double atHalf = falloff.Evaluate(0.5f);
    // The blend is linear in the cosine, not in the angle: (0.9305 - 0.8776) / (0.9689 - 0.8776)
    // is about 0.58, although the angle lies exactly halfway.
    const double cone = (std::cos(0.375) - std::cos(0.5)) / (std::cos(0.25) - std::cos(0.5));
    const double edgeDistance = std::sqrt(1.0 + std::tan(0.375) * std::tan(0.375));
    const Case cases[] = {
        {"point above", point, atHalf},
        {"point out of range", outOfRange, 0.0},
        {"disabled", disabled, 0.0},
        {"directional down", directional, 0.75},
        {"directional up", upwards, 0.0},
        {"spot down", spot, atHalf},
        {"spot away", spotAway, 0.0},
        {"spot between the cones", spotEdge, falloff.Evaluate(float(edgeDistance / 2.0)) * std::cos(0.375) * cone},
        {"unknown kind", unknown, 0.0},
        {"point at the sample", atSample, 0.0},
    };
    // Four floats per sample. The fill of -1 cannot be taken for a valid result, not even in the
    // cases that expect 0.
    std::vector<float> buffer(size_t(n) * 4, -1.0f);
    int32_t written = 0;
    for (const Case& c : cases)
    {
        // Every case reuses the same GUID, so its light replaces the previous one. With new GUIDs
        // the lights would add up and the later cases would fail.
        manager->AddOrUpdateLight(MakeGuid(10), c.light);
        manager->Update();
        ASSERT_TRUE(manager->CopyInputLighting({system->GetGuid(), buffer.data(), n, &written}));
        EXPECT_EQ(written, n);
        float rgb[3];
        ASSERT_TRUE(GIKit::GetSampleValue(buffer.data(), n, floorSample, rgb));
        EXPECT_NEAR(rgb[0], c.expected, 1e-3) << c.name;
        EXPECT_EQ(buffer[4 * floorSample + 3], 1.0f);
    }
    EXPECT_FALSE(manager->CopyInputLighting({MakeGuid(12345), buffer.data(), n, &written}));
    // Index n is one past the last sample, so the call must be refused; that is why no output
    // array is given.
    EXPECT_FALSE(GIKit::GetSampleValue(buffer.data(), n, n, nullptr));
}

TEST_F(GIKitSolveTest, FalloffTableHoldsItsWordsAndFallsToZeroAtTheRange)
{
    GIKit::FalloffTable table;
    EXPECT_EQ(table.words[0], 0u);
    EXPECT_EQ(table.words[1], 0u);
    float first;
    // Copies the bits of the word into a float; reading it through a cast pointer would break the
    // aliasing rules.
    std::memcpy(&first, &table.words[2], 4);
    EXPECT_FLOAT_EQ(first, 1.0f / (1.0f + 25.0f * 0.6813852f * 0.6813852f));
    // The entry stands for a distance of 0.25, whose square is 0.0625, which gives 1 / 2.5625 or
    // about 0.39. At 1 the same formula would still give 1 / 26, yet the table must return exactly
    // 0 there.
    EXPECT_FLOAT_EQ(table.Evaluate(GIKit::kFalloffDistances[6]), 1.0f / (1.0f + 25.0f * 0.0625f));
    EXPECT_EQ(table.Evaluate(1.0f), 0.0f);
    EXPECT_EQ(table.Evaluate(2.0f), 0.0f);
    EXPECT_GT(table.Evaluate(0.9f), 0.0f);
    EXPECT_GT(table.Evaluate(0.0f), table.Evaluate(0.5f));
}

// Keeps the six faces in memory and counts uploads in a counter owned by someone else. The pointer
// uploads must be set before the first Upload, which CreateCubeMapTexture does.
class FakeUpdater final : public GIKit::IGpuTextureUpdater
{
public:
    // The fill byte 0xcd decodes to about 3.2, so a texel that was never written matches neither
    // the bright sky nor black.
    FakeUpdater(int size, int id)
        : faces(6, std::vector<uint8_t>(size_t(size) * size * 4, 0xcd)), m_Size(size), m_Id(id)
    {
    }
    void Release() override { delete this; }
    uint8_t* GetFacePointer(int face) override { return faces[face].data(); }
    int GetRowBytes() const override { return m_Size * 4; }
    int GetMipCount() const override { return 1; }
    void Upload() override { ++*uploads; }
    bool HasId(int id) const override { return id == m_Id; }
    std::vector<std::vector<uint8_t>> faces;
    int* uploads = nullptr;

private:
    int m_Size, m_Id;
};

// Owns the updater and releases it in the destructor, so a pointer from GetUpdater is valid only
// as long as the texture.
class FakeTexture final : public GIKit::IGpuTexture
{
public:
    explicit FakeTexture(FakeUpdater* updater) : m_Updater(updater) {}
    void Release() override { delete this; }
    ~FakeTexture() override { m_Updater->Release(); }
    GIKit::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    FakeUpdater* m_Updater;
};

// Here last is a borrowed pointer to the newest updater and dangles once its texture is released.
// All updaters add to the one uploads counter, so the allocator must outlive them.
class FakeTextureAllocator final : public GIKit::IGpuTextureAllocator
{
public:
    GIKit::IGpuTexture* CreateCubeMapTexture(int size, int id) override
    {
        last = new FakeUpdater(size, id);
        last->uploads = &uploads;
        return new FakeTexture(last);
    }
    FakeUpdater* last = nullptr;
    int uploads = 0;
};

TEST_F(GIKitSolveTest, CubeMapWritesTheSkyItSeesThroughTheUpdater)
{
    const GIKit::Precompute::SystemInput input = MakeRoofedFloor(MakeGuid(8));
    const float position[3] = {3.5f, 0.1f, 2.0f};
    GIKit::CubeMapCore* core = GIKit::Precompute::PrecomputeCubeMap(MakeGuid(60), position, 4, {&input});
    ASSERT_NE(core, nullptr);
    FakeTextureAllocator textures;
    GIKit::MultithreadCpuUpdateManager* manager = MakeManager(2, &textures);
    GIKit::BaseCubeMap* cubeMap = manager->AllocateCubeMap(*core, GIKit::kDefaultTransform);
    ASSERT_NE(cubeMap, nullptr);
    ASSERT_NE(textures.last, nullptr);
    // The id handed to the texture allocator is the first word of the cube map's GUID.
    EXPECT_TRUE(textures.last->HasId(int(MakeGuid(60).a)));
    EXPECT_FALSE(textures.last->HasId(int(MakeGuid(60).a) + 1));
    ASSERT_TRUE(manager->AddCubeMap(cubeMap));
    EXPECT_FALSE(manager->AddCubeMap(cubeMap)) << "one cube map per GUID";
    const GIKit::Guid environment = MakeGuid(901);
    manager->SetCubeMapEnvironment(cubeMap->GetGuid(), environment);
    std::vector<float> sky(6 * 8 * 8 * 4, 0.0f);
    // Face 2 starts at texel 2 * 64 = 128 and ends at 191. Three channels are set there, and the
    // other five faces stay black.
    for (int t = 0; t < 64; ++t)  // +Y face only: a bright zenith
        sky[(2 * 64 + t) * 4 + 0] = sky[(2 * 64 + t) * 4 + 1] = sky[(2 * 64 + t) * 4 + 2] = 2.0f;
    ASSERT_TRUE(manager->UpdateEnvironment(environment, 8, sky.data()));
    manager->Update();
    EXPECT_EQ(textures.uploads, 1);
    double up[3], down[3];
    // Reads texel 1, 1 of a 4 by 4 face: index 5, byte 20.
    Decode(&textures.last->faces[2][(1 * 4 + 1) * 4], up);
    Decode(&textures.last->faces[3][(1 * 4 + 1) * 4], down);
    EXPECT_NEAR(up[0], 2.0, 0.05);
    EXPECT_EQ(down[0], 0.0) << "the floor hides the sky below";
    manager->Update();
    EXPECT_EQ(textures.uploads, 1) << "an unchanged cube map is not written again";
    manager->SetUpdateCounters(-1);
    manager->Update();
    EXPECT_EQ(textures.uploads, 2);
    // Another environment id is a change: the faces are written again, now
    // with no sky behind that id.
    manager->SetCubeMapEnvironment(cubeMap->GetGuid(), MakeGuid(902));
    manager->Update();
    EXPECT_EQ(textures.uploads, 3);
    Decode(&textures.last->faces[2][(1 * 4 + 1) * 4], up);
    EXPECT_EQ(up[0], 0.0);
    // As with probe sets, the cube map is removed before its core is destroyed.
    manager->RemoveCubeMap(cubeMap->GetGuid());
    GIKit::DestroyCubeMapCore(core);
}

TEST_F(GIKitSolveTest, AllocationRefusesDataThatDoNotFitTogether)
{
    SystemResult& box = Precompute(MakeBox(MakeGuid(4), 2.0f, 4, 16));
    SystemResult& other = Precompute(MakeRoofedFloor(MakeGuid(5)));
    GIKit::MultithreadCpuUpdateManager* manager = MakeManager(1);
    // Each call swaps in one piece from another scene, so the workspace and the visibility are
    // tested for a match with the core separately.
    EXPECT_EQ(manager->AllocateSystem(*box.core, *other.workspace, *box.visibility), nullptr);
    EXPECT_EQ(manager->AllocateSystem(*box.core, *box.workspace, *other.visibility), nullptr);
    auto* rows = static_cast<int32_t*>(box.workspace->blocks[3].data);
    const int n = box.core->header.sampleCount;
    auto* entries = reinterpret_cast<GIKit::RowEntry*>(rows + n + 1);
    ASSERT_GT(rows[n], 0);
    const int32_t column = entries[0].column;
    // Valid columns run from 0 to n - 1, so n is the smallest value that is too large. The old
    // column is put back afterwards, or the later allocations would be refused too.
    entries[0].column = n;
    EXPECT_EQ(manager->AllocateSystem(*box.core, *box.workspace, *box.visibility), nullptr) << "column out of range";
    entries[0].column = column;
    GIKit::CpuSystem* system = manager->AllocateSystem(*box.core, *box.workspace, *box.visibility);
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(manager->AddSystem(system));
    GIKit::CpuSystem* twin = manager->AllocateSystem(*box.core, *box.workspace, *box.visibility);
    EXPECT_FALSE(manager->AddSystem(twin)) << "a GUID already present";
    // The twin was never added, so removing by GUID would hit the first system; it has to be
    // released through its own pointer.
    manager->ReleaseSystem(twin);
    EXPECT_TRUE(manager->HasSystem(system->GetGuid()));
    manager->RemoveSystem(system->GetGuid());
    EXPECT_FALSE(manager->HasSystem(MakeGuid(4)));
}

TEST_F(GIKitSolveTest, PrecomputeIsDeterministic)
{
    SystemResult& a = Precompute(MakeBox(MakeGuid(6), 2.0f, 4, 32));
    SystemResult& b = Precompute(MakeBox(MakeGuid(6), 2.0f, 4, 32));
    std::vector<uint8_t> fa, fb;
    // The workspaces are compared in their written form, so one differing byte is enough to fail.
    GIKit::Precompute::WriteInputWorkspace(*a.workspace, fa);
    GIKit::Precompute::WriteInputWorkspace(*b.workspace, fb);
    EXPECT_EQ(fa, fb);
    // Every ray of a closed box hits a wall: the form factors of a sample
    // add up to nearly 1 and no sky is seen.
    const int n = a.core->header.sampleCount;
    const auto* rows = static_cast<const int32_t*>(a.workspace->blocks[3].data);
    const auto* entries = reinterpret_cast<const GIKit::RowEntry*>(rows + n + 1);
    // The sky values start 16 bytes into the data, with six floats per sample.
    const float* sky = reinterpret_cast<const float*>(a.visibility->Bytes() + 16);
    for (int i = 0; i < n; ++i)
    {
        float sum = 0;
        for (int e = rows[i]; e < rows[i + 1]; ++e)
            sum += entries[e].weight;
        EXPECT_GT(sum, 0.9f) << i;
        // The slack of 0.0001 above 1 allows for rounding when many float weights are added.
        EXPECT_LE(sum, 1.0001f) << i;
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(sky[6 * i + f], 0.0f);
    }
}
TEST_F(GIKitSolveTest, EmissionUpdateWritesOnlyTheInstancesTexels)
{
    SystemResult& box = Precompute(MakeBox(MakeGuid(11), 2.0f, 4, 16));
    const int w = box.core->header.inputWidth, h = box.core->header.inputHeight;
    std::vector<uint8_t> target(size_t(w) * h * 4, 0);
    EXPECT_EQ(GIKit::GetEmissionUpdateScratchSize(*box.albedo), 0u);
    // The first byte is the chart number plus one, and the remaining fifteen are zero. The value
    // 200 further down matches no chart, so that call must fail.
    uint8_t redWall[16] = {uint8_t(kRedWall + 1)};
    const float color[3] = {1.0f, 0.5f, 2.0f};
    ASSERT_TRUE(GIKit::UpdateEmission(*box.albedo, redWall, color, target.data(), w, h));
    for (int t = 0; t < w * h; ++t)
    {
        const bool red = box.chartIds[t] == kRedWall;
        // The colour 1, 0.5, 2 must become 255, 128, 255: 0.5 * 255 = 127.5 rounds up and 2.0 is
        // clamped. Texels of other charts keep their 0.
        EXPECT_EQ(target[4 * t + 0], red ? 255 : 0) << t;
        EXPECT_EQ(target[4 * t + 1], red ? 128 : 0) << t;
        EXPECT_EQ(target[4 * t + 2], red ? 255 : 0) << t;
    }
    uint8_t unknown[16] = {200};
    EXPECT_FALSE(GIKit::UpdateEmission(*box.albedo, unknown, color, target.data(), w, h));
    EXPECT_FALSE(GIKit::UpdateEmission(*box.albedo, redWall, color, target.data(), w + 1, h)) << "wrong size";

    GIKit::InputSample sample;
    ASSERT_TRUE(GIKit::GetSampleDescription(*box.workspace, 0, sample));
    // Checks the way back: the texel named by sample 0 must map to sample 0 again. Both the count
    // and -1 lie just outside the valid indices.
    EXPECT_EQ(box.sampleOfTexel[sample.texel & 0xffffff], 0);
    EXPECT_FALSE(GIKit::GetSampleDescription(*box.workspace, box.core->header.sampleCount, sample));
    EXPECT_FALSE(GIKit::GetSampleDescription(*box.workspace, -1, sample));
}
}  // namespace
