#pragma once

// The player's clock and transport: a playback time that advances with a
// clock at the player's rate, seeks, the end of the item, and the item's
// sound decoded into an audio output at the player's volume. Tests replace
// the clock to move time by hand. Main thread only.

#include <memory>
#include <string>

namespace Media
{
class AudioOutput;
class AudioTrackReader;

class Clock
{
public:
    virtual ~Clock() = default;
    // Seconds, never going back.
    virtual double Now() const = 0;
};

// The process's monotonic clock.
const Clock& MonotonicClock();

// Posted by a player (the object) when its time reaches the item's end.
extern const char* const kPlayerItemDidPlayToEndTimeNotification;
// Posted with no object when the audio route changes; the user info points
// at the reason (an int).
extern const char* const kAudioSessionRouteChangeNotification;

// The scripted route source stands for the platform's audio session: a
// change reported from any thread is posted on the main queue.
void ScriptAudioRouteChange(int reason);
void SetAudioSessionActive(bool active);
bool IsAudioSessionActive();

class Player
{
public:
    explicit Player(const Clock* clock = nullptr);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The item is the movie's address, with its duration (0: unknown, no
    // end is posted) and its sound, if any; replacing it starts it at 0,
    // rate kept.
    void ReplaceCurrentItem(const std::string& item, double duration = 0,
                            std::unique_ptr<AudioTrackReader> audio = nullptr);
    const std::string& CurrentItem() const { return m_Item; }
    bool HasCurrentItem() const { return !m_Item.empty(); }
    bool HasAudio() const { return m_Audio != nullptr; }

    double CurrentTime() const;
    void Seek(double seconds);
    float Rate() const { return m_Rate; }
    void SetRate(float rate);
    void Play() { SetRate(1); }
    void Pause() { SetRate(0); }
    // The gain of the item's sound.
    void SetVolume(float volume);
    float Volume() const { return m_Volume; }

    // Decodes sound up to a little past the playback time into the output
    // (opened on first use, see OpenAudioOutput), and posts the end of the
    // item once its time reaches the duration, pausing there.
    void Update();
    void SetAudioOutput(std::unique_ptr<AudioOutput> output);
    AudioOutput* Output() const { return m_Output.get(); }

private:
    const Clock* m_Clock;
    std::string m_Item;
    double m_Duration = 0;
    bool m_EndPosted = false;
    // Playback time at clock time m_BaseClock.
    double m_BaseTime = 0;
    double m_BaseClock = 0;
    float m_Rate = 0;
    float m_Volume = 1;
    std::unique_ptr<AudioTrackReader> m_Audio;
    std::unique_ptr<AudioOutput> m_Output;
    // Playback time up to which sound is queued; the reader is moved to the
    // playback time before the next sound after a seek, pause or underrun.
    double m_AudioTime = 0;
    bool m_AudioResync = true;
};

// Every live player's Update, in the order they were made: the shell calls
// it at each turn of its main loop.
void UpdatePlayers();

}  // namespace Media
