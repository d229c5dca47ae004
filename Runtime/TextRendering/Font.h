#pragma once

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Serialize/StoredMap.h"
#include "Runtime/TextRendering/FontFaces.h"

class Texture;
class Texture2D;
struct TextFormatChange;
namespace Vantu
{
class Material;
}

// One glyph of a font.
struct CharacterInfo
{
    static const char* GetTypeString() { return "CharacterInfo"; }
    // Character code minus the font's start offset (after case conversion).
    int32_t index = -1;
    // Texture rectangle in 0-1 coordinates; negative height for dynamic glyphs.
    Rectf uv{0, 0, 0, 0};
    // Vertex rectangle from the pen, y upwards, negative height.
    Rectf vert{0, 0, 0, 0};
    // Advance in pixels; 0 marks an empty entry of the direct table.
    float width = 0;
    // 0 stands for the font's own size.
    int32_t size = 0;
    int32_t style = 0;
    int32_t lastUsedFrame = 0;
    // The texture holds the bitmap turned about its anti-diagonal.
    bool flipped = false;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The order of keyed glyphs: index (unsigned), size, style (unsigned).
struct CharacterInfoKeyLess
{
    bool operator()(const CharacterInfo& a, const CharacterInfo& b) const
    {
        if (a.index != b.index)
            return uint32_t(a.index) < uint32_t(b.index);
        if (a.size != b.size)
            return a.size < b.size;
        return uint32_t(a.style) < uint32_t(b.style);
    }
};

// The key of a glyph outside the direct table.
struct GlyphKey
{
    uint32_t index;
    int32_t size;
    uint32_t style;
    friend bool operator==(const GlyphKey& a, const GlyphKey& b)
    {
        return a.index == b.index && a.size == b.size && a.style == b.style;
    }
};
struct GlyphKeyHash
{
    size_t operator()(const GlyphKey& key) const
    {
        uint64_t h = ((uint64_t(key.index) << 32) | uint32_t(key.size)) * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t(key.style) + (h >> 31)) * 0xC2B2AE3D27D4EB4Full;
        return size_t(h ^ (h >> 29));
    }
};

// A free corner of the cell being packed, ordered by x + y, then x.
struct GlyphAnchor
{
    int32_t x, y;
    friend bool operator<(const GlyphAnchor& a, const GlyphAnchor& b)
    {
        int64_t sa = int64_t(a.x) + a.y, sb = int64_t(b.x) + b.y;
        return sa != sb ? sa < sb : a.x < b.x;
    }
};

struct PackedRect
{
    int32_t x, y, width, height;
};

// The font asset: a static font (a prepared atlas and its character
// rectangles) or a dynamic one (m_ConvertCase -2), whose glyphs FreeType
// renders on demand into the font's own glyph texture.
class Font : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Font, NamedObject, Font)

