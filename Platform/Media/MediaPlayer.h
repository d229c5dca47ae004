#pragma once

// The player's clock and transport: a playback time that advances with a
// clock at the player's rate, seeks, and the audio volume. Tests replace the
// clock to move time by hand.

#include <string>

namespace Media
{
class Clock
{
public:
    virtual ~Clock() = default;
    // Seconds, never going back.
    virtual double Now() const = 0;
};

// The process's monotonic clock.
const Clock& MonotonicClock();

class Player
{
public:
    explicit Player(const Clock* clock = nullptr) : m_Clock(clock ? clock : &MonotonicClock()) {}

    // The item is the movie's address; replacing it starts it at 0, paused
    // rate kept.
    void ReplaceCurrentItem(const std::string& item);
    const std::string& CurrentItem() const { return m_Item; }
    bool HasCurrentItem() const { return !m_Item.empty(); }

    double CurrentTime() const;
    void Seek(double seconds);
    float Rate() const { return m_Rate; }
    void SetRate(float rate);
    void Play() { SetRate(1); }
    void Pause() { SetRate(0); }
    void SetVolume(float volume) { m_Volume = volume; }
    float Volume() const { return m_Volume; }

private:
    const Clock* m_Clock;
    std::string m_Item;
    // Playback time at clock time m_BaseClock.
    double m_BaseTime = 0;
    double m_BaseClock = 0;
    float m_Rate = 0;
    float m_Volume = 1;
};

}  // namespace Media
