/*
 * Finds a FreeType face for a character and renders it to 8-bit coverage. A lookup goes through
 * the font's own face cache, the caches of its fallback fonts and then a map of installed fonts
 * built on first need; the system faces it opens are stored in the asking font's cache.
 * RenderGlyph drives that search, adds the bold or italic the face lacks, and returns pixels held
 * by shared FreeType storage. InitializeFreeType has to run before faces can be opened, and
 * CleanupFreeType tears the same globals down in dependency order. A change counter lets callers
 * notice that an earlier failed lookup may now succeed.
 */
#include "Runtime/TextRendering/FontFaces.h"

#include <ft2build.h>

#include <algorithm>
#include <cmath>
#include <new>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/SystemFontCatalogue.h"

namespace
{
// Null before start-up, after cleanup and when creation failed, so code that opens faces tests it
// first.
FT_Library g_Library = nullptr;
// The library's copy of the memory record, freed after the library.
FT_Memory g_LibraryMemory = nullptr;
bool g_LibraryStarted = false;
// One bitmap shared by all conversions: RenderGlyph may return its buffer, which the next
// conversion overwrites.
FT_Bitmap g_ConversionBitmap;
bool g_HasConversionBitmap = false;
SystemFontNameMap* g_SystemFontNameMap = nullptr;
SystemFontCatalogue* g_Catalogue = nullptr;
BuiltinFontProvider g_BuiltinFontProvider = nullptr;
// Compared for equality by the glyph cache, so its size means nothing and wrapping to 0 does no
// harm in itself.
uint32_t g_FontChangeCount = 0;
constexpr int32_t kMaxFacesPerFile = 256;

void* FreeTypeAlloc(FT_Memory, long size)
{
    return AllocateWithLabel(size_t(size), 16, kMemFont, kAllocateOptionNone, __FILE__, __LINE__);
}

void FreeTypeFree(FT_Memory, void* block)
{
    FreeWithLabel(block, kMemFont);
}

// FreeType also passes the block's current size, which is ignored because the engine's
// reallocation takes just the block and the new size.
void* FreeTypeRealloc(FT_Memory, long, long newSize, void* block)
{
    return ReallocateWithLabel(block, size_t(newSize), 16, kMemFont, kAllocateOptionNone, __FILE__, __LINE__);
}

FT_Error CreateFreeTypeLibrary(FT_Library& library, const FT_MemoryRec_& record)
{
    // The library keeps the pointer to its memory record for its whole life, while the caller's
    // record is a local variable, hence the heap copy.
    void* storage = AllocateWithLabel(sizeof(FT_MemoryRec_), 16, kMemFont, kAllocateOptionReturnNullIfOutOfMemory,
                                      __FILE__, __LINE__);
    if (storage == nullptr)
    {
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Out_Of_Memory;
    }
    FT_Memory memory = new (storage) FT_MemoryRec_(record);
    FT_Error error = FT_New_Library(memory, &library);
    if (error != 0)
    {
        FreeWithLabel(memory, kMemFont);
        library = nullptr;
        return error;
    }
    g_LibraryMemory = memory;
    // FT_New_Library creates a library without modules. Until the default ones are added there is
    // no font driver to open a face and no renderer to draw an outline.
    FT_Add_Default_Modules(library);
    return 0;
}

void DestroyFreeTypeLibrary(FT_Library library)
{
    // The library releases its own blocks through the memory record, so the record may be freed
    // only after this call returns.
    FT_Done_Library(library);
    FreeWithLabel(g_LibraryMemory, kMemFont);
    g_LibraryMemory = nullptr;
}

const char* CanonicalStyleName(int32_t style)
{
    static const char* const kNames[] = {"Regular", "Bold", "Italic", "Bold Italic"};
    // The mask keeps the index within the four names: style 3 gives "Bold Italic", and higher bits
    // are ignored.
    return kNames[style & 3];
}

// Cuts the first occurrence of a style word out of a name and sets the matching style bit. A name
// without the word leaves both name and style as they were.
void RemoveFirst(std::string& name, const char* part, size_t length, int32_t& style, int32_t bit)
{
    size_t at = name.find(part, 0, length);
    if (at == std::string::npos)
        return;
    name.erase(at, length);
    style |= bit;
}
}  // namespace

