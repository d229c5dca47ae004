#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Texture;

namespace Shadrel
{
class PropertySheet;
struct ParserProperty;

enum TextureDimension
{
    kTexDimNone = 0,
    kTexDim1D = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDimAny = 5,
};

// "NONE", "1D", "2D", "3D", "cubemap", "any"; "unknown" outside 0-5.
const char* GetTextureDimensionName(int dimension);

// What the device binds for a slot: 16 bytes, the texture id, the mip bias
// and the dimension in the low 4 bits of the flags byte.
struct TextureBinding
{
    uint64_t textureID;
    float mipBias;
    uint8_t flags;
    uint8_t reserved[3];
};
static_assert(sizeof(TextureBinding) == 16, "the device reads 16-byte bindings");

// False only for volume textures on a device without them.
bool IsTextureDimensionSupported(int dimension);

// The built-in default texture of each dimension (0-5), which slots without a
// texture bind; the built-in textures fill the table when they are made.
void SetDefaultTextureIDForDimensionSlot(int dimension, TextureID id);
TextureID GetDefaultTextureIDForDimensionSlot(int dimension);

// One texture property of a property sheet, or one of the device's built-in
// texture slots (which have no sheet).
struct TexEnv
{
    int32_t dimension = kTexDimAny;
    int32_t declaredDimension = kTexDimAny;
    TextureID textureID = 0;
    TextureID effectiveTextureID = 0;
    // The texture object the slot shows (registered in its user list), and the
    // slot's index there; the texture fills both.
    const void* texture = nullptr;
    int32_t textureUserIndex = -1;
    PropertySheet* owner = nullptr;
    // The sheet's "_ST" vector of the property, or null.
    float* scaleOffsetVector = nullptr;
    float uvScale[2] = {1.0f, 1.0f};
    float mipBias = 0.0f;
    float scale[2] = {1.0f, 1.0f};
    float offset[2] = {0.0f, 0.0f};
    int32_t defaultTextureNameId = -1;
    int32_t propertyId = -1;

    // Binds a device texture id with its dimension; 0 clears the binding.
    void SetTextureID(TextureID id, int textureDimension, const void* textureObject);

    // A slot as a texture property declares it: no texture, no sheet.
    void InitFromDeclaration(const ParserProperty& declaration);
    // Copies the values and registers with the same texture; no sheet.
    void CopyFrom(const TexEnv& other);
    // Leaves the user list of the texture the slot is registered with.
    void DetachTexture();
    // Binds a texture (or, with id 0, the property's default) and its
    // scale-and-offset vector; a dimension mismatch is logged, the binding
    // stands.
    void SetTexture(TextureID id, int textureDimension, Texture* textureObject, float* scaleOffset);
    // A device texture without a texture object.
    void SetRawTexture(TextureID id, float uvScaleX, float uvScaleY);
    // Binds a device built-in texture slot and publishes its texel-size and
    // decode vectors (slot index -1: none).
    void SetTextureWithBuiltins(Texture* textureObject, float* texelSizeOut, int texelSizeSlot, float* decodeOut,
                                int decodeSlot);
    // The values the device needs; a slot without a texture takes the
    // default texture of its declared dimension.
    void GetBinding(TextureBinding& out);
    void SetMipBias(float bias);
    void SetUVScale(float x, float y);
    // Values within 1e-6 of (1, 1) and (0, 0) become exactly those.
    void SetTextureScale(float x, float y);
    void SetTextureOffset(float x, float y);
    void SetScaleOffsetComponent(int component, float value);
    // Writes (scale x uvScale, offset) into the "_ST" vector, when there is one.
    void UpdateScaleOffsetVector();

private:
    void MarkOwnerChanged();
};
}  // namespace Shadrel
