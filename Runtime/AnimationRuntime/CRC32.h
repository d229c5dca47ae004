#pragma once

#include <cstddef>
#include <cstdint>

namespace Kinemot
{
// The standard CRC-32 (reflected polynomial 0x04C11DB7, initial value all
// ones, result inverted) that names every animation value and curve.
// Building the table is done once; later calls return at once, so any
// thread may ask for a checksum first.
void BuildCRC32Table();
bool IsCRC32TableBuilt();
uint32_t ComputeCRC32(const void* data, size_t size);
uint32_t ComputeCRC32(const char* text);
// Feeds bytes into a running CRC state (not inverted): start from all ones,
// invert the state at the end to get the checksum.
uint32_t UpdateCRC32(uint32_t state, const void* data, size_t size);
// The same over a zero-terminated text, without measuring it first.
uint32_t UpdateCRC32(uint32_t state, const char* text);
}  // namespace Kinemot
