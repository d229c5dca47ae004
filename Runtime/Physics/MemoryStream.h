#pragma once

#include <cstdint>

#include "Platform/PhysicsKit/PhysicsKit.h"

// The kit's output and input stream over one byte block. A stream made over
// given bytes reads them without owning them; an empty stream grows its own
// block as it is written and frees it at the end. Reads stop at the bytes
// written, never at the block's spare room.
class MemoryStream final : public PhysicsKitOutputStream, public PhysicsKitInputData
{
public:
    MemoryStream();
    MemoryStream(const void* bytes, uint32_t size);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    uint32_t write(const void* source, uint32_t count) override;
    uint32_t read(void* destination, uint32_t count) override;
    uint32_t getLength() const override { return m_Written; }
    uint32_t tell() const override { return m_ReadPosition; }

    const uint8_t* GetData() const { return m_Block; }
    uint32_t GetWrittenLength() const { return m_Written; }
    uint32_t GetBlockSize() const { return m_Size; }

private:
    uint8_t* m_Block;
    uint32_t m_ReadPosition;
    uint32_t m_Written;
    uint32_t m_Size;
    bool m_Owns;
};
