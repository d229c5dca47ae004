/*
 * Builds the engine's small built-in textures in code, publishes them as shader defaults and
 * answers lookups for them. Startup clears the shared state and registers a module; the textures
 * are made later by CreateBuiltinTextures, once a graphics device exists. Builders allocate a
 * texture object, run a per-texel callback over its memory and upload it. s_State keeps instance
 * IDs rather than pointers, so getters look the object up on every call and give null or 0 when it
 * is not there. Property binding goes through the same lookup and therefore has to come after
 * creation.
 */
#include "Runtime/Graphics/BuiltinTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Startup/IBuiltinTextures.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

// Runs the three steps an object needs before use: produce it, reset it to default values, then
// the after-load call. The static_cast relies on T::kClassID naming exactly the class T.
template <class T>
T* CreateObjectFromCode(MemLabelIdentifier label, int awakeMode)
{
    T* object = static_cast<T*>(Object::Produce(T::kClassID, 0, label, kCreateObjectDefault));
    object->Reset();
    object->OnAfterLoad(awakeMode);
    return object;
}
// The template body lives in this .cpp, so other files can link only against the types
// instantiated here. A new texture type needs its own line.
template Texture2D* CreateObjectFromCode<Texture2D>(MemLabelIdentifier, int);
template Texture3D* CreateObjectFromCode<Texture3D>(MemLabelIdentifier, int);
template Cubemap* CreateObjectFromCode<Cubemap>(MemLabelIdentifier, int);

namespace
{
// Hidden and never saved.
constexpr int kBuiltinHideFlags = 61;
constexpr int kLinear = 0;
constexpr int kSRGB = 1;

// Indexes both kBuiltinNames and BuiltinState::instanceIDs, so a new entry goes before
// kBuiltinCount and needs its name at the same position in the name table.
enum BuiltinIndex
{
    kNormalMap,
    kWhite,
    kBlack,
    kRandomRotation,
    kRed,
    kGrey,
    kGrayscaleRamp,
    kHalo,
    kAttenuation,
    kBlackCube,
    kDefault2D,
    kDefault3D,
    kDefaultCube,
    kDitherMask2D,
    kDitherMask3D,
    kNHxRoughness,
    kBuiltinCount
};

// In BuiltinIndex order. A name left out at the end would still compile but leave a null pointer,
// which the strcmp in GetBuiltinTextureInstanceID would then read.
const char* const kBuiltinNames[kBuiltinCount] = {
    "VantuNormalMap",   "VantuWhite",        "VantuBlack",         "VantuRandomRotation",
    "VantuRed",         "VantuGrey",         "VantuGrayscaleRamp", "VantuHalo",
    "VantuAttenuation", "VantuBlackCube",    "VantuDefault2D",     "VantuDefault3D",
    "VantuDefaultCube", "VantuDitherMask2D", "VantuDitherMask3D",  "VantuNHxRoughness"};

// All zero means nothing has been built: an ID of 0 stands for no texture throughout this code.
struct BuiltinState
{
    int instanceIDs[kBuiltinCount];
    // Indexed by texture dimension: 2 is 2D, 3 is 3D, 4 is cube, and 5 repeats the 2D one. Slots 0
    // and 1 stay 0.
    TextureID defaultIDs[6];
    // The engine's xorshift generator seeded with 0.
    uint32_t random[4];
    // Set once creation starts, which turns later CreateBuiltinTextures calls into no-ops until
    // ResetState clears it.
    bool created;
};
BuiltinState s_State;

// Forgets the IDs and rewinds the generator, but destroys no texture. Each random word is the
// previous one times 1812433253 plus 1, modulo 2^32: 0 gives 1, 1 gives 1812433254, and that gives
// 1900727103.
void ResetState()
{
    std::memset(&s_State, 0, sizeof(s_State));
    s_State.random[0] = 0;
    s_State.random[1] = 1;
    s_State.random[2] = 1812433254u;
    s_State.random[3] = 1900727103u;
}

// Moves the four-word state down by one and mixes a new last word from the old first and last
// ones. From the seed state t is 0, so the first result is 1900727103 ^ (1900727103 >> 19) =
// 1900725526.
uint32_t NextRandom()
{
    uint32_t* r = s_State.random;
    const uint32_t t = r[0] ^ (r[0] << 11);
    r[0] = r[1];
    r[1] = r[2];
    r[2] = r[3];
    // The r[3] on the right is still the old last word, which r[2] now holds too; t had to be
    // taken before the shift overwrote r[0].
    r[3] = r[3] ^ (r[3] >> 19) ^ t ^ (t >> 8);
    return r[3];
}

// Clamps to 0..1 and rounds to the nearest step, halves upward: 0.5 becomes 127.5 + 0.5 = 128.
// Without the clamp, a value past 1 would not fit the byte.
uint8_t EncodeByte(float v)
{
    return uint8_t(std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f));
}
// The same rounding over 65535 steps: 0.5 becomes 32768.
uint16_t EncodeShort(float v)
{
    return uint16_t(std::floor(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f));
}

