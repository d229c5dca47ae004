/*
 * Opens a movie from a path, an address or memory and turns its video into BGRA samples that the
 * caller pulls one at a time. Open builds a fresh State on the shared StreamDecoder, StartReading
 * sets the time range and resets the decoder, and CopyNextSample then passes over frames before
 * the range, converts the next one and stamps it. m_Status gates the reads: samples come only
 * after a successful StartReading, until the end, a fault or a cancel.
 */
#include "Platform/Media/MediaAssetReader.h"

#include <cstring>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "Platform/Media/MediaInput.h"

namespace Media
{
namespace
{
// The area limit is 536870911 pixels: 16384 by 16384 (268435456) passes, while 32768 by 16384
// (536870912) is refused even if maxSide allows both sides. The 64-bit parameters keep the product
// of two int sides from overflowing.
bool FitsTexture(int64_t width, int64_t height, uint32_t maxSide)
{
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide)
        return false;
    // The BGRA bytes must fit the engine's 32-bit upload sizes.
    return width * height <= (INT64_C(0x7fffffff) / 4);
}
}  // namespace

struct AssetReader::State : Internal::StreamDecoder
{
    AVFrame* bgra = nullptr;
    SwsContext* scaler = nullptr;
    double rangeStart = 0;
    // Exclusive end in seconds; 0 means no end.
    double rangeEnd = 0;
    // Time of the last delivered frame, lent to a frame that carries no timestamp.
    double lastTime = 0;

    // Runs before the base destructor closes the codec and input. Both calls accept null, so a
    // half-opened State can be destroyed.
    ~State()
    {
        sws_freeContext(scaler);
        av_frame_free(&bgra);
    }
};

AssetReader::AssetReader(uint32_t maxSide) : m_MaxSide(maxSide)
{
    Internal::QuietLibraryLog();
}

AssetReader::~AssetReader() = default;

bool AssetReader::Fail(const char* message)
{
    m_Error = message;
    m_Status = ReaderStatus::kFailed;
    return false;
}

bool AssetReader::OpenFile(const char* path)
{
    if (!path || !*path)
        return Fail("The movie file could not be opened.");
    return Open(path, false, nullptr, 0);
}

bool AssetReader::OpenURL(const char* url)
{
    if (!url || !Internal::IsNetworkAddress(url))
        return Fail("The movie file could not be opened.");
    return Open(url, true, nullptr, 0);
}

bool AssetReader::OpenMemory(const uint8_t* data, size_t size)
{
    if (!data || size == 0)
        return Fail("The movie file could not be opened.");
    return Open(nullptr, false, data, size);
}

bool AssetReader::Open(const char* path, bool network, const uint8_t* data, size_t size)
{
    // Replacing m_State frees the previous movie, and with it the pixels an earlier VideoSample
    // points at.
    m_State = std::make_unique<State>();
    m_Status = ReaderStatus::kUnknown;
    m_Error.clear();
    State& s = *m_State;

    const char* error = nullptr;
    if (!s.Open(path, network, data, size, &error))
        return Fail(error);
    const AVCodecParameters* parameters = s.FindStream(AVMEDIA_TYPE_VIDEO);
    if (!parameters)
        return Fail("The movie has no video track.");
    // Tests the size the container claims before a decoder is opened; ConvertFrame tests again, as
    // decoded frames can differ from it.
    if (!FitsTexture(parameters->width, parameters->height, m_MaxSide))
        return Fail("The movie's frame size is too large for a texture.");
    switch (s.OpenDecoder())
    {
    case Internal::StreamDecoder::Opened::kOpened:
        break;
    case Internal::StreamDecoder::Opened::kDamaged:
        return Fail("The movie file is damaged.");
    case Internal::StreamDecoder::Opened::kUndecodable:
        return Fail("The movie's video format cannot be decoded.");
    case Internal::StreamDecoder::Opened::kNoMemory:
        return Fail("The movie file could not be opened.");
    }
    s.bgra = av_frame_alloc();
    if (!s.bgra)
        return Fail("The movie file could not be opened.");
    return true;
}

uint32_t AssetReader::NaturalWidth() const
{
    return m_State && m_State->stream >= 0 ? m_State->format->streams[m_State->stream]->codecpar->width : 0;
}

uint32_t AssetReader::NaturalHeight() const
{
    return m_State && m_State->stream >= 0 ? m_State->format->streams[m_State->stream]->codecpar->height : 0;
}

