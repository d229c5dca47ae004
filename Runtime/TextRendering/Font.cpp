/*
 * Loads font assets, refuses damaged ones and answers glyph questions by character code. Transfer
 * reads the stored fields and ends in either CheckLoadedData or ClearToEmptyFont; OnAfterLoad then
 * finishes converted grid fonts and builds the lookups. m_CharacterRects is the source list, while
 * the 256-entry table (own size, style 0) and the keyed map (everything else) hold copies of its
 * glyphs. A query first normalizes size and style, then turns the code into an index, then picks
 * one of the two lookups.
 */
#include "Runtime/TextRendering/Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/StoredRect.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/IGUIFontQueries.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Gives null for ID 0, for an ID that resolves to nothing and for an object of another class. The
// class check must come before the static_cast, which checks nothing itself.
Font* FontOfInstance(int instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFromClassID(Font::kClassID) ? static_cast<Font*>(object) : nullptr;
}

// Lets the GUI ask about fonts by instance ID through an interface. An ID that names no font
// yields 0, so callers get a usable number and no error. InitializeClass publishes the single
// instance below.
class GUIFontQueries final : public IGUIFontQueries
{
public:
    float GetLineHeight(int fontInstanceID) override
    {
        Font* font = FontOfInstance(fontInstanceID);
        return font != nullptr ? font->GetLineSpacing() : 0.0f;
    }
    int GetFontSize(int fontInstanceID) override
    {
        Font* font = FontOfInstance(fontInstanceID);
        return font != nullptr ? font->GetFontSize() : 0;
    }
    Font* AsFont(Object* object) override
    {
        return object != nullptr && object->IsDerivedFromClassID(Font::kClassID) ? static_cast<Font*>(object) : nullptr;
    }
    int GetFontTextureID(int fontInstanceID) override
    {
        Font* font = FontOfInstance(fontInstanceID);
        return font != nullptr ? font->GetFontTextureID() : 0;
    }
};
GUIFontQueries g_GUIFontQueries;

// These flags are meant for if constexpr, so that calls such as IsVersion are compiled only for
// the transfer type that is asked for them.
template <class TransferFunction>
constexpr bool kIsSafeRead = std::is_same_v<TransferFunction, SafeReadTransfer>;
template <class TransferFunction>
constexpr bool kIsReading = std::is_same_v<TransferFunction, StreamReadTransfer> ||
                            std::is_same_v<TransferFunction, SwappedReadTransfer> || kIsSafeRead<TransferFunction>;

// The bounds a stored font must keep. Sizes beyond the largest glyph texture
// cannot be packed; padding and spacing beyond a cell would place glyphs
// outside the texture; a grid larger than 256 x 256 cells has no characters
// to fill it.
constexpr float kMaxFontSize = 4096.0f;
constexpr int32_t kMaxGlyphBorder = 256;
constexpr int32_t kMaxGridCount = 256;
constexpr size_t kMaxFontNameLength = 1024;
constexpr size_t kMaxFallbackFonts = 256;

// One NaN or infinity in a rectangle would spread through all later layout arithmetic.
bool IsFiniteRect(const Rectf& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Used for glyphs that are not found: its zero rectangles draw nothing.
const CharacterInfo kEmptyCharacter;
}  // namespace

int GetFontFrameCount()
{
    Object* time = GetManagerFromTable(kTimeManagerSlot);
    return time != nullptr ? static_cast<TimeManager*>(time)->GetFrameCount() : 0;
}

template <class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // The index travels as an unsigned value and is copied back after the call, so -1 survives the
    // round trip as 0xFFFFFFFF. When writing, the copy back changes nothing.
    uint32_t storedIndex = uint32_t(index);
    transfer.Transfer(storedIndex, "index");
    index = int32_t(storedIndex);
    StoredRect storedUV{uv};
    transfer.Transfer(storedUV, "uv");
    StoredRect storedVert{vert};
    transfer.Transfer(storedVert, "vert");
    // This must stay after the transfer of vert, whose width the old layout relies on.
    if constexpr (kIsSafeRead<TransferFunction>)
    {
        // The first layout stored no advance: the glyph's own width stood for it.
        if (!transfer.IsVersion(2))
            width = vert.width;
        else
            transfer.Transfer(width, "width");
    }
    else
        transfer.Transfer(width, "width");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
}

