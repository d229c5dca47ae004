#pragma once

#include <cstdint>

class Texture2D;
struct Rectf;

// One node of the placement tree: an inner node splits its region between two
// children; a leaf is free or holds one texture. Coordinates are atlas pixels
// from the lower-left corner.
struct AtlasNode
{
    AtlasNode* firstChild = nullptr;
    AtlasNode* secondChild = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    uint8_t used = 0;

    AtlasNode() = default;
    AtlasNode(const AtlasNode&) = delete;
    AtlasNode& operator=(const AtlasNode&) = delete;
    ~AtlasNode() { DestroyChildren(); }

    // Places a width x height texture with padding texels on its right and
    // top; aligned keeps every split on a 4-texel block boundary. Returns the
    // leaf that now holds it, or null when this region has no room.
    AtlasNode* Insert(bool aligned, int textureWidth, int textureHeight, int padding);
    // Back to one free leaf over the same region.
    void Reset();
    void DestroyChildren();
};

// Packs textures side by side into the atlas and writes, per entry, its place
// in the atlas's 0..1 texture coordinates. Repeated textures share one place;
// a null entry gets an empty rectangle. The maximum size is capped by the
// device. With finish the atlas is uploaded (see FinishAtlasTexture). False
// when the textures cannot be packed; the rectangles are then left as they
// were.
bool PackAtlasTextures(Texture2D* atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* rectangles,
                       int padding, bool finish, bool makeNoLongerReadable);

// The packer over distinct, non-null textures: sizes, growth and shrinking,
// the atlas format and the pixel copies. extraMips asks for a mip chain even
// when no source has one.
bool PackAtlasTexturesUnique(Texture2D* atlas, int maximumSize, int count, Texture2D* const* textures,
                             Rectf* rectangles, int padding, bool extraMips);

// Rebuilds the mips of an uncompressed atlas, optionally drops its readable
// copy, and uploads it.
void FinishAtlasTexture(Texture2D* atlas, bool makeNoLongerReadable);
