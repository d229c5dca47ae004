/*
 * Turns a flare's elements into textured quads in camera space and draws them in one dynamic
 * vertex chunk. Render weakens the brightness by fog, reserves four vertices per element and lets
 * WriteVertices fill them. That step finds each element's atlas cell, places it on the line
 * through the screen centre and packs its colour. The half-texel inset of the atlas is computed on
 * first use and kept until the next load resets it.
 */
#include "Runtime/Renderers/Flare.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/ChannelVertexDeclaration.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Position, colour and first texture coordinate.
const uint32_t kFlareChannelMask =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. The clamp comes
// before the cast, since converting an out-of-range float to a byte is undefined.
uint8_t ToByte(float value)
{
    // Stored colours may hold NaN: it packs as 0.
    if (!(value > 0.0f))
        return 0;
    return uint8_t(std::min(value, 1.0f) * 255.0f + 0.5f);
}

// The sRGB decoding curve, with a straight piece near black and a plain power from 1 upwards. Both
// upper branches give 1 at v = 1.
float GammaToLinearChannel(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    return std::pow(v, 2.2f);
}

// The colour is cut to bytes first and converted afterwards, so the linear result derives from the
// clamped 8-bit value: 0.5 becomes 128, and 128 / 255 decodes to about 0.216, stored as 55. Alpha
// is coverage rather than light and skips the curve.
ColorRGBA32 PackColor(const ColorRGBAf& color, bool linear)
{
    ColorRGBA32 packed(ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a));
    if (!linear)
        return packed;
    return ColorRGBA32(ToByte(GammaToLinearChannel(packed.r / 255.0f)), ToByte(GammaToLinearChannel(packed.g / 255.0f)),
                       ToByte(GammaToLinearChannel(packed.b / 255.0f)), ToByte(packed.a / 255.0f));
}
}  // namespace

float FlareBrightnessToGamma(float b)
{
    if (b <= 0.0f)
        return 0.0f;
    if (b <= 0.0031308f)
        return 12.92f * b;
    if (b < 1.0f)
        return 1.055f * std::pow(b, 0.41666f) - 0.055f;
    // Values above 1 are not clamped, so a very bright flare keeps growing: 4 gives about 1.88.
    return std::pow(b, 0.45454547f);
}

// Images are numbered along a row first and then to the next higher v. The inset pulls the edges
// inwards so that filtering does not pick up texels of the neighbouring cell. An index past the
// last cell is not clamped in any layout.
FlareCellRect GetFlareCellRect(int layout, int32_t image, float hu, float hv)
{
    // Wide enough that no stored index overflows on the way.
    const int64_t i = image;
    if (layout == kFlareLayoutLargeAndFourSmall)
    {
        if (i == 0)
            return {hu, 1.0f - hu, hv, 0.5f - hv};
        // The small images start at index 1, two to a row. Image 4 gives j = 3, c = 1, r = 1,
        // which is u 0.5 to 1 and v 0.75 to 1 before the inset.
        const int64_t j = i - 1, c = j & 1, r = j >> 1;
        return {0.5f * float(c) + hu, 0.5f * float(c + 1) - hu, 0.5f + 0.25f * float(r) + hv,
                0.5f + 0.25f * float(r + 1) - hv};
    }
    if (layout == kFlareLayoutLargeTwoMediumEightSmall)
    {
        // The first three cells are inset on their upper edges only.
        if (i == 0)
            return {0.0f, 1.0f - hu, 0.0f, 0.5f - hv};
        if (i == 1)
            return {0.0f, 0.5f - hu, 0.5f, 0.75f - hv};
        if (i == 2)
            return {0.0f, 0.5f - hu, 0.75f, 1.0f - hv};
        // Eight cells of a quarter by an eighth fill the upper right quarter. Image 10 gives j =
        // 7, c = 1, r = 3: u 0.75 to 1, v 0.875 to 1.
        const int64_t j = i - 3, c = j & 1, r = j >> 1;
        return {0.5f + 0.25f * float(c) + hu, 0.5f + 0.25f * float(c + 1) - hu, 0.5f + 0.125f * float(r) + hv,
                0.5f + 0.125f * float(r + 1) - hv};
    }
    // A layout below 2 other than the two above would make no grid: one cell.
    const int64_t n = std::max<int64_t>(int64_t(layout) - 1, 1);
    // With layout 4 the grid is 3 x 3, and image 5 falls into column 2 of row 1: u 2/3 to 1, v 1/3
    // to 2/3.
    const int64_t c = i % n, r = i / n;
    const float size = 1.0f / float(n);
    return {float(c) * size + hu, float(c + 1) * size - hu, float(r) * size + hv, float(r + 1) * size - hv};
}

