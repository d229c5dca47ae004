/*
 * Checks how light is blended from baked probes: a walk from cell to cell finds the one holding a
 * point, its corner weights mix the probes' coefficients, and the cell's index is handed back as
 * the hint for the next search. The fixture builds a small hull by hand, with two inner cells and
 * one outer cell over five probes, and gives each probe light that is easy to compute. Tests then
 * query points with known weights, write and read the data back, damage it, or reach it through a
 * renderer. Each test gets a newly built set, so it may change the data freely.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
LightProbeVector V(float x, float y, float z)
{
    return LightProbeVector(x, y, z);
}

// The inverse of the 3 x 3 matrix whose columns are a, b, c, in double.
void InvertColumns(const Vector3f& a, const Vector3f& b, const Vector3f& c, double out[3][3])
{
    // Each vector fills a column, so the rows hold x, y and z. Three vectors in one plane would
    // make the determinant zero and the division below meaningless.
    const double m[3][3] = {{a.x, b.x, c.x}, {a.y, b.y, c.y}, {a.z, b.z, c.z}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
        {
            // Stepping the indices round modulo 3 gives each cofactor its sign without a separate
            // factor. For r = 0, col = 1 it yields m[2][1] * m[0][2] - m[2][2] * m[0][1], already
            // negated. Taking rows from col and columns from r does the transpose.
            const int r1 = (col + 1) % 3, r2 = (col + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            out[r][col] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
}

// An inner cell of the four probes with its precomputed inverse.
Tetrahedron InnerCell(const dynamic_array<LightProbeVector>& positions, int i0, int i1, int i2, int i3)
{
    Tetrahedron cell = {};
    const int corners[4] = {i0, i1, i2, i3};
    for (int k = 0; k < 4; ++k)
    {
        cell.indices[k] = corners[k];
        // -1 means no cell lies across that face; the fixture links the faces that are shared.
        cell.neighbors[k] = -1;
    }
    // Edges are measured from the fourth corner. The inverse times (P - p3) gives the weights of
    // the first three corners, and the fourth gets what is left to 1. The matrix's fourth column
    // stays zero.
    const Vector3f p3 = positions[size_t(i3)];
    double inverse[3][3];
    InvertColumns(positions[size_t(i0)] - p3, positions[size_t(i1)] - p3, positions[size_t(i2)] - p3, inverse);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            cell.matrix.Get(r, c) = float(inverse[r][c]);
    return cell;
}

// An outer cell whose three rays are all the face's outward unit normal n:
// the quadratic row solve A = 0, B = 1, C = n . p0 - n . P gives t as the
// point's height above the face.
Tetrahedron OuterCell(const dynamic_array<LightProbeVector>& positions, int i0, int i1, int i2, const Vector3f& n)
{
    Tetrahedron cell = {};
    cell.indices[0] = i0;
    cell.indices[1] = i1;
    cell.indices[2] = i2;
    // A negative fourth index marks an outer cell, which has just three corners: -2 selects the
    // quadratic row solve, while the cubic case below uses -1.
    cell.indices[3] = -2;
    for (int& neighbor : cell.neighbors)
        neighbor = -1;
    // Row 0 stays zero for A, this entry is B, and row 2 holds C. For the fixture's face with n =
    // (0, 0, -1) and p0 at the origin, the point (0.625, 0.5, -5) gives C = -5, so t = 5.
    cell.matrix.Get(1, 3) = 1.0f;
    cell.matrix.Get(2, 0) = -n.x;
    cell.matrix.Get(2, 1) = -n.y;
    cell.matrix.Get(2, 2) = -n.z;
    cell.matrix.Get(2, 3) = Dot(n, positions[size_t(i0)]);
    return cell;
}

// Coefficient i of a probe is (probe + 1) * (i % 5 + 1), so the values differ between probes and
// between neighbouring coefficients. Probe 2 starts 3, 6, 9.
SphericalHarmonicsL2 ProbeLight(int probe)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    for (int i = 0; i < SphericalHarmonicsL2::kTotalCoefficientCount; ++i)
        sh.GetPtr()[i] = float((probe + 1) * (i % 5 + 1));
    return sh;
}

// Owns the probe set that the tests query. It is built anew in SetUp and destroyed in TearDown, so
// a test that clears or damages it does not affect the next one.
class CameraLightProbes : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        probes = MakeLiveObject<LightProbes>();
        // Two inner cells sharing the face (0, 1, 2) in the plane y = 0, and
        // an outer cell on the first's face (0, 1, 3) in the plane z = 0,
        // facing -z.
        LightProbeData& data = probes->GetWritableData();
        // Probes 0, 1 and 2 lie in the plane y = 0; probe 3 is above it and probe 4 below, one for
        // each inner cell.
        data.m_Positions.push_back(V(0, 0, 0));
        data.m_Positions.push_back(V(2, 0, 0));
        data.m_Positions.push_back(V(0, 0, 2));
        data.m_Positions.push_back(V(0.5f, 2, 0));
        data.m_Positions.push_back(V(0.5f, -2, 0.5f));
        auto& cells = data.m_Tetrahedralization.m_Tetrahedra;
        cells.push_back(InnerCell(data.m_Positions, 0, 1, 2, 3));
        cells.push_back(InnerCell(data.m_Positions, 0, 1, 2, 4));
        // (p2 - p0) x (p1 - p0) of the corners in this order points outwards.
        cells.push_back(OuterCell(data.m_Positions, 0, 1, 3, Vector3f(0, 0, -1)));
        // Neighbour k lies across the face opposite corner k. Leaving out corner 3 of either inner
        // cell leaves the shared face (0, 1, 2); leaving out corner 2 of the first leaves (0, 1,
        // 3), where the outer cell sits. The outer cell's fourth link leads back inside.
        cells[0].neighbors[3] = 1;
        cells[1].neighbors[3] = 0;
        cells[0].neighbors[2] = 2;
        cells[2].neighbors[3] = 0;
        for (int i = 0; i < 5; ++i)
        {
            // There is one ray per probe, indexed like the positions, and each equals the outer
            // cell's normal, as its matrix assumes.
            data.m_Tetrahedralization.m_HullRays.push_back(V(0, 0, -1));
            LightProbeCoefficients coefficients;
            // Assigns just the base part, the 27 colour coefficients.
            static_cast<SphericalHarmonicsL2&>(coefficients) = ProbeLight(i);
            probes->GetBakedCoefficients().push_back(coefficients);
        }
    }
    void TearDown() override { DestroySingleObject(probes); }

    // Mixes the expected light from pairs of probe and weight. With 0.5, 0.25 and 0.25 of probes
    // 0, 1 and 3, coefficient 0 is 0.5 + 0.5 + 1 = 2. The tolerance grows with the value, but does
    // not drop below 1e-4.
    void ExpectLight(const SphericalHarmonicsL2& actual, const std::vector<std::pair<int, double>>& weights)
    {
        for (int i = 0; i < SphericalHarmonicsL2::kTotalCoefficientCount; ++i)
        {
            double expected = 0.0;
            for (const auto& [probe, weight] : weights)
                expected += weight * ProbeLight(probe).GetPtr()[i];
            EXPECT_NEAR(expected, actual.GetPtr()[i], 1e-4 * std::max(1.0, std::fabs(expected))) << i;
        }
    }

    LightProbes* probes = nullptr;
};

TEST_F(CameraLightProbes, InsideTheHullWeightsAreBarycentricAndTheWalkFindsTheCell)
{
    const LightProbeData& data = probes->GetData();
    // A fixed seed repeats the same points on each run. The lower limit of 0.02 keeps each weight
    // clear of zero, so a point cannot fall on a face where two cells would be equally right.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.02f, 1.0f);
    for (int trial = 0; trial < 40; ++trial)
    {
        // A point of known weights in the second cell, found from any hint.
        const int corners[4] = {0, 1, 2, 4};
        double w[4], sum = 0.0;
        // Stores the random weight and adds it to the sum in one step; dividing by the sum later
        // makes the four weights add up to 1.
        for (double& weight : w)
            sum += weight = unit(random);
        Vector3f point(0, 0, 0);
        for (int k = 0; k < 4; ++k)
            point += data.m_Positions[size_t(corners[k])] * float(w[k] / sum);
        // Trials rotate through no hint, the neighbouring cell and an index far past the three
        // cells. Each must end in cell 1.
        int32_t hint = trial % 3 == 0 ? -1 : (trial % 3 == 1 ? 0 : 99);
        float weights[4], outside = 0.0f;
        SphericalHarmonicsL2 sh;
        probes->InterpolateProbes(point, hint, weights, outside, sh, 0.0f);
        ASSERT_EQ(1, hint) << trial;
        std::vector<std::pair<int, double>> expected;
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(w[k] / sum, weights[k], 1e-5) << trial << " corner " << k;
            expected.emplace_back(corners[k], w[k] / sum);
        }
        ExpectLight(sh, expected);
    }
}

TEST_F(CameraLightProbes, OutsideTheHullTheMovedTriangleWeighsThePoint)
{
    // Below the face (0, 1, 3), 5 units out: its projection has weights
    // (0.5, 0.25, 0.25) in that triangle.
    const LightProbeData& data = probes->GetData();
    // Works out to (0.625, 0.5, 0), in the plane of the face.
    const Vector3f onFace = data.m_Positions[0] * 0.5f + data.m_Positions[1] * 0.25f + data.m_Positions[3] * 0.25f;
    struct Case
    {
        const char* name;
        int32_t startHint;
        int cubic;
    } cases[] = {
        {"walk in from the inner cell", 0, 0}, {"start in the outer cell", 2, 0}, {"cubic, all rows zero", 2, 1}};
    // The cubic case has to come last, because it overwrites the outer cell in place.
    for (const Case& c : cases)
    {
        Tetrahedron& outer = probes->GetWritableData().m_Tetrahedralization.m_Tetrahedra[2];
        if (c.cubic)
        {
            // t^3 = 0: the solve must not divide by its zero cube root.
            outer.indices[3] = -1;
            // With all rows zero the height is zero too, so this case checks just the cell, a
            // weight sum of 1 and finite values.
            outer.matrix = Matrix3x4f{};
        }
        const Vector3f point = onFace + Vector3f(0, 0, -5);
        int32_t hint = c.startHint;
        float weights[4], outside = 0.0f;
        SphericalHarmonicsL2 sh;
        probes->InterpolateProbes(point, hint, weights, outside, sh, 0.0f);
        ASSERT_EQ(2, hint) << c.name;
        // An outer cell has no fourth corner to weigh.
        EXPECT_FLOAT_EQ(0.0f, weights[3]) << c.name;
        EXPECT_NEAR(1.0f, weights[0] + weights[1] + weights[2], 1e-5f) << c.name;
        if (!c.cubic)
        {
            EXPECT_NEAR(5.0f, outside, 1e-4f) << c.name;
            EXPECT_NEAR(0.5f, weights[0], 1e-5f) << c.name;
            EXPECT_NEAR(0.25f, weights[1], 1e-5f) << c.name;
            ExpectLight(sh, {{0, 0.5}, {1, 0.25}, {3, 0.25}});
        }
        for (float w : weights)
            EXPECT_TRUE(std::isfinite(w)) << c.name;
    }
    // A point inside, hinted at the outer cell, is sent back inside.
    int32_t hint = 2;
    float weights[4], outside;
    SphericalHarmonicsL2 sh;
    // In the first cell this point has the weights 0.3875, 0.2125, 0.25 and 0.15. All are
    // positive, so it is inside, and the outer cell's one link leads there.
    probes->InterpolateProbes(Vector3f(0.5f, 0.3f, 0.5f), hint, weights, outside, sh, 0.0f);
    EXPECT_EQ(0, hint);
}

TEST_F(CameraLightProbes, NoCellsOrNoProbesGiveZeroLight)
{
    // The cells stay while the probes they name are gone, so the query must give up before it
    // reads a corner.
    probes->GetWritableData().m_Positions.clear();
    int32_t hint = 3;
    // Starting at 1 shows that the zeros are really written.
    float weights[4] = {1, 1, 1, 1}, outside;
    SphericalHarmonicsL2 sh;
    probes->InterpolateProbes(Vector3f(0, 0, 0), hint, weights, outside, sh, 1.0f);
    EXPECT_EQ(-1, hint);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0.0f, weights[i]);
    for (int i = 0; i < SphericalHarmonicsL2::kTotalCoefficientCount; ++i)
        EXPECT_EQ(0.0f, sh.GetPtr()[i]);
}

TEST_F(CameraLightProbes, ProbeLightAddsTheRealtimeBlockOfTheRightSizeOnly)
{
    // Twelve floats per probe. The fitting block is set first, so the later one, made for four
    // probes against the set's five, must be refused without displacing it.
    std::vector<float> first(5 * 12, 0.0f), second(4 * 12, 0.0f);
    first[12 * 2 + 0] = 10.0f;  // probe 2's red constant term
    const RealtimeProbeBlock five = {5, first.data()}, four = {4, second.data()};
    probes->SetRealtimeProbeData(&five);
    probes->SetRealtimeProbeData(&four);
    const SphericalHarmonicsL2 sh = probes->GetProbeSH(2, 0.5f);
    // The baked 3 plus 10 scaled by 0.5 makes 8; coefficient 1 has no real-time part and stays 6.
    EXPECT_FLOAT_EQ(ProbeLight(2).GetPtr()[0] + 5.0f, sh.GetPtr()[0]);
    EXPECT_FLOAT_EQ(ProbeLight(2).GetPtr()[1], sh.GetPtr()[1]);
    // Beyond the baked coefficients only the real-time light remains.
    probes->GetBakedCoefficients().resize_uninitialized(2);
    EXPECT_FLOAT_EQ(5.0f, probes->GetProbeSH(2, 0.5f).GetPtr()[0]);
    EXPECT_FLOAT_EQ(0.0f, probes->GetProbeSH(3, 0.5f).GetPtr()[0]);
}

// Sets just the first and eighth bytes, enough to show which one decides the order of two hashes.
Hash128 HashOf(uint8_t low, uint8_t high)
{
    Hash128 hash;
    hash.bytes[0] = low;
    hash.bytes[7] = high;
    return hash;
}

TEST_F(CameraLightProbes, ProbeSetsRoundTripAndUnsortedPairsAreSortedAfterReading)
{
    LightProbeData& data = probes->GetWritableData();
    const Hash128 a = HashOf(1, 0), b = HashOf(0, 1), c = HashOf(2, 0);
    // Each set names a hash, an offset and a size. Sizes 3 and 2 from offsets 0 and 3 cover the
    // five probes exactly.
    data.m_ProbeSets.push_back(ProbeSetIndex{b, 0, 3});
    data.m_ProbeSets.push_back(ProbeSetIndex{a, 3, 2});
    // Stored out of key order: b sorts after a (its high byte counts more).
    data.m_NonTetrahedralizedProbeSetIndexMap.push_back({b, 0});
    // The map pairs a hash with an index into the sets, so a leads to set 1 and thus to offset 3,
    // size 2.
    data.m_NonTetrahedralizedProbeSetIndexMap.push_back({a, 1});
    const std::vector<uint8_t> bytes = WriteStoredObject(*probes);
    LightProbes* read = MakeLiveObject<LightProbes>();
    ReadStoredObject<StreamReadTransfer>(*read, bytes);
    EXPECT_EQ(5, read->GetProbeCount());
    EXPECT_EQ(3u, read->GetData().m_Tetrahedralization.m_Tetrahedra.size());
    EXPECT_EQ(-2, read->GetData().m_Tetrahedralization.m_Tetrahedra[2].indices[3]);
    EXPECT_FLOAT_EQ(probes->GetData().m_Tetrahedralization.m_Tetrahedra[0].matrix.Get(1, 2),
                    read->GetData().m_Tetrahedralization.m_Tetrahedra[0].matrix.Get(1, 2));
    // The last coefficient of the last probe, 5 * 2 = 10, so a read that stopped short would show
    // here.
    EXPECT_FLOAT_EQ(ProbeLight(4).GetPtr()[26], read->GetProbeSH(4, 0.0f).GetPtr()[26]);
    int32_t offset = 0, size = 0;
    read->FindNonTetrahedralizedProbeSet(a, offset, size);
    EXPECT_EQ(3, offset);
    EXPECT_EQ(2, size);
    read->FindNonTetrahedralizedProbeSet(b, offset, size);
    EXPECT_EQ(0, offset);
    // A hash in no set answers offset -1 and size 0.
    read->FindNonTetrahedralizedProbeSet(c, offset, size);
    EXPECT_EQ(-1, offset);
    EXPECT_EQ(0, size);
    // The second lookup is built on request and must agree with the sorted map.
    read->RebuildProbeSetLookup();
    EXPECT_EQ(3, read->GetProbeSetOffset(a));
    EXPECT_EQ(0, read->GetProbeSetOffset(b));
    DestroySingleObject(read);
}

TEST_F(CameraLightProbes, DamagedDataIsDroppedWithAnErrorAndAnswersZeroLight)
{
    // Each case breaks one rule of otherwise intact data. The limits are five probes and three
    // cells: corner 5 and neighbour 3 are one too far, a set at 4 of size 2 ends at 6, and three
    // hull rays leave none for the outer cell's probe 3. The last case names set 0 while there are
    // no sets.
    struct Case
    {
        const char* name;
        std::function<void(LightProbeData&)> damage;
    } cases[] = {
        {"corner past the probes", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[1].indices[2] = 5; }},
        {"negative inner corner", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[0].indices[0] = -7; }},
        {"neighbour past the cells",
         [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[0].neighbors[1] = 3; }},
        {"missing hull ray", [](LightProbeData& d) { d.m_Tetrahedralization.m_HullRays.resize_uninitialized(3); }},
        {"probe set past the end",
         [](LightProbeData& d) {
             d.m_ProbeSets.push_back(ProbeSetIndex{Hash128(), 4, 2});
         }},
        {"negative probe set",
         [](LightProbeData& d) {
             d.m_ProbeSets.push_back(ProbeSetIndex{Hash128(), -1, 1});
         }},
        {"map names no set",
         [](LightProbeData& d) {
             d.m_NonTetrahedralizedProbeSetIndexMap.push_back({Hash128(), 0});
         }},
    };
    for (const Case& c : cases)
    {
        LightProbes* source = MakeLiveObject<LightProbes>();
        // Starts from a copy of the intact data, so cases do not add up.
        source->GetWritableData() = probes->GetData();
        source->GetBakedCoefficients() = probes->GetBakedCoefficients();
        c.damage(source->GetWritableData());
        const std::vector<uint8_t> bytes = WriteStoredObject(*source);
        LightProbes* read = MakeLiveObject<LightProbes>();
        ConsoleCapture console;
        ReadStoredObject<StreamReadTransfer>(*read, bytes);
        EXPECT_NE(std::string::npos, console.Text().find("Light probe data is damaged")) << c.name;
        // One bad index drops the whole set, not just the cell holding it.
        EXPECT_EQ(0, read->GetProbeCount()) << c.name;
        int32_t hint = 0;
        float weights[4], outside;
        SphericalHarmonicsL2 sh;
        read->InterpolateProbes(Vector3f(0.5f, 0.3f, 0.5f), hint, weights, outside, sh, 1.0f);
        EXPECT_EQ(-1, hint) << c.name;
        EXPECT_EQ(0.0f, sh.GetPtr()[0]) << c.name;
        DestroySingleObject(read);
        DestroySingleObject(source);
    }
}
}  // namespace

namespace
{
// The least a renderer must supply; the test needs nothing beyond the probe settings kept by the
// base class.
class ProbeLitRenderer final : public BaseRenderer
{
public:
    ProbeLitRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return PPtr<Vantu::Material>(); }
    void UpdateTransformInfo() override {}
};

TEST_F(CameraLightProbes, RenderersTakeTheirProbeByUsageIndexAndAnchor)
{
    ProbeLitRenderer renderer;
    // Just the first value is set, so finding 7 in out[0] shows that the defaults were taken.
    const float defaults[27] = {7.0f};
    float out[27];
    const AABB inSecondCell{Vector3f(0.5f, -0.3f, 0.5f), Vector3f(1, 1, 1)};

    SetupLightProbeCoefficients(renderer, inSecondCell, defaults, true, probes, 0.0f, out);
    EXPECT_EQ(7.0f, out[0]) << "usage 0 keeps the defaults";

    // With usage 2 the index names a probe directly and the bounds play no part: probe 3 gives 4
    // for coefficient 5.
    renderer.SetLightProbeUsage(2);
    renderer.SetLightProbeIndex(3);
    ASSERT_TRUE(GetLightProbeCoefficients(renderer, probes, inSecondCell, 0.0f, out));
    EXPECT_EQ(ProbeLight(3).GetPtr()[5], out[5]);
    // An index past the five probes still succeeds, but with zero light and not the defaults.
    renderer.SetLightProbeIndex(99);
    ASSERT_TRUE(GetLightProbeCoefficients(renderer, probes, inSecondCell, 0.0f, out));
    EXPECT_EQ(0.0f, out[5]);

    // Blending from the bounds centre keeps the cell found for next time.
    renderer.SetLightProbeUsage(1);
    // With usage 1 the same field holds the cell hint instead, so the 99 left from before is reset
    // to no hint.
    renderer.SetLightProbeIndex(-1);
    ASSERT_TRUE(GetLightProbeCoefficients(renderer, probes, inSecondCell, 0.0f, out));
    EXPECT_EQ(1, renderer.GetLightProbeIndex());
    // An anchor inside the first cell wins over the bounds.
    Vantu::GameObject* anchor = CreateGameObject("anchor", "Transform", nullptr);
    anchor->GetTransform()->SetPosition(Vector3f(0.5f, 0.3f, 0.5f));
    renderer.SetProbeAnchor(PPtr<Transform>(anchor->GetTransform()));
    ASSERT_TRUE(GetLightProbeCoefficients(renderer, probes, inSecondCell, 0.0f, out));
    // The stored hint was cell 1, so reaching 0 shows that the anchor's position was searched, not
    // the bounds.
    EXPECT_EQ(0, renderer.GetLightProbeIndex());
    DestroyObjectHighLevel(anchor);

    SetupLightProbeCoefficients(renderer, inSecondCell, defaults, false, probes, 0.0f, out);
    EXPECT_EQ(7.0f, out[0]) << "not used: the defaults";
    // Without a probe set the call reports failure, leaving the caller to choose the light.
    EXPECT_FALSE(GetLightProbeCoefficients(renderer, nullptr, inSecondCell, 0.0f, out));
}
}  // namespace

namespace
{
TEST_F(CameraLightProbes, HostileCountsAndLongWalksEndQuickly)
{
    // A cell count no input of this size can hold: refused before anything
    // is allocated for it.
    LightProbes* source = MakeLiveObject<LightProbes>();
    source->GetWritableData().m_Tetrahedralization.m_Tetrahedra.push_back(
        probes->GetData().m_Tetrahedralization.m_Tetrahedra[0]);
    std::vector<uint8_t> bytes = WriteStoredObject(*source);
    // The empty name's length, then the cell count.
    int32_t storedCount = 0;
    std::memcpy(&storedCount, bytes.data() + 4, 4);
    // Confirms that the count really sits at byte 4 before it is overwritten; if the stored layout
    // changes, the test stops here.
    ASSERT_EQ(1, storedCount);
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(bytes.data() + 4, &huge, 4);
    LightProbes* read = MakeLiveObject<LightProbes>();
    ReadStoredObject<StreamReadTransfer>(*read, bytes);
    EXPECT_LE(read->GetData().m_Tetrahedralization.m_Tetrahedra.size(), 1u);
    DestroySingleObject(read);
    DestroySingleObject(source);

    // 100,000 cells chained one to the next, the point in none of them: the
    // walk stops after at most one step per cell.
    LightProbeData& data = probes->GetWritableData();
    // Has to be a copy, since the array it comes from is cleared on the next line.
    const Tetrahedron first = data.m_Tetrahedralization.m_Tetrahedra[0];
    data.m_Tetrahedralization.m_Tetrahedra.clear();
    const int count = 100000;
    for (int i = 0; i < count; ++i)
    {
        Tetrahedron cell = first;
        // Each face leads to the next cell and the last cell leads back to the first, so the walk
        // never meets an edge and needs its own step limit to end.
        for (int k = 0; k < 4; ++k)
            cell.neighbors[k] = (i + 1) % count;
        data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
    }
    int32_t hint = 0, steps = 0;
    float weights[4], outside;
    // Called directly because it reports the number of steps. Using up the limit must still leave
    // a hint that is a valid cell index.
    FindProbeTetrahedron(data.m_Tetrahedralization, data.m_Positions.data(), probes->GetProbeCount(),
                         Vector3f(50, 50, 50), hint, weights, outside, steps);
    EXPECT_EQ(count, steps);
    EXPECT_GE(hint, 0);
    EXPECT_LT(hint, count);
}
}  // namespace
