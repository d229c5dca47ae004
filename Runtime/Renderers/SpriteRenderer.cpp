/*
 * Draws sprites either one at a time or merged into dynamic batches, and keeps each renderer's
 * texture properties, tint and bounds ready for that. Loading or assigning a sprite refreshes the
 * renderer's property block, and both draw paths later hand such a block to the device beside the
 * geometry. Geometry is read from the resolved sprite at draw time, so a renderer whose sprite
 * does not resolve or has no geometry draws nothing. Both paths share the same channel mask and
 * vertex layout helpers, which keeps the declared stride in step with what the device's sprite
 * writer emits. Class initialization also publishes two small query objects through which other
 * modules reach a renderer's sprite, and cleanup withdraws them.
 */
#include "Runtime/Renderers/SpriteRenderer.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/ISpriteLayout.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/TransformVertices.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Renderers/RendererAnimationBindings.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Sprites/ISpriteRendererQuery.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Startup/IBuiltinResourceIDs.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
constexpr uint32_t kSpriteVertexBytes = sizeof(SpriteVertex);
static_assert(kSpriteVertexBytes == 20, "the device's sprite writer reads 20-byte vertices");
constexpr uint32_t kNormalBit = 1u << kShaderChannelNormal;
constexpr uint32_t kTangentBit = 1u << kShaderChannelTangent;
constexpr int kMaterialClassID = 21;

// Holds a null reference until FindDefaultSpriteMaterial runs after graphics initialization;
// CleanupClass returns it to null. PostReset copies whatever it holds at that moment.
PPtr<Vantu::Material> g_DefaultSpriteMaterial;

// Clamped to [0, 1] (NaN to 0), times 255, plus 0.5, truncated: the engine's
// colour-to-bytes rule, kept inline since every batched sprite packs its tint.
inline uint32_t PackColorChannel(float value)
{
    // The comparison is written so that NaN fails value > 0 and falls to 0, which keeps the later
    // conversion to an integer defined. For example 0.5 gives 127.5 + 0.5 = 128, and 1 gives
    // 255.5, truncated to 255.
    value = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return uint32_t(value * 255.0f + 0.5f);
}

Sprite* ResolveSprite(const SpriteRenderer& renderer)
{
    return renderer.GetSprite();
}

// The interleaved layout the device's sprite writer produces for a channel
// mask: position, normal, colour, first texture coordinate, tangent.
VertexChannelLayout SpriteVertexLayout(uint32_t channelMask, uint32_t& stride)
{
    // Offsets accumulate only over channels present in the mask. Position, colour and texture
    // coordinate land at 0, 12 and 16 with a stride of 24; with all five channels the offsets are
    // 0, 12, 24, 28 and 36 and the stride is 52.
    VertexChannelLayout layout;
    uint32_t offset = 0;
    auto add = [&](int channel, uint8_t format, uint8_t dimension, uint32_t bytes)
    {
        // An absent channel keeps its default entry and takes no space, so the channels after it
        // move forward.
        if ((channelMask & (1u << channel)) == 0)
            return;
        layout.channels[channel].offset = uint8_t(offset);
        layout.channels[channel].format = format;
        layout.channels[channel].dimension = dimension;
        offset += bytes;
    };
    // The order of these calls is the order in memory. It must match the device's sprite writer,
    // since each offset is the sum of the sizes added before it.
    add(kShaderChannelVertex, kChannelFormatFloat, 3, 12);
    add(kShaderChannelNormal, kChannelFormatFloat, 3, 12);
    add(kShaderChannelColor, kChannelFormatColor, 4, 4);
    add(kShaderChannelTexCoord0, kChannelFormatFloat, 2, 8);
    add(kShaderChannelTangent, kChannelFormatFloat, 4, 16);
    stride = offset;
    return layout;
}