public:
    enum
    {
        kDynamicFont = -2,
        kUpperCase = 1,
        kLowerCase = 2,
    };
    typedef std::pair<uint16_t, uint16_t> KerningPair;
    typedef std::pair<KerningPair, float> KerningEntry;
    typedef std::vector<CharacterInfo, stl_allocator<CharacterInfo, kMemFont>> CharacterInfos;

    Font(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Font() override;

    void Reset() override;
    void OnAfterLoad(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Publishes the fonts' queries to the immediate-mode GUI and starts FreeType.
    static void InitializeClass();
    static void CleanupClass();

    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }

    int32_t CharacterToIndex(uint32_t code) const
    {
        if (m_ConvertCase == kUpperCase || m_ConvertCase == kLowerCase)
            return ConvertedCharacterToIndex(code);
        return int32_t(code - uint32_t(m_AsciiStartOffset));
    }
    void GetCharacterRenderInfo(uint32_t code, int32_t size, int32_t style, Rectf& vert, Rectf& uv,
                                bool& flipped) const;
    float GetCharacterWidth(uint32_t code, int32_t size = 0, int32_t style = 0) const
    {
        // The text generator asks this for every character: the common
        // glyphs are one array read.
        if ((size == 0 || size == m_FontSize) && style == 0)
        {
            const uint32_t index = uint32_t(CharacterToIndex(code));
            if (index <= 255)
                return m_CharacterTable[index].width * m_Kerning;
            auto it = m_KeyedCharacters.find(GlyphKey{index, 0, 0});
            return it != m_KeyedCharacters.end() ? it->second.width * m_Kerning : 0.0f;
        }
        return GetCharacterWidthWithOverrides(code, size, style);
    }
    bool HasCharacterInTexture(uint32_t code, int32_t size, int32_t style);
    bool HasCharacter(uint32_t code, int32_t size = 0, int32_t style = 0);
    float ScaleLineHeight(float value) const { return value * float(m_FontSize) / m_LineSpacing; }
    // The kerning of a pair, 0 when none.
    float GetKerning(uint16_t left, uint16_t right) const;

    void RebuildCharacterLookups();
    void AddCharacterInfo(const CharacterInfo& info);

    // The glyph texture (24.102).
    // Every character is requested at the size and style its rich-text
    // format changes give it (the records' own characters are skipped).
    bool CacheGlyphsForText(const uint16_t* characters, int32_t count, int32_t size, int32_t style,
                            const TextFormatChange* records = nullptr, int32_t recordCount = 0);
    bool ResetCachedTexture();
    void GrowTexture(int32_t largest);
    bool RenderAndPackCharacter(uint32_t code, int32_t size, int32_t style);
    int32_t GetCharacterIndexForWidth(const uint16_t* characters, int32_t count, int32_t size, int32_t style,
                                      float width);
    void InvokeTextureRebuilt();

    // The texture of the glyphs: m_Texture when it resolves, else the
    // "_MainTex" of the default material.
    Texture* GetFontTexture() const;
    int32_t GetFontTextureID() const;

    // Accessors.
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float value) { m_LineSpacing = value; }
    int32_t GetFontSize() const { return m_FontSize; }
    void SetFontSize(int32_t size) { m_FontSize = size; }
    float GetAscent() const { return m_Ascent; }
    void SetAscent(float ascent) { m_Ascent = ascent; }
    float GetKerningFactor() const { return m_Kerning; }
    void SetKerningFactor(float kerning) { m_Kerning = kerning; }
    int32_t GetConvertCase() const { return m_ConvertCase; }
    void SetConvertCase(int32_t convert) { m_ConvertCase = convert; }
    int32_t GetAsciiStartOffset() const { return m_AsciiStartOffset; }
    void SetAsciiStartOffset(int32_t offset) { m_AsciiStartOffset = offset; }
    float GetPixelScale() const { return m_PixelScale; }
    void SetPixelScale(float scale) { m_PixelScale = scale; }
    int32_t GetCharacterSpacing() const { return m_CharacterSpacing; }
    void SetCharacterSpacing(int32_t spacing) { m_CharacterSpacing = spacing; }
    int32_t GetCharacterPadding() const { return m_CharacterPadding; }
    void SetCharacterPadding(int32_t padding) { m_CharacterPadding = padding; }
    uint32_t GetDefaultStyle() const { return m_DefaultStyle; }
    void SetDefaultStyle(uint32_t style) { m_DefaultStyle = style; }
    int32_t GetFontRenderingMode() const { return m_FontRenderingMode; }
    void SetFontRenderingMode(int32_t mode) { m_FontRenderingMode = mode; }
    PPtr<Texture> GetTexturePPtr() const { return m_Texture; }
    void SetTexture(Texture* texture);
    Vantu::Material* GetMaterial() const;
    void SetMaterial(Vantu::Material* material);

    CharacterInfos& GetCharacterRects() { return m_CharacterRects; }
    const CharacterInfos& GetCharacterTable() const { return m_CharacterTable; }
    // The glyphs outside the direct table, in key order.
    std::vector<CharacterInfo> GetKeyedCharacters() const;
    TransferTraits::StoredMap<KerningEntry>& GetKerningValues() { return m_KerningValues; }
    std::vector<char, stl_allocator<char, kMemFont>>& GetFontData() { return m_FontData; }
    FontNameList& GetFontNames() { return m_FontNames; }
    std::vector<PPtr<Font>, stl_allocator<PPtr<Font>, kMemFont>>& GetFallbackFonts() { return m_FallbackFonts; }
    FaceCache& GetFaceCache() { return m_FaceCache; }

    uint32_t GetTexWidth() const { return m_TexWidth; }
    uint32_t GetTexHeight() const { return m_TexHeight; }
    uint32_t GetCellSize() const { return m_CellSize; }
    uint32_t GetCellIndex() const { return m_CellIndex; }
    const std::vector<PackedRect, stl_allocator<PackedRect, kMemFont>>& GetPackedRects() const { return m_PackedRects; }

    // The process-wide count of rebuild notices in progress.
    static int GetTextureRebuildDepth();