VANTU_INSTANTIATE_TRANSFER(CharacterInfo)

Font::Font(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_LineSpacing(0.1f),
      m_FontSize(0),
      m_Kerning(1.0f),
      m_CharacterSpacing(1),
      m_CharacterPadding(0),
      m_AsciiStartOffset(0),
      m_ConvertCase(0),
      m_PixelScale(0.1f),
      m_CharacterTable(256),
      m_AbsentChangeCount(0),
      m_TexWidth(256),
      m_TexHeight(256),
      m_CellSize(1),
      m_CellIndex(0),
      m_DefaultStyle(0),
      m_Ascent(0),
      m_FontRenderingMode(0),
      m_TextureChanged(false)
{
    // Packing starts from one free corner at the origin, and the hint is a position in this list,
    // so 0 names that corner.
    m_FreeAnchors.push_back(GlyphAnchor{0, 0});
    m_AnchorHint = 0;
}

Font::~Font()
{
    // The faces read m_FontData: they close before it goes.
    DestroyFaceCache(m_FaceCache);
    // Fonts that fell back on this one may lack characters it gave them.
    NoteFontsChanged();
}

// Puts back these constructor defaults only. Glyphs, font data, names and the lookups built from
// them stay as they are.
void Font::Reset()
{
    Super::Reset();
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

void Font::InitializeClass()
{
    // FreeType is started before the interface is published, and CleanupClass undoes the two steps
    // in reverse, so the queries are never published without it.
    InitializeFreeType();
    SetModuleInterface<IGUIFontQueries>(&g_GUIFontQueries);
}

void Font::CleanupClass()
{
    ClearModuleInterface<IGUIFontQueries>(&g_GUIFontQueries);
    CleanupFreeType();
}

// One body serves reading and writing, so the order of the calls and the Align steps make up the
// stored layout. Changing either breaks the reading of existing data.
template <class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.SetVersion(4);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_Kerning, "m_Kerning");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // m_ConvertCase has to be transferred before this point because IsDynamic() decides by it. The
    // field is still transferred for a dynamic font, so the layout is the same for both kinds.
    if (IsDynamic())
    {
        // A dynamic font's glyphs are rendered at run time: none are stored.
        CharacterInfos none;
        transfer.Transfer(none, "m_CharacterRects");
    }
    else
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
    transfer.Transfer(m_Texture, "m_Texture", 1);
    transfer.Transfer(m_KerningValues, "m_KerningValues", 1);
    if constexpr (kIsSafeRead<TransferFunction>)
    {
        // Version 1 stored the line spacing one lower than it is used: a stored 0.1 becomes 1.1.
        if (transfer.IsVersion(1))
            m_LineSpacing += 1.0f;
    }
    transfer.Transfer(m_PixelScale, "m_PixelScale", 1);
    transfer.Align();
    bool damaged = false;
    if constexpr (kIsSafeRead<TransferFunction>)
    {
        // Up to version 3 a font could be described as a grid of equal cells. Such a grid is
        // turned into ordinary glyph entries here, so the rest of the class needs no grid case.
        if (transfer.IsVersionAtMost(3))
        {
            bool gridFont = false;
            transfer.Transfer(gridFont, "m_GridFont");
            if (gridFont)
            {
                int32_t countX = 0, countY = 0;
                transfer.Transfer(countX, "m_FontCountX");
                transfer.Transfer(countY, "m_FontCountY");
                std::vector<std::pair<int32_t, float>> perCharacterKerning;
                transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
                // Checked before the counts are multiplied: with both at most 256 there are at
                // most 65536 cells, so neither the product nor the allocation can run away.
                if (countX < 1 || countY < 1 || countX > kMaxGridCount || countY > kMaxGridCount)
                    damaged = true;
                else
                {
                    // A negative scale marks a converted grid font and carries its column count
                    // until OnAfterLoad, when the texture can be asked for its width: 16 columns
                    // give -16. It is set after the stored m_PixelScale was read, which would
                    // otherwise overwrite it.
                    m_PixelScale = -float(countX);
                    const int32_t cells = countX * countY;
                    // Per cell, the last kerning pair naming it wins.
                    std::vector<float> widths(size_t(cells), 1.0f);
                    for (const std::pair<int32_t, float>& pair : perCharacterKerning)
                    {
                        // The 64-bit subtraction cannot overflow whatever was stored. With a start
                        // offset of 32, a pair for code 65 sets cell 33; pairs outside the grid
                        // are dropped.
                        const int64_t cell = int64_t(pair.first) - m_AsciiStartOffset;
                        if (cell >= 0 && cell < cells)
                            widths[size_t(cell)] = pair.second;
                    }
                    for (int32_t i = 0; i < cells; ++i)
                    {
                        // Cells run left to right from the top row, while v counts from the
                        // bottom. In a 16 x 16 grid, cell 17 is column 1, row 1, so its uv starts
                        // at x 0.0625 and y 1 - 2/16 = 0.875.
                        const int32_t column = i % countX, row = i / countX;
                        CharacterInfo info;
                        info.index = i;
                        info.uv = Rectf{float(column) / float(countX), 1.0f - float(row + 1) / float(countY),
                                        1.0f / float(countX), 1.0f / float(countY)};
                        // Sizes are in cells for now; OnAfterLoad scales them to pixels.
                        info.vert = Rectf{0, 0, 1, -1};
                        info.width = widths[size_t(i)];
                        m_CharacterRects.push_back(info);
                    }
                }
            }
        }
    }
    transfer.Transfer(m_FontData, "m_FontData", 1);
    transfer.Align();
    // The size is stored as a float but kept as an integer, so a stored 12.7 loads as 12.
    float storedFontSize = float(m_FontSize);
    transfer.Transfer(storedFontSize, "m_FontSize", 1);
    if constexpr (kIsReading<TransferFunction>)
    {
        // Written so that NaN, which fails both comparisons, counts as damaged. The range check
        // also has to precede the cast, which is undefined for values an int32_t cannot hold.
        if (storedFontSize >= 0.0f && storedFontSize <= kMaxFontSize)
            m_FontSize = int32_t(storedFontSize);
        else
            damaged = true;
    }
    transfer.Transfer(m_Ascent, "m_Ascent", 1);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", 1);
    transfer.Transfer(m_FontNames, "m_FontNames", 1);
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", 1);
    transfer.Align();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
    if constexpr (kIsReading<TransferFunction>)
    {
        // Read errors are looked at once, after the last field, so nothing from a truncated stream
        // is kept as if it were complete.
        if (transfer.GetCachedReader().HasError())
            damaged = true;
        if (damaged)
            ClearToEmptyFont();
        else
            CheckLoadedData();
    }
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Font)

