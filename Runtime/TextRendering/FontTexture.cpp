// The glyph texture of dynamic fonts: glyphs rendered on demand, packed into
// square cells of the font's own Alpha8 texture, evicted only when a reset
// empties the texture and renders again what the current frame needs.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextFormat.h"

namespace
{
// Above 0 while texts refresh after a rebuild, so nested rebuilds can be told from the outermost
// one.
int g_FontTextureRebuildDepth = 0;
TextRefreshCallback g_TextRefresh = nullptr;
FontTextureRebuiltCallback g_TextureRebuilt = nullptr;

// The largest glyph texture whatever the device allows.
constexpr int32_t kMaxFontTextureSize = 4096;

// The class is checked before the cast, so a texture of another kind is treated like no texture at
// all.
Texture2D* AsTexture2D(Texture* texture)
{
    if (texture == nullptr || !texture->IsDerivedFromClassID(ClassID(Texture2D)))
        return nullptr;
    return static_cast<Texture2D*>(texture);
}
}  // namespace

int Font::GetTextureRebuildDepth()
{
    return g_FontTextureRebuildDepth;
}

void SetTextRefreshCallback(TextRefreshCallback callback)
{
    g_TextRefresh = callback;
}

// Returns the previous callback so that a caller can put it back later.
FontTextureRebuiltCallback SetFontTextureRebuiltCallback(FontTextureRebuiltCallback callback)
{
    FontTextureRebuiltCallback previous = g_TextureRebuilt;
    g_TextureRebuilt = callback;
    return previous;
}

void RefreshAllTexts()
{
    if (g_TextRefresh != nullptr)
        g_TextRefresh();
}

void Font::InvokeTextureRebuilt()
{
    // An installed native callback replaces the script notice; the two are not both sent.
    if (g_TextureRebuilt != nullptr)
        g_TextureRebuilt(*this);
    else
        InvokeScriptFontTextureRebuilt(*this);
}

void RebuildAllDynamicFonts()
{
    std::vector<Object*> fonts;
    Object::FindAllDerivedObjects(ClassID(Font), &fonts, false);
    // Emptying a texture drops the glyph positions that texts rely on, so the refresh follows once
    // all fonts are reset. Fonts that are not dynamic return from the reset unchanged.
    for (Object* object : fonts)
        static_cast<Font*>(object)->ResetCachedTexture();
    RefreshAllTexts();
}

// Starts an empty cell. Anchors and packed rectangles are relative to the current cell, so both
// lists are dropped together and its top-left corner becomes the one free anchor.
void Font::ResetPacking()
{
    m_FreeAnchors.clear();
    m_PackedRects.clear();
    m_FreeAnchors.push_back(GlyphAnchor{0, 0});
    m_AnchorHint = 0;
}

void Font::InsertFreeAnchor(const GlyphAnchor& anchor)
{
    // The list is kept sorted for this binary search, and an anchor already present is not added
    // twice.
    auto at = std::lower_bound(m_FreeAnchors.begin(), m_FreeAnchors.end(), anchor);
    if (at != m_FreeAnchors.end() && !(anchor < *at))
        return;
    const size_t position = size_t(at - m_FreeAnchors.begin());
    m_FreeAnchors.insert(at, anchor);
    // The hint keeps naming the same anchor.
    if (position <= m_AnchorHint)
        ++m_AnchorHint;
}

bool Font::RectFits(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    // The sums are widened to 64 bits so that a large offset plus size cannot wrap around and
    // appear to fit.
    if (x < 0 || y < 0 || int64_t(x) + width > int64_t(m_CellSize) || int64_t(y) + height > int64_t(m_CellSize))
        return false;
    // Rectangles may touch but not overlap: one covering x 0 to 9 (x 0, width 10) leaves x = 10
    // free for the next.
    for (const PackedRect& p : m_PackedRects)
        if (p.x + p.width > x && p.y + p.height > y && p.x < x + width && p.y < y + height)
            return false;
    return true;
}

// Doubles the shorter side, or the height when both are equal: 256x256 becomes 256x512, then
// 512x512. Only the recorded size changes; ResetCachedTexture applies it.
void Font::GrowTexture(int32_t largest)
{
    if (m_TexWidth < m_TexHeight)
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    // The cell is made to hold several of the largest glyphs, never shrinking below its old size
    // unless the texture width caps it. A largest size of 40 gives 4 * 40 = 160, rounded up to
    // 256.
    m_CellSize = std::min(m_TexWidth, std::max(m_CellSize, NextPowerOfTwo(4 * uint32_t(std::max(largest, 0)))));
}

