#pragma once

#include <cstdint>

class GfxDevice;
typedef uint32_t TextureID;

// The sampler settings every texture carries, serialized as
// "m_TextureSettings". Four 32-bit fields in this order.
struct GLTextureSettings
{
    int32_t m_FilterMode;  // 0 point, 1 bilinear, 2 trilinear
    int32_t m_Aniso;       // as stored; the effective level is worked out on Apply
    float m_MipBias;
    int32_t m_WrapMode;  // 0 repeat, 1 clamp

    GLTextureSettings() { Reset(); }

    static const char* GetTypeString() { return "GLTextureSettings"; }
    // The four fields in order, each a 4-byte value with no alignment step.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }

    void Reset();
    // Brings filter and wrap modes into their ranges; anisotropy and mip bias
    // are left as they are.
    void CheckConsistency();
    // The anisotropy Apply hands the device under the current limits.
    int GetEffectiveAniso() const;
    void Apply(GfxDevice& device, TextureID texture, int dimension, bool hasMipMaps, int colorSpace) const;
    // Does nothing when no device is present.
    void ApplyToCurrentDevice(TextureID texture, int dimension, bool hasMipMaps, int colorSpace) const;
};

// The engine-wide anisotropy range, 1 and 16 at start. The values are stored
// even when the checks complain about them.
void SetAnisoLimits(int minimum, int maximum);
void GetAnisoLimits(int& minimum, int& maximum);
