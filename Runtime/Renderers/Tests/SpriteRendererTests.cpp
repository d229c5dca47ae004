#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererAnimationBindings.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Startup/IBuiltinResourceIDs.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Reports a fixed colour space. The tint test expects colours to pass through unchanged for 0 and
// to be converted to linear for 1.
class SpriteTestColorSpace final : public IActiveColorSpaceProvider
{
public:
    explicit SpriteTestColorSpace(int space) : m_Space(space) {}
    int ProvideColorSpace() override { return m_Space; }

private:
    int m_Space;
};

// Knows a single resource. The ID 4711 needs no loaded object behind it, because the test compares
// only the instance ID held in the material slot.
class SpriteTestBuiltins final : public IBuiltinResourceIDs
{
public:
    int32_t GetBuiltinResourceInstanceID(int classID, const char* fileName) override
    {
        // Both the class and the exact file name must match; any other request gets 0, the ID that
        // stands for no object.
        return classID == 21 && std::strcmp(fileName, "Sprites-Default.mat") == 0 ? 4711 : 0;
    }
};

// Turns a bit mask into channel bindings, one bit per shader channel. Each wanted channel is bound
// to the source of the same number, so a mask with bits 0 and 2 set binds 0 to 0 and 2 to 2 and
// nothing else.
ChannelAssigns SpriteTestChannels(uint32_t mask)
{
    ChannelAssigns channels;
    // Clears the bindings first, so that channels absent from the mask stay unbound.
    channels.Reset();
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (mask & (1u << channel))
            channels.Bind(uint32_t(channel), channel);
    return channels;
}

// Position, colour and first texture coordinate take 12 + 4 + 8 = 24 bytes per vertex, the stride
// that the batching tests use for their sizes and offsets.
const uint32_t kSpriteTestBaseChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// Owns every object its helpers make through m_Objects. A test that creates an object directly has
// to add the ID itself, as the animation test does for its mesh object.
class RenderersSpriteRenderer : public ::testing::Test
{
protected:
    // Engine classes have to be registered before the helpers can create objects and look up
    // components by class.
    void SetUp() override { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        // Looks each ID up again instead of keeping pointers, so an object that is already gone
        // resolves to null and is skipped rather than destroyed twice.
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        // Comes after the destruction, so that pending renderer work is handled here and not
        // during the next test.
        Renderer::ProcessPendingRenderers();
    }
    // Returns a renderer on a new game object, with no sprite assigned. The reference is valid
    // until teardown destroys the game object that holds it.
    SpriteRenderer& MakeRenderer()
    {
        // The component names form a variable argument list, which the null pointer ends.
        Vantu::GameObject* object = CreateGameObject("Sprite", "Transform", "SpriteRenderer", nullptr);
        m_Objects.push_back(object->GetInstanceID());
        return *static_cast<SpriteRenderer*>(object->GetComponentExactClassID(ClassID(SpriteRenderer)));
    }
    Texture2D* MakeTexture(int width, int height)
    {
        Texture2D* texture = MakeLiveObject<Texture2D>();
        m_Objects.push_back(texture->GetInstanceID());
        // EXPECT is used because the ASSERT macros return without a value and so cannot appear in
        // a function that returns a pointer.
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1));
        return texture;
    }
    // A sprite of `quads` unit squares side by side along x: four vertices
    // and six indices each (or `indexCount` indices over the first quad).
    Sprite* MakeSprite(int quads, int indexCount = -1, Texture2D* texture = nullptr)
    {
        Sprite* sprite = MakeLiveObject<Sprite>();
        m_Objects.push_back(sprite->GetInstanceID());
        // The bounds test derives its box from this rect and offset, not from the vertices. The
        // 200 by 100 rect becomes 2 by 1 units and the offset (100, 50) moves the centre to (-1,
        // -0.5), although the quads start at the origin.
        sprite->SetRect(Rectf{0, 0, 200, 100});
        sprite->SetOffset(Vector2f(100, 50));
        SpriteRenderData& data = sprite->GetWritableRenderData();
        data.texture = texture;
        for (int q = 0; q < quads; ++q)
        {
            const float x = float(q);
            // Corner order is bottom left, top left, top right, bottom right. Tests rely on it:
            // vertex 2 of a quad is its (1, 1) corner, and vertex 6 of a strip of two is the
            // corner at x = 2.
            data.vertices.push_back({Vector3f(x, 0, 0), Vector2f(0, 0)});
            data.vertices.push_back({Vector3f(x, 1, 0), Vector2f(0, 1)});
            data.vertices.push_back({Vector3f(x + 1, 1, 0), Vector2f(1, 1)});
            data.vertices.push_back({Vector3f(x + 1, 0, 0), Vector2f(1, 0)});
        }
        const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
        // Zero is a valid explicit count; only a negative value asks for the default of six per
        // quad.
        const int count = indexCount >= 0 ? indexCount : quads * 6;
        // By default each group of six moves on by four vertices: i = 8 gives quad[2] + 1 * 4 = 6.
        // With an explicit count the six-index pattern just repeats over vertices 0 to 3, so a
        // sprite can have 3000 indices and still only four vertices.
        for (int i = 0; i < count; ++i)
            data.indices.push_back(uint16_t(quad[i % 6] + (indexCount >= 0 ? 0 : (i / 6) * 4)));
        return sprite;
    }
    // Instance IDs in creation order, which is also the order of destruction.
    std::vector<int> m_Objects;
};

