#pragma once

// Decodes the first video track of a movie to BGRA frames with their
// presentation times, the way the shell's video player reads a movie in step
// with its clock. The movie is outside data: a damaged or hostile file ends
// in an error text, never in a crash, and a frame too large for a texture is
// refused before anything of its size is allocated.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Media
{
struct VideoSample
{
    // Seconds from the start of the movie.
    double presentationTime = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // Rows from the top of the picture, valid until the next read or Cancel.
    const uint8_t* bgra = nullptr;
    size_t bytesPerRow = 0;
};

enum class ReaderStatus
{
    kUnknown,
    kReading,
    kCompleted,
    kFailed,
    kCancelled,
};

class AssetReader
{
public:
    // maxSide is the largest texture side: a frame with a longer side, or
    // whose BGRA bytes the engine's 32-bit sizes cannot hold, is refused.
    explicit AssetReader(uint32_t maxSide);
    ~AssetReader();
    AssetReader(const AssetReader&) = delete;
    AssetReader& operator=(const AssetReader&) = delete;

    // Opens a movie file, or movie bytes the caller keeps alive while the
    // reader lives; false with Error() set when no video track can be
    // decoded from it.
    bool OpenFile(const char* path);
    // An http(s) address, read over the network only.
    bool OpenURL(const char* url);
    bool OpenMemory(const uint8_t* data, size_t size);

    // The first video track's size and the movie's duration in seconds (0
    // when the file names none).
    uint32_t NaturalWidth() const;
    uint32_t NaturalHeight() const;
    double Duration() const;

    // Reads from start for duration seconds (a duration of 0 or less reads
    // to the end); false with Error() set when reading cannot start.
    bool StartReading(double start = 0, double duration = 0);
    // The next frame in presentation order; false at the end of the range
    // (status completed) or on a decoding fault (status failed, Error() set).
    bool CopyNextSample(VideoSample* sample);
    void CancelReading();
    ReaderStatus Status() const { return m_Status; }
    const std::string& Error() const { return m_Error; }

private:
    struct State;
    bool Open(const char* path, bool network, const uint8_t* data, size_t size);
    bool Fail(const char* message);
    bool ConvertFrame(VideoSample* sample);

    uint32_t m_MaxSide;
    std::unique_ptr<State> m_State;
    ReaderStatus m_Status = ReaderStatus::kUnknown;
    std::string m_Error;
};

}  // namespace Media
