/*
 * Makes the movies the media tests read, using FFmpeg's encoders and muxers: flat coloured MPEG-4
 * frames, an AAC sine tone, or both. WriteTestClip adds the tracks, writes the header, feeds
 * frames through WritePackets, drains each encoder and writes the trailer. That order matters,
 * because the header describes the tracks and may change their time bases. The rest reads a file
 * back into memory and gives each clip a temporary path that is deleted with its object.
 */
#include "Platform/Media/Tests/MediaTestClips.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>

// FFmpeg's headers declare C functions without linkage guards, so included plainly their names
// would be mangled and fail to link.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace MediaTesting
{
ClipColour FrameColour(int frame)
{
    static const ClipColour kColours[] = {
        {230, 40, 40},  {40, 200, 60},  {50, 60, 220},   {230, 220, 50},
        {40, 210, 220}, {210, 50, 210}, {240, 240, 240}, {30, 30, 30},
    };
    // The colours repeat after eight frames, so frame 8 looks like frame 0, but neighbours always
    // differ.
    return kColours[frame % (sizeof(kColours) / sizeof(kColours[0]))];
}

namespace
{
void FillFrame(AVFrame* frame, ClipColour c, bool topBand)
{
    // Full-range colours to the encoder's limited-range BT.601 YUV.
    int y = ((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8) + 16;
    // The chroma weights sum to zero, so greys land on 128: {240, 240, 240} gives y 222, u 128 and
    // v 128.
    int u = ((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8) + 128;
    int v = ((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8) + 128;
    for (int row = 0; row < frame->height; ++row)
        for (int x = 0; x < frame->width; ++x)
            frame->data[0][row * frame->linesize[0] + x] =
                static_cast<uint8_t>(topBand && row < frame->height / 4 ? 16 : y);
    for (int row = 0; row < frame->height / 2; ++row)
        for (int x = 0; x < frame->width / 2; ++x)
        {
            // Chroma planes have half the rows, so an eighth of the height matches the luma band's
            // quarter: for 48 rows, 6 chroma rows cover luma rows 0 to 11. Luma 16 with chroma 128
            // is black.
            const bool band = topBand && row < frame->height / 8;
            frame->data[1][row * frame->linesize[1] + x] = static_cast<uint8_t>(band ? 128 : u);
            frame->data[2][row * frame->linesize[2] + x] = static_cast<uint8_t>(band ? 128 : v);
        }
}

// Sends one frame and writes whatever packets the encoder has ready, which may be none. A null
// frame drains the encoder, after which it takes no more frames.
bool WritePackets(AVCodecContext* codec, AVFrame* frame, AVFormatContext* format, AVStream* stream)
{
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    for (;;)
    {
        int r = avcodec_receive_packet(codec, packet);
        // EAGAIN means the encoder wants another frame and EOF that it is drained; both end the
        // loop as success.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            break;
        if (r < 0)
        {
            ok = false;
            break;
        }
        // Without its duration the container ends the last frame at its start.
        if (packet->duration <= 0)
            packet->duration = 1;
        // Must use the stream's time base as it stands after the header: at 1/1000, frame 3 of a
        // 10 fps clip goes from 3 to 300.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes over the packet's data and leaves the packet blank, so the loop can reuse it.
        if (av_interleaved_write_frame(format, packet) < 0)
            ok = false;
    }
    av_packet_free(&packet);
    return ok;
}
}  // namespace

namespace
{
struct Track
{
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    // Only the encoder belongs to the track; the stream is freed with the format context. Freeing
    // a null encoder does nothing, so an unused track is fine.
    ~Track() { avcodec_free_context(&codec); }
};

bool AddVideo(AVFormatContext* format, Track& track, int width, int height, int fps)
{
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    track.stream = avformat_new_stream(format, nullptr);
    track.codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    if (!track.stream || !track.codec)
        return false;
    AVCodecContext* codec = track.codec;
    codec->width = width;
    codec->height = height;
    // One tick per frame, so a frame's pts is simply its index.
    codec->time_base = AVRational{1, fps};
    codec->framerate = AVRational{fps, 1};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // Frames 1 to 11 depend on earlier ones, which makes a range starting mid-clip decode from
    // before its start. Without B-frames, packets come out in display order.
    codec->gop_size = 12;
    codec->max_b_frames = 0;
    codec->thread_count = 1;
    // Fixed fine quantiser: flat colours come back within a few steps.
    codec->flags |= AV_CODEC_FLAG_QSCALE;
    codec->global_quality = FF_QP2LAMBDA * 2;
    // Some containers, MP4 among them, keep codec headers in the file header instead of in the
    // packets. The flag has to be set before the encoder opens, and the parameters are copied
    // afterwards because opening produces those headers.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(codec, encoder, nullptr) < 0 ||
        avcodec_parameters_from_context(track.stream->codecpar, codec) < 0)
        return false;
    track.stream->time_base = codec->time_base;
    return true;
}

bool AddTone(AVFormatContext* format, Track& track)
{
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    track.stream = avformat_new_stream(format, nullptr);
    track.codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    if (!track.stream || !track.codec)
        return false;
    AVCodecContext* codec = track.codec;
    codec->sample_rate = 44100;
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->bit_rate = 128000;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&codec->ch_layout, &stereo);
    // One tick per sample, so a frame's pts is the index of its first sample.
    codec->time_base = AVRational{1, 44100};
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(codec, encoder, nullptr) < 0 ||
        avcodec_parameters_from_context(track.stream->codecpar, codec) < 0)
        return false;
    track.stream->time_base = codec->time_base;
    return true;
}

bool WriteTone(Track& track, AVFormatContext* format, int toneHz, double seconds)
{
    AVCodecContext* codec = track.codec;
    AVFrame* frame = av_frame_alloc();
    bool ok = frame != nullptr;
    const int total = int(seconds * codec->sample_rate);
    // Whole encoder frames are written, so the tone is rounded up: 0.5 s is 22050 samples, which
    // at 1024 per frame takes 22 frames or 22528 samples.
    for (int start = 0; ok && start < total; start += codec->frame_size)
    {
        frame->format = codec->sample_fmt;
        frame->nb_samples = codec->frame_size;
        frame->sample_rate = codec->sample_rate;
        ok = av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
        for (int i = 0; ok && i < frame->nb_samples; ++i)
        {
            // The phase comes from the sample's position in the whole tone, so there is no jump
            // between frames.
            const float value = 0.5f * float(sin(2 * M_PI * toneHz * double(start + i) / codec->sample_rate));
            for (int channel = 0; channel < 2; ++channel)
                reinterpret_cast<float*>(frame->data[channel])[i] = value;
        }
        frame->pts = start;
        ok = ok && WritePackets(codec, frame, format, track.stream);
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    return ok && WritePackets(codec, nullptr, format, track.stream);
}
}  // namespace

bool WriteTestClip(const std::string& path, const char* container, int width, int height, int fps, int frameCount,
                   int toneHz, double toneSeconds, bool topBand)
{
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, container, path.c_str()) < 0)
        return false;
    Track video, tone;
    // A clip has at least one track: asking for neither frames nor a tone gives a video track
    // without frames.
    const bool withVideo = frameCount > 0 || toneHz <= 0;
    bool ok = !withVideo || AddVideo(format, video, width, height, fps);
    if (ok && toneHz > 0)
        ok = AddTone(format, tone);
    AVFrame* frame = av_frame_alloc();
    ok = ok && frame;
    if (ok && withVideo)
    {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    if (ok)
        ok = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    // Kept apart from ok, which later steps may clear, so that the file is closed exactly when it
    // was opened.
    bool opened = ok;
    if (ok)
        ok = avformat_write_header(format, nullptr) >= 0;
    for (int i = 0; ok && withVideo && i < frameCount; ++i)
    {
        // The encoder may still hold the previous picture's buffer; this gives the frame its own
        // copy before it is painted over.
        ok = av_frame_make_writable(frame) >= 0;
        FillFrame(frame, FrameColour(i), topBand);
        frame->pts = i;
        ok = ok && WritePackets(video.codec, frame, format, video.stream);
    }
    if (ok && withVideo)
        ok = WritePackets(video.codec, nullptr, format, video.stream);
    // Beside pictures the tone lasts as long as they do and toneSeconds is ignored: 12 frames at
    // 10 fps give 1.2 s. The cast keeps the division from truncating to 1.
    if (ok && toneHz > 0)
        ok = WriteTone(tone, format, toneHz, frameCount > 0 ? double(frameCount) / fps : toneSeconds);
    if (ok)
        ok = av_write_trailer(format) >= 0;
    if (opened)
        avio_closep(&format->pb);
    av_frame_free(&frame);
    avformat_free_context(format);
    return ok;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    uint8_t buffer[65536];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + count);
    fclose(file);
    return bytes;
}

TempClipPath::TempClipPath(const char* extension)
{
    // The process id separates test processes running at once and the counter separates clips
    // within one. Only a name is made here; no file is created.
    static std::atomic<int> counter{0};
    const char* folder = getenv("TMPDIR");
    m_Path = std::string(folder && *folder ? folder : "/tmp") + "/vantu-clip-" + std::to_string(getpid()) + "-" +
             std::to_string(counter.fetch_add(1)) + extension;
}

TempClipPath::~TempClipPath()
{
    // The result is ignored, so a path that was never written to does no harm.
    unlink(m_Path.c_str());
}

}  // namespace MediaTesting