// Each object is created only if it does not exist yet, so a repeated call keeps the current
// library, catalogue and lists.
void InitializeFreeType()
{
    CreateFontNameLists();
    if (g_Catalogue == nullptr)
        g_Catalogue = new (VANTU_MALLOC(kMemFont, sizeof(SystemFontCatalogue))) SystemFontCatalogue();
    FT_MemoryRec_ record;
    record.user = nullptr;
    record.alloc = FreeTypeAlloc;
    record.free = FreeTypeFree;
    record.realloc = FreeTypeRealloc;
    if (g_Library == nullptr && CreateFreeTypeLibrary(g_Library, record) != 0)
        ErrorString("Could not initialize FreeType");
    // Set even when creation failed; cleanup therefore tests the library pointer separately.
    g_LibraryStarted = true;
}

void CleanupFreeType()
{
    if (g_HasConversionBitmap)
    {
        // The bitmap's buffer came from the library's allocator, so it has to go before the
        // library does.
        FT_Bitmap_Done(g_Library, &g_ConversionBitmap);
        g_HasConversionBitmap = false;
    }
    if (g_LibraryStarted)
    {
        // FT_Done_Library also closes the faces that are still open. Face caches must be emptied
        // through DestroyFaceCache beforehand, or they would keep pointers to closed faces.
        if (g_Library != nullptr)
            DestroyFreeTypeLibrary(g_Library);
        g_Library = nullptr;
        g_LibraryStarted = false;
    }
    DestroySystemFontNameMap();
    DestroyFontNameLists();
    if (g_Catalogue != nullptr)
    {
        g_Catalogue->~SystemFontCatalogue();
        FreeWithLabel(g_Catalogue, kMemFont);
        g_Catalogue = nullptr;
    }
}

FT_LibraryRec_* GetFreeTypeLibrary()
{
    return g_Library;
}

SystemFontCatalogue* GetSystemFontCatalogue()
{
    return g_Catalogue;
}

void NoteFontsChanged()
{
    ++g_FontChangeCount;
}

uint32_t GetFontChangeCount()
{
    return g_FontChangeCount;
}

void SetBuiltinFontProvider(BuiltinFontProvider provider)
{
    // The built-in font is RenderGlyph's last resort, so replacing it can make a character
    // drawable that was recorded as absent.
    NoteFontsChanged();
    g_BuiltinFontProvider = provider;
}

Font* GetProvidedBuiltinFont()
{
    return g_BuiltinFontProvider != nullptr ? g_BuiltinFontProvider() : nullptr;
}

void DestroyFaceCache(FaceCache& cache)
{
    // Null entries stand for failed opens and have nothing to close. Clearing drops them too, so
    // those files are tried again at the next lookup.
    for (auto& entry : cache)
        if (entry.second != nullptr)
            FT_Done_Face(entry.second);
    cache.clear();
}