// Prefers the track's own length, counted in time base ticks (90000 ticks of 1/30000 s give 3 s),
// and falls back to the container's, counted in microseconds.
double AssetReader::Duration() const
{
    if (!m_State || !m_State->format || m_State->stream < 0)
        return 0;
    const AVStream* stream = m_State->format->streams[m_State->stream];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return stream->duration * m_State->timeBase;
    if (m_State->format->duration != AV_NOPTS_VALUE && m_State->format->duration > 0)
        return m_State->format->duration / static_cast<double>(AV_TIME_BASE);
    return 0;
}

bool AssetReader::StartReading(double start, double duration)
{
    if (!m_State || !m_State->codec)
        return Fail(m_Error.empty() ? "The movie file could not be opened." : m_Error.c_str());
    State& s = *m_State;
    if (start < 0)
        start = 0;
    s.rangeStart = start;
    s.rangeEnd = duration > 0 ? start + duration : 0;
    // A drained decoder takes no more packets until it is flushed, so clearing this flag and
    // avcodec_flush_buffers belong together.
    s.draining = false;
    s.lastTime = start;
    avcodec_flush_buffers(s.codec);
    // Seeks count in time base ticks: 2 s at 1/15360 is 30720. The backward flag aims for a key
    // frame at or before the target, and CopyNextSample skips the frames in between.
    int64_t target = static_cast<int64_t>(start / s.timeBase);
    if (start > 0 && av_seek_frame(s.format, s.stream, target, AVSEEK_FLAG_BACKWARD) < 0)
        return Fail("The movie could not be read from that time.");
    m_Status = ReaderStatus::kReading;
    return true;
}

void AssetReader::CancelReading()
{
    if (m_Status == ReaderStatus::kReading)
        m_Status = ReaderStatus::kCancelled;
}

bool AssetReader::CopyNextSample(VideoSample* sample)
{
    if (m_Status != ReaderStatus::kReading)
        return false;
    State& s = *m_State;
    for (;;)
    {
        switch (s.Next())
        {
        case Internal::StreamDecoder::Step::kFrame:
            break;
        case Internal::StreamDecoder::Step::kEnd:
            m_Status = ReaderStatus::kCompleted;
            return false;
        case Internal::StreamDecoder::Step::kDamagedTrack:
            return Fail("The movie's video track is damaged.");
        case Internal::StreamDecoder::Step::kDamagedFile:
            return Fail("The movie file is damaged.");
        }
        int64_t stamp = s.frame->best_effort_timestamp;
        double time = stamp == AV_NOPTS_VALUE ? s.lastTime : stamp * s.timeBase;
        // With start 2 and duration 3 the range ends at 5, and a frame at exactly 5 is not
        // delivered.
        if (s.rangeEnd > 0 && time >= s.rangeEnd)
        {
            m_Status = ReaderStatus::kCompleted;
            return false;
        }
        // Frames before the range decode only as references of later ones.
        if (time + 1e-6 < s.rangeStart)
            continue;
        s.lastTime = time;
        if (!ConvertFrame(sample))
            return false;
        sample->presentationTime = time;
        return true;
    }
}

bool AssetReader::ConvertFrame(VideoSample* sample)
{
    State& s = *m_State;
    AVFrame* frame = s.frame;
    if (!FitsTexture(frame->width, frame->height, m_MaxSide))
        return Fail("The movie's frame size is too large for a texture.");
    if (frame->format < 0)
        return Fail("The movie's video track is damaged.");
    // The buffer is reused while the size holds, so a conversion overwrites the pixels of the
    // sample before. av_frame_unref clears format and size, which av_frame_get_buffer needs set
    // again.
    if (s.bgra->width != frame->width || s.bgra->height != frame->height)
    {
        av_frame_unref(s.bgra);
        s.bgra->format = AV_PIX_FMT_BGRA;
        s.bgra->width = frame->width;
        s.bgra->height = frame->height;
        if (av_frame_get_buffer(s.bgra, 0) < 0)
            return Fail("The movie's frame could not be allocated.");
    }
    // Gives back the same context while size and format match, else frees it and makes another, so
    // the result must replace s.scaler. Source and target sizes are equal: only the pixel format
    // changes.
    s.scaler = sws_getCachedContext(s.scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                    frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!s.scaler)
        return Fail("The movie's video format cannot be decoded.");
    if (sws_scale(s.scaler, frame->data, frame->linesize, 0, frame->height, s.bgra->data, s.bgra->linesize) !=
        frame->height)
        return Fail("The movie's video track is damaged.");
    sample->width = static_cast<uint32_t>(frame->width);
    sample->height = static_cast<uint32_t>(frame->height);
    sample->bgra = s.bgra->data[0];
    // Rows may be padded for alignment, so this can exceed width * 4.
    sample->bytesPerRow = static_cast<size_t>(s.bgra->linesize[0]);
    return true;
}

}  // namespace Media