// A run is closed when the next sprite would take it past 2048 indices: 600 * 3 = 1800 fits, while
// a fourth would make 2400. A sprite over the limit still gets drawn, in a batch of its own, and
// an entry without a sprite adds nothing and does not end the run.
TEST_F(RenderersSpriteRenderer, BatchedRunsSplitAtTwoThousandFortyEightIndices)
{
    // Index counts per entry; 0 is a renderer whose sprite is missing.
    const struct
    {
        const char* name;
        std::vector<int> entries;
        // Expected index count of each recorded draw, in order.
        std::vector<size_t> batches;
    } cases[] = {
        {"three 600s to a batch", {600, 600, 600, 600}, {1800, 600}},
        {"a large sprite alone", {600, 3000, 600}, {600, 3000, 600}},
        {"a large sprite first", {3000, 600, 600}, {3000, 1200}},
        {"missing sprites inside a run", {600, 0, 600, 0, 600}, {1800}},
        {"exactly the limit", {2048, 6}, {2048, 6}},
        {"nothing to draw", {0, 0}, {}},
    };
    for (const auto& c : cases)
    {
        // A new device for each case makes the recorded draws and the batch statistic start from
        // zero.
        TextureRecordingDevice device;
        ScopedTextureDevice scope(device);
        std::vector<BatchEntry> entries;
        for (int indices : c.entries)
        {
            SpriteRenderer& renderer = MakeRenderer();
            if (indices > 0)
                renderer.SetSprite(MakeSprite(1, indices));
            BatchEntry entry;
            entry.worldMatrix.SetIdentity();
            entry.renderer = &renderer;
            entry.subsetIndex = 0;
            // The bounds test expects this same value in the low three bits of a sprite renderer's
            // transform type.
            entry.transformType = 2;
            entries.push_back(entry);
        }
        // The first entry's renderer draws the whole array, including the entries of other
        // renderers. It may itself have no sprite, as in the last case, but the array must not be
        // empty because entries[0] is read.
        entries[0].renderer->DrawBatched(entries.data(), int(entries.size()), true,
                                         SpriteTestChannels(kSpriteTestBaseChannels));
        // This has to be an ASSERT: the loop below indexes device.draws by the expected batch
        // number and would read past the end if there were fewer draws.
        ASSERT_EQ(device.draws.size(), c.batches.size()) << c.name;
        for (size_t b = 0; b < c.batches.size(); ++b)
        {
            EXPECT_EQ(device.draws[b].indices.size(), c.batches[b]) << c.name << " batch " << b;
            // Every sprite brings its four vertices: 24 bytes each here.
            EXPECT_EQ(device.draws[b].vertices.size() % 96, 0u) << c.name;
        }
        EXPECT_EQ(device.GetFrameStats().dynamicBatches, int(c.batches.size())) << c.name;
    }
}

