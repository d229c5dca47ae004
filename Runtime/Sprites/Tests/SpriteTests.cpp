/*
 * Checks a sprite's defaults, geometry, stored form and lifetime against values worked out by
 * hand. The storage tests build raw bytes with StoredBytes, push them through the sprite's
 * transfer entry points using ReadSprite or SafeReadSprite, and compare fields, rewritten bytes or
 * console text. Texture coordinates are not part of the current stored form, so tests that need
 * them call UpdateUVs or OnAfterLoad after reading. The fixture owns the objects its helpers
 * create and destroys them in TearDown while its recording device is still in place. The fence
 * test uses its own device and destroys its sprite itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Graphics/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Creates an engine object from the class ID that T declares. That ID is what makes the
// static_cast valid, so T has to be the very class registered under it. The caller owns the result
// and must destroy it, or add it to the fixture's list.
template <class T>
T* Make()
{
    // Repeated on each call so that a test can run alone or in any order and still find the
    // classes registered before Produce looks one up.
    EnsureEngineClassesInitialized();
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

// The stored bytes of a sprite, built field by field in either byte order.
class StoredBytes
{
public:
    explicit StoredBytes(bool bigEndian = false) : m_BigEndian(bigEndian) {}
    StoredBytes& U32(uint32_t value) { return Put(&value, 4); }
    StoredBytes& F32(float value) { return Put(&value, 4); }
    StoredBytes& U16(uint16_t value) { return Put(&value, 2); }
    StoredBytes& I64(int64_t value) { return Put(&value, 8); }
    StoredBytes& Floats(std::initializer_list<float> values)
    {
        for (float v : values)
            F32(v);
        return *this;
    }
    // Writes a string as a 4-byte length, the raw characters and zero padding up to a multiple of
    // four. "leaf" takes 4 + 4 = 8 bytes with no padding; "old" takes 4 + 3 and one zero, also 8.
    // The length counts the characters without the padding.
    StoredBytes& Text(const std::string& text)
    {
        U32(uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return Align();
    }
    // Pads relative to the start of the whole buffer, not to the start of the last field. A buffer
    // that is already a multiple of four long stays unchanged.
    StoredBytes& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    std::vector<uint8_t> bytes;

private:
    // Appends one value, reversing its bytes when big-endian output is wanted. This relies on a
    // little-endian host: 3 as a 32-bit value lies in memory as 03 00 00 00 and comes out as 00 00
    // 00 03. Multi-byte values must pass through here one at a time, because reversing a whole
    // array would also swap its elements.
    StoredBytes& Put(const void* value, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(value);
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(m_BigEndian ? p[size - 1 - i] : p[i]);
        return *this;
    }
    bool m_BigEndian;
};

// A sprite of two triangles with every stored field set; its texture id is
// stored as the reference (no file is involved).
StoredBytes ExampleBytes(bool bigEndian, int32_t textureID, std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3})
{
    // The calls below have to follow the order in which the sprite transfers its fields, since the
    // bytes carry no names or tags. With the default six indices the result is 180 bytes long.
    StoredBytes b(bigEndian);
    b.Text("leaf");
    b.Floats({4, 8, 32, 16});           // m_Rect
    b.Floats({2, -1});                  // m_Offset
    b.Floats({1, 2, 3, 4});             // m_Border
    b.F32(16);                          // m_PixelsToUnits
    b.U32(3);                           // m_Extrude
    // The reference takes 12 bytes: a 4-byte id followed by an 8-byte one, which stays zero here.
    b.U32(uint32_t(textureID)).I64(0);  // texture
    // Four vertices with three position floats each, 48 bytes in all. No texture coordinate
    // follows a position in this layout.
    b.U32(4);
    b.Floats({-1, -0.5f, 0, 1, -0.5f, 0, -1, 0.5f, 0, 1, 0.5f, 0});
    b.U32(uint32_t(indices.size()));
    for (uint16_t index : indices)
        b.U16(index);
    // Six 2-byte indices end on a multiple of four, but the three-index variant used for damaged
    // data takes 6 bytes and needs two of padding before the next float.
    b.Align();
    b.Floats({5, 9, 30, 14});  // textureRect
    b.Floats({1, 1});          // textureRectOffset
    b.U32(0x42);               // settingsRaw
    // The texture coordinate transform: x scale, x offset, y scale, y offset. A vertex at x = 1
    // therefore lands on texel 1 * 16 + 20 = 36.
    b.Floats({16, 20, 16, 16});
    return b;
}

// Reads the bytes through the entry point that matches the Transfer type; any type other than
// StreamReadTransfer goes to the byte-swapping one. True means that the reader met no error and
// also stopped exactly at the end, so a sprite that reads too few fields fails as well as one that
// reads too many. The sprite is not passed to OnAfterLoad, which is left to the caller.
template <class Transfer>
bool ReadSprite(Sprite& sprite, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 16);
    Transfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    if constexpr (std::is_same_v<Transfer, StreamReadTransfer>)
        sprite.VirtualTransferStreamRead(transfer);
    else
        sprite.VirtualTransferSwappedRead(transfer);
    return !transfer.GetCachedReader().HasError() && transfer.GetCachedReader().GetPosition() == bytes.size();
}

std::vector<uint8_t> WriteSprite(Sprite& sprite)
{
    return SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { sprite.VirtualTransferStreamWrite(transfer); });
}

// Records the sprite's current field layout into the tree. The reset comes first so that a tree
// used before doesn't keep its old nodes.
void SpriteTree(Sprite& sprite, TypeTree& tree)
{
    tree.Reset();
    TypeTreeTransfer transfer(tree, 0, &sprite, int32_t(sizeof(Sprite)));
    sprite.VirtualTransferTypeTree(transfer);
}

// Reads bytes whose layout is described by the given tree, which may differ from the sprite's
// current one. There is no result to check, so callers have to compare the sprite's fields
// afterwards.
void SafeReadSprite(Sprite& sprite, const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 16);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    sprite.VirtualTransferSafeRead(transfer);
}

// Keeps a recording texture device active for the length of a test. TearDown runs before the
// members are destroyed, so the objects go while the device still exists. The device is declared
// ahead of the scope that refers to it and thus outlives it; keep that order.
class SpritesSprite : public ::testing::Test
{
protected:
    Texture2D* MakeTexture(int width, int height)
    {
        Texture2D* texture = Make<Texture2D>();
        // A non-fatal check, because the fatal kind can't be used in a function that returns a
        // value. The texture is still added to the list when it fails, so it gets destroyed either
        // way.
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1));
        m_Objects.push_back(texture);
        return texture;
    }
    Sprite* MakeSprite()
    {
        Sprite* sprite = Make<Sprite>();
        m_Objects.push_back(sprite);
        return sprite;
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
    }

    TextureRecordingDevice m_Device;
    ScopedTextureDevice m_Scope{m_Device};
    std::vector<Object*> m_Objects;
};

TEST_F(SpritesSprite, NewSpriteHasItsDefaults)
{
    Sprite* sprite = MakeSprite();
    const SpriteRenderData& rd = sprite->GetRenderData();
    EXPECT_EQ(100.0f, sprite->GetPixelsToUnits());
    EXPECT_EQ(0u, sprite->GetExtrude());
    // Scale 1 and offset 0 on both axes: positions pass through the transform unchanged.
    EXPECT_EQ(Vector4f(1, 0, 1, 0), rd.uvTransform);
    EXPECT_TRUE(rd.uvDirty);
    EXPECT_EQ(0u, rd.settingsRaw);
    EXPECT_EQ(213, ClassID(Sprite));
    EXPECT_STREQ("Sprite", sprite->GetClassName());
}

TEST_F(SpritesSprite, BoundsFollowRectPivotScaleAndOffset)
{
    struct Row
    {
        Rectf rect;
        Vector2f pivot;
        float pixelsToUnits;
        Vector2f offset;
        Vector3f center, extent;
    };
    // The centre is the offset minus the pivot in units, and the extent is half the size in units.
    // In the third row x gives 1 - (-16 / 32) = 1.5 and y gives -2 - 8 / 32 = -2.25, with extents
    // 64 / 32 / 2 = 1 and 32 / 32 / 2 = 0.5. The rectangle's own position of 10, 20 has no
    // influence, and the depth extent stays 0.1 whatever the scale.
    const Row rows[] = {
        {{0, 0, 200, 100}, {0, 0}, 100, {0, 0}, {0, 0, 0}, {1, 0.5f, 0.1f}},
        {{0, 0, 200, 100}, {50, 0}, 100, {0, 0}, {-0.5f, 0, 0}, {1, 0.5f, 0.1f}},
        {{10, 20, 64, 32}, {-16, 8}, 32, {1, -2}, {1.5f, -2.25f, 0}, {1, 0.5f, 0.1f}},
        {{0, 0, 3, 5}, {0, 0}, 1, {0, 0}, {0, 0, 0}, {1.5f, 2.5f, 0.1f}},
    };
    for (const Row& row : rows)
    {
        Sprite* sprite = MakeSprite();
        sprite->SetRect(row.rect);
        sprite->SetOffset(row.pivot);
        sprite->SetPixelsToUnits(row.pixelsToUnits);
        const AABB bounds = sprite->GetBounds(row.offset);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_FLOAT_EQ(row.center[axis], bounds.m_Center[axis]) << row.rect.width << " axis " << axis;
            EXPECT_FLOAT_EQ(row.extent[axis], bounds.m_Extent[axis]) << row.rect.width << " axis " << axis;
        }
    }
}

TEST_F(SpritesSprite, UVsComeFromPositionsTransformAndDeviceSize)
{
    Texture2D* texture = MakeTexture(128, 64);
    Sprite* sprite = MakeSprite();
    SpriteRenderData& rd = sprite->GetWritableRenderData();
    rd.texture = texture;
    // Each coordinate is position times scale plus offset, divided by the texture size. The first
    // vertex gives (0.5 * 100 + 64) / 128 = 0.890625 and (0.25 * 100 + 16) / 64 = 0.640625. The
    // second is placed so that both sums cancel to zero, and its starting value of 9 shows that it
    // was really overwritten.
    rd.uvTransform = Vector4f(100, 64, 100, 16);
    rd.vertices.push_back(SpriteVertex{Vector3f(0.5f, 0.25f, 0), Vector2f(0, 0)});
    rd.vertices.push_back(SpriteVertex{Vector3f(-0.64f, -0.16f, 0), Vector2f(9, 9)});
    sprite->UpdateUVs(false);
    EXPECT_FLOAT_EQ(0.890625f, rd.vertices[0].uv.x);
    EXPECT_FLOAT_EQ(0.640625f, rd.vertices[0].uv.y);
    EXPECT_NEAR(0.0f, rd.vertices[1].uv.x, 1e-6f);
    EXPECT_NEAR(0.0f, rd.vertices[1].uv.y, 1e-6f);
    EXPECT_FALSE(rd.uvDirty);

    // Clean coordinates are only recomputed when forced or marked.
    rd.uvTransform = Vector4f(0, 128, 0, 64);
    // Changing the transform directly doesn't set the dirty flag, so this unforced update has to
    // leave the old value in place.
    sprite->UpdateUVs(false);
    EXPECT_FLOAT_EQ(0.890625f, rd.vertices[0].uv.x);
    // Works on sprites it isn't handed, so the flag is seen changing through the reference taken
    // earlier. With both scales at zero the positions drop out, and every vertex then gets 128 /
    // 128 and 64 / 64.
    MarkAllSpritesDirty();
    EXPECT_TRUE(rd.uvDirty);
    sprite->UpdateUVs(false);
    EXPECT_FLOAT_EQ(1.0f, rd.vertices[0].uv.x);
    EXPECT_FLOAT_EQ(1.0f, rd.vertices[1].uv.y);
    rd.uvTransform = Vector4f(0, 64, 0, 32);
    // The flag was cleared by the update before, so it is the argument alone that causes this
    // recomputation, giving 64 / 128.
    sprite->UpdateUVs(true);
    EXPECT_FLOAT_EQ(0.5f, rd.vertices[0].uv.x);
}

TEST_F(SpritesSprite, MissingTextureKeepsUVsAndAnswersWholeTexture)
{
    Sprite* sprite = MakeSprite();
    SpriteRenderData& rd = sprite->GetWritableRenderData();
    rd.vertices.push_back(SpriteVertex{Vector3f(1, 1, 0), Vector2f(0, 0)});
    rd.textureRect = Rectf{1, 2, 3, 4};
    // With no texture there is no size to divide by. The coordinates stay as they are and the flag
    // stays set, so a later update can still compute them once a texture is assigned.
    sprite->OnAfterLoad(0);
    EXPECT_TRUE(rd.uvDirty);
    EXPECT_EQ(Vector2f(0, 0), rd.vertices[0].uv);
    EXPECT_EQ(Vector4f(0, 0, 1, 1), sprite->GetOuterUV());
    EXPECT_EQ(Vector4f(0, 0, 1, 1), sprite->GetInnerUV());
}

TEST_F(SpritesSprite, PaddingAndTextureCoordinatesOfTheRectangles)
{
    Texture2D* texture = MakeTexture(128, 64);
    Sprite* sprite = MakeSprite();
    sprite->SetRect(Rectf{0, 0, 40, 30});
    sprite->SetBorder(Vector4f(4, 6, 8, 10));
    SpriteRenderData& rd = sprite->GetWritableRenderData();
    rd.texture = texture;
    rd.textureRect = Rectf{32, 16, 32, 24};
    rd.textureRectOffset = Vector2f(2, 1);
    // Trimmed: 2 left, 1 bottom, 40 - 34 = 6 right, 30 - 25 = 5 top.
    EXPECT_EQ(Vector4f(2, 1, 6, 5), sprite->GetPadding());
    // Left, bottom, right and top edges as fractions of the texture: 32 / 128, 16 / 64, (32 + 32)
    // / 128 and (16 + 24) / 64.
    EXPECT_EQ(Vector4f(0.25f, 0.25f, 0.5f, 0.625f), sprite->GetOuterUV());
    // Inner: (32 + 4 - 2, 16 + 6 - 1, 64 - (8 - 6), 40 - (10 - 5)) over 128 x 64.
    const Vector4f inner = sprite->GetInnerUV();
    EXPECT_FLOAT_EQ(34.0f / 128, inner.x);
    EXPECT_FLOAT_EQ(21.0f / 64, inner.y);
    EXPECT_FLOAT_EQ(62.0f / 128, inner.z);
    EXPECT_FLOAT_EQ(35.0f / 64, inner.w);
    // The smallest size is the sum of opposite borders: 4 + 8 across and 6 + 10 upwards.
    EXPECT_EQ(Vector2f(12, 16), sprite->GetMinSize());
}

TEST_F(SpritesSprite, TightPackedSpritesHaveNoTextureRect)
{
    Sprite* sprite = MakeSprite();
    sprite->GetWritableRenderData().textureRect = Rectf{1, 2, 3, 4};
    const struct
    {
        uint32_t settings;
        // The rectangle is refused when bit 0 is set and bit 1 is clear. So 3 is accepted although
        // bit 0 is set, while 5 and 0x41 are refused just like 1, because their higher bits play
        // no part.
        bool valid;
    } rows[] = {{0, true}, {2, true}, {3, true}, {1, false}, {5, false}, {0x41, false}};
    for (const auto& row : rows)
    {
        sprite->GetWritableRenderData().settingsRaw = row.settings;
        Rectf rect{0, 0, 0, 0};
        EXPECT_EQ(row.valid, sprite->GetTextureRect(rect)) << row.settings;
        if (row.valid)
        {
            EXPECT_EQ((Rectf{1, 2, 3, 4}), rect);
        }
    }
    EXPECT_STREQ("Sprite is not rectangle-packed. TextureRect is invalid.", kSpriteNotRectanglePackedMessage);
}

TEST(SpritesVertexChannels, NormalAndTangentOnlyWhenWanted)
{
    // Pairs of wanted channels and expected result. 0x0D is present whatever is asked for, and
    // bits 0x02 and 0x80 are added on request. Other bits have no effect: 0x70 gives the same as
    // 0, and 0xFF gives 0x0D + 0x82 = 0x8F.
    const uint32_t rows[][2] = {{0, 0x0D}, {0xFF, 0x8F}, {0x02, 0x0F}, {0x80, 0x8D}, {0x70, 0x0D}};
    for (const auto& row : rows)
        EXPECT_EQ(row[1], GetSpriteVertexChannels(row[0])) << row[0];
}

TEST_F(SpritesSprite, WritesTheStoredLayoutByteForByte)
{
    Texture2D* texture = MakeTexture(64, 64);
    Sprite* source = MakeSprite();
    ASSERT_TRUE(ReadSprite<StreamReadTransfer>(*source, ExampleBytes(false, texture->GetInstanceID()).bytes));
    // The texture coordinates are never stored.
    source->UpdateUVs(true);
    EXPECT_EQ(ExampleBytes(false, texture->GetInstanceID()).bytes, WriteSprite(*source));
}

TEST_F(SpritesSprite, ReadsEveryFieldInBothByteOrders)
{
    Texture2D* texture = MakeTexture(64, 32);
    // Both passes expect the same values, so a field that the swapping reader handles with the
    // wrong width or order shows up against the plain one.
    for (bool bigEndian : {false, true})
    {
        Sprite* sprite = MakeSprite();
        const std::vector<uint8_t> bytes = ExampleBytes(bigEndian, texture->GetInstanceID()).bytes;
        if (bigEndian)
            ASSERT_TRUE(ReadSprite<SwappedReadTransfer>(*sprite, bytes));
        else
            ASSERT_TRUE(ReadSprite<StreamReadTransfer>(*sprite, bytes));
        EXPECT_STREQ("leaf", sprite->GetName());
        EXPECT_EQ((Rectf{4, 8, 32, 16}), sprite->GetRect());
        EXPECT_EQ(Vector2f(2, -1), sprite->GetOffset());
        EXPECT_EQ(Vector4f(1, 2, 3, 4), sprite->GetBorder());
        EXPECT_EQ(16.0f, sprite->GetPixelsToUnits());
        EXPECT_EQ(3u, sprite->GetExtrude());
        const SpriteRenderData& rd = sprite->GetRenderData();
        EXPECT_EQ(texture, sprite->GetTexture());
        ASSERT_EQ(4u, rd.vertices.size());
        EXPECT_EQ(Vector3f(1, 0.5f, 0), rd.vertices[3].pos);
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}),
                  std::vector<uint16_t>(rd.indices.begin(), rd.indices.end()));
        EXPECT_EQ((Rectf{5, 9, 30, 14}), rd.textureRect);
        EXPECT_EQ(Vector2f(1, 1), rd.textureRectOffset);
        EXPECT_EQ(0x42u, rd.settingsRaw);
        EXPECT_EQ(Vector4f(16, 20, 16, 16), rd.uvTransform);
        // Loading computes the coordinates once: ((1 * 16 + 20) / 64, (0.5 * 16 + 16) / 32).
        sprite->OnAfterLoad(0);
        EXPECT_FLOAT_EQ(36.0f / 64, rd.vertices[3].uv.x);
        EXPECT_FLOAT_EQ(24.0f / 32, rd.vertices[3].uv.y);
    }
}

TEST_F(SpritesSprite, TypeTreeNamesTheStoredFieldsAndSafeReadTakesThem)
{
    Texture2D* texture = MakeTexture(64, 32);
    Sprite* source = MakeSprite();
    ASSERT_TRUE(ReadSprite<StreamReadTransfer>(*source, ExampleBytes(false, texture->GetInstanceID()).bytes));
    TypeTree tree;
    SpriteTree(*source, tree);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Sprite", root.GetTypeName());
    // Each path is looked up from the root, with Array and data standing for a container and its
    // element. Of the flags, one bit alone is compared. The vector fields carry it and so do their
    // components, as m_Offset and m_Offset.y show, while Rectf and its height do not.
    const struct
    {
        const char* path;
        const char* type;
        int version;
        uint32_t metaFlags;
    } rows[] = {
        {"m_Rect", "Rectf", 2, 0},
        {"m_Rect.height", "float", 1, 0},
        {"m_Offset", "Vector2f", 1, 0x200000},
        {"m_Offset.y", "float", 1, 0x200000},
        {"m_Border.w", "float", 1, 0x200000},
        {"m_PixelsToUnits", "float", 1, 0},
        {"m_Extrude", "unsigned int", 1, 0},
        {"m_RD", "SpriteRenderData", 1, 0},
        {"m_RD.texture", "PPtr<Texture2D>", 1, 0},
        {"m_RD.vertices.Array.data", "SpriteVertex", 2, 0},
        {"m_RD.vertices.Array.data.pos", "Vector3f", 1, 0x200000},
        {"m_RD.indices.Array.data", "UInt16", 1, 0},
        {"m_RD.textureRect", "Rectf", 2, 0},
        {"m_RD.textureRectOffset", "Vector2f", 1, 0x200000},
        {"m_RD.settingsRaw", "unsigned int", 1, 0},
        {"m_RD.uvTransform", "Vector4f", 1, 0x200000},
    };
    for (const auto& row : rows)
    {
        const TypeTreeIterator node = root.FindByPath(row.path);
        ASSERT_FALSE(node.IsNull()) << row.path;
        EXPECT_STREQ(row.type, node.GetTypeName()) << row.path;
        EXPECT_EQ(row.version, node.GetNode().m_Version) << row.path;
        EXPECT_EQ(row.metaFlags, node.GetNode().m_MetaFlag & 0x200000u) << row.path;
    }
    // The current vertex version must not list the coordinate; the first version did, and the
    // version number is what tells the two apart.
    EXPECT_TRUE(root.FindByPath("m_RD.vertices.Array.data.uv").IsNull());

    // The tree and the bytes come from the same sprite, so this covers the name-driven reader on
    // an unchanged layout. The older layout has its own test below.
    Sprite* copy = MakeSprite();
    SafeReadSprite(*copy, tree, WriteSprite(*source));
    EXPECT_EQ(source->GetRect(), copy->GetRect());
    EXPECT_EQ(source->GetBorder(), copy->GetBorder());
    EXPECT_EQ(texture, copy->GetTexture());
    ASSERT_EQ(4u, copy->GetRenderData().vertices.size());
    EXPECT_EQ(Vector3f(-1, 0.5f, 0), copy->GetRenderData().vertices[2].pos);
    EXPECT_EQ(6u, copy->GetRenderData().indices.size());
    EXPECT_EQ(Vector4f(16, 20, 16, 16), copy->GetRenderData().uvTransform);
}

// The sprite's own tree with its vertices in the first version, which also
// stored the texture coordinate after the position.
void FirstVersionVertexTree(Sprite& sprite, TypeTree& tree)
{
    TypeTree current;
    SpriteTree(sprite, current);
    const TypeTreeIterator data = current.Root().FindByPath("m_RD.vertices.Array.data");
    const TypeTreeIterator offset = current.Root().FindByPath("m_Offset");
    std::vector<TypeTreeNode> nodes(current.GetNodes().begin(), current.GetNodes().end());
    std::vector<char> strings(current.GetStringBuffer().begin(), current.GetStringBuffer().end());
    // Taken before the append, so it is the offset at which the new name will start. The
    // terminator is added explicitly because names in the buffer are found by their start alone.
    const uint32_t uvName = uint32_t(strings.size());
    strings.insert(strings.end(), {'u', 'v', '\0'});
    const uint32_t dataIndex = data.GetNodeIndex();
    nodes[dataIndex].m_Version = 1;
    // Three position floats and two coordinate floats: 12 + 8 bytes.
    nodes[dataIndex].m_ByteSize = 20;
    // After pos and its three components.
    const uint32_t offsetIndex = offset.GetNodeIndex();
    // Borrows the m_Offset subtree, a Vector2f node with its x and y, as a template for the
    // missing field. It is copied out first because the insertion below may move the nodes.
    std::vector<TypeTreeNode> uv(nodes.begin() + offsetIndex, nodes.begin() + offsetIndex + 3);
    // Moves the copied nodes to the depth of a child of the vertex node while keeping their depth
    // relative to each other. If the vertex node is at level 4 and m_Offset at level 1, the shift
    // is 4 + 1 - 1 = 4, which puts uv at 5 and its components at 6.
    const int levelShift = int(nodes[dataIndex].m_Level) + 1 - int(uv[0].m_Level);
    for (TypeTreeNode& node : uv)
    {
        node.m_Level = uint8_t(int(node.m_Level) + levelShift);
        node.m_MetaFlag = 0;
    }
    uv[0].m_NameStrOffset = uvName;
    // Five nodes are skipped: the vertex node, pos, and x, y and z. The field order must match the
    // bytes, where the coordinate follows the position.
    nodes.insert(nodes.begin() + dataIndex + 5, uv.begin(), uv.end());
    // The insertion pushed the later nodes back by three, so their stored indices have to be
    // numbered again.
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i].m_Index = int32_t(i);
    tree.AssignStored(nodes.data(), nodes.size(), strings.data(), strings.size());
}

TEST_F(SpritesSprite, FirstVersionVerticesKeepTheirStoredUVsUntilLoaded)
{
    StoredBytes b;
    b.Text("old");
    // The ten floats are the rectangle, offset and border in one go, followed by the scale and the
    // extrude.
    b.Floats({0, 0, 8, 8, 0, 0, 0, 0, 0, 0}).F32(100).U32(0);
    b.U32(0).I64(0);
    b.U32(2);
    // Five floats per vertex here, the last two being the stored coordinate.
    b.Floats({1, 2, 0, 0.25f, 0.75f});
    b.Floats({3, 4, 0, 0.5f, 0.125f});
    b.U32(0).Align();
    b.Floats({0, 0, 8, 8, 0, 0}).U32(0).Floats({10, 0, 10, 0});
    Sprite* sprite = MakeSprite();
    TypeTree tree;
    FirstVersionVertexTree(*sprite, tree);
    SafeReadSprite(*sprite, tree, b.bytes);
    const SpriteRenderData& rd = sprite->GetRenderData();
    ASSERT_EQ(2u, rd.vertices.size());
    EXPECT_EQ(Vector3f(3, 4, 0), rd.vertices[1].pos);
    EXPECT_EQ(Vector2f(0.5f, 0.125f), rd.vertices[1].uv);
    // Without a texture the stored coordinates stay; with one, loading
    // recomputes them: (3 x 10 / 64, 4 x 10 / 64).
    sprite->OnAfterLoad(0);
    // The transform of 10 would give other values, so finding 0.25 and 0.75 shows that loading
    // computed nothing.
    EXPECT_EQ(Vector2f(0.25f, 0.75f), rd.vertices[0].uv);
    sprite->GetWritableRenderData().texture = MakeTexture(64, 64);
    sprite->OnAfterLoad(0);
    EXPECT_FLOAT_EQ(30.0f / 64, rd.vertices[1].uv.x);
    EXPECT_FLOAT_EQ(40.0f / 64, rd.vertices[1].uv.y);
}

// Stored data comes from outside: damaged or inconsistent render data is
// refused whole, with the sprite left as it was.
TEST_F(SpritesSprite, RefusesCraftedStoredData)
{
    const std::vector<uint8_t> good = ExampleBytes(false, 0).bytes;
    // Byte 60 falls inside the texture reference, which starts at 56: its 4-byte id is complete
    // and the 8-byte part is gone.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 60);
    std::vector<uint8_t> hugeCount = good;
    // The vertex count sits after the name (8), 12 floats, extrude and the reference.
    const size_t vertexCountAt = 8 + 4 * 12 + 12;
    // Far more vertices than the data can hold. At 12 bytes each, the total is also a multiple of
    // 2^32, so a size computed in 32 bits would come out as zero and look harmless.
    const uint32_t huge = 0x40000000u;
    std::memcpy(hugeCount.data() + vertexCountAt, &huge, 4);
    const struct
    {
        std::vector<uint8_t> bytes;
        const char* message;
    } rows[] = {
        {truncated, "Sprite \"leaf\" was not loaded: its stored data is truncated or damaged."},
        {hugeCount, "Sprite \"leaf\" was not loaded: its stored data is truncated or damaged."},
        {ExampleBytes(false, 0, {0, 1, 4}).bytes,
         "Sprite \"leaf\" was not loaded: index 4 refers past its 4 vertices."},
        {ExampleBytes(false, 0, {0, 1, 2, 3}).bytes,
         "Sprite \"leaf\" was not loaded: its 4 indices do not make whole triangles."},
    };
    for (const auto& row : rows)
    {
        Sprite* sprite = MakeSprite();
        // Gives the sprite recognisable contents of its own, so that a partly applied read would
        // be noticed. The messages quote the stored name "leaf" while the sprite must still be
        // called "before".
        sprite->SetName("before");
        sprite->SetRect(Rectf{1, 1, 1, 1});
        sprite->GetWritableRenderData().indices.push_back(7);
        ConsoleCapture console;
        // The result is ignored on purpose: the last two rows are well-formed as bytes and are
        // refused for what they contain, so the message and the unchanged fields are the evidence.
        ReadSprite<StreamReadTransfer>(*sprite, row.bytes);
        EXPECT_NE(std::string::npos, console.Text().find(row.message)) << console.Text();
        EXPECT_STREQ("before", sprite->GetName());
        EXPECT_EQ((Rectf{1, 1, 1, 1}), sprite->GetRect());
        EXPECT_EQ(0u, sprite->GetRenderData().vertices.size());
        EXPECT_EQ(1u, sprite->GetRenderData().indices.size());
    }
}

// Counts the fences the sprite waits for and the users it tells.
class FenceDevice : public TextureRecordingDevice
{
public:
    void WaitOnCPUFence(uint32_t fence) override { waited.push_back(fence); }
    std::vector<uint32_t> waited;
};

// Counts the deletion notices and passes each one on to the base class, so that the normal
// handling still takes place.
class CountingUser : public IntermediateRenderer
{
public:
    void OnAssetDeleted() override
    {
        ++deletedCalls;
        IntermediateRenderer::OnAssetDeleted();
    }
    int deletedCalls = 0;
};

TEST(SpritesLifetime, CleanupWaitsForTheLastBatchFenceAndReleasesUsers)
{
    FenceDevice device;
    ScopedTextureDevice scope(device);
    Sprite* sprite = Make<Sprite>();
    CountingUser user;
    user.Attach(sprite, sprite->GetIntermediateUsers());

    // Changing the render data waits for the draw recorded before.
    sprite->SetBatchFence(7);
    // Called for its side effect. Asking for writable data has to wait for fence 7 and clear it,
    // since the recorded draw may still be reading the old data.
    sprite->GetWritableRenderData();
    EXPECT_EQ(std::vector<uint32_t>{7}, device.waited);
    EXPECT_FALSE(sprite->IsBatchFencePending());

    sprite->SetBatchFence(9);
    DestroySingleObject(sprite);
    // Fence 7 appears once, which shows that destruction waits for the pending fence and not again
    // for the one already dealt with.
    EXPECT_EQ((std::vector<uint32_t>{7, 9}), device.waited);
    EXPECT_EQ(1, user.deletedCalls);
    EXPECT_EQ(nullptr, user.GetAsset());
}
}  // namespace
