/*
 * Packs a set of textures into one atlas and reports where each landed as normalised rectangles.
 * PackAtlasTextures drops null and repeated entries, PackAtlasTexturesUnique finds an atlas size
 * and a place for each texture, and FinishAtlasTexture builds mips and hands the result to the
 * loading path. Placement uses a binary tree of AtlasNode rectangles, retried from empty while the
 * atlas grows or the textures shrink. Pixels are then copied as whole compressed blocks when all
 * sources allow it, or else through the blitter. Both copy steps read positions from tree nodes,
 * so the tree must outlive them.
 */
#include "Runtime/Graphics/TextureAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Strings/StringUtility.h"

// After this many rounds of shrinking every texture the set is taken not to
// fit at all.
static const int kMaxAtlasShrinks = 100;

// Finds a free leaf and splits it until one piece fits the texture closely. Take a 256 x 256 root,
// a 100 x 60 texture and padding 2, unaligned: the height has more slack, so the root splits into
// strips of 62 and 194; the first strip splits into widths of 102 and 154; the 102 x 62 piece is
// taken. Returns null when no leaf has room. The returned node belongs to the tree.
AtlasNode* AtlasNode::Insert(bool aligned, int textureWidth, int textureHeight, int padding)
{
    // A split node holds no texture itself; the second child is tried only once the first has no
    // room.
    if (firstChild != nullptr)
    {
        if (AtlasNode* node = firstChild->Insert(aligned, textureWidth, textureHeight, padding))
            return node;
        return secondChild->Insert(aligned, textureWidth, textureHeight, padding);
    }
    if (used)
        return nullptr;
    // The leaf must hold the texture and one padding. The half unit of tolerance keeps rounding in
    // the float sizes from rejecting an exact fit.
    if (width - padding + 0.5f < textureWidth || height - padding + 0.5f < textureHeight)
        return nullptr;

    const float dw = width - textureWidth;
    const float dh = height - textureHeight;
    const float twicePadding = 2.0f * padding;
    // Block-aligned leaves are taken with up to a block of slack: a smaller
    // split could not start on a block boundary anyway.
    if ((twicePadding >= dw && twicePadding >= dh) || (aligned && dw < 4.0f && dh < 4.0f))
    {
        used = 1;
        return this;
    }

    firstChild = VANTU_NEW(AtlasNode, kMemTexture);
    secondChild = VANTU_NEW(AtlasNode, kMemTexture);
    // The cut goes across the side with more slack, which leaves the larger remainder in one piece
    // for later textures.
    if (dw > dh)
    {
        int split = int(float(textureWidth + padding));
        // Rounding up to a multiple of 4 starts the second child on a block boundary. With width
        // 32 and padding 2 the first child is 34 wide and the second starts 36 along; the 2 units
        // between belong to neither.
        if (aligned)
            split = (split + 3) & ~3;
        firstChild->x = x;
        firstChild->y = y;
        firstChild->width = float(textureWidth + padding);
        firstChild->height = height;
        secondChild->x = x + float(split);
        secondChild->y = y;
        secondChild->width = x + width - secondChild->x;
        secondChild->height = height;
    }
    else
    {
        int split = int(float(textureHeight + padding));
        if (aligned)
            split = (split + 3) & ~3;
        firstChild->x = x;
        firstChild->y = y;
        firstChild->width = width;
        firstChild->height = float(textureHeight + padding);
        secondChild->x = x;
        secondChild->y = y + float(split);
        secondChild->width = width;
        secondChild->height = y + height - secondChild->y;
    }
    // The first child was cut to size on one side, so this call either takes it or cuts the other
    // side.
    return firstChild->Insert(aligned, textureWidth, textureHeight, padding);
}

// Makes the node an unused leaf again but keeps its rectangle, which the caller sets. Node
// pointers handed out by earlier Insert calls below it are no longer valid.
void AtlasNode::Reset()
{
    DestroyChildren();
    used = 0;
}

void AtlasNode::DestroyChildren()
{
    if (firstChild != nullptr)
        VANTU_DELETE(firstChild, kMemTexture);
    if (secondChild != nullptr)
        VANTU_DELETE(secondChild, kMemTexture);
    firstChild = nullptr;
    secondChild = nullptr;
}