// Guards against carrying sprite data over wrongly between neighbouring entries: a repeated sprite
// must still add its own copy of the geometry, and a missing one must not repeat the sprite before
// it.
TEST_F(RenderersSpriteRenderer, NeighboursSharingASpriteEachDrawTheirOwnSprite)
{
    // A quad, a strip of two quads and a missing sprite, in runs and alone:
    // each entry brings its own sprite's indices and vertices.
    TextureRecordingDevice device;
    ScopedTextureDevice scope(device);
    Sprite* quad = MakeSprite(1);
    Sprite* pair = MakeSprite(2);
    Sprite* const order[] = {quad, quad, pair, nullptr, nullptr, quad, pair, pair};
    std::vector<BatchEntry> entries;
    for (Sprite* sprite : order)
    {
        SpriteRenderer& renderer = MakeRenderer();
        if (sprite != nullptr)
            renderer.SetSprite(sprite);
        BatchEntry entry;
        entry.worldMatrix.SetIdentity();
        entry.renderer = &renderer;
        entry.subsetIndex = 0;
        entry.transformType = 2;
        entries.push_back(entry);
    }
    entries[0].renderer->DrawBatched(entries.data(), int(entries.size()), true,
                                     SpriteTestChannels(kSpriteTestBaseChannels));
    // The total is 54 indices, far below the batch limit, so everything belongs in one draw.
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].indices.size(), size_t(6 + 6 + 12 + 6 + 12 + 12));
    EXPECT_EQ(device.draws[0].vertices.size(), size_t(4 + 4 + 8 + 4 + 8 + 8) * 24u);
    // The last entry's indices start after the 28 vertices before it.
    EXPECT_EQ(device.draws[0].indices[42], 28u);
    // The strip's last index is quad[5] + 4 = 4, counted from its own first vertex, and the 28
    // vertices before it shift that to 32.
    EXPECT_EQ(device.draws[0].indices.back(), 28u + 4u);
}

// Two renderers share one sprite, so differences in the output can come only from each entry's
// matrix and each renderer's tint.
TEST_F(RenderersSpriteRenderer, BatchPlacesEachSpriteByItsMatrixWithItsTintAndOffsetIndices)
{
    TextureRecordingDevice device;
    ScopedTextureDevice scope(device);
    SpriteRenderer& first = MakeRenderer();
    SpriteRenderer& second = MakeRenderer();
    Sprite* sprite = MakeSprite(1);
    first.SetSprite(sprite);
    second.SetSprite(sprite);
    // The colour channels are all 0 or 1, which gamma and linear conversion leave unchanged, so
    // the expected bytes don't depend on the active colour space.
    first.SetColor(ColorRGBAf(1, 0, 0, 1));
    second.SetColor(ColorRGBAf(0, 0, 1, 0.5f));
    BatchEntry entries[2];
    for (BatchEntry& entry : entries)
    {
        entry.worldMatrix.SetIdentity();
        entry.subsetIndex = 0;
        entry.transformType = 2;
    }
    entries[0].renderer = &first;
    entries[1].renderer = &second;
    entries[1].worldMatrix.SetTranslate(Vector3f(10, 20, 30));
    first.DrawBatched(entries, 2, true, SpriteTestChannels(kSpriteTestBaseChannels));
    ASSERT_EQ(device.draws.size(), 1u);
    const auto& draw = device.draws[0];
    // The second sprite repeats the first one's pattern with 4 added, since four vertices are
    // already in the batch.
    const std::vector<uint16_t> expected = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    EXPECT_EQ(draw.indices, expected);
    ASSERT_EQ(draw.vertices.size(), 8u * 24u);
    // Vertex 6 is the second sprite's (1, 1) corner: position, colour, uv.
    float position[3];
    uint32_t color = 0;
    float uv[2];
    // The recorded vertices are raw bytes, so values are copied out at 24 bytes per vertex:
    // position at offset 0, colour at 12, uv at 16. The corner (1, 1, 0) moved by (10, 20, 30)
    // must give (11, 21, 30).
    std::memcpy(position, draw.vertices.data() + 6 * 24, 12);
    std::memcpy(&color, draw.vertices.data() + 6 * 24 + 12, 4);
    std::memcpy(uv, draw.vertices.data() + 6 * 24 + 16, 8);
    EXPECT_EQ(position[0], 11.0f);
    EXPECT_EQ(position[1], 21.0f);
    EXPECT_EQ(position[2], 30.0f);
    EXPECT_EQ(color, ColorRGBA32(0, 0, 255, 128).GetUInt32());
    EXPECT_EQ(uv[0], 1.0f);
    EXPECT_EQ(uv[1], 1.0f);
    uint32_t firstColor = 0;
    std::memcpy(&firstColor, draw.vertices.data() + 12, 4);
    EXPECT_EQ(firstColor, ColorRGBA32(255, 0, 0, 255).GetUInt32());
    EXPECT_TRUE(sprite->IsBatchFencePending()) << "the render thread reads the sprite until the fence";
}

