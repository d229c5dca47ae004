/*
 * Exercises billboard assets, the manager that groups them, and the renderers that draw them,
 * mostly against recording devices whose draw lists and fence logs the tests inspect. The shared
 * fixture makes assets, materials and renderers and keeps their instance IDs, so teardown can
 * release whatever a test leaves behind. Control usually runs from an asset through a manager
 * reference or a renderer's registration into a group, then through the camera hooks, which pick
 * up edits, and finally through a batch that ends in a flush. The manager, the installed device
 * and the renderers' asset records outlive a single test, so tests put back the shared state they
 * change. Batches follow a fixed order: begin with the group's material, add instances, flush.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/Tests/TextureTestDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Two pi as a float. The expected angles are written as fractions of it, so 0.25 of it is a
// quarter turn.
const float kBillboardTwoPi = 6.2831855f;

// Stands in for the quality settings. faceCamera is the one answer a test can vary; the other
// getters return fixed off values, so they cannot influence a result.
class BillboardTestQuality final : public IQualityOptions
{
public:
    bool GetSoftVegetation() override { return false; }
    int GetShadowResolution() override { return 0; }
    int GetAntiAliasing() override { return 0; }
    bool GetSoftParticles() override { return false; }
    bool GetBillboardsFaceCameraPosition() override { return faceCamera; }
    // Public so that a test can flip it between two camera hooks while the interface stays
    // installed.
    bool faceCamera = false;
};

// Hands out fences like the threaded client and logs what is waited on.
class BillboardFenceDevice : public TextureRecordingDevice
{
public:
    uint32_t InsertCPUFence() override
    {
        // Incremented before it is stored: with the counter at 6 the first fence is 7, the very
        // number GetNextCPUFence announced beforehand.
        inserted.push_back(++m_Fence);
        return m_Fence;
    }
    // Tells the coming fence without using it up, so a number stamped before a draw equals the one
    // inserted after it.
    uint32_t GetNextCPUFence() override { return m_Fence + 1; }
    void WaitOnCPUFence(uint32_t fence) override { waited.push_back(fence); }
    std::vector<uint32_t> inserted;
    std::vector<uint32_t> waited;

private:
    // Starting at 6 makes the first fence 7, which cannot be mistaken for a zero left in an entry
    // that was never stamped.
    uint32_t m_Fence = 6;
};

// Binds position, colour and both texture coordinate sets, each to the source channel of the same
// number. Reset comes first because a default-constructed ChannelAssigns is not relied on to be
// empty.
ChannelAssigns BillboardTestChannels()
{
    ChannelAssigns channels;
    channels.Reset();
    for (int channel : {kShaderChannelVertex, kShaderChannelColor, kShaderChannelTexCoord0, kShaderChannelTexCoord1})
        channels.Bind(uint32_t(channel), channel);
    return channels;
}

// Picks one vertex out of a recorded draw's raw bytes. The index counts vertices, not bytes, and
// must lie inside the recorded buffer, since nothing is checked here. Copying avoids reading the
// struct through a byte pointer that need not be aligned for it.
BillboardInstanceVertex ReadBillboardVertex(const std::vector<uint8_t>& bytes, size_t index)
{
    BillboardInstanceVertex vertex;
    std::memcpy(&vertex, bytes.data() + index * sizeof(vertex), sizeof(vertex));
    return vertex;
}

// Fixture for the tests that need the engine's classes and the global manager. It stores instance
// IDs rather than pointers, because a test may destroy an object itself and a stale ID can still
// be looked up.
class RenderersBillboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        // A fatal assertion, since Manager() dereferences this pointer without a check.
        ASSERT_NE(nullptr, BillboardBatchManager::Get());
    }
    void TearDown() override
    {
        // Cleanup goes from users to what they use: game objects with their renderers, then the
        // pending renderer list, then the fixture's own references, and the assets and materials
        // last. An ID whose object is already gone resolves to null and is skipped.
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        Renderer::ProcessPendingRenderers();
        // An ID is listed once per Reference call, so an asset referenced twice is also released
        // twice.
        for (int32_t id : m_References)
            Manager().Release(id);
        for (int id : m_Assets)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        // One more hook after the renderers are gone lets their static asset records be dropped,
        // so they do not carry over into the next test.
        BillboardRenderer::OnCameraWillRender();
    }
    static BillboardBatchManager& Manager() { return *BillboardBatchManager::Get(); }
    // Makes a material with no shader that is destroyed in TearDown. The tint decides grouping:
    // materials of equal tint hash alike and let their assets share a group, while a different
    // tint forces a separate one.
    Vantu::Material* MakeMaterial(float tint = 0.0f)
    {
        Vantu::Material* material = Vantu::Material::CreateMaterial(nullptr, 0);
        // A tint of exactly 0 means no _Color entry is written at all, which is not the same as
        // storing a zero colour.
        if (tint != 0.0f)
            material->GetSavedProperties().colors[FastPropertyName::Intern("_Color")] = Vector4f(tint, 0, 0, 1);
        m_Assets.push_back(material->GetInstanceID());
        return material;
    }
    // An asset of `images` views and an outline of `vertices` corners drawn
    // as a fan of `indices` indices.
    BillboardAsset* MakeAsset(int images, int vertices = 4, int indices = 6, Vantu::Material* material = nullptr,
                              const char* name = "Oak")
    {
        // The class ID is passed explicitly, so the static_cast matches the type that Produce was
        // asked for.
        BillboardAsset* asset = static_cast<BillboardAsset*>(
            Object::Produce(ClassID(BillboardAsset), 0, kMemRenderer, kCreateObjectDefault));
        asset->SetName(name);
        BillboardData& data = asset->GetWritableData();
        data.width = 2.0f;
        data.bottom = 0.5f;
        data.height = 4.0f;
        for (int i = 0; i < images; ++i)
        {
            // Image i starts at x = 0.1 * i, so image 1 is recognisable by 0.1 in a group's
            // material. The flags alternate with it: odd images are rotated, even ones are not.
            data.imageTexCoords.push_back(BillboardRect(Vector4f(0.1f * float(i), 0.2f, 0.25f, 0.5f)));
            data.rotated.push_back(uint8_t(i % 2));
        }
        // Corner v lies at (v, v / 2), so a copied vertex reveals which corner it came from;
        // corner 3 is (3, 1.5).
        for (int v = 0; v < vertices; ++v)
            data.vertices.push_back(BillboardVertex(Vector2f(float(v), float(v) * 0.5f)));
        // Builds triangles around corner 0. With 4 corners and 6 indices, i = 0..5 gives 0, 1, 2,
        // 0, 2, 3. The modulo keeps longer lists inside the outline, and the test for zero
        // vertices avoids a division by zero.
        for (int i = 0; i < indices; ++i)
            data.indices.push_back(uint16_t(vertices > 0 ? (i % 3 == 0 ? 0 : (i / 3 + i % 3) % vertices) : 0));
        // Without a given material the asset gets one of its own. Such untinted materials still
        // hash alike, so assets made with the defaults can share a group.
        data.material = material != nullptr ? material : MakeMaterial();
        m_Assets.push_back(asset->GetInstanceID());
        return asset;
    }
    // Takes a manager reference directly, without a renderer, and records it for TearDown.
    void Reference(const BillboardAsset* asset)
    {
        Manager().AddReference(asset->GetInstanceID());
        m_References.push_back(asset->GetInstanceID());
    }
    void Unreference(const BillboardAsset* asset)
    {
        Manager().Release(asset->GetInstanceID());
        // Removes one matching record, so an asset referenced twice stays listed once. The asset
        // must have been passed to Reference before: erasing at end() is undefined.
        m_References.erase(std::find(m_References.begin(), m_References.end(), asset->GetInstanceID()));
    }
    // Runs both per-camera hooks for an identity camera. The manager goes first, so that group
    // materials and meshes are refreshed before the renderers' hook runs. The default mask has
    // every layer bit set.
    static void RunCameraHooks(uint32_t cullingMask = 0xFFFFFFFFu)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        Manager().OnCameraWillRender(cullingMask, identity);
        BillboardRenderer::OnCameraWillRender();
    }
    // Adds a billboard renderer through a game object, which owns it; the returned reference is
    // valid until that object is destroyed. A null asset is allowed and gives a renderer with
    // nothing to draw.
    BillboardRenderer& MakeRenderer(BillboardAsset* asset)
    {
        Vantu::GameObject* object = CreateGameObject("Billboard", "Transform", "BillboardRenderer", nullptr);
        m_Objects.push_back(object->GetInstanceID());
        BillboardRenderer& renderer =
            *static_cast<BillboardRenderer*>(object->GetComponentExactClassID(ClassID(BillboardRenderer)));
        // The asset is set before the pending renderers are processed, so the renderer enters the
        // scene already knowing what to register.
        renderer.SetBillboard(PPtr<BillboardAsset>(asset));
        Renderer::ProcessPendingRenderers();
        return renderer;
    }
    std::vector<int> m_Objects;
    std::vector<int> m_Assets;
    std::vector<int32_t> m_References;
};

// ---- the asset's stored form ----

// Swaps the byte runs of the given widths in place, one after another.
void SwapRuns(std::vector<uint8_t>& bytes, size_t& at, size_t width, size_t count)
{
    // Leaves `at` just past the last run, so calls can be chained: width 4 and count 2 move it by
    // 8 bytes. Bytes that have no order, such as characters and flags, are skipped by the caller.
    for (size_t i = 0; i < count; ++i, at += width)
        std::reverse(bytes.begin() + long(at), bytes.begin() + long(at + width));
}

// Pins the stored layout byte by byte, then builds the opposite byte order by hand and reads that
// through the swapping reader.
TEST_F(RenderersBillboard, TheStreamPadsTheFlagsAndIndicesAndTheSwappedStreamReadsAlike)
{
    BillboardAsset* asset = MakeAsset(5, 0, 3);
    asset->SetName("ab");
    // MakeAsset has already filled in 3 indices, so the array is replaced by an empty one before
    // 7, 8 and 9 go in.
    asset->GetWritableData().indices = dynamic_array<uint16_t>(kMemTempAlloc);
    for (uint16_t index : {7, 8, 9})
        asset->GetWritableData().indices.push_back(index);
    asset->GetWritableData().material = PPtr<Vantu::Material>();
    std::vector<uint8_t> bytes = SerializeWrite(*asset);
    // Name (4 + 2, padded to 8), three floats, five rectangles, five flags
    // and three zero bytes, no vertices, three indices and two zero bytes,
    // the material reference.
    ASSERT_EQ(144u, bytes.size());
    // The offsets follow from the layout: the flags start at 108, so five of them end at 113 and
    // padding runs to 116. The indices start at 124, so three of them end at 130 and padding runs
    // to 132.
    for (size_t at : {113u, 114u, 115u, 130u, 131u})
        EXPECT_EQ(0, bytes[at]) << at;
    uint16_t index = 0;
    // 124 is 116 plus two counts of 4 bytes: the vertex count, which is 0, and the index count.
    std::memcpy(&index, bytes.data() + 124, 2);
    EXPECT_EQ(7, index);

    // The targets start empty, so whatever is compared afterwards came from the stream.
    BillboardAsset* read = MakeAsset(0, 0, 0);
    SerializeRead<StreamReadTransfer>(*read, bytes);
    EXPECT_EQ(5u, read->GetData().imageTexCoords.size());
    // Flag 3 is 1, as 3 is odd, so a reader that left the flags at zero would not pass.
    EXPECT_EQ(asset->GetData().rotated[3], read->GetData().rotated[3]);
    EXPECT_EQ(9, read->GetData().indices[2]);

    std::vector<uint8_t> swapped = bytes;
    size_t at = 0;
    SwapRuns(swapped, at, 4, 1);
    // Jumps over the name's two characters and their padding, which are single bytes and keep
    // their order.
    at = 8;
    // Three floats, the rectangle count, twenty rectangle floats and the flag count make 25 values
    // of 4 bytes, taking the position from 8 to 108.
    SwapRuns(swapped, at, 4, 3 + 1 + 5 * 4 + 1);
    // Steps over the five flags and their three padding bytes, from 108 to 116.
    at += 8;
    SwapRuns(swapped, at, 4, 2);
    SwapRuns(swapped, at, 2, 3);
    at += 2;
    // The material reference is a 4-byte field followed by an 8-byte one, so the two are swapped
    // at different widths.
    SwapRuns(swapped, at, 4, 1);
    SwapRuns(swapped, at, 8, 1);
    // Checks the walk itself: if the position did not end at 144, some field would have been
    // swapped at the wrong place and the comparison below would mean nothing.
    ASSERT_EQ(bytes.size(), at);
    BillboardAsset* swappedRead = MakeAsset(0, 0, 0);
    SerializeRead<SwappedReadTransfer>(*swappedRead, swapped);
    const BillboardData& a = asset->GetData();
    const BillboardData& b = swappedRead->GetData();
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    ASSERT_EQ(a.imageTexCoords.size(), b.imageTexCoords.size());
    EXPECT_EQ(a.imageTexCoords[4].x, b.imageTexCoords[4].x);
    EXPECT_EQ(a.imageTexCoords[4].w, b.imageTexCoords[4].w);
    EXPECT_EQ(std::vector<uint8_t>(a.rotated.begin(), a.rotated.end()),
              std::vector<uint8_t>(b.rotated.begin(), b.rotated.end()));
    EXPECT_EQ(std::vector<uint16_t>({7, 8, 9}), std::vector<uint16_t>(b.indices.begin(), b.indices.end()));
}

TEST_F(RenderersBillboard, AStreamClaimingMoreRectanglesThanItHoldsReadsNone)
{
    // The default name "Oak" fixes where the rectangle count lies: 8 bytes of name and 12 bytes of
    // floats put it at offset 20.
    BillboardAsset* asset = MakeAsset(2, 4, 6);
    std::vector<uint8_t> bytes = SerializeWrite(*asset);
    // The rectangle count sits after the name (4 + 3, padded to 8) and the floats.
    const uint32_t claimed = 0x10000000u;
    // At 16 bytes a rectangle, 0x10000000 of them come to 2^32 bytes, which is 0 in 32-bit
    // arithmetic. A size check done in 32 bits would therefore let the count through.
    std::memcpy(bytes.data() + 20, &claimed, 4);
    BillboardAsset* read = MakeAsset(0, 0, 0);
    SerializeRead<StreamReadTransfer>(*read, bytes);
    // The bound is the two rectangles really stored; any result up to that passes, and what
    // matters is that the claimed count is not taken over.
    EXPECT_LE(read->GetData().imageTexCoords.size(), 2u);
}

// Covers two sources of non-finite bounds: sizes that are stored that way, and finite sizes that
// overflow in the arithmetic.
TEST_F(RenderersBillboard, NonFiniteStoredSizesAreReadAsZeroAndBoxesStayFinite)
{
    BillboardAsset* asset = MakeAsset(1);
    asset->GetWritableData().width = NAN;
    asset->GetWritableData().bottom = -INFINITY;
    asset->GetWritableData().height = INFINITY;
    BillboardAsset* read = MakeAsset(0, 0, 0);
    SerializeRead<StreamReadTransfer>(*read, SerializeWrite(*asset));
    EXPECT_EQ(0.0f, read->GetData().width);
    EXPECT_EQ(0.0f, read->GetData().bottom);
    EXPECT_EQ(0.0f, read->GetData().height);

    // Finite sizes whose box overflows once scaled: still a finite box.
    BillboardData& data = asset->GetWritableData();
    // Each size fits below the float maximum of about 3.4e38, but the box centre, bottom plus half
    // the height, would be 4.5e38. The local box is therefore at risk even before the scale of
    // 1e10 is applied.
    data.width = 3e38f;
    data.bottom = 3e38f;
    data.height = 3e38f;
    BillboardRenderer& renderer = MakeRenderer(asset);
    renderer.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(1e10f, 1e10f, 1e10f));
    // Both marks are set by hand and the update is called directly, so the boxes are computed here
    // and not at some later frame.
    renderer.SetTransformDirty();
    renderer.SetDirty();
    renderer.UpdateTransformInfo();
    const TransformInfo& info = renderer.GetTransformInfo();
    for (const AABB* box : {&info.localAABB, &info.worldAABB})
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_TRUE(std::isfinite(box->m_Center[axis])) << axis;
            EXPECT_TRUE(std::isfinite(box->m_Extent[axis])) << axis;
        }
}

// ---- grouping ----

TEST_F(RenderersBillboard, AssetsFillGroupsByMemberAndImageLimits)
{
    // For asset i of a row, groups[i] is the number of its expected group and slots[i] its place
    // in that group. The rows probe two limits, 4 members and 32 images: 20 + 20 = 40 needs a
    // second group, whereas 12 + 20 = 32 just fits and pushes the next asset out although slots
    // are left.
    struct Case
    {
        const char* name;
        std::vector<int> images;
        std::vector<int> groups;
        std::vector<int> slots;
    } cases[] = {
        {"five one-image assets", {1, 1, 1, 1, 1}, {0, 0, 0, 0, 1}, {0, 1, 2, 3, 0}},
        {"20 and 20 images", {20, 20}, {0, 1}, {0, 0}},
        {"32 images alone", {32, 1}, {0, 1}, {0, 0}},
        {"12 and 20 share", {12, 20, 1}, {0, 0, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        std::vector<BillboardAsset*> assets;
        for (int images : c.images)
        {
            assets.push_back(MakeAsset(images));
            Reference(assets.back());
        }
        // Group pointers have no useful order, so groups are numbered by first appearance, which
        // is what the table's numbers mean.
        std::vector<const BillboardBatchGroup*> seen;
        for (size_t i = 0; i < assets.size(); ++i)
        {
            const BillboardBatchEntry* entry = Manager().FindEntry(assets[i]->GetInstanceID());
            ASSERT_NE(nullptr, entry) << c.name;
            ASSERT_NE(nullptr, entry->group) << c.name;
            auto found = std::find(seen.begin(), seen.end(), entry->group);
            if (found == seen.end())
                found = seen.insert(seen.end(), entry->group);
            EXPECT_EQ(c.groups[i], int(found - seen.begin())) << c.name << " asset " << i;
            // The member array must point back at the very same entry, not at a copy of it.
            EXPECT_EQ(entry, entry->group->members[size_t(c.slots[i])]) << c.name << " asset " << i;
        }
        // Releasing the row's assets must leave no group behind. That also gives the next row a
        // fresh start, since half-filled groups would shift its numbers.
        for (BillboardAsset* asset : assets)
            Unreference(asset);
        EXPECT_TRUE(Manager().GetGroups().empty()) << c.name;
    }
}

// The slot an asset gets is baked into its mesh, so the test follows a slot through release and
// reuse and then looks for its number in the vertices.
TEST_F(RenderersBillboard, AFreedSlotIsTakenAgainAndTheMeshCarriesItsSlot)
{
    BillboardAsset* a = MakeAsset(1);
    BillboardAsset* b = MakeAsset(1);
    BillboardAsset* c = MakeAsset(1);
    Reference(a);
    Reference(b);
    Reference(c);
    // The three assets hold slots 0, 1 and 2. Releasing the middle one leaves a hole; the third
    // member is not moved down, as its mesh already carries slot 2.
    Unreference(b);
    const BillboardBatchGroup* group = Manager().FindEntry(a->GetInstanceID())->group;
    EXPECT_EQ(nullptr, group->members[1]);
    BillboardAsset* d = MakeAsset(1);
    Reference(d);
    const BillboardBatchEntry* entry = Manager().FindEntry(d->GetInstanceID());
    EXPECT_EQ(group, entry->group);
    EXPECT_EQ(entry, group->members[1]);
    ASSERT_NE(nullptr, entry->mesh);
    EXPECT_EQ(61, entry->mesh->GetHideFlags());
    EXPECT_EQ(29u, entry->mesh->GetAvailableChannels());
    StrideIterator<ColorRGBA32> colors = entry->mesh->GetChannelIteratorColorRGBA32();
    // The slot number travels in the colour's alpha: slot 1 gives alpha 1, with red left at 0.
    EXPECT_EQ(1, colors[0].a);
    EXPECT_EQ(0, colors[0].r);
    StrideIterator<Vector2f> outline = entry->mesh->GetChannelIteratorVector2f(kShaderChannelTexCoord0);
    EXPECT_EQ(3.0f, outline[3].x);
    EXPECT_EQ(1.5f, outline[3].y);
    // A second reference changes nothing; the entry lasts until the last one goes.
    Reference(d);
    Unreference(d);
    EXPECT_EQ(entry, Manager().FindEntry(d->GetInstanceID()));
}

TEST_F(RenderersBillboard, TheFaceCameraFlagSwitchesEveryGroupsKeywordAtTheNextHook)
{
    // Declared before the scope that installs it, so it is destroyed after the scope has ended and
    // the interface never points at a dead object.
    BillboardTestQuality quality;
    ScopedModuleInterface<IQualityOptions> scope(&quality);
    BillboardAsset* first = MakeAsset(1);
    // The differing tint puts the second asset into a group of its own, so the keyword has to
    // reach more than one group.
    BillboardAsset* second = MakeAsset(1, 4, 6, MakeMaterial(0.5f));
    Reference(first);
    Reference(second);
    RunCameraHooks();
    ASSERT_EQ(2u, Manager().GetGroups().size());
    for (BillboardAsset* asset : {first, second})
    {
        Vantu::Material* material = Manager().GetRendererMaterial(asset->GetInstanceID());
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(61, material->GetHideFlags());
        EXPECT_STREQ("BillboardBatchManager Material", material->GetName());
        EXPECT_EQ(std::string::npos, material->GetShaderKeywordsString().find("BILLBOARD_FACE_EYE_POSITION"));
    }
    // Changing the setting alone does nothing yet; the materials follow when the hook below reads
    // it.
    quality.faceCamera = true;
    RunCameraHooks();
    for (BillboardAsset* asset : {first, second})
    {
        // A group has two materials, one for renderers and one for trees, and the keyword must be
        // on both.
        for (Vantu::Material* material :
             {Manager().GetRendererMaterial(asset->GetInstanceID()), Manager().GetTreeMaterial(asset->GetInstanceID())})
        {
            ASSERT_NE(nullptr, material);
            EXPECT_NE(std::string::npos, material->GetShaderKeywordsString().find("BILLBOARD_FACE_EYE_POSITION"));
        }
    }
}

// One material serves the whole group, so each member's values are stored under names that end in
// its slot, or in its image's number within the group.
TEST_F(RenderersBillboard, TheGroupMaterialCarriesEachMembersTreeProperties)
{
    BillboardAsset* first = MakeAsset(2);
    BillboardAsset* second = MakeAsset(3);
    Reference(first);
    Reference(second);
    Vantu::Material* material = Manager().GetRendererMaterial(first->GetInstanceID());
    ASSERT_NE(nullptr, material);
    const auto& colors = material->GetSavedProperties().colors;
    // Slot 1 belongs to the second asset. x is its 3 images, y the inverse of the angle one image
    // covers, 1 / (2 pi / 3) or about 0.477, and z its first image's number in the group, 2,
    // because the first asset holds images 0 and 1.
    const Vector4f info1 = colors.at(FastPropertyName::Intern("_TreeInfo1"));
    EXPECT_EQ(3.0f, info1.x);
    EXPECT_FLOAT_EQ(1.0f / (kBillboardTwoPi / 3.0f), info1.y);
    EXPECT_EQ(2.0f, info1.z);
    // The order is width, height, bottom: 2, 4 and 0.5 from MakeAsset.
    const Vector4f size0 = colors.at(FastPropertyName::Intern("_TreeSize0"));
    EXPECT_EQ(Vector4f(2.0f, 4.0f, 0.5f, 0.0f), size0);
    // Image 1 of the first member is rotated: its size is negated. Image 0 of
    // the second member is number 2 of the group.
    EXPECT_EQ(Vector4f(0.1f, 0.2f, -0.25f, -0.5f), colors.at(FastPropertyName::Intern("_ImageTexCoords1")));
    EXPECT_EQ(Vector4f(0.0f, 0.2f, 0.25f, 0.5f), colors.at(FastPropertyName::Intern("_ImageTexCoords2")));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), colors.at(FastPropertyName::Intern("_InstanceData")));
    // Members share the renderer material, while the tree material is a separate object even for
    // the same asset.
    EXPECT_EQ(material, Manager().GetRendererMaterial(second->GetInstanceID()));
    EXPECT_NE(material, Manager().GetTreeMaterial(second->GetInstanceID()));
}

// ---- hashes and edits ----

TEST_F(RenderersBillboard, MaterialsDifferingOnlyInPerBillboardPropertiesHashAlike)
{
    Vantu::Material* plain = MakeMaterial(0.25f);
    Vantu::Material* placed = MakeMaterial(0.25f);
    placed->GetSavedProperties().colors[FastPropertyName::Intern("_TreeInfo2")] = Vector4f(3, 1, 2, 0);
    placed->GetSavedProperties().colors[FastPropertyName::Intern("_ImageTexCoords31")] = Vector4f(1, 1, 1, 1);
    // The same names are stored as zero, so the two materials differ in these values alone and not
    // in which properties they have.
    plain->GetSavedProperties().colors[FastPropertyName::Intern("_TreeInfo2")] = Vector4f(0, 0, 0, 0);
    plain->GetSavedProperties().colors[FastPropertyName::Intern("_ImageTexCoords31")] = Vector4f(0, 0, 0, 0);
    // Compared before any billboard hash is taken, because that hash overwrites the values in
    // which the two materials differ.
    EXPECT_NE(plain->ComputeCRC(), placed->ComputeCRC());
    EXPECT_EQ(BillboardBatchManager::ComputeBillboardMaterialHash(plain),
              BillboardBatchManager::ComputeBillboardMaterialHash(placed));
    // The asset's own material is changed by the hash.
    EXPECT_EQ(Vector4f(0, 0, 0, 0), placed->GetSavedProperties().colors[FastPropertyName::Intern("_TreeInfo2")]);
    EXPECT_NE(BillboardBatchManager::ComputeBillboardMaterialHash(plain),
              BillboardBatchManager::ComputeBillboardMaterialHash(MakeMaterial(0.5f)));
    // No material hashes to 0 instead of being dereferenced.
    EXPECT_EQ(0u, BillboardBatchManager::ComputeBillboardMaterialHash(nullptr));
}

// The two kinds of edit cost differently. Image rectangles live in the material, which is updated
// in place; outlines live in the mesh and in data a pending batch may still read, so replacing
// them has to wait.
TEST_F(RenderersBillboard, AnImageEditRebuildsTheMaterialAndAMeshEditTheMeshAfterItsFence)
{
    BillboardFenceDevice device;
    ScopedTextureDevice scope(device);
    BillboardAsset* asset = MakeAsset(1);
    // The second member shows that a batch concerns its whole group: it is never added as an
    // instance, yet it is stamped with the fence.
    BillboardAsset* other = MakeAsset(1);
    Reference(asset);
    Reference(other);
    const BillboardBatchEntry* entry = Manager().FindEntry(asset->GetInstanceID());
    Mesh* mesh = entry->mesh;
    Vantu::Material* material = Manager().GetRendererMaterial(asset->GetInstanceID());
    const int32_t rect0 = FastPropertyName::Intern("_ImageTexCoords0");

    // An image-only edit: the mesh and the material both keep their addresses, the new x of 0.75
    // appears in the material, and no fence is waited on.
    asset->GetWritableData().imageTexCoords[0].x = 0.75f;
    RunCameraHooks();
    EXPECT_EQ(mesh, entry->mesh);
    EXPECT_EQ(material, Manager().GetRendererMaterial(asset->GetInstanceID()));
    EXPECT_EQ(0.75f, material->GetSavedProperties().colors.at(rect0).x);
    EXPECT_TRUE(device.waited.empty());

    // A batch stamps fence 7 into both members before its draw and inserts
    // it after.
    ChannelAssigns channels = BillboardTestChannels();
    ASSERT_TRUE(Manager().BeginBatch(material, channels));
    Manager().AddInstance(asset->GetInstanceID(), Vector3f(0, 0, 0), 1, 1, 0, 0);
    Manager().FlushBatch();
    EXPECT_EQ(std::vector<uint32_t>{7}, device.inserted);
    EXPECT_EQ(7u, entry->renderFence);
    EXPECT_EQ(7u, Manager().FindEntry(other->GetInstanceID())->renderFence);

    // An outline edit after a draw: the manager must wait for fence 7 before it touches the mesh
    // or its copy of the data.
    asset->GetWritableData().vertices[2] = BillboardVertex(Vector2f(9, 9));
    RunCameraHooks();
    EXPECT_EQ(std::vector<uint32_t>{7}, device.waited);
    ASSERT_NE(nullptr, entry->mesh);
    EXPECT_EQ(9.0f, entry->mesh->GetChannelIteratorVector2f(kShaderChannelTexCoord0)[2].x);
    // The entry keeps its own copy of the asset's data; the edit reaches it through the hook, not
    // at the moment it is written.
    EXPECT_EQ(9.0f, entry->data.vertices[2].x);

    // Leaving the group waits on the other member's fence.
    Unreference(other);
    EXPECT_EQ(std::vector<uint32_t>({7, 7}), device.waited);
}

// The manager keys entries by instance ID, so an entry can outlive its asset. It stays because the
// reference is still held, but it gives up its place, and the emptied group goes with it.
TEST_F(RenderersBillboard, AGoneAssetLeavesItsGroupButKeepsItsEntry)
{
    BillboardAsset* asset = MakeAsset(1);
    Reference(asset);
    // Read before the asset is destroyed, since the pointer may not be used afterwards. The ID
    // remains valid for lookups and for the release in TearDown.
    const int32_t id = asset->GetInstanceID();
    DestroySingleObject(asset);
    RunCameraHooks();
    const BillboardBatchEntry* entry = Manager().FindEntry(id);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(nullptr, entry->group);
    EXPECT_EQ(nullptr, Manager().GetRendererMaterial(id));
    EXPECT_TRUE(Manager().GetGroups().empty());
}

// ---- camera properties ----

TEST_F(RenderersBillboard, CameraPropertiesForALevelCameraAndOneLookingStraightDown)
{
    // The rows agree with each other: the tangent is (-normal.z, 0, normal.x), and the angle is
    // that of (normal.x, normal.z) counted from 0 to two pi. For "turned" the normal (-1, 0, 0)
    // gives half a turn. Looking straight down leaves no horizontal view direction, yet a unit
    // frame is still expected: the level one reversed, with the angle half a turn further on.
    struct Case
    {
        const char* name;
        Vector3f euler;
        Vector3f tangent;
        Vector3f normal;
        float angle;
    } cases[] = {
        {"level", Vector3f(0, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1), kBillboardTwoPi * 0.25f},
        {"turned", Vector3f(0, -1.5707964f, 0), Vector3f(0, 0, -1), Vector3f(-1, 0, 0), kBillboardTwoPi * 0.5f},
        {"straight down", Vector3f(1.5707964f, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1), kBillboardTwoPi * 0.75f},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f cameraToWorld;
        // The camera's position is deliberately not zero; the expected values depend on its
        // rotation alone.
        cameraToWorld.SetTRS(Vector3f(3, 4, 5), EulerToQuaternion(c.euler), Vector3f(1, 1, 1));
        // This mask has just bit 31 set, so the manager skips its asset refresh but still computes
        // the camera properties.
        Manager().OnCameraWillRender(0x80000000u, cameraToWorld);
        const MaterialPropertyBlock& block = Manager().GetCameraProperties();
        const float* tangent = block.GetVector(FastPropertyName::Intern("_BillboardTangent"));
        const float* normal = block.GetVector(FastPropertyName::Intern("_BillboardNormal"));
        const float* angle = block.GetFloat(FastPropertyName::Intern("_CameraXZAngle"));
        ASSERT_TRUE(tangent != nullptr && normal != nullptr && angle != nullptr) << c.name;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(c.tangent[i], tangent[i], 1e-5f) << c.name << " " << i;
            EXPECT_NEAR(c.normal[i], normal[i], 1e-5f) << c.name << " " << i;
        }
        EXPECT_EQ(0.0f, tangent[3]);
        EXPECT_NEAR(c.angle, *angle, 1e-5f) << c.name;
        EXPECT_NE(0u, block.GetHash());
    }
}

// The asset refresh depends on the culling mask, the camera properties do not. One further layer
// bit is enough to bring the refresh back.
TEST_F(RenderersBillboard, ACameraOfLayer31AloneSkipsTheRefresh)
{
    BillboardAsset* asset = MakeAsset(1);
    Reference(asset);
    const BillboardBatchEntry* entry = Manager().FindEntry(asset->GetInstanceID());
    Mesh* mesh = entry->mesh;
    // An edit left waiting: the first hook must leave the mesh alone, and the second must carry
    // the new corner into the entry's data.
    asset->GetWritableData().vertices[1] = BillboardVertex(Vector2f(5, 5));
    RunCameraHooks(0x80000000u);
    EXPECT_EQ(mesh, entry->mesh);
    EXPECT_NE(nullptr, Manager().GetCameraProperties().GetFloat(FastPropertyName::Intern("_CameraXZAngle")));
    RunCameraHooks(0x80000001u);
    EXPECT_EQ(5.0f, entry->data.vertices[1].x);
}

// ---- refused assets ----

TEST_F(RenderersBillboard, RefusedAssetsDrawNothingAndAreReportedOnce)
{
    // Each row breaks one rule. Index 4 with 4 vertices is the first one out of range, and 33
    // images is one more than a group can hold. A badIndex of 0 means the indices are left as
    // MakeAsset built them.
    struct Case
    {
        const char* name;
        int images, vertices, indices, rotated;
        uint16_t badIndex;
        const char* message;
    } cases[] = {
        {"missing rotated flags", 3, 4, 6, 2, 0,
         "Billboard 'Elm' cannot be drawn: it has fewer rotated flags than images."},
        {"an index past the outline", 1, 4, 6, 1, 4,
         "Billboard 'Elm' cannot be drawn: an index lies past its vertices."},
        {"seven indices", 1, 4, 7, 1, 0, "Billboard 'Elm' cannot be drawn: its index count is not a multiple of 3."},
        {"33 images", 33, 4, 6, 33, 0, "Tree 'Elm' have too many billboard images (max 32)."},
    };
    for (const Case& c : cases)
    {
        BillboardAsset* asset = MakeAsset(c.images, c.vertices, c.indices, nullptr, "Elm");
        // Sets the flag count apart from the image count: the first row ends up with 2 flags for 3
        // images, the others with matching numbers.
        asset->GetWritableData().rotated.ResizeFilled(size_t(c.rotated), 0);
        if (c.badIndex != 0)
            asset->GetWritableData().indices[1] = c.badIndex;
        // Capturing starts before the reference is taken, so a report counts whether it is made
        // there or at a hook.
        ConsoleCapture console;
        Reference(asset);
        RunCameraHooks();
        // A second hook over the unchanged asset would print the message again if the refusal were
        // not remembered.
        RunCameraHooks();
        const BillboardBatchEntry* entry = Manager().FindEntry(asset->GetInstanceID());
        ASSERT_NE(nullptr, entry) << c.name;
        EXPECT_EQ(nullptr, entry->group) << c.name;
        EXPECT_EQ(nullptr, Manager().GetRendererMaterial(asset->GetInstanceID())) << c.name;
        EXPECT_EQ(nullptr, Manager().GetMesh(asset->GetInstanceID())) << c.name;
        const std::string text = console.Text();
        const size_t first = text.find(c.message);
        EXPECT_NE(std::string::npos, first) << c.name << ": " << text;
        // Searches on from just behind the first match. If there was no match, first + 1 wraps
        // round to 0 and this search finds nothing either, so just the expectation above fails.
        EXPECT_EQ(std::string::npos, text.find(c.message, first + 1)) << c.name << ": " << text;
        Unreference(asset);
    }
}

// An asset that is merely incomplete is treated differently from a broken one: it waits without a
// group and without a message.
TEST_F(RenderersBillboard, AnAssetWithoutImagesOrMaterialIsKeptUnplacedSilently)
{
    BillboardAsset* noImages = MakeAsset(0);
    BillboardAsset* noMaterial = MakeAsset(1);
    noMaterial->GetWritableData().material = PPtr<Vantu::Material>();
    ConsoleCapture console;
    Reference(noImages);
    Reference(noMaterial);
    RunCameraHooks();
    EXPECT_EQ(nullptr, Manager().FindEntry(noImages->GetInstanceID())->group);
    EXPECT_EQ(nullptr, Manager().FindEntry(noMaterial->GetInstanceID())->group);
    EXPECT_EQ("", console.Text());
    // Mended later, the asset is placed at the next hook.
    noMaterial->GetWritableData().material = MakeMaterial();
    RunCameraHooks();
    // No new reference was taken; the hook looks at unplaced entries again and finds the material.
    EXPECT_NE(nullptr, Manager().FindEntry(noMaterial->GetInstanceID())->group);
}

// ---- batch drawing ----

TEST(RenderersBillboardGeometry, InstancesCopyTheirMembersOutlineWithOffsetIndices)
{
    // Two outlines of different size, 4 corners with 6 indices and 5 corners with 9, so that a
    // wrong stride or vertex offset shows up in the results.
    BillboardData quad(kMemTempAlloc);
    for (int v = 0; v < 4; ++v)
        quad.vertices.push_back(BillboardVertex(Vector2f(float(v), -float(v))));
    for (uint16_t i : {0, 1, 2, 2, 3, 0})
        quad.indices.push_back(i);
    BillboardData fan(kMemTempAlloc);
    for (int v = 0; v < 5; ++v)
        fan.vertices.push_back(BillboardVertex(Vector2f(0.5f * float(v), 1.0f)));
    for (uint16_t i : {0, 1, 2, 0, 2, 3, 0, 3, 4})
        fan.indices.push_back(i);
    // Records are looked up by slot. Slots 1 and 2 are empty and no instance names them; the fan
    // sits in slot 3.
    const void* records[4] = {&quad, nullptr, nullptr, &fan};
    // Builds one instance of eight floats: position, slot word, the two scales, the angle, and a
    // last value that must come through unchanged.
    auto instance = [](float x, uint32_t slot, float angle)
    {
        // The slot sits in the top byte, so slot 3 becomes 0x03000000. The bits are copied into
        // the float; converting the number would give a different pattern.
        const uint32_t word = slot << 24;
        float bits;
        std::memcpy(&bits, &word, 4);
        return std::vector<float>{x, 2.0f, 3.0f, bits, 1.5f, 2.5f, angle, 0.25f};
    };
    std::vector<float> data;
    for (auto part : {instance(1, 0, 0.5f), instance(2, 0, 1.0f), instance(3, 3, 1.5f)})
        data.insert(data.end(), part.begin(), part.end());
    // A partial record at the end is not an instance.
    data.push_back(99.0f);
    // Larger than the 13 vertices and 21 indices needed. The 0xFFFF fill makes an index written
    // past the end visible in the comparison.
    std::vector<BillboardInstanceVertex> vertices(16);
    std::vector<uint16_t> indices(24, 0xFFFF);
    const BillboardBatchCounts counts =
        WriteBillboardBatchGeometry(vertices.data(), indices.data(), 10, records, data.data(), uint32_t(data.size()));
    EXPECT_EQ(13u, counts.vertices);
    EXPECT_EQ(21u, counts.indices);
    EXPECT_EQ(3u, counts.instances);
    const std::vector<uint16_t> expected = {10, 11, 12, 12, 13, 10, 14, 15, 16, 16,     17,     14,
                                            18, 19, 20, 18, 20, 21, 18, 21, 22, 0xFFFF, 0xFFFF, 0xFFFF};
    EXPECT_EQ(expected, indices);
    // Vertex 5 is corner 1 of the second instance, whose vertices are 4 to 7.
    const BillboardInstanceVertex& second = vertices[5];
    EXPECT_EQ(2.0f, second.position[0]);
    EXPECT_EQ(3.0f, second.position[2]);
    EXPECT_EQ(0u, second.slotWord);
    EXPECT_EQ(1.0f, second.outline[0]);
    EXPECT_EQ(-1.0f, second.outline[1]);
    EXPECT_EQ(1.0f, second.instance[2]);
    // Vertex 12 is corner 4 of the third instance, which starts at 8; its outline x is 0.5 * 4 =
    // 2.
    const BillboardInstanceVertex& last = vertices[12];
    EXPECT_EQ(0x03000000u, last.slotWord);
    uint8_t colour[4];
    // Read as four colour bytes, the slot must land in the last one, the alpha. That is where the
    // shared meshes carry it as well, so a batched and a single draw look alike to the shader.
    std::memcpy(colour, &last.slotWord, 4);
    EXPECT_EQ(0, colour[0]);
    EXPECT_EQ(3, colour[3]);
    EXPECT_EQ(2.0f, last.outline[0]);
    EXPECT_EQ(1.5f, last.instance[0]);
    EXPECT_EQ(2.5f, last.instance[1]);
    EXPECT_EQ(0.25f, last.instance[3]);
}

TEST_F(RenderersBillboard, ABatchDrawsItsScaledInstancesInOneCallAndAnEmptyFlushNone)
{
    TextureRecordingDevice device;
    ScopedTextureDevice scope(device);
    BillboardAsset* asset = MakeAsset(1, 4, 6);
    BillboardAsset* stranger = MakeAsset(1, 4, 6, MakeMaterial(0.75f));
    Reference(asset);
    Reference(stranger);
    Vantu::Material* material = Manager().GetRendererMaterial(asset->GetInstanceID());
    ChannelAssigns channels = BillboardTestChannels();
    // Another untinted material is refused although it hashes like the asset's own: a batch begins
    // with the group's material object itself. The refusal leaves no current group.
    EXPECT_FALSE(Manager().BeginBatch(MakeMaterial(), channels));
    EXPECT_EQ(nullptr, Manager().GetCurrentGroup());

    ASSERT_TRUE(Manager().BeginBatch(material, channels));
    const float nan = std::nanf("");
    // Of the five scales the ones with 0, -1 and NaN are dropped, leaving (1, 1) and (2, 3): 8
    // vertices and 12 indices.
    const float scales[][2] = {{1, 1}, {0, 1}, {-1, 1}, {1, nan}, {2, 3}};
    for (const auto& scale : scales)
        Manager().AddInstance(asset->GetInstanceID(), Vector3f(1, 2, 3), scale[0], scale[1], 0.5f, 0);
    // Not a member of this group: skipped.
    Manager().AddInstance(stranger->GetInstanceID(), Vector3f(1, 2, 3), 1, 1, 0, 0);
    Manager().FlushBatch();
    EXPECT_EQ(nullptr, Manager().GetCurrentGroup());
    ASSERT_EQ(1u, device.draws.size());
    const auto& draw = device.draws[0];
    ASSERT_EQ(8u * sizeof(BillboardInstanceVertex), draw.vertices.size());
    EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), draw.indices);
    // Vertex 5 belongs to the second instance that was kept, so its x scale is 2. The dropped ones
    // leave no gap in the buffer.
    EXPECT_EQ(2.0f, ReadBillboardVertex(draw.vertices, 5).instance[0]);
    EXPECT_EQ(1, device.GetFrameStats().dynamicBatches);

    // A begun batch without instances must still be closed: the flush draws nothing but resets the
    // current group.
    ASSERT_TRUE(Manager().BeginBatch(material, channels));
    Manager().FlushBatch();
    EXPECT_EQ(1u, device.draws.size());
    EXPECT_EQ(nullptr, Manager().GetCurrentGroup());
}

// Makes a run of nodes that all use one renderer. Node i stands at x = i, so a recorded position
// tells which node it is. The entries hold a plain pointer, so the renderer must outlive them.
std::vector<BatchEntry> BillboardEntries(BillboardRenderer& renderer, int count)
{
    std::vector<BatchEntry> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        entries[size_t(i)].worldMatrix.SetTranslate(Vector3f(float(i), 0, 0));
        entries[size_t(i)].renderer = &renderer;
        entries[size_t(i)].subsetIndex = 0;
        entries[size_t(i)].transformType = 0;
    }
    return entries;
}

// Indices have 16 bits, so a run may not use vertex numbers above 65535. The node counts are
// chosen to cross that border by one or two nodes.
TEST_F(RenderersBillboard, RunsCloseBeforeAnyIndexWouldPassTheSixteenBitRange)
{
    struct Case
    {
        const char* name;
        int vertices;
        int nodes;
        std::vector<size_t> runVertices;
    } cases[] = {
        // 8192 outlines of 8 reach 65536 exactly: that node closes the run.
        {"8-vertex outlines", 8, 8193, {8192 * 8, 8}},
        // 9362 outlines of 7 make 65534; the next would pass 65536.
        {"7-vertex outlines", 7, 9364, {9362 * 7, 2 * 7}},
    };
    for (const Case& c : cases)
    {
        // A new device for each row, so its list of draws starts empty.
        TextureRecordingDevice device;
        ScopedTextureDevice scope(device);
        // Three indices per node keep the index lists short and make each node's highest index its
        // first vertex plus 2.
        BillboardRenderer& renderer = MakeRenderer(MakeAsset(1, c.vertices, 3));
        ASSERT_TRUE(renderer.SupportsBatchedDraw()) << c.name;
        std::vector<BatchEntry> entries = BillboardEntries(renderer, c.nodes);
        renderer.DrawBatched(entries.data(), c.nodes, true, BillboardTestChannels());
        ASSERT_EQ(c.runVertices.size(), device.draws.size()) << c.name;
        for (size_t run = 0; run < c.runVertices.size(); ++run)
        {
            const auto& draw = device.draws[run];
            // A run of one node is the shared mesh's own draw.
            if (c.runVertices[run] == size_t(c.vertices))
                continue;
            EXPECT_EQ(c.runVertices[run] * sizeof(BillboardInstanceVertex), draw.vertices.size()) << c.name;
            const uint16_t highest = *std::max_element(draw.indices.begin(), draw.indices.end());
            // The last node starts one outline before the end: 65536 - 8 + 2 = 65530 for the
            // 8-corner run, and 65534 - 7 + 2 = 65529 for the 7-corner one. A wrapped index would
            // miss this value.
            EXPECT_EQ(c.runVertices[run] - size_t(c.vertices) + 2, size_t(highest)) << c.name << " run " << run;
        }
    }
}

// The merge flag chooses between one buffer holding all nodes in world space and a draw per node,
// where the position comes from the matrix.
TEST_F(RenderersBillboard, ThreeBillboardsOfAGroupDrawAsOneBatchOrThreeSingleDraws)
{
    TextureRecordingDevice device;
    ScopedTextureDevice scope(device);
    BillboardRenderer& renderer = MakeRenderer(MakeAsset(1));
    std::vector<BatchEntry> entries = BillboardEntries(renderer, 3);
    renderer.DrawBatched(entries.data(), 3, true, BillboardTestChannels());
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(12u * sizeof(BillboardInstanceVertex), device.draws[0].vertices.size());
    // With 4 vertices a node, vertex 8 is the first of node 2, which stands at x = 2.
    EXPECT_EQ(2.0f, ReadBillboardVertex(device.draws[0].vertices, 8).position[0]);
    // The batch is drawn with an identity world matrix.
    EXPECT_EQ(0.0f, device.world[12]);

    device.draws.clear();
    renderer.DrawBatched(entries.data(), 3, false, BillboardTestChannels());
    ASSERT_EQ(3u, device.draws.size());
    // Each single draw has its node's matrix and the shared mesh.
    EXPECT_EQ(2.0f, device.world[12]);
    // The counter still holds the one batch of the merged draw above; the three single draws add
    // nothing to it.
    EXPECT_EQ(0u, device.GetFrameStats().dynamicBatches - 1);
}

// Factory that gives the threaded client a recording device behind it, so the test can see what
// the render thread finally drew.
GfxDevice* MakeBillboardRealDevice()
{
    return VANTU_NEW(RecordingGfxDevice, kMemGfxDevice, kGfxRendererMetal);
}

// The render thread writes the batch from the entries' data after the flush
// returned; an edit waits for the batch's fence before it replaces the data.
TEST_F(RenderersBillboard, TheRenderThreadWritesTheBatchAndEditsWaitForItsFence)
{
    // Must be installed before the client is created, since creating the client is what calls for
    // a real device.
    SetRealGfxDeviceFactory(kGfxRendererMetal, MakeBillboardRealDevice);
    GfxDeviceClient* client =
        static_cast<GfxDeviceClient*>(CreateClientGfxDevice(kGfxRendererMetal, kGfxCreateRenderThread));
    ASSERT_NE(nullptr, client);
    SetGfxDevice(client);
    BillboardAsset* asset = MakeAsset(1, 4, 6);
    // The second outline has 5 corners and 9 indices, so an instance's place in the buffer depends
    // on which assets came before it.
    BillboardAsset* other = MakeAsset(1, 5, 9);
    Reference(asset);
    Reference(other);
    Vantu::Material* material = Manager().GetRendererMaterial(asset->GetInstanceID());
    ChannelAssigns channels = BillboardTestChannels();
    for (int frame = 0; frame < 20; ++frame)
    {
        ASSERT_TRUE(Manager().BeginBatch(material, channels));
        // Even instances use the 5-corner asset and odd ones the 4-corner asset, 25 of each in a
        // frame.
        for (int i = 0; i < 50; ++i)
            Manager().AddInstance(i % 2 ? asset->GetInstanceID() : other->GetInstanceID(),
                                  Vector3f(float(i), float(frame), 0), 1, 1, 0, 0);
        Manager().FlushBatch();
        const uint32_t fence = Manager().FindEntry(asset->GetInstanceID())->renderFence;
        // One fence per flush, counted from 1 on this new client: frame 0 stamps 1 and frame 19
        // stamps 20.
        EXPECT_EQ(uint32_t(frame + 1), fence);
        // At once, while the render thread may still be writing the batch.
        asset->GetWritableData().vertices[1] = BillboardVertex(Vector2f(float(frame), 7.0f));
        RunCameraHooks();
    }
    // The draw list is filled by the render thread, so it may be read here only after that thread
    // has finished its queue.
    client->FinishRendering();
    const RecordingGfxDevice& real = *static_cast<RecordingGfxDevice*>(client->GetRealDevice());
    ASSERT_EQ(20u, real.draws.size());
    // Frame 3's batch was written before frame 3's edit reached the data.
    const auto& draw = real.draws[3];
    ASSERT_EQ((25u * 4u + 25u * 5u) * sizeof(BillboardInstanceVertex), draw.vertices.size());
    EXPECT_EQ(25u * 6u + 25u * 9u, draw.indices.size());
    // Vertex 5 + 1 is corner 1 of the second instance, behind the five vertices of the first. Its
    // outline x is 2, from frame 2's edit; a 3 would mean that frame 3's edit had overtaken its
    // own batch.
    const BillboardInstanceVertex second = ReadBillboardVertex(draw.vertices, 5 + 1);
    EXPECT_EQ(1.0f, second.position[0]);
    EXPECT_EQ(3.0f, second.position[1]);
    EXPECT_EQ(2.0f, second.outline[0]);
    EXPECT_EQ(7.0f, second.outline[1]);
    // The references are given back while the client is still the current device, because leaving
    // a group can wait on a fence. Clearing the list keeps TearDown from releasing them a second
    // time.
    for (int32_t id : m_References)
        Manager().Release(id);
    m_References.clear();
    // The global pointer is cleared before the client is deleted. The factory and the threading
    // mode are process-wide too, and are reset so that later tests do not inherit them.
    SetGfxDevice(nullptr);
    VANTU_DELETE(client, kMemGfxDevice);
    SetRealGfxDeviceFactory(kGfxRendererMetal, nullptr);
    SetGfxThreadingMode(0);
}

// ---- the renderer ----

TEST_F(RenderersBillboard, RendererBoundsAndTransformFollowTheAssetAndTheYawOnly)
{
    BillboardAsset* asset = MakeAsset(1);
    BillboardData& data = asset->GetWritableData();
    data.width = 2.0f;
    data.bottom = 0.0f;
    data.height = 4.0f;
    BillboardRenderer& renderer = MakeRenderer(asset);
    Transform* transform = renderer.GetGameObject()->GetTransform();
    transform->SetPosition(Vector3f(10, 20, 30));
    // The pitch of 0.5 and the roll of 0.25 must vanish without trace. The yaw of minus a quarter
    // turn is expected as three quarters, since the angle is kept positive.
    transform->SetRotation(EulerToQuaternion(Vector3f(0.5f, -1.5707964f, 0.25f)));
    // Three different factors show which ones are used: x serves for width and depth, y for
    // height, and the z scale of 5 is ignored.
    transform->SetLocalScale(Vector3f(2, 3, 5));
    renderer.SetTransformDirty();
    renderer.SetDirty();
    renderer.UpdateTransformInfo();
    const TransformInfo& info = renderer.GetTransformInfo();
    EXPECT_EQ(Vector3f(0, 2, 0), info.localAABB.m_Center);
    EXPECT_EQ(Vector3f(1, 2, 2), info.localAABB.m_Extent);
    EXPECT_NEAR(kBillboardTwoPi * 0.75f, renderer.GetAngle(), 1e-5f);
    EXPECT_NEAR(2.0f, renderer.GetScaleX(), 1e-5f);
    EXPECT_NEAR(3.0f, renderer.GetScaleY(), 1e-5f);
    // Upright: no rotation, scale (x, y, x).
    const Matrix4x4f& world = info.worldMatrix;
    EXPECT_NEAR(2.0f, world.Get(0, 0), 1e-5f);
    EXPECT_NEAR(3.0f, world.Get(1, 1), 1e-5f);
    EXPECT_NEAR(2.0f, world.Get(2, 2), 1e-5f);
    EXPECT_EQ(0.0f, world.Get(0, 1));
    EXPECT_EQ(0.0f, world.Get(2, 0));
    EXPECT_NEAR(10.0f, world.Get(0, 3), 1e-4f);
    EXPECT_NEAR(30.0f, world.Get(2, 3), 1e-4f);
    EXPECT_NEAR(10.0f, info.worldAABB.m_Center.x, 1e-4f);
    // The local centre of 2 times the y scale of 3, added to the position's 20, gives 26. The
    // depth extent below is the local 2 times the x scale, 4.
    EXPECT_NEAR(26.0f, info.worldAABB.m_Center.y, 1e-4f);
    EXPECT_NEAR(4.0f, info.worldAABB.m_Extent.z, 1e-4f);
    EXPECT_EQ(0, renderer.GetCastShadows());
    EXPECT_EQ(1, renderer.GetMaterialCount());
}

// Each registered renderer holds one reference, so the count rises and falls with the renderers in
// the scene, and the entry goes with the last of them.
TEST_F(RenderersBillboard, RegistrationFollowsTheRendererScene)
{
    BillboardAsset* asset = MakeAsset(1);
    BillboardRenderer& renderer = MakeRenderer(asset);
    const int32_t id = asset->GetInstanceID();
    ASSERT_TRUE(renderer.IsRegistered());
    ASSERT_NE(nullptr, Manager().FindEntry(id));
    EXPECT_EQ(1, Manager().FindEntry(id)->referenceCount);
    EXPECT_EQ(Manager().GetRendererMaterial(id), renderer.GetGroupMaterial());
    EXPECT_TRUE(renderer.SupportsBatchedDraw());
    EXPECT_EQ(Manager().GetMesh(id), renderer.GetBillboardMesh());
    // A second renderer of the asset takes the record's cached pair at once.
    BillboardRenderer& second = MakeRenderer(asset);
    RunCameraHooks();
    BillboardRenderer& third = MakeRenderer(asset);
    EXPECT_EQ(renderer.GetGroupMaterial(), third.GetGroupMaterial());
    EXPECT_EQ(3, Manager().FindEntry(id)->referenceCount);

    // Disabling takes effect at once: the reference and the cached material are gone without any
    // pending work being processed.
    renderer.SetEnabled(false);
    EXPECT_FALSE(renderer.IsRegistered());
    EXPECT_EQ(nullptr, renderer.GetGroupMaterial());
    EXPECT_FALSE(renderer.SupportsBatchedDraw());
    EXPECT_EQ(2, Manager().FindEntry(id)->referenceCount);
    second.SetEnabled(false);
    third.SetEnabled(false);
    EXPECT_EQ(nullptr, Manager().FindEntry(id));
    // The renderers' record of an unused asset is dropped at the camera hook and not when the last
    // renderer leaves.
    RunCameraHooks();
    EXPECT_EQ(0u, BillboardRenderer::GetAssetRecordCount());
    renderer.SetEnabled(true);
    // Enabling, unlike disabling, becomes visible after the pending renderers are processed.
    Renderer::ProcessPendingRenderers();
    EXPECT_TRUE(renderer.IsRegistered());
    EXPECT_EQ(1, Manager().FindEntry(id)->referenceCount);
}

// Reading new contents over a live, registered renderer must release the old asset and reference
// the new one; otherwise the counts would no longer match the renderers.
TEST_F(RenderersBillboard, AStoredRendererReadInPlaceMovesItsReference)
{
    BillboardAsset* first = MakeAsset(1);
    BillboardAsset* second = MakeAsset(2);
    BillboardRenderer& reader = MakeRenderer(first);
    BillboardRenderer& writer = MakeRenderer(second);
    const std::vector<uint8_t> bytes = SerializeWrite(writer);
    SerializeRead<StreamReadTransfer>(reader, bytes);
    EXPECT_EQ(second->GetInstanceID(), reader.GetBillboard().GetInstanceID());
    EXPECT_TRUE(reader.IsRegistered());
    // The reader held the sole reference to the first asset, so its entry must be gone, while the
    // second asset is now held by both renderers.
    EXPECT_EQ(nullptr, Manager().FindEntry(first->GetInstanceID()));
    ASSERT_NE(nullptr, Manager().FindEntry(second->GetInstanceID()));
    EXPECT_EQ(2, Manager().FindEntry(second->GetInstanceID())->referenceCount);
}

// Covers a renderer with no asset at all and one whose asset has no images. Both must come through
// a direct Render call without a draw.
TEST_F(RenderersBillboard, ARendererWithoutADrawableAssetDrawsNothing)
{
    TextureRecordingDevice device;
    ScopedTextureDevice scope(device);
    BillboardRenderer& none = MakeRenderer(nullptr);
    BillboardAsset* empty = MakeAsset(0);
    BillboardRenderer& noImages = MakeRenderer(empty);
    RunCameraHooks();
    for (BillboardRenderer* renderer : {&none, &noImages})
    {
        EXPECT_EQ(nullptr, renderer->GetGroupMaterial());
        EXPECT_FALSE(renderer->SupportsBatchedDraw());
        renderer->Render(0, BillboardTestChannels());
    }
    // Without an asset the local box collapses to zero size instead of keeping earlier extents.
    none.SetDirty();
    none.UpdateTransformInfo();
    EXPECT_EQ(Vector3f(0, 0, 0), none.GetTransformInfo().localAABB.m_Extent);
    EXPECT_TRUE(device.draws.empty());
}
}  // namespace
