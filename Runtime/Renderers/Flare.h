#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

class Texture;

// One image of a flare: a cell of the atlas drawn as a screen-facing quad
// on the line from the flare (position 0) through the screen centre (1).
struct FlareElement
{
    uint32_t m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 0.5f;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;

    // A stored count is checked against what the remaining bytes can hold.
    static constexpr uint64_t kMinStoredBytes = 32;
    static const char* GetTypeString() { return "FlareElement"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(FlareElement) == 32, "flare elements are 32 bytes with no gaps");

// How the atlas is cut into cells.
enum FlareTextureLayout
{
    // One large image below, four small ones in a 2 x 2 grid above.
    kFlareLayoutLargeAndFourSmall = 0,
    // One large, two medium and eight small images.
    kFlareLayoutLargeTwoMediumEightSmall = 1,
    // From 2 on: a grid of (layout - 1) x (layout - 1) cells.
    kFlareLayoutOneImage = 2,
    kFlareLayoutTwoByTwo = 3,
    kFlareLayoutThreeByThree = 4,
    kFlareLayoutFourByFour = 5,
};

// Texture coordinates of a cell: u in [uMin, uMax], v in [vMin, vMax].
struct FlareCellRect
{
    float uMin, uMax, vMin, vMax;
};
// The cell of the image in the layout, inset by the half texel.
FlareCellRect GetFlareCellRect(int layout, int32_t imageIndex, float halfTexelU, float halfTexelV);

// The vertex of a flare quad: camera-space position, colour bytes, texture
// coordinate.
struct FlareVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "flare vertices are 24 bytes");

// A lens-flare look: an atlas, how it is cut into cells, and the elements
// drawn for one flare occurrence.
class Flare : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Flare, NamedObject, Flare)

public:
    Flare(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void OnAfterLoad(int mode) override;

    // Draws every element for a flare at the camera-space position with the
    // pass already set (view identity, the camera's projection).
    void Render(const Vector3f& position, const ColorRGBAf& sourceColor, const ChannelAssigns& channels,
                float brightness);
    // The quads of Render into vertices (4 per element); the brightness
    // after fog, with the atlas's half-texel inset.
    void WriteVertices(const Vector3f& position, const ColorRGBAf& sourceColor, float brightness, bool linearColorSpace,
                       FlareVertex* vertices);

    std::vector<FlareElement>& GetElements() { return m_Elements; }
    const std::vector<FlareElement>& GetElements() const { return m_Elements; }
    PPtr<Texture> GetTexture() const { return m_FlareTexture; }
    void SetTexture(const PPtr<Texture>& texture) { m_FlareTexture = texture; }
    int GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int layout) { m_TextureLayout = layout; }
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool fog) { m_UseFog = fog; }

private:
    // Half a texel of the atlas, -1 until the next draw computes it.
    void UpdateHalfTexel();

    std::vector<FlareElement> m_Elements;
    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout = 0;
    bool m_UseFog = true;
    float m_HalfTexelWidth = -1.0f;
    float m_HalfTexelHeight = -1.0f;
};

// The brightness as the flare's colours use it: the linear-to-gamma curve.
float FlareBrightnessToGamma(float brightness);
