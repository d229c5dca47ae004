#pragma once

class Texture;
struct TextureBindingSource;

// Registers (and clears) how materials resolve and describe textures. The
// texture class's own set-up runs them, so that every program linking the
// textures has them.
void InitializeMaterialTextures();
void CleanupMaterialTextures();

// What a property sheet binds of a texture: its device texture, dimension,
// texel and data sizes, usage and stored colour space.
void DescribeTextureBinding(const Texture& texture, TextureBindingSource& source);
