#pragma once

#include <cstdint>

namespace Vantu
{
class Material;
}
class RenderTexture;
class Texture;

// Full-target blits of the image filters and the cube-map renders.
namespace ImageFilters
{
// Copies the source over the whole destination (null: the screen) with the
// built-in copy shader; nothing when that shader is missing.
void Blit(Texture* source, RenderTexture* destination);
// Draws the unit quad over the whole destination (at the cube face, -1 for
// none) with each pass of the material, or only the given pass; a source
// becomes the material's "_MainTex".
void BlitWithMaterial(Texture* source, RenderTexture* destination, Vantu::Material& material, int pass, int cubeFace);
// Every pass of the material over the given device viewport of the active
// target.
void BlitIntoViewport(Texture* source, Vantu::Material& material, const int viewport[4]);
// A material the engine makes once from a built-in shader, by instance ids.
struct BuiltinMaterialSlot
{
    int32_t materialID = 0;
    int32_t compiledShaderID = 0;
    uint32_t generation = 0;
};
// The slot's material, made on first use (and again for a new graphics
// device) from the shader of that name, else the player's built-in resource,
// else the shader text compiled into the engine; null when none parses.
Vantu::Material* GetBuiltinMaterial(BuiltinMaterialSlot& slot, const char* shaderName, const char* resourceName);
// The built-in copy material ("Hidden/BlitCopy"), made at first use; null
// when the shader is missing.
Vantu::Material* GetBlitCopyMaterial();
}  // namespace ImageFilters
