// Stored bytes read back through the three reading transfer kinds: the
// stream reader in both byte orders and safe read against the stored layout.
// The input's first byte picks the record shape the rest is read as: the
// record with a field of every kind, one of its array elements, the asset
// record of the serialized-file tests (with its own layout for safe read),
// and an array of whole records. Every stored count and size is outside
// input.
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Tests/SerializedFileTestObjects.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// These values are the first byte of stored seeds, so reordering them changes what existing inputs
// mean. kShapeCount must stay last, as it is the divisor that picks a shape.
enum Shape
{
    kRecord,
    kItem,
    kAsset,
    kRecordList,
    kShapeCount,
};

// Wraps the records in a type of its own, so that the count of whole records is itself read from
// the input.
struct SerializeTestRecordList
{
    static const char* GetTypeString() { return "RecordList"; }
    std::vector<SerializeTestRecord> records;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(records, "records");
    }
};

// The variant sets how full the record is. Variant 0 leaves the name, values, items and nested
// lists empty; variant 2 gives six values, two items, nested lists of one and two elements, and a
// blob size of 8.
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

// Built once and never freed. Safe read walks the tree from its root, so the tree has to outlive
// each transfer made over it.
const TypeTree& AssetTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        s_Tree = VANTU_NEW(TypeTree, kMemDefault);
        GenerateSerializeTestAssetTree(*s_Tree);
    }
    return *s_Tree;
}

// The transfer type decides the byte order and the value type decides the fields. Nothing is
// compared afterwards: a bad count or size has to show up as a failure during the read itself.
template <class Transfer, class Value>
void ReadWith(const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 64);
    Transfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    Value value;
    value.Transfer(transfer);
}

template <class Value>
void SafeRead(const TypeTree& tree, const char* typeName, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 64);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    // Opens the root before the fields are read, and EndTransfer closes it. The type name is
    // passed in by the caller because it belongs to the tree: "Record" for one layout, "TextAsset"
    // for the other.
    transfer.BeginTransfer("Base", typeName, nullptr, false);
    Value value;
    value.Transfer(transfer);
    transfer.EndTransfer();
}

template <class Value>
void ReadBothOrders(const std::vector<uint8_t>& bytes)
{
    ReadWith<StreamReadTransfer, Value>(bytes);
    ReadWith<SwappedReadTransfer, Value>(bytes);
}

// Puts the shape in front of the bytes, the reverse of how the target takes an input apart. A seed
// therefore is one byte longer than what was serialized.
void WriteShapeSeed(const char* folder, const std::string& name, Shape shape, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> seed(bytes.size() + 1);
    seed[0] = (uint8_t)shape;
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        memcpy(seed.data() + 1, bytes.data(), bytes.size());
    VantuFuzzWriteSeed(folder, name.c_str(), seed.data(), seed.size());
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    SerializeTestRecordList list;
    // Each variant is written as a seed of its own and also copied into the list, so the list seed
    // holds an empty, a small and a fuller record in a row.
    for (int variant = 0; variant < 3; ++variant)
    {
        SerializeTestRecord record = MakeRecord(variant);
        WriteShapeSeed(folder, "record" + std::to_string(variant), kRecord, SerializeWrite(record));
        list.records.push_back(record);
    }
    WriteShapeSeed(folder, "records", kRecordList, SerializeWrite(list));

    SerializeTestItem item;
    item.id = 7;
    item.label = "an item";
    item.flags.push_back(1);
    item.flags.push_back(2);
    WriteShapeSeed(folder, "item", kItem, SerializeWrite(item));

    // Fills the reference's file and path ids as well, so mutations start from a record with each
    // of these fields set.
    SerializeTestAssetRecord asset;
    asset.m_Name = "asset";
    asset.m_Value = 12;
    asset.m_Other.m_FileID = 1;
    asset.m_Other.m_PathID = 99;
    asset.m_Numbers = {1, 2, 3};
    WriteShapeSeed(folder, "asset", kAsset, SerializeWrite(asset));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // A one-byte input leaves this empty, so the readers also meet a source with no data at all.
    std::vector<uint8_t> bytes(data + 1, data + size);
    // The remainder gives every first byte a shape: 6 % 4 is 2, an asset. Seeds hold 0 to 3 and
    // map to themselves.
    switch (data[0] % kShapeCount)
    {
        case kRecord:
            ReadBothOrders<SerializeTestRecord>(bytes);
            SafeRead<SerializeTestRecord>(SerializeTestRecordTree(), "Record", bytes);
            break;
        // Items and record lists are read in the two stream orders only; safe read runs for the
        // shapes that have a tree here.
        case kItem:
            ReadBothOrders<SerializeTestItem>(bytes);
            break;
        case kAsset:
            ReadBothOrders<SerializeTestAssetRecord>(bytes);
            SafeRead<SerializeTestAssetRecord>(AssetTree(), "TextAsset", bytes);
            break;
        // Only kRecordList is left for this case. A shape added to the enum would also land here
        // until it gets a case of its own.
        default:
            ReadBothOrders<SerializeTestRecordList>(bytes);
            break;
    }
    return 0;
}
