#pragma once

// The master server's side of the host list: one table per game type and
// one row per registered host, the way the master-server program keeps them
// and the network tests' own master server does too.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Platform/NetKit/NetKitTypes.h"
#include "Platform/NetKit/TableDatabase.h"

namespace NetKit
{
class BitStream;
}

class MasterServerHostList
{
public:
    struct Row
    {
        uint32_t id = 0;
        NetKit::SystemAddress owner;
        NetKit::NetKitGUID guid;
        std::vector<NetKit::CellUpdate> cells;
    };

    // A host changes only its own row; without a row id of its own it gets a
    // new row, unless maxRows rows are kept already. Answers the new row's
    // id, 0 when a row changed or none was made.
    uint32_t Update(const NetKit::SystemAddress& sender, const NetKit::NetKitGUID& guid,
                    const NetKit::TableRequest& request, size_t maxRows);
    // A host removes only its own row.
    void Remove(const NetKit::SystemAddress& sender, const NetKit::TableRequest& request);
    void RemoveRowsOf(const NetKit::SystemAddress& owner);
    size_t RowCount() const;
    // The answer to a query for a game type: four columns of the server's own
    // ahead of the eight a host registers, then the host's GUID, as the
    // master-server interface reads them. A row without a GUID stops before
    // its cell.
    void WriteReply(NetKit::BitStream& stream, const std::string& gameType) const;

    std::map<std::string, std::vector<Row>> m_Tables;

private:
    uint32_t m_NextRowID = 1;
};
