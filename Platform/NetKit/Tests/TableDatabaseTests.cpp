/*
 * Builds tables, compressed texts and row requests in a BitStream, reads them back, and checks
 * both the values and the refusal of malformed data. SampleTable feeds the table round trip and,
 * through Bytes, the truncation case. The refusal tests write their fields by hand in stream
 * order, so a change to the stored layout must be repeated in them. On failure they also check
 * what the reader leaves behind: cleared output and, for texts, an unmoved read position.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Platform/NetKit/TableDatabase.h"

using namespace NetKit;

namespace
{
// The first row fills one cell of each column type. The numbers 25000 and -1.5 are exact in binary
// floating point, so the tests can compare them with plain equality.
Table SampleTable()
{
    Table table;
    table.columns = {{"Port", kNumberCell}, {"Game name", kTextCell}, {"IP address", kBinaryCell}};
    TableRow first;
    first.rowId = 7;
    first.cells.resize(3);
    first.cells[0].isEmpty = false;
    first.cells[0].number = 25000;
    first.cells[1].isEmpty = false;
    first.cells[1].text = "Camp by the lake";
    first.cells[2].isEmpty = false;
    // The zero bytes after the text show that a binary cell keeps its full 16 bytes instead of
    // ending at the first zero.
    first.cells[2].binary = {'1', '0', '.', '0', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    TableRow second;
    second.rowId = 9;
    second.cells.resize(2);  // shorter than the table, with an empty cell
    second.cells[0].isEmpty = false;
    second.cells[0].number = -1.5;
    table.rows = {first, second};
    return table;
}

// Copies the used bytes out, so the result stays usable after a local stream is destroyed.
std::vector<uint8_t> Bytes(const BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

TEST(NetKitTableDatabase, TextsRoundTripEveryByteAndKeepLimitLessOne)
{
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    const struct
    {
        std::string text;
        size_t limit;
        std::string expected;
    } cases[] = {
        {"", 32, ""},
        {"survivors", 32, "survivors"},
        {all, 300, all},
        {std::string(40, 'a'), 32, std::string(31, 'a')},
        {std::string(32, 'b'), 32, std::string(31, 'b')},
        {std::string(31, 'c'), 32, std::string(31, 'c')},
    };
    for (const auto& c : cases)
    {
        BitStream stream;
        WriteCompressedString(stream, c.text, c.limit);
        // A marker behind the text proves that the reader consumes exactly what the writer
        // produced; one bit too many or too few would spoil the value.
        stream.WriteU8(0x5A);
        std::string read;
        ASSERT_TRUE(ReadCompressedString(stream, read, c.limit)) << c.text.size();
        EXPECT_EQ(read, c.expected);
        uint8_t marker = 0;
        ASSERT_TRUE(stream.ReadU8(marker));
        EXPECT_EQ(marker, 0x5A);
    }
    // Common text is shorter than its bytes.
    BitStream stream;
    WriteCompressedString(stream, "the settlement near the river", 64);
    // The sentence has 29 characters, so with four bytes in front of it plain storage would take
    // 33 bytes; the compressed form must take fewer.
    EXPECT_LT(stream.GetNumberOfBytesUsed(), 4u + 29u);
}

TEST(NetKitTableDatabase, HostileTextsAreRefusedWithThePositionKept)
{
    BitStream longText;
    // Written with a limit of 100, all 40 characters are stored. Reading with 32 must then fail,
    // not shorten the text as the writer does.
    WriteCompressedString(longText, std::string(40, 'a'), 100);
    BitStream shortBits;
    // Claims a length of 1000 with a single byte behind it.
    shortBits.WriteU32(1000);
    shortBits.WriteU8(0xFF);
    for (BitStream* stream : {&longText, &shortBits})
    {
        std::string read = "old";
        EXPECT_FALSE(ReadCompressedString(*stream, read, 32));
        EXPECT_EQ(read, "");
        EXPECT_EQ(stream->GetReadOffset(), 0u);
    }
}

TEST(NetKitTableDatabase, TablesRoundTripWithShortRowsAndEmptyCells)
{
    const Table table = SampleTable();
    BitStream stream;
    WriteTable(stream, table);
    Table read;
    ASSERT_EQ(ReadTable(stream, read), TableReadResult::kOk);
    ASSERT_EQ(read.columns.size(), 3u);
    EXPECT_EQ(read.columns[1].name, "Game name");
    EXPECT_EQ(read.columns[2].type, kBinaryCell);
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0].rowId, 7u);
    EXPECT_EQ(read.rows[0].cells[0].number, 25000);
    EXPECT_EQ(read.rows[0].cells[1].text, "Camp by the lake");
    EXPECT_EQ(read.rows[0].cells[2].binary, table.rows[0].cells[2].binary);
    ASSERT_EQ(read.rows[1].cells.size(), 2u);
    EXPECT_EQ(read.rows[1].cells[0].number, -1.5);
    EXPECT_TRUE(read.rows[1].cells[1].isEmpty);
}

TEST(NetKitTableDatabase, EveryCountAndSizeIsCheckedBeforeUse)
{
    const std::vector<uint8_t> good = []
    {
        BitStream stream;
        WriteTable(stream, SampleTable());
        return Bytes(stream);
    }();
    const auto tooManyRows = []
    {
        BitStream stream;
        stream.WriteU16(0);
        stream.WriteU32(kMaximumTableRows + 1);
        return Bytes(stream);
    };
    // The count equals the maximum and so passes the limit test; only a comparison with the bytes
    // left can refuse it, hence kTruncated.
    const auto claimedRows = []
    {
        BitStream stream;
        stream.WriteU16(0);
        stream.WriteU32(kMaximumTableRows);
        return Bytes(stream);
    };
    const auto tooManyColumns = []
    {
        BitStream stream;
        stream.WriteU16(kMaximumTableColumns + 1);
        return Bytes(stream);
    };
    const auto moreCellsThanColumns = []
    {
        BitStream stream;
        stream.WriteU16(1);
        WriteCompressedString(stream, "Port", kColumnNameLimit);
        stream.WriteU8(kNumberCell);
        stream.WriteU32(1);
        stream.WriteU32(1);
        stream.WriteU16(2);
        // These bytes stand in for the two claimed cells, so the refusal comes from two cells
        // against one column and not from the data running out.
        stream.WriteU64(0);
        stream.WriteU64(0);
        return Bytes(stream);
    };
    const auto binaryPastTheEnd = []
    {
        BitStream stream;
        stream.WriteU16(1);
        WriteCompressedString(stream, "IP address", kColumnNameLimit);
        stream.WriteU8(kBinaryCell);
        stream.WriteU32(1);
        stream.WriteU32(1);
        stream.WriteU16(1);
        stream.WriteBit(false);
        // A size this close to the 32-bit limit catches a wrapping bounds check: position 32 plus
        // 0xFFFFFFF0 is 16 in 32 bits, which would look in range.
        stream.WriteU32(0xFFFFFFF0u);
        stream.AlignWriteToByteBoundary();
        stream.WriteU32(0);
        return Bytes(stream);
    };
    const auto badType = []
    {
        BitStream stream;
        stream.WriteU16(1);
        WriteCompressedString(stream, "Odd", kColumnNameLimit);
        stream.WriteU8(9);
        stream.WriteU32(0);
        return Bytes(stream);
    };
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        TableReadResult expected;
    } cases[] = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 3), TableReadResult::kTruncated},
        {"too many rows", tooManyRows(), TableReadResult::kTooManyRows},
        {"10,000 rows claimed in a few bytes", claimedRows(), TableReadResult::kTruncated},
        {"too many columns", tooManyColumns(), TableReadResult::kTooManyColumns},
        {"more cells than columns", moreCellsThanColumns(), TableReadResult::kTooManyCells},
        {"binary past the end", binaryPastTheEnd(), TableReadResult::kTruncated},
        {"unknown column type", badType(), TableReadResult::kBadColumnType},
    };
    for (const auto& c : cases)
    {
        BitStream stream(c.bytes.data(), c.bytes.size());
        Table read;
        // Starts with stale rows, so the emptiness check below fails if the reader returns without
        // clearing its output.
        read.rows.resize(3);
        EXPECT_EQ(ReadTable(stream, read), c.expected) << c.name;
        EXPECT_TRUE(read.rows.empty() && read.columns.empty()) << c.name;
    }
}

TEST(NetKitTableDatabase, RequestsReadBackAsTheClientWroteThem)
{
    const uint8_t version[3] = {2, 0, 0};
    CellUpdate cells[2];
    cells[0].columnName = "Port";
    cells[0].cell.isEmpty = false;
    cells[0].cell.number = 25000;
    cells[1].columnName = "IP address";
    cells[1].columnType = kBinaryCell;
    cells[1].cell.isEmpty = false;
    cells[1].cell.binary = {'1', 0};

    // The client's sends need a peer; the same writers fill a stream here.
    BitStream update;
    update.WriteU8(ID_DATABASE_UPDATE_ROW);
    for (uint8_t byte : version)
        update.WriteU8(byte);
    WriteCompressedString(update, "survival", kTableNameLimit);
    update.WriteBit(false);
    update.WriteU8(1);
    // This bit announces the row id that follows; it comes back as hasRowId.
    update.WriteBit(true);
    update.WriteU32(12);
    // Must equal the number of cells written by the loop below.
    update.WriteU8(2);
    for (const CellUpdate& cell : cells)
        WriteCellUpdate(update, cell);
    TableRequest request;
    ASSERT_TRUE(ReadTableRequest(update.GetData(), update.GetNumberOfBytesUsed(), request));
    EXPECT_EQ(request.id, ID_DATABASE_UPDATE_ROW);
    EXPECT_EQ(request.version[0], 2);
    EXPECT_EQ(request.tableName, "survival");
    EXPECT_TRUE(request.hasRowId);
    EXPECT_EQ(request.rowId, 12u);
    ASSERT_EQ(request.cells.size(), 2u);
    EXPECT_EQ(request.cells[1].columnName, "IP address");
    EXPECT_EQ(request.cells[1].cell.binary, cells[1].cell.binary);

    const std::vector<uint8_t> bytes = Bytes(update);
    // Every shorter prefix, including the empty one, must be refused. The full length is left out
    // because it was accepted above.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(ReadTableRequest(bytes.data(), length, request)) << length;
}
}  // namespace
