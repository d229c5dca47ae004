/*
 * Writes a StreamedResource through a small byte stream, checks the stored layout, and reads it
 * back. The writer and the reader offer the same Transfer and Align calls, so one transfer body
 * drives both, and the order of those calls is the format. Each side must therefore consume
 * exactly what the other produced.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/StreamedResource.h"

namespace
{
// The smallest stream writer and reader a transfer body can run through: the
// stored layout is the body's order of fields and its alignment calls.
struct ByteWriter
{
    std::vector<uint8_t> bytes;
    std::vector<std::string> fields;

    // A string is stored as a 4-byte length and its characters, with no terminator.
    void Transfer(std::string& text, const char* name, uint32_t)
    {
        fields.push_back(name);
        uint32_t length = (uint32_t)text.size();
        Append(&length, 4);
        Append(text.data(), text.size());
    }
    void Transfer(uint64_t& value, const char* name, uint32_t)
    {
        fields.push_back(name);
        Append(&value, 8);
    }
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void Append(const void* data, size_t size)
    {
        bytes.insert(bytes.end(), (const uint8_t*)data, (const uint8_t*)data + size);
    }
};

struct ByteReader
{
    // A reference, so the writer's bytes must outlive the reader.
    const std::vector<uint8_t>& bytes;
    size_t position = 0;

    void Transfer(std::string& text, const char*, uint32_t)
    {
        uint32_t length;
        Take(&length, 4);
        text.assign((const char*)bytes.data() + position, length);
        position += length;
    }
    void Transfer(uint64_t& value, const char*, uint32_t) { Take(&value, 8); }
    // Rounds up to a multiple of four as the writer does: 9 becomes 12, and 12 stays 12.
    void Align() { position = (position + 3) & ~(size_t)3; }
    void Take(void* data, size_t size)
    {
        memcpy(data, bytes.data() + position, size);
        position += size;
    }
};

TEST(FilesStreamedResource, StoredLayoutRoundTrips)
{
    StreamedResource written;
    written.m_Source = "audio";
    // Eight different bytes, so a swapped or dropped one shows.
    written.m_Offset = 0x0102030405060708ull;
    // The lower half is zero: a size cut to 32 bits would read back as 0.
    written.m_Size = (uint64_t)5 << 32;

    ByteWriter writer;
    written.Transfer(writer);
    EXPECT_EQ(writer.fields, (std::vector<std::string>{"m_Source", "m_Offset", "m_Size"}));
    // Length, five characters, three bytes of padding, then two 8-byte values.
    ASSERT_EQ(writer.bytes.size(), 4u + 5 + 3 + 8 + 8);
    EXPECT_EQ(std::string((const char*)writer.bytes.data() + 4, 5), "audio");
    EXPECT_EQ(writer.bytes[9] | writer.bytes[10] | writer.bytes[11], 0);

    StreamedResource read;
    ByteReader reader{writer.bytes};
    read.Transfer(reader);
    // No byte is left over or read twice.
    EXPECT_EQ(reader.position, writer.bytes.size());
    EXPECT_EQ(read, written);
    read.m_Size += 1;
    EXPECT_NE(read, written);
}
}  // namespace
