/*
 * Lays out a text for script code and turns the result into vertices, characters and lines placed
 * around the pivot with y up. Populate runs the layout once, or, for best fit, repeats it in a
 * binary search over font sizes and then once more at the chosen size. GetAnchorOffset supplies
 * the shift that puts the laid-out block at its anchor within the area. The vertex array is both
 * the layout's working buffer and the output, so it is grown before a pass and cut to the used
 * length at the end.
 */
#include "Runtime/TextRendering/TextGenerationOutput.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMesh.h"

// Works in the layout's space, where y runs down. Anchors 0 to 8 go row by row from the top left;
// other values act like 0. With w 100, h 40, anchor 4, a centred pivot and free 10, x is 50 - 50 =
// 0 and y is 5 - 20 = -15, which Populate negates into a top edge 15 above the pivot. Just the
// anchor part is snapped, not the pivot part.
Vector2f GetAnchorOffset(float w, float h, int32_t anchor, const Vector2f& pivot, bool pixelCorrect, float free)
{
    const auto snap = [pixelCorrect](float v) { return pixelCorrect ? std::floor(v + 0.5f) : v; };
    float x = 0.0f, y = 0.0f;
    if (anchor == 1 || anchor == 4 || anchor == 7)
        x = snap(w / 2.0f);
    else if (anchor == 2 || anchor == 5 || anchor == 8)
        x = snap(w);
    x -= pivot.x * w;
    // free is negative when the block is taller than the area; the block then starts above the
    // area's top.
    if (anchor == 6 || anchor == 7 || anchor == 8)
        y = snap(free);
    else if (anchor == 3 || anchor == 4 || anchor == 5)
        y = snap(free / 2.0f);
    y -= (1.0f - pivot.y) * h;
    return Vector2f(x, y);
}

