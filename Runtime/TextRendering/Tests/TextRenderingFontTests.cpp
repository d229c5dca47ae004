/*
 * Checks how a font gets its faces, names and glyph bitmaps, mostly with the DejaVu files as known
 * input. Glyphs drawn by the engine are compared with ones that RenderDirectly draws from the same
 * bytes through plain FreeType. Font folders and the catalogue filler are process-wide settings,
 * so ScopedFontFolders sets and releases the folders around a test, and the catalogue tests take
 * their filler away at the end. Most tests load the faces first and then look into the face cache
 * or ask for a glyph, since both depend on what loading put there.
 */
#include <ft2build.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include FT_FREETYPE_H

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/TextRendering/FontFaces.h"
#include "Runtime/TextRendering/FontNames.h"
#include "Runtime/TextRendering/SystemFontCatalogue.h"
#include "Runtime/TextRendering/Tests/TextRenderingFontFixture.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"

namespace
{
// FreeType called directly: what the engine's glyph must equal.
struct DirectGlyph
{
    // Sizes and bearings are in whole pixels, and top is the distance from the baseline up to the
    // first row. The pixels are stored row after row with no gap between rows.
    int width = 0, rows = 0, left = 0, top = 0;
    float advance = 0;
    std::vector<uint8_t> pixels;
};

// FreeType reads a memory face in place, so data has to stay alive until the face is closed. The
// load flags pick the hinting that the engine's rendering mode is compared with.
DirectGlyph RenderDirectly(const std::vector<char>& data, uint32_t code, int size, int32_t loadFlags)
{
    DirectGlyph glyph;
    FT_Library library;
    EXPECT_EQ(0, FT_Init_FreeType(&library));
    FT_Face face;
    EXPECT_EQ(
        0, FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()), FT_Long(data.size()), 0, &face));
    // Character sizes are in 1/64 point, and at 72 dpi a point is one pixel: size 32 is passed as
    // 2048 and gives a 32-pixel em. A width of 0 means the same as the height.
    FT_Set_Char_Size(face, 0, size * 64, 72, 72);
    FT_Load_Char(face, code, loadFlags | FT_LOAD_RENDER);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    glyph.width = int(bitmap.width);
    glyph.rows = int(bitmap.rows);
    glyph.left = face->glyph->bitmap_left;
    glyph.top = face->glyph->bitmap_top;
    // The metric is in 1/64 pixel and is rounded to the nearest whole pixel: 1400 / 64 is 21.875,
    // and adding 0.5 and flooring gives 22.
    glyph.advance = float(std::floor(double(face->glyph->metrics.horiAdvance) / 64.0 + 0.5));
    // Rows lie pitch bytes apart, which may be more than the width, so the pixels are gathered one
    // by one into a gapless array.
    for (int y = 0; y < glyph.rows; ++y)
        for (int x = 0; x < glyph.width; ++x)
            glyph.pixels.push_back(bitmap.buffer[y * bitmap.pitch + x]);
    // The bitmap belongs to the face's glyph slot, so it is gone after this call; everything
    // needed was copied above. The face is closed before the library that owns it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return glyph;
}

std::string DejaVu(const char* file)
{
    return std::string(kTextRenderingTestFontFolder) + "/" + file;
}

