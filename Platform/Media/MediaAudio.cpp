/*
 * Decodes a movie's sound to interleaved float stereo and provides the outputs that play it.
 * AudioTrackReader pulls frames from the shared StreamDecoder, passes them through a resampler and
 * trims what lies before the last seek target. OpenAudioOutput picks the output: a replacement
 * opener if one is set, else the SDL device, else a null output that only counts time on a clock.
 * Both outputs report how much queued sound still waits, the device from SDL's queue and the null
 * one by arithmetic.
 */
#include "Platform/Media/MediaAudio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <mutex>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaPlayer.h"

namespace Media
{
namespace
{
// Formats no real track has: beyond them a file is hostile, not a movie.
const int kMaxInputSampleRate = 768000;
const int kMaxInputChannels = 64;

std::mutex& OpenerLock()
{
    static std::mutex lock;
    return lock;
}
// Callers hold OpenerLock for as long as they use the reference.
std::function<std::unique_ptr<AudioOutput>(const Clock*)>& Opener()
{
    static std::function<std::unique_ptr<AudioOutput>(const Clock*)> opener;
    return opener;
}

class SDLAudioOutput : public AudioOutput
{
public:
    ~SDLAudioOutput() override
    {
        if (m_Device != 0)
            SDL_CloseAudioDevice(m_Device);
        if (m_Initialised)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    bool Open()
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        // Set before the device is tried, so the destructor balances the init even when no device
        // opens.
        m_Initialised = true;
        SDL_AudioSpec want = {};
        SDL_AudioSpec have = {};
        want.freq = kOutputSampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = kOutputChannels;
        want.samples = 1024;
        // No callback: the player queues sound as it decodes it.
        m_Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_Device == 0)
            return false;
        SDL_PauseAudioDevice(m_Device, 0);
        return true;
    }
    // The gain is applied while queuing, so SetGain changes later sound only; what already waits
    // keeps its old level. 1024 frames become 2048 floats, 8192 bytes.
    void Queue(const float* samples, size_t frames) override
    {
        m_Scaled.assign(samples, samples + frames * kOutputChannels);
        for (float& sample : m_Scaled)
            sample *= m_Gain;
        SDL_QueueAudio(m_Device, m_Scaled.data(), Uint32(m_Scaled.size() * sizeof(float)));
    }
    void Flush() override { SDL_ClearQueuedAudio(m_Device); }
    void SetGain(float gain) override { m_Gain = gain; }
    float Gain() const override { return m_Gain; }
    double PendingSeconds() const override
    {
        // One second is 4 * 2 * 44100 = 352800 bytes, so 176400 queued bytes are 0.5 s.
        return SDL_GetQueuedAudioSize(m_Device) / double(sizeof(float) * kOutputChannels * kOutputSampleRate);
    }
    bool IsDevice() const override { return true; }

private:
    SDL_AudioDeviceID m_Device = 0;
    bool m_Initialised = false;
    float m_Gain = 1;
    std::vector<float> m_Scaled;
};
}  // namespace

// Only the pointer is kept, so the clock must outlive the output.
NullAudioOutput::NullAudioOutput(const Clock* clock) : m_Clock(clock ? clock : &MonotonicClock())
{
    m_PendingSince = m_Clock->Now();
}

void NullAudioOutput::Queue(const float* samples, size_t frames)
{
    // Settles what has played before the time mark moves: with 0.5 s queued at time 10, 4410 more
    // frames at 10.2 leave 0.3 + 0.1 = 0.4 s pending from 10.2 on.
    m_Pending = PendingSeconds() + double(frames) / kOutputSampleRate;
    m_PendingSince = m_Clock->Now();
    m_Samples.insert(m_Samples.end(), samples, samples + frames * kOutputChannels);
}

// Only the waiting time is dropped; m_Samples keeps everything queued.
void NullAudioOutput::Flush()
{
    m_Pending = 0;
    m_PendingSince = m_Clock->Now();
    ++m_Flushes;
}

