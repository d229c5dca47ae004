/*
 * Tests the cache behind TextMeshGenerator::Get: which requests share an entry, how long an entry
 * lives, and how anchor points and cursor positions follow from it. The cache outlives a single
 * test, so the fixture flushes it before and after, and installs its own TimeManager whose frames
 * age the entries. Get fixes the arguments the tests do not vary, and Frames advances time and
 * collects as one step. The last test reaches the same cache through the text module and its
 * callbacks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/TextRendering/FontFaces.h"
#include "Runtime/TextRendering/Tests/TextRenderingFontFixture.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/TextRenderingModule.h"

namespace
{
std::vector<uint16_t> Units(const std::string& text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

// The provider is a plain function that cannot capture, so the font it returns sits here.
Font* g_Builtin = nullptr;
Font* ProvideBuiltin()
{
    return g_Builtin;
}

class TextRenderingTextMeshCache : public TextRenderingFontFixture
{
protected:
    void SetUp() override
    {
        TextRenderingFontFixture::SetUp();
        TextMeshGenerator::Flush();
        m_Time = MakeLiveObject<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, m_Time);
        m_Font = Keep(MakeTestFont());
        FillStaticTestFont(*m_Font, StaticTestFontMetrics());
    }
    void TearDown() override
    {
        // Flushes while the TimeManager is still in place. The slot is cleared before the manager
        // is destroyed, so that it is not left pointing at a dead object.
        TextMeshGenerator::Flush();
        SetBuiltinFontProvider(nullptr);
        g_Builtin = nullptr;
        SetManagerSlot(kTimeManagerSlot, nullptr);
        DestroySingleObject(m_Time);
        TextRenderingFontFixture::TearDown();
    }
    TextMeshGenerator* Get(const std::string& text, int anchor = 0, int alignment = 0,
                           ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255), int size = 0, Font* font = nullptr)
    {
        const std::vector<uint16_t> units = Units(text);
        return TextMeshGenerator::Get(units.data(), int32_t(units.size()), font != nullptr ? font : m_Font, anchor,
                                      alignment, true, true, color, size, 0.0f, 4.0f, 1.0f, 0);
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // Update comes first so that CollectUnused judges ages by the new frame.
            m_Time->Update();
            TextMeshGenerator::CollectUnused();
        }
    }
    TimeManager* m_Time = nullptr;
    Font* m_Font = nullptr;
};
}  // namespace

TEST_F(TextRenderingTextMeshCache, EqualKeysShareOneEntryAndAnyFieldMakesAnother)
{
    TextMeshGenerator* first = Get("Hello");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, first->GetMesh());
    // Five letters and the end cursor make six quads of four vertices.
    EXPECT_EQ(24u, first->GetMesh()->GetVertexCount());
    EXPECT_EQ(1, first->GetMesh()->GetSubMeshCount());
    EXPECT_EQ(61, first->GetMesh()->GetHideFlags());
    EXPECT_EQ((Rectf{0, 0, 30, 12}), first->GetBounds());
    Mesh* mesh = first->GetMesh();
    Frames(1);
    EXPECT_EQ(first, Get("Hello"));
    EXPECT_EQ(mesh, first->GetMesh());
    EXPECT_EQ(1u, TextMeshGenerator::GetCacheSize());

    // These requests differ from the first in one field, the colour, text or anchor, which makes
    // four entries with it.
    EXPECT_NE(first, Get("Hello", 0, 0, ColorRGBA32(255, 0, 0, 255)));
    EXPECT_NE(first, Get("Hellp"));
    EXPECT_NE(first, Get("Hello", 4, 0));
    EXPECT_EQ(4u, TextMeshGenerator::GetCacheSize());
    // Anchor 9 takes the first entry of any anchor and alignment.
    EXPECT_EQ(first, Get("Hello", 9, 2));
    // Alignment 3 follows the anchor's column.
    TextMeshGenerator* right = Get("Hello", 5, 3);
    // 5 % 3 = 2, the right column. The key stores the resolved value, so asking for alignment 2
    // outright finds the same entry.
    EXPECT_EQ(2, right->GetKey().alignment);
    EXPECT_EQ(right, Get("Hello", 5, 2));
}

TEST_F(TextRenderingTextMeshCache, StaticFontsIgnoreSizeOverridesWithOneWarning)
{
    TextMeshGenerator* plain = Get("Size");
    ConsoleCapture console;
    // The override does not count in the lookup, so size 20 finds the entry made with size 0. A
    // hit logs nothing; the warning comes with the new entry below.
    EXPECT_EQ(plain, Get("Size", 0, 0, ColorRGBA32(255, 255, 255, 255), 20));
    EXPECT_EQ(std::string::npos, console.Text().find("Font size and style overrides"));
    TextMeshGenerator* other = Get("Other", 0, 0, ColorRGBA32(255, 255, 255, 255), 20);
    EXPECT_EQ(0, other->GetKey().fontSize);
    EXPECT_NE(std::string::npos,
              console.Text().find("Font size and style overrides are only supported for dynamic fonts."));
}

TEST_F(TextRenderingTextMeshCache, EntriesUnusedForMoreThanFiveFramesGo)
{
    TextMeshGenerator* kept = Get("kept");
    Get("dropped");
    for (int round = 0; round < 3; ++round)
    {
        // Five frames is the longest gap an entry survives: kept is renewed in time, while dropped
        // goes one frame later.
        Frames(5);
        EXPECT_EQ(kept, Get("kept"));
    }
    EXPECT_EQ(1u, TextMeshGenerator::GetCacheSize());

    // Last used in frame F: still there after F + 5, gone after F + 6.
    Get("aging");
    Frames(5);
    EXPECT_EQ(2u, TextMeshGenerator::GetCacheSize());
    // Renews kept, which was last used in the same frame as aging and would otherwise go with it.
    EXPECT_EQ(kept, Get("kept"));
    Frames(1);
    EXPECT_EQ(1u, TextMeshGenerator::GetCacheSize());
    EXPECT_EQ(kept, Get("kept"));
    TextMeshGenerator::Flush();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
}

// The engine's shutdown destroys every object, the cache's hidden meshes
// among them, before the text module flushes the cache. Run in a child
// process: destroying a mesh twice can take the whole test program down.
using TextRenderingTextMeshCacheDeathTest = TextRenderingTextMeshCache;
TEST_F(TextRenderingTextMeshCacheDeathTest, AFlushAfterItsMeshesWereDestroyedLeavesOtherObjectsAlone)
{
    // The child exits with 3 if there was no mesh to start with, 2 if Flush destroyed the
    // unrelated mesh and 0 if that survived. The ID is read before Flush, so a mesh that may be
    // gone is not dereferenced afterwards.
    EXPECT_EXIT(
        {
            TextMeshGenerator* entry = Get("gone");
            if (entry == nullptr || entry->GetMesh() == nullptr)
                std::exit(3);
            DestroySingleObject(entry->GetMesh());
            // A new object may well take the freed mesh's memory.
            Mesh* other = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemFont, kCreateObjectDefault));
            const int otherID = other->GetInstanceID();
            TextMeshGenerator::Flush();
            const bool alive = Object::IDToPointer(otherID) == other;
            std::exit(alive ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TextRenderingTextMeshCache, WithoutAnyFontThereIsNoMeshAndAnError)
{
    ConsoleCapture console;
    const std::vector<uint16_t> units = Units("x");
    // No provider is set at this point, so a null font has nothing to fall back on.
    EXPECT_EQ(nullptr, TextMeshGenerator::Get(units.data(), 1, nullptr, 0, 0, true, true,
                                              ColorRGBA32(255, 255, 255, 255), 0, 0.0f, 4.0f, 1.0f, 0));
    EXPECT_NE(std::string::npos, console.Text().find("Couldn't load default font!"));

    g_Builtin = m_Font;
    SetBuiltinFontProvider(&ProvideBuiltin);
    TextMeshGenerator* entry = TextMeshGenerator::Get(units.data(), 1, nullptr, 0, 0, true, true,
                                                      ColorRGBA32(255, 255, 255, 255), 0, 0.0f, 4.0f, 1.0f, 0);
    ASSERT_NE(nullptr, entry);
    // The key records the font that was found, not the null that was asked for.
    EXPECT_EQ(m_Font->GetInstanceID(), entry->GetKey().font);
}

TEST_F(TextRenderingTextMeshCache, AnchorsAndCursorQueries)
{
    // The column, anchor % 3, moves x by 0, 50 or 100. The row, anchor / 3, moves y by 0, half or
    // the whole of 100 - 12 = 88, so anchor 4 gives 10 + 50 = 60 and 20 + 44 = 64. Anchor 12 is
    // out of range and gives (0, 0).
    const struct
    {
        int anchor;
        Vector2f point;
    } anchors[] = {
        {0, {10, 20}},  {1, {60, 20}},  {2, {110, 20}}, {3, {10, 64}},   {4, {60, 64}},
        {5, {110, 64}}, {6, {10, 108}}, {7, {60, 108}}, {8, {110, 108}}, {12, {0, 0}},
    };
    const Rectf rect{10, 20, 100, 100};
    for (const auto& c : anchors)
    {
        SCOPED_TRACE(c.anchor);
        TextMeshGenerator* entry = Get("AB", c.anchor);
        const Vector2f p = TextAnchorPoint(*entry, rect);
        EXPECT_FLOAT_EQ(c.point.x, p.x);
        EXPECT_FLOAT_EQ(c.point.y, p.y);
    }

    TextMeshGenerator* entry = Get("AB\nCD");
    const Rectf origin{0, 0, 100, 100};
    // The newline is unit 2, so index 3 starts the second line and 5 is the end of the text.
    // Indices outside the text are held at its ends.
    const struct
    {
        int index;
        Vector2f position;
    } cursors[] = {{-3, {0, 0}}, {1, {6, 0}}, {3, {0, 12}}, {5, {12, 12}}, {99, {12, 12}}};
    for (const auto& c : cursors)
    {
        SCOPED_TRACE(c.index);
        const Vector2f p = entry->GetCursorPosition(origin, c.index);
        EXPECT_FLOAT_EQ(c.position.x, p.x);
        EXPECT_FLOAT_EQ(c.position.y, p.y);
    }
    // A point past a letter's middle goes to its right side: x 1 gives 0, x 4 gives 1. Beyond the
    // first line's end the index stays at 2, before the newline; below the last line it is the end
    // of the text, even at x 3.
    const struct
    {
        Vector2f point;
        int index;
    } hits[] = {{{1, 5}, 0}, {{4, 5}, 1}, {{11, 5}, 2}, {{50, 5}, 2}, {{7, 15}, 4}, {{-5, 15}, 3}, {{3, 300}, 5}};
    for (const auto& c : hits)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.index, entry->GetCursorIndexAtPosition(origin, c.point));
    }
}

TEST_F(TextRenderingTextMeshCache, TheModuleServesTheCacheAndFlushesItOnSceneUnload)
{
    TextRendering::ITextRendering* before = GetTextRenderingInterface();
    InitializeTextRenderingModule(nullptr);
    TextRendering::ITextRendering* text = GetTextRenderingInterface();
    ASSERT_NE(nullptr, text);
    const std::vector<uint16_t> units = Units("AB");
    TextMeshGenerator* entry = text->GetTextMeshGenerator(units.data(), 2, m_Font, 0, 0, true, true,
                                                          ColorRGBA32(255, 255, 255, 255), 0, 0.0f, 4.0f, 1.0f, 0);
    ASSERT_NE(nullptr, entry);
    EXPECT_FLOAT_EQ(16.0f, text->GetCursorPosition(*entry, Rectf{10, 20, 0, 0}, 1).x);
    EXPECT_EQ(2, text->GetCursorIndex(*entry, Rectf{0, 0, 0, 0}, Vector2f(20.0f, 5.0f)));

    RunGlobalCallbacks(kAfterLevelLiveCallbacks);
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
    // The cache is filled again before the next trigger, so that the zero after it proves a flush.
    Get("again");
    // A font texture rebuild refreshes every text.
    RefreshAllTexts();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
    Get("again");
    text->FlushTextMeshGenerators();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());

    CleanupTextRenderingModule(nullptr);
    Get("after");
    RunGlobalCallbacks(kAfterLevelLiveCallbacks);
    // After the cleanup the callback no longer reaches the cache, so the entry stays.
    EXPECT_EQ(1u, TextMeshGenerator::GetCacheSize());
    SetTextRefreshCallback(nullptr);
    // Sets the module up again if an interface was there when the test began, so that later tests
    // find one.
    if (before != nullptr)
        InitializeTextRenderingModule(nullptr);
}
