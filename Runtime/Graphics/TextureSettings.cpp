/*
 * Thin forwarders: the mode and the mip offset go straight to Texture's static settings and the
 * range comes from GetAnisoLimits, so no value is checked, kept or altered on the way.
 */
#include "Runtime/Graphics/TextureSettings.h"

#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/Graphics/Texture.h"

// The quality level's names for the texture base's engine-wide controls.

void SetGlobalAnisotropicMode(int mode)
{
    Texture::SetAnisoMode(mode);
}

int GetGlobalAnisotropicMode()
{
    return Texture::GetAnisoMode();
}

void GetGlobalAnisotropyRange(int& minimum, int& maximum)
{
    GetAnisoLimits(minimum, maximum);
}

void SetGlobalTextureMipOffset(int offset, bool reloadTextures)
{
    Texture::SetMasterTextureLimit(offset, reloadTextures);
}

int GetGlobalTextureMipOffset()
{
    return Texture::GetMasterTextureLimit();
}
