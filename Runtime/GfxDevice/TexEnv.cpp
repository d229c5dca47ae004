/*
 * Keeps the table of default textures and resolves a slot to the id, mip bias and dimension the
 * device binds.
 */
#include "Runtime/GfxDevice/TexEnv.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace Shadrel
{
namespace
{
// Filled once the built-in textures exist; read on the main thread and by
// device bindings made there.
TextureID s_DefaultTextureIDs[kTexDimAny + 1] = {};
}  // namespace

bool IsTextureDimensionSupported(int dimension)
{
    return dimension != kTexDim3D || GetGraphicsCaps().has3DTextures;
}

void SetDefaultTextureIDForDimensionSlot(int dimension, TextureID id)
{
    // An index outside the table is ignored here and reads back as 0 in the getter.
    if (dimension >= 0 && dimension <= kTexDimAny)
        s_DefaultTextureIDs[dimension] = id;
}

TextureID GetDefaultTextureIDForDimensionSlot(int dimension)
{
    return dimension >= 0 && dimension <= kTexDimAny ? s_DefaultTextureIDs[dimension] : 0;
}

void TexEnv::GetBinding(TextureBinding& out)
{
    if (effectiveTextureID == 0)
    {
        // The default is stored in the slot, so later calls reuse it even if the table changes.
        effectiveTextureID = GetDefaultTextureIDForDimensionSlot(declaredDimension);
        if (dimension == kTexDimNone || dimension == kTexDimAny)
            dimension = kTexDim2D;
    }
    out.textureID = effectiveTextureID;
    out.mipBias = mipBias;
    // Keeps the caller's high four bits: flags 0xA5 with dimension 3 becomes 0xA3.
    out.flags = uint8_t((out.flags & 0xF0) | (dimension & 0x0F));
}
}  // namespace Shadrel