template <class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ImageIndex, "m_ImageIndex", 0x800);
    transfer.Transfer(m_Position, "m_Position", 0x800);
    transfer.Transfer(m_Size, "m_Size", 0x800);
    ColorRGBAfField color{m_Color};
    transfer.Transfer(color, "m_Color", 0x800);
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    // The four flags close the record at 4 + 4 + 4 + 16 + 4 = 32 bytes, the figure kMinStoredBytes
    // relies on; a change to the fields has to be carried over there.
    transfer.Transfer(m_Fade, "m_Fade");
}

Flare::Flare(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

template <class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    // The named-object part written out here: its body is compiled with the
    // object transfers, not where derived classes could instantiate it.
    transfer.Transfer(m_Name, "m_Name");
    // The name can have any length, so the stream is brought back to a boundary before the
    // fixed-size fields.
    transfer.Align();
    transfer.Transfer(m_FlareTexture, "m_FlareTexture", 0x800);
    transfer.Transfer(m_TextureLayout, "m_TextureLayout", 0x800);
    transfer.Transfer(m_Elements, "m_Elements", 0x800);
    transfer.Transfer(m_UseFog, "m_UseFog");
}

void Flare::Reset()
{
    Super::Reset();
    m_Elements.resize(1);
    m_Elements[0] = FlareElement();
    m_UseFog = true;
    m_TextureLayout = 0;
}

void Flare::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // The load may have brought another texture, so the cached inset is dropped and the next
    // WriteVertices measures again.
    m_HalfTexelWidth = m_HalfTexelHeight = -1.0f;
}

void Flare::UpdateHalfTexel()
{
    if (m_HalfTexelWidth != -1.0f)
        return;
    // A missing texture stores 0, which counts as computed and gives no inset. A texel size of
    // 1/512 gives 1/1024. The absolute value keeps the inset pointing inwards when the vertical
    // texel size is negative.
    const Texture* texture = m_FlareTexture;
    m_HalfTexelWidth = texture != nullptr ? 0.5f * texture->GetTexelSizeX() : 0.0f;
    m_HalfTexelHeight = texture != nullptr ? 0.5f * std::abs(texture->GetTexelSizeY()) : 0.0f;
}

