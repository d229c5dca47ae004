/*
 * Turns a text into one quad of four vertices per character and a triangle list per material,
 * along with a cursor position, advance and line height for each character. Prepare must run
 * first: it parses tags, caches glyphs and sizes the arrays by which Layout then indexes. Layout
 * walks the text once, lets format changes consume their tag characters, and hands each remaining
 * character to an Insert method. Those methods share the cursor and the current line's state;
 * closing a line aligns and shifts quads already written. GetBounds reads the totals left by
 * Layout.
 */
#include "Runtime/TextRendering/TextMeshLayout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/TextRendering/Font.h"

// Saturating conversion: 3e9 becomes 2147483647, and a NaN becomes 0.
int32_t ClampToInt(double value)
{
    // NaN is the only value unequal to itself. It would pass through min and max unchanged, and
    // casting it to an integer is undefined.
    if (!(value == value))
        return 0;
    // A double holds both int32 limits exactly, so the clamped value is within range for the cast.
    return int32_t(std::max(std::min(value, double(INT32_MAX)), double(INT32_MIN)));
}

namespace
{
TextFormat BottomFormat(const TextLayoutSettings& settings, int32_t effectiveSize)
{
    return TextFormat{settings.fontStyle, settings.color, effectiveSize, 0, 0.0f, 0.0f, 1.0f, 1.0f};
}

// An explicit size wins over the font's own; with neither a size nor a font the result comes from
// 0. The scaled size is rounded to the nearest integer: 13 at scale 1.5 gives 19.5, plus 0.5 is
// 20.
int32_t EffectiveFontSize(const TextLayoutSettings& settings)
{
    const int32_t size =
        settings.fontSize != 0 || settings.font == nullptr ? settings.fontSize : settings.font->GetFontSize();
    double sum = double(float(size) * settings.scale + 0.5f);
    // Truncation rounds toward zero, so negative sums are first pushed down to make it act as a
    // floor: -3 gives -2.5, then about -3.5, and truncates to -3.
    if (sum < 0.0)
        sum -= 0.99999994;
    return ClampToInt(std::trunc(sum));
}
}  // namespace

// Works on its own copy of the text; a negative length counts as empty.
TextMeshLayout::TextMeshLayout(const TextLayoutSettings& settings, UIVertices& vertices)
    : m_Settings(settings),
      m_Text(settings.text, settings.text + std::max(settings.length, 0)),
      m_Vertices(vertices),
      m_Formats(BottomFormat(settings, EffectiveFontSize(settings))),
      m_EffectiveFontSize(EffectiveFontSize(settings))
{
    // The settings still point at the caller's buffer here; from now on they name the copy, whose
    // size is also the corrected length.
    m_Settings.text = m_Text.data();
    m_Settings.length = int32_t(m_Text.size());
}

// Rounds halves upward in pixel-correct mode, so 2.5 becomes 3 and -2.5 becomes -2; otherwise
// returns the value untouched.
float TextMeshLayout::Snap(float v) const
{
    return m_Settings.pixelCorrect ? std::floor(v + 0.5f) : v;
}

// Scales the font's line spacing by size over the font's own size, then by the line spacing
// setting. With font size 16 and spacing 18, size 32 gives 36, and a setting of 1.5 makes it 54. A
// zero on either size leaves the font's spacing unscaled.
float TextMeshLayout::LineHeightOfSize(int32_t size) const
{
    const Font& font = *m_Settings.font;
    float height = font.GetLineSpacing();
    if (size != 0 && font.GetFontSize() != 0)
        height = float(size) * font.GetLineSpacing() / float(font.GetFontSize());
    return Snap(height * m_Settings.lineSpacing);
}

// How far a line's characters move down when the line is taller than the font's normal one. For a
// dynamic font it inverts LineHeightOfSize to recover the size behind the height: font size 16,
// spacing 18, ascent 14 and height 36 give size 32, hence a shift of 14.
float TextMeshLayout::BaselineShift(float height) const
{
    const Font& font = *m_Settings.font;
    if (!font.IsDynamic())
        return height - m_DefaultLineHeight;
    // A font without a size or line spacing has no line to shift within.
    if (font.GetFontSize() == 0 || font.GetLineSpacing() == 0.0f)
        return 0.0f;
    const float lines = m_Settings.lineSpacing != 0.0f ? height / m_Settings.lineSpacing : 0.0f;
    const float size = float(font.GetFontSize()) * lines / font.GetLineSpacing();
    return Snap(font.GetAscent() * (size / float(font.GetFontSize()) - 1.0f));
}

