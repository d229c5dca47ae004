#pragma once

// How the kit's readers open a movie: only the movie containers the player
// plays (a playlist or a concatenation demuxer would let a movie name other
// files or addresses), from a file, an http(s) address or memory, with
// probing bounded whatever the input claims.

#include <cstddef>
#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVIOContext;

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

// FFmpeg's own log stays quiet: a damaged movie speaks through the readers'
// error texts only.
void QuietLibraryLog();
}  // namespace Internal
}  // namespace Media
