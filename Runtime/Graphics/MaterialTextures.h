#pragma once

// Registers (and clears) how materials resolve and describe textures. The
// texture class's own set-up runs them, so that every program linking the
// textures has them.
void InitializeMaterialTextures();
void CleanupMaterialTextures();
