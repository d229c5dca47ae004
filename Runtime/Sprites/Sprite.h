#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/IntermediateUserList.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Polygon2D;
class Texture2D;

// One vertex of a sprite's mesh: the position in sprite space (world units)
// and the texture coordinate derived from it.
struct SpriteVertex
{
    Vector3f pos;
    Vector2f uv;
};

// The small indexed triangle mesh the renderers draw for a sprite.
struct SpriteRenderData
{
    SpriteRenderData();

    PPtr<Texture2D> texture;
    dynamic_array<SpriteVertex> vertices;
    dynamic_array<uint16_t> indices;
    // The part of the texture that holds the sprite's pixels after trimming.
    Rectf textureRect;
    // Where textureRect's corner sits inside the sprite's rectangle.
    Vector2f textureRectOffset;
    // Packing settings; only the two lowest bits mean anything at run time.
    uint32_t settingsRaw;
    // Local position to texture pixel: x scale, x offset, y scale, y offset.
    Vector4f uvTransform;
    // The texture coordinates must be recomputed; never stored.
    bool uvDirty;

    // Packed without keeping a rectangle: textureRect is then meaningless.
    bool IsTightPacked() const { return (settingsRaw & 3u) == 1u; }
};

// The channels a sprite draw provides for the channels a shader wants: the
// wanted normal and tangent, and always position, colour and first texture
// coordinate.
inline uint32_t GetSpriteVertexChannels(uint32_t wantedChannelMask)
{
    return (wantedChannelMask & 0x82u) | 0x0Du;
}

// Marks the texture coordinates of every live sprite for recomputation; the
// textures call it after reloading every texture.
void MarkAllSpritesDirty();

// The script API's answer for the texture rectangle of a tight-packed sprite.
inline constexpr const char* kSpriteNotRectanglePackedMessage =
    "Sprite is not rectangle-packed. TextureRect is invalid.";

// A 2D image asset: a rectangle of a texture with a pivot, a nine-slice
// border, a pixels-per-unit scale and ready-made render data.
class Sprite : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Sprite, NamedObject, Sprite)

public:
    Sprite(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Sprite() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const SpriteRenderData& GetRenderData() const { return m_RD; }
    // Changing render data the render thread may still read waits for the
    // fence of the last batched draw first.
    SpriteRenderData& GetWritableRenderData();

    // The local bounding box, moved by offset.
    AABB GetBounds(const Vector2f& offset = Vector2f(0, 0)) const;
    // Recomputes the vertices' texture coordinates when they are marked dirty
    // (or always with force) and the texture resolves.
    void UpdateUVs(bool force);
    void MarkUVsDirty() { m_RD.uvDirty = true; }

    const Rectf& GetRect() const { return m_Rect; }
    void SetRect(const Rectf& rect) { m_Rect = rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset) { m_Offset = offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    void SetBorder(const Vector4f& border) { m_Border = border; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    void SetPixelsToUnits(float pixelsToUnits) { m_PixelsToUnits = pixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    void SetExtrude(uint32_t extrude) { m_Extrude = extrude; }
    Texture2D* GetTexture() const;

    // What the script API reads, in pixels or normalised texture coordinates.
    // Trimmed margins: left, bottom, right, top.
    Vector4f GetPadding() const;
    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    Vector2f GetMinSize() const { return Vector2f(m_Border.x + m_Border.z, m_Border.y + m_Border.w); }
    // False, with kSpriteNotRectanglePackedMessage for the script API to
    // raise, when the sprite keeps no texture rectangle.
    bool GetTextureRect(Rectf& out) const;

    // A batched draw that reads the render data on the render thread records
    // the device fence after it; the render data may not change or go away
    // before the device passes it.
    void SetBatchFence(uint32_t fence);
    bool IsBatchFencePending() const { return m_FencePending; }
    IntermediateUserList& GetIntermediateUsers() { return m_IntermediateUsers; }

    // Traces the outlines of the sprite's solid pixels (alpha above the
    // threshold) into paths, one path per kept outline in the sprite's local
    // units; bit 0 of holeFlag keeps the inner outlines. A negative extrude
    // takes the sprite's own. Without a texture, a usable pixel rectangle or
    // readable pixels it returns leaving paths as they were.
    static void GenerateOutline(Sprite* sprite, int alphaThreshold, int holeFlag, Polygon2D& paths, int extrude,
                                float detail);

private:
    void WaitForBatchFence();
    template <class TransferFunction>
    void TransferReading(TransferFunction& transfer);
    template <class TransferFunction>
    void TransferName(TransferFunction& transfer);

    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    SpriteRenderData m_RD;
    float m_PixelsToUnits;
    uint32_t m_Extrude;
    uint32_t m_CPUFence;
    bool m_FencePending;
    IntermediateUserList m_IntermediateUsers;
};

// The outline tracer behind Sprite::GenerateOutline, over any texture: the
// pixel rectangle rect of the texture, pivot the sprite's offset. Resizes
// paths to the number of outlines; leaves it as it was when nothing can be
// read.
void GenerateSpriteOutline(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, int alphaThreshold,
                           int holeFlag, int extrude, int simplifyMode, Polygon2D& paths, float pixelsToUnits,
                           float detail);