void LoadFontFaces(Font& font)
{
    NoteFontsChanged();
    std::vector<char, stl_allocator<char, kMemFont>>& data = font.GetFontData();
    FaceCache& cache = font.GetFaceCache();
    // A filled cache means the faces are already open; opening them again would overwrite the
    // pointers and leak the old faces.
    if (!data.empty() && cache.empty())
    {
        // FT_New_Memory_Face does not copy the bytes. The font data must stay allocated and
        // unmoved for as long as the faces in the cache are open.
        FT_Face face = nullptr;
        if (g_Library == nullptr || FT_New_Memory_Face(g_Library, reinterpret_cast<const FT_Byte*>(data.data()),
                                                       FT_Long(data.size()), 0, &face) != 0)
            ErrorString("Failed to load font from memory");
        else
        {
            const std::string family = face->family_name != nullptr ? face->family_name : "Unreadable font name.";
            FontNameList& names = font.GetFontNames();
            // Lookups walk the names in order, so the embedded family goes first to be preferred
            // over installed fonts. The test avoids adding it again on a reload.
            if (names.empty() || names.front() != family)
                names.insert(names.begin(), family);
            const int32_t style = StyleFromFreeTypeFlags(face->style_flags);
            cache[FaceKey{family, style}] = face;
            if (style != 0)
            {
                // A request for the plain style finds the embedded design too.
                FT_Face plain = nullptr;
                // A second face is opened instead of storing the same pointer twice, because
                // DestroyFaceCache closes each entry by itself. A bold file thus gets the keys
                // {family, 1} and {family, 0}.
                if (FT_New_Memory_Face(g_Library, reinterpret_cast<const FT_Byte*>(data.data()), FT_Long(data.size()),
                                       0, &plain) == 0)
                {
                    FT_Face& slot = cache[FaceKey{family, 0}];
                    if (slot != nullptr)
                        FT_Done_Face(slot);
                    slot = plain;
                }
            }
        }
    }
    // An ascent of 0 stands for metrics not yet known. The font's own names are tried first, then
    // the default fallback names.
    if (font.GetAscent() == 0.0f)
    {
        const FontNameList names = font.GetFontNames();
        if (!ComputeFontMetrics(font, names))
            ComputeFontMetrics(font, DefaultFallbackFontNames());
    }
}

// Takes the metrics from the first name that resolves to a face; if that face cannot be sized, the
// result is false and later names are not tried. Design units are scaled to pixels: an ascender of
// 1800 in a 2000-unit em at 20 pixels per em gives 1800 * 20 / 2000 = 18.
bool ComputeFontMetrics(Font& font, const FontNameList& names)
{
    for (const std::string& name : names)
    {
        FT_Face face = GetFace(font, FaceKey{name, 0});
        if (face == nullptr)
            continue;
        // The size is about to change without RenderGlyph knowing. Clearing its tag forces it to
        // set its own size again instead of drawing at this one.
        face->generic.data = nullptr;
        if (FT_Set_Pixel_Sizes(face, FT_UInt(font.GetFontSize()), 0) != 0 || face->units_per_EM == 0)
            return false;
        const float units = float(face->units_per_EM);
        const float pixels = float(face->size->metrics.y_ppem);
        font.SetAscent(float(face->ascender) * pixels / units);
        font.SetLineSpacing(float(face->height) * pixels / units);
        return true;
    }
    return false;
}

// Returns a borrowed face that a font's cache owns; callers must not close it. A cached null also
// ends the search, whether it is found in the font's own cache or in a fallback's.
FT_FaceRec_* GetFace(Font& font, const FaceKey& key)
{
    FaceCache& cache = font.GetFaceCache();
    auto own = cache.find(key);
    if (own != cache.end())
        return own->second;
    for (const PPtr<Font>& reference : font.GetFallbackFonts())
    {
        Font* fallback = reference;
        if (fallback == nullptr || fallback == &font)
            continue;
        // Only faces the fallback font has already opened are considered; nothing is opened on its
        // behalf.
        auto found = fallback->GetFaceCache().find(key);
        if (found != fallback->GetFaceCache().end())
            return found->second;
    }
    if (g_SystemFontNameMap == nullptr)
        BuildSystemFontNameMap();
    auto location = g_SystemFontNameMap->find(key);
    // A name that is not installed is not cached, so it is looked up in the map again each time
    // and the cache does not fill with unknown names.
    if (location == g_SystemFontNameMap->end())
        return nullptr;
    FT_Face face = nullptr;
    if (g_Library == nullptr ||
        FT_New_Face(g_Library, location->second.path.c_str(), location->second.faceIndex, &face) != 0)
        face = nullptr;
    cache[key] = face;
    return face;
}

