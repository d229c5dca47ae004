// Laying out wrapped text with warm glyphs against a loop that only looks the
// same glyphs up and writes their quads, and a frame of text mesh cache hits
// against the same number of hash-map lookups of their keys.
//
// The layout's loop is a bound, not a peer: it keeps one line, so it never
// breaks a word onto the next line nor moves the quads already written, and
// it skips what every layout must do besides: mark each glyph used in the
// font texture (so that a full texture keeps the glyphs of this frame), the
// format-change walk, each character's cursor record, advance and line
// height, the lines' baseline shift and alignment, kerning, vertex colours
// and the triangle list. A fair peer would be a second implementation of those same
// rules (no library installed here wraps text into quads), so the pair is
// printed as a bound.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/TextMeshLayout.h"

namespace
{
const int kCharacters = 100000;
const int kChunk = 10000;
const int kTextMeshes = 1000;

struct LayoutFixture
{
    RecordingGfxDevice device;
    Font* font = nullptr;
    std::vector<uint16_t> text;
    std::vector<std::u16string> meshTexts;
    LayoutFixture()
    {
        SetGfxDevice(&device);
        GetGraphicsCaps().maxTextureSize = 4096;
        font = MakeDynamicTestFont("DejaVuSans.ttf", 16);
        font->SetTexture(MakeLiveObject<Texture2D>());
        LoadFontFaces(*font);
        font->ResetCachedTexture();
        const char* words[] = {"survive ", "the ", "night, ", "gather ", "wood ", "and ", "stone. "};
        for (int i = 0; text.size() < size_t(kCharacters); ++i)
            for (const char* c = words[i % 7]; *c != '\0' && text.size() < size_t(kCharacters); ++c)
                text.push_back(uint16_t(*c));
        font->CacheGlyphsForText(text.data(), int32_t(text.size()), 0, 0);
        for (int i = 0; i < kTextMeshes; ++i)
        {
            const std::string label = "Crate " + std::to_string(i) + " holds supplies";
            meshTexts.emplace_back(label.begin(), label.end());
        }
    }
};

LayoutFixture& GetFixture()
{
    static LayoutFixture* fixture = new LayoutFixture();
    return *fixture;
}

void LayoutWrappedText_Ours(benchmark::State& state)
{
    LayoutFixture& f = GetFixture();
    UIVertices vertices;
    for (auto _ : state)
    {
        for (int start = 0; start < kCharacters; start += kChunk)
        {
            TextLayoutSettings settings;
            settings.text = f.text.data() + start;
            settings.length = kChunk;
            settings.font = f.font;
            settings.extents = Vector2f(400.0f, FLT_MAX);
            settings.pixelCorrect = true;
            TextMeshLayout layout(settings, vertices);
            layout.Prepare();
            layout.Layout();
            benchmark::DoNotOptimize(layout.GetVertexCount());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

void LayoutWrappedText_Bound(benchmark::State& state)
{
    LayoutFixture& f = GetFixture();
    UIVertices vertices(4 * size_t(kChunk) + 4);
    for (auto _ : state)
    {
        for (int start = 0; start < kCharacters; start += kChunk)
        {
            float x = 0.0f;
            for (int i = 0; i < kChunk; ++i)
            {
                Rectf vert, uv;
                bool flipped;
                const uint16_t c = f.text[size_t(start + i)];
                f.font->GetCharacterRenderInfo(c, 0, 0, vert, uv, flipped);
                const float a = f.font->GetCharacterWidth(c, 0, 0);
                UIVertex* quad = &vertices[4 * size_t(i)];
                quad[0].position = Vector3f(vert.x + x, -vert.y, 0.0f);
                quad[1].position = Vector3f(vert.x + vert.width + x, -vert.y, 0.0f);
                quad[2].position = Vector3f(vert.x + vert.width + x, -(vert.y + vert.height), 0.0f);
                quad[3].position = Vector3f(vert.x + x, -(vert.y + vert.height), 0.0f);
                quad[0].uv0 = Vector2f(uv.x, uv.y + uv.height);
                quad[2].uv0 = Vector2f(uv.x + uv.width, uv.y);
                x += a;
            }
            benchmark::DoNotOptimize(vertices.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

void TextMeshCacheLookups_Ours(benchmark::State& state)
{
    LayoutFixture& f = GetFixture();
    TextMeshGenerator::Flush();
    for (const std::u16string& text : f.meshTexts)
        TextMeshGenerator::Get(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), f.font, 4, 1, true,
                               false, ColorRGBA32(255, 255, 255, 255), 0, 0.0f, 4.0f, 1.0f, 0);
    for (auto _ : state)
    {
        for (const std::u16string& text : f.meshTexts)
            benchmark::DoNotOptimize(TextMeshGenerator::Get(reinterpret_cast<const uint16_t*>(text.data()),
                                                            int32_t(text.size()), f.font, 4, 1, true, false,
                                                            ColorRGBA32(255, 255, 255, 255), 0, 0.0f, 4.0f, 1.0f, 0));
    }
    TextMeshGenerator::Flush();
    state.SetItemsProcessed(state.iterations() * kTextMeshes);
}

void TextMeshCacheLookups_Peer(benchmark::State& state)
{
    LayoutFixture& f = GetFixture();
    std::unordered_map<std::u16string, int> map;
    for (size_t i = 0; i < f.meshTexts.size(); ++i)
        map.emplace(f.meshTexts[i], int(i));
    for (auto _ : state)
    {
        for (const std::u16string& text : f.meshTexts)
            benchmark::DoNotOptimize(map.find(text));
    }
    state.SetItemsProcessed(state.iterations() * kTextMeshes);
}
}  // namespace

BENCHMARK(LayoutWrappedText_Ours);
BENCHMARK(LayoutWrappedText_Bound);
BENCHMARK(TextMeshCacheLookups_Ours);
BENCHMARK(TextMeshCacheLookups_Peer);
