#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes web archives for tests, benchmarks and fuzz seeds: the directory,
// the header and an LZMA body made with the SDK's encoder.

struct WebArchiveTestMember
{
    std::string name;
    std::vector<uint8_t> bytes;
};

struct WebArchiveTestLayout
{
    bool compressed = true;
    uint32_t formatVersion = 3;
    uint32_t levelsRequired = 1;
    // End offsets in the unpacked body; empty: one level ending with the body.
    std::vector<uint32_t> levelEnds;
    uint32_t dictionarySize = 1u << 23;
    // The encoder's level: 0 is fastest.
    int compressionLevel = 1;
};

// The directory, then the members' bytes one after the other; memberEnds
// receives where each member ends.
std::vector<uint8_t> WriteWebArchiveBody(const std::vector<WebArchiveTestMember>& members,
                                         std::vector<uint32_t>* memberEnds = nullptr);
// 5 property bytes, the 8-byte little-endian size, the compressed data.
std::vector<uint8_t> CompressLzmaForTest(const std::vector<uint8_t>& data, uint32_t dictionarySize, int level);
// A whole archive around an unpacked body (compressed when the layout says so).
std::vector<uint8_t> WrapWebArchiveBody(const std::vector<uint8_t>& body, const WebArchiveTestLayout& layout);
std::vector<uint8_t> WriteWebArchive(const std::vector<WebArchiveTestMember>& members,
                                     const WebArchiveTestLayout& layout);
// Bytes that compress about two to one, the same for the same seed.
std::vector<uint8_t> MakeWebArchiveTestBytes(size_t size, uint32_t seed);
