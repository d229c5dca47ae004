#include "Platform/Media/MediaPlayer.h"

#include <time.h>

namespace Media
{
namespace
{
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
}  // namespace

const Clock& MonotonicClock()
{
    static const SteadyClock clock;
    return clock;
}

void Player::ReplaceCurrentItem(const std::string& item)
{
    m_Item = item;
    Seek(0);
}

double Player::CurrentTime() const
{
    return m_BaseTime + (m_Clock->Now() - m_BaseClock) * m_Rate;
}

void Player::Seek(double seconds)
{
    m_BaseTime = seconds < 0 ? 0 : seconds;
    m_BaseClock = m_Clock->Now();
}

void Player::SetRate(float rate)
{
    // Restart the time base so a rate change does not move the time.
    m_BaseTime = CurrentTime();
    m_BaseClock = m_Clock->Now();
    m_Rate = rate;
}

}  // namespace Media
