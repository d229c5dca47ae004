#pragma once

#include <cstdint>
#include <cstring>

// Colour with float channels, as lights and lighting coefficients use it.
struct ColorRGBAf
{
    float r, g, b, a;

    ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }
    float& operator[](int i) { return (&r)[i]; }
    float operator[](int i) const { return (&r)[i]; }
};

// Colour packed into four bytes r, g, b, a in memory order. Stored data and
// the integer gradient table treat it as one 32-bit integer, so the byte order
// of that integer follows the machine.
struct ColorRGBA32
{
    uint8_t r, g, b, a;

    ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    explicit ColorRGBA32(uint32_t packed) { std::memcpy(&r, &packed, sizeof(packed)); }

    uint32_t GetUInt32() const
    {
        uint32_t packed;
        std::memcpy(&packed, &r, sizeof(packed));
        return packed;
    }

    static const char* GetTypeString() { return "ColorRGBA"; }
    // Stored as one 32-bit integer "rgba", version 2.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool operator==(const ColorRGBA32& c) const { return GetUInt32() == c.GetUInt32(); }
    bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }
};

static_assert(sizeof(ColorRGBAf) == 16, "ColorRGBAf must stay four packed floats");
static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 must stay four packed bytes");
