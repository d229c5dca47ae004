#include "Platform/Media/MediaInput.h"

#include <cstring>

extern "C"
{
#include <libavformat/avformat.h>
}

namespace Media
{
namespace Internal
{
namespace
{
const char kMovieFormats[] = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";
const int64_t kProbeBytes = 1 << 20;
const int kIOBufferSize = 1 << 15;
// A stalled server must not hold a reader for ever (microseconds).
const char kNetworkTimeout[] = "10000000";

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
}  // namespace

bool IsNetworkAddress(const std::string& url)
{
    return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
}

void QuietLibraryLog()
{
    static const bool quiet = []
    {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
}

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
            av_free(buffer);
            return false;
        }
        s->pb = *io;
        s->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    s->probesize = kProbeBytes;
    s->max_analyze_duration = 5 * AV_TIME_BASE;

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

void CloseInput(AVFormatContext** format, AVIOContext** io)
{
    avformat_close_input(format);
    if (*io)
    {
        av_freep(&(*io)->buffer);
        avio_context_free(io);
    }
}
}  // namespace Internal
}  // namespace Media
