/*
 * Keeps registered hosts as rows in one table per game type and writes a table out as the reply to
 * a host list query. A row belongs to the address that sent it, and a change or removal must match
 * both row id and owner. The reply's layout has to agree with
 * MasterServerInterface::ReceiveHostList, which finds cells by position and column type.
 */
#include "Runtime/Network/MasterServerHostList.h"

#include "Platform/NetKit/BitStream.h"
#include "Runtime/Network/MasterServerInterface.h"

uint32_t MasterServerHostList::Update(const NetKit::SystemAddress& sender, const NetKit::NetKitGUID& guid,
                                      const NetKit::TableRequest& request, size_t maxRows)
{
    std::vector<Row>& rows = m_Tables[request.tableName];
    for (Row& row : rows)
        if (request.hasRowId && row.id == request.rowId && row.owner == sender)
        {
            row.cells = request.cells;
            return 0;
        }
    // The limit counts the rows of all game types together: with maxRows 2 and one row in each of
    // two tables, a third host is refused. Ids start at 1, so the 0 returned here is not taken for
    // a new row.
    if (RowCount() >= maxRows)
        return 0;
    Row row;
    row.id = m_NextRowID++;
    row.owner = sender;
    row.guid = guid;
    row.cells = request.cells;
    rows.push_back(row);
    return row.id;
}

void MasterServerHostList::Remove(const NetKit::SystemAddress& sender, const NetKit::TableRequest& request)
{
    std::vector<Row>& rows = m_Tables[request.tableName];
    for (auto row = rows.begin(); row != rows.end(); ++row)
        if (row->id == request.rowId && row->owner == sender)
        {
            rows.erase(row);
            return;
        }
}

void MasterServerHostList::RemoveRowsOf(const NetKit::SystemAddress& owner)
{
    // erase hands back the iterator after the removed row, so the loop steps forward itself only
    // past a row it keeps.
    for (auto& table : m_Tables)
        for (auto row = table.second.begin(); row != table.second.end();)
            row = row->owner == owner ? table.second.erase(row) : row + 1;
}

size_t MasterServerHostList::RowCount() const
{
    size_t count = 0;
    for (const auto& table : m_Tables)
        count += table.second.size();
    return count;
}

void MasterServerHostList::WriteReply(NetKit::BitStream& stream, const std::string& gameType) const
{
    NetKit::Table table;
    for (const char* name : {"System address", "System port", "Last ping", "Created"})
        table.columns.push_back({name, NetKit::kNumberCell});
    // Same order and types as kCells in the MasterServerInterface constructor; the reader treats a
    // cell under another type as missing.
    static const NetKit::CellType kTypes[8] = {NetKit::kNumberCell, NetKit::kTextCell,   NetKit::kNumberCell,
                                               NetKit::kNumberCell, NetKit::kNumberCell, NetKit::kBinaryCell,
                                               NetKit::kNumberCell, NetKit::kTextCell};
    for (NetKit::CellType type : kTypes)
        table.columns.push_back({"", type});
    table.columns.push_back({"GUID", NetKit::kTextCell});
    auto found = m_Tables.find(gameType);
    if (found != m_Tables.end())
        for (const Row& row : found->second)
        {
            NetKit::TableRow out;
            out.rowId = row.id;
            // A host without a GUID is still sent, but ReceiveHostList reports its row as
            // malformed and leaves it out.
            const bool withGUID = row.guid != NetKit::UNASSIGNED_NETKIT_GUID;
            out.cells.resize(withGUID ? kHostListGUIDCell + 1 : kHostListGUIDCell);
            for (size_t i = 0; i < row.cells.size() && i < 8; ++i)
                out.cells[kHostListFirstCell + i] = row.cells[i].cell;
            if (withGUID)
            {
                out.cells[kHostListGUIDCell].isEmpty = false;
                out.cells[kHostListGUIDCell].text = row.guid.ToString();
            }
            table.rows.push_back(out);
        }
    stream.WriteU8(NetKit::ID_DATABASE_QUERY_REPLY);
    NetKit::WriteTable(stream, table);
}