// A folder of the test's own, removed afterwards.
struct TestFolder
{
    // The process id in the name keeps two test runs on one machine from sharing a folder.
    std::filesystem::path path;
    explicit TestFolder(const char* name)
        : path(std::filesystem::temp_directory_path() /
               (std::string("vantu-fonts-") + name + "-" + std::to_string(::getpid())))
    {
        // A run that ended without its destructor may have left a folder of the same name, and its
        // files would show up in a listing.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TestFolder() { std::filesystem::remove_all(path); }
    // With no bytes given the file is created empty, which is enough where just its name matters.
    // The stream is closed by the time the caller has the path.
    std::string File(const char* name, const std::vector<char>& bytes = {}) const
    {
        std::ofstream out(path / name, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        return (path / name).string();
    }
};

// Points the font folders at the given ones for the test's length.
struct ScopedFontFolders
{
    // The setter takes an array of C strings ended by null. An empty list therefore still passes
    // an array, holding the terminator alone, which is how a test asks for no font folders.
    explicit ScopedFontFolders(std::vector<std::string> folders) : m_Folders(std::move(folders))
    {
        CreateFileSystem();
        // The pointers are taken from the member, not from the parameter, whose strings were moved
        // away. m_Folders must not change afterwards, or the pointers would dangle.
        for (const std::string& folder : m_Folders)
            m_Pointers.push_back(folder.c_str());
        m_Pointers.push_back(nullptr);
        SetSystemFontDirectories(m_Pointers.data());
    }
    // The body runs before the members are destroyed, so the array is given up while its strings
    // still exist.
    ~ScopedFontFolders() { SetSystemFontDirectories(nullptr); }
    std::vector<std::string> m_Folders;
    std::vector<const char*> m_Pointers;
};

// Adds nothing to the fixture but a suite name of its own.
class TextRenderingFont : public TextRenderingFontFixture
{
};

TEST_F(TextRenderingFont, DynamicFontWrittenAndReadBackRendersAsFreeTypeDoes)
{
    // With no folders listed, an installed copy of the same family cannot stand in for the
    // embedded data.
    ScopedFontFolders none({});
    Font* written = Keep(MakeDynamicTestFont("DejaVuSans.ttf", 32));
    ASSERT_FALSE(written->GetFontData().empty());
    written->GetFontNames().push_back("Body");
    // This record is put in by hand so that the check for an empty list after reading proves
    // something: without it the list would be empty in any case.
    CharacterInfo stale;
    stale.index = 65;
    stale.width = 3;
    written->GetCharacterRects().push_back(stale);

    Font* font = Keep(ReadTestFont(WriteTestFont(*written)));
    // A dynamic font stores no glyphs.
    EXPECT_TRUE(font->GetCharacterRects().empty());
    EXPECT_EQ(32, font->GetFontSize());
    ASSERT_EQ(written->GetFontData().size(), font->GetFontData().size());

    LoadFontFaces(*font);
    ASSERT_EQ(2u, font->GetFontNames().size());
    // Loading puts the family name read from the face in front of the stored names, so "Body"
    // moves from first to second place.
    EXPECT_EQ("DejaVu Sans", font->GetFontNames()[0]);
    EXPECT_EQ("Body", font->GetFontNames()[1]);
    EXPECT_GT(font->GetAscent(), 20.0f);
    EXPECT_GT(font->GetLineSpacing(), font->GetAscent());
    // A second load opens nothing again and keeps the names.
    LoadFontFaces(*font);
    EXPECT_EQ(1u, font->GetFaceCache().size());
    EXPECT_EQ(2u, font->GetFontNames().size());

    const std::vector<char> data(font->GetFontData().begin(), font->GetFontData().end());
    for (uint32_t code : {uint32_t('A'), uint32_t('g')})
    {
        // The glyph requests below pass size 0 and style 0, meaning the font's own size and the
        // plain style, so they must match a direct rendering at 32.
        const DirectGlyph direct = RenderDirectly(data, code, 32, FT_LOAD_NO_HINTING);
        GlyphBitmap glyph;
        const uint8_t* pixels = RenderGlyph(*font, code, 0, 0, glyph);
        ASSERT_NE(nullptr, pixels);
        ASSERT_EQ(uint32_t(direct.width), glyph.width);
        ASSERT_EQ(uint32_t(direct.rows), glyph.height);
        EXPECT_EQ(float(direct.left), glyph.x);
        // The engine measures y from the ascent line instead of the baseline. With an ascent of
        // 30, a glyph whose top is 24 above the baseline gets y = -6.
        EXPECT_FLOAT_EQ(float(direct.top) - font->GetAscent(), glyph.y);
        // The height is negative because y points up and the rectangle runs down from its top
        // edge.
        EXPECT_EQ(-float(direct.rows), glyph.rectHeight);
        EXPECT_EQ(direct.advance, glyph.advance);
        // The engine's bitmap has a pitch as well, so its rows are compacted before the two pixel
        // arrays are compared.
        std::vector<uint8_t> ours;
        for (uint32_t y = 0; y < glyph.height; ++y)
            ours.insert(ours.end(), pixels + y * glyph.pitch, pixels + y * glyph.pitch + glyph.width);
        EXPECT_EQ(direct.pixels, ours) << char(code);
    }
    // A space has an advance and no pixels.
    GlyphBitmap space;
    // A null result does not by itself mean that the character is missing: the advance is still
    // filled in, and text layout needs it.
    EXPECT_EQ(nullptr, RenderGlyph(*font, ' ', 0, 0, space));
    EXPECT_EQ(0u, space.width * space.height);
    EXPECT_GT(space.advance, 0.0f);
}

TEST_F(TextRenderingFont, RenderingModesAndSyntheticStyles)
{
    ScopedFontFolders none({});
    Font* font = Keep(MakeDynamicTestFont("DejaVuSans.ttf", 24));
    LoadFontFaces(*font);
    const std::vector<char> data(font->GetFontData().begin(), font->GetFontData().end());

    // Mode 2 draws without grey levels, yet the result still has one byte per pixel, so the values
    // are 0 and 255 and not packed bits.
    font->SetFontRenderingMode(2);
    GlyphBitmap mono;
    const uint8_t* pixels = RenderGlyph(*font, 'R', 0, 0, mono);
    ASSERT_NE(nullptr, pixels);
    for (uint32_t y = 0; y < mono.height; ++y)
        for (uint32_t x = 0; x < mono.width; ++x)
            EXPECT_TRUE(pixels[y * mono.pitch + x] == 0 || pixels[y * mono.pitch + x] == 255);

    font->SetFontRenderingMode(1);
    // Mode 1 uses the hinting of FreeType's default load flags. Hinting can move outlines to other
    // pixel edges, so the size has to agree with a hinted rendering.
    const DirectGlyph hinted = RenderDirectly(data, 'R', 24, FT_LOAD_DEFAULT);
    GlyphBitmap glyph;
    ASSERT_NE(nullptr, RenderGlyph(*font, 'R', 0, 0, glyph));
    EXPECT_EQ(uint32_t(hinted.width), glyph.width);
    EXPECT_EQ(uint32_t(hinted.rows), glyph.height);

    {
        // An unknown mode is reported but still yields a glyph, so a bad stored value does not
        // make text disappear.
        ConsoleCapture console;
        font->SetFontRenderingMode(7);
        ASSERT_NE(nullptr, RenderGlyph(*font, 'R', 0, 0, glyph));
        EXPECT_NE(std::string::npos, console.Text().find("Unknown font rendering mode.")) << console.Text();
    }
    font->SetFontRenderingMode(0);
    // Style 1 is bold and 2 is italic. Size 100 makes the stretch stand out from the tolerance of
    // 3: a plain width of 60 becomes 75, while a 12-pixel glyph would gain just 3.
    GlyphBitmap plain, bold, italic;
    ASSERT_NE(nullptr, RenderGlyph(*font, 'H', 100, 0, plain));
    ASSERT_NE(nullptr, RenderGlyph(*font, 'H', 100, 1, bold));
    ASSERT_NE(nullptr, RenderGlyph(*font, 'H', 100, 2, italic));
    // A plain face drawn bold is stretched by a quarter; italic is sheared.
    EXPECT_NEAR(float(bold.width), float(plain.width) * 1.25f, 3.0f);
    EXPECT_EQ(plain.height, bold.height);
    EXPECT_GT(italic.width, plain.width + 10);
    // The advance is the glyph metrics', not the stretched one.
    EXPECT_EQ(plain.advance, bold.advance);
}

TEST_F(TextRenderingFont, EmbeddedBoldFaceServesPlainAndBoldWithoutStretch)
{
    ScopedFontFolders none({});
    Font* font = Keep(MakeDynamicTestFont("DejaVuSans-Bold.ttf", 20));
    LoadFontFaces(*font);
    FaceCache& cache = font->GetFaceCache();
    // One bold face is entered under two keys, for bold and for plain. The size is checked before
    // the entries are read, because operator[] would add a null entry for a missing key and change
    // the count.
    ASSERT_EQ(2u, cache.size());
    EXPECT_NE(nullptr, (cache[FaceKey{"DejaVu Sans", 1}]));
    EXPECT_NE(nullptr, (cache[FaceKey{"DejaVu Sans", 0}]));
    GlyphBitmap plain, bold;
    ASSERT_NE(nullptr, RenderGlyph(*font, 'H', 0, 0, plain));
    ASSERT_NE(nullptr, RenderGlyph(*font, 'H', 0, 1, bold));
    // Equal widths show that the synthetic stretch is left out when the face is bold already.
    EXPECT_EQ(plain.width, bold.width);
}

TEST_F(TextRenderingFont, DamagedEmbeddedDataIsReportedAndTheFontStaysUsable)
{
    ScopedFontFolders none({});
    Font* font = Keep(MakeTestFont());
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontSize(16);
    // sizeof counts the closing zero too, so the embedded data is the text plus one byte.
    const char junk[] = "not a font at all, only text";
    font->GetFontData().assign(junk, junk + sizeof(junk));
    font->GetFontNames().push_back("Nothing");
    // The capture has to be open before the load, since the message is written during it.
    ConsoleCapture console;
    LoadFontFaces(*font);
    EXPECT_NE(std::string::npos, console.Text().find("Failed to load font from memory")) << console.Text();
    EXPECT_TRUE(font->GetFaceCache().empty());
    GlyphBitmap glyph;
    // With an empty cache and no folder to search, the name "Nothing" leads nowhere, and the
    // request ends in null.
    EXPECT_EQ(nullptr, RenderGlyph(*font, 'A', 0, 0, glyph));
}

TEST_F(TextRenderingFont, MissingCharacterComesFromAFallbackFontsFace)
{
    ScopedFontFolders none({});
    // A code that the first face lacks and the second has.
    Font* math = Keep(MakeDynamicTestFont("DejaVuMathTeXGyre.ttf", 16));
    Font* sans = Keep(MakeDynamicTestFont("DejaVuSans.ttf", 16));
    LoadFontFaces(*math);
    LoadFontFaces(*sans);
    // Each font has just been loaded from one valid file, so the first cache entry is its embedded
    // face.
    FT_Face mathFace = math->GetFaceCache().begin()->second;
    FT_Face sansFace = sans->GetFaceCache().begin()->second;
    uint32_t missing = 0;
    // FreeType returns glyph index 0 for a code that a face does not map. The search ends at the
    // first code found, so the test needs no fixed character that another release of the fonts
    // might add.
    for (uint32_t code = 0x100; code < 0x3000 && missing == 0; ++code)
        if (FT_Get_Char_Index(mathFace, code) == 0 && FT_Get_Char_Index(sansFace, code) != 0)
            missing = code;
    ASSERT_NE(0u, missing);

    // The fallback's faces are looked up by the asking font's names: give it
    // the fallback's family as its second name.
    math->GetFontNames().push_back("DejaVu Sans");
    // The family name alone finds nothing. The same call succeeds after the fallback is added, so
    // the face can only have come through the fallback list.
    EXPECT_EQ(nullptr, FindFaceForCharacter(*math, math->GetFontNames(), 0, missing));
    math->GetFallbackFonts().push_back(PPtr<Font>(sans));
    EXPECT_EQ(sansFace, FindFaceForCharacter(*math, math->GetFontNames(), 0, missing));
    // Both fonts have an 'A', and the asking font's own face comes first.
    EXPECT_EQ(mathFace, FindFaceForCharacter(*math, math->GetFontNames(), 0, 'A'));
    GlyphBitmap glyph;
    EXPECT_NE(nullptr, RenderGlyph(*math, missing, 0, 0, glyph));
    // The fallback's face is not copied into the asking font's cache.
    EXPECT_EQ(1u, math->GetFaceCache().size());
}

TEST_F(TextRenderingFont, StyledNamesAreRetriedAsTheirFamilyWithStyleBits)
{
    Font* font = Keep(MakeDynamicTestFont("DejaVuSans.ttf", 16));
    LoadFontFaces(*font);
    FT_Face face = font->GetFaceCache().begin()->second;
    // The lookup takes the names as an argument, so this list is tried against the font's cache
    // without touching the font's own names.
    FontNameList names;
    names.push_back("DejaVu Sans Bold Italic");
    // (family, 3) is not cached; the styled lookup falls back to style 0.
    EXPECT_EQ(face, FindFaceForCharacter(*font, names, 0, 'A'));
    // Taking out " Bold" leaves "DejaVu Sans" with style 1, which is not cached either, so style 0
    // answers again.
    names[0] = "DejaVu Bold Sans";
    // The first " Bold" is removed anywhere in the name.
    EXPECT_EQ(face, FindFaceForCharacter(*font, names, 0, 'A'));
    // This name has no style word to take off and matches no family in the cache.
    names[0] = "Unknown";
    EXPECT_EQ(nullptr, FindFaceForCharacter(*font, names, 0, 'A'));
}

TEST_F(TextRenderingFont, DefaultFallbackNamesAreFilledOnce)
{
    const FontNameList& first = DefaultFallbackFontNames();
    ASSERT_EQ(11u, first.size());
    EXPECT_EQ("Arial", first.front());
    EXPECT_EQ("Hiragino Kaku Gothic ProN", first[6]);
    EXPECT_EQ(".LastResort", first[9]);
    EXPECT_EQ("LastResort", first.back());
    // The same address means one shared list, and the unchanged count below means that the second
    // call did not append the names again.
    EXPECT_EQ(&first, &DefaultFallbackFontNames());
    EXPECT_EQ(11u, DefaultFallbackFontNames().size());
}

TEST(TextRenderingFontNames, ListingKeepsFontExtensionsInFolderAndByteOrder)
{
    EnsureEngineClassesInitialized();
    TestFolder first("first"), second("second");
    // The extension is what follows the last dot, compared without regard to case: "b.TTF" is kept
    // and "c.ttf.bak" is not. The files are empty, so the listing cannot depend on their contents.
    for (const char* name : {"b.TTF", "a.DFont", "c.ttf.bak", "nodot", "trailing.", "d.otf", "e.ttc", "f.txt"})
        first.File(name);
    second.File("A.ttf");
    // The third folder does not exist. It adds no files but still counts as one of the 3
    // configured directories.
    ScopedFontFolders folders({first.path.string(), second.path.string(), (first.path / "missing").string()});
    FontNameList files;
    // An entry left by the caller must not survive: the listing replaces the contents instead of
    // appending.
    files.push_back("stale");
    GetSystemFontFiles(files);
    // Sorting is within a folder, and folders keep their given order. "A.ttf" would come first by
    // bytes but stands last because its folder is second.
    const std::vector<std::string> expected = {(first.path / "a.DFont").string(), (first.path / "b.TTF").string(),
                                               (first.path / "d.otf").string(), (first.path / "e.ttc").string(),
                                               (second.path / "A.ttf").string()};
    EXPECT_EQ(expected, std::vector<std::string>(files.begin(), files.end()));
    EXPECT_EQ(3u, GetSystemFontDirectoryList().size());
}

// A catalogue built at test time from the DejaVu files, as a device's table
// is FreeType's reading of its files.
std::deque<std::string> g_CatalogueTexts;
// Rows hold bare pointers to their texts. Appending to a deque leaves its existing elements in
// place, so pointers handed out earlier stay valid, which a growing vector would not ensure; the
// texts also outlive this function.
void FillCatalogueFromDejaVu(SystemFontCatalogue& catalogue)
{
    FT_Library library;
    FT_Init_FreeType(&library);
    for (const char* file : {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSerif"})
    {
        FT_Face face;
        // Rows are keyed by the file name without extension plus the face index, while opening the
        // file needs the extension. A file that does not open gets no row from this loop.
        if (FT_New_Face(library, DejaVu((std::string(file) + ".ttf").c_str()).c_str(), 0, &face) != 0)
            continue;
        g_CatalogueTexts.push_back(face->family_name);
        const char* family = g_CatalogueTexts.back().c_str();
        g_CatalogueTexts.push_back(face->style_name);
        const char* style = g_CatalogueTexts.back().c_str();
        // The low 16 bits of style_flags hold the style; FreeType keeps a count of named instances
        // in the upper ones, which would make the flags differ from a plain bold or italic value.
        catalogue.AddRow(
            file, 0,
            SystemFontCatalogueRow{family, style, int32_t(face->style_flags & 0xFFFF), int32_t(face->face_flags)});
        FT_Done_Face(face);
    }
    // A listed file whose row differs from what the file holds: only the
    // table can be the source of this name.
    catalogue.AddRow("DejaVuSerif", 0, SystemFontCatalogueRow{"Listed Serif", "Regular", 0, 1});
    // A file that claims two faces of which only the second is described.
    catalogue.AddRow("DejaVuSansMono", 1, SystemFontCatalogueRow{"Second Face", "Regular", 0, 1});
    // Face flags of 2 lack bit 1, FreeType's mark for a scalable face.
    catalogue.AddRow("Hidden", 0, SystemFontCatalogueRow{"Not Scalable", "Regular", 0, 2});
}

// Global because the filler is a plain function pointer and cannot carry state of its own.
int g_FillCount = 0;
void CountingFiller(SystemFontCatalogue& catalogue)
{
    ++g_FillCount;
    FillCatalogueFromDejaVu(catalogue);
}

TEST(TextRenderingSystemFontCatalogue, LookupAnswersFromTheTableAndFillsOnce)
{
    SystemFontCatalogue catalogue;
    // The filler is set before the first lookup, which is the one that finds the local catalogue
    // empty and fills it.
    SetSystemFontCatalogueFiller(&CountingFiller);
    g_FillCount = 0;
    SystemFontCatalogueAnswer answer = LookupSystemFontCatalogue(catalogue, "DejaVuSans-Bold", 0);
    EXPECT_TRUE(answer.known);
    EXPECT_TRUE(answer.found);
    EXPECT_EQ(1, answer.faceCount);
    EXPECT_EQ("DejaVu Sans", answer.family);
    EXPECT_EQ("Bold", answer.styleName);
    // These are FreeType's flags, where 2 is bold and 1 italic. The engine's style bits are the
    // other way round, so the two must not be mixed.
    EXPECT_EQ(2, answer.styleFlags);
    EXPECT_NE(0, answer.faceFlags & 1);

    answer = LookupSystemFontCatalogue(catalogue, "DejaVuSansMono", 0);
    EXPECT_TRUE(answer.known);
    // The highest listed index is 1, so the file counts 2 faces. Index 0 has no row: the file is
    // known, but this face is not found.
    EXPECT_EQ(2, answer.faceCount);
    EXPECT_FALSE(answer.found);
    answer = LookupSystemFontCatalogue(catalogue, "Unlisted", 0);
    EXPECT_FALSE(answer.known);
    EXPECT_FALSE(answer.found);
    // Three lookups, one of them for a file the table lacks, caused a single fill.
    EXPECT_EQ(1, g_FillCount);
    SetSystemFontCatalogueFiller(nullptr);
}

TEST(TextRenderingSystemFontCatalogue, NameMapReadsListedFilesFromTheTableAndOthersWithFreeType)
{
    EnsureEngineClassesInitialized();
    TestFolder folder("catalogue");
    for (const char* file :
         {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf", "DejaVuSerif-Bold.ttf"})
        folder.File(file, ReadTextRenderingTestFile(DejaVu(file)));
    // One byte is no font that FreeType could open, so what happens to this file rests on its
    // table row.
    folder.File("Hidden.ttf", {'x'});
    SetSystemFontCatalogueFiller(&FillCatalogueFromDejaVu);
    // The catalogue is shared by the process. Rows kept from an earlier fill would keep the new
    // filler from running.
    GetSystemFontCatalogue()->Clear();
    ScopedFontFolders folders({folder.path.string()});
    BuildSystemFontNameMap();
    const SystemFontNameMap& map = *GetSystemFontNameMap();
    // Gives the bare file name, as the temporary folder differs per run, and "absent" for a
    // missing key. It uses find, so a failed query adds nothing to the map.
    auto file = [&](const char* family, int style) -> std::string
    {
        auto it = map.find(FaceKey{family, style});
        return it == map.end() ? std::string("absent") : std::filesystem::path(it->second.path).filename().string();
    };
    EXPECT_EQ("DejaVuSans.ttf", file("DejaVu Sans", 0));
    EXPECT_EQ("DejaVuSans-Bold.ttf", file("DejaVu Sans", 1));
    // The table's row stands for the file, which is never opened.
    EXPECT_EQ("DejaVuSerif.ttf", file("Listed Serif", 0));
    EXPECT_EQ("absent", file("DejaVu Serif", 0));
    EXPECT_EQ("DejaVuSansMono.ttf", file("Second Face", 0));
    EXPECT_EQ("absent", file("DejaVu Sans Mono", 0));
    // Not scalable: not admitted.
    EXPECT_EQ("absent", file("Not Scalable", 0));
    // An unlisted file is read with FreeType.
    EXPECT_EQ("DejaVuSerif-Bold.ttf", file("DejaVu Serif", 1));

    // A font finds an installed face by family name; it lands in its own cache.
    Font* font = MakeTestFont();
    // The name is split into the family "DejaVu Serif" and style 1, the key that the cache check
    // below expects.
    font->GetFontNames().push_back("DejaVu Serif Bold");
    EXPECT_NE(nullptr, FindFaceForCharacter(*font, font->GetFontNames(), 0, 'A'));
    EXPECT_EQ(1u, font->GetFaceCache().count(FaceKey{"DejaVu Serif", 1}));
    // A plain TEST has no fixture to destroy the font, so it is done by hand, while the folders
    // are still set.
    DestroyTestFont(font);
    SetSystemFontCatalogueFiller(nullptr);
    GetSystemFontCatalogue()->Clear();
}
}  // namespace
