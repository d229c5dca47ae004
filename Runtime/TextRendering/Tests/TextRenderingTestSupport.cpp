/*
 * Builds the fonts shared by the text-rendering tests. MakeTestFont brings up the engine classes
 * and resets a new font; the dynamic and read-back fonts start from it and are then filled from a
 * font file or from stored bytes. WriteTestFont and ReadTestFont form a round trip, and
 * FillStaticTestFont gives a caller's font computed glyph boxes.
 */
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"

#include <fstream>
#include <iterator>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

const char* const kTextRenderingTestFontFolder = "/usr/share/fonts/truetype/dejavu";

std::vector<char> ReadTextRenderingTestFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Font* MakeTestFont()
{
    EnsureEngineClassesInitialized();
    Font* font = MakeLiveObject<Font>();
    font->Reset();
    return font;
}

void DestroyTestFont(Font* font)
{
    DestroySingleObject(font);
}

Font* MakeDynamicTestFont(const char* fileName, int fontSize)
{
    Font* font = MakeTestFont();
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontSize(fontSize);
    const std::vector<char> bytes =
        ReadTextRenderingTestFile(std::string(kTextRenderingTestFontFolder) + "/" + fileName);
    // An unreadable file leaves the font data empty and raises no error here.
    font->GetFontData().assign(bytes.begin(), bytes.end());
    return font;
}

std::vector<uint8_t> WriteTestFont(Font& font)
{
    return SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { font.VirtualTransferStreamWrite(transfer); });
}

Font* ReadTestFont(const std::vector<uint8_t>& bytes)
{
    Font* font = MakeTestFont();
    // Declared before the transfer so that the bytes outlive the reader initialised on them.
    SerializeTestBytes source(bytes, 64);
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    font->VirtualTransferStreamRead(transfer);
    transfer.GetCachedReader().End();
    return font;
}

void FillStaticTestFont(Font& font, const StaticTestFontMetrics& metrics)
{
    font.SetFontSize(metrics.fontSize);
    font.SetLineSpacing(metrics.lineSpacing);
    font.SetAscent(metrics.ascent);
    font.SetPixelScale(metrics.pixelScale);
    Font::CharacterInfos& rects = font.GetCharacterRects();
    rects.clear();
    for (int c = 32; c < 127; ++c)
    {
        CharacterInfo info;
        info.index = c;
        info.width = c == ' ' ? metrics.spaceWidth : (c == 'W' ? metrics.wideWidth : metrics.letterWidth);
        // The box hangs down from the pen, hence the negative y and height: with inset 1 a 6-wide
        // letter gets x 1, y -1 and width 4.
        info.vert = Rectf{metrics.inset, -metrics.inset, info.width - 2.0f * metrics.inset, -metrics.boxHeight};
        info.uv = Rectf{float(c) / 128.0f, 0.0f, 1.0f / 128.0f, 0.5f};
        rects.push_back(info);
    }
    // Must follow the last push_back, as the lookups are built from the finished list.
    font.RebuildCharacterLookups();
}
