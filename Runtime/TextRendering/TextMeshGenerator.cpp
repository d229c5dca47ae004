/*
 * Lays out texts and keeps the results, as meshes with cursor positions, in a static cache shared
 * by its callers. Get hashes the text and its settings, returns a matching entry or generates one,
 * and stamps it with the current frame. CollectUnused drops entries whose stamp is too old, and
 * Flush drops them all, so a returned pointer belongs to the cache and must not be kept beyond
 * either call. The cursor functions answer from the stored positions without a new layout. Nothing
 * here locks, so calls must not overlap between threads.
 */
#include "Runtime/TextRendering/TextMeshGenerator.h"

#include <tsl/robin_map.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontFaces.h"
#include "Runtime/TextRendering/TextMeshLayout.h"

namespace
{
typedef std::vector<TextMeshGenerator*, stl_allocator<TextMeshGenerator*, kMemFont>> Entries;

// The entries in creation order (expiry walks them from the last), and an
// index from the hash of the text and the key without anchor and alignment
// to the entries of that hash in the same order: the first match of a
// bucket is the first match of the whole list.
struct TextMeshCache
{
    // This list owns the entries; the index holds the same pointers, so both have to change
    // together.
    Entries entries;
    tsl::robin_map<uint64_t, Entries> index;
};

// Created on first use under the font memory label and never destroyed, so no static destructor
// runs for it at exit.
TextMeshCache& GetCache()
{
    static TextMeshCache* cache = nullptr;
    if (cache == nullptr)
        cache = new (VANTU_MALLOC(kMemFont, sizeof(TextMeshCache))) TextMeshCache();
    return *cache;
}

// Folds one value into a running hash. The result depends on the order of the calls, so the same
// values in other fields hash differently.
uint64_t Mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xFF51AFD7ED558CCDull;
}

uint64_t FloatBits(float v)
{
    // Equal floats hash alike: both zeros are one value.
    if (v == 0.0f)
        return 0;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    // The result fills the low 32 bits, which lets HashOf place a second value in the upper half.
    return bits;
}

// Covers what Matches compares except anchor and alignment. They are left out so that a kAnyAnchor
// request reaches the same bucket as entries stored for a definite anchor. A new key field that
// affects the layout belongs in Matches too, and may be added here.
uint64_t HashOf(const uint16_t* text, int32_t length, const TextMeshKey& key)
{
    uint64_t h = Mix(uint64_t(uint32_t(key.font)), uint64_t(uint32_t(length)));
    h = Mix(h, FloatBits(key.wrapWidth) | (FloatBits(key.tabSize) << 32));
    h = Mix(h, FloatBits(key.lineSpacing) | (uint64_t(key.color.GetUInt32()) << 32));
    h = Mix(h, uint64_t(uint32_t(key.fontSize)) | (uint64_t(uint32_t(key.fontStyle)) << 32));
    h = Mix(h, uint64_t(key.richText) | (uint64_t(key.pixelCorrect) << 1));
    int32_t i = 0;
    // Takes four code units at a time, then the rest singly: ten units make two words and two
    // single steps. memcpy avoids an unaligned 64-bit read.
    for (; i + 4 <= length; i += 4)
    {
        uint64_t word;
        std::memcpy(&word, text + i, sizeof(word));
        h = Mix(h, word);
    }
    for (; i < length; ++i)
        h = Mix(h, text[i]);
    // The map picks buckets by the low bits: fold the high bits into them.
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// The entry must be in the bucket of the given hash: erasing the end iterator, which a failed find
// returns, is undefined.
void RemoveFromIndex(TextMeshCache& cache, TextMeshGenerator* entry, uint64_t hash)
{
    auto it = cache.index.find(hash);
    if (it == cache.index.end())
        return;
    // The map's iterator gives only const access through second; value() is the way to change the
    // bucket.
    Entries& bucket = it.value();
    bucket.erase(std::find(bucket.begin(), bucket.end(), entry));
    // Empty buckets are removed so the index does not fill up with hashes of expired texts.
    if (bucket.empty())
        cache.index.erase(it);
}

// Counterpart of the placement new in Get: the destructor is called by hand and the memory goes
// back under the same label.
void DestroyEntry(TextMeshGenerator* entry)
{
    entry->~TextMeshGenerator();
    FreeWithLabel(entry, kMemFont);
}

int32_t AlignmentOfAnchor(int32_t anchor)
{
    return anchor % 3;
}

float SnapIf(bool snap, float v)
{
    return snap ? std::floor(v + 0.5f) : v;
}
}  // namespace