// Gives null both when the ID finds no object and when the object is of another class; the class
// check is what makes the static_cast valid. T may be a base class, as in the property binding,
// which asks for Texture.
template <class T>
T* FindBuiltin(int index)
{
    Object* object = Object::IDToPointer(s_State.instanceIDs[index]);
    return object != nullptr && object->IsDerivedFromClassID(T::kClassID) ? static_cast<T*>(object) : nullptr;
}

// Pixel callbacks.
void SetColour(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}
// A flat normal: 127 decodes to 127 / 255 * 2 - 1, about -0.004, so x and y are nearly zero while
// blue is full. Red and alpha are equal, so x reads the same from either channel.
void NormalMapPixel(Texture2D*, uint8_t* p, int, int, int, int)
{
    SetColour(p, 127, 127, 255, 127);
}
void WhitePixel(Texture2D*, uint8_t* p, int, int, int, int)
{
    SetColour(p, 255, 255, 255, 255);
}
void BlackPixel(Texture2D*, uint8_t* p, int, int, int, int)
{
    SetColour(p, 0, 0, 0, 0);
}
void RedPixel(Texture2D*, uint8_t* p, int, int, int, int)
{
    SetColour(p, 255, 0, 0, 0);
}
// 127 here, while the per-dimension default textures use 128; the two greys are separate values.
void GreyPixel(Texture2D*, uint8_t* p, int, int, int, int)
{
    SetColour(p, 127, 127, 127, 127);
}
void MidGreyPixel(Texture2D*, uint8_t* p, int, int, int, int)
{
    SetColour(p, 128, 128, 128, 128);
}
// The column number is the grey level, so a width of 256 covers 0 to 255 exactly once; a wider
// texture would wrap back to 0.
void RampPixel(Texture2D*, uint8_t* p, int x, int, int, int)
{
    const uint8_t v = uint8_t(x);
    SetColour(p, v, v, v, v);
}
// Stores a 2x2 rotation matrix (c, -s, s, c), each value moved from -1..1 to 0..1. The low 23
// random bits give the angle. The first texel after a reset has 4900118, about 0.584 of a turn, so
// c is about -0.863 and s about -0.504, which gives the bytes 17, 192, 63, 17. Each call advances
// the shared generator, so the pattern depends on the order in which texels are visited.
void RandomRotationPixel(Texture2D*, uint8_t* p, int, int, int, int)
{
    const uint32_t w = NextRandom();
    const float angle = float(w & 0x7FFFFF) * 1.192093e-7f * 6.2831855f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    SetColour(p, EncodeByte(c * 0.5f + 0.5f), EncodeByte(-s * 0.5f + 0.5f), EncodeByte(s * 0.5f + 0.5f),
              EncodeByte(c * 0.5f + 0.5f));
}
// Falls off with the squared distance from the centre and is 0 outside the circle. At 64x64 the
// texel (32, 32) gives 255, (48, 32) has g = 0.25 and gives 191, and (0, 32) gives 0. Width and
// height must be at least 2, or the half sizes used as divisors are 0. Writes a single byte, so
// the format must be a one-byte one.
void HaloPixel(Texture2D*, uint8_t* p, int x, int y, int width, int height)
{
    const int hx = width >> 1;
    const int hy = height >> 1;
    const float fx = float(x - hx) / float(hx);
    const float fy = float(y - hy) / float(hy);
    const float g = fx * fx + fy * fy;
    p[0] = g > 1.0f ? 0 : uint8_t((1.0f - g) * 255.0f + 0.5f);
}
void Attenuation8Pixel(Texture2D*, uint8_t* p, int x, int, int, int)
{
    p[0] = EncodeByte(BuiltinAttenuationValue(x));
}
void Attenuation16Pixel(Texture2D*, uint16_t* p, int x, int, int, int)
{
    p[0] = EncodeShort(BuiltinAttenuationValue(x));
}
void Roughness8Pixel(Texture2D*, uint8_t* p, int x, int y, int width, int height)
{
    p[0] = EncodeByte(BuiltinNHxRoughnessValue(x, y, width, height));
}
void Roughness16Pixel(Texture2D*, uint16_t* p, int x, int y, int width, int height)
{
    p[0] = EncodeShort(BuiltinNHxRoughnessValue(x, y, width, height));
}
void BlackCubePixel(uint8_t* p, float, float, float)
{
    SetColour(p, 0, 0, 0, 0);
}
void MidGreyCubePixel(uint8_t* p, float, float, float)
{
    SetColour(p, 128, 128, 128, 128);
}
void MidGreyVoxel(uint8_t* p, int, int, int, int, int, int)
{
    SetColour(p, 128, 128, 128, 128);
}

