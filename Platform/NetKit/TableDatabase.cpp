/*
 * Turns tables, cell updates and client requests into bit streams and back, with texts packed by
 * one fixed Huffman code. That code is built from character weights on first use and serves both
 * directions, so no code table travels with the data. Columns are written before rows because a
 * cell does not name its own type: the reader takes it from the column at the same position. The
 * client methods build their messages from the same writers whose counterparts ReadTableRequest
 * calls, in the same field order, so a change of layout has to be made on both sides.
 */
#include "Platform/NetKit/TableDatabase.h"

#include <cstring>

#include "Platform/NetKit/Peer.h"

namespace NetKit
{
namespace
{
// The per-length tables are indexed by code length from 1 to this value; entry 0 stays unused. The
// weights below add up to 16277, too little to make any code this long.
const uint32_t kMaximumCodeLength = 32;

// A canonical Huffman code over bytes, built once from a fixed frequency
// table: both ends derive the same code from the same weights.
struct HuffmanCode
{
    uint32_t code[256];
    uint8_t length[256];
    // firstCode, firstIndex and countOfLength describe, for each length, one run of consecutive
    // codes. A code's distance from firstCode, added to firstIndex, gives its place in symbols.
    uint32_t firstCode[kMaximumCodeLength + 1];
    uint16_t firstIndex[kMaximumCodeLength + 1];
    uint16_t countOfLength[kMaximumCodeLength + 1];
    // Ordered by code length, then by byte value, which is the order the codes are handed out in.
    uint8_t symbols[256];
    uint32_t maximumLength;

