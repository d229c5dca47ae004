#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/Hash128.h"

namespace Vantu
{
class Material;
}

// A GI hash read as its two unsigned 64-bit words (the first eight bytes are
// the first word, little-endian), the form in which GI hashes are seeded,
// compared and sorted.
Hash128 MakeHash128(uint64_t first, uint64_t second);
uint64_t GetHash128First(const Hash128& hash);
uint64_t GetHash128Second(const Hash128& hash);
// Ordered by the first word, then the second, both unsigned.
bool Hash128Less(const Hash128& a, const Hash128& b);
// Hashes the bytes with the hash as the two seeds and keeps the result: one
// link of a chain that starts from (0, 0).
void ChainHash128(Hash128& hash, const void* bytes, size_t length);
Hash128 HashBytes128(const void* bytes, size_t length);

// A float as the GI hashes see it: trunc(v * 1000 + 0.5), toward zero.
int32_t QuantizeForGIHash(float value);
// A 4x4 matrix as four columns of four floats, quantised element by element.
Hash128 HashQuantizedMatrix(const float* matrix16);
Hash128 HashQuantizedVector3(const float* vector3);

// The content of a material that feeds GI: saved property names and values
// (not the textures they refer to), its GI flags and its keywords. Zero for
// null.
Hash128 HashMaterialForGI(const Vantu::Material* material);

// The material's GI flags: bit 0 real-time emission, bit 1 baked emission,
// bit 2 black emission, which cancels both.
bool IsMaterialBakedEmissive(const Vantu::Material& material);
bool IsMaterialRealtimeEmissive(const Vantu::Material& material);