// Answers layout queries about a component without the caller depending on the sprite types. On
// false, info is left untouched.
class SpriteRendererLayout final : public ISpriteLayout
{
public:
    bool GetSpriteLayout(Vantu::Component& spriteRenderer, SpriteLayoutInfo& info) override
    {
        // The class check must come before the static_cast below, because the interface accepts
        // any component. Derived classes pass too.
        if (!spriteRenderer.IsDerivedFromClassID(ClassID(SpriteRenderer)))
            return false;
        Sprite* sprite = static_cast<SpriteRenderer&>(spriteRenderer).GetSprite();
        if (sprite == nullptr)
            return false;
        const AABB bounds = sprite->GetBounds();
        info.rectWidth = sprite->GetRect().width;
        info.rectHeight = sprite->GetRect().height;
        info.pixelsPerUnit = sprite->GetPixelsToUnits();
        // The box is stored as centre and half size, so the minimum corner is their difference:
        // centre 1 with extent 3 gives -2.
        info.boundsMin = Vector2f(bounds.m_Center.x - bounds.m_Extent.x, bounds.m_Center.y - bounds.m_Extent.y);
        return true;
    }
};
SpriteRendererLayout g_SpriteRendererLayout;

class SpriteRendererQuery final : public ISpriteRendererQuery
{
public:
    Sprite* GetRenderedSprite(const Vantu::GameObject& gameObject) override
    {
        // Matches the exact class only, unlike the layout query above, so a component of a derived
        // class is not found here.
        Vantu::Component* component = gameObject.GetComponentExactClassID(ClassID(SpriteRenderer));
        return component != nullptr ? static_cast<SpriteRenderer*>(component)->GetSprite() : nullptr;
    }
};
SpriteRendererQuery g_SpriteRendererQuery;
}  // namespace

SpriteRenderer::SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererSprite), m_Color(1.0f, 1.0f, 1.0f, 1.0f)
{
    SetCastShadows(0);
    SetReceiveShadows(false);
}

template <class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    // Field order is part of the serialized form: base fields, then the sprite reference, then the
    // colour, then alignment.
    Super::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    // Colour and vector nodes carry the 0x200000 node flag in the type tree.
    ColorRGBAfField color{m_Color};
    transfer.Transfer(color, "m_Color", 0x200000);
    transfer.Align();
}

void SpriteRenderer::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    SetDirty();
    // The property block is not among the fields transferred above, so it has to be rebuilt once
    // the sprite reference has been read.
    UpdateSpriteProperties();
}

void SpriteRenderer::PostReset()
{
    Super::PostReset();
    // The slot must exist before material 0 is assigned to it.
    SetMaterialCount(1);
    SetMaterial(g_DefaultSpriteMaterial, 0);
}

void SpriteRenderer::SetSprite(PPtr<Sprite> sprite)
{
    // Compares references, not the resolved sprites, so assigning the same reference again neither
    // dirties the renderer nor rewrites its properties.
    if (sprite == m_Sprite)
        return;
    m_Sprite = sprite;
    SetDirty();
    UpdateSpriteProperties();
}

