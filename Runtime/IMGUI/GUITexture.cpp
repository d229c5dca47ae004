/*
 * Draws one texture as a nine-slice rectangle in a camera's viewport. Draw compares the texture
 * with the size and mip limit that RebuildMaterial remembered, binds it to the material, sets up a
 * pixel projection and draws the mesh BuildMesh makes from GetScreenRect's rectangle. The setters
 * just store values, so a change shows at the next Draw. The remembered size and limit are not
 * serialized; OnAfterLoad derives them again.
 */
#include "Runtime/IMGUI/GUITexture.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/StoredRect.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/DrawGUITexture.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Clamps first, as a larger value would not fit the byte; the added 0.5 makes the cast round to
// nearest. 0.5 gives 127.5 + 0.5 = 128, and 1.7 gives 255.
uint8_t ColorByte(float channel)
{
    return (uint8_t)(std::min(std::max(channel, 0.0f), 1.0f) * 255.0f + 0.5f);
}

// A texture without mip maps reports 0 whatever the global limit is, so changing that limit does
// not make Draw rebuild for it.
int MipLimitOf(const Texture& texture)
{
    return texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
}
}  // namespace

GUITexture::GUITexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Color(0.5f, 0.5f, 0.5f, 0.5f),
      m_PixelInset{0.0f, 0.0f, 0.0f, 0.0f},
      m_LeftBorder(0),
      m_RightBorder(0),
      m_TopBorder(0),
      m_BottomBorder(0),
      m_BuiltWidth(-1),
      m_BuiltHeight(-1),
      m_BuiltMipLimit(-1)
{
}

void GUITexture::Reset()
{
    Super::Reset();
    m_Texture = nullptr;
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf{0.0f, 0.0f, 0.0f, 0.0f};
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

void GUITexture::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    RebuildMaterial();
}

template <class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture", 2048);
    ColorRGBAfField color{m_Color};
    transfer.Transfer(color, "m_Color", 2048);
    StoredRect inset{m_PixelInset};
    transfer.Transfer(inset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
    transfer.Align();
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture;
}

// Needs no rebuild of its own: the next Draw compares the sizes and binds the current texture.
void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = texture;
}

void GUITexture::SetBorders(int left, int right, int top, int bottom)
{
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

void GUITexture::RebuildMaterial()
{
    Texture* texture = m_Texture;
    m_BuiltWidth = texture != nullptr ? texture->GetDataWidth() : -1;
    m_BuiltHeight = texture != nullptr ? texture->GetDataHeight() : -1;
    m_BuiltMipLimit = texture != nullptr ? MipLimitOf(*texture) : -1;
    GetGUITextureMaterial();
}

// In pixels from the camera's own corner: camera.x and camera.y are left out, and Draw's
// projection starts at 0, 0 to match. Position and scale are fractions of the camera's size; the
// inset's width and height add to the scaled size. For a 640 x 480 camera, position 0.5, 0.5,
// scale 0 and inset -32, -32, 64, 64 the result is 288, 208, 64, 64.
Rectf GUITexture::GetScreenRect(const Rectf& camera) const
{
    Vantu::GameObject* gameObject = GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    const Rectf& inset = m_PixelInset;
    const float left = camera.width * (position.x - scale.x * 0.5f) + inset.x;
    const float bottom = camera.height * (position.y - scale.y * 0.5f) + inset.y;
    const float right = camera.width * (position.x + scale.x * 0.5f) + inset.x + inset.width;
    const float top = camera.height * (position.y + scale.y * 0.5f) + inset.y + inset.height;
    return Rectf{left, bottom, right - left, top - bottom};
}

// Rounds the four edges, not the size, so rectangles sharing an edge meet on the same pixel. The
// 16 vertices form a 4 x 4 grid, the 54 indices its 9 cells of two triangles.
void GUITexture::BuildMesh(const Rectf& r, Texture& texture, GUITextureVertex vertices[16], uint16_t indices[54]) const
{
    const ColorRGBA32 color(ColorByte(m_Color.r), ColorByte(m_Color.g), ColorByte(m_Color.b), ColorByte(m_Color.a));
    // Rows go upwards from the bottom edge, the bottom border first.
    BuildGUINineSlice((float)GUINearestPixel(r.x), (float)GUINearestPixel(r.x + r.width), (float)GUINearestPixel(r.y),
                      (float)GUINearestPixel(r.y + r.height), Rectf{0.0f, 0.0f, 1.0f, 1.0f},
                      (float)texture.GetDataWidth(), (float)texture.GetDataHeight(), m_LeftBorder, m_RightBorder,
                      m_BottomBorder, m_TopBorder, color, vertices, indices);
}

void GUITexture::Draw(const Rectf& camera)
{
    Texture* texture = m_Texture;
    GfxDevice* device = GetGfxDevice();
    if (texture == nullptr || device == nullptr)
        return;
    if (texture->GetDataWidth() != m_BuiltWidth || texture->GetDataHeight() != m_BuiltHeight ||
        MipLimitOf(*texture) != m_BuiltMipLimit)
        RebuildMaterial();
    Vantu::Material* material = GetGUITextureMaterial();
    if (material == nullptr)
        return;
    // Bound at every draw, which also covers a new texture of the same size, for which no rebuild
    // runs.
    SetGUITextureOfMaterial(*material, *texture);

    SavedDeviceMatrices saved(*device);
    SetupPixelOrthoProjection(Rectf{0.0f, 0.0f, camera.width, camera.height}, *device, true, false);
    Matrix4x4f identity;
    identity.SetIdentity();
    // The vertices are already in pixels, with the transform worked in by GetScreenRect; a world
    // matrix would move them a second time.
    device->SetWorldMatrix(identity.GetPtr());
    GUITextureVertex vertices[16];
    uint16_t indices[54];
    BuildMesh(GetScreenRect(camera), *texture, vertices, indices);
    DrawGUITextureVertices(vertices, 16, indices, 54, *material);
}

VANTU_INSTANTIATE_TRANSFER(GUITexture)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(GUITexture)

VANTU_IMPLEMENT_OBJECT_CLASS(GUITexture, "GUITexture")

VANTU_CORE_CLASS_REGISTRATION(GUITexture)
{
    RegisterClassCallbacks(ClassID(GUITexture), &GUITexture::RegisterClassRecord, nullptr, nullptr, nullptr);
}