struct TextMeshCacheAccess
{
    static uint64_t Hash(const TextMeshGenerator& entry) { return entry.m_Hash; }
};

// Borrows two locals of Generate and is valid only while BuildMesh runs.
struct TextMeshLayoutResult
{
    UIVertices* vertices;
    TextMeshLayout* layout;
};

// Copies the text, so the caller's buffer may change or go away after Get returns.
TextMeshGenerator::TextMeshGenerator(const uint16_t* text, int32_t length, const TextMeshKey& key)
    : m_Key(key), m_Text(text, text + length)
{
}

TextMeshGenerator::~TextMeshGenerator()
{
    // The mesh is an engine object and may already have been destroyed elsewhere. Looking up its
    // ID tells whether the pointer is still alive without touching it.
    if (m_Mesh != nullptr && Object::IDToPointer(m_MeshID) == m_Mesh)
        DestroySingleObject(m_Mesh);
}

// Decides whether an entry can serve a request; equal hashes alone are not proof. With anyAnchor
// both anchor and alignment are ignored, so an entry with any alignment will do. Empty texts skip
// memcmp, since text may then be null.
bool TextMeshGenerator::Matches(const uint16_t* text, int32_t length, const TextMeshKey& key, bool anyAnchor) const
{
    return m_Key.font == key.font && (anyAnchor || (m_Key.anchor == key.anchor && m_Key.alignment == key.alignment)) &&
           m_Key.wrapWidth == key.wrapWidth && m_Key.tabSize == key.tabSize && m_Key.lineSpacing == key.lineSpacing &&
           int32_t(m_Text.size()) == length &&
           (length == 0 || std::memcmp(m_Text.data(), text, size_t(length) * sizeof(uint16_t)) == 0) &&
           m_Key.fontSize == key.fontSize && m_Key.fontStyle == key.fontStyle && m_Key.richText == key.richText &&
           m_Key.pixelCorrect == key.pixelCorrect && m_Key.color.GetUInt32() == key.color.GetUInt32();
}

