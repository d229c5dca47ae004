/*
 * Checks how TagManager turns stored bytes into tag, layer and sorting layer lookups, and what it
 * writes back. StoredBytes builds the expected byte layout by hand, so the same helper supplies
 * both the input of a read and the value a write is compared with. The fixture's Read sends those
 * bytes through the plain stream read or through the safe read, which also needs a type tree
 * describing them. Several tests read repeatedly into one manager, so they also show that a later
 * read replaces what an earlier one left.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/TagManager.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
typedef std::vector<std::string> Texts;
typedef std::vector<std::pair<std::string, uint32_t>> SortingLayers;

// Stored data as the stream kinds lay it out: counts, then texts padded to 4 bytes.
class StoredBytes
{
public:
    // Appends the four bytes of the count in the machine's own byte order; returning the object
    // lets calls be chained in storage order.
    StoredBytes& Count(uint32_t count)
    {
        const uint8_t* b = (const uint8_t*)&count;
        m_Bytes.insert(m_Bytes.end(), b, b + 4);
        return *this;
    }
    // Pads by the size of the whole buffer, which equals padding the text itself because each
    // append leaves the buffer at a multiple of 4. "UI" takes 4 bytes of count, 2 of text and 2 of
    // zeros; an empty text is just its count.
    StoredBytes& Text(const std::string& text)
    {
        Count((uint32_t)text.size());
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    // The parameter type needs the leading :: because inside the class the name Texts means this
    // method.
    StoredBytes& Texts(const ::Texts& texts)
    {
        Count((uint32_t)texts.size());
        for (const std::string& text : texts)
            Text(text);
        return *this;
    }
    StoredBytes& Sorting(const SortingLayers& layers)
    {
        Count((uint32_t)layers.size());
        for (const auto& layer : layers)
            Text(layer.first).Count(layer.second);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

// Layers without a name here, such as 3, 6, 7 and those from 8 up, stay as empty strings but still
// take their place in the stored list of 32.
Texts DefaultLayers()
{
    Texts layers(32);
    layers[0] = "Default";
    layers[1] = "TransparentFX";
    layers[2] = "Ignore Raycast";
    layers[4] = "Water";
    layers[5] = "UI";
    return layers;
}

std::vector<uint8_t> StoredTagManager(const Texts& tags, const Texts& layers, const SortingLayers& sorting)
{
    // The order of the calls is the order of the stored fields. Bytes() refers into a temporary,
    // so the vector must be returned by value, copied before that temporary goes away.
    return StoredBytes().Texts(tags).Texts(layers).Sorting(sorting).Bytes();
}

// The tree has to describe the layout of these bytes, which may differ from the manager's present
// fields, as in the version 1 test below.
void SafeRead(TagManager& manager, const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    manager.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
}

class ManagersTagManager : public testing::Test
{
protected:
    // Runs once before the first test, since the engine classes must be set up before SetUp makes
    // a live TagManager.
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override { m_Tags = MakeLiveObject<TagManager>(); }
    void TearDown() override { DestroySingleObject(m_Tags); }

    // Reads with the stream kind, or with the safe read over the manager's own type tree.
    void Read(bool safe, const std::vector<uint8_t>& bytes)
    {
        if (!safe)
        {
            ReadObjectBytes(*m_Tags, bytes);
            return;
        }
        TypeTree tree;
        GenerateTypeTree(*m_Tags, tree, 0);
        SafeRead(*m_Tags, tree, bytes);
    }

    TagManager* m_Tags = nullptr;
};

TEST_F(ManagersTagManager, BuiltInTagsAndLayersAreAlwaysThere)
{
    Read(false, StoredTagManager({}, DefaultLayers(), {{"Default", 0}}));
    // None of these tags is in the stored list, which is empty. Number 4 has no tag, so MainCamera
    // follows EditorOnly at 5, and an unknown or empty name gives -1.
    const std::pair<const char*, int> tags[] = {{"Untagged", 0},       {"Respawn", 1},    {"Finish", 2},
                                                {"EditorOnly", 3},     {"MainCamera", 5}, {"Player", 6},
                                                {"GameController", 7}, {"Enemy", -1},     {"", -1}};
    for (const auto& tag : tags)
    {
        EXPECT_EQ(m_Tags->StringToTag(tag.first), tag.second) << tag.first;
        if (tag.second >= 0)
        {
            EXPECT_EQ(m_Tags->TagToString(tag.second), tag.first);
        }
    }
    EXPECT_EQ(m_Tags->TagToString(4), "");
    const std::pair<const char*, int> layers[] = {
        {"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}, {"UI", 5}, {"", -1}};
    for (const auto& layer : layers)
        EXPECT_EQ(m_Tags->StringToLayer(layer.first), layer.second) << layer.first;
    EXPECT_EQ(m_Tags->LayerToString(5), "UI");
    EXPECT_EQ(m_Tags->LayerToString(3), "");

    // Capture starts after the lookups of valid indices, so the two expected errors belong to 32,
    // the first index past the end, and to -1 converted to the largest unsigned value.
    BaseClassesLogCapture log;
    EXPECT_EQ(m_Tags->LayerToString(32), "");
    EXPECT_EQ(m_Tags->LayerToString((unsigned)-1), "");
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Layer index out of bounds", "Layer index out of bounds"}));
}

TEST_F(ManagersTagManager, UserTagsAreNumberedFrom20000AndOnlyTheyAreWrittenBack)
{
    // Both passes use one manager, so the second read must replace the user tags of the first;
    // tags that piled up would show in the written bytes.
    for (bool safe : {false, true})
    {
        SCOPED_TRACE(safe ? "safe read" : "stream read");
        // The empty entry takes no number: Pickup gets 20001 rather than 20002, and the list
        // written back has two tags.
        Read(safe, StoredTagManager({"Enemy", "", "Pickup"}, DefaultLayers(), {{"Default", 0}}));
        EXPECT_EQ(m_Tags->StringToTag("Enemy"), 20000);
        EXPECT_EQ(m_Tags->StringToTag("Pickup"), 20001);
        EXPECT_EQ(m_Tags->TagToString(20001), "Pickup");
        EXPECT_EQ(WriteObjectBytes(*m_Tags), StoredTagManager({"Enemy", "Pickup"}, DefaultLayers(), {{"Default", 0}}));
    }
}

TEST_F(ManagersTagManager, StoredLayersNameOnlyTheUserLayersTheyHold)
{
    // Slot 2 is built in, so the stored "Other" is ignored. Slot 9 repeats the name of built-in
    // layer 4: the slot keeps its text, but looking up "Water" still gives 4, and the clash is
    // reported.
    Texts renamed = DefaultLayers();
    renamed[2] = "Other";
    renamed[8] = "Ground";
    renamed[9] = "Water";
    // Here the list ends after slot 9, so a reader must take the number of layers from the stored
    // count instead of assuming 32.
    Texts shortList = DefaultLayers();
    shortList.resize(10);
    shortList[8] = "Ground";
    shortList[9] = "Sky";
    struct Case
    {
        const char* name;
        Texts layers;
        int ground, sky;
        std::string layer9;
        bool reportsWater;
    };
    const Case cases[] = {
        {"renamed built-in and a duplicate name", renamed, 8, -1, "Water", true},
        {"ten stored layers", shortList, 8, 9, "Sky", false},
    };
    // The renamed case runs again after the short one, so its -1 for "Sky" also proves that the
    // name from the earlier read is gone.
    for (bool safe : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (safe ? ", safe read" : ", stream read"));
            ConsoleCapture console;
            // Front stands one place before Default and so has the value -1. An id that is not
            // found gives 0, which means the check on id 7 cannot pass by accident if the layers
            // were read with the wrong length.
            Read(safe, StoredTagManager({}, c.layers, {{"Front", 7}, {"Default", 0}}));
            EXPECT_EQ(m_Tags->LayerToString(2), "Ignore Raycast");
            EXPECT_EQ(m_Tags->StringToLayer("Other"), -1);
            EXPECT_EQ(m_Tags->StringToLayer("Ground"), c.ground);
            EXPECT_EQ(m_Tags->StringToLayer("Sky"), c.sky);
            EXPECT_EQ(m_Tags->StringToLayer("Water"), 4);
            EXPECT_EQ(m_Tags->LayerToString(9), c.layer9);
            EXPECT_EQ(m_Tags->LayerToString(10), "");
            EXPECT_EQ(console.Text().find("Default GameObject BitMask: Water already registered") != std::string::npos,
                      c.reportsWater);
            // What follows the layers was read in step.
            EXPECT_EQ(m_Tags->GetSortingLayerValueFromUniqueID(7), -1);
        }
    }
}

TEST_F(ManagersTagManager, SortingLayersAreOrderedAroundTheDefaultLayer)
{
    Read(false, StoredTagManager({}, DefaultLayers(), {{"Back", 5}, {"Default", 0}, {"Front", 9}}));
    // Values are positions relative to Default, here at index 1: Back is 0 - 1 = -1 and Front is 2
    // - 1 = 1. The unlisted id 7 gives 0, the same as Default.
    const std::pair<uint32_t, int> values[] = {{5, -1}, {0, 0}, {9, 1}, {7, 0}};
    for (const auto& value : values)
        EXPECT_EQ(m_Tags->GetSortingLayerValueFromUniqueID(value.first), value.second) << value.first;

    for (bool safe : {false, true})
    {
        // A stored list without Default gets it added in front, so Only moves to value 1 and the
        // write returns two entries.
        Read(safe, StoredTagManager({}, DefaultLayers(), {{"Only", 3}}));
        EXPECT_EQ(m_Tags->GetSortingLayerValueFromUniqueID(3), 1);
        EXPECT_EQ(WriteObjectBytes(*m_Tags), StoredTagManager({}, DefaultLayers(), {{"Default", 0}, {"Only", 3}}));
    }
}

// Builds an old layout by hand and reads it into the current class. The tree and the bytes must
// list the same fields in the same order, since the tree is what gives the bytes their meaning.
TEST_F(ManagersTagManager, VersionOneDataStoresOneFieldPerLayer)
{
    // Only some of the per-layer fields are present.
    struct Stored
    {
        Texts tags;
        std::string builtin2, user8;
    } stored{{}, "Other", "Ground"};
    TypeTree tree;
    tree.Reset();
    TypeTreeTransfer generate(tree, 0, &stored, (int32_t)sizeof(stored));
    generate.BeginTransfer("Base", "TagManager", &stored, 0);
    generate.SetVersion(1);
    generate.Transfer(stored.tags, "tags");
    generate.Transfer(stored.builtin2, "Builtin Layer 2");
    // Matches the zero padding that StoredBytes::Text adds: "Other" has 5 characters and 3 bytes
    // of padding, "Ground" has 6 and 2.
    generate.Align();
    generate.Transfer(stored.user8, "User Layer 8");
    generate.Align();
    generate.EndTransfer();

    SafeRead(*m_Tags, tree, StoredBytes().Texts({"Enemy"}).Text("Other").Text("Ground").Bytes());
    EXPECT_EQ(m_Tags->StringToTag("Enemy"), 20000);
    // The stored name of built-in layer 2 is dropped just as in the current layout, while the
    // field for user layer 8 lands in slot 8. Layer 9 and the sorting layers have no field and
    // keep their defaults.
    EXPECT_EQ(m_Tags->LayerToString(2), "Ignore Raycast");
    EXPECT_EQ(m_Tags->StringToLayer("Ground"), 8);
    EXPECT_EQ(m_Tags->LayerToString(9), "");
    EXPECT_EQ(m_Tags->GetSortingLayerValueFromUniqueID(0), 0);
}
}  // namespace