bool Font::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    // The table entries point at places in the texture that is about to be wiped, so they go first
    // and the lookups are rebuilt to match.
    m_CharacterRects.clear();
    RebuildCharacterLookups();
    const uint32_t limit = uint32_t(std::min(GetGraphicsCaps().maxTextureSize, kMaxFontTextureSize));
    // GrowTexture does not check the limit itself; growth is stopped here. The recorded size is
    // pulled back to the limit so that a later reset can be tried with it.
    if (m_TexWidth > limit || m_TexHeight > limit)
    {
        ErrorString(
            "Failed to generate dynamic font texture, because all the needed characters do not fit onto a "
            "single texture. Try using less text or a smaller font size.");
        m_TexWidth = limit;
        m_TexHeight = limit;
        return false;
    }
    Texture2D* texture = AsTexture2D(m_Texture);
    if (texture == nullptr)
        return false;
    // Glyphs are written through the texture's own image, which the texture
    // then uploads whole.
    texture->SetIsReadable(true);
    const int width = int(m_TexWidth), height = int(m_TexHeight);
    // The existing storage is reused when size, format and upload state already match; otherwise
    // the texture is set up anew.
    if (texture->GetDataWidth() != width || texture->GetDataHeight() != height || !texture->IsUploaded() ||
        texture->GetTextureFormat() != kTexFormatAlpha8)
    {
        if (!texture->InitTexture(width, height, kTexFormatAlpha8, 0, 1, 0))
            return false;
    }
    ImageRef image;
    if (!texture->GetWritableImage(image, 0, 0))
        return false;
    // WriteGlyph writes just the glyph's own pixels, so the padding and spacing around them rely
    // on this clearing. Alpha8 has one byte per pixel, hence a row's width in bytes.
    for (int row = 0; row < image.GetHeight(); ++row)
        std::memset(image.GetRowPtr(row), 0, size_t(image.GetWidth()));
    texture->Apply(false, false);
    ResetPacking();
    m_CellIndex = 0;
    // The starting cell is about eight font sizes wide: size 16 gives 128, capped at the texture
    // width.
    m_CellSize = std::min(m_TexWidth, std::max(m_CellSize, NextPowerOfTwo(8 * uint32_t(std::max(m_FontSize, 0)))));
    return true;
}

// Expects tightly packed rows, width bytes apart. It changes the CPU-side image and sets a flag;
// CacheGlyphsForText uploads once after its walk.
void Font::WriteGlyph(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height)
{
    Texture2D* texture = AsTexture2D(m_Texture);
    ImageRef image;
    if (texture == nullptr || !texture->GetWritableImage(image, 0, 0) || image.GetFormat() != kTexFormatAlpha8)
        return;
    // Clipped to the image that exists: after a failed reset it can be
    // smaller than the recorded size.
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + width, image.GetWidth()), y1 = std::min(y + height, image.GetHeight());
    for (int32_t row = y0; row < y1; ++row)
        std::memcpy(image.GetRowPtr(row) + x0, pixels + size_t(row - y) * size_t(width) + size_t(x0 - x),
                    size_t(x1 - x0));
    m_TextureChanged = true;
}