TextMeshGenerator* TextMeshGenerator::Get(const uint16_t* text, int32_t length, Font* font, int32_t anchor,
                                          int32_t alignment, bool richText, bool pixelCorrect, ColorRGBA32 color,
                                          int32_t fontSize, float wrapWidth, float tabSize, float lineSpacing,
                                          int32_t fontStyle)
{
    if (font == nullptr)
        font = GetProvidedBuiltinFont();
    if (font == nullptr)
    {
        ErrorString("Couldn't load default font!");
        return nullptr;
    }
    // A null text or a negative length counts as an empty text, which is cached like any other.
    length = text != nullptr ? std::max(length, 0) : 0;
    TextMeshKey key;
    key.font = font->GetInstanceID();
    // Remembered before the values are cleared, for the warning further down. Clearing them lets a
    // static font's requests share one entry: size 20 and size 0 give the same key.
    const bool overrides = !font->IsDynamic() && (fontSize != 0 || fontStyle != 0);
    if (!font->IsDynamic())
        fontSize = fontStyle = 0;
    // Alignment 3 means the anchor's column decides: anchor 5 gives alignment 2. It is resolved
    // before the key is filled, so it shares entries with a request that asks for 2 outright.
    if (alignment == 3 && anchor >= 0 && anchor <= 8)
        alignment = AlignmentOfAnchor(anchor);
    key.anchor = anchor;
    key.alignment = alignment;
    key.richText = richText;
    key.pixelCorrect = pixelCorrect;
    key.color = color;
    key.fontSize = fontSize;
    key.fontStyle = fontStyle;
    key.wrapWidth = wrapWidth;
    key.tabSize = tabSize;
    key.lineSpacing = lineSpacing;

    TextMeshCache& cache = GetCache();
    const uint64_t hash = HashOf(text, length, key);
    const bool anyAnchor = anchor == kAnyAnchor;
    auto bucket = cache.index.find(hash);
    if (bucket != cache.index.end())
    {
        for (TextMeshGenerator* entry : bucket->second)
        {
            if (entry->Matches(text, length, key, anyAnchor))
            {
                // The stamp keeps a text in use from expiring.
                entry->m_LastUsedFrame = GetFontFrameCount();
                return entry;
            }
        }
    }

    // Reached only when a new entry is made, so a text drawn each frame from the cache does not
    // repeat the warning.
    if (overrides)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    // kAnyAnchor is a request, not a position, so the stored key gets a real anchor. The hash is
    // unaffected because it leaves the anchor out.
    if (anyAnchor)
        key.anchor = 0;
    TextMeshGenerator* entry =
        new (VANTU_MALLOC(kMemFont, sizeof(TextMeshGenerator))) TextMeshGenerator(text, length, key);
    entry->m_Hash = hash;
    entry->Generate(*font);
    entry->m_LastUsedFrame = GetFontFrameCount();
    cache.entries.push_back(entry);
    // Both containers are appended to, which keeps each bucket in the order of the main list.
    cache.index[hash].push_back(entry);
    return entry;
}

void TextMeshGenerator::Generate(Font& font)
{
    UIVertices vertices;
    TextLayoutSettings settings;
    settings.text = m_Text.data();
    settings.length = int32_t(m_Text.size());
    settings.font = &font;
    settings.color = m_Key.color;
    settings.fontSize = m_Key.fontSize;
    // The height has no limit here; the wrap width alone shapes the block.
    settings.extents = Vector2f(m_Key.wrapWidth, FLT_MAX);
    settings.richText = m_Key.richText;
    settings.fontStyle = m_Key.fontStyle;
    settings.lineSpacing = m_Key.lineSpacing;
    settings.scale = 1.0f;
    settings.alignment = m_Key.alignment;
    // The layout takes whole tab sizes, so 4.9 becomes 4.
    settings.tabSize = ClampToInt(std::trunc(double(m_Key.tabSize)));
    settings.pixelCorrect = m_Key.pixelCorrect;
    settings.generateOutOfBounds = false;
    TextMeshLayout layout(settings, vertices);
    // The results of both calls are ignored: whatever was laid out becomes the mesh.
    layout.Prepare();
    layout.Layout();
    m_Bounds = layout.GetBounds();
    TextMeshLayoutResult result{&vertices, &layout};
    BuildMesh(result);
}