// Glyph index 0 is FreeType's answer for a character the face lacks. A styled request then falls
// back to the plain face, and RenderGlyph imitates the missing style.
FT_FaceRec_* GetFaceForCharacter(Font& font, const FaceKey& key, uint32_t code)
{
    FT_Face face = GetFace(font, key);
    if (face != nullptr && FT_Get_Char_Index(face, code) != 0)
        return face;
    if (key.style != 0)
    {
        face = GetFace(font, FaceKey{key.name, 0});
        if (face != nullptr && FT_Get_Char_Index(face, code) != 0)
            return face;
    }
    return nullptr;
}

FT_FaceRec_* FindFaceForCharacter(Font& font, const FontNameList& names, int32_t style, uint32_t code)
{
    for (const std::string& name : names)
    {
        if (FT_Face face = GetFaceForCharacter(font, FaceKey{name, style}, code))
            return face;
        // Style words inside a name are turned into style bits for a second attempt: "Foo Bold"
        // with style 0 becomes "Foo" with style 1, and "Foo Bold Italic" becomes "Foo" with style
        // 3.
        FaceKey rewritten{name, style};
        RemoveFirst(rewritten.name, " Bold", 5, rewritten.style, 1);
        RemoveFirst(rewritten.name, " Italic", 7, rewritten.style, 2);
        if (FT_Face face = GetFaceForCharacter(font, rewritten, code))
            return face;
    }
    // The default names come after all requested names have failed, so they cannot displace a font
    // that was asked for.
    for (const std::string& name : DefaultFallbackFontNames())
        if (FT_Face face = GetFaceForCharacter(font, FaceKey{name, style}, code))
            return face;
    return nullptr;
}

// RenderGlyph reads the render mode back out of bits 16 to 19 of these flags, so the load target
// chosen here also decides whether the glyph is drawn in grey or in one-bit monochrome.
int32_t GetLoadFlagsForRenderingMode(int32_t mode)
{
    switch (mode)
    {
        case 0:
        case 3:
            return FT_LOAD_NO_HINTING;
        case 1:
            return FT_LOAD_DEFAULT;
        case 2:
            return FT_LOAD_TARGET_MONO;
        default:
            ErrorString("Unknown font rendering mode.");
            return FT_LOAD_NO_HINTING;
    }
}

