// Stored bytes read back through the three reading transfer kinds: the
// stream reader in both byte orders and safe read against the record's own
// layout. Every stored count and size in the bytes is outside input.
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
SerializeTestRecord MakeRecord(int variant)
{
    SerializeTestRecord r;
    r.enabled = variant != 0;
    r.small = (uint16_t)(0x1234 + variant);
    r.precise = 2.5 * variant;
    r.big = -3 - variant;
    r.name = variant == 0 ? "" : "a name";
    for (int i = 0; i < 3 * variant; ++i)
        r.values.push_back((float)i);
    r.names = {"x", "", "longer text"};
    for (int i = 0; i < variant; ++i)
    {
        SerializeTestItem item;
        item.id = i;
        item.label = "item";
        item.flags.push_back((uint8_t)i);
        r.items.push_back(item);
        r.nested.push_back(std::vector<int16_t>((size_t)i + 1, (int16_t)i));
    }
    r.blobSize = (uint32_t)(4 * variant);
    return r;
}

template <class Transfer>
void ReadWith(const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 64);
    Transfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    SerializeTestRecord record;
    record.Transfer(transfer);
}

void SafeRead(const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 64);
    SafeReadTransfer transfer(SerializeTestRecordTree().Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    transfer.BeginTransfer("Base", "Record", nullptr, false);
    SerializeTestRecord record;
    record.Transfer(transfer);
    transfer.EndTransfer();
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    for (int variant = 0; variant < 3; ++variant)
    {
        SerializeTestRecord record = MakeRecord(variant);
        std::vector<uint8_t> bytes = SerializeWrite(record);
        std::string name = "record" + std::to_string(variant);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadWith<StreamReadTransfer>(bytes);
    ReadWith<SwappedReadTransfer>(bytes);
    SafeRead(bytes);
    return 0;
}