// The base channels are written even when the pass asks only for another one, which is why the
// TexCoord1 case still has a stride of 24. A normal adds 12 bytes and a tangent 16, giving 36 and
// 52.
TEST_F(RenderersSpriteRenderer, SingleDrawWritesTheChannelsThePassWants)
{
    const uint32_t normal = 1u << kShaderChannelNormal;
    const uint32_t tangent = 1u << kShaderChannelTangent;
    const struct
    {
        uint32_t wanted;
        size_t stride;
    } cases[] = {
        {kSpriteTestBaseChannels, 24},
        {(1u << kShaderChannelTexCoord1), 24},
        {kSpriteTestBaseChannels | normal, 36},
        {kSpriteTestBaseChannels | normal | tangent, 52},
        // A tangent is only written after a normal: both go in.
        {kSpriteTestBaseChannels | tangent, 52},
    };
    for (const auto& c : cases)
    {
        TextureRecordingDevice device;
        ScopedTextureDevice scope(device);
        SpriteRenderer& renderer = MakeRenderer();
        renderer.SetSprite(MakeSprite(2));
        renderer.Render(0, SpriteTestChannels(c.wanted));
        ASSERT_EQ(device.draws.size(), 1u) << c.wanted;
        EXPECT_EQ(device.draws[0].indices.size(), 12u);
        EXPECT_EQ(device.draws[0].vertices.size(), 8u * c.stride) << c.wanted;
        float lastX = 0;
        // Vertex 6 is the top right corner of the second quad, at x = 1 + 1 = 2. Position comes
        // first in the vertex for each of these strides.
        std::memcpy(&lastX, device.draws[0].vertices.data() + 6 * c.stride, 4);
        EXPECT_EQ(lastX, 2.0f) << "vertices are drawn untransformed";
    }
    TextureRecordingDevice device;
    ScopedTextureDevice scope(device);
    SpriteRenderer& empty = MakeRenderer();
    empty.Render(0, SpriteTestChannels(kSpriteTestBaseChannels));
    empty.SetSprite(MakeSprite(0));
    empty.Render(0, SpriteTestChannels(kSpriteTestBaseChannels));
    EXPECT_TRUE(device.draws.empty()) << "no sprite, or a sprite without geometry, draws nothing";
}

// The packed tint is clamped to 0..1 and rounded to bytes: 0.5 * 255 = 127.5 gives 128
// unconverted, while its linear value 0.214 gives 55. Alpha is never converted, so 0.25 is 64 in
// both spaces.
TEST_F(RenderersSpriteRenderer, TintIsConvertedToLinearInLinearProjects)
{
    const struct
    {
        int space;
        ColorRGBAf color;
        ColorRGBA32 packed;
    } cases[] = {
        {0, ColorRGBAf(0.5f, 0.04f, 1.0f, 0.25f), ColorRGBA32(128, 10, 255, 64)},
        {0, ColorRGBAf(1.5f, -0.5f, 0.0f, 2.0f), ColorRGBA32(255, 0, 0, 255)},
        // 0.5 -> 0.214, 0.04 -> 0.0031 (the straight part), 2 -> 2^2.2 clamped; alpha kept.
        {1, ColorRGBAf(0.5f, 0.04f, 2.0f, 0.25f), ColorRGBA32(55, 1, 255, 64)},
        {1, ColorRGBAf(0.8f, 0.0f, 1.0f, 0.5f), ColorRGBA32(154, 0, 255, 128)},
    };
    SpriteRenderer& renderer = MakeRenderer();
    for (const auto& c : cases)
    {
        // Declared before the scope object, so it is destroyed after it and the registered pointer
        // stays valid throughout. Setting and reading the colour both happen while it is
        // registered.
        SpriteTestColorSpace space(c.space);
        ScopedModuleInterface<IActiveColorSpaceProvider> scoped(&space);
        renderer.SetColor(c.color);
        EXPECT_EQ(renderer.GetPackedColor(), c.packed.GetUInt32())
            << "space " << c.space << " r " << c.color.r << " g " << c.color.g;
    }
}