namespace
{
// One texture during packing. The size is the one it will have in the atlas, possibly reduced;
// index is its place in the caller's arrays and survives the sort; node is owned by the tree and
// replaced in every placement round.
struct PackedTexture
{
    int width;
    int height;
    int index;
    AtlasNode* node;
};

// Smallest power of two not below the value: 300 gives 512, 512 stays 512, and 0 gives 1. It works
// in 64 bits because summed areas can exceed an int.
int64_t NextPowerOfTwo(int64_t value)
{
    int64_t power = 1;
    while (power < value)
        power *= 2;
    return power;
}

// Block mode 1 means every source is DXT1, 2 that DXT5 is among them, and 0 that blocks cannot be
// copied. The 16-bit formats need both purely 16-bit sources and device support; otherwise the
// atlas gets 32 bits.
int ChooseAtlasFormat(int blockMode, bool all16Bit)
{
    if (blockMode == 1)
        return kTexFormatDXT1;
    if (blockMode == 2)
        return kTexFormatDXT5;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (all16Bit && caps.supportsTextureFormat[kTexFormatARGB4444])
        return kTexFormatARGB4444;
    if (all16Bit && caps.supportsTextureFormat[kTexFormatRGBA4444])
        return kTexFormatRGBA4444;
    return kTexFormatARGB32;
}

// Whole blocks go straight into their place at every level the placement
// keeps on block boundaries; the levels below are left to their clear.
void CopyBlocks(Texture2D& atlas, int atlasWidth, int atlasHeight, const dynamic_array<PackedTexture>& packed,
                Texture2D* const* textures)
{
    SharedTextureData* atlasData = atlas.GetTextureData();
    const int atlasFormat = atlasData->GetFormat();
    // Bytes per 4 x 4 block.
    const int blockBytes = atlasFormat == kTexFormatDXT1 ? 8 : 16;
    for (const PackedTexture& entry : packed)
    {
        Texture2D& source = *textures[entry.index];
        const SharedTextureData* sourceData = source.GetTextureData();
        // A source without data is skipped, not fatal: its area keeps the zeros of the clear, its
        // rectangle is already written, and packing still succeeds.
        if (sourceData == nullptr)
        {
            ErrorStringObject(FormatString("Could not read texture data for texture '%s'. Make sure that Read/Write "
                                           "access is enabled in the texture importer advanced settings\n",
                                           source.GetName())
                                  .c_str(),
                              source.GetInstanceID());
            continue;
        }
        const int sourceFormat = sourceData->GetFormat();
        const int levels = std::min(atlas.CountMipmaps(), source.CountMipmaps());
        int x = int(entry.node->x);
        int y = int(entry.node->y);
        float nodeWidth = entry.node->width;
        float nodeHeight = entry.node->height;
        int w = entry.width;
        int h = entry.height;
        int aw = atlasWidth;
        int ah = atlasHeight;
        const uint8_t* sourceLevel = sourceData->GetImage(0);
        uint8_t* atlasLevel = atlasData->GetImage(0);
        for (int level = 0;;)
        {
            // The offset counts blocks, row by row. In a DXT1 atlas 256 wide, x = 32 and y = 16
            // give 256 * 4 / 4 + 8 = 264 blocks, or 2112 bytes.
            uint8_t* destination = atlasLevel + ((aw * (y / 4)) / 4 + x / 4) * blockBytes;
            // A DXT5 atlas can hold DXT1 sources, whose blocks are widened on the way; equal
            // formats are copied unchanged.
            if (sourceFormat == atlasFormat)
                CopyCompressedBlockRows(atlasFormat, sourceLevel, w, h, destination, aw, ah, false);
            else if (sourceFormat == kTexFormatDXT1 && atlasFormat == kTexFormatDXT5)
                ConvertDXT1BlocksToDXT5(sourceLevel, w, h, destination, aw);
            x /= 2;
            y /= 2;
            ++level;
            // A place at x = 8 is copied at level 0 and, at x = 4, at level 1; level 2 would start
            // at x = 2, inside a block, so copying ends there.
            if (x % 4 != 0 || y % 4 != 0 || nodeWidth < 8.0f || nodeHeight < 8.0f || level >= levels)
                break;
            // Both pointers move past the current level before the sizes are halved, since the
            // step is the size of the level just copied.
            sourceLevel += CalculateImageSize(w, h, sourceFormat);
            atlasLevel += CalculateImageSize(aw, ah, atlasFormat);
            nodeWidth /= 2.0f;
            nodeHeight /= 2.0f;
            // Sides stop at 4 because even the smallest level of a block format occupies one whole
            // block.
            aw = std::max(aw / 2, 4);
            ah = std::max(ah / 2, 4);
            w = std::max(w / 2, 4);
            h = std::max(h / 2, 4);
        }
    }
}

// Every level goes through the blitter, scaled where the texture was reduced.
// Sources the blitter cannot view (no readable data, block formats) are
// decoded into one shared temporary first.
void BlitTextures(Texture2D& atlas, const dynamic_array<PackedTexture>& packed, Texture2D* const* textures, int padding)
{
    ImageBuffer extracted;
    for (const PackedTexture& entry : packed)
    {
        Texture2D& source = *textures[entry.index];
        const SharedTextureData* sourceData = source.GetTextureData();
        const bool viewable = sourceData != nullptr && !IsCompressedTextureFormat(sourceData->GetFormat());
        // A source without mips fills only level 0 here, even in an atlas that has more levels.
        const int levels = std::min(atlas.CountMipmaps(), source.CountMipmaps());
        // The copied area leaves out the padding inside the node and never exceeds the packed
        // size.
        int copyWidth = std::max(std::min(int(entry.node->width) - padding, entry.width), 1);
        int copyHeight = std::max(std::min(int(entry.node->height) - padding, entry.height), 1);
        int x = int(entry.node->x);
        int y = int(entry.node->y);
        int sourceWidth = source.GetDataWidth();
        int sourceHeight = source.GetDataHeight();
        for (int level = 0; level < levels; ++level)
        {
            ImageRef atlasView;
            if (!atlas.GetWritableImage(atlasView, 0, level))
                break;
            const ImageRef destination = atlasView.ClipRect(x, y, copyWidth, copyHeight);
            ImageRef sourceView;
            if (viewable)
            {
                const int format = sourceData->GetFormat();
                // Looks straight into the source's own data, at the offset where this level starts
                // after the larger ones. The cast only satisfies the view's constructor; the
                // source serves solely as the blit's input.
                const int levelWidth = std::max(sourceData->GetWidth() >> level, 1);
                const int levelHeight = std::max(sourceData->GetHeight() >> level, 1);
                sourceView = ImageRef(
                    levelWidth, levelHeight, int(GetRowBytesFromWidthAndFormat(levelWidth, format)), format,
                    const_cast<uint8_t*>(sourceData->GetImage(0)) +
                        CalculateImageMipMapSize(sourceData->GetWidth(), sourceData->GetHeight(), format, level));
            }
            else
            {
                // The temporary takes this level's size and the source is extracted anew each
                // time, so no source mip chain is needed in memory.
                extracted.Reformat(sourceWidth, sourceHeight, kTexFormatRGBA32);
                // A failed extraction leaves the buffer undefined: the area
                // keeps its clear rather than taking stale pixels.
                if (!source.ExtractImage(extracted, 0))
                    break;
                sourceView = extracted;
            }
            const bool sameSize =
                sourceView.GetWidth() == destination.GetWidth() && sourceView.GetHeight() == destination.GetHeight();
            // Equal sizes allow a plain copy. A texture reduced while packing differs from its
            // source, for example 200 wide against 150, and is filtered instead.
            destination.BlitImage(sourceView, sameSize ? kBlitCopy : kBlitBilinearScale);
            copyWidth /= 2;
            copyHeight /= 2;
            x /= 2;
            y /= 2;
            sourceWidth = std::max(sourceWidth / 2, 1);
            sourceHeight = std::max(sourceHeight / 2, 1);
        }
    }
}
}  // namespace

