/*
 * Holds a sprite's rectangle, border and small mesh, derives texture coordinates and bounds from
 * them, and stores and loads the whole. Loading goes through a SpriteImage: the data is read into
 * this copy, checked, and taken over only when it is sound. Texture coordinates are not part of
 * the current stored form; UpdateUVs computes them from the positions once the texture resolves,
 * and a dirty flag tells when that is due. The render thread may read the mesh after a batched
 * draw, so code that changes the mesh in place, and the clean-up before destruction, first wait
 * for the fence set by SetBatchFence.
 */
#include "Runtime/Sprites/Sprite.h"

#include <string>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/StoredRect.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Type-tree flag of records written as one flow-style line.
constexpr uint32_t kFlowMappingStyle = 0x200000;

template <class TransferFunction>
constexpr bool kIsWriting = std::is_same_v<TransferFunction, StreamWriteTransfer>;
template <class TransferFunction>
constexpr bool kIsSafeRead = std::is_same_v<TransferFunction, SafeReadTransfer>;
// Transfers that neither read nor write, such as the one building a type tree, are false for both
// kIsReading and kIsWriting. Transfer treats them separately.
template <class TransferFunction>
constexpr bool kIsReading = std::is_same_v<TransferFunction, StreamReadTransfer> ||
                            std::is_same_v<TransferFunction, SwappedReadTransfer> || kIsSafeRead<TransferFunction>;

// Wraps a vector by reference to give it a stored type name and named components, so a read lands
// directly in the wrapped vector. The wrapper must not outlive that vector.
template <class Vector>
struct StoredVector
{
    Vector& value;
    static const char* GetTypeString()
    {
        if constexpr (std::is_same_v<Vector, Vector2f>)
            return "Vector2f";
        else if constexpr (std::is_same_v<Vector, Vector3f>)
            return "Vector3f";
        else
            return "Vector4f";
    }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        if constexpr (!std::is_same_v<Vector, Vector2f>)
            transfer.Transfer(value.z, "z");
        if constexpr (std::is_same_v<Vector, Vector4f>)
            transfer.Transfer(value.w, "w");
    }
};

template <class TransferFunction>
void TransferRect(TransferFunction& transfer, Rectf& rect, const char* name)
{
    StoredRect stored{rect};
    transfer.Transfer(stored, name);
}

// Vectors inside a sprite are stored flow style.
template <class TransferFunction, class Vector>
void TransferVector(TransferFunction& transfer, Vector& value, const char* name)
{
    StoredVector<Vector> stored{value};
    transfer.Transfer(stored, name, kFlowMappingStyle);
}

// The stored vertex: the position only; the first version also kept the
// texture coordinate, which a type-tree read still takes.
struct StoredSpriteVertex
{
    Vector3f pos = Vector3f(0, 0, 0);
    Vector2f uv = Vector2f(0, 0);

    static const char* GetTypeString() { return "SpriteVertex"; }
    // The three 4-byte floats of pos. The texture coordinate is not counted, because current data
    // does not hold it.
    static constexpr uint64_t kMinStoredBytes = 12;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TransferVector(transfer, pos, "pos");
        // Only a read by type tree can meet version 1 data and ask for its version. With all other
        // transfers uv is neither stored nor read.
        if constexpr (kIsSafeRead<TransferFunction>)
        {
            if (transfer.IsVersion(1))
                TransferVector(transfer, uv, "uv");
        }
    }
};

// Everything a sprite stores, so that a read can be checked whole before
// the sprite takes it.
struct SpriteImage
{
    Rectf rect = {0, 0, 0, 0};
    Vector2f offset = Vector2f(0, 0);
    Vector4f border = Vector4f(0, 0, 0, 0);
    float pixelsToUnits = 0.0f;
    uint32_t extrude = 0;
    PPtr<Texture2D> texture;
    dynamic_array<StoredSpriteVertex> vertices{kMemSprites};
    dynamic_array<uint16_t> indices{kMemSprites};
    Rectf textureRect = {0, 0, 0, 0};
    Vector2f textureRectOffset = Vector2f(0, 0);
    uint32_t settingsRaw = 0;
    Vector4f uvTransform = Vector4f(0, 0, 0, 0);