// Shared by the 8-bit and 16-bit builders. Offsets are counted in bytes from the format and only
// then cast to Unit, so Unit must suit the format's channel size. Texels are visited row by row
// with x fastest, an order the random rotation texture depends on. If there is no texture data the
// fill is skipped and the texture is still returned.
template <class Unit, class Function>
Texture2D* Build2D(const char* name, int width, int height, int format, Function pixel, int colorSpace, bool mipMaps)
{
    Texture2D* texture = CreateObjectFromCode<Texture2D>(kMemTexture, 4);
    texture->SetHideFlags(kBuiltinHideFlags);
    texture->InitTexture(width, height, format, mipMaps ? kTextureInitMipMap : 0, 1);
    texture->SetStoredColorSpaceNoApply(colorSpace);
    if (name != nullptr)
        texture->SetName(name);
    texture->GetSettings().m_Aniso = 0;
    // Must come before GetTextureData, so that the fill writes to this texture's own data and not
    // to a block it shares.
    texture->UnshareTextureData();
    SharedTextureData* data = texture->GetTextureData();
    if (data != nullptr)
    {
        const int bytesPerPixel = int(GetBytesPerPixel(format));
        uint8_t* image = data->GetImage(0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixel(texture, reinterpret_cast<Unit*>(image + (size_t(y) * width + x) * bytesPerPixel), x, y, width,
                      height);
    }
    // The callback fills only the top level, so a texture with mipmaps takes the update that also
    // handles the smaller ones.
    if (mipMaps)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

// Returns the instance ID, so a builder call can be wrapped in it and stored straight into the ID
// table.
int ClampedTexture(Texture2D* texture)
{
    texture->GetSettings().m_WrapMode = 1;
    texture->ApplySettings();
    return texture->GetInstanceID();
}

// Puts the same 256 bytes into two layouts: a 4x64 2D strip and a 4x4x16 volume. Layer z of the
// volume is rows 4z to 4z + 3 of the strip, so layer 2 starts at byte 32 in both.
void CreateDitherMaskTextures()
{
    uint8_t bytes[256];
    CreateDitherMaskBytes(bytes);
    Texture2D* mask2D = CreateObjectFromCode<Texture2D>(kMemTexture, 4);
    mask2D->SetHideFlags(kBuiltinHideFlags);
    mask2D->InitTexture(4, 64, kTexFormatAlpha8, 0, 1);
    mask2D->SetName(kBuiltinNames[kDitherMask2D]);
    mask2D->GetSettings().m_FilterMode = 0;
    mask2D->GetSettings().m_Aniso = 0;
    mask2D->ApplySettings();
    mask2D->UnshareTextureData();
    if (SharedTextureData* data = mask2D->GetTextureData())
        std::memcpy(data->GetImage(0), bytes, sizeof(bytes));
    s_State.instanceIDs[kDitherMask2D] = mask2D->GetInstanceID();

    // Without 3D texture support the volume's ID stays 0, and _DitherMaskLOD is later bound to a
    // null texture.
    if (GetGraphicsCaps().has3DTextures)
    {
        Texture3D* mask3D = CreateObjectFromCode<Texture3D>(kMemTexture, 4);
        mask3D->SetHideFlags(kBuiltinHideFlags);
        mask3D->InitTexture(4, 4, 16, kTexFormatAlpha8, false);
        mask3D->SetName(kBuiltinNames[kDitherMask3D]);
        mask3D->GetSettings().m_FilterMode = 0;
        mask3D->GetSettings().m_Aniso = 0;
        mask3D->ApplySettings();
        std::memcpy(mask3D->GetData(), bytes, sizeof(bytes));
        mask3D->Apply(false);
        s_State.instanceIDs[kDitherMask3D] = mask3D->GetInstanceID();
    }
    mask2D->UpdateImageData();
}

// Ties a shader property to a built-in texture and to the two vectors that go with it. A null
// vector name means it is made from the property name.
struct PropertyBinding
{
    const char* property;
    // A BuiltinIndex value, resolved to a texture only when the binding runs.
    int texture;
    // Vector names when they are not the property's own.
    const char* texelSize;
    const char* decode;
};

// Several properties may share one texture, and both spellings of grey are listed. Explicit vector
// names are needed where the suffix rule fails: vantu_SpecCube0 uses vantu_SpecCube_TexelSize,
// without the 0.
const PropertyBinding kPropertyBindings[] = {
    {"white", kWhite, nullptr, nullptr},
    {"black", kBlack, nullptr, nullptr},
    {"red", kRed, nullptr, nullptr},
    {"gray", kGrey, nullptr, nullptr},
    {"grey", kGrey, nullptr, nullptr},
    {"grayscaleRamp", kGrayscaleRamp, nullptr, nullptr},
    {"greyscaleRamp", kGrayscaleRamp, nullptr, nullptr},
    {"bump", kNormalMap, nullptr, nullptr},
    {"blackCube", kBlackCube, nullptr, nullptr},
    {"lightmap", kBlack, nullptr, nullptr},
    {"vantu_Lightmap", kBlack, nullptr, nullptr},
    {"vantu_LightmapInd", kBlack, nullptr, nullptr},
    {"vantu_DynamicLightmap", kBlack, nullptr, nullptr},
    {"vantu_DynamicDirectionality", kBlack, "vantu_DynamicLightmapDirectionality_TexelSize",
     "vantu_DynamicLightmapDirectionality_HDR"},
    {"vantu_DynamicNormal", kBlack, "vantu_DynamicLightmapDirectionality_TexelSize",
     "vantu_DynamicLightmapDirectionality_HDR"},
    {"_DitherMaskLOD", kDitherMask3D, nullptr, nullptr},
    {"_DitherMaskLOD2D", kDitherMask2D, nullptr, nullptr},
    {"vantu_RandomRotation16", kRandomRotation, nullptr, nullptr},
    {"vantu_NHxRoughness", kNHxRoughness, nullptr, nullptr},
    {"vantu_SpecCube0", kBlackCube, "vantu_SpecCube_TexelSize", "vantu_SpecCube0_HDR"},
};

// Turns an unknown vector name into -1, which the binding passes on in place of a slot.
int FindVectorSlot(const char* name)
{
    int index = -1;
    return FindBuiltinVector(name, &index) ? index : -1;
}

// Skips properties the built-in parameter table does not know. For "white" the derived vector
// names are white_TexelSize and white_HDR. A texture that was not built is still bound, as null.
void BindBuiltinTextureProperties()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    for (const PropertyBinding& binding : kPropertyBindings)
    {
        int slot = -1;
        if (!FindBuiltinTexture(binding.property, &slot))
            continue;
        // Held in a local so that the pointer from c_str() stays valid through the call below.
        std::string texel =
            binding.texelSize != nullptr ? binding.texelSize : std::string(binding.property) + "_TexelSize";
        std::string decode = binding.decode != nullptr ? binding.decode : std::string(binding.property) + "_HDR";
        Texture* texture = FindBuiltin<Texture>(binding.texture);
        device->GetBuiltinParamValues().textures[slot].SetTextureWithBuiltins(
            texture, nullptr, FindVectorSlot(texel.c_str()), nullptr, FindVectorSlot(decode.c_str()));
    }
}

// Lets startup code trigger creation through the interface, without depending on this file.
class BuiltinTexturesModule : public IBuiltinTextures
{
public:
    // The leading :: is needed: without it the name would find this member and call itself
    // forever.
    void CreateBuiltinTextures() override { ::CreateBuiltinTextures(); }
};
BuiltinTexturesModule s_Module;

// Builds nothing yet, because the textures need a device. The state is reset before the interface
// is published, so no call through it can see old IDs.
void InitializeBuiltinTextures()
{
    ResetState();
    SetModuleInterface<IBuiltinTextures>(&s_Module);
}

// Withdraws the interface first, then clears the default slots so that they no longer name these
// textures. The texture objects and s_State are left as they are.
void CleanupBuiltinTextures()
{
    ClearModuleInterface<IBuiltinTextures>(&s_Module);
    for (int dimension = 0; dimension <= 5; ++dimension)
        Shadrel::SetDefaultTextureIDForDimensionSlot(dimension, 0);
}

// Defined after s_Module, so within this file the module object is initialised before the
// registration that leads to its use.
RegisterRuntimeInitializeAndCleanup s_Registration(InitializeBuiltinTextures, CleanupBuiltinTextures);
}  // namespace

