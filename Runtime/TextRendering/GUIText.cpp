/*
 * Turns a string, a font and layout settings into a mesh drawn under an orthographic projection,
 * and works out the matching screen rectangle. Draw and GetScreenRect take the same path:
 * GetFontAndMaterial settles what to draw with, GetEntry fetches the laid-out text and its
 * offsets, and the transform places the block. Their placement formulas mirror each other, so a
 * change to one has to be made in the other for hit tests to agree with the picture. The setters
 * here just store a value; layout is looked up when a draw or a query asks for it.
 */
#include "Runtime/TextRendering/GUIText.h"

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontFaces.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"

namespace
{
bool g_DefaultMaterialChecked = false;
}

GUIText::GUIText(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Anchor(0),
      m_Alignment(0),
      m_PixelOffset(0.0f, 0.0f),
      m_LineSpacing(1.0f),
      m_TabSize(4.0f),
      m_FontSize(0),
      m_FontStyle(0),
      m_Color(255, 255, 255, 255),
      m_PixelCorrect(true),
      m_RichText(true)
{
}

// Beyond what the base class does, this puts back the layout fields alone; text, font, material,
// font size, style, colour and the rich text flag are not assigned here.
void GUIText::Reset()
{
    Super::Reset();
    m_PixelCorrect = true;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

template <class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // The calls from here on fix the order of the fields in the serialized data, so moving one
    // changes the layout that stored objects are read with.
    transfer.Transfer(m_Text, "m_Text", 2048);
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor", 2048);
    transfer.Transfer(m_Alignment, "m_Alignment", 2048);
    Vector2fField pixelOffset{m_PixelOffset};
    transfer.Transfer(pixelOffset, "m_PixelOffset", 0x200000);
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
    // The two flags above are single bytes, so the stream is brought back to its alignment before
    // whatever follows.
    transfer.Align();
}

void GUIText::SetFont(Font* font)
{
    m_Font = font;
}

void GUIText::SetMaterial(Vantu::Material* material)
{
    m_Material = material;
}

// The component's own material wins, then the font's, then the built-in font's. On success the
// caller may get a mix of sources.
bool GUIText::GetFontAndMaterial(Font*& font, Vantu::Material*& material)
{
    font = m_Font;
    material = m_Material;
    if (font != nullptr && material == nullptr)
        material = font->GetMaterial();
    // Also reached when a font is set but neither it nor the component has a material; that font
    // is then kept and just the material is borrowed from the built-in one.
    if (font == nullptr || material == nullptr)
    {
        Font* builtin = GetProvidedBuiltinFont();
        if (builtin == nullptr)
        {
            LogString("Couldn't load default font!");
            return false;
        }
        if (!g_DefaultMaterialChecked)
        {
            g_DefaultMaterialChecked = true;
            if (builtin->GetMaterial() == nullptr)
            {
                LogString("Couldn't load default font material!");
                return false;
            }
        }
        if (font == nullptr)
            font = builtin;
        if (material == nullptr)
            material = builtin->GetMaterial();
    }
    return true;
}

// Looks the text up with the current settings on each call, so a changed setting needs no
// invalidation here. Draw places the mesh with alignedX, while GetScreenRect measures from
// offset.x, which stays free of the alignment shift. Null means there is no entry, and the outputs
// are then untouched.
TextMeshGenerator* GUIText::GetEntry(Font* font, Vector2f& offset, float& alignedX)
{
    std::basic_string<uint16_t> text;
    TextToUTF16(m_Text, text);
    TextMeshGenerator* entry =
        TextMeshGenerator::Get(text.data(), int32_t(text.size()), font, m_Anchor, m_Alignment, m_RichText,
                               m_PixelCorrect, m_Color, m_FontSize, 0.0f, m_TabSize, m_LineSpacing, m_FontStyle);
    if (entry == nullptr)
        return nullptr;
    const float w = entry->GetBounds().width, h = entry->GetBounds().height;
    offset = TextAnchorPoint(*entry, Rectf{0.0f, 0.0f, -w, 2.0f * h});
    alignedX = offset.x;
    // Alignment 1 shifts by half the width and 2 by all of it. In pixel-correct mode the half is
    // rounded to keep glyphs on whole pixels: a width of 101 gives floor(50.5 + 0.5) = 51.
    if (m_Alignment == 1)
        alignedX += m_PixelCorrect ? std::floor(w / 2.0f + 0.5f) : w / 2.0f;
    else if (m_Alignment == 2)
        alignedX += w;
    return entry;
}

namespace
{
// The device's matrices, put back however the draw ends.
class SavedDeviceMatrices
{
public:
    // Copies the values instead of keeping the pointers, so that setting new matrices later cannot
    // alter what is saved.
    explicit SavedDeviceMatrices(GfxDevice& device) : m_Device(device)
    {
        std::memcpy(m_World, device.GetWorldMatrix(), sizeof(m_World));
        std::memcpy(m_View, device.GetViewMatrix(), sizeof(m_View));
        std::memcpy(m_Projection, device.GetProjectionMatrix(), sizeof(m_Projection));
    }
    ~SavedDeviceMatrices()
    {
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
    }
    // A copy would restore the matrices a second time when it went out of scope, perhaps in the
    // middle of another draw.
    SavedDeviceMatrices(const SavedDeviceMatrices&) = delete;
    SavedDeviceMatrices& operator=(const SavedDeviceMatrices&) = delete;

private:
    GfxDevice& m_Device;
    float m_World[16], m_View[16], m_Projection[16];
};

Matrix4x4f Translation(const Vector3f& v)
{
    Matrix4x4f m;
    m.SetTranslate(v);
    return m;
}

Matrix4x4f Scaling(const Vector3f& v)
{
    Matrix4x4f m;
    m.SetScale(v);
    return m;
}
}  // namespace

void GUIText::Draw(const Rectf& camera)
{
    Font* font = nullptr;
    Vantu::Material* material = nullptr;
    if (m_Text.empty() || !GetFontAndMaterial(font, material))
        return;
    Vector2f o;
    float alignedX = 0.0f;
    TextMeshGenerator* entry = GetEntry(font, o, alignedX);
    Mesh* mesh = entry != nullptr ? entry->GetMesh() : nullptr;
    GfxDevice* device = GetGfxDevice();
    if (mesh == nullptr || mesh->GetTotalIndexCount() == 0 || device == nullptr)
        return;
    // Has to be built before the first matrix is set below, and must live until the last pass is
    // drawn. The early returns above come before any device state is touched.
    SavedDeviceMatrices saved(*device);
    Transform* transform = GetGameObject() != nullptr ? GetGameObject()->GetTransform() : nullptr;
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f projection, identity, world;
    identity.SetIdentity();
    if (m_PixelCorrect)
    {
        // One unit is one pixel here. Only the rectangle's width and height are read, not its
        // corner.
        projection.SetOrtho(0.0f, camera.width, 0.0f, camera.height, -1.0f, 100.0f);
        // Rounds to a whole pixel after adding the offset: position 0.5 in a width of 801 with
        // offset 0 gives floor(400.5 + 0.5) = 401.
        const float X = std::floor(p.x * camera.width + m_PixelOffset.x + 0.5f);
        const float Y = std::floor(p.y * camera.height + m_PixelOffset.y + 0.5f);
        world = Translation(Vector3f(X, Y, 0.0f));
        // The mesh's y runs opposite to the screen's, hence the mirroring. The rightmost factor
        // acts first, so a vertex at (x, y) lands at (X + alignedX + x, Y + o.y - y).
        world.MultiplyInPlace(Scaling(Vector3f(1.0f, -1.0f, 1.0f)));
        world.MultiplyInPlace(Translation(Vector3f(alignedX, -o.y, 0.0f)));
    }
    else
    {
        // The whole target is one unit wide and high, so the text scales with it; the pixel offset
        // plays no part in this mode.
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
        const float k = s.x * font->GetPixelScale() * 0.05f;
        // The minus sign does the vertical flip that the pixel-correct branch makes with its
        // scaling by -1.
        const float l = s.y * font->GetPixelScale() * -0.05f;
        // The offsets are in mesh units, so they are multiplied by k and l before being added to
        // the normalised position.
        world = Translation(Vector3f(p.x + alignedX * k, p.y - o.y * l, 0.0f));
        world.MultiplyInPlace(Scaling(Vector3f(k, l, 1.0f)));
    }
    device->SetProjectionMatrix(projection.GetPtr());
    device->SetViewMatrix(identity.GetPtr());
    device->SetWorldMatrix(world.GetPtr());
    const uint32_t channels =
        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        const ChannelAssigns* bindings = material->SetPass(pass, GetShaderGlobalState());
        // A pass that yields no channel bindings is skipped and the remaining ones are still
        // drawn.
        if (bindings != nullptr)
            DrawMeshThroughDynamicVBO(*bindings, mesh, channels);
    }
}

