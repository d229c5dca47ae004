#pragma once

// The font face layer: the FreeType library on the engine's memory, the
// faces a font opens (from its embedded data, from installed fonts and
// through its fallback fonts), synthetic styles, rendering modes and the
// rendering of one character into 8-bit coverage. Main thread only: the
// library, the conversion bitmap, the system font name map and every face
// cache are unguarded.

#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/TextRendering/FontNames.h"

struct FT_FaceRec_;
struct FT_LibraryRec_;
class Font;
class SystemFontCatalogue;
struct Rectf;

// A family (or font) name with style bits: bit 0 bold, bit 1 italic. Ordered
// by the name's bytes (a prefix first), then by style.
struct FaceKey
{
    std::string name;
    int32_t style = 0;
    friend bool operator<(const FaceKey& a, const FaceKey& b)
    {
        int order = a.name.compare(b.name);
        return order != 0 ? order < 0 : a.style < b.style;
    }
};

// The faces a font opened, by key. A null face records a system font file
// that failed to open for that key, so it is not tried again.
typedef std::map<FaceKey, FT_FaceRec_*, std::less<FaceKey>,
                 stl_allocator<std::pair<const FaceKey, FT_FaceRec_*>, kMemFont>>
    FaceCache;

struct SystemFontLocation
{
    std::string path;
    int32_t faceIndex = 0;
    friend bool operator==(const SystemFontLocation& a, const SystemFontLocation& b)
    {
        return a.path == b.path && a.faceIndex == b.faceIndex;
    }
};
typedef std::map<FaceKey, SystemFontLocation, std::less<FaceKey>,
                 stl_allocator<std::pair<const FaceKey, SystemFontLocation>, kMemFont>>
    SystemFontNameMap;

// The key style of FreeType style flags (bold 2 gives 1, italic 1 gives 2).
inline int32_t StyleFromFreeTypeFlags(long flags)
{
    return int32_t(((flags >> 1) & 1) | ((flags << 1) & 2));
}

// The class callbacks of the font: start and stop FreeType and the module's
// lists. Start-up failure is logged; the library then stays null.
void InitializeFreeType();
void CleanupFreeType();
FT_LibraryRec_* GetFreeTypeLibrary();
SystemFontCatalogue* GetSystemFontCatalogue();

// Counts the changes that can make a character drawable again: a font
// loaded or destroyed (the font itself or one of its fallbacks), the system
// fonts or the built-in font replaced.
void NoteFontsChanged();
uint32_t GetFontChangeCount();

// Closes every face of a cache and empties it.
void DestroyFaceCache(FaceCache& cache);

// Opens the faces of the font's embedded data and, when its ascent is 0,
// takes its ascent and line spacing from its first resolvable face.
void LoadFontFaces(Font& font);
bool ComputeFontMetrics(Font& font, const FontNameList& names);

FT_FaceRec_* GetFace(Font& font, const FaceKey& key);
FT_FaceRec_* GetFaceForCharacter(Font& font, const FaceKey& key, uint32_t code);
FT_FaceRec_* FindFaceForCharacter(Font& font, const FontNameList& names, int32_t style, uint32_t code);

// Every code from 32 up counts as present in a dynamic font.
inline bool DynamicFontHasCharacter(uint32_t code)
{
    return code >= 32;
}

// One rendered glyph. Pixels (rows x pitch bytes of coverage) belong to
// FreeType's glyph slot or the conversion bitmap and stay valid until the
// next RenderGlyph.
struct GlyphBitmap
{
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t pitch = 0;
    float x = 0, y = 0, rectWidth = 0, rectHeight = 0;
    float advance = 0;
    // The outputs were set: a face drew the glyph (perhaps empty).
    bool drawn = false;
};
// The largest glyph texture side whatever the device allows.
constexpr uint32_t kMaxGlyphTextureSide = 4096;
// Renders one character of the font at a size (0: the font's size) and
// style. Null when nothing can draw it (outputs untouched), when the glyph's
// box is wider or taller than largestSide pixels (refused before rendering,
// outputs untouched) or when the glyph is empty (outputs set).
const uint8_t* RenderGlyph(Font& font, uint32_t code, int32_t size, int32_t style, GlyphBitmap& out,
                           uint32_t largestSide = kMaxGlyphTextureSide);

// FreeType load flags of a rendering mode; the render mode is (flags >> 16) & 15.
int32_t GetLoadFlagsForRenderingMode(int32_t mode);

// The font that stands in for characters no other face has (the built-in
// "Arial.ttf"); the player installs it. Null: none.
typedef Font* (*BuiltinFontProvider)();
void SetBuiltinFontProvider(BuiltinFontProvider provider);
// The built-in font through the provider; null without one.
Font* GetProvidedBuiltinFont();

// The system font name map: built on the first lookup that reaches the
// installed fonts; dropped when the font folders change.
const SystemFontNameMap* GetSystemFontNameMap();
void BuildSystemFontNameMap();
void DestroySystemFontNameMap();

// One face of a system font file, from the catalogue when it knows the file,
// else read with FreeType.
struct SystemFontFaceInfo
{
    bool read = false;
    std::string family;
    std::string styleName;
    int32_t styleFlags = 0;
    int32_t faceFlags = 0;
    int32_t faceCount = 0;
};
SystemFontFaceInfo ReadSystemFontFaceInfo(const std::string& path, int32_t faceIndex);