void TextMeshGenerator::BuildMesh(const TextMeshLayoutResult& result)
{
    const TextMeshLayout& layout = *result.layout;
    const UIVertices& vertices = *result.vertices;
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemFont, kCreateObjectDefault));
        // Without a mesh the entry stays cached with its bounds but no cursor positions, so users
        // of GetMesh have to allow for null.
        if (m_Mesh == nullptr)
            return;
        m_Mesh->Reset();
        m_Mesh->OnAfterLoad(4);
        m_Mesh->SetHideFlags(61);
        m_Mesh->MarkDynamic();
        m_MeshID = m_Mesh->GetInstanceID();
    }
    else
        m_Mesh->Clear(true);
    m_CursorPositions.assign(layout.GetCursorPositions().begin(), layout.GetCursorPositions().end());

    const uint32_t count = uint32_t(layout.GetVertexCount());
    const uint32_t channels =
        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    // Comes before the iterators are fetched, because they point into the storage this call sets
    // up.
    m_Mesh->ResizeVertices(count, channels);
    StrideIterator<Vector3f> position = m_Mesh->GetChannelIteratorVector3f(kShaderChannelVertex);
    StrideIterator<ColorRGBA32> colour = m_Mesh->GetChannelIteratorColorRGBA32();
    StrideIterator<Vector2f> uv = m_Mesh->GetChannelIteratorVector2f(kShaderChannelTexCoord0);
    for (uint32_t v = 0; v < count; ++v)
    {
        // An iterator without a pointer stands for a channel the mesh does not have; it is neither
        // written nor advanced.
        if (position.pointer != nullptr)
        {
            *position = vertices[v].position;
            ++position;
        }
        if (colour.pointer != nullptr)
        {
            *colour = vertices[v].color;
            ++colour;
        }
        if (uv.pointer != nullptr)
        {
            *uv = vertices[v].uv0;
            ++uv;
        }
    }
    // One submesh per material. A material without indices still keeps its number, so submesh and
    // material stay in step.
    m_Mesh->SetSubMeshCount(uint32_t(layout.GetMaterialCount()), false);
    for (int material = 0; material < layout.GetMaterialCount(); ++material)
    {
        const TextMeshLayout::Indices& indices = layout.GetIndices(material);
        if (!indices.empty())
            m_Mesh->SetIndices(indices.data(), uint32_t(indices.size()), material, kPrimitiveTriangles,
                               kSetIndices16Bit | kSetIndicesDontRecomputeBounds);
    }
    // SetIndices was told not to recompute bounds, so they come from the layout. A 24 x 12 block
    // at the origin gives centre (12, 6) and extent (12, 6); fabs keeps the extent from going
    // negative with a negative size.
    AABB bounds;
    bounds.m_Center = Vector3f(m_Bounds.x + m_Bounds.width / 2.0f, m_Bounds.y + m_Bounds.height / 2.0f, 0.0f);
    bounds.m_Extent = Vector3f(std::fabs(m_Bounds.width) / 2.0f, std::fabs(m_Bounds.height) / 2.0f, 0.0f);
    m_Mesh->SetBounds(bounds);
    m_Mesh->SetChannelsDirty(channels, true);
}

// Drops entries unused for more than kFramesKept frames; one exactly that old stays. Survivors
// move forward within the same array, and since kept never passes i, no unread entry is
// overwritten and the order is preserved.
void TextMeshGenerator::CollectUnused()
{
    TextMeshCache& cache = GetCache();
    const int32_t frame = GetFontFrameCount();
    size_t kept = 0;
    for (size_t i = 0; i < cache.entries.size(); ++i)
    {
        TextMeshGenerator* entry = cache.entries[i];
        if (frame - entry->m_LastUsedFrame > kFramesKept)
        {
            // The index is cleaned first, while the entry and its hash can still be read.
            RemoveFromIndex(cache, entry, entry->m_Hash);
            DestroyEntry(entry);
        }
        else
            cache.entries[kept++] = entry;
    }
    cache.entries.resize(kept);
}

void TextMeshGenerator::Flush()
{
    TextMeshCache& cache = GetCache();
    Entries entries;
    // The list is taken out and the index cleared first, so the cache is already empty while the
    // entries are destroyed.
    entries.swap(cache.entries);
    cache.index.clear();
    for (TextMeshGenerator* entry : entries)
        DestroyEntry(entry);
}

size_t TextMeshGenerator::GetCacheSize()
{
    return GetCache().entries.size();
}