double NullAudioOutput::PendingSeconds() const
{
    // Stops at 0, so silence after the sound ran out does not shorten the next queued sound.
    return std::max(0.0, m_Pending - (m_Clock->Now() - m_PendingSince));
}

std::unique_ptr<AudioOutput> OpenAudioOutput(const Clock* clock)
{
    {
        // The opener runs with this lock held, so it must not call SetAudioOutputOpener or
        // OpenAudioOutput itself.
        std::lock_guard<std::mutex> lock(OpenerLock());
        if (Opener())
            return Opener()(clock);
    }
    auto device = std::make_unique<SDLAudioOutput>();
    if (device->Open())
        return device;
    return std::make_unique<NullAudioOutput>(clock);
}

void SetAudioOutputOpener(std::function<std::unique_ptr<AudioOutput>(const Clock* clock)> opener)
{
    std::lock_guard<std::mutex> lock(OpenerLock());
    Opener() = std::move(opener);
}

struct AudioTrackReader::State : Internal::StreamDecoder
{
    SwrContext* resampler = nullptr;
    // Sound before this time (after a seek) is dropped.
    double skipUntil = 0;

    ~State() { swr_free(&resampler); }
};

AudioTrackReader::AudioTrackReader() = default;
AudioTrackReader::~AudioTrackReader() = default;

// The 0 is ReadChunk's result; the bool methods turn it into false with a comma. Setting m_AtEnd
// makes ReadChunk give nothing more until a Seek succeeds or another input opens.
size_t AudioTrackReader::Fail(const char* message)
{
    m_Error = message;
    m_AtEnd = true;
    return 0;
}

bool AudioTrackReader::Open(const std::string& url)
{
    if (url.empty())
        return Fail("The movie file could not be opened."), false;
    return OpenInput(url.c_str(), nullptr, 0);
}

bool AudioTrackReader::OpenMemory(const uint8_t* data, size_t size)
{
    if (!data || size == 0)
        return Fail("The movie file could not be opened."), false;
    return OpenInput(nullptr, data, size);
}

bool AudioTrackReader::OpenInput(const char* url, const uint8_t* data, size_t size)
{
    m_State = std::make_unique<State>();
    m_AtEnd = false;
    m_Error.clear();
    State& s = *m_State;
    const char* error = nullptr;
    // Memory input has a null url, which must not reach IsNetworkAddress, as a std::string would
    // be built from it.
    if (!s.Open(url, url && Internal::IsNetworkAddress(url), data, size, &error))
        return Fail(error ? error : "The movie file could not be opened."), false;
    if (!s.FindStream(AVMEDIA_TYPE_AUDIO))
        return Fail("The movie has no audio track."), false;
    switch (s.OpenDecoder())
    {
    case Internal::StreamDecoder::Opened::kOpened:
        break;
    case Internal::StreamDecoder::Opened::kDamaged:
        return Fail("The movie file is damaged."), false;
    case Internal::StreamDecoder::Opened::kUndecodable:
        return Fail("The movie's audio format cannot be decoded."), false;
    case Internal::StreamDecoder::Opened::kNoMemory:
        return Fail("The movie file could not be opened."), false;
    }
    // Tested after the decoder opens, since opening can change what the container claimed.
    if (s.codec->sample_rate <= 0 || s.codec->sample_rate > kMaxInputSampleRate ||
        s.codec->ch_layout.nb_channels <= 0 || s.codec->ch_layout.nb_channels > kMaxInputChannels)
        return Fail("The movie's audio format cannot be decoded."), false;
    // A track may give a channel count without an order; the resampler needs a layout to mix down,
    // so the usual one for that count is taken (6 channels: 5.1).
    AVChannelLayout input = {};
    if (s.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&input, s.codec->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&input, &s.codec->ch_layout) < 0)
        return Fail("The movie's audio format cannot be decoded."), false;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int made = swr_alloc_set_opts2(&s.resampler, &stereo, AV_SAMPLE_FMT_FLT, kOutputSampleRate, &input,
                                         s.codec->sample_fmt, s.codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&input);
    if (made < 0 || swr_init(s.resampler) < 0)
        return Fail("The movie's audio format cannot be decoded."), false;
    return true;
}

