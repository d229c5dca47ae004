/*
 * Checks that an installed font file can be read, made into a dynamic font and drawn, and that bad
 * files and bad description entries are refused with the right message. The fixture supplies the
 * engine state that drawing needs, and its glyph test compares sums of pixel coverage instead of
 * exact images. The refusal tests need no font object, so they do without the fixture. The glyph
 * test needs the DejaVu Sans file to be installed at the path below.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Graphics/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontFaces.h"
#include "tools/DataFolderWriter/FontContent.h"

namespace
{
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using ContentWriter::FontFace;

// A font made by the writer's own path, drawing into a texture of its own.
class DataFolderWriterFont : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The classes must be set up before any engine object is made.
        EnsureEngineClassesInitialized();
        m_Time = MakeLiveObject<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, m_Time);
    }
    void TearDown() override
    {
        // Both pointers are still null if a test stops before MakeFont. The font goes first
        // because it refers to the texture.
        if (m_Font != nullptr)
            DestroySingleObject(m_Font);
        if (m_Texture != nullptr)
            DestroySingleObject(m_Texture);
        // The slot is cleared before the manager is destroyed, so it never points at a dead
        // object.
        SetManagerSlot(kTimeManagerSlot, nullptr);
        DestroySingleObject(m_Time);
    }
    // Call this once in a test: a second call would overwrite the pointers, and TearDown would not
    // destroy the first font and texture.
    Font* MakeFont(const FontFace& face)
    {
        m_Font = MakeLiveObject<Font>();
        m_Texture = MakeLiveObject<Texture2D>();
        ContentWriter::MakeDynamicFont(*m_Font, face);
        m_Font->SetTexture(m_Texture);
        EXPECT_TRUE(m_Font->ResetCachedTexture());
        return m_Font;
    }
    // The glyph's coverage summed over its rectangle of the glyph texture.
    long Ink(uint32_t code, int size, int style)
    {
        // The text is in 16-bit units, so only codes up to 0xFFFF can be asked for.
        const uint16_t text[] = {uint16_t(code)};
        EXPECT_TRUE(m_Font->CacheGlyphsForText(text, 1, size, style));
        EXPECT_TRUE(m_Font->HasCharacterInTexture(code, size, style));
        Rectf vert, uv;
        bool flipped = false;
        m_Font->GetCharacterRenderInfo(code, size, style, vert, uv, flipped);
        ImageRef image;
        EXPECT_TRUE(m_Texture->GetWritableImage(image, 0, 0));
        const float w = float(image.GetWidth()), h = float(image.GetHeight());
        // The rectangle's width or height may be negative, so the corners are put in order before
        // being scaled to pixels.
        const int x0 = int(std::min(uv.x, uv.x + uv.width) * w), x1 = int(std::max(uv.x, uv.x + uv.width) * w);
        const int y0 = int(std::min(uv.y, uv.y + uv.height) * h), y1 = int(std::max(uv.y, uv.y + uv.height) * h);
        long ink = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, image.GetHeight()); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, image.GetWidth()); ++x)
                ink += image.GetRowPtr(y)[x];
        return ink;
    }

    // The device is declared before the scope that refers to it, so it is built first and
    // destroyed last. Both outlive TearDown, where the texture is destroyed.
    TextureRecordingDevice m_Device;
    ScopedTextureDevice m_Scope{m_Device};
    TimeManager* m_Time = nullptr;
    Font* m_Font = nullptr;
    Texture2D* m_Texture = nullptr;
};

TEST_F(DataFolderWriterFont, InstalledFaceRendersGlyphsAtAnySizeAndInBold)
{
    FontFace face;
    std::string error;
    // An assertion that stops the test, since nothing below means anything without a face.
    ASSERT_TRUE(ContentWriter::ReadFontFace(kDejaVuSans, "fonts-dejavu-core", face, error)) << error;
    EXPECT_EQ("DejaVu Sans", face.family);
    EXPECT_EQ(std::filesystem::file_size(kDejaVuSans), face.data.size());
    face.size = 16;
    Font* font = MakeFont(face);
    ASSERT_TRUE(font->IsDynamic());
    EXPECT_EQ(16, font->GetFontSize());
    EXPECT_EQ(face.data.size(), font->GetFontData().size());
    // The metrics are the face's at the font's size, before any glyph.
    EXPECT_GT(font->GetAscent(), 10.0f);
    EXPECT_LT(font->GetAscent(), 20.0f);

    // Size 0 stands for the font's own size, 16 here, which is why it serves as the base for both
    // comparisons.
    const long own = Ink('H', 0, 0);
    const long large = Ink('H', 32, 0);
    const long bold = Ink('H', 16, 1);
    EXPECT_GT(own, 0);
    // Four times the area at twice the size, give or take the edges.
    EXPECT_GT(large, 3 * own);
    EXPECT_LT(large, 5 * own);
    // Bold strokes cover more of the glyph than the plain ones.
    EXPECT_GT(bold, own + own / 8);
}

TEST(DataFolderWriterFontFile, UnreadableFilesAreRefusedNamingTheFileAndThePackage)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vantu-font-content-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string notAFont = (folder / "Notes.ttf").string();
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the file is read.
    std::ofstream(notAFont) << "not a font at all";
    const std::string empty = (folder / "Empty.ttf").string();
    // Braces are needed here: with parentheses the line would declare a stream named empty and
    // create no file.
    std::ofstream{empty};
    struct Case
    {
        std::string path;
        std::string expected;
    } cases[] = {
        {"/nowhere/DejaVuSans.ttf",
         "the font file '/nowhere/DejaVuSans.ttf' cannot be read: it is installed by the Debian package "
         "fonts-dejavu-core"},
        {empty,
         "the font file '" + empty + "' cannot be read: it is installed by the Debian package fonts-dejavu-core"},
        {notAFont, "the font file '" + notAFont + "' is not a font FreeType can read"},
    };
    EnsureEngineClassesInitialized();
    for (const Case& c : cases)
    {
        FontFace face;
        // A size set beforehand shows that a failed read leaves the caller's value alone.
        face.size = 9;
        std::string error;
        EXPECT_FALSE(ContentWriter::ReadFontFace(c.path, "fonts-dejavu-core", face, error)) << c.path;
        EXPECT_EQ(c.expected, error);
        EXPECT_TRUE(face.data.empty());
        EXPECT_EQ(9, face.size);
    }
    // The checks in the loop do not stop the test on failure, so the folder is still removed.
    std::filesystem::remove_all(folder);
}

TEST(DataFolderWriterFontFile, DescriptionEntriesAreChecked)
{
    EnsureEngineClassesInitialized();
    struct Case
    {
        const char* entry;
        const char* reason;
    } cases[] = {
        {R"({"file": "/nowhere/DejaVuSans.ttf", "package": "fonts-dejavu-core", "size": 16})",
         "the font file '/nowhere/DejaVuSans.ttf' cannot be read: it is installed by the Debian package "
         "fonts-dejavu-core"},
        {R"({"file": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "size": 16})", "package"},
        {R"({"file": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "package": "x", "size": 2})", "size"},
        {R"({"file": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "package": "x", "style": 1})", "style"},
        {R"("DejaVuSans.ttf")", "must name the font file, its package and its size"},
    };
    for (const Case& c : cases)
    {
        try
        {
            ContentWriter::ReadBuiltinFontEntry(nlohmann::json::parse(c.entry), "game.json", "builtinFont");
            // Reached only if nothing was thrown, which would mean a bad entry was accepted.
            ADD_FAILURE() << c.entry << " was taken";
        }
        catch (const ContentWriter::ContentError& error)
        {
            // The error must carry the file and entry names exactly as they were passed in.
            EXPECT_EQ("game.json", error.file);
            EXPECT_EQ("builtinFont", error.entry);
            EXPECT_NE(std::string::npos, error.reason.find(c.reason)) << error.reason;
        }
    }
}
}  // namespace
