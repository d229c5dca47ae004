/*
 * Holds the sampler settings of a texture and turns them into one device call. Apply works out the
 * anisotropy from the stored value and the engine-wide limits each time, so changed limits reach a
 * texture only when its settings are applied again.
 */
#include "Runtime/Graphics/GLTextureSettings.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
// Read on the render thread while the quality settings change them on the
// main thread: atomics keep each value whole.
volatile int32_t gUserMinAniso = 1;
volatile int32_t gUserMaxAniso = 16;
}  // namespace

void GLTextureSettings::Reset()
{
    m_FilterMode = 1;
    m_Aniso = 1;
    m_MipBias = 0.0f;
    m_WrapMode = 0;
}

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

int GLTextureSettings::GetEffectiveAniso() const
{
    // A stored 0 or point filtering opts out of anisotropy, even when the minimum is above 1.
    if (m_Aniso == 0 || m_FilterMode == 0)
        return 1;
    int minimum, maximum;
    GetAnisoLimits(minimum, maximum);
    // With limits 4 and 8, a stored 1 becomes 4, 6 stays 6 and 16 becomes 8. The minimum is tested
    // first, so it wins for values below it.
    if (m_Aniso < minimum)
        return minimum;
    return std::min<int>(m_Aniso, maximum);
}

void GLTextureSettings::Apply(GfxDevice& device, TextureID texture, int dimension, bool hasMipMaps,
                              int colorSpace) const
{
    device.SetTextureParams(texture, dimension, m_FilterMode, m_WrapMode, GetEffectiveAniso(), hasMipMaps, colorSpace);
}

void GLTextureSettings::ApplyToCurrentDevice(TextureID texture, int dimension, bool hasMipMaps, int colorSpace) const
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        Apply(*device, texture, dimension, hasMipMaps, colorSpace);
}

void SetAnisoLimits(int minimum, int maximum)
{
    AtomicStore(&gUserMinAniso, minimum);
    AtomicStore(&gUserMaxAniso, maximum);
    if (minimum < 1)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
}

void GetAnisoLimits(int& minimum, int& maximum)
{
    minimum = AtomicLoad(&gUserMinAniso);
    maximum = AtomicLoad(&gUserMaxAniso);
}
