#pragma once

#include <cstdint>

#include "Runtime/Math/ColorRGBA.h"

// The integer form of a gradient that per-particle code evaluates: the colour
// at every key time, the times in 0..65535 ascending, and for each span the
// fixed-point reciprocal 0x1000000 / (times[k] - times[k-1]) + 1.
struct OptimizedGradient
{
    uint32_t colors[16];
    uint32_t times[16];
    uint32_t reciprocals[16];
    uint32_t count;
};

// Up to eight colour keys and eight alpha keys sharing eight packed colours:
// colour key i is the r, g, b of key i at m_ColorTime[i], alpha key i the a of
// key i at m_AlphaTime[i]. Times run from 0 (start) to 65535 (end).
class Gradient
{
public:
    static constexpr int kMaxNumKeys = 8;

    Gradient();
    ~Gradient();

    static const char* GetTypeString() { return "GradientNEW"; }
    // 68 bytes in a binary stream; a gradient read with too few or too many
    // keys is repaired by ValidateKeys.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void InitializeOptimized(OptimizedGradient& out) const;

    // Brings a gradient read from stored data back to a usable one: fewer than
    // two colour or alpha keys become two spanning the whole range, more than
    // eight are cut to eight.
    void ValidateKeys();

    ColorRGBA32 GetKey(int index) const { return m_Keys[index]; }
    void SetKey(int index, ColorRGBA32 key) { m_Keys[index] = key; }
    uint16_t GetColorTime(int index) const { return m_ColorTime[index]; }
    void SetColorTime(int index, uint16_t time) { m_ColorTime[index] = time; }
    uint16_t GetAlphaTime(int index) const { return m_AlphaTime[index]; }
    void SetAlphaTime(int index, uint16_t time) { m_AlphaTime[index] = time; }
    int GetNumColorKeys() const { return m_NumColorKeys; }
    void SetNumColorKeys(int count) { m_NumColorKeys = (uint8_t)count; }
    int GetNumAlphaKeys() const { return m_NumAlphaKeys; }
    void SetNumAlphaKeys(int count) { m_NumAlphaKeys = (uint8_t)count; }

private:
    ColorRGBA32 m_Keys[kMaxNumKeys];
    uint16_t m_ColorTime[kMaxNumKeys];
    uint16_t m_AlphaTime[kMaxNumKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
};