void Font::ClearToEmptyFont()
{
    ErrorStringObject("The font's stored data is damaged; the font is left empty.", GetInstanceID());
    m_CharacterRects.clear();
    m_KerningValues.clear();
    m_FontData.clear();
    // m_ConvertCase is left alone, so a dynamic font stays dynamic; with the names gone,
    // OnAfterLoad gives it the default name.
    m_FontNames.clear();
    m_FallbackFonts.clear();
    m_FontSize = 0;
    m_CharacterSpacing = 1;
    m_CharacterPadding = 0;
    // This also removes a negative grid marker, which would make OnAfterLoad rescale the emptied
    // font.
    m_PixelScale = 0.1f;
    m_LineSpacing = 0.1f;
    m_Kerning = 1.0f;
    m_Ascent = 0.0f;
    m_DefaultStyle = 0;
}

void Font::CheckLoadedData()
{
    // One bad value anywhere empties the whole font; single entries are not repaired or skipped.
    bool damaged = m_CharacterSpacing < 0 || m_CharacterSpacing > kMaxGlyphBorder || m_CharacterPadding < 0 ||
                   m_CharacterPadding > kMaxGlyphBorder || !std::isfinite(m_LineSpacing) || !std::isfinite(m_Kerning) ||
                   !std::isfinite(m_PixelScale) || !std::isfinite(m_Ascent) ||
                   m_FallbackFonts.size() > kMaxFallbackFonts;
    for (const CharacterInfo& info : m_CharacterRects)
        damaged = damaged || !IsFiniteRect(info.uv) || !IsFiniteRect(info.vert) || !std::isfinite(info.width);
    for (const KerningEntry& entry : m_KerningValues)
        damaged = damaged || !std::isfinite(entry.second);
    // memchr searches the full length, so a name with a zero byte inside is refused: read as a C
    // string it would end early.
    for (const std::string& name : m_FontNames)
        damaged = damaged || name.size() > kMaxFontNameLength || std::memchr(name.data(), 0, name.size()) != nullptr;
    if (damaged)
    {
        ClearToEmptyFont();
        return;
    }
    // A font that names itself as its fallback adds nothing.
    const int32_t self = GetInstanceID();
    // Without the check for 0, a font that has no ID yet would match and drop references whose ID
    // is also 0.
    m_FallbackFonts.erase(
        std::remove_if(m_FallbackFonts.begin(), m_FallbackFonts.end(),
                       [self](const PPtr<Font>& f) { return self != 0 && f.GetInstanceID() == self; }),
        m_FallbackFonts.end());
    NormalizeKerning();
}

