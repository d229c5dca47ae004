/*
 * Opens movie input through libavformat and steps one of its tracks through a decoder, for both
 * the video and the audio reader. A StreamDecoder is used in a fixed order: Open, FindStream,
 * OpenDecoder, then Next for each frame. OpenInput limits which containers and protocols are
 * accepted and can read from memory through two callbacks. Whatever was built by the time a step
 * fails stays in the object, and its destructor releases it.
 */
#include "Platform/Media/MediaInput.h"

#include <cstring>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace Media
{
namespace Internal
{
namespace
{
// A container outside this list does not open, whatever the file's extension says.
const char kMovieFormats[] = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";
const int64_t kProbeBytes = 1 << 20;
const int kIOBufferSize = 1 << 15;
// A stalled server must not hold a reader for ever (microseconds).
const char kNetworkTimeout[] = "10000000";

// The end must be reported as AVERROR_EOF, not 0. With 100000 bytes and position 98304, a request
// for 32768 gives the last 1696, and the next call gives the end.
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

// AVSEEK_SIZE asks for the size without moving. Landing exactly on the end is allowed: with 1000
// bytes, SEEK_END and -100 gives 900, while a target of 1001 is refused and the position stays.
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
}  // namespace

bool IsNetworkAddress(const std::string& url)
{
    return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
}

void QuietLibraryLog()
{
    // The static's initialiser runs once, even with several threads calling. The log level applies
    // to the whole process.
    static const bool quiet = []
    {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
}

// On false, format and io may still hold objects, so the caller must run CloseInput either way.
// The error text is set up front; only the return value tells success.
bool OpenInput(const char* url, bool network, MemoryInput* memory, AVFormatContext** format, AVIOContext** io,
               const char** error)
{
    QuietLibraryLog();
    *error = "The movie file could not be opened.";
    *format = avformat_alloc_context();
    if (!*format)
        return false;
    AVFormatContext* s = *format;
    if (memory)
    {
        uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
        if (!buffer)
            return false;
        *io = avio_alloc_context(buffer, kIOBufferSize, 0, memory, ReadMemory, nullptr, SeekMemory);
        if (!*io)
        {
            // No context owns the buffer yet, so it is freed by hand here.
            av_free(buffer);
            return false;
        }
        s->pb = *io;
        // Tells libavformat that the I/O context is the caller's; CloseInput frees it.
        s->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    s->probesize = kProbeBytes;
    s->max_analyze_duration = 5 * AV_TIME_BASE;

    // An http address passed without the network flag gets the file-only protocol list below and
    // so does not open.
    network = network && !memory && url && IsNetworkAddress(url);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kMovieFormats, 0);
    // An address reaches the network only; a redirect to a file is refused.
    av_dict_set(&options, "protocol_whitelist", network ? "http,https,tcp,tls" : "file", 0);
    if (network)
        av_dict_set(&options, "rw_timeout", kNetworkTimeout, 0);
    const int opened = avformat_open_input(format, memory ? "" : url, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        // avformat_open_input frees the context on failure.
        return false;
    if (avformat_find_stream_info(*format, nullptr) < 0)
    {
        *error = "The movie file is damaged.";
        return false;
    }
    return true;
}

// The format goes first because it still refers to the I/O context. The buffer is taken from that
// context, as the library may have replaced the one allocated in OpenInput.
void CloseInput(AVFormatContext** format, AVIOContext** io)
{
    avformat_close_input(format);
    if (*io)
    {
        av_freep(&(*io)->buffer);
        avio_context_free(io);
    }
}

StreamDecoder::~StreamDecoder()
{
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    CloseInput(&format, &io);
}

bool StreamDecoder::Open(const char* url, bool network, const uint8_t* data, size_t size, const char** error)
{
    // The library keeps the address of this member, so the decoder must not move while open; the
    // bytes themselves are not copied.
    if (!url)
        memory = MemoryInput{data, size, 0};
    return OpenInput(url, network, url ? nullptr : &memory, &format, &io, error);
}

const AVCodecParameters* StreamDecoder::FindStream(int mediaType)
{
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == mediaType)
        {
            stream = int(i);
            return format->streams[i]->codecpar;
        }
    return nullptr;
}

StreamDecoder::Opened StreamDecoder::OpenDecoder()
{
    const AVStream* found = format->streams[stream];
    // Readers divide by timeBase when they seek, so it must be above zero.
    if (found->time_base.num <= 0 || found->time_base.den <= 0)
        return Opened::kDamaged;
    timeBase = av_q2d(found->time_base);
    const AVCodec* decoder = avcodec_find_decoder(found->codecpar->codec_id);
    codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!codec || avcodec_parameters_to_context(codec, found->codecpar) < 0)
        return Opened::kUndecodable;
    // Frames are asked for one at a time, in step with the player's clock:
    // decoding threads would only add hand-over latency.
    codec->thread_count = 1;
    if (avcodec_open2(codec, decoder, nullptr) < 0)
        return Opened::kUndecodable;
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    return packet && frame ? Opened::kOpened : Opened::kNoMemory;
}

// Takes a waiting frame first and feeds packets only when the decoder asks for more, since one
// packet may yield no frame or several.
StreamDecoder::Step StreamDecoder::Next()
{
    for (;;)
    {
        const int received = avcodec_receive_frame(codec, frame);
        if (received == 0)
            return Step::kFrame;
        if (received == AVERROR_EOF)
            return Step::kEnd;
        if (received != AVERROR(EAGAIN))
            return Step::kDamagedTrack;
        if (draining)
            return Step::kEnd;
        const int read = av_read_frame(format, packet);
        // A read error with the input at its end counts as the end, so a cut-off file still gives
        // the frames it has.
        if (read == AVERROR_EOF || (read < 0 && format->pb && avio_feof(format->pb)))
        {
            draining = true;
            // A null packet makes the decoder release the frames it held back for reordering.
            if (avcodec_send_packet(codec, nullptr) < 0)
                return Step::kEnd;
            continue;
        }
        if (read < 0)
            return Step::kDamagedFile;
        int sent = 0;
        if (packet->stream_index == stream)
            sent = avcodec_send_packet(codec, packet);
        // Released before the result is tested, so no return path leaves the packet held.
        av_packet_unref(packet);
        // Invalid data costs only that packet; decoding goes on with the next one.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
            return Step::kDamagedTrack;
    }
}
}  // namespace Internal
}  // namespace Media
