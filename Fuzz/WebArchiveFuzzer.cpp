// Downloaded web archives: the header parser, the directory reader and the
// file streams behind a web-archive stream, cached in memory and on disk, fed
// in pieces of sizes drawn from the input, several streams at once in some
// runs. Every header field, size, offset and name is outside input.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/Files/DownloadCache.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Tests/WebArchiveTestWriter.h"
#include "Runtime/Files/WebArchiveCompressedStream.h"
#include "Runtime/Files/WebArchiveHeader.h"
#include "Runtime/Files/WebArchiveStream.h"
#include "Runtime/Files/WebArchiveUncompressedStream.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// What one input may take: the memory caches hold at most this much, and the
// disk cache lives in a folder of its own with the same limit.
const uint64_t kMemoryBudget = 64ull << 20;

// Draws the run's choices from the input itself, so that libFuzzer steers
// them as it mutates: the piece sizes, the cache kind, how many streams.
class InputChoices
{
public:
    InputChoices(const uint8_t* data, size_t size) : m_State(0x9E3779B97F4A7C15ull)
    {
        for (size_t i = 0; i < size; i += 1 + size / 64)
            m_State = (m_State ^ data[i]) * 0x100000001B3ull;
        m_State ^= size;
    }
    uint32_t Next()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 7;
        m_State ^= m_State << 17;
        return (uint32_t)(m_State >> 32);
    }
    size_t PieceSize()
    {
        static const size_t kSizes[] = {1, 7, 61, 4096, 65535, 131072, 131073, 262144};
        uint32_t pick = Next();
        size_t size = kSizes[pick % 8];
        return (pick & 0x100) != 0 ? size : 1 + (pick >> 9) % size;
    }

private:
    uint64_t m_State;
};

std::string* s_DiskCacheFolder = nullptr;

// A run leaves no folder behind in the shared temporary folder.
void RemoveTemporaryFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(*s_DiskCacheFolder, ignored);
}

// A fresh disk cache for every input, in one folder for the whole run: its
// entries and their accounting do not carry over from one input to the next.
void StartInput()
{
    if (s_DiskCacheFolder == nullptr)
    {
        CreateFileSystem();
        SetWebArchiveMemoryCacheLimit(kMemoryBudget);
        char folder[] = "/tmp/vantu-fuzz-cache-XXXXXX";
        const char* made = mkdtemp(folder);
        s_DiskCacheFolder = VANTU_NEW(std::string, kMemFile, made != nullptr ? made : "");
        if (made != nullptr)
            atexit(RemoveTemporaryFolder);
    }
    SetCacheRoot(*s_DiskCacheFolder);
    DeletePath(*s_DiskCacheFolder + "/Shared");
    GetDownloadCacheManager().SetCurrentCache("Shared", (int64_t)kMemoryBudget);
    GetDownloadCacheManager().GetCurrentCache().WaitForIndex();
}

// The whole way: streams, their decompression threads and file streams, fed
// in pieces of drawn sizes, several at once in some runs.
void Unpack(const uint8_t* data, size_t size, InputChoices& choices)
{
    uint32_t pick = choices.Next();
    int count = (pick & 3) == 3 ? 3 : 1;
    WebArchiveStream* streams[3] = {};
    for (int i = 0; i < count; ++i)
    {
        // Through the disk cache with a URL, else in memory.
        bool disk = ((pick >> (2 + i)) & 1) != 0;
        streams[i] = WebArchiveStream::Create(disk ? "http://fuzz.example/archive.vwa" : "", (uint64_t)i, 0,
                                              (pick & 0x40) != 0 ? 0x12345678u : 0);
        streams[i]->SetRegisterFiles(true);
    }
    // Interleaved, so that the streams' threads unpack at the same time.
    size_t at = 0;
    while (at < size)
    {
        size_t piece = choices.PieceSize();
        if (piece > size - at)
            piece = size - at;
        for (int i = 0; i < count; ++i)
            streams[i]->FeedData(data + at, piece, at + piece == size);
        at += piece;
    }
    for (int i = 0; i < count; ++i)
    {
        if (size == 0)
            streams[i]->FeedData(nullptr, 0, true);
        streams[i]->WaitAndUpdate();
        streams[i]->IsReady();
    }
    for (int i = 0; i < count; ++i)
        streams[i]->ReleaseWebArchiveStream();
}

// The file streams alone, fed in pieces on this thread.
void FeedFileStream(const uint8_t* data, size_t size, InputChoices& choices)
{
    WebArchiveHeader header;
    if (ParseHeader(header, data, data + size) != kWebArchiveHeaderParsed)
        return;
    FileStream* stream;
    if (header.m_Compressed)
        stream = VANTU_NEW(CompressedFileStreamMemory, kMemFile);
    else if (header.m_FileSize >= header.m_HeaderSize)
        stream = VANTU_NEW(UncompressedFileStream, kMemFile, (uint64_t)header.m_FileSize - header.m_HeaderSize);
    else
        return;
    // A CRC that never matches: the other pass reaches what follows a check.
    stream->SetExpectedCRC(0x12345678u);
    for (size_t at = header.m_HeaderSize; at < size && !stream->HasError();)
    {
        size_t piece = choices.PieceSize();
        if (piece > size - at)
            piece = size - at;
        stream->Feed(data + at, piece);
        at += piece;
    }
    if (!stream->HasError() && stream->GetProcessedSize() == stream->GetTotalSize())
        stream->Finish();
    VANTU_DELETE(stream, kMemFile);
}

std::vector<uint8_t> Member(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (uint8_t)(seed + i * 7);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    std::vector<WebArchiveTestMember> members = {
        {"CAB-5eed", Member(120, 1)}, {"CAB-5eed.resS", Member(80, 2)}, {"folder/data.bytes", Member(0, 3)}};
    for (bool compressed : {true, false})
    {
        for (uint32_t version = 0; version <= 3; ++version)
        {
            WebArchiveTestLayout layout;
            layout.compressed = compressed;
            layout.formatVersion = version;
            layout.levelEnds = {150, 260};
            layout.levelsRequired = version == 0 ? 0 : 1;
            layout.dictionarySize = 1u << 16;
            std::vector<uint8_t> archive = WriteWebArchive(members, layout);
            std::string name = std::string(compressed ? "compressed" : "stored") + std::to_string(version);
            VantuFuzzWriteSeed(folder, name.c_str(), archive.data(), archive.size());
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartInput();
    InputChoices choices(data, size);
    Unpack(data, size, choices);
    FeedFileStream(data, size, choices);
    return 0;
}