private:
    // Refuses stored values that would have the font read past its data or
    // pack outside its texture; a refused font is left empty (logged).
    void CheckLoadedData();
    void ClearToEmptyFont();
    void NormalizeKerning();
    const CharacterInfo* FindCharacter(int32_t index, int32_t size, int32_t style) const;
    CharacterInfo* FindKeyedCharacter(int32_t index, int32_t size, int32_t style);
    void NormalizeOverrides(int32_t& size, int32_t& style) const;
    int32_t ConvertedCharacterToIndex(uint32_t code) const;
    float GetCharacterWidthWithOverrides(uint32_t code, int32_t size, int32_t style) const;
    void AddToCharacterLookup(const CharacterInfo& info);
    bool RectFits(int32_t x, int32_t y, int32_t width, int32_t height) const;
    void ResetPacking();
    void InsertFreeAnchor(const GlyphAnchor& anchor);
    void CollectCharactersInUse(std::vector<uint16_t>& characters, std::vector<int32_t>& sizes,
                                std::vector<int32_t>& styles) const;
    void WriteGlyph(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height);
    GlyphKey AbsenceKey(uint32_t code, int32_t size, int32_t style) const;

    float m_LineSpacing;
    int32_t m_FontSize;
    PPtr<Vantu::Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    TransferTraits::StoredMap<KerningEntry> m_KerningValues;
    float m_Kerning;
    int32_t m_CharacterSpacing;
    int32_t m_CharacterPadding;
    int32_t m_AsciiStartOffset;
    int32_t m_ConvertCase;
    float m_PixelScale;
    CharacterInfos m_CharacterRects;
    CharacterInfos m_CharacterTable;
    // Found by key in constant time; the key order is needed only when a
    // reset collects the glyphs in use, which sorts them then.
    typedef tsl::robin_map<GlyphKey, CharacterInfo, GlyphKeyHash> KeyedCharacters;
    KeyedCharacters m_KeyedCharacters;
    // Characters no face could draw (or too large for any glyph texture), by
    // key: never looked up or packed again, across texture resets, until a
    // font change (the change count it was filled at) can alter the answer.
    tsl::robin_set<GlyphKey, GlyphKeyHash> m_AbsentCharacters;
    uint32_t m_AbsentChangeCount;
    std::vector<char, stl_allocator<char, kMemFont>> m_FontData;
    FontNameList m_FontNames;
    std::vector<PPtr<Font>, stl_allocator<PPtr<Font>, kMemFont>> m_FallbackFonts;
    // Packing state of the glyph texture.
    std::vector<PackedRect, stl_allocator<PackedRect, kMemFont>> m_PackedRects;
    // An ordered set held as a sorted array (a cell has a few dozen free
    // anchors); the hint is the position of the anchor to start from.
    std::vector<GlyphAnchor, stl_allocator<GlyphAnchor, kMemFont>> m_FreeAnchors;
    size_t m_AnchorHint;
    // Scratch for a turned or repacked glyph bitmap.
    std::vector<uint8_t, stl_allocator<uint8_t, kMemFont>> m_GlyphScratch;
    uint32_t m_TexWidth;
    uint32_t m_TexHeight;
    uint32_t m_CellSize;
    uint32_t m_CellIndex;
    uint32_t m_DefaultStyle;
    float m_Ascent;
    int32_t m_FontRenderingMode;
    FaceCache m_FaceCache;
    // Whether the texture changed during the current request (image path).
    bool m_TextureChanged;
};

// Flushes every cached text mesh and rebuilds every text mesh component; the
// layout code installs what that takes (null: nothing to refresh).
typedef void (*TextRefreshCallback)();
void SetTextRefreshCallback(TextRefreshCallback callback);
void RefreshAllTexts();
// Tells the script level that a font's texture was rebuilt: the script
// font's "InvokeTextureRebuilt_Internal" when the script runtime is up. A
// callback set here takes its place (null: the script notice again); the
// previous one is returned.
typedef void (*FontTextureRebuiltCallback)(Font& font);
FontTextureRebuiltCallback SetFontTextureRebuiltCallback(FontTextureRebuiltCallback callback);
void InvokeScriptFontTextureRebuilt(Font& font);
// Resets every font's texture, then refreshes the texts once.
void RebuildAllDynamicFonts();

// The time manager's frame count (0 before it exists): stamps glyphs as used.
int GetFontFrameCount();
