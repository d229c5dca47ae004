#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/NetKitTypes.h"

namespace NetKit
{
class PeerInterface;

// Message ids of the table-database client and its server.
enum TableDatabaseMessageID : uint8_t
{
    ID_DATABASE_QUERY_REQUEST = 75,
    ID_DATABASE_UPDATE_ROW = 76,
    ID_DATABASE_REMOVE_ROW = 77,
    ID_DATABASE_QUERY_REPLY = 78,
    ID_DATABASE_UNKNOWN_TABLE = 79,
    ID_DATABASE_INCORRECT_PASSWORD = 80,
};

// Limits of the table form: a reply names at most this many rows and
// columns, and a text at most its limit less one character.
const uint32_t kMaximumTableRows = 10000;
const uint32_t kMaximumTableColumns = 64;
const size_t kTableNameLimit = 32;
const size_t kColumnNameLimit = 64;
const size_t kCellTextLimit = 65535;

// Texts on the wire: a Huffman code over one fixed character-frequency
// table, preceded by the code's bit count (u32). A text longer than limit - 1
// characters keeps its first limit - 1.
void WriteCompressedString(BitStream& stream, const std::string& text, size_t limit);
// False (text empty) when the bits do not hold a whole text of at most
// limit - 1 characters.
bool ReadCompressedString(BitStream& stream, std::string& text, size_t limit);

enum CellType : uint8_t
{
    kNumberCell = 0,
    kTextCell = 1,
    kBinaryCell = 2,
};

struct TableCell
{
    bool isEmpty = true;
    double number = 0;
    std::string text;
    std::vector<uint8_t> binary;

    bool operator==(const TableCell& other) const
    {
        return isEmpty == other.isEmpty && number == other.number && text == other.text && binary == other.binary;
    }
};

// One column value as a client sends it.
struct CellUpdate
{
    TableCell cell;
    CellType columnType = kNumberCell;
    std::string columnName;
};

struct TableColumn
{
    std::string name;
    CellType type = kNumberCell;
};

struct TableRow
{
    uint32_t rowId = 0;
    // By column position; a row may hold fewer cells than the table has
    // columns.
    std::vector<TableCell> cells;
};

struct Table
{
    std::vector<TableColumn> columns;
    std::vector<TableRow> rows;
};

enum class TableReadResult
{
    kOk,
    kTruncated,
    kTooManyColumns,
    kTooManyRows,
    kTooManyCells,
    kBadColumnType,
    kBadText,
};
const char* DescribeTableReadResult(TableReadResult result);

// The table form: u16 column count, each column its name (compressed, limit
// 64) and u8 type; u32 row count, each row its u32 id, u16 cell count and
// each cell one empty bit, then its value by the column's type: a number as a
// 64-bit double, a text compressed (limit 65535), binary as u32 length and
// the bytes from the next byte boundary.
void WriteTable(BitStream& stream, const Table& table);
// Every count and size is checked against what is left before use; on
// failure the table is empty.
TableReadResult ReadTable(BitStream& stream, Table& table);

// One cell update as message 76 carries it; the value by the column type.
void WriteCellUpdate(BitStream& stream, const CellUpdate& update);
bool ReadCellUpdate(BitStream& stream, CellUpdate& update);

// What a table server reads of a client's messages (75, 76, 77).
struct TableRequest
{
    uint8_t id = 0;
    uint8_t version[3] = {0, 0, 0};
    std::string tableName;
    bool hasRowId = false;
    uint32_t rowId = 0;
    uint8_t updateMode = 0;
    std::vector<CellUpdate> cells;
};
bool ReadTableRequest(const uint8_t* data, size_t length, TableRequest& request);

// The client side of the table database: writes queries, row updates and
// row removals through the peer it is attached to.
class LightweightDatabaseClient
{
public:
    void Attach(PeerInterface* peer) { m_Peer = peer; }
    void Detach() { m_Peer = nullptr; }
    PeerInterface* GetPeer() const { return m_Peer; }

    bool QueryTable(const std::string& tableName, const uint8_t version[3], const SystemAddress& server);
    bool UpdateRow(const std::string& tableName, const uint8_t version[3], bool hasRowId, uint32_t rowId,
                   const CellUpdate* cells, uint8_t cellCount, const SystemAddress& server);
    bool RemoveRow(const std::string& tableName, uint32_t rowId, const SystemAddress& server);

private:
    bool Send(const BitStream& stream, const SystemAddress& server);

    PeerInterface* m_Peer = nullptr;
};
}  // namespace NetKit