void Font::NormalizeKerning()
{
    // Pairs are looked up by binary search: sort them, and of a pair stored
    // twice keep the later value, as a map filled in stored order would.
    std::stable_sort(m_KerningValues.begin(), m_KerningValues.end(),
                     [](const KerningEntry& a, const KerningEntry& b) { return a.first < b.first; });
    // Compacts in place: entries before kept are final and unique. Two stored values -1 and -2 for
    // the same pair end as one entry with -2, because the stable sort leaves them in stored order.
    size_t kept = 0;
    for (size_t i = 0; i < m_KerningValues.size(); ++i)
    {
        if (kept > 0 && m_KerningValues[kept - 1].first == m_KerningValues[i].first)
            m_KerningValues[kept - 1].second = m_KerningValues[i].second;
        else
            m_KerningValues[kept++] = m_KerningValues[i];
    }
    m_KerningValues.resize(kept);
}

// Relies on the order NormalizeKerning sets up, so code that edits the entries through
// GetKerningValues must keep them sorted and unique. The value is returned as stored, without the
// m_Kerning factor.
float Font::GetKerning(uint16_t left, uint16_t right) const
{
    const KerningPair key(left, right);
    auto it = std::lower_bound(m_KerningValues.begin(), m_KerningValues.end(), key,
                               [](const KerningEntry& entry, const KerningPair& k) { return entry.first < k; });
    return it != m_KerningValues.end() && it->first == key ? it->second : 0.0f;
}

int32_t Font::ConvertedCharacterToIndex(uint32_t code) const
{
    // Only the low byte counts, taken as a signed character.
    int32_t c = int8_t(uint8_t(code));
    if (m_ConvertCase == kUpperCase && c >= 'a' && c <= 'z')
        c -= 'a' - 'A';
    else if (m_ConvertCase == kLowerCase && c >= 'A' && c <= 'Z')
        c += 'a' - 'A';
    // Unsigned arithmetic wraps where a signed subtraction could overflow. With upper case and
    // offset 32, 'a' (97) becomes 65 and then index 33. Code 0xE9 reads as -23, which with offset
    // 0 lies outside the direct table.
    return int32_t(uint32_t(c) - uint32_t(m_AsciiStartOffset));
}