bool TextGenerationOutput::Populate(const std::string& utf8Text, const TextGenerationParameters& p)
{
    valid = false;
    // Without a font the arrays and extents keep what an earlier call left, so valid has to be
    // tested before they are read.
    if (p.font == nullptr)
        return false;
    Font& font = *p.font;
    int32_t anchor = p.anchor;
    const int32_t alignment = anchor >= 0 && anchor <= 8 ? anchor % 3 : 0;

    Vector2f extents = p.extents;
    // An overflowing direction has no limit during layout. The requested p.extents stay untouched,
    // because the offsets below are computed from them.
    if (p.verticalOverflow == 1)
        extents.y = FLT_MAX;
    if (p.horizontalOverflow == 1)
        extents.x = FLT_MAX;
    const float heightLimit = extents.y;

    // Sizes come from script code: below 1 the pass scale would divide by
    // zero or turn negative.
    const int32_t minSize = p.bestFit ? std::max(p.minSize, 1) : p.minSize;
    const int32_t maxSize = p.bestFit ? std::max(p.maxSize, 1) : p.maxSize;
    const int32_t fontSize = p.fontSize != 0 ? p.fontSize : font.GetFontSize();
    int32_t hi = std::max(minSize, maxSize);
    int32_t t = fontSize;
    // The starting size is brought into the search range. The layout keeps this size for the whole
    // search and reaches the other sizes through scale.
    if (p.bestFit)
    {
        t = std::min(t, hi);
        t = std::max(t, minSize);
    }

    std::basic_string<uint16_t> text;
    TextToUTF16(utf8Text, text);
    // Each UTF-8 byte gives at most one code unit: the cut length bounds it.
    const size_t slots = 4 * std::min<size_t>(utf8Text.size(), TextMeshLayout::kMaxCharacters + 1) + 4;
    // The last pass of an earlier call cut the array to its used length, so it has to grow again
    // before a layout writes to it.
    const auto refill = [&]()
    {
        if (vertices.size() < slots)
            vertices.resize(slots);
    };
    refill();

    // best starts as the starting size, so that size is used when not even the minimum fits.
    int32_t lo = minSize, best = t, current = t;
    float scale = 1.0f;
    bool done = false;
    // The search narrows to the minimum without trying it: it is tried
    // before the search gives up on every size.
    bool minimumTried = false;
    // Example with sizes 10 to 40, starting at 14, where 21 is the largest that fits: 14 fits, 27
    // fails, 20 fits, 23 fails, 21 fits, 22 fails. Now lo and hi are both 21, and a last pass runs
    // with scale 21 / 14 = 1.5.
    for (;;)
    {
        TextLayoutSettings settings;
        settings.text = text.data();
        settings.length = int32_t(text.size());
        settings.font = &font;
        settings.color = p.color;
        settings.fontSize = t;
        settings.extents = extents;
        settings.richText = p.richText;
        settings.fontStyle = p.fontStyle;
        settings.lineSpacing = p.lineSpacing;
        settings.scale = scale;
        settings.alignment = alignment;
        settings.tabSize = 4;
        settings.pixelCorrect = true;
        settings.generateOutOfBounds = p.generateOutOfBounds;
        TextMeshLayout layout(settings, vertices);
        bool fits = layout.Prepare();
        if (fits)
            fits = layout.Layout();
        // Without best fit the first pass is also the last, whether the text fitted or not.
        if (!p.bestFit || done)
        {
            fontSizeUsedForBestFit = current;
            // When the line height exceeds the area, middle and lower anchors become the upper one
            // of the same column, for example 7 becomes 1.
            if (layout.GetCurrentLineHeight() > heightLimit && anchor >= 3 && anchor <= 8)
                anchor %= 3;
            const Rectf bounds = layout.GetBounds();
            const float width = p.horizontalOverflow == 1 && p.updateBounds ? bounds.width : p.extents.x;
            const float height = p.verticalOverflow == 1 && p.updateBounds ? bounds.height : p.extents.y;
            const Vector2f offset = GetAnchorOffset(width, height, anchor, p.pivot, true, height - bounds.height);
            vertexCount = layout.GetVertexCount();
            vertices.resize(size_t(vertexCount));
            for (UIVertex& v : vertices)
            {
                v.position.x += offset.x;
                // The layout's y runs down and the output's runs up, so the sign changes after the
                // offset is added.
                v.position.y = -(v.position.y + offset.y);
            }
            const int32_t length = layout.GetLength();
            // One more entry than the length, for the cursor position after the last character.
            characters.resize(size_t(length) + 1);
            for (int32_t i = 0; i <= length; ++i)
            {
                const Vector2f& c = layout.GetCursorPositions()[size_t(i)];
                characters[size_t(i)].cursorPos = Vector2f(c.x + offset.x, -(c.y + offset.y));
                characters[size_t(i)].charWidth = layout.GetAdvances()[size_t(i)];
            }
            lines.resize(layout.GetLineStarts().size());
            for (size_t i = 0; i < lines.size(); ++i)
            {
                lines[i].startCharIdx = layout.GetLineStarts()[i];
                lines[i].height = ClampToInt(std::trunc(double(layout.GetLineHeights()[i])));
            }
            extentsWidth = width;
            extentsHeight = height;
            valid = true;
            return true;
        }
        if (fits)
        {
            best = current;
            lo = current;
        }
        else
            hi = current - 1;
        minimumTried = minimumTried || current == minSize;
        // A failure at lo itself pushes hi below it; both return to the minimum so that the tests
        // below can end the search.
        if (hi < lo)
            hi = lo = minSize;
        refill();
        if (hi == lo && lo == minSize && !minimumTried)
            current = minSize;
        else if (hi == lo)
        {
            done = true;
            current = best;
        }
        else
            current = lo + (hi - lo + 1) / 2;
        // Rounding the midpoint up keeps current above lo, so a size that fits always moves lo and
        // the search cannot stall.
        scale = float(current) / float(t);
    }
}