    HuffmanCode();
};

// A space weighs 400 and each later character five less, down to 35 for the slash; a byte not in
// the list weighs 1. The order of the string decides the codes, so both ends need the same string.
uint32_t CharacterWeight(int c)
{
    // Names, comments and dotted addresses: lower-case letters, digits and
    // a few separators dominate.
    static const char kByFrequency[] = " etaoinsrhldcumfpgwybvk.0123456789xjqzETAOINSRHLDCUMFPGWYBVKXJQZ-_:,'()!?/";
    // strchr also finds the terminating zero, so without the test byte 0 would sit at position 74
    // and weigh 30 instead of 1.
    const char* found = c == 0 ? nullptr : std::strchr(kByFrequency, c);
    if (found == nullptr)
        return 1;
    return 400 - static_cast<uint32_t>(found - kByFrequency) * 5;
}

HuffmanCode::HuffmanCode()
{
    // Merge the two lightest nodes until one is left; ties go to the lower
    // node index so the code never depends on the sort.
    uint64_t weight[511];
    int parent[511];
    bool merged[511] = {};
    for (int i = 0; i < 256; ++i)
        weight[i] = CharacterWeight(i);
    int nodes = 256;
    for (int round = 0; round < 255; ++round)
    {
        int first = -1, second = -1;
        for (int i = 0; i < nodes; ++i)
        {
            if (merged[i])
                continue;
            if (first < 0 || weight[i] < weight[first])
            {
                // The former lightest becomes the runner-up. With weights 5 then 3, the second
                // step leaves 3 as first and 5 as second.
                second = first;
                first = i;
            }
            else if (second < 0 || weight[i] < weight[second])
                second = i;
        }
        if (first < 0 || second < 0)
            break;
        weight[nodes] = weight[first] + weight[second];
        merged[first] = merged[second] = true;
        parent[first] = parent[second] = nodes;
        ++nodes;
    }
    maximumLength = 0;
    for (int i = 0; i < 256; ++i)
    {
        // A byte's code length is its number of steps up to the root, the last node made. The root
        // has no parent entry, so the walk must stop there.
        uint32_t depth = 0;
        for (int node = i; node != nodes - 1; node = parent[node])
            ++depth;
        length[i] = static_cast<uint8_t>(depth);
        if (depth > maximumLength)
            maximumLength = depth;
    }
    // Only the lengths come from the tree; the codes are counted up from zero and get one more bit
    // whenever the length grows. Lengths 1, 2, 2 give 0, 10 and 11, and no code is the start of
    // another.
    uint32_t next = 0;
    uint16_t index = 0;
    for (uint32_t bits = 1; bits <= kMaximumCodeLength; ++bits)
    {
        // Set even for a length no byte has; its count of 0 then keeps the decoder from matching
        // there.
        firstCode[bits] = next;
        firstIndex[bits] = index;
        countOfLength[bits] = 0;
        for (int symbol = 0; symbol < 256; ++symbol)
        {
            if (length[symbol] != bits)
                continue;
            code[symbol] = next++;
            symbols[index++] = static_cast<uint8_t>(symbol);
            ++countOfLength[bits];
        }
        next <<= 1;
    }
}

const HuffmanCode& GetHuffmanCode()
{
    // Built once, on the first call; the language makes concurrent first calls wait for it.
    static const HuffmanCode code;
    return code;
}

// The cell types run from 0 to 2 without a gap, so one comparison suffices. Readers call this
// before they cast a byte to CellType.
bool IsKnownCellType(uint8_t type)
{
    return type <= kBinaryCell;
}

// The type comes from the caller, and only the member of the cell that belongs to it is written.
// An empty cell costs a single bit.
void WriteCellValue(BitStream& stream, const TableCell& cell, CellType type)
{
    stream.WriteBit(cell.isEmpty);
    if (cell.isEmpty)
        return;
    switch (type)
    {
        case kNumberCell:
        {
            uint64_t bits;
            // Copies the bit pattern rather than converting the value, so fractions, infinities
            // and negative zero arrive unchanged.
            std::memcpy(&bits, &cell.number, sizeof(bits));
            stream.WriteU64(bits);
            break;
        }
        case kTextCell:
            WriteCompressedString(stream, cell.text, kCellTextLimit);
            break;
        case kBinaryCell:
            stream.WriteU32(static_cast<uint32_t>(cell.binary.size()));
            // The reader aligns at this same point, between the size and the bytes; moving one
            // side alone would shift everything after it.
            stream.AlignWriteToByteBoundary();
            stream.WriteBytes(cell.binary.data(), cell.binary.size());
            break;
    }
}

bool ReadCellValue(BitStream& stream, TableCell& cell, CellType type)
{
    // Clears what an earlier use left behind, so an empty cell equals a default one.
    cell = TableCell();
    bool empty;
    if (!stream.ReadBit(empty))
        return false;
    cell.isEmpty = empty;
    if (empty)
        return true;
    switch (type)
    {
        case kNumberCell:
        {
            uint64_t bits;
            if (!stream.ReadU64(bits))
                return false;
            std::memcpy(&cell.number, &bits, sizeof(bits));
            return true;
        }
        case kTextCell:
            return ReadCompressedString(stream, cell.text, kCellTextLimit);
        case kBinaryCell:
        {
            uint32_t size;
            // The size is compared after aligning, since that can use up bits. Dividing the bits
            // left avoids the overflow of size * 8, which for 0x20000000 would wrap to 0 and pass.
            // Only then is memory taken.
            if (!stream.ReadU32(size) || !stream.AlignReadToByteBoundary() || size > stream.GetNumberOfUnreadBits() / 8)
                return false;
            cell.binary.resize(size);
            return stream.ReadBytes(cell.binary.data(), size);
        }
    }
    return false;
}
}  // namespace

// Goes over the text twice: the bit count stands in front of the codes, so it must be known before
// the first one is written.
void WriteCompressedString(BitStream& stream, const std::string& text, size_t limit)
{
    const HuffmanCode& huffman = GetHuffmanCode();
    // A limit of 0 is handled apart because limit - 1 would wrap around. With a limit of 4,
    // "abcde" gives a count of 3.
    const size_t count = limit == 0 ? 0 : (text.size() < limit ? text.size() : limit - 1);
    uint32_t bits = 0;
    for (size_t i = 0; i < count; ++i)
        bits += huffman.length[static_cast<uint8_t>(text[i])];
    stream.WriteU32(bits);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t symbol = static_cast<uint8_t>(text[i]);
        stream.WriteValueBits(huffman.code[symbol], huffman.length[symbol]);
    }
}

