#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/VertexDeclarationCache.h"

namespace
{
typedef std::array<uint8_t, 32> Layout;

class RecordedDeclaration : public VertexDeclaration
{
public:
    explicit RecordedDeclaration(const Layout& layout) : layout(layout) {}
    Layout layout;
};

// Makes a declaration per request (or null, or throws, when told to) and
// records every create and destroy by the layout's bytes.
class RecordingCache : public VertexDeclarationCache
{
public:
    ~RecordingCache() override { Clear(); }

    std::vector<Layout> created;
    std::vector<Layout> destroyed;
    int destroyedNulls = 0;
    bool createNull = false;
    bool throwOnCreate = false;
    std::list<RecordedDeclaration> storage;

protected:
    VertexDeclaration* CreateVertexDeclaration(const void* layout) override
    {
        if (throwOnCreate)
            throw std::runtime_error("refused");
        Layout bytes;
        std::memcpy(bytes.data(), layout, bytes.size());
        created.push_back(bytes);
        if (createNull)
            return nullptr;
        storage.emplace_back(bytes);
        return &storage.back();
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        if (declaration == nullptr)
        {
            ++destroyedNulls;
            return;
        }
        destroyed.push_back(static_cast<RecordedDeclaration*>(declaration)->layout);
    }
};

// A layout with the given bytes set; the rest are zero.
Layout MakeLayout(std::initializer_list<std::pair<int, uint8_t>> bytes)
{
    Layout layout{};
    for (const auto& b : bytes)
        layout[b.first] = b.second;
    return layout;
}
}  // namespace

TEST(GfxDeviceVertexDeclarationCache, OneDeclarationPerDistinctLayout)
{
    RecordingCache cache;
    // Channel 1 (bytes 4-7) is absent (dimension byte 7 is 0), yet its other
    // bytes still make a different key.
    const Layout position = MakeLayout({{3, 3}});
    const Layout absentChannelByte = MakeLayout({{3, 3}, {5, 12}});
    VertexDeclaration* first = cache.GetVertexDeclaration(position.data());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.GetVertexDeclaration(position.data()), first);
    VertexDeclaration* second = cache.GetVertexDeclaration(absentChannelByte.data());
    EXPECT_NE(second, first);
    EXPECT_EQ(cache.created, (std::vector<Layout>{position, absentChannelByte}));
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_TRUE(cache.destroyed.empty());
}

TEST(GfxDeviceVertexDeclarationCache, ClearDestroysInUnsignedByteOrderOnce)
{
    RecordingCache cache;
    cache.Clear();
    EXPECT_TRUE(cache.created.empty());
    EXPECT_TRUE(cache.destroyed.empty());

    // Requested out of order; the bytes above 0x7F must sort after the small
    // ones (unsigned), and a difference in the last byte still counts.
    const Layout layouts[] = {
        MakeLayout({{0, 0x80}}), MakeLayout({{31, 1}}), MakeLayout({{0, 0x01}}),
        MakeLayout({{8, 0xFF}}), MakeLayout({}),        MakeLayout({{7, 2}, {31, 9}}),
    };
    for (const Layout& layout : layouts)
        cache.GetVertexDeclaration(layout.data());
    for (const Layout& layout : layouts)
        cache.GetVertexDeclaration(layout.data());
    ASSERT_EQ(cache.created.size(), 6u);
    cache.Clear();
    const std::vector<Layout> expected = {MakeLayout({}),          MakeLayout({{31, 1}}),
                                          MakeLayout({{8, 0xFF}}), MakeLayout({{7, 2}, {31, 9}}),
                                          MakeLayout({{0, 0x01}}), MakeLayout({{0, 0x80}})};
    EXPECT_EQ(cache.destroyed, expected);
    EXPECT_EQ(cache.Size(), 0u);

    // After clearing, a layout seen before is created anew.
    cache.GetVertexDeclaration(layouts[0].data());
    EXPECT_EQ(cache.created.size(), 7u);
}

TEST(GfxDeviceVertexDeclarationCache, NullAndThrowingCreations)
{
    RecordingCache cache;
    const Layout layout = MakeLayout({{2, 1}, {3, 4}});
    cache.createNull = true;
    EXPECT_EQ(cache.GetVertexDeclaration(layout.data()), nullptr);
    cache.createNull = false;
    EXPECT_EQ(cache.GetVertexDeclaration(layout.data()), nullptr);
    EXPECT_EQ(cache.created.size(), 1u);

    const Layout other = MakeLayout({{2, 2}});
    cache.throwOnCreate = true;
    EXPECT_THROW(cache.GetVertexDeclaration(other.data()), std::runtime_error);
    EXPECT_EQ(cache.Size(), 1u);
    cache.throwOnCreate = false;
    EXPECT_NE(cache.GetVertexDeclaration(other.data()), nullptr);

    cache.Clear();
    EXPECT_EQ(cache.destroyedNulls, 1);
    EXPECT_EQ(cache.destroyed, std::vector<Layout>{other});
}
