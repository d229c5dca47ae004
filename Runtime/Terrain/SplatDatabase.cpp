/*
 * Turns the splat layers and alphamaps of a terrain into two small blended textures, one of colour
 * and one of metallic or specular values. A load runs in two steps: the loading thread may compute
 * pixels into textures without an instance id, then the main thread fills in missing alphamaps and
 * either registers that result or computes afresh. Later changes only set a dirty flag, and the
 * next update recomputes. RecalculateBasemap is the centre: it prepares both textures, builds one
 * sampler per layer, reads the weights through GetAlphamaps and blends pixel by pixel. The
 * database owns the two base maps but holds alphamaps and layer textures by reference.
 */
#include "Runtime/Terrain/SplatDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Terrain/TerrainData.h"

// Leaves the owner, the two base maps and the dirty flag alone, so the existing base maps still
// show the old layers until something recomputes them.
void SplatDatabase::CopyStoredFields(const SplatDatabase& other)
{
    m_Splats = other.m_Splats;
    m_AlphaTextures = other.m_AlphaTextures;
    m_AlphamapResolution = other.m_AlphamapResolution;
    m_BaseMapResolution = other.m_BaseMapResolution;
    m_ColorSpace = other.m_ColorSpace;
    m_MaterialRequiresMetallic = other.m_MaterialRequiresMetallic;
    m_MaterialRequiresSmoothness = other.m_MaterialRequiresSmoothness;
}

// Exchanges the same fields that CopyStoredFields copies; a new stored field has to be added to
// both.
void SplatDatabase::SwapStoredFields(SplatDatabase& other)
{
    m_Splats.swap(other.m_Splats);
    m_AlphaTextures.swap(other.m_AlphaTextures);
    std::swap(m_AlphamapResolution, other.m_AlphamapResolution);
    std::swap(m_BaseMapResolution, other.m_BaseMapResolution);
    std::swap(m_ColorSpace, other.m_ColorSpace);
    std::swap(m_MaterialRequiresMetallic, other.m_MaterialRequiresMetallic);
    std::swap(m_MaterialRequiresSmoothness, other.m_MaterialRequiresSmoothness);
}

