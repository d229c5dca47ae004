#pragma once

#include <cstdint>

// The options word every transfer kind is constructed with.
namespace TransferOption
{
enum : uint32_t
{
    FromFile = 0x1,
    Unindexed = 0x20,
    SwapBytes = 0x200,
    CompareTree = 0x2000,
    CloneLinks = 0x4000,
    LoadingThread = 0x800000,
    CloneRead = 0x10000000,
};
}

// The meta-flag bits the transfer machinery itself gives meaning to; other
// bits pass into type trees unchanged.
namespace MetaFlag
{
enum : uint32_t
{
    Dependency = 0x40,
    Unindexed = 0x1000,
    AlignAfter = 0x4000,
    ChildAligns = 0x8000,
};
}

// Where a serialized file's resource image lies once loaded: its first word is
// the image's base address. The size bounds every fetch.
struct ResourceImageRecord
{
    uint8_t* base;
    uint64_t size;
};