bool SpriteRenderer::UpdateSpriteProperties()
{
    Sprite* sprite = ResolveSprite(*this);
    // Without a sprite the property block is left as it was. The draw paths resolve the sprite
    // themselves, so what remains in the block is not drawn with.
    if (sprite == nullptr)
        return false;
    MaterialPropertyBlock& block = GetCustomProperties();
    Texture2D* texture = sprite->GetTexture();
    // Looked up at use: a restarted shader system numbers names anew.
    const int32_t mainTex = FastPropertyName::Intern("_MainTex");
    const int32_t texelSize = FastPropertyName::Intern("_MainTex_TexelSize");
    // A sprite without a texture still writes both properties, with texture ID 0 and a zero size,
    // so values from a previous sprite cannot linger.
    block.ReplaceProperty(mainTex, kTextureDimension2D, texture != nullptr ? uint64_t(texture->GetTextureID()) : 0u);
    float size[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (texture != nullptr)
    {
        // x and y carry the texel size, z and w the width and height of the texture data.
        size[0] = texture->GetTexelSizeX();
        size[1] = texture->GetTexelSizeY();
        size[2] = float(texture->GetDataWidth());
        size[3] = float(texture->GetDataHeight());
    }
    block.SetVector(texelSize, size);
    // Hashed last, so that the hash covers both properties written above.
    block.ComputeHash();
    return true;
}

Sprite* SpriteRenderer::GetDrawableSprite(uint32_t& indexCount, uint32_t& vertexCount) const
{
    // Cleared before any early return, so callers see 0 for both counts whenever the result is
    // null. A non-null result guarantees that both are nonzero.
    indexCount = vertexCount = 0;
    Sprite* sprite = ResolveSprite(*this);
    if (sprite == nullptr)
        return nullptr;
    const SpriteRenderData& data = sprite->GetRenderData();
    if (data.vertices.empty() || data.indices.empty())
        return nullptr;
    indexCount = uint32_t(data.indices.size());
    vertexCount = uint32_t(data.vertices.size());
    return sprite;
}

bool SpriteRenderer::GetGeometryCounts(uint32_t& indexCount, uint32_t& vertexCount) const
{
    return GetDrawableSprite(indexCount, vertexCount) != nullptr;
}

uint32_t SpriteRenderer::GetPackedColor() const
{
    return GetPackedColor(GetShaderColorSpace());
}

uint32_t SpriteRenderer::GetPackedColor(int colorSpace) const
{
    // Works on a copy, so m_Color stays as it was set and the conversion is repeated for each
    // draw.
    ColorRGBAf color = m_Color;
    // Only red, green and blue are converted; alpha is packed unconverted, so an alpha of 0.5
    // becomes 128 in either colour space.
    if (colorSpace == 1)
    {
        color.r = GammaToLinearSpace(color.r);
        color.g = GammaToLinearSpace(color.g);
        color.b = GammaToLinearSpace(color.b);
    }
    return ColorRGBA32(uint8_t(PackColorChannel(color.r)), uint8_t(PackColorChannel(color.g)),
                       uint8_t(PackColorChannel(color.b)), uint8_t(PackColorChannel(color.a)))
        .GetUInt32();
}

// Both draw paths must pass their mask through here before building the layout, so that the stride
// and the writer see the same channels.
uint32_t SpriteRenderer::GetDrawChannels(uint32_t wantedChannelMask)
{
    uint32_t channels = GetSpriteVertexChannels(wantedChannelMask);
    // The device's sprite writer emits a tangent only after a normal; a
    // tangent alone would leave the declared layout longer than the vertices.
    if (channels & kTangentBit)
        channels |= kNormalBit;
    return channels;
}

void SpriteRenderer::UpdateTransformInfo()
{
    TransformInfo& info = GetWritableTransformInfo();
    if (IsTransformInfoDirty())
    {
        // Replaces the low three bits of the returned kind with 2 and keeps the higher ones: 13
        // becomes 8 | 2 = 10. Without a transform the matrix is identity and the type exactly 2.
        if (const Transform* transform = GetTransformForRendering())
            info.transformType = (uint32_t(transform->GetLocalToWorldMatrixAndKind(info.worldMatrix)) & ~7u) | 2u;
        else
        {
            info.worldMatrix.SetIdentity();
            info.transformType = 2u;
        }
    }
    if (IsBoundsDirty())
        UpdateLocalAABB();
    // Rebuilt on every call, since it depends on both the matrix and the local box and either may
    // just have changed. It must therefore stay after both updates.
    TransformAABBByCorners(info.localAABB, info.worldMatrix, info.worldAABB);
}

void SpriteRenderer::UpdateLocalAABB()
{
    Sprite* sprite = ResolveSprite(*this);
    // A missing sprite yields a zero box instead of keeping the bounds of the last one.
    GetWritableTransformInfo().localAABB = sprite != nullptr ? sprite->GetBounds() : AABB::zero;
}

void SpriteRenderer::Render(int, const ChannelAssigns& channels)
{
    uint32_t indexCount = 0, vertexCount = 0;
    Sprite* sprite = GetDrawableSprite(indexCount, vertexCount);
    GfxDevice* device = GetGfxDevice();
    if (sprite == nullptr || device == nullptr)
        return;
    const uint32_t channelMask = GetDrawChannels(channels.channelMask);
    uint32_t stride = 0;
    const VertexChannelLayout layout = SpriteVertexLayout(channelMask, stride);
    DynamicVBO& vbo = device->GetDynamicVBO();
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    // When no chunk is granted the sprite is skipped for this draw; the pointers are used only
    // after success.
    if (!vbo.GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, &vertices, &indices))
        return;
    const SpriteRenderData& data = sprite->GetRenderData();
    // The vertices stay in the sprite's own space here, whereas DrawBatch passes each entry's
    // world matrix.
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    TransformSpriteVertices(static_cast<uint8_t*>(vertices), kIdentity,
                            reinterpret_cast<const uint8_t*>(data.vertices.data()), vertexCount * kSpriteVertexBytes,
                            GetPackedColor(), (channelMask & kNormalBit) != 0, (channelMask & kTangentBit) != 0);
    // Indices are copied unchanged because the chunk holds this one sprite, whose vertices start
    // at 0.
    std::copy_n(data.indices.data(), indexCount, indices);
    vbo.ReleaseChunk(vertexCount, indexCount);
    // Has to precede DrawChunk, as the block carries the sprite's texture.
    if (m_CustomProperties != nullptr)
        device->SetMaterialProperties(*m_CustomProperties);
    vbo.DrawChunk(channels, device->GetVertexDeclaration(&layout));
}