// Must precede Layout. Returns false when not even one line of the default height fits the
// vertical extent.
bool TextMeshLayout::Prepare()
{
    Font& font = *m_Settings.font;
    if (m_Settings.richText)
        ParseRichText(m_Text.data(), int32_t(m_Text.size()), m_Changes, m_Settings.scale);

    m_MaterialCount = 1;
    // The smallest size in use sets the default line height. Lines start from that height and only
    // grow, so a line made wholly of small text can stay low.
    int32_t smallest = m_EffectiveFontSize;
    for (TextFormatChange& change : m_Changes)
    {
        if ((change.flags & kFormatSize) != 0)
        {
            const int32_t candidate = change.format.size != 0
                                          ? ClampToInt(double(change.format.size) * double(m_Settings.scale))
                                          : m_EffectiveFontSize;
            smallest = std::min(smallest, candidate);
        }
        if ((change.flags & (kFormatMaterial | kFormatQuad)) != 0)
        {
            // A negative index would address no list either: it is refused
            // the same way.
            if (change.format.material >= kMaxMaterials || change.format.material < 0)
            {
                WarningString(FormatString("Only %d materials are allowed per TextMesh.", int(kMaxMaterials)));
                change.format.material = 0;
            }
            // Material indices count from 0, so the highest one used plus one is the number of
            // lists needed.
            m_MaterialCount = std::max(m_MaterialCount, change.format.material + 1);
        }
    }

    // The space is cached on its own because its width is measured below even when the text
    // contains none.
    const uint16_t space = ' ';
    font.CacheGlyphsForText(&space, 1, m_EffectiveFontSize, m_Settings.fontStyle);
    // The call gets a copy, so m_Changes stays as parsed for Layout whatever is written to the
    // array.
    TextFormatChanges records(m_Changes);
    font.CacheGlyphsForText(m_Text.data(), int32_t(m_Text.size()), m_EffectiveFontSize, m_Settings.fontStyle,
                            records.data(), int32_t(records.size()));

    float spaceAdvance = font.GetCharacterWidth(' ', m_EffectiveFontSize, m_Settings.fontStyle);
    if (spaceAdvance == 0.0f)
        spaceAdvance = 4.0f;
    // Tab stops are whole units: a space of 3.7 with a tab size of 4 gives 14.8, kept as 14. A
    // space without width counts as 4.
    m_TabWidth = ClampToInt(std::trunc(double(spaceAdvance) * double(m_Settings.tabSize)));

    m_DefaultLineHeight = LineHeightOfSize(smallest);
    m_LineHeight = m_DefaultLineHeight;
    m_CursorX = m_CursorY = 0.0f;

    m_Length = int32_t(m_Text.size());
    // Indices are 16 bits wide and the closing line break needs a quad too. 16382 characters need
    // 65532 vertices and pass; 16383 need 65536 and are cut. The 64-bit product cannot overflow.
    if (4 * int64_t(m_Length) + 4 >= 65536)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        m_Length = kMaxCharacters;
    }
    // The extra element belongs to index m_Length, the end of the text, which Layout treats as a
    // final line break.
    m_CursorPositions.assign(size_t(m_Length) + 1, Vector2f(0.0f, 0.0f));
    m_Advances.assign(size_t(m_Length) + 1, 0.0f);
    m_CharacterLineHeights.assign(size_t(m_Length) + 1, 0.0f);
    m_Vertices.resize(4 * size_t(m_Length) + 4);
    m_VertexCount = 0;
    // Most texts use one material: its list gets room for every character.
    m_Indices[0].reserve(6 * size_t(m_Length) + 6);
    m_Fits = m_DefaultLineHeight <= m_Settings.extents.y;
    return m_Fits;
}

// Collapses the character's quad to a point at the cursor and adds no triangles. Invisible
// characters still take a slot, which keeps character i at vertices 4 * i to 4 * i + 3 everywhere.
void TextMeshLayout::DegenerateQuad(int32_t i)
{
    UIVertex* quad = &m_Vertices[4 * size_t(i)];
    for (int k = 0; k < 4; ++k)
        quad[k].position = Vector3f(m_CursorX, m_CursorY, 0.0f);
    m_VertexCount = 4 * (i + 1);
}