const uint8_t* RenderGlyph(Font& font, uint32_t code, int32_t size, int32_t style, GlyphBitmap& out,
                           uint32_t largestSide)
{
    if (size == 0)
        size = font.GetFontSize();
    FT_Face face = FindFaceForCharacter(font, font.GetFontNames(), style, code);
    if (face == nullptr)
    {
        // The built-in font is searched under its own names, but size, metrics and rendering mode
        // below still come from the requesting font.
        Font* builtin = g_BuiltinFontProvider != nullptr ? g_BuiltinFontProvider() : nullptr;
        if (builtin == nullptr)
            return nullptr;
        face = FindFaceForCharacter(*builtin, builtin->GetFontNames(), style, code);
        if (face == nullptr)
            return nullptr;
    }
    // The matrix is in 16.16 fixed point, where 0x10000 is 1. A missing bold is imitated by
    // stretching x by 0x14000 / 0x10000 = 1.25, a missing italic by a slant of 0.25; a face that
    // already has the style is left alone.
    FT_Matrix matrix;
    matrix.xx = (style & 1) != 0 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0 ? 0x14000 : 0x10000;
    matrix.xy = (style & 2) != 0 && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0 ? 0x4000 : 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    // The transform stays on the face, and one face can serve several styles, so it is set for
    // each glyph, also when it is the identity.
    FT_Set_Transform(face, &matrix, nullptr);
    // Setting a size recomputes the face's scaling: skipped while glyphs of
    // one size are rendered in a row. The face's client slot remembers the
    // size last set (our faces carry nothing else there).
    const FT_F26Dot6 height = FT_F26Dot6(double(size) * 64.0);
    // Adding 1 keeps the tag of height 0 apart from the null that means no known size. Size 16
    // gives height 1024 and tag 1025.
    const intptr_t sizeTag = intptr_t(height) + 1;
    if (face->generic.data != reinterpret_cast<void*>(sizeTag))
    {
        // Cleared first, so a failed size change does not leave a tag claiming the previous size.
        face->generic.data = nullptr;
        if (FT_Set_Char_Size(face, 0, height, 72, 72) != 0)
            return nullptr;
        face->generic.data = reinterpret_cast<void*>(sizeTag);
    }
    const FT_UInt glyph = FT_Get_Char_Index(face, code);
    if (glyph == 0)
        return nullptr;
    const int32_t flags = GetLoadFlagsForRenderingMode(font.GetFontRenderingMode());
    if (FT_Load_Glyph(face, glyph, flags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
    {
        // The bitmap costs its area to render: a box that no glyph texture
        // can hold (a font's own outline or a huge size) is refused first.
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        // Outline coordinates are in 1/64 pixel: a limit of 4096 pixels is 262144 units. Doubles
        // keep the differences from overflowing on extreme outlines.
        const double side = double(largestSide) * 64.0;
        if (double(box.xMax) - double(box.xMin) > side || double(box.yMax) - double(box.yMin) > side)
            return nullptr;
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_Render_Mode((flags >> 16) & 15)) != 0)
        return nullptr;
    const FT_Bitmap* bitmap = &slot->bitmap;
    // Glyphs stored as bitmaps skip the outline test, so the final dimensions are checked here for
    // them as well.
    if (bitmap->width > largestSide || bitmap->rows > largestSide)
        return nullptr;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!g_HasConversionBitmap)
        {
            FT_Bitmap_New(&g_ConversionBitmap);
            g_HasConversionBitmap = true;
        }
        // Rows are aligned to 4 bytes, so the pitch can exceed the width: a glyph 5 pixels wide
        // gets a pitch of 8.
        if (FT_Bitmap_Convert(g_Library, bitmap, &g_ConversionBitmap, 4) != 0)
            return nullptr;
        bitmap = &g_ConversionBitmap;
        const uint32_t levels = g_ConversionBitmap.num_grays;
        const size_t bytes = size_t(g_ConversionBitmap.rows) * size_t(std::abs(g_ConversionBitmap.pitch));
        if (levels != 256 && levels > 1 && bytes >= 1)
        {
            // Stretches the grey levels to 0..255. A monochrome glyph has 2 levels, so the scale
            // is 255 and its set pixels go from 1 to 255.
            const float scale = 1.0f / float(levels - 1) * 255.0f;
            for (size_t i = 0; i < bytes; ++i)
                g_ConversionBitmap.buffer[i] = uint8_t(int(scale * float(g_ConversionBitmap.buffer[i])));
        }
    }
    out.width = bitmap->width;
    out.height = bitmap->rows;
    out.pitch = bitmap->pitch;
    out.x = float(slot->bitmap_left);
    // The top edge is measured from the ascent line and the height is negative, so the rectangle
    // extends downwards: a bitmap top of 12 with an ascent of 15 gives y = -3.
    out.y = float(slot->bitmap_top) - font.GetAscent();
    out.rectWidth = float(bitmap->width);
    out.rectHeight = -float(bitmap->rows);
    // Rounds 1/64 pixels to the nearest whole pixel: 619 / 64 is about 9.67 and becomes 10.
    out.advance = float(std::floor(double(slot->metrics.horiAdvance) / 64.0 + 0.5));
    out.drawn = true;
    // A space ends here: it has no pixels, but its advance and the drawn flag are already set,
    // which tells the caller it is not absent.
    if (out.width * out.height == 0 || out.pitch <= 0)
        return nullptr;
    return bitmap->buffer;
}