// Needs non-null textures and room for count rectangles. When no placement is found, the atlas and
// the rectangles are untouched; when the atlas cannot be initialised, the rectangles have already
// been written.
bool PackAtlasTexturesUnique(Texture2D* atlas, int maximumSize, int count, Texture2D* const* textures,
                             Rectf* rectangles, int padding, bool extraMips)
{
    if (atlas == nullptr || count <= 0)
        return false;
    maximumSize = std::max(maximumSize, 8);
    // Padding below zero would overlap neighbours.
    padding = std::max(padding, 0);

    dynamic_array<PackedTexture> packed(size_t(count), PackedTexture{0, 0, 0, nullptr}, kMemTempAlloc);
    bool all16Bit = true;
    int blockMode = 1;
    int withMips = 0;
    int64_t totalArea = 0;
    for (int i = 0; i < count; ++i)
    {
        Texture2D& source = *textures[i];
        int width = source.GetDataWidth();
        int height = source.GetDataHeight();
        // A zero side never grows with the atlas, so the set could never fit.
        if (width <= 0 || height <= 0)
        {
            ErrorStringObject(FormatString("Texture '%s' has a width or height of 0 and cannot be packed into an atlas",
                                           source.GetName())
                                  .c_str(),
                              source.GetInstanceID());
            return false;
        }
        bool reduced = false;
        // Each side is halved on its own until it fits, so proportions can change: 4096 x 512 with
        // a maximum of 1024 becomes 1024 x 512.
        while (width > maximumSize)
        {
            width /= 2;
            reduced = true;
        }
        while (height > maximumSize)
        {
            height /= 2;
            reduced = true;
        }
        const int format = source.GetTextureFormat();
        if (format != kTexFormatARGB4444 && format != kTexFormatRGBA4444)
            all16Bit = false;
        // The mode moves from 1 to 2 at the first DXT5 source and to 0 at the first one that is
        // reduced or in another format. It cannot leave 0, since the step to 2 requires 1.
        if (reduced || (format != kTexFormatDXT1 && format != kTexFormatDXT5))
            blockMode = 0;
        else if (format == kTexFormatDXT5 && blockMode == 1)
            blockMode = 2;
        if (source.HasMipMap())
            ++withMips;
        packed[size_t(i)] = {width, height, i, nullptr};
        totalArea += int64_t(width) * height;
    }
    const bool anyMips = withMips > 0;
    // Block copies follow the mips of every source level by level, which only
    // works when they all have them or none does.
    if (anyMips && withMips < count)
        blockMode = 0;

    // Large textures go first, while wide free areas remain, and small ones fill the gaps. The
    // stable sort keeps the input order among equal areas, so the layout is repeatable.
    std::stable_sort(packed.begin(), packed.end(),
                     [](const PackedTexture& a, const PackedTexture& b)
                     { return int64_t(a.width) * a.height > int64_t(b.width) * b.height; });

    // The first guess comes from area alone. Three 128 x 128 textures cover 49152: the root, 221,
    // rounds up to a width of 256, and 49152 / 256 = 192 rounds up to a height of 256. The area is
    // at least 1, so the width used as divisor is never 0.
    int atlasWidth =
        int(std::min<int64_t>(maximumSize, NextPowerOfTwo(int64_t(std::floor(std::sqrt(double(totalArea)))))));
    int atlasHeight = int(std::min<int64_t>(maximumSize, NextPowerOfTwo(totalArea / atlasWidth)));

    AtlasNode root;
    int shrinks = 0;
    for (;;)
    {
        // Every round places all textures again, because nodes from a smaller atlas or larger
        // textures no longer apply; the old node pointers are overwritten as the round goes on.
        root.Reset();
        root.x = 0.0f;
        root.y = 0.0f;
        root.width = float(atlasWidth);
        root.height = float(atlasHeight);
        bool placed = true;
        for (PackedTexture& entry : packed)
        {
            entry.node = root.Insert(blockMode != 0, entry.width, entry.height, padding);
            if (entry.node == nullptr)
            {
                placed = false;
                break;
            }
        }
        if (placed)
            break;

        // Only when neither side can grow are the textures cut to three quarters, 100 becoming 75
        // and then 56. Those with a side below 5 keep their size. Scaled pixels cannot be copied
        // as blocks, so the block mode, and with it the alignment, is dropped for good.
        if (atlasWidth == maximumSize && atlasHeight == maximumSize)
        {
            if (++shrinks >= kMaxAtlasShrinks)
                return false;
            for (PackedTexture& entry : packed)
            {
                if (entry.width >= 5 && entry.height >= 5)
                {
                    entry.width = entry.width * 3 / 4;
                    entry.height = entry.height * 3 / 4;
                }
            }
            blockMode = 0;
        }
        // Doubling is capped at the maximum: one that is not a power of two
        // would otherwise be stepped over and never reached.
        else if (atlasWidth == maximumSize)
            atlasHeight = std::min(atlasHeight * 2, maximumSize);
        else if (atlasHeight == maximumSize)
            atlasWidth = std::min(atlasWidth * 2, maximumSize);
        else if (atlasWidth < atlasHeight)
            atlasWidth = std::min(atlasWidth * 2, maximumSize);
        else
            atlasHeight = std::min(atlasHeight * 2, maximumSize);
    }

    const float fw = float(atlasWidth);
    const float fh = float(atlasHeight);
    for (const PackedTexture& entry : packed)
    {
        // Rectangles are fractions of the atlas and leave the padding out: 128 wide at x = 64 in a
        // 512 atlas gives x 0.125 and width 0.25.
        const float x = entry.node->x;
        const float y = entry.node->y;
        rectangles[entry.index] = {x / fw, y / fh, (x + float(entry.width)) / fw - x / fw,
                                   (y + float(entry.height)) / fh - y / fh};
    }

    // Chosen after the placement loop, since shrinking may have ended the block mode.
    const int format = ChooseAtlasFormat(blockMode, all16Bit);
    const uint32_t flags = (extraMips || anyMips) ? kTextureInitMipMap : 0;
    if (!atlas->InitTexture(atlasWidth, atlasHeight, format, flags, 1))
    {
        ErrorString("Unable to init atlas texture");
        return false;
    }
    // The data is made private before its pointer is taken, so the clear and the copies cannot
    // write into pixels another holder shares. The zeros are what remains in padding and in
    // skipped areas or levels.
    atlas->UnshareTextureData();
    SharedTextureData* data = atlas->GetTextureData();
    std::memset(data->GetData(), 0, data->GetDataSize());

    if (blockMode != 0)
        CopyBlocks(*atlas, atlasWidth, atlasHeight, packed, textures);
    else
        BlitTextures(*atlas, packed, textures, padding);
    return true;
}