double AudioTrackReader::Duration() const
{
    if (!m_State || !m_State->format || m_State->stream < 0)
        return 0;
    // The track's own length wins; the container's, in microseconds, is the fallback: 7500000
    // gives 7.5 s.
    const AVStream* stream = m_State->format->streams[m_State->stream];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return stream->duration * m_State->timeBase;
    if (m_State->format->duration != AV_NOPTS_VALUE && m_State->format->duration > 0)
        return m_State->format->duration / double(AV_TIME_BASE);
    return 0;
}

bool AudioTrackReader::Seek(double seconds)
{
    if (!m_State || !m_State->codec)
        return false;
    State& s = *m_State;
    if (seconds < 0)
        seconds = 0;
    const int64_t target = int64_t(seconds / s.timeBase);
    // If the target cannot be reached, reading restarts at 0; skipUntil still gets the target, so
    // ReadChunk decodes and drops the sound up to it.
    if (av_seek_frame(s.format, s.stream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(s.format, s.stream, 0, AVSEEK_FLAG_BACKWARD) < 0)
        return Fail("The movie could not be read from that time."), false;
    avcodec_flush_buffers(s.codec);
    // What the resampler holds belongs to the old position.
    swr_init(s.resampler);
    s.skipUntil = seconds;
    s.draining = false;
    m_AtEnd = false;
    return true;
}

size_t AudioTrackReader::ReadChunk(std::vector<float>* samples)
{
    if (!m_State || !m_State->codec || m_AtEnd)
        return 0;
    State& s = *m_State;
    // Loops until a frame leaves something to hand over, because 0 tells the caller that the sound
    // ended.
    for (;;)
    {
        switch (s.Next())
        {
        case Internal::StreamDecoder::Step::kFrame:
            break;
        case Internal::StreamDecoder::Step::kEnd:
            m_AtEnd = true;
            return 0;
        case Internal::StreamDecoder::Step::kDamagedTrack:
            return Fail("The movie's audio track is damaged.");
        case Internal::StreamDecoder::Step::kDamagedFile:
            return Fail("The movie file is damaged.");
        }
        const int64_t stamp = s.frame->best_effort_timestamp;
        // An unstamped frame is taken to start at skipUntil, so none of it is dropped.
        const double start = stamp == AV_NOPTS_VALUE ? s.skipUntil : stamp * s.timeBase;
        // An upper bound that counts what the resampler still holds; the vector grows by it first
        // and is cut to the converted count afterwards.
        const int room = swr_get_out_samples(s.resampler, s.frame->nb_samples);
        if (room < 0)
            return Fail("The movie's audio track is damaged.");
        const size_t before = samples->size();
        samples->resize(before + size_t(room) * kOutputChannels);
        uint8_t* out = reinterpret_cast<uint8_t*>(samples->data() + before);
        const int converted = swr_convert(s.resampler, &out, room,
                                          const_cast<const uint8_t**>(s.frame->extended_data), s.frame->nb_samples);
        av_frame_unref(s.frame);
        if (converted < 0)
        {
            samples->resize(before);
            return Fail("The movie's audio track is damaged.");
        }
        // Sound before the seek target is dropped, a frame's head too.
        size_t drop = 0;
        // With a target of 2.0, a frame starting at 1.99 with 1024 converted frames loses 441 and
        // keeps 583; one starting at 1.75 would lose 11025, so min drops it whole.
        if (start < s.skipUntil)
            drop = std::min(size_t(converted), size_t((s.skipUntil - start) * kOutputSampleRate));
        samples->resize(before + size_t(converted) * kOutputChannels);
        samples->erase(samples->begin() + long(before), samples->begin() + long(before + drop * kOutputChannels));
        const size_t added = size_t(converted) - drop;
        if (added > 0)
            return added;
    }
}
}  // namespace Media
