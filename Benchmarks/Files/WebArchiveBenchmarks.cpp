/*
 * Times the decoding of one compressed archive body in two ways: in pieces through a
 * WebArchiveStream, and in a single LzmaDecode call. MakeArchive is the Setup of both benchmarks
 * and has to run before either, because it fills the archive, the body offset and the unpacked
 * size they share. Both count throughput in unpacked bytes, so the two rates compare directly.
 */
#include <benchmark/benchmark.h>
#include <lzma/LzmaDec.h>

#include <cstdlib>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/Tests/WebArchiveTestWriter.h"
#include "Runtime/Files/WebArchiveHeader.h"
#include "Runtime/Files/WebArchiveStream.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Real time: our decoding runs on the stream's own thread.
// A 64 MiB archive body (four 16 MiB members that compress about two to one)
// as one LZMA stream, fed to a web-archive stream in 16 KiB pieces, against
// the same stream decoded by the same decoder in one call into one buffer.
const size_t kMemberSize = (size_t)BenchmarkDataSize(16u << 20);
const size_t kPieceSize = 16u << 10;

std::vector<uint8_t> s_Archive;
size_t s_BodyOffset = 0;
size_t s_UnpackedSize = 0;

void MakeArchive(const benchmark::State&)
{
    // A filled archive marks the setup as done, so a later Setup call neither builds the archive
    // nor creates the file system again.
    if (!s_Archive.empty())
        return;
    CreateFileSystem();
    std::vector<WebArchiveTestMember> members;
    for (uint32_t i = 0; i < 4; ++i)
        members.push_back({"CAB-bench-" + std::to_string(i), MakeWebArchiveTestBytes(kMemberSize, i)});
    std::vector<uint8_t> body = WriteWebArchiveBody(members);
    s_UnpackedSize = body.size();
    WebArchiveTestLayout layout;
    layout.compressionLevel = 1;
    s_Archive = WrapWebArchiveBody(body, layout);
    WebArchiveHeader header;
    ParseHeader(header, s_Archive.data(), s_Archive.data() + s_Archive.size());
    // The peer has no header parser of its own; it starts at this offset, where the LZMA body
    // begins.
    s_BodyOffset = header.m_HeaderSize;
}

void WebArchiveLzma64MiB_Ours(benchmark::State& state)
{
    const std::vector<uint8_t>& archive = s_Archive;
    for (auto _ : state)
    {
        WebArchiveStream* stream = WebArchiveStream::Create("", 0, 0, 0);
        for (size_t at = 0; at < archive.size(); at += kPieceSize)
        {
            // The last piece may be short, and only it is flagged as the end: 40,000 bytes would
            // go in as 16,384, 16,384 and 7,232.
            size_t count = archive.size() - at < kPieceSize ? archive.size() - at : kPieceSize;
            stream->FeedData(archive.data() + at, count, at + count == archive.size());
        }
        stream->WaitAndUpdate();
        // SkipWithError does not leave the loop body, so the stream is still released below.
        if (stream->HasError() || !stream->IsReady())
            state.SkipWithError(stream->GetError().c_str());
        state.PauseTiming();
        stream->ReleaseWebArchiveStream();
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s_UnpackedSize);
}

void* PeerAllocate(void*, size_t size)
{
    return malloc(size);
}
void PeerFree(void*, void* address)
{
    free(address);
}

void WebArchiveLzma64MiB_Peer(benchmark::State& state)
{
    const std::vector<uint8_t>& archive = s_Archive;
    ISzAlloc allocator = {PeerAllocate, PeerFree};
    std::vector<uint8_t> output(s_UnpackedSize);
    const uint8_t* lzma = archive.data() + s_BodyOffset;
    for (auto _ : state)
    {
        // LzmaDecode overwrites both lengths with what it produced and consumed, so they are set
        // afresh for each iteration.
        SizeT outputLength = output.size();
        SizeT inputLength = archive.size() - s_BodyOffset - LZMA_PROPS_SIZE - 8;
        ELzmaStatus status;
        SRes result = LzmaDecode(output.data(), &outputLength, lzma + LZMA_PROPS_SIZE + 8, &inputLength, lzma,
                                 LZMA_PROPS_SIZE, LZMA_FINISH_END, &status, &allocator);
        if (result != SZ_OK || outputLength != s_UnpackedSize)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s_UnpackedSize);
}
}  // namespace

BENCHMARK(WebArchiveLzma64MiB_Ours)->Setup(MakeArchive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(WebArchiveLzma64MiB_Peer)->Setup(MakeArchive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