// Follows one property block through three states: no sprite, a sprite with a texture, and a
// sprite without one. Only a missing sprite makes UpdateSpriteProperties return false; a missing
// texture still counts as an update, one that writes zeros.
TEST_F(RenderersSpriteRenderer, TexturePropertiesFollowTheSprite)
{
    TextureRecordingDevice device;
    ScopedTextureDevice scope(device);
    const int32_t mainTex = FastPropertyName::Intern("_MainTex");
    const int32_t texelSize = FastPropertyName::Intern("_MainTex_TexelSize");

    SpriteRenderer& renderer = MakeRenderer();
    renderer.SetSprite(PPtr<Sprite>());
    EXPECT_FALSE(renderer.UpdateSpriteProperties());
    EXPECT_EQ(static_cast<BaseRenderer&>(renderer).GetCustomProperties(), nullptr)
        << "a missing sprite leaves the block alone";

    Texture2D* texture = MakeTexture(64, 32);
    // Stored upside down: the texel height is negative.
    texture->SetTexelSize(1.0f / 64.0f, -1.0f / 32.0f);
    // SetSprite fills the block by itself; no separate call to UpdateSpriteProperties is needed
    // before reading it.
    renderer.SetSprite(MakeSprite(1, -1, texture));
    const MaterialPropertyBlock* block = static_cast<BaseRenderer&>(renderer).GetCustomProperties();
    ASSERT_NE(block, nullptr);
    // Laid out as texel width, texel height, width, height. The sign of the texel height is kept,
    // but the height in pixels stays positive.
    const float* size = block->GetVector(texelSize);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size[0], 1.0f / 64.0f);
    EXPECT_EQ(size[1], -1.0f / 32.0f);
    EXPECT_EQ(size[2], 64.0f);
    EXPECT_EQ(size[3], 32.0f);
    const float* id = block->FindProperty(mainTex, 1, 1);
    ASSERT_NE(id, nullptr);
    uint64_t stored = 0;
    // The 64-bit texture ID sits in the block's float storage, so its bytes are copied out;
    // reading it as a float would change its meaning.
    std::memcpy(&stored, id, sizeof(stored));
    EXPECT_EQ(stored, uint64_t(texture->GetTextureID()));
    const uint32_t hash = block->GetHash();

    renderer.SetSprite(MakeSprite(1));
    EXPECT_TRUE(renderer.UpdateSpriteProperties());
    // Fetched again because the sprite change rewrote the block. The block pointer itself is
    // reused, as the renderer is expected to keep the same block.
    size = block->GetVector(texelSize);
    EXPECT_EQ(size[0], 0.0f);
    EXPECT_EQ(size[2], 0.0f);
    std::memcpy(&stored, block->FindProperty(mainTex, 1, 1), sizeof(stored));
    EXPECT_EQ(stored, 0u) << "a sprite without a texture clears the texture";
    EXPECT_NE(block->GetHash(), hash) << "the hash follows the values";
}

