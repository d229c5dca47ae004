/*
 * Tests how passes are sorted and how visible nodes become queue records. SortRenderPasses is held
 * against a std::stable_sort over the keys that KeyOf spells out, first on random scenes and then
 * on small crafted cases. BuildRenderObjectQueues gets SlotRenderer instances through CullResults,
 * and the tests read back the opaque and transparent records. The fixture makes fresh materials
 * and shaders for each test, and its Record gives a neutral record of which tests change only the
 * fields they are about.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderObjectQueues.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// The raw bits of the float, copied with memcpy because reading it through an integer pointer
// would break aliasing rules. For example, -1.0f gives 0xBF800000.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A null object counts as id 0.
int ID(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// The orders written out as lists of keys, negated where the order is
// descending (every key fits a double exactly); a stable sort of those is
// the reference.
std::vector<double> KeyOf(const RenderPassData& p, const RenderObjectData& o, RenderPassSortOrder order)
{
    // Vectors compare entry by entry, so an earlier entry settles the order before a later one is
    // looked at. Both lists below put the object index last as the final tie-break.
    const bool forward = order == kSortForwardOpaque || order == kSortForwardTransparent;
    const uint32_t firstBit = forward ? kForwardFirstPassBit : kVertexLitFirstPassBit;
    // First passes get 0 and so sort ahead of the others.
    const double notFirst = (p.passWord & firstBit) != 0 ? 0 : 1;
    const double pass = double(p.passWord & 0xFF);
    // The vertex-lit orders look at the low 16 bits only, so records that differ just in the high
    // half tie at this step.
    const double lightmap = forward ? double(o.lightmapIndices) : double(o.lightmapIndices & 0xFFFF);
    const double batch = forward ? -double(o.staticBatchKey) : double(o.staticBatchKey);
    // The vertex-lit orders have no shader step.
    const double shader = forward ? ID(reinterpret_cast<const Object*>(o.shader)) : 0;
    const double material = ID(reinterpret_cast<const Object*>(o.material));
    // The field is stored unsigned but compared signed: 0xFFFF counts as -1 and 0x8000 as -32768.
    const double signedOrder = double(int16_t(o.distanceSortOrder));
    const double key = double(o.sortingKey), queue = double(o.queue), index = double(p.objectIndex);
    // The top byte of the distance's bits holds the sign and seven exponent bits, which makes
    // coarse bands. -1 and -1.5 both give 0xBF, so lightmap, batch, shader and material decide
    // between them before the exact distance does, while -4 gives 0xC0 and comes later.
    if (order == kSortForwardOpaque || order == kSortVertexLitOpaque)
        return {key,          queue,
                notFirst,     double(Bits(o.sortDistance) >> 24),
                lightmap,     batch,
                shader,       material,
                pass,         -double(o.sortDistance),
                -signedOrder, index};
    return {key,
            queue,
            double(o.sortDistance),
            signedOrder,
            double(o.materialIndex),
            notFirst,
            lightmap,
            batch,
            shader,
            material,
            pass,
            index};
}

// A renderer with the material slots the test gives it.
class SlotRenderer final : public BaseRenderer
{
public:
    SlotRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return int(slots.size()); }
    // The index is not checked, so it must be below the slot count reported above.
    PPtr<Vantu::Material> GetMaterial(int index) const override { return slots[size_t(index)]; }
    // Offset by 10 so that a subset index cannot be mistaken for the slot index it came from.
    int GetSubsetIndex(int materialIndex) const override { return materialIndex + 10; }
    float GetSortingFudge() const override { return fudge; }
    void UpdateTransformInfo() override {}
    std::vector<Vantu::Material*> slots;
    float fudge = 0.0f;
};

class CameraRenderObjectQueues : public ::testing::Test
{
protected:
    // Runs once, before any test makes materials or shaders.
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
        {
            m_Materials.push_back(MakeLiveObject<Vantu::Material>());
            m_Shaders.push_back(MakeLiveObject<Shader>());
        }
    }
    // The SlotRenderers that refer to these materials are locals of the test bodies, so they are
    // gone by now.
    void TearDown() override
    {
        for (Object* object : m_Materials)
            DestroySingleObject(object);
        for (Object* object : m_Shaders)
            DestroySingleObject(object);
    }
    // Everything not set here is zero, including distance, batch key and distance order, so a test
    // that changes one field knows that the others tie.
    RenderObjectData Record() const
    {
        RenderObjectData record{};
        record.material = m_Materials[0];
        record.shader = m_Shaders[0];
        record.queue = 2000;
        record.subShader = kSubShaderNotChosen;
        record.lightmapIndices = 0xFFFFFFFFu;
        record.sortingKey = 0x80008000u;
        return record;
    }
    std::vector<Vantu::Material*> m_Materials;
    std::vector<Shader*> m_Shaders;
};

std::vector<int32_t> Indices(const std::vector<RenderPassData>& passes)
{
    std::vector<int32_t> out;
    for (const RenderPassData& p : passes)
        out.push_back(p.objectIndex);
    return out;
}
}  // namespace

// Crafted scenes where every key varies over few values, so that every step
// of every order decides somewhere, against the reference sorter.
TEST_F(CameraRenderObjectQueues, EveryOrderMatchesTheReferenceSorter)
{
    // The fixed seed repeats the same scenes on each run, so a failure can be found again by its
    // scene number.
    std::mt19937 random(61);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // -1 is listed twice to make equal distances more frequent, and -1.5 shares its coarse band
    // without being equal.
    const float distances[] = {-1.0f, -1.5f, -4.0f, -300.0f, 0.0f, 2.0f, -1.0f};
    const uint16_t orders[] = {0, 1, 0xFFFF, 0x8000};
    const RenderPassSortOrder sortOrders[] = {kSortForwardOpaque, kSortForwardTransparent, kSortVertexLitOpaque,
                                              kSortVertexLitTransparent};
    for (int scene = 0; scene < 20; ++scene)
    {
        std::vector<RenderObjectData> objects;
        std::vector<RenderPassData> passes;
        for (int i = 0; i < 300; ++i)
        {
            RenderObjectData o = Record();
            // Gives four keys: 0x80008000, 0x80018000, 0x80007FFF and 0x80017FFF, so both halves
            // of the key vary.
            o.sortingKey = 0x80008000u + uint32_t(pick(2)) * 0x10000u - uint32_t(pick(2));
            o.queue = int16_t(pick(2) != 0 ? 2000 : 1999 + pick(3));
            o.sortDistance = distances[pick(7)];
            // Half the records keep all bits set; the others vary the low half over 0 to 2 and the
            // high half over 0 to 1. The high half matters to the forward orders only.
            o.lightmapIndices = pick(2) != 0 ? 0xFFFFFFFFu : uint32_t(pick(3)) | (uint32_t(pick(2)) << 16);
            o.staticBatchKey = pick(3) - 1;
            o.material = m_Materials[size_t(pick(3))];
            o.shader = m_Shaders[size_t(pick(3))];
            o.materialIndex = uint16_t(pick(3));
            o.distanceSortOrder = orders[pick(4)];
            objects.push_back(o);
            const int passCount = 1 + pick(3);
            for (int pass = 0; pass < passCount; ++pass)
            {
                // Both loops' first-pass bits, so that no two entries tie
                // in every order.
                uint32_t word = uint32_t(pick(4));
                if (pass == 0)
                    word |= kForwardFirstPassBit | kVertexLitFirstPassBit;
                passes.push_back({i, word});
            }
        }
        // Without the shuffle the passes would enter in object order, and a missing final
        // tie-break on the index could go unnoticed.
        std::shuffle(passes.begin(), passes.end(), random);
        for (RenderPassSortOrder order : sortOrders)
        {
            std::vector<RenderPassData> ours = passes;
            // Only the passes move. The objects stay in place and are looked up through
            // objectIndex, which must stay inside the array.
            SortRenderPasses(ours.data(), ours.size(), objects.data(), order);
            std::vector<RenderPassData> reference = passes;
            std::stable_sort(reference.begin(), reference.end(),
                             [&](const RenderPassData& a, const RenderPassData& b) {
                                 return KeyOf(a, objects[size_t(a.objectIndex)], order) <
                                        KeyOf(b, objects[size_t(b.objectIndex)], order);
                             });
            ASSERT_EQ(ours.size(), reference.size());
            for (size_t i = 0; i < ours.size(); ++i)
            {
                // Index and pass word together make up the whole entry, so identical entries may
                // trade places without failing the comparison.
                ASSERT_EQ(ours[i].objectIndex, reference[i].objectIndex)
                    << "scene " << scene << " order " << order << " at " << i;
                ASSERT_EQ(ours[i].passWord, reference[i].passWord) << "scene " << scene << " order " << order;
            }
        }
    }
}

TEST_F(CameraRenderObjectQueues, TheOrdersEdgeCases)
{
    // Transparent: the sorting key wins over distance; equal keys draw the
    // farther (smaller distance) first.
    std::vector<RenderObjectData> objects(3, Record());
    objects[0].sortDistance = -100.0f;
    objects[0].sortingKey = 0x80008001u;
    objects[1].sortDistance = -1.0f;
    objects[2].sortDistance = -50.0f;
    std::vector<RenderPassData> passes = {
        {0, kForwardFirstPassBit}, {1, kForwardFirstPassBit}, {2, kForwardFirstPassBit}};
    SortRenderPasses(passes.data(), passes.size(), objects.data(), kSortForwardTransparent);
    // Object 0 is the farthest but its key is one higher, which puts it last; of the other two,
    // -50 sorts before -1.
    EXPECT_EQ(Indices(passes), (std::vector<int32_t>{2, 1, 0}));

    // Distance sorting orders are signed: 0xFFFF (-1) before 0 before 1.
    std::vector<RenderObjectData> ordered(3, Record());
    ordered[0].distanceSortOrder = 1;
    ordered[1].distanceSortOrder = 0xFFFF;
    ordered[2].distanceSortOrder = 0;
    // With no pass bits set and all distances 0, the distance order is what decides.
    passes = {{0, 0}, {1, 0}, {2, 0}};
    SortRenderPasses(passes.data(), passes.size(), ordered.data(), kSortForwardTransparent);
    EXPECT_EQ(Indices(passes), (std::vector<int32_t>{1, 2, 0}));
    // Opaque orders take the larger order first at equal distance.
    SortRenderPasses(passes.data(), passes.size(), ordered.data(), kSortForwardOpaque);
    EXPECT_EQ(Indices(passes), (std::vector<int32_t>{0, 2, 1}));

    // Opaque: every object's first pass before any second pass of the queue,
    // whatever the distances and materials.
    std::vector<RenderObjectData> lit(2, Record());
    lit[0].sortDistance = -1.0f;
    lit[1].sortDistance = -200.0f;
    lit[1].material = m_Materials[1];
    // The distances -1 and -200 fall in bands 0xBF and 0xC3, so object 0 leads within each group,
    // but its second pass still waits for object 1's first.
    passes = {{0, 1}, {1, 1}, {0, kForwardFirstPassBit}, {1, kForwardFirstPassBit}};
    SortRenderPasses(passes.data(), passes.size(), lit.data(), kSortForwardOpaque);
    EXPECT_EQ(passes[0].passWord & kForwardFirstPassBit, kForwardFirstPassBit);
    EXPECT_EQ(passes[1].passWord & kForwardFirstPassBit, kForwardFirstPassBit);
    EXPECT_EQ(Indices(passes), (std::vector<int32_t>{0, 1, 0, 1}));
}

TEST_F(CameraRenderObjectQueues, SlotsPastTheRecordIndexRangeAreNotQueued)
{
    // 70,000 slots: the index is 16 bits wide, so the queue stops at 65,536
    // records and no index wraps to an earlier slot.
    SlotRenderer many;
    // One shared material sends every slot to the same queue, so the check below can take
    // whichever queue is not empty.
    many.slots.assign(70000, m_Materials[0]);
    CullResults results;
    VisibleNode node;
    node.renderer = &many;
    results.visibleNodes.push_back(node);
    Matrix4x4f worldToCamera;
    worldToCamera.SetIdentity();
    const Vector3f position(0, 0, 0);
    // The view holds pointers to these locals, so they have to outlive the build.
    RenderQueueView view = {&worldToCamera, &position, false, nullptr, 0};
    dynamic_array<RenderObjectData> opaque, transparent;
    BuildRenderObjectQueues(results, view, opaque, transparent);
    ASSERT_EQ(opaque.size() + transparent.size(), (size_t)BaseRenderer::kMaxDrawnMaterialSlots);
    const dynamic_array<RenderObjectData>& queue = opaque.empty() ? transparent : opaque;
    // Indices start at 0, so the last of 65,536 records carries 65535.
    EXPECT_EQ(queue.back().materialIndex, 65535);
}

TEST_F(CameraRenderObjectQueues, OneRecordPerVisibleRendererAndSlot)
{
    Vantu::Material* opaqueLast = m_Materials[0];
    Vantu::Material* transparentFirst = m_Materials[1];
    Vantu::Material* queueZero = m_Materials[2];
    // 2500 and 2501 sit on either side of the border between the opaque and the transparent queue.
    opaqueLast->SetCustomRenderQueue(2500);
    transparentFirst->SetCustomRenderQueue(2501);
    queueZero->SetCustomRenderQueue(0);

    SlotRenderer first, shadowsOnly, second;
    first.slots = {opaqueLast, nullptr, transparentFirst};
    shadowsOnly.slots = {opaqueLast};
    // This renderer is visible but must add no record to either queue.
    shadowsOnly.SetCastShadows(3);
    second.slots = {queueZero};
    second.fudge = 2.0f;
    second.SetSortingKey(0x80018000u);
    second.SetLightmapIndex(3, kLightmapBaked);

    CullResults results;
    const Vector3f centers[] = {Vector3f(0, 0, -10), Vector3f(0, 0, -5), Vector3f(3, 4, -12)};
    BaseRenderer* renderers[] = {&first, &shadowsOnly, &second};
    for (int i = 0; i < 3; ++i)
    {
        VisibleNode node;
        node.renderer = renderers[i];
        node.transformInfo.worldAABB.m_Center = centers[i];
        node.transformInfo.transformType = i == 2 ? uint32_t(kOddNegativeScaleTransform) : 0u;
        results.visibleNodes.push_back(node);
    }

    // The camera at (0, 0, 2) looking down -z.
    Matrix4x4f worldToCamera;
    worldToCamera.SetIdentity();
    // Matches the position below: a centre at z -10 ends up at view z -12.
    worldToCamera.Get(2, 3) = -2.0f;
    const Vector3f position(0, 0, 2);
    RenderQueueView view = {&worldToCamera, &position, false, nullptr, 0};
    dynamic_array<RenderObjectData> opaque, transparent;
    // A leftover record from an earlier frame; the exact sizes below hold only if the build
    // empties the arrays first.
    opaque.push_back(RenderObjectData());
    BuildRenderObjectQueues(results, view, opaque, transparent);

    // The first renderer gives two opaque records and a transparent one, the second gives one
    // opaque record: three and one.
    ASSERT_EQ(opaque.size(), 3u);
    ASSERT_EQ(transparent.size(), 1u);
    EXPECT_EQ(opaque[0].material, opaqueLast);
    EXPECT_EQ(opaque[0].queue, 2500);
    EXPECT_EQ(opaque[0].subsetIndex, 10);
    EXPECT_EQ(opaque[0].subShader, kSubShaderNotChosen);
    // The negated squared distance: from z 2 to z -10 is 12, and 12 * 12 = 144. The view depth
    // stays linear and positive.
    EXPECT_FLOAT_EQ(opaque[0].sortDistance, -144.0f);
    EXPECT_FLOAT_EQ(opaque[0].viewDepth, 12.0f);
    // Records point into the visible node list, so that list must not grow or move while they are
    // in use.
    EXPECT_EQ(opaque[0].node, &results.visibleNodes[0]);
    EXPECT_EQ(opaque[0].lightmapIndices, 0xFFFFFFFFu);
    // The empty slot draws the default material.
    EXPECT_EQ(opaque[1].material, Vantu::Material::GetDefault());
    EXPECT_EQ(opaque[1].materialIndex, 1);
    EXPECT_EQ(transparent[0].material, transparentFirst);
    EXPECT_EQ(transparent[0].queue, 2501);
    EXPECT_EQ(transparent[0].materialIndex, 2);
    // Custom queue 0 is 0; the fudge comes off the distance; mirrored bit.
    EXPECT_EQ(opaque[2].queue, 0);
    // The offsets from the camera are 3, 4 and 14, so the squares sum to 221 and the fudge of 2
    // brings the result to -223.
    EXPECT_FLOAT_EQ(opaque[2].sortDistance, -(9.0f + 16.0f + 196.0f) - 2.0f);
    EXPECT_EQ(opaque[2].subShader, kSubShaderNotChosen | kSubShaderMirroredBit);
    EXPECT_EQ(opaque[2].sortingKey, 0x80018000u);
    EXPECT_EQ(opaque[2].lightmapIndices & 0xFFFFu, 3u);

    // View-depth sorting takes the view-space z.
    view.sortByViewDepth = true;
    BuildRenderObjectQueues(results, view, opaque, transparent);
    ASSERT_EQ(opaque.size(), 3u);
    // Linear here, not squared. For the second renderer the sideways offsets 3 and 4 drop out,
    // leaving -14 - 2 = -16.
    EXPECT_FLOAT_EQ(opaque[0].sortDistance, -12.0f);
    EXPECT_FLOAT_EQ(opaque[2].sortDistance, -14.0f - 2.0f);

    struct Mode
    {
        int mode;
        bool orthographic, byDepth;
    };
    // Mode 0 follows the projection, whereas mode 1 gives false even for an orthographic camera
    // and mode 2 gives true even for a perspective one.
    const Mode modes[] = {{0, false, false}, {0, true, true}, {1, true, false}, {2, false, true}};
    for (const Mode& m : modes)
        EXPECT_EQ(SortsByViewDepth(m.mode, m.orthographic), m.byDepth) << m.mode;
}
