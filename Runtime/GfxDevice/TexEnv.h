#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace Shadrel
{
class PropertySheet;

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
