/*
 * Turns one run of text and its settings into character quads, index lists per material, cursor
 * positions and line data. The caller fills a TextLayoutSettings and hands it over with a vertex
 * vector of its own; the getters then read what the layout left in the object. The settings are
 * held as a copy but the vertices by reference, so that vector must live as long as the object is
 * used. The pen position, current line and word, formats and glyph metrics are members, shared by
 * the private steps.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/TextRendering/TextFormat.h"

class Font;

// The vertex shared by laid-out texts and the user interface.
struct UIVertex
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, -1.0f};
    ColorRGBA32 color{255, 255, 255, 255};
    Vector2f uv0{0.0f, 0.0f};
    Vector2f uv1{0.0f, 0.0f};
    // With the usual cross(normal, tangent) * w, these defaults give a bitangent of (0, 1, 0): the
    // cross product of (0, 0, -1) and (1, 0, 0) is (0, -1, 0), and w = -1 turns it round.
    Vector4f tangent{1.0f, 0.0f, 0.0f, -1.0f};
};

// The allocator is part of the type, so a vector with the default allocator cannot be passed where
// this one is expected.
typedef std::vector<UIVertex, stl_allocator<UIVertex, kMemFont>> UIVertices;

struct TextLayoutSettings
{
    // Borrowed, not owned: copying the settings copies only this pointer. The length beside it
    // counts 16-bit units.
    const uint16_t* text = nullptr;
    int32_t length = 0;
    Font* font = nullptr;
    ColorRGBA32 color{255, 255, 255, 255};
    // 0: the font's own size.
    int32_t fontSize = 0;
    // Width <= 0 does not wrap; an unbounded axis is the largest float.
    Vector2f extents{0.0f, 0.0f};
    bool richText = false;
    int32_t fontStyle = 0;
    float lineSpacing = 1.0f;
    float scale = 1.0f;
    int32_t alignment = 0;
    int32_t tabSize = 4;
    bool pixelCorrect = false;
    bool generateOutOfBounds = false;
};

// Lays one text out in one font, in coordinates with x to the right and y
// down from the top of the first line: four vertices per character, triangle
// lists per material, cursor positions, advances and lines. One object per
// run: construct, Prepare, Layout, read.
class TextMeshLayout
{
public:
    enum
    {
        kMaxMaterials = 8,
        // At four vertices each, 16382 characters make 65528 vertices, so the highest index,
        // 65527, still fits the 16-bit index type below.
        kMaxCharacters = 16382,
    };
    typedef std::vector<uint16_t, stl_allocator<uint16_t, kMemFont>> Indices;

    TextMeshLayout(const TextLayoutSettings& settings, UIVertices& vertices);

    // Whether one line of the default height fits the height.
    bool Prepare();
    // Whether the whole text fitted.
    bool Layout();
    Rectf GetBounds() const;

    int32_t GetLength() const { return m_Length; }
    int32_t GetVertexCount() const { return m_VertexCount; }
    int32_t GetMaterialCount() const { return m_MaterialCount; }
    // Does no range check: material must lie in 0 to kMaxMaterials - 1, that is 0 to 7.
    const Indices& GetIndices(int material) const { return m_Indices[material]; }
    Indices& GetIndices(int material) { return m_Indices[material]; }
    // length + 1 entries each.
    const std::vector<Vector2f, stl_allocator<Vector2f, kMemFont>>& GetCursorPositions() const
    {
        return m_CursorPositions;
    }
    const std::vector<float, stl_allocator<float, kMemFont>>& GetAdvances() const { return m_Advances; }
    const std::vector<int32_t, stl_allocator<int32_t, kMemFont>>& GetLineStarts() const { return m_LineStarts; }
    const std::vector<float, stl_allocator<float, kMemFont>>& GetLineHeights() const { return m_LineHeights; }
    float GetCurrentLineHeight() const { return m_LineHeight; }
    float GetDefaultLineHeight() const { return m_DefaultLineHeight; }
    float GetWidestLineWidth() const { return m_WidestWidth; }
    int32_t GetEffectiveFontSize() const { return m_EffectiveFontSize; }

private:
    // The known flag starts false, so a slot that was never filled can be told from a glyph whose
    // rectangles and advance really are zero.
    struct GlyphMetrics
    {
        Rectf vert{0, 0, 0, 0}, uv{0, 0, 0, 0};
        float advance = 0.0f;
        bool flipped = false;
        bool known = false;
    };
    enum
    {
        kMetricsCount = 128,
    };
    const GlyphMetrics& Metrics(uint16_t c, int32_t size, int32_t style);
    float Snap(float v) const;
    float LineHeightOfSize(int32_t size) const;
    float BaselineShift(float height) const;
    // Takes the index by reference and can move it, so a caller must not rely on a copy of i made
    // before the call.
    void ApplyFormatChanges(int32_t& i);
    void DegenerateQuad(int32_t i);
    void AlignLine(int32_t first, int32_t count, float width);
    void OffsetCharacters(int32_t first, int32_t last, float dx, float dy, bool positionsToo);
    void AppendLine(float height);
    void ResetLine(int32_t next);
    bool InsertSpace(int32_t i);
    bool InsertTab(int32_t i);
    bool InsertLineBreak(int32_t i);
    bool InsertCharacter(int32_t i, uint16_t c);
    void AddTriangles(int32_t base, int32_t material);
    void SettleUnsetCharacters(int32_t from);

    TextLayoutSettings m_Settings;
    std::vector<uint16_t, stl_allocator<uint16_t, kMemFont>> m_Text;
    UIVertices& m_Vertices;
    TextFormatStack m_Formats;
    TextFormatChanges m_Changes;
    size_t m_NextChange = 0;
    // One list per material, while all of them index the single vertex array in m_Vertices.
    Indices m_Indices[kMaxMaterials];
    int32_t m_MaterialCount = 1;
    int32_t m_EffectiveFontSize = 0;
    int32_t m_Length = 0;
    int32_t m_TabWidth = 0;
    float m_CursorX = 0, m_CursorY = 0;
    float m_LineHeight = 0, m_DefaultLineHeight = 0, m_LineWidth = 0, m_WidestWidth = 0;
    int32_t m_LineStart = 0, m_WordStart = 0, m_BreakCharacter = 0;
    float m_WordStartX = 0, m_WordWidth = 0, m_BreakX = 0;
    float m_WhitespaceWidth = 0;
    int32_t m_WhitespaceCount = 0;
    // -1 is no character's index, so "no previous character" stays distinct from a previous
    // character at index 0.
    int32_t m_Previous = -1;
    bool m_Fits = true;
    GlyphMetrics m_Metrics[kMetricsCount];
    GlyphMetrics m_OtherMetrics;
    int32_t m_MetricsSize = -1, m_MetricsStyle = -1;
    // The size below starts at 0, which is also a value the settings accept, so a separate flag
    // has to say whether a height is held.
    bool m_HasHeightSize = false;
    int32_t m_HeightSize = 0;
    float m_HeightOfSize = 0.0f;
    int32_t m_VertexCount = 0;
    std::vector<Vector2f, stl_allocator<Vector2f, kMemFont>> m_CursorPositions;
    std::vector<float, stl_allocator<float, kMemFont>> m_Advances;
    std::vector<float, stl_allocator<float, kMemFont>> m_CharacterLineHeights;
    std::vector<int32_t, stl_allocator<int32_t, kMemFont>> m_LineStarts;
    std::vector<float, stl_allocator<float, kMemFont>> m_LineHeights;
};

// A float held to the int range (NaN gives 0).
int32_t ClampToInt(double value);
