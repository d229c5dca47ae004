#include "Platform/Media/MediaAssetReader.h"

#include <cstring>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace Media
{
namespace
{
// Only the movie containers the player plays: a playlist or a concatenation
// demuxer would let a movie file open other files or addresses.
const char kMovieFormats[] = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";
// Probing reads at most this much of a file, whatever it claims.
const int64_t kProbeBytes = 1 << 20;
const int kIOBufferSize = 1 << 15;

struct MemoryInput
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

int ReadMemory(void* opaque, uint8_t* buffer, int size)
{
    MemoryInput* input = static_cast<MemoryInput*>(opaque);
    size_t left = input->size - input->position;
    if (left == 0)
        return AVERROR_EOF;
    size_t count = size < 0 ? 0 : static_cast<size_t>(size);
    if (count > left)
        count = left;
    memcpy(buffer, input->data + input->position, count);
    input->position += count;
    return static_cast<int>(count);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence)
{
    MemoryInput* input = static_cast<MemoryInput*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return static_cast<int64_t>(input->size);
    int64_t base = whence == SEEK_CUR   ? static_cast<int64_t>(input->position)
                   : whence == SEEK_END ? static_cast<int64_t>(input->size)
                                        : 0;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return AVERROR(EINVAL);
    int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(input->size))
        return AVERROR(EINVAL);
    input->position = static_cast<size_t>(target);
    return target;
}

bool FitsTexture(int64_t width, int64_t height, uint32_t maxSide)
{
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide)
        return false;
    // The BGRA bytes must fit the engine's 32-bit upload sizes.
    return width * height <= (INT64_C(0x7fffffff) / 4);
}
}  // namespace

struct AssetReader::State
{
    MemoryInput memory{};
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* bgra = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    double timeBase = 0;
    double rangeStart = 0;
    double rangeEnd = 0;
    double lastTime = 0;
    bool draining = false;

    ~State()
    {
        sws_freeContext(scaler);
        av_frame_free(&bgra);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io)
        {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

AssetReader::AssetReader(uint32_t maxSide) : m_MaxSide(maxSide)
{
    // A damaged movie makes FFmpeg write line after line to the standard
    // error; the reader's own error text says what matters.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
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
    return Open(path, nullptr, 0);
}

bool AssetReader::OpenMemory(const uint8_t* data, size_t size)
{
    if (!data || size == 0)
        return Fail("The movie file could not be opened.");
    return Open(nullptr, data, size);
}

bool AssetReader::Open(const char* path, const uint8_t* data, size_t size)
{
    m_State = std::make_unique<State>();
    m_Status = ReaderStatus::kUnknown;
    m_Error.clear();
    State& s = *m_State;

    s.format = avformat_alloc_context();
    if (!s.format)
        return Fail("The movie file could not be opened.");
    if (!path)
    {
        s.memory = MemoryInput{data, size, 0};
        uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
        if (!buffer)
            return Fail("The movie file could not be opened.");
        s.io = avio_alloc_context(buffer, kIOBufferSize, 0, &s.memory, ReadMemory, nullptr, SeekMemory);
        if (!s.io)
        {
            av_free(buffer);
            return Fail("The movie file could not be opened.");
        }
        s.format->pb = s.io;
        s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    s.format->probesize = kProbeBytes;
    s.format->max_analyze_duration = 5 * AV_TIME_BASE;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kMovieFormats, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int opened = avformat_open_input(&s.format, path ? path : "", nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        // avformat_open_input frees the context on failure.
        return Fail("The movie file could not be opened.");
    if (avformat_find_stream_info(s.format, nullptr) < 0)
        return Fail("The movie file is damaged.");

    for (unsigned i = 0; i < s.format->nb_streams; ++i)
    {
        if (s.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        {
            s.stream = static_cast<int>(i);
            break;
        }
    }
    if (s.stream < 0)
        return Fail("The movie has no video track.");
    AVStream* stream = s.format->streams[s.stream];
    const AVCodecParameters* parameters = stream->codecpar;
    if (!FitsTexture(parameters->width, parameters->height, m_MaxSide))
        return Fail("The movie's frame size is too large for a texture.");
    if (stream->time_base.num <= 0 || stream->time_base.den <= 0)
        return Fail("The movie file is damaged.");
    s.timeBase = av_q2d(stream->time_base);

    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        return Fail("The movie's video format cannot be decoded.");
    s.codec = avcodec_alloc_context3(decoder);
    if (!s.codec || avcodec_parameters_to_context(s.codec, parameters) < 0)
        return Fail("The movie's video format cannot be decoded.");
    // One decoding thread: frames are asked for one at a time, in step with
    // the player's clock, and threads would only add hand-over latency.
    s.codec->thread_count = 1;
    if (avcodec_open2(s.codec, decoder, nullptr) < 0)
        return Fail("The movie's video format cannot be decoded.");
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    s.bgra = av_frame_alloc();
    if (!s.packet || !s.frame || !s.bgra)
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
    s.draining = false;
    s.lastTime = start;
    avcodec_flush_buffers(s.codec);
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
        int received = avcodec_receive_frame(s.codec, s.frame);
        if (received == 0)
        {
            int64_t stamp = s.frame->best_effort_timestamp;
            double time = stamp == AV_NOPTS_VALUE ? s.lastTime : stamp * s.timeBase;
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
        if (received == AVERROR_EOF)
        {
            m_Status = ReaderStatus::kCompleted;
            return false;
        }
        if (received != AVERROR(EAGAIN))
            return Fail("The movie's video track is damaged.");
        if (s.draining)
        {
            m_Status = ReaderStatus::kCompleted;
            return false;
        }
        int read = av_read_frame(s.format, s.packet);
        if (read == AVERROR_EOF || (read < 0 && avio_feof(s.format->pb)))
        {
            s.draining = true;
            if (avcodec_send_packet(s.codec, nullptr) < 0)
            {
                m_Status = ReaderStatus::kCompleted;
                return false;
            }
            continue;
        }
        if (read < 0)
            return Fail("The movie file is damaged.");
        int sent = 0;
        if (s.packet->stream_index == s.stream)
            sent = avcodec_send_packet(s.codec, s.packet);
        av_packet_unref(s.packet);
        // A damaged packet loses its frame, as a player would show it; the
        // decoder goes on with the next one.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
            return Fail("The movie's video track is damaged.");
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
    if (s.bgra->width != frame->width || s.bgra->height != frame->height)
    {
        av_frame_unref(s.bgra);
        s.bgra->format = AV_PIX_FMT_BGRA;
        s.bgra->width = frame->width;
        s.bgra->height = frame->height;
        if (av_frame_get_buffer(s.bgra, 0) < 0)
            return Fail("The movie's frame could not be allocated.");
    }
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
    sample->bytesPerRow = static_cast<size_t>(s.bgra->linesize[0]);
    return true;
}

}  // namespace Media
