#pragma once

// A movie's sound: its first audio track decoded and resampled to the kit's
// output format, and the output it plays through (the SDL2 audio device
// when one opens, else a null output that keeps time and records what it
// was given).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Media
{
class Clock;

// Interleaved 32-bit float stereo at 44.1 kHz.
const int kOutputSampleRate = 44100;
const int kOutputChannels = 2;

class AudioOutput
{
public:
    virtual ~AudioOutput() = default;
    // Frames of interleaved samples, heard at the output's gain.
    virtual void Queue(const float* samples, size_t frames) = 0;
    // Drops what waits to be heard (a pause or a seek).
    virtual void Flush() = 0;
    virtual void SetGain(float gain) = 0;
    virtual float Gain() const = 0;
    // Queued seconds not heard yet.
    virtual double PendingSeconds() const = 0;
    // True for an output that reaches a device.
    virtual bool IsDevice() const = 0;
};

// No device: plays queued sound in step with a clock (the monotonic one by
// default) and keeps every sample it was given, unscaled, with its gain.
class NullAudioOutput : public AudioOutput
{
public:
    explicit NullAudioOutput(const Clock* clock = nullptr);
    void Queue(const float* samples, size_t frames) override;
    void Flush() override;
    void SetGain(float gain) override { m_Gain = gain; }
    float Gain() const override { return m_Gain; }
    double PendingSeconds() const override;
    bool IsDevice() const override { return false; }
    const std::vector<float>& Samples() const { return m_Samples; }
    size_t FramesQueued() const { return m_Samples.size() / kOutputChannels; }
    int Flushes() const { return m_Flushes; }

private:
    const Clock* m_Clock;
    std::vector<float> m_Samples;
    float m_Gain = 1;
    // Seconds of sound waiting at clock time m_PendingSince.
    double m_Pending = 0;
    double m_PendingSince = 0;
    int m_Flushes = 0;
};

// The SDL2 device when one opens, else a null output on the clock. Tests
// replace the opener (null puts the device back).
std::unique_ptr<AudioOutput> OpenAudioOutput(const Clock* clock);
void SetAudioOutputOpener(std::function<std::unique_ptr<AudioOutput>(const Clock* clock)> opener);

// The first audio track of a movie file or an http(s) address, decoded in
// order. The movie is outside data: a damaged track ends the sound with an
// error text, never a crash.
class AudioTrackReader
{
public:
    AudioTrackReader();
    ~AudioTrackReader();
    AudioTrackReader(const AudioTrackReader&) = delete;
    AudioTrackReader& operator=(const AudioTrackReader&) = delete;

    // False with Error() set when the movie has no audio track that decodes.
    bool Open(const std::string& url);
    // Movie bytes the caller keeps alive while the reader lives.
    bool OpenMemory(const uint8_t* data, size_t size);
    // The next sound from this time on (seconds).
    bool Seek(double seconds);
    // Appends the next decoded frame's samples (interleaved, output format)
    // and gives how many frames it added; 0 at the end or on a fault
    // (Error() set).
    size_t ReadChunk(std::vector<float>* samples);
    // Seconds, 0 when the file names none.
    double Duration() const;
    bool AtEnd() const { return m_AtEnd; }
    const std::string& Error() const { return m_Error; }

private:
    struct State;
    size_t Fail(const char* message);
    bool OpenInput(const char* url, const uint8_t* data, size_t size);

    std::unique_ptr<State> m_State;
    bool m_AtEnd = false;
    std::string m_Error;
};
}  // namespace Media