// What drawing needs of one batch entry. The array of these runs parallel to the entries, so both
// must be offset by the same amount when a range is passed on.
struct SpriteRenderer::ResolvedEntry
{
    Sprite* sprite;
    uint32_t indexCount;
    uint32_t vertexCount;
};

void SpriteRenderer::DrawBatched(const BatchEntry* entries, int count, bool, const ChannelAssigns& channels)
{
    if (entries == nullptr || count <= 0)
        return;
    // Each sprite is resolved once for the split and the batch writes.
    dynamic_array<ResolvedEntry> resolved(kMemTempAlloc);
    // Left uninitialized because the loop below writes every element before any is read.
    resolved.resize_uninitialized(size_t(count));
    // Neighbouring renderers mostly show one sprite (tiles, crowds): an id
    // equal to the previous entry's takes its resolution, since nothing is
    // destroyed while one batch is drawn.
    int previousID = 0;
    ResolvedEntry previous = {nullptr, 0, 0};
    for (int i = 0; i < count; ++i)
    {
        // The batch collects one renderer kind: every entry is a sprite renderer.
        const SpriteRenderer* renderer = static_cast<const SpriteRenderer*>(entries[i].renderer);
        ResolvedEntry& entry = resolved[size_t(i)];
        const int id = renderer->m_Sprite.GetInstanceID();
        // ID 0 is never taken as a repeat, so the first entry is always resolved even though
        // previousID starts at 0.
        if (id == 0 || id != previousID)
        {
            previous.sprite = renderer->GetDrawableSprite(previous.indexCount, previous.vertexCount);
            previousID = id;
        }
        entry = previous;
    }
    // Splits the entries greedily, in order. With a limit of 100 indices, counts 60, 30, 40, 150
    // and 20 are drawn as 60 + 30, then 40, then 150 alone, then 20.
    int batchStart = 0;
    uint32_t indexTotal = 0, vertexTotal = 0;
    int i = 0;
    while (i < count)
    {
        const ResolvedEntry& entry = resolved[size_t(i)];
        // An entry with nothing to draw adds nothing to the totals but may remain inside a range;
        // DrawBatch skips it again there.
        if (entry.sprite == nullptr)
        {
            ++i;
            continue;
        }
        if (indexTotal + entry.indexCount <= kMaxBatchIndices)
        {
            indexTotal += entry.indexCount;
            vertexTotal += entry.vertexCount;
            ++i;
            continue;
        }
        // The pending range is drawn without advancing i, so the entry that did not fit is tried
        // again against empty totals.
        if (indexTotal != 0)
        {
            DrawBatch(entries + batchStart, resolved.data() + batchStart, i - batchStart, indexTotal, vertexTotal,
                      channels);
            indexTotal = vertexTotal = 0;
            batchStart = i;
            continue;
        }
        // Reached only when a single sprite exceeds the limit by itself. It is drawn alone, and i
        // advances so the loop always progresses.
        DrawBatch(entries + i, resolved.data() + i, 1, entry.indexCount, entry.vertexCount, channels);
        ++i;
        batchStart = i;
    }
    // Draws what the loop left pending. The total is 0 when only entries without geometry remain.
    if (batchStart < count && indexTotal != 0)
        DrawBatch(entries + batchStart, resolved.data() + batchStart, count - batchStart, indexTotal, vertexTotal,
                  channels);
}

