#include "Runtime/Graphics/TextureSettings.h"

#include "Runtime/Graphics/GLTextureSettings.h"

namespace
{
// Forced-on filtering uses at least this anisotropy.
const int kForcedMinimumAnisotropy = 9;
const int kMaximumAnisotropy = 16;

int s_AnisotropicMode = 1;
int s_AnisotropyMinimum = 1;
int s_AnisotropyMaximum = kMaximumAnisotropy;
int s_MipOffset = 0;
}  // namespace

void SetGlobalAnisotropicMode(int mode)
{
    if (mode == s_AnisotropicMode)
        return;
    s_AnisotropicMode = mode;
    switch (mode)
    {
        case 0:
            s_AnisotropyMinimum = 1;
            s_AnisotropyMaximum = 1;
            break;
        case 2:
            s_AnisotropyMinimum = kForcedMinimumAnisotropy;
            s_AnisotropyMaximum = kMaximumAnisotropy;
            break;
        default:
            s_AnisotropyMinimum = 1;
            s_AnisotropyMaximum = kMaximumAnisotropy;
            break;
    }
    SetAnisoLimits(s_AnisotropyMinimum, s_AnisotropyMaximum);
    // Textures apply their filtering from the range when they are uploaded;
    // none is resident before the texture module keeps a list of them.
}

int GetGlobalAnisotropicMode()
{
    return s_AnisotropicMode;
}

void GetGlobalAnisotropyRange(int& minimum, int& maximum)
{
    minimum = s_AnisotropyMinimum;
    maximum = s_AnisotropyMaximum;
}

void SetGlobalTextureMipOffset(int offset, bool)
{
    // Uploads read the offset; re-uploading resident textures waits for the
    // texture module's list of them.
    s_MipOffset = offset;
}

int GetGlobalTextureMipOffset()
{
    return s_MipOffset;
}