TEST_F(RenderersSpriteRenderer, BoundsComeFromTheSpriteAndTheTransformedCorners)
{
    SpriteRenderer& renderer = MakeRenderer();
    AABB world;
    // Asking for the world box also refreshes the transform info, so the local box is read only
    // after this call.
    renderer.GetWorldAABB(world);
    EXPECT_EQ(renderer.GetTransformInfo().localAABB.m_Extent, Vector3f(0, 0, 0)) << "no sprite: an empty box";

    Sprite* sprite = MakeSprite(1);
    renderer.SetSprite(sprite);
    Transform* transform =
        static_cast<Transform*>(renderer.GetGameObject()->GetComponentExactClassID(ClassID(Transform)));
    transform->SetPosition(Vector3f(5, 0, 0));
    // A quarter turn about z swaps the sprite's width and height.
    const float half = std::sqrt(0.5f);
    transform->SetRotation(Quaternionf(0, 0, half, half));
    // The turn maps (x, y) to (-y, x), so the local centre (-1, -0.5) becomes (0.5, -1), and the
    // move by 5 along x gives (5.5, -1). The half sizes 1 and 0.5 trade places.
    renderer.GetWorldAABB(world);
    const TransformInfo& info = renderer.GetTransformInfo();
    EXPECT_EQ(info.localAABB.m_Center, Vector3f(-1, -0.5f, 0));
    EXPECT_EQ(info.localAABB.m_Extent, Vector3f(1, 0.5f, 0.1f));
    EXPECT_NEAR(world.m_Center.x, 5.5f, 1e-5f);
    EXPECT_NEAR(world.m_Center.y, -1.0f, 1e-5f);
    EXPECT_NEAR(world.m_Extent.x, 0.5f, 1e-5f);
    EXPECT_NEAR(world.m_Extent.y, 1.0f, 1e-5f);
    EXPECT_NEAR(world.m_Extent.z, 0.1f, 1e-5f);
    EXPECT_EQ(info.transformType & 7u, 2u) << "always drawn as non-uniformly scaled";

    // The same sprite again changes nothing: the bounds stay clean.
    EXPECT_FALSE(renderer.IsBoundsDirty());
    renderer.SetSprite(sprite);
    EXPECT_FALSE(renderer.IsBoundsDirty());
    renderer.SetSprite(MakeSprite(2));
    EXPECT_TRUE(renderer.IsBoundsDirty());
}

// The default material is looked up once and remembered, and a renderer takes the remembered ID
// when it is created. The order of the calls below is therefore the test.
TEST_F(RenderersSpriteRenderer, NewRendererStartsWithTheDefaultSpriteMaterialWithoutShadows)
{
    {
        SpriteTestBuiltins builtins;
        ScopedModuleInterface<IBuiltinResourceIDs> scoped(&builtins);
        SpriteRenderer::FindDefaultSpriteMaterial();
    }
    // Created after the provider has gone out of scope, so 4711 can only come from the earlier
    // lookup.
    SpriteRenderer& renderer = MakeRenderer();
    // Looking up again without the provider clears the remembered ID. The existing renderer must
    // keep 4711 while the one created later gets 0, and the test ID is not left behind for other
    // tests.
    SpriteRenderer::FindDefaultSpriteMaterial();
    ASSERT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_EQ(renderer.GetMaterial(0).GetInstanceID(), 4711);
    EXPECT_EQ(renderer.GetCastShadows(), 0);
    EXPECT_FALSE(renderer.GetReceiveShadows());
    EXPECT_EQ(renderer.GetRendererType(), 4);
    SpriteRenderer& later = MakeRenderer();
    EXPECT_EQ(later.GetMaterial(0).GetInstanceID(), 0) << "without the built-in material slot 0 stays empty";
}