    void CopyFrom(const Sprite& sprite)
    {
        const SpriteRenderData& rd = sprite.GetRenderData();
        rect = sprite.GetRect();
        offset = sprite.GetOffset();
        border = sprite.GetBorder();
        pixelsToUnits = sprite.GetPixelsToUnits();
        extrude = sprite.GetExtrude();
        texture = rd.texture;
        // The new elements start with undefined contents, so the loop below has to fill every one.
        vertices.resize_uninitialized(rd.vertices.size());
        for (size_t i = 0; i < rd.vertices.size(); ++i)
            vertices[i] = StoredSpriteVertex{rd.vertices[i].pos, rd.vertices[i].uv};
        indices = rd.indices;
        textureRect = rd.textureRect;
        textureRectOffset = rd.textureRectOffset;
        settingsRaw = rd.settingsRaw;
        uvTransform = rd.uvTransform;
    }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // A plain stream read has no field names to go by, so the order of these calls is the
        // stored layout. Moving, adding or removing one makes existing data unreadable for it.
        TransferRect(transfer, rect, "m_Rect");
        TransferVector(transfer, offset, "m_Offset");
        TransferVector(transfer, border, "m_Border");
        transfer.Transfer(pixelsToUnits, "m_PixelsToUnits");
        transfer.Transfer(extrude, "m_Extrude");
        RenderData renderData{*this};
        transfer.Transfer(renderData, "m_RD");
        transfer.Align();
    }

    struct RenderData
    {
        SpriteImage& image;
        static const char* GetTypeString() { return "SpriteRenderData"; }
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(image.texture, "texture");
            transfer.Transfer(image.vertices, "vertices");
            transfer.Transfer(image.indices, "indices");
            // Indices take 2 bytes each, so an odd count leaves the stream off a 4-byte boundary.
            // Three indices take 6 bytes and need 2 of padding before the next field.
            transfer.Align();
            TransferRect(transfer, image.textureRect, "textureRect");
            TransferVector(transfer, image.textureRectOffset, "textureRectOffset");
            transfer.Transfer(image.settingsRaw, "settingsRaw");
            TransferVector(transfer, image.uvTransform, "uvTransform");
        }
    };
};

// Why stored render data cannot be drawn, or empty when it can: the
// renderers index the vertices with the stored indices unchecked.
std::string FindRenderDataFault(const SpriteImage& image)
{
    // A sprite without indices passes both checks. Seven indices fail here, since the last one
    // starts a triangle that is never completed.
    if (image.indices.size() % 3 != 0)
        return FormatString("its %u indices do not make whole triangles", unsigned(image.indices.size()));
    for (uint16_t index : image.indices)
    {
        // With 4 vertices the indices 0 to 3 are valid and 4 is the first refused. With no
        // vertices any index is a fault.
        if (index >= image.vertices.size())
            return FormatString("index %u refers past its %u vertices", unsigned(index),
                                unsigned(image.vertices.size()));
    }
    return std::string();
}
}  // namespace

// The transform 1, 0, 1, 0 scales by one and shifts by nothing, so positions count as texture
// pixels until a real one is set. Starting dirty makes the first UpdateUVs do its work.
SpriteRenderData::SpriteRenderData()
    : vertices(kMemSprites),
      indices(kMemSprites),
      textureRect{0, 0, 0, 0},
      textureRectOffset(0, 0),
      settingsRaw(0),
      uvTransform(1, 0, 1, 0),
      uvDirty(true)
{
}

Sprite::Sprite(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Rect{0, 0, 0, 0},
      m_Offset(0, 0),
      m_Border(0, 0, 0, 0),
      m_PixelsToUnits(100.0f),
      m_Extrude(0),
      m_CPUFence(0),
      m_FencePending(false)
{
}

Sprite::~Sprite() {}

void Sprite::CleanupBeforeDestroy()
{
    // The render thread may still be drawing this sprite's vertices from a
    // batch recorded earlier in the frame.
    WaitForBatchFence();
    // The users are told and unlinked while the sprite's own data is still whole, before the base
    // class starts its clean-up.
    m_IntermediateUsers.NotifyDeletedAndUnlinkAll();
    Super::CleanupBeforeDestroy();
}

void Sprite::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // A new sprite is still dirty here, so its coordinates are computed now if the texture
    // resolves. If it does not, the flag stays set and a later call tries again.
    UpdateUVs(false);
}