// Makes equal requests share one key: in a font of size 16, asking for 16 becomes 0. A static font
// has no other sizes to offer, so a remaining override is logged and ignored. Lookups by size and
// style expect this to have run.
void Font::NormalizeOverrides(int32_t& size, int32_t& style) const
{
    if (size == m_FontSize)
        size = 0;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ErrorString("Font size and style overrides are only supported for dynamic fonts.");
        size = 0;
        style = 0;
    }
}

// The pointer holds only until m_KeyedCharacters next changes, since a robin_map may move its
// entries on insertion or removal.
CharacterInfo* Font::FindKeyedCharacter(int32_t index, int32_t size, int32_t style)
{
    auto it = m_KeyedCharacters.find(GlyphKey{uint32_t(index), size, uint32_t(style)});
    return it != m_KeyedCharacters.end() ? &it.value() : nullptr;
}

std::vector<CharacterInfo> Font::GetKeyedCharacters() const
{
    std::vector<CharacterInfo> sorted;
    sorted.reserve(m_KeyedCharacters.size());
    for (const auto& entry : m_KeyedCharacters)
        sorted.push_back(entry.second);
    // The hash map iterates in no useful order, so the key order is made here, on copies.
    std::sort(sorted.begin(), sorted.end(), CharacterInfoKeyLess());
    return sorted;
}

const CharacterInfo* Font::FindCharacter(int32_t index, int32_t size, int32_t style) const
{
    // The cast sends negative indices to the keyed map as large numbers. This branch never gives
    // null: an empty table entry comes back with width 0, while a missing keyed glyph is null.
    if (uint32_t(index) <= 255 && size == 0 && style == 0)
        return &m_CharacterTable[size_t(index)];
    // The cast only shares the lookup; nothing is modified through it.
    return const_cast<Font*>(this)->FindKeyedCharacter(index, size, style);
}

void Font::GetCharacterRenderInfo(uint32_t code, int32_t size, int32_t style, Rectf& vert, Rectf& uv,
                                  bool& flipped) const
{
    NormalizeOverrides(size, style);
    const CharacterInfo* info = FindCharacter(CharacterToIndex(code), size, style);
    if (info == nullptr)
        info = &kEmptyCharacter;
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
}

// Handles the cases the inline GetCharacterWidth passes on. The stored advance is multiplied by
// the kerning factor, so a width of 10 with factor 1.5 gives 15; a missing glyph gives 0.
float Font::GetCharacterWidthWithOverrides(uint32_t code, int32_t size, int32_t style) const
{
    NormalizeOverrides(size, style);
    const CharacterInfo* info = FindCharacter(CharacterToIndex(code), size, style);
    return info != nullptr ? info->width * m_Kerning : 0.0f;
}

bool Font::HasCharacterInTexture(uint32_t code, int32_t size, int32_t style)
{
    NormalizeOverrides(size, style);
    const int32_t index = CharacterToIndex(code);
    CharacterInfo* info = nullptr;
    // A table entry of width 0 is empty and must not count as present. It falls through to the
    // keyed map, where AddToCharacterLookup does not file such keys, so the answer is false.
    if (uint32_t(index) <= 255 && size == 0 && style == 0 && m_CharacterTable[size_t(index)].width != 0.0f)
        info = &m_CharacterTable[size_t(index)];
    else
        info = FindKeyedCharacter(index, size, style);
    if (info == nullptr)
        return false;
    // A positive answer also stamps the glyph as used this frame, so this is not a pure query. The
    // stamp goes on the lookup copy, not on the entry in m_CharacterRects.
    info->lastUsedFrame = GetFontFrameCount();
    return true;
}

bool Font::HasCharacter(uint32_t code, int32_t size, int32_t style)
{
    // For a dynamic font, size and style play no part in the answer, and no glyph is stamped as
    // used.
    if (IsDynamic())
        return DynamicFontHasCharacter(code);
    return HasCharacterInTexture(code, size, style);
}