// The output must have room for four vertices per element; nothing here checks it.
void Flare::WriteVertices(const Vector3f& position, const ColorRGBAf& source, float b, bool linear, FlareVertex* out)
{
    UpdateHalfTexel();
    const float x = position.x, y = position.y, z = position.z;
    // (dx, dy) is the unit direction from the screen centre to the flare. A flare almost exactly
    // at the centre has no usable direction, so the x axis stands in and the division by zero is
    // avoided.
    float dx = 1.0f, dy = 0.0f;
    const float lengthSquared = x * x + y * y;
    if (lengthSquared > 0.00001f)
    {
        const float length = std::sqrt(lengthSquared);
        dx = x / length;
        dy = y / length;
    }
    const float g = FlareBrightnessToGamma(b);
    for (const FlareElement& element : m_Elements)
    {
        const FlareCellRect cell =
            GetFlareCellRect(m_TextureLayout, int32_t(element.m_ImageIndex), m_HalfTexelWidth, m_HalfTexelHeight);
        // Scaling by depth cancels the perspective division, so an element keeps its screen size
        // at any distance. For a negative z, h is negative too and cx - ex is the right-hand edge,
        // which is why that corner takes uMax.
        const float h = element.m_Size * z * (element.m_Zoom ? b * 0.01f : 0.01f);
        // The four corners are the offset (ex, ey) turned in quarter steps. Unrotated, both parts
        // are h and form an upright square. Rotated, one corner points along the line to the
        // flare, and 1.4, about the square root of 2, keeps the half diagonal of that square.
        const float ex = element.m_Rotate ? 1.4f * h * dx : h;
        const float ey = element.m_Rotate ? 1.4f * h * dy : h;
        const float p = element.m_Position;
        // Position 0 leaves the quad on the flare, 1 puts it at the centre and 2 mirrors it to the
        // opposite side.
        const float cx = (1.0f - p) * x, cy = (1.0f - p) * y;
        ColorRGBAf c;
        if (element.m_UseLightColor)
        {
            c = ColorRGBAf(element.m_Color.r * source.r, element.m_Color.g * source.g, element.m_Color.b * source.b,
                           element.m_Color.a * source.a);
            if (element.m_Fade)
                c = ColorRGBAf(c.r * g, c.g * g, c.b * g, c.a * g);
        }
        else
            c = ColorRGBAf(element.m_Color.r * g, element.m_Color.g * g, element.m_Color.b * g, element.m_Color.a * g);
        const ColorRGBA32 packed = PackColor(c, linear);
        *out++ = {cx - ex, cy - ey, z, packed, cell.uMax, 1.0f - cell.vMin};
        *out++ = {cx + ey, cy - ex, z, packed, cell.uMin, 1.0f - cell.vMin};
        *out++ = {cx + ex, cy + ey, z, packed, cell.uMin, 1.0f - cell.vMax};
        *out++ = {cx - ey, cy + ex, z, packed, cell.uMax, 1.0f - cell.vMax};
    }
}

void Flare::Render(const Vector3f& position, const ColorRGBAf& sourceColor, const ChannelAssigns& channels,
                   float brightness)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    float b = brightness;
    if (m_UseFog)
    {
        const RenderSettings* settings = GetRenderSettingsIfExists();
        // Fog takes away brightness in proportion: a factor of 0.25 leaves three quarters. Without
        // render settings there is no fog.
        b *= 1.0f - (settings != nullptr ? settings->CalcFogFactor(position.z) : 0.0f);
    }
    const uint32_t vertexCount = uint32_t(m_Elements.size() * 4);
    DynamicVBO& vbo = device->GetDynamicVBO();
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    if (vertexCount == 0 || !vbo.GetChunk(sizeof(FlareVertex), vertexCount, 0, kPrimitiveQuads, &vertices, &indices) ||
        vertices == nullptr)
        return;
    WriteVertices(position, sourceColor, b, GetShaderColorSpace() == 1, static_cast<FlareVertex*>(vertices));
    // The chunk is released with the count actually written, and only then drawn; the vertex
    // pointer must not be used after this.
    vbo.ReleaseChunk(vertexCount, 0);
    // One declaration serves all flares because they share the same vertex channels.
    static ChannelVertexDeclaration s_Declaration(kFlareChannelMask);
    VertexDeclaration* declaration = nullptr;
    IChannelVertexFormats* formats = GetModuleInterface<IChannelVertexFormats>();
    if (MeshVertexFormat* format = s_Declaration.Get(); format != nullptr && formats != nullptr)
        declaration = formats->GetVertexDeclaration(format, channels.channelMask);
    vbo.DrawChunk(channels, declaration);
}

VANTU_INSTANTIATE_TRANSFER(Flare)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Flare)

VANTU_IMPLEMENT_OBJECT_CLASS(Flare, "Flare")

VANTU_CORE_CLASS_REGISTRATION(Flare)
{
    RegisterClassCallbacks(ClassID(Flare), &Flare::RegisterClassRecord, nullptr, nullptr, nullptr);
}
