#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Renderers/Renderer.h"

class Sprite;

// Draws one sprite tinted by a colour. There is no mesh: the sprite's
// geometry is written into the device's dynamic vertex buffer at draw time,
// and consecutive sprites of one pass share a dynamic batch. The sprite's
// texture reaches the material through the renderer's own property block.
class SpriteRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(SpriteRenderer, Renderer, SpriteRenderer)

public:
    // A batch never holds more indices than this; a larger sprite goes alone.
    static constexpr uint32_t kMaxBatchIndices = 2048;

    SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;
    void PostReset() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Always flagged non-uniform, and the world box is fitted around the
    // eight transformed corners: sprites are flat, so the fast extents form
    // would grow a rotated sprite's box in depth.
    void UpdateTransformInfo() override;
    // The sprite's bounds; an empty box without a sprite.
    void UpdateLocalAABB() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool SupportsBatchedDraw() const override { return true; }
    // Splits the run into device batches of at most kMaxBatchIndices.
    void DrawBatched(const BatchEntry* entries, int count, bool mergeMeshes, const ChannelAssigns& channels) override;

    PPtr<Sprite> GetSprite() const { return m_Sprite; }
    // An equal value changes nothing.
    void SetSprite(PPtr<Sprite> sprite);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    // The tint as written into the vertices: linear in linear projects.
    uint32_t GetPackedColor() const;
    // The same for a known colour space (1 linear), read once per batch.
    uint32_t GetPackedColor(int colorSpace) const;

    // "_MainTex" and "_MainTex_TexelSize" in the property block follow the
    // sprite's texture; false (nothing changed) without a sprite.
    bool UpdateSpriteProperties();
    // Index count and vertex count of the sprite; false (both 0) without a
    // sprite or with an empty one.
    bool GetGeometryCounts(uint32_t& indexCount, uint32_t& vertexCount) const;

    // The material a renderer added from code starts with; null until the
    // built-in resources were listed.
    static Vantu::Material* GetDefaultSpriteMaterial();
    // Looks the default material up among the built-in resources; run once
    // they are listed, at the end of the engine's graphics start-up.
    static void FindDefaultSpriteMaterial();
    // The channels a sprite draw writes for the channels a pass wants.
    static uint32_t GetDrawChannels(uint32_t wantedChannelMask);

    static void InitializeClass();
    static void CleanupClass();

private:
    struct ResolvedEntry;
    static void DrawBatch(const BatchEntry* entries, const ResolvedEntry* resolved, int count, uint32_t indexTotal,
                          uint32_t vertexTotal, const ChannelAssigns& channels);
    // The sprite when it resolves and has geometry, with its counts.
    Sprite* GetDrawableSprite(uint32_t& indexCount, uint32_t& vertexCount) const;

    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color;
};
