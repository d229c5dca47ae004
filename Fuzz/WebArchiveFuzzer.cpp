// Downloaded web archives: the header parser, the directory reader and the
// memory-cached file streams behind a web-archive stream, fed the bytes in
// one piece and in small pieces. Every header field, size, offset and name is
// outside input.
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"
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
// The whole way: the stream, its decompression thread and its file stream.
void Unpack(const uint8_t* data, size_t size)
{
    WebArchiveStream* stream = WebArchiveStream::Create("", 0, 0, 0);
    stream->SetRegisterFiles(true);
    stream->FeedData(data, size, true);
    stream->WaitAndUpdate();
    stream->IsReady();
    stream->ReleaseWebArchiveStream();
}

// The file streams alone, fed in small pieces on this thread.
void FeedFileStream(const uint8_t* data, size_t size, size_t piece)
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
    for (size_t at = header.m_HeaderSize; at < size && !stream->HasError(); at += piece)
        stream->Feed(data + at, size - at < piece ? size - at : piece);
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
    CreateFileSystem();
    Unpack(data, size);
    FeedFileStream(data, size, 61);
    return 0;
}
