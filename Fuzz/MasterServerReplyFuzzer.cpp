// Master-server traffic: the table form of host lists, the requests a table
// server reads, and every reply the master-server client takes. The first
// byte picks the reader. What a reader accepts writes back and reads the same;
// the client never lists a host the table did not hold.
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/TableDatabase.h"
#include "Runtime/Network/MasterServerInterface.h"

namespace
{
// The input's first byte is taken modulo kReaderCount, so byte 5 picks kReplyReader. kReaderCount
// must stay one past the last reader.
enum Reader : uint8_t
{
    kTableReader = 0,
    kRequestReader = 1,
    kReplyReader = 2,
    kReaderCount = 3,
};

void Ignore(const MessageIdentifier&, int) {}

// The client is made on the first call and never deleted, so whatever state it keeps carries over
// from one input to the next.
MasterServerInterface& Master()
{
    static MasterServerInterface* master = []
    {
        MasterServerInterface* made = NewFuzzObject<MasterServerInterface>();
        made->SetScriptNotifier(&Ignore);
        return made;
    }();
    return *master;
}

NetKit::Table SeedTable()
{
    NetKit::Table table;
    for (int i = 0; i < 4; ++i)
        table.columns.push_back({"Lead", NetKit::kNumberCell});
    // These follow the four number columns, so cell 4 + i has types[i]. The cells filled below
    // must agree: cell 9 is types[5], the binary one, and cell 12 is types[8], a text.
    const NetKit::CellType types[9] = {NetKit::kNumberCell, NetKit::kTextCell,   NetKit::kNumberCell,
                                       NetKit::kNumberCell, NetKit::kNumberCell, NetKit::kBinaryCell,
                                       NetKit::kNumberCell, NetKit::kTextCell,   NetKit::kTextCell};
    for (NetKit::CellType type : types)
        table.columns.push_back({"Cell", type});
    NetKit::TableRow row;
    row.rowId = 3;
    row.cells.resize(13);
    for (NetKit::TableCell& cell : row.cells)
        cell.isEmpty = false;
    row.cells[5].text = "Camp";
    row.cells[9].binary.assign(32, 0);
    row.cells[9].binary[0] = '1';
    row.cells[10].number = 25000;
    row.cells[12].text = "77";
    table.rows = {row, row};
    // The second row ends one cell short of the 13 columns, so the table also has a row whose cell
    // count differs from the column count.
    table.rows[1].cells.resize(12);
    return table;
}

void WriteSeed(const char* folder, const char* name, Reader reader, const NetKit::BitStream& body)
{
    // Every byte starts as the reader number and the copy then overwrites all but the first: a
    // 5-byte body gives 6 bytes with the reader in front.
    std::vector<uint8_t> bytes(body.GetNumberOfBytesUsed() + 1, reader);
    std::copy(body.GetData(), body.GetData() + body.GetNumberOfBytesUsed(), bytes.begin() + 1);
    VantuFuzzWriteSeed(folder, name, bytes.data(), bytes.size());
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    NetKit::BitStream table;
    NetKit::WriteTable(table, SeedTable());
    WriteSeed(folder, "table", kTableReader, table);

    NetKit::BitStream update;
    update.WriteU8(NetKit::ID_DATABASE_UPDATE_ROW);
    for (int i = 0; i < 3; ++i)
        update.WriteU8(i == 0 ? 2 : 0);
    NetKit::WriteCompressedString(update, "survival", NetKit::kTableNameLimit);
    update.WriteBit(false);
    update.WriteU8(1);
    update.WriteBit(true);
    update.WriteU32(5);
    update.WriteU8(1);
    NetKit::CellUpdate cell;
    cell.columnName = "IP address";
    cell.columnType = NetKit::kBinaryCell;
    cell.cell.isEmpty = false;
    cell.cell.binary.assign(16, 0);
    NetKit::WriteCellUpdate(update, cell);
    WriteSeed(folder, "update-row", kRequestReader, update);

    NetKit::BitStream reply;
    // The table starts right after the id byte, which is where the reply reader looks when it
    // parses the table a second time.
    reply.WriteU8(NetKit::ID_DATABASE_QUERY_REPLY);
    NetKit::WriteTable(reply, SeedTable());
    WriteSeed(folder, "host-list", kReplyReader, reply);

    NetKit::BitStream redirect;
    redirect.WriteU8(kMasterServerRedirectMessage);
    // On a little-endian machine this constant is the loopback address in network byte order. It
    // goes out with its bits inverted, while the port after it is written as it is.
    redirect.WriteRaw32(~0x0100007Fu);
    redirect.WriteU16(24466);
    redirect.WriteRaw32(~0x0100007Fu);
    redirect.WriteU16(51005);
    WriteSeed(folder, "redirect", kReplyReader, redirect);

    NetKit::BitStream text;
    text.WriteU8(kMasterServerTextMessage);
    // The count must equal the bytes that follow; the literal's terminating zero is not written.
    text.WriteU32(5);
    text.WriteBytes(reinterpret_cast<const uint8_t*>("hello"), 5);
    WriteSeed(folder, "text", kReplyReader, text);

    NetKit::BitStream rowID;
    rowID.WriteU8(kMasterServerRowIDMessage);
    rowID.WriteU32(12);
    WriteSeed(folder, "row-id", kReplyReader, rowID);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no byte to pick a reader with, and size - 1 would wrap around.
    if (size == 0)
        return 0;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    switch (data[0] % kReaderCount)
    {
        case kTableReader:
        {
            NetKit::BitStream stream(body, length);
            NetKit::Table table;
            if (NetKit::ReadTable(stream, table) != NetKit::TableReadResult::kOk)
            {
                // A refused table must leave no rows or columns behind. The host count check in
                // the reply case relies on this, as it uses the table without looking at the read
                // result.
                if (!table.rows.empty() || !table.columns.empty())
                    abort();
                break;
            }
            NetKit::BitStream again;
            NetKit::WriteTable(again, table);
            NetKit::Table reread;
            // The row counts are compared before the loop, so reread.rows[i] below stays in range.
            // The comparison covers counts of rows, columns and cells per row, not cell contents.
            if (NetKit::ReadTable(again, reread) != NetKit::TableReadResult::kOk ||
                reread.rows.size() != table.rows.size() || reread.columns.size() != table.columns.size())
                abort();
            for (size_t i = 0; i < table.rows.size(); ++i)
                if (reread.rows[i].cells.size() != table.rows[i].cells.size())
                    abort();
            break;
        }
        case kRequestReader:
        {
            NetKit::TableRequest request;
            // The result is not looked at: accepted or refused, the request only has to be read
            // without a crash.
            NetKit::ReadTableRequest(body, length, request);
            break;
        }
        case kReplyReader:
        {
            MasterServerInterface& master = Master();
            // The unresolved default endpoint: address 0, its default port.
            master.SetMasterServerEndpoint("", kDefaultMasterServerPort);
            NetKit::Packet packet;
            // The sender matches the endpoint set above, so the packet appears to come from the
            // master server itself.
            packet.systemAddress.binaryAddress = 0;
            packet.systemAddress.port = kDefaultMasterServerPort;
            packet.length = static_cast<uint32_t>(length);
            packet.bitSize = packet.length * 8;
            // The packet points into the fuzzer's own input, which libFuzzer requires to stay
            // unchanged, so nothing that handles the reply may write through this pointer.
            packet.data = const_cast<uint8_t*>(body);
            master.HandleMasterServerPacket(packet);
            if (length > 0 && body[0] == NetKit::ID_DATABASE_QUERY_REPLY)
            {
                NetKit::BitStream stream(body + 1, length - 1);
                NetKit::Table table;
                NetKit::ReadTable(stream, table);
                // Fewer hosts than rows is fine, more is not; after a refused table even one host
                // aborts. Since the client is shared, hosts left over from an earlier reply can
                // trip this too.
                if (master.PollHostList().size() > table.rows.size())
                    abort();
            }
            break;
        }
        // Not reached, as the modulo gives only 0, 1 or 2.
        default:
            break;
    }
    return 0;
}