// Follows 1 / (1 + 25d) with d = x / 1024, and from d = 0.64 multiplies it by a straight fade so
// that it ends at 0 instead of 1/26. For x = 768, d is 0.75, the curve gives 0.0506, the fade
// 0.694, and the result is about 0.035.
float BuiltinAttenuationValue(int x)
{
    const float d = float(x) / 1024.0f;
    const float a = 1.0f / (25.0f * d + 1.0f);
    if (d < 0.64000005f)
        return a;
    // A 1024-wide table stops at x = 1023 and never gets here; for a larger x this keeps the fade
    // from going negative.
    if (d > 1.0f)
        return 0.0f;
    return a * (1.0f - (d - 0.64000005f) / 0.35999995f);
}

// A specular lobe table: x holds the fourth power of the base b, and y raises the roughness, which
// lowers the exponent n. At height 64, n runs from about 3 million in row 0 to about 1.1 in row
// 63. Width must be at least 2, because width - 1 is a divisor.
float BuiltinNHxRoughnessValue(int x, int y, int width, int height)
{
    const float b = std::pow(float(x) / float(width - 1), 0.25f);
    const float r = float(y) / (float(height) - 0.5f);
    // The argument stays between about 0.03 and 0.998 for rows inside the texture, so the
    // logarithm is below zero and the divisions by l are defined.
    const float l = std::log2((1.0f - r) * 0.968f + 0.03f);
    const float n = (10.0f / l) * (10.0f / l) * 0.25f;
    // The lobe is scaled down by 445.72195 to fit the table and clamped. At b = 1 it reaches the
    // limit once n + 2 passes about 2800.
    float v = std::clamp((n + 2.0f) / 6.2831855f * std::pow(b, n) / 445.72195f, 0.0f, 1.0f);
    // Linear to sRGB encoding, which spends more of the stored steps on small values: 0.0011
    // becomes about 0.014 and 0.5 about 0.735. After the clamp, the last branch only sees 1, which
    // stays 1.
    if (v <= 0.0f)
        v = 0.0f;
    else if (v <= 0.0031308f)
        v = 12.92f * v;
    else if (v < 1.0f)
        v = 1.055f * std::pow(v, 0.41666f) - 0.055f;
    else
        v = std::pow(v, 0.45454547f);
    // In the last column b is 1, so the smoothest rows would all sit at the clamp value 1. This
    // fades them to 0 instead: at height 64, row 0 gives 0, row 1 about 0.31, row 3 about 0.94,
    // and from row 4 on nothing changes.
    if (r <= 0.05f && x >= width - 1)
        v *= r / 0.05f;
    return v;
}

