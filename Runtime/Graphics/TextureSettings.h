#pragma once

// The global texture settings the quality level pushes: the anisotropic
// filtering mode (0 off, 1 per texture, 2 forced on) and the mip offset
// texture uploads start at. Textures read them when they are uploaded and
// when their filtering is applied.
void SetGlobalAnisotropicMode(int mode);
int GetGlobalAnisotropicMode();
// The anisotropy range the mode gives: 1..1 off, 1..maximum per texture,
// the forced minimum..maximum forced on.
void GetGlobalAnisotropyRange(int& minimum, int& maximum);

// reloadTextures asks for every texture to be uploaded again at the new
// offset; only a changed offset does anything.
void SetGlobalTextureMipOffset(int offset, bool reloadTextures);
int GetGlobalTextureMipOffset();
