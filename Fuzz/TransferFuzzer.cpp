// Stored bytes read back through the three reading transfer kinds: the
// stream reader in both byte orders and safe read against the record's own
// layout. Every stored count and size in the bytes is outside input.
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
struct Item
{
    static const char* GetTypeString() { return "Item"; }
    int32_t id = 0;
    std::string label;
    dynamic_array<uint8_t> flags{kMemTempAlloc};
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(id, "id");
        t.Transfer(label, "label");
        t.Align();
        t.Transfer(flags, "flags");
        t.Align();
    }
};

struct Record
{
    static const char* GetTypeString() { return "Record"; }
    bool enabled = false;
    uint16_t small = 0;
    double precise = 0;
    int64_t big = 0;
    std::string name;
    dynamic_array<float> values{kMemTempAlloc};
    std::vector<std::string> names;
    std::vector<Item> items;
    std::vector<std::vector<int16_t>> nested;
    PPtr<Object> target;
    uint32_t blobSize = 0;
    uint8_t blob[16] = {};
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(enabled, "enabled");
        t.Transfer(small, "small");
        t.Align();
        t.Transfer(precise, "precise");
        t.Transfer(big, "big");
        t.Transfer(name, "name");
        t.Align();
        t.Transfer(values, "values");
        t.Transfer(names, "names");
        t.Transfer(items, "items");
        t.Transfer(nested, "nested");
        t.Transfer(target, "target");
        t.TransferTypelessDataHeader(blobSize, "blob");
        t.TransferTypelessData(blobSize <= sizeof(blob) ? blobSize : 0, blobSize <= sizeof(blob) ? blob : nullptr);
    }
};

Record MakeRecord(int variant)
{
    Record r;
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
        Item item;
        item.id = i;
        item.label = "item";
        item.flags.push_back((uint8_t)i);
        r.items.push_back(item);
        r.nested.push_back(std::vector<int16_t>((size_t)i + 1, (int16_t)i));
    }
    r.blobSize = (uint32_t)(4 * variant);
    return r;
}

const TypeTree& RecordTree()
{
    static TypeTree* tree = nullptr;
    if (tree == nullptr)
    {
        static Record layout;
        static TypeTree generated;
        generated.Reset();
        TypeTreeTransfer transfer(generated, 0, &layout, (int32_t)sizeof(Record));
        transfer.BeginTransfer("Base", "Record", &layout, 0);
        layout.Transfer(transfer);
        transfer.EndTransfer();
        tree = &generated;
    }
    return *tree;
}

template <class Transfer>
void ReadWith(const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 64);
    Transfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    Record record;
    record.Transfer(transfer);
}

void SafeRead(const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 64);
    SafeReadTransfer transfer(RecordTree().Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    transfer.BeginTransfer("Base", "Record", nullptr, false);
    Record record;
    record.Transfer(transfer);
    transfer.EndTransfer();
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    for (int variant = 0; variant < 3; ++variant)
    {
        Record record = MakeRecord(variant);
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