// Sixteen 4x4 layers of rising coverage, written in pairs from both ends: layer 15 - i is the
// exact inverse of layer i. Layers 0 to 7 have as many cells set as their number, and layers 8 to
// 15 have one more, so layer 7 has 7 cells, layer 8 has 9, and layer 15 all 16.
void CreateDitherMaskBytes(uint8_t out[256])
{
    // The order in which cells switch on. The values 0 to 7 each appear once; a 9 is above every
    // i, so those eight cells are set only in the inverted layers.
    static const int kTable[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 16; ++j)
        {
            out[16 * i + j] = kTable[j] < i ? 255 : 0;
            out[16 * (15 - i) + j] = kTable[j] >= i ? 255 : 0;
        }
}

Texture2D* BuildBuiltinTexture2D(const char* name, int width, int height, int format, BuiltinPixelFunction8 pixel,
                                 int colorSpace, bool mipMaps)
{
    return Build2D<uint8_t>(name, width, height, format, pixel, colorSpace, mipMaps);
}

Texture2D* CreateTextureFromCode(const char* name, int width, int height, int format, BuiltinPixelFunction8 pixel,
                                 int colorSpace, bool mipMaps)
{
    return Build2D<uint8_t>(name, width, height, format, pixel, colorSpace, mipMaps);
}