// Decodes from the stream's buffer with an offset of its own and moves the stream only once the
// whole text is good. A failure leaves the stream in front of the bit count, which ReadTable
// relies on to tell its errors apart.
bool ReadCompressedString(BitStream& stream, std::string& text, size_t limit)
{
    text.clear();
    uint32_t bits;
    const uint32_t start = stream.GetReadOffset();
    if (!stream.ReadU32(bits))
        return false;
    const auto fail = [&]
    {
        text.clear();
        stream.ResetReadPointer();
        stream.IgnoreBits(start);
        return false;
    };
    // Keeps end within the data, so the loop below can index bytes without a further check.
    if (bits > stream.GetNumberOfUnreadBits())
        return fail();
    const HuffmanCode& huffman = GetHuffmanCode();
    const uint8_t* data = stream.GetData();
    uint32_t offset = stream.GetReadOffset();
    const uint32_t end = offset + bits;
    while (offset < end)
    {
        // Tested before the next character is decoded: with a limit of 4 a third character is
        // still taken, and bits for a fourth make the read fail.
        if (text.size() + 1 >= limit)
            return fail();
        uint32_t code = 0;
        bool found = false;
        for (uint32_t length = 1; length <= huffman.maximumLength && offset < end; ++length)
        {
            // Bits come from the top of each byte down; offset 10 is bit 5 of byte 1.
            code = (code << 1) | ((data[offset >> 3] >> (7 - (offset & 7))) & 1u);
            ++offset;
            // A code is complete once it falls into the run of its length. With codes 0, 10 and
            // 11, the bits 11 give rank 1 of 1 at length 1, no match, then 3 - 2 = rank 1 of 2 at
            // length 2, which is symbols[1 + 1].
            const uint32_t rank = code - huffman.firstCode[length];
            if (code >= huffman.firstCode[length] && rank < huffman.countOfLength[length])
            {
                text.push_back(static_cast<char>(huffman.symbols[huffman.firstIndex[length] + rank]));
                found = true;
                break;
            }
        }
        // The announced bits ended in the middle of a character.
        if (!found)
            return fail();
    }
    stream.IgnoreBits(bits);
    return true;
}

// The texts are literals: they stay valid and the caller frees nothing.
const char* DescribeTableReadResult(TableReadResult result)
{
    switch (result)
    {
        case TableReadResult::kOk:
            return "no error";
        case TableReadResult::kTruncated:
            return "the table ends early";
        case TableReadResult::kTooManyColumns:
            return "too many columns";
        case TableReadResult::kTooManyRows:
            return "too many rows";
        case TableReadResult::kTooManyCells:
            return "a row holds more cells than the table has columns";
        case TableReadResult::kBadColumnType:
            return "unknown column type";
        case TableReadResult::kBadText:
            return "a text that cannot be decoded";
    }
    return "unknown error";
}

// The caller keeps the table within kMaximumTableColumns and kMaximumTableRows; ReadTable refuses
// anything larger.
void WriteTable(BitStream& stream, const Table& table)
{
    stream.WriteU16(static_cast<uint16_t>(table.columns.size()));
    for (const TableColumn& column : table.columns)
    {
        WriteCompressedString(stream, column.name, kColumnNameLimit);
        stream.WriteU8(column.type);
    }
    stream.WriteU32(static_cast<uint32_t>(table.rows.size()));
    for (const TableRow& row : table.rows)
    {
        stream.WriteU32(row.rowId);
        // Cells beyond the last column have no type to be written by and are left out.
        const size_t cells = row.cells.size() < table.columns.size() ? row.cells.size() : table.columns.size();
        stream.WriteU16(static_cast<uint16_t>(cells));
        for (size_t i = 0; i < cells; ++i)
            WriteCellValue(stream, row.cells[i], table.columns[i].type);
    }
}

