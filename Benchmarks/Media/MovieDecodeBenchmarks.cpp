// Decoding a 10 s 640x360 movie at 30 frames a second to BGRA frames: the
// media kit's asset reader against the plain FFmpeg loop a user would write
// over the same file (demux, decode, one swscale conversion per frame).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "Platform/Media/MediaAssetReader.h"
#include "Platform/Media/Tests/MediaTestClips.h"

// Compares two complete decodes of one generated clip, one through Media::AssetReader and one
// through direct FFmpeg calls. An iteration on either side opens the file, decodes to the end and
// tears everything down, so opening costs are part of the time. The FFmpeg headers are C and are
// wrapped here so that their functions link with C names.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace
{
const std::string& MovieDecodeClip()
{
    static MediaTesting::TempClipPath path(".mp4");
    // As a static initialiser this writes the clip once per process, on the first call, which both
    // benchmarks make before their timed loop. It must follow path, which it reads.
    static const bool written = []
    {
        // The test command's smoke run only checks that the pair runs.
        const int frames = getenv("VANTU_BENCHMARK_SMOKE") ? 30 : 300;
        return MediaTesting::WriteTestClip(path.Path(), "mp4", 640, 360, 30, frames);
    }();
    (void)written;
    return path.Path();
}

void MovieDecode_Ours(benchmark::State& state)
{
    const std::string& clip = MovieDecodeClip();
    for (auto _ : state)
    {
        Media::AssetReader reader(8192);
        if (!reader.OpenFile(clip.c_str()) || !reader.StartReading())
        {
            state.SkipWithError("the clip does not open");
            return;
        }
        Media::VideoSample sample;
        int frames = 0;
        while (reader.CopyNextSample(&sample))
        {
            benchmark::DoNotOptimize(sample.bgra[0]);
            ++frames;
        }
        benchmark::DoNotOptimize(frames);
    }
}
BENCHMARK(MovieDecode_Ours)->Unit(benchmark::kMillisecond);

void MovieDecode_Peer(benchmark::State& state)
{
    const std::string& clip = MovieDecodeClip();
    for (auto _ : state)
    {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, clip.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0)
        {
            state.SkipWithError("the clip does not open");
            return;
        }
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* decoder = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
        AVCodecContext* codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        // Keeps FFmpeg's decoding on one thread; it has to be set before avcodec_open2.
        codec->thread_count = 1;
        avcodec_open2(codec, decoder, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        AVFrame* bgra = av_frame_alloc();
        bgra->format = AV_PIX_FMT_BGRA;
        bgra->width = codec->width;
        bgra->height = codec->height;
        // The frame's format, width and height must be set first, as the buffer size is worked out
        // from them.
        av_frame_get_buffer(bgra, 0);
        SwsContext* scaler = nullptr;
        int frames = 0;
        // Takes frames until the decoder has none ready. One packet may yield no frame or several,
        // so this runs after every packet read and once more after the flush.
        auto drain = [&]
        {
            while (avcodec_receive_frame(codec, frame) == 0)
            {
                // Returns the same context while size and format stay the same, so the conversion
                // is set up once per pass and not per frame.
                scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                              frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr,
                                              nullptr);
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, bgra->data, bgra->linesize);
                benchmark::DoNotOptimize(bgra->data[0][0]);
                ++frames;
            }
        };
        while (av_read_frame(format, packet) >= 0)
        {
            if (packet->stream_index == stream)
                avcodec_send_packet(codec, packet);
            // Runs for packets of other streams too, because each successful read hands over a
            // reference that must be released before the packet is reused.
            av_packet_unref(packet);
            drain();
        }
        // A null packet tells the decoder that the input has ended, so it gives out the frames it
        // still holds. Without it the last frames could be missing from the count.
        avcodec_send_packet(codec, nullptr);
        drain();
        benchmark::DoNotOptimize(frames);
        sws_freeContext(scaler);
        av_frame_free(&bgra);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
}
BENCHMARK(MovieDecode_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