namespace
{
const int kHideAndDontSave = 61;
const int kWrapClamp = 1;
// The largest texture side; an alphamap or base-map resolution beyond it
// (or below 1) cannot be a texture.
const int kMaxResolution = 16384;

// With onlyIfLoaded the reference is never converted to a pointer, as that could load the object;
// the id is looked up among existing objects instead. The class check comes before the cast
// because an id may belong to an object of another class.
Texture2D* ResolveTexture(const PPtr<Texture2D>& reference, bool onlyIfLoaded)
{
    if (!onlyIfLoaded)
        return reference;
    const int id = reference.GetInstanceID();
    if (id == 0)
        return nullptr;
    Object* object = Object::FindObjectThreadSafe(id, 1);
    if (object == nullptr || !object->IsDerivedFromClassID(ClassID(Texture2D)))
        return nullptr;
    return static_cast<Texture2D*>(object);
}

// A texture without pixel data is treated as ARGB32, a format with alpha.
int FormatOf(const Texture2D& texture)
{
    return texture.GetTextureData() != nullptr ? texture.GetTextureFormat() : kTexFormatARGB32;
}

// Float to int as the arithmetic wants it truncated; NaN gives 0 and values
// past the int range stop at its ends (stored sizes and tilings are outside
// input).
int32_t Trunc(double value)
{
    // Only NaN differs from itself. The three tests come before the cast because converting an
    // out-of-range double to int is undefined.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return int32_t(-2147483647 - 1);
    return int32_t(value);
}

// Clamps and then rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
uint8_t ToByte(float channel)
{
    const float clamped = channel < 0.0f ? 0.0f : (channel > 1.0f ? 1.0f : channel);
    return uint8_t(clamped * 255.0f + 0.5f);
}

ColorRGBA32 ToColor32(const ColorRGBAf& c)
{
    return ColorRGBA32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
}

// One layer's texels at the chosen mip and a walking position in them. Positions and steps are
// 16.16 fixed point: the upper half is the texel, the lower half the fraction. The defaults
// describe a single texel that is never left, which is what a missing texture uses.
struct LayerSampler
{
    dynamic_array<uint32_t> pixels{kMemTempAlloc};
    uint32_t width = 1;
    uint32_t xMask = 0, yMask = 0;
    int32_t xStep = 0, yStep = 0;
    uint32_t xOffset = 0, y = 0;
    uint32_t x = 0, rowBase = 0;
};

// The weighted sum of packed texels, two channels per multiply (R with B,
// G with A) in 16-bit lanes; each channel saturates at 255 when it is read
// out instead of carrying into its neighbour. Lanes are flushed every 256
// layers so that no lane overflows.
struct PackedSum
{
    uint32_t rb = 0, ga = 0;
    uint32_t r = 0, g = 0, b = 0, a = 0;
    int pending = 0;
    inline void Add(uint32_t texel, uint32_t weight)
    {
        // A product is at most 255 * 255 = 65025, so it stays in its 16-bit lane. The shift then
        // leaves at most 254 per layer, and 256 layers add up to 65024, which still fits.
        rb += (((texel & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
        ga += ((((texel >> 8) & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
        if (++pending == 256)
            Flush();
    }
    inline void Flush()
    {
        // The wide totals take over the lanes, which restart at zero. Packed calls this first, so
        // layers added since the last flush are counted too.
        r += rb & 0xFFFFu;
        b += rb >> 16;
        g += ga & 0xFFFFu;
        a += ga >> 16;
        rb = ga = 0;
        pending = 0;
    }
    inline uint32_t Packed()
    {
        Flush();
        const uint32_t cr = r > 255 ? 255 : r, cg = g > 255 ? 255 : g, cb = b > 255 ? 255 : b, ca = a > 255 ? 255 : a;
        return cr | (cg << 8) | (cb << 16) | (ca << 24);
    }
};

// Undoes the squaring of the linear blend. White at weight 128 over black gives acc 0.502, and the
// square root makes that 180, where the packed sum would give 127. Zero, negative and NaN sums
// give 0.
inline uint8_t LinearByte(float acc)
{
    const float value = acc > 0.0f ? std::sqrt(acc) * 255.0f : 0.0f;
    return value >= 255.0f ? 255 : uint8_t(value);
}
}  // namespace

SplatDatabase::~SplatDatabase()
{
    DestroyBasemaps();
}

int SplatDatabase::GetOwnerID() const
{
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

// An index outside the list gives null, and so can a stored reference that resolves to nothing.
Texture2D* SplatDatabase::GetAlphaTexture(int index) const
{
    if (index < 0 || size_t(index) >= m_AlphaTextures.size())
        return nullptr;
    return m_AlphaTextures[size_t(index)];
}

Texture2D* SplatDatabase::GetBasemap()
{
    // The colour space is recorded only at the end of a completed recalculation, so one that
    // returned early is tried again on the next call.
    if (m_ColorSpace != GetShaderColorSpace())
        RecalculateBasemap(false);
    // Instance id 0 marks a map computed on the loading thread and not yet registered.
    return m_ColorBasemap != nullptr && m_ColorBasemap->GetInstanceID() != 0 ? m_ColorBasemap : nullptr;
}

// Does not recompute, so a caller that wants both maps for the current colour space calls
// GetBasemap first.
Texture2D* SplatDatabase::GetMetallicBasemap() const
{
    return m_MetallicBasemap != nullptr && m_MetallicBasemap->GetInstanceID() != 0 ? m_MetallicBasemap : nullptr;
}

// Only marks the maps dirty, and only on a real change, so repeated calls from a material update
// cost no recalculation.
void SplatDatabase::SetMaterialRequiresMetallic(bool required)
{
    if (m_MaterialRequiresMetallic != required)
        m_BasemapDirty = true;
    m_MaterialRequiresMetallic = required;
}

void SplatDatabase::SetMaterialRequiresSmoothness(bool required)
{
    if (m_MaterialRequiresSmoothness != required)
        m_BasemapDirty = true;
    m_MaterialRequiresSmoothness = required;
}

// May load textures and registers the result, so it belongs on the main thread. The flag stays set
// if the recalculation returns early.
void SplatDatabase::UpdateBaseMapIfDirty()
{
    if (m_BasemapDirty)
        RecalculateBasemap(false);
}

// An empty reference counts as not loaded. Normal maps are not checked because the base maps do
// not use them.
bool SplatDatabase::AreAllTexturesLoaded() const
{
    for (const SplatPrototype& splat : m_Splats)
        if (ResolveTexture(splat.texture, true) == nullptr)
            return false;
    for (const PPtr<Texture2D>& alpha : m_AlphaTextures)
        if (ResolveTexture(alpha, true) == nullptr)
            return false;
    return true;
}

void SplatDatabase::OnAfterLoadThreaded()
{
    RecalculateBasemap(true);
}

void SplatDatabase::OnAfterLoad()
{
    // Comes first so that a recalculation below finds an alphamap for each layer.
    CreateMissingAlphamaps();
    // A colour map with id 0 was computed by OnAfterLoadThreaded and only needs registering. No
    // map, or one registered earlier, means the threaded step produced nothing new, so the maps
    // are computed here.
    if (m_ColorBasemap == nullptr || m_ColorBasemap->GetInstanceID() != 0)
        RecalculateBasemap(false);
    else
        RegisterAndUploadBasemaps();
}

void SplatDatabase::RegisterAndUploadBasemaps()
{
    if (m_ColorBasemap == nullptr || m_MetallicBasemap == nullptr)
        return;
    // Ids, flags and wrap mode are set once. Later recalculations reuse the registered textures
    // and go straight to the upload.
    if (m_ColorBasemap->GetInstanceID() == 0)
    {
        for (Texture2D* texture : {m_ColorBasemap, m_MetallicBasemap})
        {
            if (texture->GetInstanceID() == 0)
                Object::AllocateAndAssignInstanceID(texture);
            texture->SetHideFlags(kHideAndDontSave);
            // Clamping keeps filtering at the terrain's border from mixing in texels of the
            // opposite edge.
            texture->SetWrapMode(kWrapClamp);
        }
    }
    m_ColorBasemap->OnAfterLoad(0);
    m_MetallicBasemap->OnAfterLoad(0);
}

void SplatDatabase::DestroyBasemaps()
{
    // Iterates over the addresses of the members so that each can be set to null, which makes a
    // second call do nothing.
    for (Texture2D** texture : {&m_ColorBasemap, &m_MetallicBasemap})
    {
        if (*texture == nullptr)
            continue;
        // A map that never got an instance id was never registered, so it is deleted directly
        // instead of through the normal object destruction.
        if ((*texture)->GetInstanceID() != 0)
            DestroySingleObject(*texture);
        else
            Object::DeleteWithoutCleanup(*texture);
        *texture = nullptr;
    }
}

void SplatDatabase::CreateMissingAlphamaps()
{
    const size_t layers = m_Splats.size();
    // Rounds up to one alphamap per four layers: 5 layers give 1 + 1 = 2. Alphamaps beyond that
    // count are left as they are.
    const size_t needed = layers / 4 + (layers % 4 != 0 ? 1 : 0);
    if (needed == 0)
        return;
    // A stored list shorter than the layers need grows as its missing
    // alphamaps are made: every layer then has an alphamap to weigh it.
    for (size_t i = 0; i < needed; ++i)
    {
        if (i < m_AlphaTextures.size() && static_cast<Texture2D*>(m_AlphaTextures[i]) != nullptr)
            continue;
        // The first alphamap starts with full red, which gives layer 0 the whole weight; the
        // others start at zero and add nothing.
        Texture2D* texture = CreateAlphamapTexture(i == 0 ? ColorRGBAf(1, 0, 0, 0) : ColorRGBAf(0, 0, 0, 0));
        const PPtr<Texture2D> reference(texture != nullptr ? texture->GetInstanceID() : 0);
        // Earlier rounds have filled each slot below i, so when i is past the end it equals the
        // list's size and appending puts the alphamap at index i.
        if (i < m_AlphaTextures.size())
            m_AlphaTextures[i] = reference;
        else
            m_AlphaTextures.push_back(reference);
        m_BasemapDirty = true;
    }
}

// The caller has to store the returned texture in m_AlphaTextures. A failure to get at the pixels
// is logged, and the texture is returned all the same.
Texture2D* SplatDatabase::CreateAlphamapTexture(const ColorRGBAf& color)
{
    Texture2D* texture = CreateObjectFromCode<Texture2D>(kMemTexture, 0);
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(kHideAndDontSave);
    const int res = m_AlphamapResolution;
    // A resolution outside the range is not applied, and the texture keeps the size it was created
    // with.
    if (res >= 1 && res <= kMaxResolution)
        texture->Resize(res, res, kTexFormatARGB32, true);
    texture->SetWrapMode(kWrapClamp);
    ImageRef image;
    if (!texture->GetWritableImage(image, 0, 0))
        ErrorString("Unable to retrieve image reference");
    else
    {
        const ColorRGBA32 c = ToColor32(color);
        for (int row = 0; row < image.GetHeight(); ++row)
        {
            uint8_t* p = image.GetRowPtr(row);
            for (int column = 0; column < image.GetWidth(); ++column, p += 4)
            {
                // ARGB32 stores alpha as the first byte, so the channels are written in that order
                // and not as in ColorRGBA32.
                p[0] = c.a;
                p[1] = c.r;
                p[2] = c.g;
                p[3] = c.b;
            }
        }
        texture->Apply(true, false);
    }
    texture->SetName(Format("SplatAlpha %u", unsigned(m_AlphaTextures.size())).c_str());
    return texture;
}

// Runs in two passes: the first settles the resolution, the second copies each alphamap's channels
// into the interleaved output. An unreadable alphamap is logged and weighs nothing. The call can
// change m_AlphamapResolution.
void SplatDatabase::GetAlphamaps(dynamic_array<uint8_t>& out, bool onlyIfLoaded)
{
    const int owner = GetOwnerID();
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        Texture2D* texture = ResolveTexture(m_AlphaTextures[i], onlyIfLoaded);
        if (texture == nullptr)
        {
            ErrorStringObject(Format("splatdatabase alphamap %d is null", int(i)), owner);
            continue;
        }
        if (texture->GetDataWidth() == m_AlphamapResolution)
            continue;
        if (i == 0)
        {
            LogMessage(Format("splatdatabase alphamap %d texture size doesn't match alphamap resolution setting: "
                              "please resave the terrain asset.",
                              int(i)),
                       0, __FILE__, __LINE__, kLogModeWarning, owner);
            // Alphamap 0 decides the resolution, so the stored setting follows its width. Later
            // alphamaps are compared with this new value.
            m_AlphamapResolution = texture->GetDataWidth();
        }
        else
            ErrorStringObject(
                Format("splatdatabase alphamap %d texture size doesn't match to other alphamap textures.", int(i)),
                owner);
    }
    // A resolution out of range counts as 0 and yields an empty output.
    const size_t res =
        m_AlphamapResolution >= 1 && m_AlphamapResolution <= kMaxResolution ? size_t(m_AlphamapResolution) : 0;
    const size_t layers = m_Splats.size();
    const size_t pixels = res * res;
    out.resize_uninitialized(layers * pixels);
    dynamic_array<ColorRGBA32> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(pixels);
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        Texture2D* texture = ResolveTexture(m_AlphaTextures[i], onlyIfLoaded);
        bool read = false;
        if (texture != nullptr && res > 0 && size_t(texture->GetDataWidth()) == res &&
            size_t(texture->GetDataHeight()) == res)
            read = texture->GetPixels32(0, buffer.data(), int(pixels));
        if (!read)
        {
            ErrorStringObject(Format("splatdatabase alphamap %d is invalid", int(i)), owner);
            // The buffer is reused and starts uninitialized; without clearing it, a failed read
            // would repeat the previous alphamap's weights.
            std::memset(buffer.data(), 0, pixels * sizeof(ColorRGBA32));
        }
        // Also keeps the unsigned subtraction below from wrapping around.
        if (layers <= 4 * i)
            continue;
        // The last alphamap may be partly used: with 6 layers, alphamap 1 supplies min(4, 6 - 4) =
        // 2 channels, written at offsets 4 and 5 of each pixel's 6 bytes.
        const size_t channels = std::min<size_t>(4, layers - 4 * i);
        const uint8_t* source = reinterpret_cast<const uint8_t*>(buffer.data());
        uint8_t* target = out.data() + 4 * i;
        for (size_t p = 0; p < pixels; ++p, source += 4, target += layers)
            for (size_t k = 0; k < channels; ++k)
                target[k] = source[k];
    }
    // Layers past the last alphamap weigh nothing.
    const size_t covered = std::min(layers, 4 * m_AlphaTextures.size());
    // The output was not initialized, so these bytes must be written. With 6 layers and one
    // alphamap, covered is 4 and the last 2 bytes of each pixel are cleared.
    if (covered < layers)
        for (size_t p = 0; p < pixels; ++p)
            std::memset(out.data() + p * layers + covered, 0, layers - covered);
}

// Makes sure the texture exists as RGBA32 with mipmaps at the given size. An existing object is
// kept and resized in place, so pointers to it, such as those set on materials, stay valid.
bool SplatDatabase::PrepareBasemap(Texture2D*& texture, int size, bool onlyIfLoaded)
{
    if (size < 1 || size > kMaxResolution)
    {
        ErrorStringObject("Unable to create base map", GetOwnerID());
        return false;
    }
    if (texture != nullptr)
    {
        if (texture->GetDataWidth() == size && texture->GetDataHeight() == size &&
            texture->GetTextureData() != nullptr && texture->GetTextureFormat() == kTexFormatRGBA32 &&
            texture->HasMipMap())
            return true;
        if (texture->Resize(size, size, kTexFormatRGBA32, true))
            return true;
        ErrorStringObject("Unable to create base map", GetOwnerID());
        return false;
    }
    const ClassRecord* record = Object::FindClassRecord(ClassID(Texture2D));
    // The factory is called directly, with a mode that fits the calling thread. The new object
    // keeps id 0 until RegisterAndUploadBasemaps gives it one.
    Object* object =
        record != nullptr && record->factory != nullptr
            ? record->factory(kMemTexture, onlyIfLoaded ? kCreateObjectFromNonMainThread : kCreateObjectDefault)
            : nullptr;
    texture = static_cast<Texture2D*>(object);
    if (texture == nullptr)
    {
        ErrorStringObject("Unable to create base map", GetOwnerID());
        return false;
    }
    texture->Reset();
    if (!texture->InitTexture(size, size, kTexFormatRGBA32, kTextureInitMipMap, 1))
    {
        ErrorStringObject("Unable to create base map", GetOwnerID());
        // The object stays in the caller's member after this failure, and DestroyBasemaps frees it
        // later.
        return false;
    }
    return true;
}

// Steps through layer textures and alphamaps in fixed point and samples the nearest texel, without
// filtering. The early returns leave the dirty flag and the recorded colour space unchanged, so
// the work is tried again later.
void SplatDatabase::RecalculateBasemap(bool onlyIfLoaded)
{
    if (onlyIfLoaded && !AreAllTexturesLoaded())
        return;
    const int owner = GetOwnerID();
    const int R = m_BaseMapResolution;
    if (!PrepareBasemap(m_ColorBasemap, R, onlyIfLoaded))
        return;
    if (m_AlphamapResolution < 1 || m_AlphamapResolution > kMaxResolution)
    {
        ErrorStringObject("Unable to create base map", owner);
        return;
    }
    // The metallic map has at most a quarter of the colour map's side: 512 and 512 give 128. A
    // base-map resolution below 4 gives 0, which PrepareBasemap rejects, so M is never 0 in the
    // divisions below.
    const int M = std::min(m_AlphamapResolution, R / 4);
    if (!PrepareBasemap(m_MetallicBasemap, M, onlyIfLoaded))
        return;
    // Without an owner the size is zero: steps become 0, the offset turns into NaN, which Trunc
    // makes 0, and the mip stays 0.
    const Vector3f size = m_Owner != nullptr ? m_Owner->GetHeightmap().GetSize() : Vector3f(0, 0, 0);

    const size_t layers = m_Splats.size();
    std::vector<LayerSampler> samplers(layers);
    bool anySRGB = false;
    for (size_t i = 0; i < layers; ++i)
    {
        const SplatPrototype& splat = m_Splats[i];
        LayerSampler& s = samplers[i];
        Texture2D* texture = ResolveTexture(splat.texture, onlyIfLoaded);
        if (texture == nullptr)
        {
            ErrorStringObject(Format("TerrainData is missing splat texture %d.", int(i)), owner);
            // One white texel stands in for the texture; the sampler's default zero steps and
            // masks keep reading it.
            s.pixels.push_back(0xFFFFFFFFu);
            continue;
        }
        anySRGB = anySRGB || texture->GetStoredColorSpace() != 0;
        const float tilesX = size.x / splat.tileSize.x, tilesZ = size.z / splat.tileSize.y;
        // Base-map pixels covered by one tile. At least 1, since very dense tiling truncates to 0
        // and the ratio below divides by it.
        const int32_t pxX = std::max(1, Trunc(float(R) / tilesX));
        const int32_t pxZ = std::max(1, Trunc(float(R) / tilesZ));
        const int64_t width = texture->GetDataWidth(), height = texture->GetDataHeight();
        const int64_t ratio = (width * height) / (int64_t(pxX) * int64_t(pxZ));
        // Half the log of the area ratio is the log of the side ratio. A terrain 1000 wide with
        // tiles of 15 and R = 512 gives 7 pixels a tile; for a 512 x 512 texture the ratio is
        // 262144 / 49 = 5349, so the mip is 6, with 8 x 8 texels.
        int mip = ratio > 0 ? Trunc(0.5 * std::log2(double(ratio))) : 0;
        mip = std::max(0, std::min(mip, texture->CountMipmaps() - 1));
        const int format = FormatOf(*texture);
        const int block = GetTextureFormatMinBlockSize(TextureFormat(format));
        // Small mips are raised to the format's block size: a 16 x 16 texture with 4 x 4 blocks
        // has 2 x 2 texels at mip 3 but is read as 4 x 4.
        const int w = std::max(int(width >> mip), block), h = std::max(int(height >> mip), block);
        s.pixels.resize_uninitialized(size_t(w) * size_t(h));
        if (!texture->GetPixels32(mip, reinterpret_cast<ColorRGBA32*>(s.pixels.data()), w * h))
        {
            ErrorStringObject("Failed to get pixels of splat texture", owner);
            std::memset(s.pixels.data(), 0, s.pixels.size() * sizeof(uint32_t));
        }
        // The colour map carries smoothness in alpha. A texture with its own alpha channel keeps
        // it; otherwise the layer's constant is written into each texel, so 0.5 becomes 127.
        if (m_MaterialRequiresSmoothness && !HasAlphaTextureFormat(TextureFormat(format)))
        {
            const float scaled = splat.smoothness * 255.0f;
            const uint32_t alpha = scaled <= 0.0f ? 0u : (scaled >= 255.0f ? 255u : uint32_t(scaled));
            for (uint32_t& pixel : s.pixels)
                pixel = (pixel & 0x00FFFFFFu) | (alpha << 24);
        }
        s.width = uint32_t(w);
        // Masking with this wraps the position for power-of-two sizes. For any size the result
        // never exceeds the mask, so the texel index stays below the width.
        s.xMask = uint32_t(w) * 65536u - 1u;
        s.yMask = uint32_t(h) * 65536u - 1u;
        // Texels moved per base-map pixel. In the example above, 66.67 tiles * 8 / 512 * 65536 is
        // 68266, slightly more than one texel.
        s.xStep = Trunc(tilesX * float(w) / float(R) * 65536.0f);
        s.yStep = Trunc(tilesZ * float(h) / float(R) * 65536.0f);
        // The terrain size cancels out, leaving offset / tile size in tiles: 7.5 with tiles of 15
        // is half a tile, or 4 of 8 texels. A negative offset wraps through the unsigned cast.
        s.xOffset = uint32_t(Trunc(tilesX * (splat.tileOffset.x / size.x) * float(w) * 65536.0f));
        // Half a step is added so that samples fall at pixel centres. y runs on through all rows,
        // while x restarts on each row.
        s.y = (uint32_t(Trunc(tilesZ * (splat.tileOffset.y / size.z) * float(h) * 65536.0f)) + uint32_t(s.yStep / 2)) &
              s.yMask;
    }

    const bool linear = anySRGB && GetShaderColorSpace() == 1;
    m_ColorBasemap->SetStoredColorSpaceNoApply(anySRGB ? 1 : 0);

    dynamic_array<uint8_t> weights(kMemTempAlloc);
    GetAlphamaps(weights, onlyIfLoaded);
    // Read only after GetAlphamaps, which may have changed the resolution; the weight rows are
    // laid out with the new value.
    const uint32_t alphaRes = uint32_t(m_AlphamapResolution);

    m_ColorBasemap->UnshareTextureData();
    ImageRef image;
    if (m_ColorBasemap->GetWritableImage(image, 0, 0))
    {
        uint32_t* out = reinterpret_cast<uint32_t*>(image.GetImageData());
        if (layers == 0)
            std::memset(out, 0xFF, size_t(R) * size_t(R) * 4);
        else
        {
            // Alphamap pixels per base-map pixel in 16.16: 512 over 1024 is 32768, so each weight
            // serves two pixels. Rounding down keeps the index below alphaRes.
            const uint32_t aStep = uint32_t((uint64_t(alphaRes) * 65536u) / uint64_t(R));
            std::vector<float> linearPixels;
            std::vector<size_t> linearStart(layers);
            if (linear)
            {
                size_t total = 0;
                for (size_t i = 0; i < layers; ++i)
                {
                    // All layers share one float array, four floats a texel, and this is where
                    // each layer starts. After a layer of 64 texels the next one starts at 256.
                    linearStart[i] = total;
                    total += samplers[i].pixels.size() * 4;
                }
                linearPixels.resize(total);
                for (size_t i = 0; i < layers; ++i)
                {
                    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(samplers[i].pixels.data());
                    for (size_t k = 0; k < samplers[i].pixels.size() * 4; ++k)
                        linearPixels[linearStart[i] + k] = float(bytes[k]) / 255.0f;
                }
            }
            uint32_t ay = 0;
            for (int row = 0; row < R; ++row, ay += aStep)
            {
                for (LayerSampler& s : samplers)
                {
                    s.x = (s.xOffset + uint32_t(s.xStep / 2)) & s.xMask;
                    s.rowBase = (s.y >> 16) * s.width;
                }
                // Follows GetAlphamaps' layout: a row holds alphaRes pixels of one byte per layer.
                const uint8_t* weightRow = weights.data() + size_t(ay >> 16) * alphaRes * layers;
                uint32_t ax = 0;
                uint32_t* target = out + size_t(row) * size_t(R);
                for (int column = 0; column < R; ++column, ax += aStep)
                {
                    const uint8_t* w = weightRow + size_t(ax >> 16) * layers;
                    if (!linear)
                    {
                        PackedSum sum;
                        for (size_t i = 0; i < layers; ++i)
                        {
                            LayerSampler& s = samplers[i];
                            sum.Add(s.pixels[s.rowBase + (s.x >> 16)], w[i]);
                            s.x = (s.x + uint32_t(s.xStep)) & s.xMask;
                        }
                        target[column] = sum.Packed();
                    }
                    else
                    {
                        float acc[4] = {0, 0, 0, 0};
                        for (size_t i = 0; i < layers; ++i)
                        {
                            LayerSampler& s = samplers[i];
                            const float* c = &linearPixels[linearStart[i] + size_t(s.rowBase + (s.x >> 16)) * 4];
                            const float weight = float(w[i]) / 255.0f;
                            for (int k = 0; k < 4; ++k)
                                acc[k] += weight * c[k] * c[k];
                            s.x = (s.x + uint32_t(s.xStep)) & s.xMask;
                        }
                        target[column] = uint32_t(LinearByte(acc[0])) | (uint32_t(LinearByte(acc[1])) << 8) |
                                         (uint32_t(LinearByte(acc[2])) << 16) | (uint32_t(LinearByte(acc[3])) << 24);
                    }
                }
                for (LayerSampler& s : samplers)
                    s.y = (s.y + uint32_t(s.yStep)) & s.yMask;
            }
        }
    }

    m_MetallicBasemap->UnshareTextureData();
    ImageRef metallic;
    if (m_MetallicBasemap->GetWritableImage(metallic, 0, 0))
    {
        uint32_t* out = reinterpret_cast<uint32_t*>(metallic.GetImageData());
        std::vector<uint32_t> colors(layers);
        for (size_t i = 0; i < layers; ++i)
        {
            const Vector4f& sm = m_Splats[i].specularMetallic;
            // With a metallic material the scalar in w fills red, green and blue; otherwise x, y
            // and z give the specular colour.
            ColorRGBA32 c = m_MaterialRequiresMetallic ? ToColor32(ColorRGBAf(sm.w, sm.w, sm.w, 1.0f))
                                                       : ToColor32(ColorRGBAf(sm.x, sm.y, sm.z, sm.w));
            // In the specular case w would otherwise end up in alpha.
            c.a = 255;
            colors[i] = c.GetUInt32();
        }
        const uint32_t aStep = uint32_t((uint64_t(alphaRes) * 65536u) / uint64_t(M));
        for (int row = 0; row < M; ++row)
        {
            // The product stays below alphaRes * 65536, at most 2^30, so 32 bits are enough.
            const uint8_t* weightRow = weights.data() + size_t((uint32_t(row) * aStep) >> 16) * alphaRes * layers;
            for (int column = 0; column < M; ++column)
            {
                const uint8_t* w = weightRow + size_t((uint32_t(column) * aStep) >> 16) * layers;
                PackedSum sum;
                for (size_t i = 0; i < layers; ++i)
                    sum.Add(colors[i], w[i]);
                out[size_t(row) * size_t(M) + size_t(column)] = layers == 0 ? 0u : sum.Packed();
            }
        }
    }

    // The smaller mips are derived from level 0, so this has to follow both blends and precede the
    // upload.
    m_ColorBasemap->RebuildMipMap();
    m_MetallicBasemap->RebuildMipMap();
    // On the loading thread the maps keep id 0, which OnAfterLoad takes as the sign to register
    // them.
    if (!onlyIfLoaded)
        RegisterAndUploadBasemaps();
    m_ColorSpace = GetShaderColorSpace();
    m_BasemapDirty = false;
}