// Draws one character and enters it in the table. False makes the caller treat the texture as full
// and reset it, so a character that nothing can draw still returns true, with an empty entry.
bool Font::RenderAndPackCharacter(uint32_t code, int32_t size, int32_t style)
{
    Texture2D* texture = AsTexture2D(m_Texture);
    if (texture == nullptr)
        return false;
    // Packing uses the texture that exists, not the recorded size, which a
    // failed reset leaves larger than the texture.
    const uint32_t textureWidth = uint32_t(std::max(texture->GetDataWidth(), 0));
    const uint32_t textureHeight = uint32_t(std::max(texture->GetDataHeight(), 0));
    if (m_CellSize == 0 || textureWidth < m_CellSize || textureHeight < m_CellSize)
        return false;
    // Cells form a grid: a 512x1024 texture with 256-pixel cells has 2 * 4 = 8 of them.
    const uint32_t cellCount = (textureWidth / m_CellSize) * (textureHeight / m_CellSize);
    if (m_CellIndex >= cellCount)
        return false;

    // No cell is larger than the largest glyph texture.
    const int64_t largestTexture = std::min(GetGraphicsCaps().maxTextureSize, kMaxFontTextureSize);
    // Spacing and the padding on both sides are taken off first, so that the glyph plus its border
    // still fits in the largest texture.
    const int64_t largestGlyph = largestTexture - m_CharacterSpacing - 2 * int64_t(m_CharacterPadding);
    GlyphBitmap glyph;
    // The font's default style affects the drawing only. The entry below keeps the style that was
    // asked for, since lookups use that one.
    const uint8_t* source = RenderGlyph(*this, code, size, int32_t(uint32_t(style) | m_DefaultStyle), glyph,
                                        uint32_t(std::clamp<int64_t>(largestGlyph, 0, kMaxFontTextureSize)));
    // An empty glyph such as a space has the drawn flag set and is not recorded. A recorded
    // character is skipped by later walks until the font change count moves.
    if (source == nullptr && !glyph.drawn)
        m_AbsentCharacters.insert(AbsenceKey(code, size, style));
    int32_t w = int32_t(glyph.width), h = int32_t(glyph.height);
    if (source == nullptr && w * h != 0)
    {
        w = h = 0;
        glyph.advance = 0;
    }
    Rectf vert{glyph.x, glyph.y, glyph.rectWidth, glyph.rectHeight};
    bool flipped = false;
    std::vector<uint8_t, stl_allocator<uint8_t, kMemFont>>& scratch = m_GlyphScratch;
    const uint8_t* pixels = source;
    if (source != nullptr)
    {
        if (w > h)
        {
            // Turned about the anti-diagonal: tall glyphs pack more tightly.
            scratch.resize(size_t(w) * size_t(h));
            // Pixel (x, y) goes to column h-1-y of row w-1-x. In a glyph 3 wide and 2 high, the
            // first pixel lands at index 2 * 2 + 1 = 5, the last one of the turned 2x3 image.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    scratch[size_t(w - 1 - x) * size_t(h) + size_t(h - 1 - y)] = source[size_t(y) * glyph.pitch + x];
            std::swap(w, h);
            pixels = scratch.data();
            flipped = true;
        }
        else if (glyph.pitch > w)
        {
            // Drops the unused bytes at the end of each row, because WriteGlyph steps through the
            // pixels by width and not by pitch.
            scratch.resize(size_t(w) * size_t(h));
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(&scratch[size_t(y) * size_t(w)], source + size_t(y) * glyph.pitch, size_t(w));
            pixels = scratch.data();
        }
    }
    const int32_t pad = m_CharacterPadding;
    // The drawn quad grows by the padding on all sides. Its height is negative, so y moves up by
    // the padding and twice the padding is subtracted from the height.
    vert.x -= float(pad);
    vert.y += float(pad);
    vert.width += float(2 * pad);
    vert.height -= float(2 * pad);
    // The space taken in the cell: a glyph 10 wide with spacing 1 and padding 1 takes 10 + 1 + 2 =
    // 13.
    const int32_t W = w + m_CharacterSpacing + 2 * pad;
    const int32_t H = h + m_CharacterSpacing + 2 * pad;
    // A glyph larger than a cell fits none: the texture is full for it.
    if (int64_t(W) > int64_t(m_CellSize) || int64_t(H) > int64_t(m_CellSize))
        return false;

    size_t used;
    for (;;)
    {
        // Moving to the next cell shrinks the anchor list.
        used = m_FreeAnchors.size();
        // The search begins at the hint, near the last placement. If that fails, one more pass
        // starts from the first anchor before the cell is given up.
        const bool fromStart = m_AnchorHint == 0;
        for (size_t i = m_AnchorHint; i < m_FreeAnchors.size(); ++i)
        {
            if (RectFits(m_FreeAnchors[i].x, m_FreeAnchors[i].y, W, H))
            {
                used = i;
                break;
            }
        }
        if (used != m_FreeAnchors.size())
            break;
        if (!fromStart)
        {
            m_AnchorHint = 0;
            continue;
        }
        if (m_CellIndex + 1 >= cellCount)
            return false;
        // Earlier cells are not revisited until the next reset, since their packing data is
        // discarded here.
        m_CellIndex += 1;
        ResetPacking();
    }
    int32_t x = m_FreeAnchors[used].x, y = m_FreeAnchors[used].y;
    // Slide left, then up, a pixel at a time while it still fits, never onto
    // 0: from a place that fits, the first rectangle in the way is the
    // nearest one on that side, so the stop is found in one pass.
    int32_t stop = 1;
    for (const PackedRect& p : m_PackedRects)
        if (p.y < y + H && p.y + p.height > y && p.x + p.width <= x)
            stop = std::max(stop, p.x + p.width);
    // The minimum keeps an anchor at 0 where it is, because the stop is at least 1.
    x = std::min(x, stop);
    stop = 1;
    // Uses x as already slid, so the vertical pass sees the rectangles above the final column
    // range.
    for (const PackedRect& p : m_PackedRects)
        if (p.x < x + W && p.x + p.width > x && p.y + p.height <= y)
            stop = std::max(stop, p.y + p.height);
    y = std::min(y, stop);
    m_PackedRects.push_back(PackedRect{x, y, W, H});
    // The anchor after the used one takes its position.
    m_FreeAnchors.erase(m_FreeAnchors.begin() + std::ptrdiff_t(used));
    // Must be set before the two insertions, which shift the hint when an anchor lands at or
    // before it.
    m_AnchorHint = used;
    // The placed rectangle opens two new corners, right of its top edge and below its left edge.
    // They may lie outside the cell or under another rectangle; RectFits rejects such places
    // later.
    InsertFreeAnchor(GlyphAnchor{x + W, y});
    InsertFreeAnchor(GlyphAnchor{x, y + H});

    // Turns the cell number into the cell's origin. With width 512, cell size 256 and index 3, v
    // is 768, so the column starts at 768 % 512 = 256 and the row at 256 * (768 / 512) = 256.
    const uint32_t v = m_CellIndex * m_CellSize;
    const int32_t gx = int32_t(v % textureWidth) + x;
    const int32_t gy = int32_t(m_CellSize * (v / textureWidth)) + y;
    if (pixels != nullptr && w * h != 0)
        WriteGlyph(pixels, gx + pad, gy + pad, w, h);

    CharacterInfo info;
    info.index = int32_t(code - uint32_t(m_AsciiStartOffset));
    // Covers the glyph and its padding but not the spacing, starting at the last row with a
    // negative height. For gy = 0, h = 10 and padding 1 in a texture 256 high, it starts at 12/256
    // and has height -12/256. For a turned glyph these are the swapped sides.
    info.uv = Rectf{float(gx) / float(textureWidth), float(gy + h + 2 * pad) / float(textureHeight),
                    float(w + 2 * pad) / float(textureWidth), -float(h + 2 * pad) / float(textureHeight)};
    info.vert = vert;
    info.width = glyph.advance;
    // The font's own size is stored as 0, the same form AbsenceKey uses, so an explicit and an
    // implied default size share one entry.
    info.size = size == m_FontSize ? 0 : size;
    info.style = style;
    // Marks the glyph as used in this frame, which is what CollectCharactersInUse selects by after
    // the texture fills up.
    info.lastUsedFrame = GetFontFrameCount();
    info.flipped = flipped;
    AddCharacterInfo(info);
    return true;
}