Vector2f TextAnchorPoint(const TextMeshGenerator& entry, const Rectf& r)
{
    // The block hangs down from its anchor point, so its own height comes off
    // the rectangle's for the middle and lower anchors.
    const float h = entry.GetBounds().height;
    // For a rectangle 30 high and a block of 24, a height of 6 is passed on.
    return IMGUI::TextAnchorPoint(entry.GetKey().anchor, entry.GetKey().pixelCorrect,
                                  Rectf{r.x, r.y, r.width, r.height - h});
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& rect, int32_t index) const
{
    int32_t i = std::max(index, 0);
    i = std::min(i, int32_t(m_Text.size()));
    // Indices are 16 bits wide and a character takes four vertices: from i = 16383 on, 4 * i + 4
    // passes 65535, so the cursor stays at the layout's limit.
    if (4 * int64_t(i) + 4 > 65535)
        i = TextMeshLayout::kMaxCharacters;
    const Vector2f anchor = TextAnchorPoint(*this, rect);
    if (m_CursorPositions.empty())
        return anchor;
    i = std::min(i, int32_t(m_CursorPositions.size()) - 1);
    const Vector2f& p = m_CursorPositions[size_t(i)];
    return Vector2f(p.x + anchor.x, p.y + anchor.y);
}

// Finds the cursor index nearest to a point by binary search, relying on positions in reading
// order: y never decreases, and x grows along a line. With line height 12 and positions 0, 6 and
// 12 on the first line, the point (8, 10) gives index 1, as 8 lies between the midpoints 3 and 9.
int32_t TextMeshGenerator::GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const
{
    const Vector2f anchor = TextAnchorPoint(*this, rect);
    const Vector2f d(point.x - anchor.x, point.y - anchor.y);
    float lineHeight = 0.0f;
    // The key holds an ID, so a font destroyed meanwhile is noticed. The line height is then 0, no
    // position passes both y tests, and the fallback at the end answers.
    Object* object = Object::IDToPointer(m_Key.font);
    if (Font* font = dynamic_cast<Font*>(object))
    {
        lineHeight = font->GetLineSpacing();
        // An overridden size scales the spacing: size 20 for a font of size 10 with spacing 12
        // gives 24.
        if (m_Key.fontSize != 0 && font->GetFontSize() != 0)
            lineHeight = float(m_Key.fontSize) * font->GetLineSpacing() / float(font->GetFontSize());
        lineHeight = SnapIf(m_Key.pixelCorrect, lineHeight);
    }
    // A position is on the point's line when its y is above top and not beyond d.y. For d.y 15 and
    // height 12, top is 3, so the line at 12 matches and those at 0 and 24 do not.
    const float top = d.y - lineHeight;
    const int32_t count = int32_t(m_CursorPositions.size());
    int32_t low = 0, high = count - 1;
    while (low <= high)
    {
        const int32_t m = int32_t(uint32_t(low + high) >> 1);
        const Vector2f& at = m_CursorPositions[size_t(m)];
        if (at.y <= top)
        {
            low = m + 1;
            continue;
        }
        if (at.y > d.y)
        {
            high = m - 1;
            continue;
        }
        const Vector2f& nextAt = m_CursorPositions[size_t(m + 1 < count ? m + 1 : m)];
        // At the end of a line the neighbour is on another line, so a far value stands in and the
        // last position also takes points well to its right. The previous neighbour is handled
        // likewise.
        const float nextX = nextAt.y == at.y ? nextAt.x : 10000.0f;
        if ((at.x + nextX) / 2.0f < d.x)
        {
            low = m + 1;
            continue;
        }
        const Vector2f& previousAt = m_CursorPositions[size_t(m > 0 ? m - 1 : 0)];
        const float previousX = previousAt.y == at.y ? previousAt.x : -10000.0f;
        if ((at.x + previousX) / 2.0f > d.x)
        {
            high = m - 1;
            continue;
        }
        return m;
    }
    // No position matched: high is the last one before the point. It is -1 when the point precedes
    // them all or the list is empty, which gives 0.
    return std::max(high, 0);
}