void Sprite::SetBatchFence(uint32_t fence)
{
    // Only the latest fence is kept. The flag, not the number, tells whether a wait is due,
    // because m_CPUFence starts at 0 and keeps its old value after a wait.
    m_CPUFence = fence;
    m_FencePending = true;
}

void Sprite::WaitForBatchFence()
{
    if (!m_FencePending)
        return;
    // Without a device there is nothing to wait on, and the fence is simply dropped.
    if (GfxDevice* device = GetGfxDevice())
        device->WaitOnCPUFence(m_CPUFence);
    m_FencePending = false;
}

SpriteRenderData& Sprite::GetWritableRenderData()
{
    // The wait covers draws batched up to this call, not later ones, so callers should fetch the
    // reference anew for each change instead of keeping it. Changing positions or the transform
    // does not set the dirty flag; that is left to the caller.
    WaitForBatchFence();
    return m_RD;
}

Texture2D* Sprite::GetTexture() const
{
    return m_RD.texture;
}

AABB Sprite::GetBounds(const Vector2f& offset) const
{
    // The box is given as centre and half size, turned from pixels into units. A 200 by 100
    // rectangle with m_Offset (50, 0) at 100 pixels per unit has its centre at (-0.5, 0) and half
    // sizes 1 and 0.5. The scale divides, so it must not be 0. The 0.1 gives the flat sprite some
    // depth.
    const float scale = m_PixelsToUnits;
    return AABB{Vector3f(-m_Offset.x / scale + offset.x, -m_Offset.y / scale + offset.y, 0.0f),
                Vector3f(m_Rect.width / (2.0f * scale), m_Rect.height / (2.0f * scale), 0.1f)};
}

void Sprite::UpdateUVs(bool force)
{
    if (!m_RD.uvDirty && !force)
        return;
    Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return;
    const float width = float(texture->GetGLWidth());
    const float height = float(texture->GetGLHeight());
    const Vector4f& t = m_RD.uvTransform;
    // Waiting only after the early returns means a call with nothing to do never stalls on the
    // render thread.
    WaitForBatchFence();
    for (SpriteVertex& vertex : m_RD.vertices)
    {
        // Position to texture pixel, then to a fraction of the texture. With x = 0.5, scale 100,
        // offset 78 and a width of 256 this is (50 + 78) / 256 = 0.5.
        vertex.uv.x = (vertex.pos.x * t.x + t.y) / width;
        vertex.uv.y = (vertex.pos.y * t.z + t.w) / height;
    }
    m_RD.uvDirty = false;
}

Vector4f Sprite::GetPadding() const
{
    // Left and bottom are the trimmed part's offset, right and top what remains. A 100 by 80
    // sprite trimmed to 60 by 50 at offset (10, 20) has margins 10, 20, 100 - 70 = 30 and 80 - 70
    // = 10.
    const Rectf& tr = m_RD.textureRect;
    const Vector2f& to = m_RD.textureRectOffset;
    return Vector4f(to.x, to.y, m_Rect.width - (to.x + tr.width), m_Rect.height - (to.y + tr.height));
}

namespace
{
// The device size of the sprite's texture; false when it resolves to nothing.
bool GetTextureGLSize(const SpriteRenderData& rd, float& w, float& h)
{
    Texture2D* texture = rd.texture;
    if (texture == nullptr)
        return false;
    w = float(texture->GetGLWidth());
    h = float(texture->GetGLHeight());
    return true;
}
}  // namespace

Vector4f Sprite::GetOuterUV() const
{
    float w, h;
    // Without a texture there is no size to divide by, so the answer is the full range from 0 to
    // 1. GetInnerUV does the same.
    if (!GetTextureGLSize(m_RD, w, h))
        return Vector4f(0, 0, 1, 1);
    const Rectf& tr = m_RD.textureRect;
    return Vector4f(tr.x / w, tr.y / h, (tr.x + tr.width) / w, (tr.y + tr.height) / h);
}