// The two lookups treat duplicates differently: in the direct table a later glyph replaces the
// earlier one.
void Font::AddToCharacterLookup(const CharacterInfo& info)
{
    if (uint32_t(info.index) > 255 || info.size != 0 || info.style != 0)
        // The first glyph of a key stays.
        m_KeyedCharacters.emplace(GlyphKey{uint32_t(info.index), info.size, uint32_t(info.style)}, info);
    else
        m_CharacterTable[size_t(info.index)] = info;
}

// The glyph must already carry its index; only RebuildCharacterLookups fills in a missing one.
void Font::AddCharacterInfo(const CharacterInfo& info)
{
    m_CharacterRects.push_back(info);
    AddToCharacterLookup(info);
}

// Builds both lookups afresh from m_CharacterRects, and is needed after that list is edited
// directly. Frame stamps held only in the old copies are lost.
void Font::RebuildCharacterLookups()
{
    m_CharacterTable.assign(256, CharacterInfo());
    m_KeyedCharacters.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& info = m_CharacterRects[i];
        // An entry without an index takes its position, so the third glyph gets 2. It is written
        // back to the list, which keeps later rebuilds consistent.
        if (info.index == -1)
            info.index = int32_t(i);
        AddToCharacterLookup(info);
    }
}

Texture* Font::GetFontTexture() const
{
    if (Texture* texture = m_Texture)
        return texture;
    if (Vantu::Material* material = m_DefaultMaterial)
        return material->GetTexture(FastPropertyName::Intern("_MainTex"));
    return nullptr;
}

int32_t Font::GetFontTextureID() const
{
    Texture* texture = GetFontTexture();
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

void Font::SetTexture(Texture* texture)
{
    m_Texture = texture;
}

Vantu::Material* Font::GetMaterial() const
{
    return m_DefaultMaterial;
}

void Font::SetMaterial(Vantu::Material* material)
{
    m_DefaultMaterial = material;
}

void Font::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // A newly loaded font may supply characters that other fonts lacked.
    NoteFontsChanged();
    if (m_PixelScale < 0.0f)
    {
        // A converted grid font: cells of the texture's width over the count.
        Texture* texture = GetFontTexture();
        const int width = texture != nullptr ? texture->GetDataWidth() : 0;
        // With 16 columns on a texture 256 wide the scale is 0.0625: each glyph becomes 16 by 16
        // pixels, a width of 1 becomes 16 and a line spacing of 1.1 becomes 17.6. Without a
        // texture the scale is 1.
        float scale = width > 0 ? -m_PixelScale / float(width) : 1.0f;
        // The negated comparison catches NaN as well as zero and negative values, so the divisions
        // below stay finite.
        if (!(scale > 0.0f) || !std::isfinite(scale))
            scale = 1.0f;
        // The scale is positive from here on, so a second call does not convert the glyphs again.
        m_PixelScale = scale;
        for (CharacterInfo& info : m_CharacterRects)
        {
            info.vert = Rectf{0, 0, 1.0f / scale, -1.0f / scale};
            info.width = info.width / scale;
        }
        m_LineSpacing = m_LineSpacing / scale;
    }
    // Comes after the grid conversion because the lookups copy the glyphs; built earlier, they
    // would keep cell units.
    RebuildCharacterLookups();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorString("Font does not contain font names!");
            m_FontNames.push_back("Arial");
        }
        LoadFontFaces(*this);
        ResetCachedTexture();
        // Bit 0 of mode selects the rebuild notice for this font in place of a refresh of all
        // texts. A static font with that bit set does neither.
        if (mode & 1)
            InvokeTextureRebuilt();
        else
            RefreshAllTexts();
    }
    else if ((mode & 1) == 0)
        RefreshAllTexts();
}

VANTU_IMPLEMENT_OBJECT_CLASS(Font, "Font")