// Two triangles sharing the diagonal from corner 0 to corner 2: base 8 yields 9, 10, 8 and 10, 11,
// 8. The narrowing to 16 bits relies on the length limit set in Prepare.
void TextMeshLayout::AddTriangles(int32_t base, int32_t material)
{
    Indices& list = m_Indices[material];
    const size_t at = list.size();
    list.resize(at + 6);
    uint16_t* triangles = list.data() + at;
    const uint16_t b = uint16_t(base);
    triangles[0] = uint16_t(b + 1);
    triangles[1] = uint16_t(b + 2);
    triangles[2] = b;
    triangles[3] = uint16_t(b + 2);
    triangles[4] = uint16_t(b + 3);
    triangles[5] = b;
}

// Consumes the tags that start at i, including directly adjacent ones, and moves i to the first
// character after them, at most m_Length. Finally records the line height in force for that
// character.
void TextMeshLayout::ApplyFormatChanges(int32_t& i)
{
    while (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].start <= i)
    {
        const TextFormatChange& change = m_Changes[m_NextChange];
        // A tag of length 3 at i = 4 covers characters 4, 5 and 6, and the walk resumes at 7.
        const int32_t j = i + change.length;
        if (j > m_Length)
        {
            // A tag cut by the length limit: its characters are not laid out.
            for (int32_t k = i; k < m_Length; ++k)
                m_CursorPositions[size_t(k)] = Vector2f(m_CursorX, m_CursorY);
            i = m_Length;
            m_CharacterLineHeights[size_t(i)] = m_LineHeight;
            return;
        }
        // Tag characters have no width: each gets the current cursor position, a zero advance and
        // an empty quad.
        for (int32_t k = i; k < j; ++k)
        {
            m_CursorPositions[size_t(k)] = Vector2f(m_CursorX, m_CursorY);
            m_Advances[size_t(k)] = 0.0f;
            DegenerateQuad(k);
            m_CharacterLineHeights[size_t(k)] = m_LineHeight;
        }
        m_Formats.Apply(change);
        // Only an opening quad tag draws; the mask also tests the closing flag, which must be
        // clear.
        if ((change.flags & (kFormatQuad | kFormatClosing)) == kFormatQuad)
        {
            const Font& font = *m_Settings.font;
            const TextFormat& top = m_Formats.Top();
            const float ascent = font.GetAscent();
            float h = ascent;
            if (font.GetFontSize() != 0)
                h = float(top.size != 0 ? top.size : font.GetFontSize()) / float(font.GetFontSize()) * ascent;
            const float b = m_CursorY + ascent;
            // The width follows the aspect of the texture rectangle: a height of 28 with a
            // rectangle 0.5 wide and 0.25 high gives 56. A rectangle without height gives no width
            // instead of dividing by zero.
            const float w = top.quadHeight != 0.0f ? h * top.quadWidth / top.quadHeight : 0.0f;
            // The image takes the slot of the tag's last character, replacing the empty quad just
            // written there.
            UIVertex* quad = &m_Vertices[4 * size_t(j - 1)];
            const float x = m_CursorX;
            quad[0].position = Vector3f(x, b - h, 0.0f);
            quad[1].position = Vector3f(x + w, b - h, 0.0f);
            quad[2].position = Vector3f(x + w, b, 0.0f);
            quad[3].position = Vector3f(x, b, 0.0f);
            quad[0].uv0 = Vector2f(top.quadX, top.quadY + top.quadHeight);
            quad[1].uv0 = Vector2f(top.quadX + top.quadWidth, top.quadY + top.quadHeight);
            quad[2].uv0 = Vector2f(top.quadX + top.quadWidth, top.quadY);
            quad[3].uv0 = Vector2f(top.quadX, top.quadY);
            for (int k = 0; k < 4; ++k)
                quad[k].color = top.color;
            m_CursorX += m_Settings.pixelCorrect ? std::floor(w + 0.5f) : w;
            m_LineWidth = m_CursorX;
            m_LineHeight = std::max(m_LineHeight, h);
            AddTriangles(4 * (j - 1), top.material);
        }
        ++m_NextChange;
        i = j;
    }
    // Sizes change only at tags: the height of the last one is kept.
    const int32_t size = m_Formats.Top().size;
    if (size != m_HeightSize || !m_HasHeightSize)
    {
        m_HeightOfSize = LineHeightOfSize(size);
        m_HeightSize = size;
        m_HasHeightSize = true;
    }
    m_CharacterLineHeights[size_t(i)] = m_HeightOfSize;
}