// The field order is part of the stored format: m_Sprite directly followed by m_Color as the last
// field. Adding a field after the tint would break both the tree check and the 16-byte tail check.
TEST_F(RenderersSpriteRenderer, StoredFormEndsWithTheSpriteAndTheTint)
{
    SpriteRenderer& renderer = MakeRenderer();
    TypeTree tree;
    TypeTreeTransfer treeTransfer(tree, 0, &renderer, int32_t(sizeof(SpriteRenderer)));
    renderer.VirtualTransferTypeTree(treeTransfer);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.GetTypeName(), "SpriteRenderer");
    TypeTreeIterator color = root.LastChild();
    ASSERT_FALSE(color.IsNull());
    EXPECT_STREQ(color.GetFieldName(), "m_Color");
    EXPECT_STREQ(color.GetTypeName(), "ColorRGBA");
    EXPECT_EQ(color.GetNode().m_MetaFlag & 0x200000u, 0x200000u);
    const char* channels[] = {"r", "g", "b", "a"};
    TypeTreeIterator channel = color.FirstChild();
    for (const char* name : channels)
    {
        ASSERT_FALSE(channel.IsNull());
        EXPECT_STREQ(channel.GetFieldName(), name);
        EXPECT_STREQ(channel.GetTypeName(), "float");
        channel = channel.NextSibling();
    }
    TypeTreeIterator sprite = root.FindByPath("m_Sprite");
    ASSERT_FALSE(sprite.IsNull());
    EXPECT_STREQ(sprite.GetTypeName(), "PPtr<Sprite>");
    EXPECT_EQ(sprite.NextSibling(), color);

    // The tint is the last 16 bytes of the stream form and reads back whole.
    renderer.SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 0.125f));
    const std::vector<uint8_t> bytes =
        SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { renderer.VirtualTransferStreamWrite(transfer); });
    ASSERT_GE(bytes.size(), 16u);
    float tail[4];
    std::memcpy(tail, bytes.data() + bytes.size() - 16, 16);
    EXPECT_EQ(tail[0], 0.25f);
    EXPECT_EQ(tail[3], 0.125f);
    SpriteRenderer& copy = MakeRenderer();
    SerializeTestBytes source(bytes, 64);
    StreamReadTransfer read(0, kMemTempAlloc);
    read.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    copy.VirtualTransferStreamRead(read);
    // Reading must stay within the written bytes, so a reader that expects more data than the
    // writer produced is caught here.
    EXPECT_FALSE(read.GetCachedReader().HasError());
    EXPECT_EQ(copy.GetColor().b, 0.75f);
    EXPECT_EQ(copy.GetColor().a, 0.125f);
}

// The name has to match as a whole and in case, and the curve must be an object reference curve;
// an empty or null name is refused without failing.
TEST_F(RenderersSpriteRenderer, SpriteCurvesBindOnlyTheSpritePointer)
{
    const SpriteRendererAnimationBinding binding;
    const struct
    {
        const char* attribute;
        bool pointer;
        bool parsed;
    } cases[] = {
        {"m_Sprite", true, true}, {"m_Sprite", false, false}, {"m_Sprite.x", true, false}, {"m_sprite", true, false},
        {"", true, false},        {nullptr, true, false},     {"m_Spritex", true, false},
    };
    for (const auto& c : cases)
    {
        // Starts at 9 so the test can tell that a refused name leaves the output alone, while an
        // accepted one sets it to 0.
        uint32_t attribute = 9;
        EXPECT_EQ(binding.ParseCurveAttribute(c.attribute, c.pointer, attribute), c.parsed)
            << (c.attribute ? c.attribute : "(null)");
        EXPECT_EQ(attribute, c.parsed ? 0u : 9u);
        EXPECT_EQ(binding.BindAttribute(c.attribute, c.pointer), c.parsed);
    }
    TextureRecordingDevice device;
    ScopedTextureDevice scope(device);
    SpriteRenderer& renderer = MakeRenderer();
    uint32_t bound = 5;
    EXPECT_EQ(binding.BindCurveToTarget(renderer, 0, bound), 213);
    // A renderer without a sprite reads as ID 0.
    EXPECT_EQ(binding.ReadReferenceValue(renderer, bound), 0);
    Sprite* sprite = MakeSprite(1, -1, MakeTexture(8, 8));
    // The curve value is an instance ID. Writing it has to have the full effect of a sprite
    // change, including the texture properties, not just store the reference.
    binding.WriteReferenceValue(renderer, bound, sprite->GetInstanceID());
    EXPECT_EQ(renderer.GetSprite().GetInstanceID(), sprite->GetInstanceID());
    EXPECT_EQ(binding.ReadReferenceValue(renderer, bound), sprite->GetInstanceID());
    EXPECT_NE(static_cast<BaseRenderer&>(renderer).GetCustomProperties(), nullptr)
        << "the swapped sprite's texture reaches the block";

    Vantu::GameObject* other = CreateGameObject("Mesh", "Transform", "MeshRenderer", nullptr);
    m_Objects.push_back(other->GetInstanceID());
    Object& mesh = *other->GetComponentExactClassID(ClassID(MeshRenderer));
    // The binding accepts any Object, so writing to a mesh renderer must be ignored and reading
    // from it must give 0 instead of treating it as a sprite renderer.
    binding.WriteReferenceValue(mesh, 0, sprite->GetInstanceID());
    EXPECT_EQ(binding.ReadReferenceValue(mesh, 0), 0) << "only sprite renderers have a sprite";
}
}  // namespace
