/*
 * Builds web archives in memory from a list of members. The body comes first: a directory with the
 * members' offsets, then their bytes. Wrapping it compresses the body if asked, writes a header in
 * front and patches in the sizes that become known last. Since the layout's fields are written as
 * given, a test can ask for a header that does not agree with its body.
 */
#include "Runtime/Files/Tests/WebArchiveTestWriter.h"

#include <lzma/LzmaEnc.h>

#include <cstdlib>

namespace
{
void* EncoderAllocate(void*, size_t size)
{
    return malloc(size);
}
void EncoderFree(void*, void* address)
{
    free(address);
}
// The SDK's encoder takes its memory through this pair of functions.
ISzAlloc g_EncoderAllocator = {EncoderAllocate, EncoderFree};

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back((uint8_t)(value >> 24));
    out.push_back((uint8_t)(value >> 16));
    out.push_back((uint8_t)(value >> 8));
    out.push_back((uint8_t)value);
}

void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    // Names and header texts end with a zero byte.
    out.push_back(0);
}

// Overwrites four bytes already written, for fields whose value is known later.
void SetBigEndian32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = (uint8_t)(value >> 24);
    out[at + 1] = (uint8_t)(value >> 16);
    out[at + 2] = (uint8_t)(value >> 8);
    out[at + 3] = (uint8_t)value;
}
}  // namespace

std::vector<uint8_t> WriteWebArchiveBody(const std::vector<WebArchiveTestMember>& members,
                                         std::vector<uint32_t>* memberEnds)
{
    // Offsets count from the start of the body, so the directory's size is needed before the first
    // entry is written: 4 bytes for the count, then per member the name, its zero byte and two
    // 4-byte numbers.
    size_t directorySize = 4;
    for (const WebArchiveTestMember& member : members)
        directorySize += member.name.size() + 1 + 8;
    std::vector<uint8_t> body;
    PutBigEndian32(body, (uint32_t)members.size());
    uint32_t offset = (uint32_t)directorySize;
    for (const WebArchiveTestMember& member : members)
    {
        PutText(body, member.name);
        PutBigEndian32(body, offset);
        PutBigEndian32(body, (uint32_t)member.bytes.size());
        offset += (uint32_t)member.bytes.size();
        if (memberEnds != nullptr)
            memberEnds->push_back(offset);
    }
    for (const WebArchiveTestMember& member : members)
        body.insert(body.end(), member.bytes.begin(), member.bytes.end());
    return body;
}

std::vector<uint8_t> CompressLzmaForTest(const std::vector<uint8_t>& data, uint32_t dictionarySize, int level)
{
    CLzmaEncProps properties;
    LzmaEncProps_Init(&properties);
    properties.level = level;
    properties.dictSize = dictionarySize;
    // Leaves generous room, as data that does not compress comes out slightly larger than it went
    // in.
    std::vector<uint8_t> out(LZMA_PROPS_SIZE + 8 + data.size() + data.size() / 2 + 1024);
    SizeT propertiesSize = LZMA_PROPS_SIZE;
    // Goes in as the room available and comes back as the bytes used.
    SizeT packedSize = out.size() - LZMA_PROPS_SIZE - 8;
    SRes result = LzmaEncode(out.data() + LZMA_PROPS_SIZE + 8, &packedSize, data.data(), data.size(), &properties,
                             out.data(), &propertiesSize, 0, nullptr, &g_EncoderAllocator, &g_EncoderAllocator);
    if (result != SZ_OK)
        abort();
    uint64_t size = data.size();
    // Lowest byte first, unlike the archive header's own numbers.
    for (int i = 0; i < 8; ++i)
        out[LZMA_PROPS_SIZE + i] = (uint8_t)(size >> (8 * i));
    out.resize(LZMA_PROPS_SIZE + 8 + packedSize);
    return out;
}

std::vector<uint8_t> WrapWebArchiveBody(const std::vector<uint8_t>& body, const WebArchiveTestLayout& layout)
{
    std::vector<uint8_t> packed =
        layout.compressed ? CompressLzmaForTest(body, layout.dictionarySize, layout.compressionLevel) : body;
    std::vector<uint32_t> levelEnds = layout.levelEnds;
    if (levelEnds.empty())
        levelEnds.push_back((uint32_t)body.size());

    std::vector<uint8_t> archive;
    PutText(archive, layout.compressed ? "VantuWeb" : "VantuRaw");
    PutBigEndian32(archive, layout.formatVersion);
    PutText(archive, "first");
    PutText(archive, "second");
    PutBigEndian32(archive, 5);
    // The header size is not known yet, so a zero holds its place.
    size_t headerSizeAt = archive.size();
    PutBigEndian32(archive, 0);
    PutBigEndian32(archive, layout.levelsRequired);
    PutBigEndian32(archive, (uint32_t)levelEnds.size());
    // Each level is a pair of numbers; the first is written as zero, the second is the end in the
    // unpacked body.
    for (uint32_t end : levelEnds)
    {
        PutBigEndian32(archive, 0);
        PutBigEndian32(archive, end);
    }
    size_t fileSizeAt = archive.size();
    if (layout.formatVersion >= 2)
        PutBigEndian32(archive, 0);
    if (layout.formatVersion >= 3)
        PutBigEndian32(archive, 0);
    // Measured before the body is added, so it is also the offset where the body starts.
    SetBigEndian32(archive, headerSizeAt, (uint32_t)archive.size());
    // The whole file, counted with the packed body: header size plus packed size.
    if (layout.formatVersion >= 2)
        SetBigEndian32(archive, fileSizeAt, (uint32_t)(archive.size() + packed.size()));
    archive.insert(archive.end(), packed.begin(), packed.end());
    return archive;
}

std::vector<uint8_t> WriteWebArchive(const std::vector<WebArchiveTestMember>& members,
                                     const WebArchiveTestLayout& layout)
{
    return WrapWebArchiveBody(WriteWebArchiveBody(members), layout);
}

std::vector<uint8_t> MakeWebArchiveTestBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        // The lower half of each byte comes from this generator, the upper half from the position.
        // At i = 17 the upper half is 1, since 17 << 4 is 272, or 0x110, cut to one byte.
        state = state * 1664525u + 1013904223u;
        // Half the bits random, half a repeating pattern.
        bytes[i] = (uint8_t)(((state >> 24) & 0x0f) | ((i % 61) << 4));
    }
    return bytes;
}