TableReadResult ReadTable(BitStream& stream, Table& table)
{
    table = Table();
    const auto fail = [&](TableReadResult result)
    {
        table = Table();
        return result;
    };
    uint16_t columns;
    if (!stream.ReadU16(columns))
        return TableReadResult::kTruncated;
    if (columns > kMaximumTableColumns)
        return TableReadResult::kTooManyColumns;
    // A column takes at least its name's bit count and its type.
    if (uint64_t(columns) * 40 > stream.GetNumberOfUnreadBits())
        return TableReadResult::kTruncated;
    table.columns.resize(columns);
    for (TableColumn& column : table.columns)
    {
        uint8_t type;
        // The failed read left the stream in front of the bit count. Fewer than 32 bits there mean
        // the count itself was cut off; otherwise the text is at fault.
        if (!ReadCompressedString(stream, column.name, kColumnNameLimit))
            return fail(stream.GetNumberOfUnreadBits() < 32 ? TableReadResult::kTruncated : TableReadResult::kBadText);
        if (!stream.ReadU8(type))
            return fail(TableReadResult::kTruncated);
        if (!IsKnownCellType(type))
            return fail(TableReadResult::kBadColumnType);
        column.type = static_cast<CellType>(type);
    }
    uint32_t rows;
    if (!stream.ReadU32(rows))
        return fail(TableReadResult::kTruncated);
    if (rows > kMaximumTableRows)
        return fail(TableReadResult::kTooManyRows);
    // A row takes at least its id and its cell count.
    if (uint64_t(rows) * 48 > stream.GetNumberOfUnreadBits())
        return fail(TableReadResult::kTruncated);
    table.rows.resize(rows);
    for (TableRow& row : table.rows)
    {
        uint16_t cells;
        if (!stream.ReadU32(row.rowId) || !stream.ReadU16(cells))
            return fail(TableReadResult::kTruncated);
        // Cell i is read by the type of column i, so more cells than columns would index past the
        // columns.
        if (cells > columns)
            return fail(TableReadResult::kTooManyCells);
        // A cell takes at least its empty bit, which bounds the resize below.
        if (cells > stream.GetNumberOfUnreadBits())
            return fail(TableReadResult::kTruncated);
        row.cells.resize(cells);
        for (uint16_t i = 0; i < cells; ++i)
            if (!ReadCellValue(stream, row.cells[i], table.columns[i].type))
                return fail(TableReadResult::kTruncated);
    }
    return TableReadResult::kOk;
}

void WriteCellUpdate(BitStream& stream, const CellUpdate& update)
{
    WriteCompressedString(stream, update.columnName, kColumnNameLimit);
    stream.WriteU8(update.columnType);
    WriteCellValue(stream, update.cell, update.columnType);
}

// The type precedes the value because it decides how the value is read. On failure the update may
// already hold the name.
bool ReadCellUpdate(BitStream& stream, CellUpdate& update)
{
    uint8_t type;
    if (!ReadCompressedString(stream, update.columnName, kColumnNameLimit) || !stream.ReadU8(type) ||
        !IsKnownCellType(type))
        return false;
    update.columnType = static_cast<CellType>(type);
    return ReadCellValue(stream, update.cell, update.columnType);
}