// Textures {A, null, B, A} are packed as {A, B} with indices {0, -1, 1, 0}: both uses of A get the
// same rectangle and the null entry an empty one. If packing fails, the caller's rectangles are
// not written.
bool PackAtlasTextures(Texture2D* atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* rectangles,
                       int padding, bool finish, bool makeNoLongerReadable)
{
    if (atlas == nullptr || count < 0)
        return false;
    maximumSize = std::min(maximumSize, int(GetGraphicsCaps().maxTextureSize));

    dynamic_array<Texture2D*> distinct(kMemTempAlloc);
    dynamic_array<int> distinctIndex(size_t(count), -1, kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        Texture2D* texture = textures[i];
        if (texture == nullptr)
            continue;
        auto found = std::find(distinct.begin(), distinct.end(), texture);
        // For a new texture the search ends at distinct.end(), whose distance is the index the
        // texture is about to get. It has to be taken before push_back, which may move the array
        // and invalidate the iterator.
        distinctIndex[size_t(i)] = int(found - distinct.begin());
        if (found == distinct.end())
            distinct.push_back(texture);
    }

    dynamic_array<Rectf> distinctRectangles(distinct.size(), Rectf{0.0f, 0.0f, 0.0f, 0.0f}, kMemTempAlloc);
    // With nothing but null entries, or a count of 0, packing is skipped and the call still
    // succeeds; the atlas is then finished with whatever it already held.
    if (!distinct.empty() && !PackAtlasTexturesUnique(atlas, maximumSize, int(distinct.size()), distinct.data(),
                                                      distinctRectangles.data(), padding, false))
        return false;

    for (int i = 0; i < count; ++i)
    {
        const int index = distinctIndex[size_t(i)];
        rectangles[i] = index < 0 ? Rectf{0.0f, 0.0f, 0.0f, 0.0f} : distinctRectangles[size_t(index)];
    }
    if (finish)
        FinishAtlasTexture(atlas, makeNoLongerReadable);
    return true;
}

void FinishAtlasTexture(Texture2D* atlas, bool makeNoLongerReadable)
{
    if (atlas == nullptr)
        return;
    // A block-compressed atlas keeps the levels CopyBlocks gave it; other formats have theirs
    // rebuilt from the packed pixels.
    if (!IsCompressedTextureFormat(atlas->GetTextureFormat()))
        atlas->RebuildMipMap();
    if (makeNoLongerReadable)
    {
        // Both flags are changed before OnAfterLoad, so that it already runs with the new
        // readability.
        atlas->SetIsReadable(false);
        atlas->SetIsUnreloadable(false);
    }
    atlas->OnAfterLoad(0);
}