void SpriteRenderer::DrawBatch(const BatchEntry* entries, const ResolvedEntry* resolved, int count, uint32_t indexTotal,
                               uint32_t vertexTotal, const ChannelAssigns& channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || indexTotal == 0 || vertexTotal == 0)
        return;
    // One property block applies to the whole batch, and it is set before batching begins.
    if (const MaterialPropertyBlock* block = entries[0].renderer->GetCustomProperties())
        device->SetMaterialProperties(*block);
    const uint32_t channelMask = GetDrawChannels(channels.channelMask);
    uint32_t stride = 0;
    const VertexChannelLayout layout = SpriteVertexLayout(channelMask, stride);
    // The totals must equal the sum over the drawable entries in this range, as they are the sizes
    // announced to the device.
    device->BeginDynamicBatching(channels, channelMask, stride, device->GetVertexDeclaration(&layout), vertexTotal,
                                 indexTotal, kPrimitiveTriangles);
    const uint32_t fence = device->GetNextCPUFence();
    // Read once for the batch instead of once per sprite through the parameterless GetPackedColor.
    const int colorSpace = GetShaderColorSpace();
    for (int i = 0; i < count; ++i)
    {
        Sprite* sprite = resolved[i].sprite;
        if (sprite == nullptr)
            continue;
        // The batch record below points straight into the sprite's vertex and index arrays instead
        // of copying them, so each sprite is marked with the fence of the batch that reads it.
        sprite->SetBatchFence(fence);
        const SpriteRenderData& data = sprite->GetRenderData();
        SpriteBatchData batch;
        batch.vertices = reinterpret_cast<const uint8_t*>(data.vertices.data());
        batch.vertexCount = resolved[i].vertexCount;
        batch.indices = data.indices.data();
        batch.indexCount = resolved[i].indexCount;
        const SpriteRenderer* renderer = static_cast<const SpriteRenderer*>(entries[i].renderer);
        device->DynamicBatchSprite(entries[i].worldMatrix.GetPtr(), &batch, renderer->GetPackedColor(colorSpace), 1);
    }
    device->EndDynamicBatching(entries[0].transformType);
}

void SpriteRenderer::FindDefaultSpriteMaterial()
{
    IBuiltinResourceIDs* resources = GetModuleInterface<IBuiltinResourceIDs>();
    // Without the resource interface the ID is 0, which leaves a null reference.
    g_DefaultSpriteMaterial = PPtr<Vantu::Material>(
        resources != nullptr ? resources->GetBuiltinResourceInstanceID(kMaterialClassID, "Sprites-Default.mat") : 0);
}

Vantu::Material* SpriteRenderer::GetDefaultSpriteMaterial()
{
    return g_DefaultSpriteMaterial;
}

void SpriteRenderer::InitializeClass()
{
    // The lookup is deferred to this callback rather than done here, so the default material is
    // null until graphics initialization has finished.
    RegisterGlobalCallback(kAfterGraphicsInitCallbacks, &SpriteRenderer::FindDefaultSpriteMaterial);
    RegisterSpriteRendererAnimationBinding();
    // Both registered objects are statics of this source file, so registration passes no
    // ownership.
    SetModuleInterface<ISpriteLayout>(&g_SpriteRendererLayout);
    SetModuleInterface<ISpriteRendererQuery>(&g_SpriteRendererQuery);
}

void SpriteRenderer::CleanupClass()
{
    // Undoes InitializeClass; each clear names the object that was registered. The material
    // reference is dropped too, so a later start looks it up afresh.
    ClearModuleInterface<ISpriteRendererQuery>(&g_SpriteRendererQuery);
    ClearModuleInterface<ISpriteLayout>(&g_SpriteRendererLayout);
    UnregisterGlobalCallback(kAfterGraphicsInitCallbacks, &SpriteRenderer::FindDefaultSpriteMaterial);
    ReleaseSpriteRendererAnimationBinding();
    g_DefaultSpriteMaterial = PPtr<Vantu::Material>();
}

// The Transfer template is defined in this source file, so its instantiations have to be produced
// here for other code to link against them.
VANTU_INSTANTIATE_TRANSFER(SpriteRenderer)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(SpriteRenderer)

VANTU_IMPLEMENT_OBJECT_CLASS(SpriteRenderer, "SpriteRenderer")

VANTU_CORE_CLASS_REGISTRATION(SpriteRenderer)
{
    RegisterClassCallbacks(ClassID(SpriteRenderer), &SpriteRenderer::RegisterClassRecord,
                           &SpriteRenderer::InitializeClass, nullptr, &SpriteRenderer::CleanupClass);
}
