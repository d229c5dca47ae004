#include "Runtime/Files/WebArchiveCompressedStream.h"

#include <lzma/LzmaDec.h>

#include <cstring>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"

struct LzmaDecoderState
{
    CLzmaDec decoder;
};

namespace
{
// One dictionary-sized buffer outlives the streams, so that successive
// downloads do not each allocate 8 MiB.
Mutex* g_SharedBufferMutex = nullptr;
void* g_SharedBuffer = nullptr;
bool g_SharedBufferInUse = false;

void InitializeDecoderMemory()
{
    g_SharedBufferMutex = VANTU_NEW(Mutex, kMemFile);
}

void CleanupDecoderMemory()
{
    // A decoder that still holds the buffer frees it as its own once the
    // mutex is gone.
    if (g_SharedBuffer != nullptr && !g_SharedBufferInUse)
        FreeWithLabel(g_SharedBuffer, kMemFile);
    g_SharedBuffer = nullptr;
    g_SharedBufferInUse = false;
    VANTU_DELETE(g_SharedBufferMutex, kMemFile);
    g_SharedBufferMutex = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_DecoderMemoryRegistration(InitializeDecoderMemory, CleanupDecoderMemory);

void* DecoderAllocate(void*, size_t size)
{
    if (size == kSharedDecoderBufferSize && g_SharedBufferMutex != nullptr)
    {
        ScopedMutexLock lock(*g_SharedBufferMutex);
        if (!g_SharedBufferInUse)
        {
            if (g_SharedBuffer == nullptr)
                g_SharedBuffer =
                    AllocateWithLabel(size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
            if (g_SharedBuffer != nullptr)
            {
                g_SharedBufferInUse = true;
                return g_SharedBuffer;
            }
        }
    }
    if (size == 0)
        return nullptr;
    // The sizes come from the archive: a failure is the decoder's to report.
    return AllocateWithLabel(size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
}

void DecoderFree(void*, void* address)
{
    if (address == nullptr)
        return;
    if (g_SharedBufferMutex != nullptr)
    {
        ScopedMutexLock lock(*g_SharedBufferMutex);
        if (address == g_SharedBuffer)
        {
            g_SharedBufferInUse = false;
            return;
        }
    }
    FreeWithLabel(address, kMemFile);
}

ISzAlloc g_DecoderAllocator = {DecoderAllocate, DecoderFree};

uint32_t ReadLittleEndian32(const uint8_t* bytes)
{
    return (uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16) | ((uint32_t)bytes[3] << 24);
}
}  // namespace

CompressedFileStream::CompressedFileStream()
    : m_DecoderReady(false), m_Decoder(nullptr), m_TotalSize(0), m_Handled(0), m_OutputBuffer(nullptr), m_Aborted(false)
{
}

CompressedFileStream::~CompressedFileStream()
{
    FreeDecoder();
}

void CompressedFileStream::FreeDecoder()
{
    if (m_Decoder != nullptr)
    {
        LzmaDec_Free(&m_Decoder->decoder, &g_DecoderAllocator);
        VANTU_DELETE(m_Decoder, kMemFile);
        m_Decoder = nullptr;
    }
    if (m_OutputBuffer != nullptr)
    {
        FreeWithLabel(m_OutputBuffer, kMemFile);
        m_OutputBuffer = nullptr;
    }
}

bool CompressedFileStream::ReadLzmaHeader(const uint8_t* bytes, uint64_t)
{
    uint32_t totalSize = ReadLittleEndian32(bytes + 5);
    // Checked before the decoder or any output exists: the size is the
    // archive's claim, and a small archive can claim gigabytes.
    if (GetCacheKind() == kWebArchiveCompressedInMemory && !ReserveMemoryCache(totalSize))
        return false;
    // The dictionary is reserved before any data arrives, at a size the
    // archive chooses. Past the body's size it is never used, and no encoder
    // setting asks for more than kMaxDecoderDictionarySize; with a smaller
    // dictionary than the stream claims, a reference beyond it is a decoding
    // error, never a wrong byte. Down to the shared buffer's size, which costs
    // nothing extra.
    uint8_t properties[LZMA_PROPS_SIZE];
    memcpy(properties, bytes, LZMA_PROPS_SIZE);
    uint32_t dictionarySize = ReadLittleEndian32(properties + 1);
    const uint32_t sharedSize = kSharedDecoderBufferSize;
    uint32_t bounded = dictionarySize;
    if (bounded > totalSize && bounded > sharedSize)
        bounded = totalSize > sharedSize ? totalSize : sharedSize;
    if (bounded > (uint32_t)kMaxDecoderDictionarySize)
        bounded = kMaxDecoderDictionarySize;
    for (int i = 0; i < 4; ++i)
        properties[1 + i] = (uint8_t)(bounded >> (8 * i));

    m_Decoder = VANTU_NEW(LzmaDecoderState, kMemFile);
    LzmaDec_Construct(&m_Decoder->decoder);
    SRes result = LzmaDec_Allocate(&m_Decoder->decoder, properties, LZMA_PROPS_SIZE, &g_DecoderAllocator);
    if (result != SZ_OK)
    {
        SetError(Format("Invalid Vantu Web File (Couldn't Decode LZMA Header, Error %d, props: %02x%02x%02x%02x%02x)",
                        result, bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]));
        FreeDecoder();
        return false;
    }
    LzmaDec_Init(&m_Decoder->decoder);
    m_TotalSize = totalSize;
    m_OutputBuffer =
        static_cast<uint8_t*>(AllocateWithLabel(kOutputBufferSize, 16, kMemFile, kAllocateOptionNone, "", __LINE__));
    m_DecoderReady = true;
    return true;
}

void CompressedFileStream::Feed(const uint8_t* bytes, uint64_t length)
{
    if (m_Aborted || HasError())
        return;
    // Finished: the decoder is gone.
    if (m_DecoderReady && m_Decoder == nullptr)
        return;
    if (!m_DecoderReady)
    {
        if (length < kLzmaHeaderSize)
        {
            SetError(Format("Invalid Vantu Web File (LZMA header to short, got %d, needed %d).", (int)length,
                            (int)kLzmaHeaderSize));
            return;
        }
        if (!ReadLzmaHeader(bytes, length))
            return;
        bytes += kLzmaHeaderSize;
        length -= kLzmaHeaderSize;
    }

    // A step may produce output without taking input (the rest of a long
    // match), so decoding goes on until a step produces nothing.
    for (;;)
    {
        uint64_t remaining = m_TotalSize - m_Handled;
        if (remaining == 0)
            break;
        SizeT outputLength = remaining < kOutputBufferSize ? (SizeT)remaining : (SizeT)kOutputBufferSize;
        ELzmaFinishMode mode = remaining <= kOutputBufferSize ? LZMA_FINISH_END : LZMA_FINISH_ANY;
        SizeT inputLength = (SizeT)length;
        ELzmaStatus status;
        SRes result =
            LzmaDec_DecodeToBuf(&m_Decoder->decoder, m_OutputBuffer, &outputLength, bytes, &inputLength, mode, &status);
        bytes += inputLength;
        length -= inputLength;
        if (result != SZ_OK)
        {
            SetError("Invalid Vantu Web File (Decompression Failure).");
            return;
        }
        if (outputLength == 0)
            break;
        WriteOutput(m_OutputBuffer, outputLength);
        AtomicStore<kAtomicRelease>(&m_Handled, m_Handled + outputLength);
        if (HasError())
            return;
    }
}

void CompressedFileStream::Finish()
{
    FreeDecoder();
}

void CompressedFileStream::Abort()
{
    m_Aborted = true;
    FreeDecoder();
}

void CompressedFileStreamMemory::Finish()
{
    FinishCachedStream();
    FreeDecoder();
}

void CompressedFileStreamMemory::AddFile(const std::string& name, uint64_t startOffset, uint64_t endOffset)
{
    ScopedMutexLock lock(GetMutex());
    GetDirectory().push_back(WebArchiveFileEntry{name, std::string(), endOffset, startOffset});
}

void CompressedFileStreamMemory::WriteOutput(const uint8_t* bytes, uint64_t length)
{
    WriteToCache(GetProcessedSize(), bytes, length, GetTotalSize());
}

bool CompressedFileStreamMemory::PrepareCache()
{
    HoldMemoryFileSystem();
    if (!ChooseCacheFolder("mem:/"))
    {
        SetError("Couldn't create cache directory!");
        return false;
    }
    return true;
}

CompressedFileStreamDiskCache::CompressedFileStreamDiskCache(const std::string& url, uint64_t hash0, uint64_t hash1)
    : m_URL(url), m_Hash{hash0, hash1}
{
}

bool CompressedFileStreamDiskCache::PrepareCache()
{
    return PrepareDiskCache(m_URL, m_Hash[0], m_Hash[1], GetTotalSize());
}

bool CompressedFileStreamDiskCache::FinishCache()
{
    return FinishDiskCache(m_URL);
}