Vector4f Sprite::GetInnerUV() const
{
    float w, h;
    if (!GetTextureGLSize(m_RD, w, h))
        return Vector4f(0, 0, 1, 1);
    const Rectf& tr = m_RD.textureRect;
    const Vector2f& to = m_RD.textureRectOffset;
    // Borders are measured from the untrimmed rectangle, textureRect starts after trimming, so
    // each border is reduced by the margin on its side. A left border of 15 with a margin of 10
    // lies 5 pixels inside textureRect. A border smaller than its margin gives a line outside
    // textureRect.
    const Vector4f padding = GetPadding();
    return Vector4f((tr.x + m_Border.x - to.x) / w, (tr.y + m_Border.y - to.y) / h,
                    (tr.x + tr.width - (m_Border.z - padding.z)) / w,
                    (tr.y + tr.height - (m_Border.w - padding.w)) / h);
}

bool Sprite::GetTextureRect(Rectf& out) const
{
    // On false, out is left untouched, so the caller must check the result before using it.
    if (m_RD.IsTightPacked())
        return false;
    out = m_RD.textureRect;
    return true;
}

void MarkAllSpritesDirty()
{
    // Sprites are only marked here. Their coordinates stay as they are until the next UpdateUVs of
    // each one.
    dynamic_array<Object*> sprites(kMemTempAlloc);
    Object::FindAllDerivedObjectsArray(ClassID(Sprite), &sprites, false);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->MarkUVsDirty();
}

// ---- stored form ----

// The name part, as every asset stores it first.
template <class TransferFunction>
void Sprite::TransferName(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
}

template <class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    if constexpr (kIsReading<TransferFunction>)
    {
        TransferReading(transfer);
        return;
    }
    else
    {
        TransferName(transfer);
        SpriteImage image;
        // Only a write needs the sprite's values. The other transfers that get here need the field
        // layout and the texture reference, so they work on an image with an empty mesh and skip
        // the copying.
        if constexpr (kIsWriting<TransferFunction>)
            image.CopyFrom(*this);
        else
            image.texture = m_RD.texture;
        image.Transfer(transfer);
        // The reference remapper may hand the texture a new id.
        m_RD.texture = image.texture;
    }
}

template <class TransferFunction>
void Sprite::TransferReading(TransferFunction& transfer)
{
    // TransferName reads straight into the sprite, before the rest can be checked, so the old name
    // is kept to undo that.
    const std::string previousName = GetName();
    TransferName(transfer);
    // Fields the stored data lacks keep what the sprite holds.
    SpriteImage image;
    image.CopyFrom(*this);
    image.Transfer(transfer);

    std::string fault;
    // The reader's error is tested first, because after a failed read the image's contents mean
    // nothing and checking its indices would report a misleading fault.
    if (transfer.GetCachedReader().HasError())
        fault = "its stored data is truncated or damaged";
    else
        fault = FindRenderDataFault(image);
    if (!fault.empty())
    {
        // Logged before the old name is put back, so the message shows the name just read.
        // Everything else was read into the image, so the name is all that has to be restored.
        ErrorStringObject(FormatString("Sprite \"%s\" was not loaded: %s.", GetName(), fault.c_str()), GetInstanceID());
        SetName(previousName.c_str());
        return;
    }

    // Resizing the vertices can release memory that a batched draw is still reading, so the wait
    // comes before the first change. A refused load returns above without waiting.
    WaitForBatchFence();
    m_Rect = image.rect;
    m_Offset = image.offset;
    m_Border = image.border;
    m_PixelsToUnits = image.pixelsToUnits;
    m_Extrude = image.extrude;
    m_RD.texture = image.texture;
    m_RD.vertices.resize_uninitialized(image.vertices.size());
    for (size_t i = 0; i < image.vertices.size(); ++i)
        m_RD.vertices[i] = SpriteVertex{image.vertices[i].pos, image.vertices[i].uv};
    m_RD.indices = image.indices;
    m_RD.textureRect = image.textureRect;
    m_RD.textureRectOffset = image.textureRectOffset;
    m_RD.settingsRaw = image.settingsRaw;
    m_RD.uvTransform = image.uvTransform;
}

// The bodies of Transfer and its helpers are visible only in this source file, so code that
// instantiates them has to stand here, below their definitions.
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Sprite)

VANTU_IMPLEMENT_OBJECT_CLASS(Sprite, "Sprite")

VANTU_CORE_CLASS_REGISTRATION(Sprite)
{
    RegisterClassCallbacks(ClassID(Sprite), &Sprite::RegisterClassRecord, nullptr, nullptr, nullptr);
}
