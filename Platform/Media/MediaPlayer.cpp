/*
 * Playback time is never counted up: it is worked out from a base time, the clock reading taken
 * with it and the rate, and seeks and rate changes rebase that pair. Update, driven for each
 * registered player by UpdatePlayers, compares this time with the duration and keeps decoded sound
 * queued a little ahead of it. Calls that make queued sound stale set m_AudioResync, and the next
 * Update that reaches the sound moves the reader before decoding more.
 */
#include "Platform/Media/MediaPlayer.h"

#include <time.h>

#include <algorithm>
#include <vector>

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Media/MediaAudio.h"

namespace Media
{
namespace
{
// How far ahead of the playback time sound is queued, and how far behind
// it may fall before the reader is moved to the playback time.
const double kAudioLead = 0.2;
const double kAudioSlack = 0.5;

class SteadyClock : public Clock
{
public:
    double Now() const override
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec + now.tv_nsec * 1e-9;
    }
};

// Plain pointers that the constructor adds and the destructor removes; the list owns no player.
// The static is built on first use, so a player made during static initialisation can already
// register.
std::vector<Player*>& LivePlayers()
{
    static std::vector<Player*> players;
    return players;
}

bool s_AudioSessionActive = false;
}  // namespace

const char* const kPlayerItemDidPlayToEndTimeNotification = "PlayerItemDidPlayToEndTimeNotification";
const char* const kAudioSessionRouteChangeNotification = "AudioSessionRouteChangeNotification";

const Clock& MonotonicClock()
{
    static const SteadyClock clock;
    return clock;
}

void ScriptAudioRouteChange(int reason)
{
    Foundation::DispatchToMainQueue(
        [reason]
        {
            // Observers get the address of this local, so they must copy the int during the post.
            const int posted = reason;
            Foundation::NotificationCenter::Default().Post(kAudioSessionRouteChangeNotification, nullptr, &posted);
        });
}

void SetAudioSessionActive(bool active)
{
    s_AudioSessionActive = active;
}

bool IsAudioSessionActive()
{
    return s_AudioSessionActive;
}

Player::Player(const Clock* clock) : m_Clock(clock ? clock : &MonotonicClock())
{
    LivePlayers().push_back(this);
}

Player::~Player()
{
    std::vector<Player*>& players = LivePlayers();
    players.erase(std::remove(players.begin(), players.end(), this), players.end());
}

void Player::ReplaceCurrentItem(const std::string& item, double duration, std::unique_ptr<AudioTrackReader> audio)
{
    m_Item = item;
    m_Duration = duration > 0 ? duration : 0;
    m_Audio = std::move(audio);
    Seek(0);
}

double Player::CurrentTime() const
{
    // With base time 3 taken at clock 10 and rate 2, a clock of 12 gives 3 + 2 * 2 = 7. Nothing
    // caps this at the duration until Update runs.
    return m_BaseTime + (m_Clock->Now() - m_BaseClock) * m_Rate;
}

void Player::Seek(double seconds)
{
    m_BaseTime = seconds < 0 ? 0 : seconds;
    m_BaseClock = m_Clock->Now();
    m_EndPosted = false;
    m_AudioResync = true;
    if (m_Output)
        m_Output->Flush();
}

void Player::SetRate(float rate)
{
    // Restart the time base so a rate change does not move the time.
    m_BaseTime = CurrentTime();
    m_BaseClock = m_Clock->Now();
    if (rate == 0 && m_Rate != 0 && m_Output)
    {
        // What was queued ahead of a pause is not heard after it.
        m_Output->Flush();
        m_AudioResync = true;
    }
    // Set last, because CurrentTime and the pause test above both need the old rate.
    m_Rate = rate;
}

void Player::SetVolume(float volume)
{
    m_Volume = volume;
    if (m_Output)
        m_Output->SetGain(volume);
}

void Player::SetAudioOutput(std::unique_ptr<AudioOutput> output)
{
    m_Output = std::move(output);
    if (m_Output)
        m_Output->SetGain(m_Volume);
    m_AudioResync = true;
}

void Player::Update()
{
    if (m_Rate == 0 || m_Item.empty())
        return;
    double now = CurrentTime();
    if (m_Duration > 0 && now >= m_Duration && !m_EndPosted)
    {
        // State is settled before the post, so a change an observer makes to the player, such as a
        // seek, is not overwritten afterwards.
        m_EndPosted = true;
        m_BaseTime = m_Duration;
        m_BaseClock = m_Clock->Now();
        m_Rate = 0;
        if (m_Output)
            m_Output->Flush();
        m_AudioResync = true;
        Foundation::NotificationCenter::Default().Post(kPlayerItemDidPlayToEndTimeNotification, this);
        return;
    }
    if (!m_Audio || (m_Audio->AtEnd() && !m_AudioResync))
        return;
    if (!m_Output)
        SetAudioOutput(OpenAudioOutput(m_Clock));
    // At time 4, sound queued only up to 3.4 is behind the limit of 3.5, so the reader skips to 4
    // instead of decoding what is already past.
    if (m_AudioResync || m_AudioTime < now - kAudioSlack)
    {
        m_Output->Flush();
        m_Audio->Seek(now);
        m_AudioTime = now;
        m_AudioResync = false;
    }
    std::vector<float> chunk;
    while (m_AudioTime < now + kAudioLead)
    {
        // ReadChunk appends, so without this the earlier samples would be queued again.
        chunk.clear();
        const size_t frames = m_Audio->ReadChunk(&chunk);
        if (frames == 0)
            break;
        m_Output->Queue(chunk.data(), frames);
        m_AudioTime += double(frames) / kOutputSampleRate;
    }
}

void UpdatePlayers()
{
    // A player made or destroyed by what an update posts is seen next turn.
    const std::vector<Player*> players = LivePlayers();
    for (Player* player : players)
        if (std::find(LivePlayers().begin(), LivePlayers().end(), player) != LivePlayers().end())
            player->Update();
}

}  // namespace Media
