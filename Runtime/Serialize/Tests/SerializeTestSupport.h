#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Files/CacheReaderBase.h"
#include "Runtime/Files/CacheWriterBase.h"
#include "Runtime/Serialize/TransferFunctions.h"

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

// Writes one value with the stream writer and returns its bytes.
template <class T>
std::vector<uint8_t> SerializeWrite(T& value, uint32_t options = 0)
{
    BlockMemoryCacheWriter cacher(kMemTempAlloc);
    StreamWriteTransfer transfer(options);
    transfer.GetCachedWriter().Init(&cacher);
    value.Transfer(transfer);
    uint64_t length = transfer.GetCachedWriter().GetPosition();
    transfer.GetCachedWriter().Complete();
    std::vector<uint8_t> bytes(length);
    MemoryCacherReadBlocks reader(cacher.GetBlocks(), length, BlockMemoryCacheWriter::kBlockSize);
    if (length > 0)
        reader.DirectRead(bytes.data(), 0, length);
    return bytes;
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
