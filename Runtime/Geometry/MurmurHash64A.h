#pragma once

#include <cstddef>
#include <cstdint>

// The published 64-bit MurmurHash2 (64A): m = 0xc6a4a7935bd1e995, r = 47.
// Blocks are read as native 64-bit words (little-endian on our targets).
uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed);