// Moves the quads of characters first to last, both included; an empty range does nothing. Cursor
// positions follow only on request, and advances and line heights are never touched.
void TextMeshLayout::OffsetCharacters(int32_t first, int32_t last, float dx, float dy, bool positionsToo)
{
    for (int32_t k = std::max(first, 0); k <= last; ++k)
    {
        UIVertex* quad = &m_Vertices[4 * size_t(k)];
        for (int v = 0; v < 4; ++v)
        {
            quad[v].position.x += dx;
            quad[v].position.y += dy;
        }
        if (positionsToo)
        {
            m_CursorPositions[size_t(k)].x += dx;
            m_CursorPositions[size_t(k)].y += dy;
        }
    }
}

// Places a finished line relative to x = 0: alignment 1 centres it there and 2 ends it there. A
// width of 50 moves by -25 or -50; other alignments leave the line starting at 0.
void TextMeshLayout::AlignLine(int32_t first, int32_t count, float width)
{
    float dx = 0.0f;
    if (m_Settings.alignment == 1)
        dx = m_Settings.pixelCorrect ? std::floor(-width / 2.0f + 0.5f) : -width / 2.0f;
    else if (m_Settings.alignment == 2)
        dx = -width;
    if (dx != 0.0f && count > 0)
        OffsetCharacters(first, first + count - 1, dx, 0.0f, true);
}

// Stores the start and height of the line being closed as a pair. It has to run before m_LineStart
// moves on to the next line.
void TextMeshLayout::AppendLine(float height)
{
    m_LineStarts.push_back(m_LineStart);
    m_LineHeights.push_back(height);
}

// Starts an empty line at character next. The vertical cursor is not touched, so callers advance
// m_CursorY themselves.
void TextMeshLayout::ResetLine(int32_t next)
{
    m_LineHeight = m_DefaultLineHeight;
    m_CursorX = 0.0f;
    m_LineWidth = 0.0f;
    m_WhitespaceWidth = 0.0f;
    m_WhitespaceCount = 0;
    m_BreakCharacter = m_WordStart = m_LineStart = next;
    m_WordStartX = 0.0f;
    m_WordWidth = 0.0f;
}

// A space never wraps the line. Its width is held in m_WhitespaceWidth and joins the line width
// only once a visible character follows, so trailing spaces do not affect alignment.
bool TextMeshLayout::InsertSpace(int32_t i)
{
    DegenerateQuad(i);
    const TextFormat& top = m_Formats.Top();
    const float a = m_Settings.font->GetCharacterWidth(' ', top.size, top.style);
    m_Advances[size_t(i)] = a;
    // Only the first space of a run marks the break, so a line wrapped here is measured up to the
    // end of its last word.
    if (m_WhitespaceCount == 0)
    {
        m_BreakX = m_CursorX;
        m_BreakCharacter = i;
    }
    m_WhitespaceWidth += a;
    m_WhitespaceCount += 1;
    m_WordStart = i + 1;
    m_WordWidth = 0.0f;
    m_WordStartX = m_CursorX + a;
    m_CursorX += a;
    return true;
}

