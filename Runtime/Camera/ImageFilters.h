#pragma once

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
// Every pass of the material over the given device viewport of the
// destination (null: the screen).
void BlitIntoViewport(Texture* source, RenderTexture* destination, Vantu::Material& material, const int viewport[4]);
// The built-in copy material ("Hidden/BlitCopy"), made at first use; null
// when the shader is missing.
Vantu::Material* GetBlitCopyMaterial();
}  // namespace ImageFilters