// Chosen by the callback's type: a function that takes uint16_t* lands here, and the format must
// then have 16-bit channels.
Texture2D* BuildBuiltinTexture2D(const char* name, int width, int height, int format, BuiltinPixelFunction16 pixel,
                                 int colorSpace, bool mipMaps)
{
    return Build2D<uint16_t>(name, width, height, format, pixel, colorSpace, mipMaps);
}

// Calls the callback with the direction of each texel, one face at a time in the order +X, -X, +Y,
// -Y, +Z, -Z. Unlike Build2D, it needs a name that SetName accepts, as there is no null check.
Cubemap* BuildBuiltinCubemap(const char* name, int size, int format, BuiltinCubePixelFunction pixel, int colorSpace)
{
    Cubemap* cube = CreateObjectFromCode<Cubemap>(kMemTexture, 4);
    cube->SetHideFlags(kBuiltinHideFlags);
    cube->InitTexture(size, size, format, 0, 6);
    cube->SetStoredColorSpaceNoApply(colorSpace);
    cube->SetName(name);
    cube->UnshareTextureData();
    if (SharedTextureData* data = cube->GetTextureData())
    {
        const int bytesPerPixel = int(GetBytesPerPixel(format));
        for (int face = 0; face < 6; ++face)
        {
            uint8_t* image = data->GetImage(face);
            for (int j = 0; j < size; ++j)
                for (int k = 0; k < size; ++k)
                {
                    // Taken at the texel's edge, not its centre: with size 4, k = 0 to 3 gives -1,
                    // -0.5, 0 and 0.5, and size 1 gives -1.
                    const float s = 2.0f * float(k) / float(size) - 1.0f;
                    const float t = 2.0f * float(j) / float(size) - 1.0f;
                    float d[3];
                    // One component is always 1 or -1, so the vector is not of unit length.
                    // Example: size 4, face 0, j = 1, k = 3 gives s = 0.5 and t = -0.5, hence (1,
                    // 0.5, -0.5).
                    switch (face)
                    {
                        case 0:
                            d[0] = 1.0f;
                            d[1] = -t;
                            d[2] = -s;
                            break;
                        case 1:
                            d[0] = -1.0f;
                            d[1] = -t;
                            d[2] = s;
                            break;
                        case 2:
                            d[0] = s;
                            d[1] = 1.0f;
                            d[2] = t;
                            break;
                        case 3:
                            d[0] = s;
                            d[1] = -1.0f;
                            d[2] = -t;
                            break;
                        case 4:
                            d[0] = s;
                            d[1] = -t;
                            d[2] = 1.0f;
                            break;
                        default:
                            d[0] = -s;
                            d[1] = -t;
                            d[2] = -1.0f;
                            break;
                    }
                    pixel(image + (size_t(j) * size + k) * bytesPerPixel, d[0], d[1], d[2]);
                }
        }
    }
    cube->UpdateImageDataDontTouchMipmap();
    cube->GetSettings().m_WrapMode = 1;
    cube->ApplySettings();
    return cube;
}