// Moves the cursor to the next multiple of the tab width strictly beyond it: with width 16, both
// 16 and 20 go to 32. A stop past the horizontal extent ends the line instead.
bool TextMeshLayout::InsertTab(int32_t i)
{
    if (m_WhitespaceCount == 0)
    {
        m_BreakX = m_CursorX;
        m_BreakCharacter = i;
    }
    // Pending spaces are dropped because the line width is set to the tab stop itself, which
    // already covers them.
    m_WhitespaceWidth = 0.0f;
    m_WhitespaceCount = 0;
    int64_t stop = 0;
    if (m_TabWidth != 0)
    {
        const int64_t cursor = ClampToInt(std::floor(double(m_CursorX)));
        stop = int64_t(m_TabWidth) * (cursor / m_TabWidth + 1);
    }
    const float stopX = float(stop);
    // The tab character stays on the line it closes, and the next line begins after it. An extent
    // of 0 or less turns wrapping off.
    if (m_Settings.extents.x > 0.0f && stopX > m_Settings.extents.x)
    {
        DegenerateQuad(i);
        m_Advances[size_t(i)] = 0.0f;
        AlignLine(m_LineStart, i - m_LineStart + 1, m_LineWidth);
        const float shift = BaselineShift(m_LineHeight);
        if (shift != 0.0f)
            OffsetCharacters(m_LineStart, i, 0.0f, shift, true);
        AppendLine(m_LineHeight);
        m_WidestWidth = std::max(m_WidestWidth, m_LineWidth);
        m_CursorY += m_LineHeight;
        if (m_CursorY + m_CharacterLineHeights[size_t(i)] > m_Settings.extents.y)
        {
            m_Fits = false;
            if (!m_Settings.generateOutOfBounds)
                return false;
        }
        ResetLine(i + 1);
        return true;
    }
    m_CursorX = stopX;
    m_LineWidth = stopX;
    DegenerateQuad(i);
    m_Advances[size_t(i)] = 0.0f;
    m_WordStart = i + 1;
    m_WordWidth = 0.0f;
    m_WordStartX = m_CursorX;
    return true;
}

// Closes the line including the break character. Returns false when another line of this
// character's height would not fit below, even if this is the last break; Layout tells the two
// cases apart.
bool TextMeshLayout::InsertLineBreak(int32_t i)
{
    DegenerateQuad(i);
    m_Advances[size_t(i)] = 0.0f;
    AlignLine(m_LineStart, i - m_LineStart + 1, m_LineWidth);
    const float shift = BaselineShift(m_LineHeight);
    if (shift != 0.0f)
        OffsetCharacters(m_LineStart, i, 0.0f, shift, false);
    AppendLine(m_LineHeight);
    m_WidestWidth = std::max(m_WidestWidth, m_LineWidth);
    m_CursorY += m_LineHeight;
    bool result = true;
    if (m_CursorY + m_CharacterLineHeights[size_t(i)] > m_Settings.extents.y)
    {
        result = false;
        if (!m_Settings.generateOutOfBounds)
            return false;
    }
    ResetLine(i + 1);
    return result;
}

const TextMeshLayout::GlyphMetrics& TextMeshLayout::Metrics(uint16_t c, int32_t size, int32_t style)
{
    // The glyphs of a run are asked for again and again at one size and
    // style: the common ones are kept, rounded, until the format changes.
    if (size != m_MetricsSize || style != m_MetricsStyle)
    {
        m_MetricsSize = size;
        m_MetricsStyle = style;
        for (GlyphMetrics& metrics : m_Metrics)
            metrics.known = false;
    }
    // Characters beyond the table share one slot that is refilled on each call, so the returned
    // reference holds only until the next call.
    GlyphMetrics& metrics = c < kMetricsCount ? m_Metrics[c] : m_OtherMetrics;
    if (c < kMetricsCount && metrics.known)
        return metrics;
    const Font& font = *m_Settings.font;
    font.GetCharacterRenderInfo(c, size, style, metrics.vert, metrics.uv, metrics.flipped);
    metrics.advance = font.GetCharacterWidth(c, size, style);
    if (m_Settings.pixelCorrect)
    {
        metrics.advance = std::floor(metrics.advance + 0.5f);
        metrics.vert.x = std::floor(metrics.vert.x + 0.5f);
        metrics.vert.y = std::floor(metrics.vert.y + 0.5f);
        metrics.vert.width = std::floor(metrics.vert.width + 0.5f);
        metrics.vert.height = std::floor(metrics.vert.height + 0.5f);
    }
    metrics.known = true;
    return metrics;
}

