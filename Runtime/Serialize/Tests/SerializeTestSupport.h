#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Files/CacheReaderBase.h"
#include "Runtime/Files/CacheWriterBase.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferOptions.h"

class TypeTree;

// A byte vector read through blocks of a chosen size, so that tests can put
// values across block edges.
class SerializeTestBytes
{
public:
    SerializeTestBytes(std::vector<uint8_t> bytes, uint64_t blockSize) : m_Bytes(bytes)
    {
        m_Bytes.resize(((m_Bytes.size() + blockSize) / blockSize) * blockSize);
        for (size_t i = 0; i < m_Bytes.size(); i += blockSize)
            m_Blocks.push_back(m_Bytes.data() + i);
        m_Length = bytes.size();
        m_Reader.reset(new MemoryCacherReadBlocks(m_Blocks.data(), m_Length, blockSize));
    }
    SerializeTestBytes(const std::vector<uint8_t>& bytes, uint64_t blockSize, uint64_t length)
        : SerializeTestBytes(bytes, blockSize)
    {
        m_Length = length;
        m_Reader.reset(new MemoryCacherReadBlocks(m_Blocks.data(), m_Length, blockSize));
    }
    CacheReaderBase* Cacher() { return m_Reader.get(); }
    uint64_t Length() const { return m_Length; }

private:
    std::vector<uint8_t> m_Bytes;
    std::vector<uint8_t*> m_Blocks;
    uint64_t m_Length = 0;
    std::unique_ptr<MemoryCacherReadBlocks> m_Reader;
};

// Runs body(transfer) with a stream writer and returns the bytes it wrote.
template <class Body>
std::vector<uint8_t> SerializeWriteWith(uint32_t options, Body body)
{
    BlockMemoryCacheWriter cacher(kMemTempAlloc);
    StreamWriteTransfer transfer(options);
    transfer.GetCachedWriter().Init(&cacher);
    body(transfer);
    uint64_t length = transfer.GetCachedWriter().GetPosition();
    transfer.GetCachedWriter().Complete();
    std::vector<uint8_t> bytes(length);
    MemoryCacherReadBlocks reader(cacher.GetBlocks(), length, BlockMemoryCacheWriter::kBlockSize);
    if (length > 0)
        reader.DirectRead(bytes.data(), 0, length);
    return bytes;
}

// Writes one value with the stream writer and returns its bytes.
template <class T>
std::vector<uint8_t> SerializeWrite(T& value, uint32_t options = 0)
{
    return SerializeWriteWith(options, [&](StreamWriteTransfer& transfer) { value.Transfer(transfer); });
}

// Reads one value with a reading byte kind over the bytes; returns the end position.
template <class Transfer, class T>
uint64_t SerializeRead(T& value, const std::vector<uint8_t>& bytes, uint64_t blockSize = 8)
{
    SerializeTestBytes source(bytes, blockSize);
    Transfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    value.Transfer(transfer);
    return transfer.GetCachedReader().End();
}

// An element of the record's array of structs.
struct SerializeTestItem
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

// A record with a field of every stored kind: scalars of each width with the
// alignment they need, a string, arrays of numbers, strings, structs and
// arrays, an object reference and typeless data. The transfer tests pin its
// bytes, the transfer fuzz target reads damaged copies of it and the transfer
// benchmark reads a large one.
struct SerializeTestRecord
{
    static const char* GetTypeString() { return "Record"; }
    bool enabled = false;
    uint16_t small = 0;
    double precise = 0;
    int64_t big = 0;
    std::string name;
    dynamic_array<float> values{kMemTempAlloc};
    std::vector<std::string> names;
    PPtr<Object> target;
    std::vector<SerializeTestItem> items;
    std::vector<std::vector<int16_t>> nested;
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
        t.Transfer(target, "target", MetaFlag::Dependency);
        t.Transfer(items, "items");
        t.Transfer(nested, "nested");
        // The buffer is never overrun: a stored size beyond it reads nothing.
        t.TransferTypelessDataHeader(blobSize, "blob");
        t.TransferTypelessData(blobSize <= sizeof(blob) ? blobSize : 0, blobSize <= sizeof(blob) ? blob : nullptr);
    }
};

// The stored layout of the record, rooted at type "Record"; made once.
const TypeTree& SerializeTestRecordTree();