// Fills tightly packed voxels with x fastest and z slowest, in a single level without mipmaps.
// When there is no data the fill is skipped, but the texture is still applied and returned.
Texture3D* BuildBuiltinTexture3D(const char* name, int width, int height, int depth, int format,
                                 BuiltinVoxelFunction voxel, int colorSpace)
{
    Texture3D* texture = CreateObjectFromCode<Texture3D>(kMemTexture, 4);
    texture->SetHideFlags(kBuiltinHideFlags);
    texture->InitTexture(width, height, depth, format, false);
    texture->SetStoredColorSpaceNoApply(colorSpace);
    texture->SetName(name);
    if (uint8_t* data = texture->GetData())
    {
        const int bytesPerPixel = int(GetBytesPerPixel(format));
        for (int z = 0; z < depth; ++z)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    voxel(data + ((size_t(z) * height + y) * width + x) * bytesPerPixel, x, y, z, width, height, depth);
    }
    texture->Apply(false);
    return texture;
}

void CreateBuiltinTextures()
{
    // The textures need device ids: without a device there is nothing to
    // make yet (a later call, once one exists, makes them).
    if (s_State.created || GetGfxDevice() == nullptr)
        return;
    // Set before any building, so a nested or repeated call returns at once.
    s_State.created = true;
    // Selects 16-bit precision for the two lookup tables; without R16 they are stored in 8-bit
    // alpha, so the channel that holds the value differs as well.
    const bool r16 = GetGraphicsCaps().supportsTextureFormat[kTexFormatR16];
    int* ids = s_State.instanceIDs;
    const char* const* names = kBuiltinNames;
    ids[kNormalMap] = BuildBuiltinTexture2D(names[kNormalMap], 4, 4, kTexFormatRGBA32, NormalMapPixel, kLinear, false)
                          ->GetInstanceID();
    ids[kWhite] =
        BuildBuiltinTexture2D(names[kWhite], 4, 4, kTexFormatRGBA32, WhitePixel, kSRGB, false)->GetInstanceID();
    ids[kBlack] =
        BuildBuiltinTexture2D(names[kBlack], 4, 4, kTexFormatRGBA32, BlackPixel, kSRGB, false)->GetInstanceID();
    ids[kRandomRotation] =
        BuildBuiltinTexture2D(names[kRandomRotation], 16, 16, kTexFormatRGBA32, RandomRotationPixel, kLinear, false)
            ->GetInstanceID();
    // The only one of these textures built with mipmaps.
    ids[kRed] = BuildBuiltinTexture2D(names[kRed], 4, 4, kTexFormatRGBA32, RedPixel, kSRGB, true)->GetInstanceID();
    ids[kGrey] = BuildBuiltinTexture2D(names[kGrey], 4, 4, kTexFormatRGBA32, GreyPixel, kSRGB, false)->GetInstanceID();
    ids[kGrayscaleRamp] = ClampedTexture(
        BuildBuiltinTexture2D(names[kGrayscaleRamp], 256, 2, kTexFormatRGBA32, RampPixel, kLinear, false));
    ids[kHalo] =
        ClampedTexture(BuildBuiltinTexture2D(names[kHalo], 64, 64, kTexFormatAlpha8, HaloPixel, kLinear, false));
    ids[kAttenuation] = ClampedTexture(
        r16 ? BuildBuiltinTexture2D(names[kAttenuation], 1024, 1, kTexFormatR16, Attenuation16Pixel, kLinear, false)
            : BuildBuiltinTexture2D(names[kAttenuation], 1024, 1, kTexFormatAlpha8, Attenuation8Pixel, kLinear, false));
    ids[kBlackCube] =
        BuildBuiltinCubemap(names[kBlackCube], 1, kTexFormatRGBA32, BlackCubePixel, kSRGB)->GetInstanceID();
    Texture2D* default2D =
        BuildBuiltinTexture2D(names[kDefault2D], 16, 16, kTexFormatRGBA32, MidGreyPixel, kSRGB, false);
    ids[kDefault2D] = default2D->GetInstanceID();
    s_State.defaultIDs[2] = default2D->GetTextureID();
    if (GetGraphicsCaps().has3DTextures)
    {
        Texture3D* default3D = BuildBuiltinTexture3D(names[kDefault3D], 1, 1, 1, kTexFormatRGBA32, MidGreyVoxel, kSRGB);
        ids[kDefault3D] = default3D->GetInstanceID();
        s_State.defaultIDs[3] = default3D->GetTextureID();
    }
    Cubemap* defaultCube = BuildBuiltinCubemap(names[kDefaultCube], 1, kTexFormatRGBA32, MidGreyCubePixel, kSRGB);
    ids[kDefaultCube] = defaultCube->GetInstanceID();
    s_State.defaultIDs[4] = defaultCube->GetTextureID();
    CreateDitherMaskTextures();
    ids[kNHxRoughness] = ClampedTexture(
        r16 ? BuildBuiltinTexture2D(names[kNHxRoughness], 256, 64, kTexFormatR16, Roughness16Pixel, kLinear, false)
            : BuildBuiltinTexture2D(names[kNHxRoughness], 256, 64, kTexFormatAlpha8, Roughness8Pixel, kLinear, false));
    // Dimension 5 has no texture of its own and shares the 2D default. Slot 3 stays 0 without 3D
    // support.
    s_State.defaultIDs[5] = s_State.defaultIDs[2];
    for (int dimension = 0; dimension <= 5; ++dimension)
        Shadrel::SetDefaultTextureIDForDimensionSlot(dimension, s_State.defaultIDs[dimension]);
    // Last, because it finds the textures through the IDs stored above.
    BindBuiltinTextureProperties();
}