// Writes the glyph at the cursor first and tests the width afterwards; a wrap then moves the whole
// current word, this glyph included. Returns false only when the text is cut here for lack of
// height.
bool TextMeshLayout::InsertCharacter(int32_t i, uint16_t c)
{
    Font& font = *m_Settings.font;
    const TextFormat& top = m_Formats.Top();
    const GlyphMetrics& glyph = Metrics(c, top.size, top.style);
    const Rectf& vert = glyph.vert;
    const Rectf& uv = glyph.uv;
    const bool flipped = glyph.flipped;
    const float a = glyph.advance;
    m_Advances[size_t(i)] = a;

    if (m_Previous != -1 && !font.GetKerningValues().empty())
    {
        float k = font.GetKerning(uint16_t(m_Previous), c);
        // Kerning is converted from the font's own size to the effective size: -1 at size 16
        // becomes -2 at size 32.
        if (k != 0.0f && m_EffectiveFontSize != 0 && font.GetFontSize() != 0)
            k = Snap(k * float(m_EffectiveFontSize) / float(font.GetFontSize()));
        m_CursorX += k;
    }

    const float x = m_CursorX, y = m_CursorY;
    UIVertex* quad = &m_Vertices[4 * size_t(i)];
    // Glyph rectangles measure y upward while the cursor grows downward from line to line, hence
    // the subtraction.
    quad[0].position = Vector3f(vert.x + x, y - vert.y, 0.0f);
    quad[1].position = Vector3f(vert.x + vert.width + x, y - vert.y, 0.0f);
    quad[2].position = Vector3f(vert.x + vert.width + x, y - (vert.y + vert.height), 0.0f);
    quad[3].position = Vector3f(vert.x + x, y - (vert.y + vert.height), 0.0f);
    quad[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
    quad[3].uv0 = Vector2f(uv.x, uv.y);
    // A flipped glyph is stored transposed in the texture: corners 0 and 2 trade coordinates,
    // while 1 and 3 are the same in both cases.
    if (!flipped)
    {
        quad[0].uv0 = Vector2f(uv.x, uv.y + uv.height);
        quad[2].uv0 = Vector2f(uv.x + uv.width, uv.y);
    }
    else
    {
        quad[0].uv0 = Vector2f(uv.x + uv.width, uv.y);
        quad[2].uv0 = Vector2f(uv.x, uv.y + uv.height);
    }
    for (int v = 0; v < 4; ++v)
        quad[v].color = top.color;
    m_VertexCount = 4 * (i + 1);
    const int32_t material = top.material;
    AddTriangles(4 * i, material);
    m_LineHeight = std::max(m_LineHeight, m_CharacterLineHeights[size_t(i)]);

    if (m_Settings.extents.x > 0.0f && m_CursorX + a > m_Settings.extents.x)
    {
        // The word fills the line from its start, so there is no earlier place to break; the word
        // is split and character i opens the next line.
        if (m_WordStart == m_LineStart)
        {
            m_WordStart = i;
            m_WordWidth = 0.0f;
            m_WordStartX = m_BreakX = m_CursorX;
            m_BreakCharacter = m_LineStart;
        }
        const auto rangeMax = [this](int32_t first, int32_t last, float start)
        {
            for (int32_t k = first; k <= last; ++k)
                start = std::max(start, m_CharacterLineHeights[size_t(k)]);
            return start;
        };
        // Each line is measured by its own characters, so a tall glyph in the word that moves down
        // does not raise the line it leaves.
        float closedHeight = m_WordStart > m_LineStart
                                 ? rangeMax(m_LineStart, m_WordStart - 1, m_CharacterLineHeights[size_t(m_LineStart)])
                                 : m_CharacterLineHeights[size_t(m_LineStart)];
        const float newHeight = rangeMax(m_WordStart, i, m_DefaultLineHeight);
        m_LineHeight = newHeight;
        bool truncating = false;
        // Both the closed line and the one taking the word must fit. If not, and nothing may be
        // generated out of bounds, the word stays where it is and the text ends before character
        // i, so the closed height takes in the word as well.
        if (m_CursorY + closedHeight + newHeight > m_Settings.extents.y)
        {
            m_Fits = false;
            if (!m_Settings.generateOutOfBounds)
            {
                truncating = true;
                closedHeight = rangeMax(m_WordStart, i - 1, closedHeight);
            }
        }
        // The moved word is left out of this shift; it receives its own when its line closes.
        const float shift = BaselineShift(closedHeight);
        if (shift != 0.0f)
            OffsetCharacters(m_LineStart, truncating ? i - 1 : m_WordStart - 1, 0.0f, shift, true);
        AppendLine(closedHeight);
        if (truncating)
        {
            Indices& list = m_Indices[material];
            // This glyph's triangles were the last ones added to the list, so dropping six indices
            // removes exactly its quad.
            list.resize(list.size() - 6);
            m_VertexCount = 4 * i;
            AlignLine(m_LineStart, i - m_WhitespaceCount - m_LineStart, m_CursorX - m_WhitespaceWidth);
            m_WidestWidth = std::max(m_WidestWidth, m_CursorX);
            m_CursorY += closedHeight;
            return false;
        }
        AlignLine(m_LineStart, m_WordStart - m_LineStart, m_BreakX);
        m_WidestWidth = std::max(m_WidestWidth, m_WordStartX);
        m_CursorY += closedHeight;
        // The word was placed on the old line, so it moves left by its start and down by the
        // closed height. With a word starting at 60 and the cursor at 96, the word lands at 0 and
        // the cursor at 36.
        OffsetCharacters(m_WordStart, i, -m_WordStartX, closedHeight, true);
        m_CursorX -= m_WordStartX;
        m_LineWidth = m_WordWidth;
        m_LineStart = m_WordStart;
        m_WordStartX = 0.0f;
        m_BreakCharacter = m_WordStart;
    }

    m_WordWidth += a;
    m_CursorX += a;
    // Spaces waiting since the last visible character now lie inside the line and are counted.
    m_LineWidth += m_WhitespaceWidth + a;
    m_WhitespaceWidth = 0.0f;
    m_WhitespaceCount = 0;
    m_Previous = c;
    return true;
}

void TextMeshLayout::SettleUnsetCharacters(int32_t from)
{
    // Characters the layout never reached sit at the cursor where it stopped.
    for (int32_t k = std::max(from, 0); k <= m_Length; ++k)
    {
        m_CursorPositions[size_t(k)] = Vector2f(m_CursorX, m_CursorY);
        m_Advances[size_t(k)] = 0.0f;
    }
}

// Runs one step past the text, where a line break is assumed, so the last line is closed by the
// same code as the others. Returns whether everything fitted.
bool TextMeshLayout::Layout()
{
    for (int32_t i = 0; i <= m_Length; ++i)
    {
        ApplyFormatChanges(i);
        const uint16_t c = i < m_Length ? m_Text[size_t(i)] : uint16_t('\n');
        // Recorded before the character is placed, as the position in front of it; later alignment
        // and wrapping move it along with the quad.
        m_CursorPositions[size_t(i)] = Vector2f(m_CursorX, m_CursorY);
        if (c == '\t')
        {
            if (!InsertTab(i))
            {
                SettleUnsetCharacters(i + 1);
                return false;
            }
        }
        else if (c == ' ')
            InsertSpace(i);
        else if (c == '\n')
        {
            if (!InsertLineBreak(i))
            {
                // A failed break at the very end only means that no further line would fit, which
                // does no harm: with extent 20 and height 18, one line fits though 36 exceeds 20.
                // Any earlier failed break leaves text without room.
                m_Fits = m_Fits && i == m_Length;
                if (!m_Settings.generateOutOfBounds)
                {
                    SettleUnsetCharacters(i + 1);
                    return m_Fits;
                }
            }
        }
        else if (!InsertCharacter(i, c))
        {
            SettleUnsetCharacters(i + 1);
            return false;
        }
    }
    return m_Fits;
}

// Valid after Layout. The rectangle uses the same origin as AlignLine, so a widest line of 50
// starts at 0, -25 or -50; its height is the sum of the closed lines. An unknown alignment gives
// zero width.
Rectf TextMeshLayout::GetBounds() const
{
    const float widest = Snap(m_WidestWidth);
    switch (m_Settings.alignment)
    {
        case 0:
            return Rectf{0.0f, 0.0f, widest, m_CursorY};
        case 1:
            return Rectf{m_Settings.pixelCorrect ? -std::floor(widest / 2.0f + 0.5f) : -widest / 2.0f, 0.0f, widest,
                         m_CursorY};
        case 2:
            return Rectf{-widest, 0.0f, widest, m_CursorY};
        default:
            return Rectf{0.0f, 0.0f, 0.0f, m_CursorY};
    }
}
