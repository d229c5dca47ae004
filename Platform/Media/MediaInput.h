#pragma once

// How the kit's readers open a movie: only the movie containers the player
// plays (a playlist or a concatenation demuxer would let a movie name other
// files or addresses), from a file, an http(s) address or memory, with
// probing bounded whatever the input claims.

#include <cstddef>
#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;

namespace Media
{
namespace Internal
{
bool IsNetworkAddress(const std::string& url);

// Movie bytes the caller keeps alive while the input is open.
struct MemoryInput
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

// Opens a file path, or an http(s) address when network is set (memory
// non-null: those bytes instead), into *format and reads its stream information; false with the
// reader's error text. *io is set for memory input and freed by CloseInput.
bool OpenInput(const char* url, bool network, MemoryInput* memory, AVFormatContext** format, AVIOContext** io,
               const char** error);
void CloseInput(AVFormatContext** format, AVIOContext** io);

// One stream of a movie decoded frame by frame: the input, the stream's
// decoder, and the packet and frame it reuses. The readers add what they
// make of the frames.
struct StreamDecoder
{
    enum class Opened
    {
        kOpened,
        kDamaged,
        kUndecodable,
        kNoMemory,
    };
    enum class Step
    {
        kFrame,
        kEnd,
        kDamagedTrack,
        kDamagedFile,
    };

    MemoryInput memory{};
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    double timeBase = 0;
    bool draining = false;

    StreamDecoder() = default;
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;
    ~StreamDecoder();

    // Opens the file or address (data non-null: those bytes, kept alive by
    // the caller instead); false with the reader's error text.
    bool Open(const char* url, bool network, const uint8_t* data, size_t size, const char** error);
    // The first stream of the kind (an AVMediaType), now the decoded one;
    // null when there is none.
    const AVCodecParameters* FindStream(int mediaType);
    // The found stream's time base and decoder, one decoding thread.
    Opened OpenDecoder();
    // Decodes until the next frame of the stream is in `frame`. A damaged
    // packet loses its frame, as a player would show it; the decoder goes
    // on with the next one.
    Step Next();
};

// FFmpeg's own log stays quiet: a damaged movie speaks through the readers'
// error texts only.
void QuietLibraryLog();
}  // namespace Internal
}  // namespace Media