// Like the getters below, null until the textures have been created.
Texture2D* GetWhiteTexture()
{
    return FindBuiltin<Texture2D>(kWhite);
}
Texture2D* GetBlackTexture()
{
    return FindBuiltin<Texture2D>(kBlack);
}
Texture2D* GetAttenuationTexture()
{
    return FindBuiltin<Texture2D>(kAttenuation);
}
Texture2D* GetHaloTexture()
{
    return FindBuiltin<Texture2D>(kHalo);
}
Cubemap* GetBlackCubeTexture()
{
    return FindBuiltin<Cubemap>(kBlackCube);
}
TextureID GetBlackTextureID()
{
    Texture2D* texture = GetBlackTexture();
    return texture != nullptr ? texture->GetTextureID() : 0;
}
TextureID GetBlackCubeTextureID()
{
    Cubemap* texture = GetBlackCubeTexture();
    return texture != nullptr ? texture->GetTextureID() : 0;
}
// Gives 0 for a dimension outside 0 to 5, and also for those that have no default texture.
TextureID GetDefaultTextureIDForDimension(int dimension)
{
    return dimension >= 0 && dimension <= 5 ? s_State.defaultIDs[dimension] : 0;
}

// Exact, case-sensitive match; name must not be null. A result of 0 means either an unknown name
// or a texture that has not been built.
int GetBuiltinTextureInstanceID(const char* name)
{
    for (int i = 0; i < kBuiltinCount; ++i)
        if (std::strcmp(kBuiltinNames[i], name) == 0)
            return s_State.instanceIDs[i];
    return 0;
}

// Lets CreateBuiltinTextures run again with the generator rewound, so the random rotations repeat.
// Existing texture objects are not destroyed, and the module interface stays registered.
void ResetBuiltinTexturesForTests()
{
    ResetState();
    for (int dimension = 0; dimension <= 5; ++dimension)
        Shadrel::SetDefaultTextureIDForDimensionSlot(dimension, 0);
}