GlyphKey Font::AbsenceKey(uint32_t code, int32_t size, int32_t style) const
{
    return GlyphKey{uint32_t(CharacterToIndex(code)), size == m_FontSize ? 0 : size, uint32_t(style)};
}

void Font::CollectCharactersInUse(std::vector<uint16_t>& characters, std::vector<int32_t>& sizes,
                                  std::vector<int32_t>& styles) const
{
    const int frame = GetFontFrameCount();
    // The three lists run in parallel. The text's own characters get -1, meaning their format
    // comes from the walk, while appended ones carry the size and style they were cached with.
    sizes.assign(characters.size(), -1);
    styles.assign(characters.size(), -1);
    auto append = [&](const CharacterInfo& info)
    {
        if (info.lastUsedFrame != frame)
            return;
        characters.push_back(uint16_t(info.index));
        sizes.push_back(info.size);
        styles.push_back(info.style);
    };
    for (const CharacterInfo& info : m_CharacterTable)
        append(info);
    for (const CharacterInfo& info : GetKeyedCharacters())
        append(info);
}

bool Font::CacheGlyphsForText(const uint16_t* characters, int32_t count, int32_t size, int32_t style,
                              const TextFormatChange* records, int32_t recordCount)
{
    if (!IsDynamic())
        return true;
    if (AsTexture2D(m_Texture) == nullptr && !ResetCachedTexture())
        return false;
    // Absences hold only for the set of fonts they were found with; once the count differs, each
    // character gets a new chance.
    if (m_AbsentChangeCount != GetFontChangeCount())
    {
        m_AbsentCharacters.clear();
        m_AbsentChangeCount = GetFontChangeCount();
    }
    int32_t largest = 0;
    bool retrying = false;
    std::vector<uint16_t> retryCharacters;
    std::vector<int32_t> retrySizes, retryStyles;
    const uint16_t* text = characters;
    int32_t textCount = std::max(count, 0);
    const int32_t changeCount = records != nullptr ? std::max(recordCount, 0) : 0;
    m_TextureChanged = false;
    // A full texture restarts the walk from the first character.
    for (bool again = true; again;)
    {
        again = false;
        TextFormatStack formats(TextFormat{style, ColorRGBA32(255, 255, 255, 255), size, 0, 0.0f, 0.0f, 1.0f, 1.0f});
        // The common characters found at one size and style already in this
        // walk: asking again would only set the same use mark. Rendering a
        // glyph may move the others, so it forgets them.
        uint64_t found[4] = {0, 0, 0, 0};
        int32_t foundSize = -1, foundStyle = -1;
        int32_t r = 0;
        for (int32_t i = 0; i < textCount; ++i)
        {
            // A format change skips its own markup in the text. For "<b>hi</b>" with records at 0
            // (length 3) and 5 (length 4), the walk goes from 0 to 3, visits "h" and "i", then
            // jumps from 5 to 9.
            while (r < changeCount && i >= records[r].start)
            {
                formats.Apply(records[r]);
                i += std::max(records[r].length, 0);
                ++r;
            }
            // The skipped markup may have been the end of the text, so the index is tested again
            // before it is used.
            if (i >= textCount)
                break;
            int32_t s = formats.Top().size, t = formats.Top().style;
            if (retrying && retrySizes[size_t(i)] != -1)
            {
                s = retrySizes[size_t(i)];
                t = retryStyles[size_t(i)];
            }
            if (s == 0)
                s = m_FontSize;
            // Taken after size 0 has been resolved, because GrowTexture derives the cell size from
            // it.
            largest = std::max(largest, s);
            const uint16_t c = text[i];
            if (c < 32)
                continue;
            if (s != foundSize || t != foundStyle)
            {
                std::fill(std::begin(found), std::end(found), uint64_t(0));
                foundSize = s;
                foundStyle = t;
            }
            // One bit per character below 256, spread over four words: code 65 is bit 1 of word 1.
            const uint64_t bit = uint64_t(1) << (c & 63);
            if (c < 256 && (found[c >> 6] & bit) != 0)
                continue;
            if (HasCharacterInTexture(c, s, t))
            {
                if (c < 256)
                    found[c >> 6] |= bit;
                continue;
            }
            std::fill(std::begin(found), std::end(found), uint64_t(0));
            if (!m_AbsentCharacters.empty() && m_AbsentCharacters.count(AbsenceKey(c, s, t)) != 0)
                continue;
            if (RenderAndPackCharacter(c, s, t))
                continue;
            // The texture is full: empty it and render again what is needed now.
            if (retrying)
                GrowTexture(largest);
            else
            {
                retryCharacters.assign(text, text + textCount);
                // Has to come before the reset, which clears the tables this reads. Other texts'
                // glyphs of the current frame are thereby rendered again along with this text.
                CollectCharactersInUse(retryCharacters, retrySizes, retryStyles);
                retrying = true;
                text = retryCharacters.data();
                textCount = int32_t(retryCharacters.size());
                // If the needed characters are few compared with what was cached, emptying the
                // texture at its old size should do. With 100 cached entries, 81 needed characters
                // grow it at once and 60 do not. A further overflow in the same call grows it each
                // time.
                if (double(textCount) > 0.8 * double(m_CharacterRects.size()))
                    GrowTexture(largest);
            }
            // Fails once the recorded size passes the limit, which also keeps the retries from
            // going on forever.
            if (!ResetCachedTexture())
                return false;
            again = true;
            break;
        }
    }
    if (m_TextureChanged)
    {
        if (Texture2D* texture = AsTexture2D(m_Texture))
            texture->Apply(false, false);
        m_TextureChanged = false;
    }
    // A restart has moved glyphs that other texts already placed, so all texts have to fetch their
    // positions again.
    if (retrying)
    {
        // Refreshing texts can lead back into this method. The raised depth makes such inner calls
        // refresh without a notice; the outermost call sends it after the refresh is done.
        g_FontTextureRebuildDepth += 1;
        RefreshAllTexts();
        g_FontTextureRebuildDepth -= 1;
        if (g_FontTextureRebuildDepth == 0)
            InvokeTextureRebuilt();
    }
    return true;
}

// Returns the index of the first character that crosses the width, or the count if all fit. With
// advances of 10, 10 and 10, a width of 25 gives 2 and a width of 30 gives 3, since reaching the
// width exactly still fits.
int32_t Font::GetCharacterIndexForWidth(const uint16_t* characters, int32_t count, int32_t size, int32_t style,
                                        float width)
{
    CacheGlyphsForText(characters, count, 0, 0);
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const float advance = GetCharacterWidth(characters[i], size, style);
        // A character without an advance ends the measurement with -1, so callers must tell that
        // apart from an index.
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (sum > width)
            return i;
    }
    return std::max(count, 0);
}