// Empty text, or a failure to get a font or a layout, gives a zero rectangle. Positions are scaled
// by the window's size here, whereas Draw uses the rectangle it is handed.
Rectf GUIText::GetScreenRect()
{
    Font* font = nullptr;
    Vantu::Material* material = nullptr;
    if (m_Text.empty() || !GetFontAndMaterial(font, material))
        return Rectf{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f o;
    float alignedX = 0.0f;
    TextMeshGenerator* entry = GetEntry(font, o, alignedX);
    if (entry == nullptr)
        return Rectf{0.0f, 0.0f, 0.0f, 0.0f};
    const float w = entry->GetBounds().width, h = entry->GetBounds().height;
    const Rectf& window = GetRenderManager().GetWindowRect();
    const float W = window.width, H = window.height;
    Transform* transform = GetGameObject() != nullptr ? GetGameObject()->GetTransform() : nullptr;
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    Rectf result;
    if (m_PixelCorrect)
    {
        const float X = std::floor(W * p.x + m_PixelOffset.x + 0.5f);
        const float Y = std::floor(H * p.y + m_PixelOffset.y + 0.5f);
        // The block hangs down from its top edge, so the height starts out negative and is turned
        // round at the end.
        result = Rectf{o.x + X, o.y + Y, w, -h};
    }
    else
    {
        const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
        const float k = s.x * font->GetPixelScale() * 0.05f;
        const float l = s.y * font->GetPixelScale() * -0.05f;
        // The same k and l as in Draw, then multiplied by the window's size to turn fractions into
        // pixels.
        result = Rectf{(p.x + o.x * k) * W, (p.y - o.y * l) * H, w * k * W, h * l * H};
    }
    if (result.height < 0.0f)
    {
        // Moves the origin to the lower edge: y = 100 with height -20 becomes y = 80 with height
        // 20. In the scaled mode a negative y scale already gives a positive height and skips
        // this.
        result.y += result.height;
        result.height = -result.height;
    }
    return result;
}

VANTU_INSTANTIATE_TRANSFER(GUIText)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(GUIText)

VANTU_IMPLEMENT_OBJECT_CLASS(GUIText, "GUIText")