bool ReadTableRequest(const uint8_t* data, size_t length, TableRequest& request)
{
    request = TableRequest();
    BitStream stream(data, length);
    bool password = false;
    if (!stream.ReadU8(request.id))
        return false;
    // RemoveRow writes no version bytes, so the table name follows the id directly.
    if (request.id != ID_DATABASE_REMOVE_ROW)
        for (uint8_t& byte : request.version)
            if (!stream.ReadU8(byte))
                return false;
    // The client never sends a table password.
    if (!ReadCompressedString(stream, request.tableName, kTableNameLimit) || !stream.ReadBit(password) || password)
        return false;
    switch (request.id)
    {
        case ID_DATABASE_QUERY_REQUEST:
        {
            // Only a query for the whole table is accepted, the form QueryTable sends; any other
            // count fails the request.
            uint8_t columns, filters, rowIds;
            return stream.ReadU8(columns) && stream.ReadU8(filters) && stream.ReadU8(rowIds) && columns == 0 &&
                   filters == 0 && rowIds == 0;
        }
        case ID_DATABASE_UPDATE_ROW:
        {
            uint8_t cells;
            // The row id is in the stream only when the bit before it is set, and the
            // short-circuit order keeps the reads in step with UpdateRow.
            if (!stream.ReadU8(request.updateMode) || !stream.ReadBit(request.hasRowId) ||
                (request.hasRowId && !stream.ReadU32(request.rowId)) || !stream.ReadU8(cells))
                return false;
            // One byte allows at most 255 entries, so the resize is small even if the updates then
            // turn out to be missing.
            request.cells.resize(cells);
            for (CellUpdate& cell : request.cells)
                if (!ReadCellUpdate(stream, cell))
                    return false;
            return true;
        }
        case ID_DATABASE_REMOVE_ROW:
            // A removal names a row in every case, so there is no bit for it in the message.
            request.hasRowId = true;
            return stream.ReadU32(request.rowId);
        default:
            return false;
    }
}

bool LightweightDatabaseClient::Send(const BitStream& stream, const SystemAddress& server)
{
    // Without an attached peer this returns false, and so do the three public methods.
    return m_Peer != nullptr && m_Peer->Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false);
}

bool LightweightDatabaseClient::QueryTable(const std::string& tableName, const uint8_t version[3],
                                           const SystemAddress& server)
{
    BitStream stream;
    stream.WriteU8(ID_DATABASE_QUERY_REQUEST);
    for (int i = 0; i < 3; ++i)
        stream.WriteU8(version[i]);
    WriteCompressedString(stream, tableName, kTableNameLimit);
    // No password follows; ReadTableRequest rejects the message if this bit is set.
    stream.WriteBit(false);
    stream.WriteU8(0);
    stream.WriteU8(0);
    stream.WriteU8(0);
    return Send(stream, server);
}

// cells must point to at least cellCount updates; it is not touched when cellCount is 0.
bool LightweightDatabaseClient::UpdateRow(const std::string& tableName, const uint8_t version[3], bool hasRowId,
                                          uint32_t rowId, const CellUpdate* cells, uint8_t cellCount,
                                          const SystemAddress& server)
{
    BitStream stream;
    stream.WriteU8(ID_DATABASE_UPDATE_ROW);
    for (int i = 0; i < 3; ++i)
        stream.WriteU8(version[i]);
    WriteCompressedString(stream, tableName, kTableNameLimit);
    stream.WriteBit(false);
    // Read back as updateMode; this client sends no other value.
    stream.WriteU8(1);
    stream.WriteBit(hasRowId);
    if (hasRowId)
        stream.WriteU32(rowId);
    stream.WriteU8(cellCount);
    for (uint8_t i = 0; i < cellCount; ++i)
        WriteCellUpdate(stream, cells[i]);
    return Send(stream, server);
}

bool LightweightDatabaseClient::RemoveRow(const std::string& tableName, uint32_t rowId, const SystemAddress& server)
{
    BitStream stream;
    stream.WriteU8(ID_DATABASE_REMOVE_ROW);
    WriteCompressedString(stream, tableName, kTableNameLimit);
    stream.WriteBit(false);
    stream.WriteU32(rowId);
    return Send(stream, server);
}
}  // namespace NetKit