const SystemFontNameMap* GetSystemFontNameMap()
{
    return g_SystemFontNameMap;
}

void DestroySystemFontNameMap()
{
    // Only a map that goes away changes what fonts can draw: the first map is
    // built inside the very lookup that may then find a character absent.
    if (g_SystemFontNameMap == nullptr)
        return;
    NoteFontsChanged();
    g_SystemFontNameMap->~SystemFontNameMap();
    FreeWithLabel(g_SystemFontNameMap, kMemFont);
    g_SystemFontNameMap = nullptr;
}

SystemFontFaceInfo ReadSystemFontFaceInfo(const std::string& path, int32_t faceIndex)
{
    SystemFontFaceInfo info;
    if (g_Catalogue != nullptr)
    {
        const std::string base = StripPathExtension(PathLastComponent(path));
        // The catalogue is asked by file name without folder or extension. If it knows the file,
        // its answer is final even when this face is not found, and the file is not opened.
        SystemFontCatalogueAnswer answer = LookupSystemFontCatalogue(*g_Catalogue, base.c_str(), faceIndex);
        if (answer.known)
        {
            info.faceCount = answer.faceCount;
            if (answer.found)
            {
                info.read = true;
                info.family = answer.family;
                info.styleName = answer.styleName;
                info.styleFlags = answer.styleFlags;
                info.faceFlags = answer.faceFlags;
            }
            return info;
        }
    }
    FT_Face face = nullptr;
    if (g_Library == nullptr || FT_New_Face(g_Library, path.c_str(), faceIndex, &face) != 0)
        return info;
    info.faceCount = int32_t(face->num_faces);
    // A face without a family name stays unread, but the face count is already stored, so the
    // caller still goes on to the file's other faces.
    if (face->family_name != nullptr)
    {
        info.read = true;
        info.family = face->family_name;
        info.styleName = face->style_name != nullptr ? face->style_name : "";
        // FreeType may use the upper 16 bits for the number of named instances, so only the style
        // bits are kept.
        info.styleFlags = int32_t(face->style_flags & 0xFFFF);
        info.faceFlags = int32_t(face->face_flags);
    }
    FT_Done_Face(face);
    return info;
}

void BuildSystemFontNameMap()
{
    DestroySystemFontNameMap();
    g_SystemFontNameMap = new (VANTU_MALLOC(kMemFont, sizeof(SystemFontNameMap))) SystemFontNameMap();
    FontNameList files;
    GetSystemFontFiles(files);
    for (const std::string& path : files)
    {
        int32_t count = 1;
        // The count starts at 1 so that the first face gets read, and is then replaced by what
        // that read reported. An unreadable file reports 0 and ends the loop.
        for (int32_t i = 0; i < count; ++i)
        {
            SystemFontFaceInfo info = ReadSystemFontFaceInfo(path, i);
            // A file claims its own face count: bounded, since each face is
            // opened in turn.
            count = std::min(info.faceCount, kMaxFacesPerFile);
            if (!info.read || (info.faceFlags & FT_FACE_FLAG_SCALABLE) == 0)
                continue;
            const FaceKey key{info.family, StyleFromFreeTypeFlags(info.styleFlags)};
            const SystemFontLocation location{path, i};
            // The first file to claim a family and style keeps it, unless a later face carries the
            // plain name of that style. A face named "Condensed" with no style bits gives way to
            // one named "Regular".
            auto found = g_SystemFontNameMap->find(key);
            if (found == g_SystemFontNameMap->end())
                g_SystemFontNameMap->emplace(key, location);
            else if (!(found->second == location) && info.styleName == CanonicalStyleName(key.style))
                found->second = location;
        }
    }
}
