#include "Platform/Touch/TouchScript.h"

#include <algorithm>

namespace TouchKit
{
TouchScript::~TouchScript()
{
    for (PlatformTouch* touch : m_Down)
        touch->Release();
}

PlatformTouch* TouchScript::Begin(PlatformView* view, float x, float y, double timestamp, int tapCount)
{
    PlatformTouch* touch = PlatformTouch::Create(view);
    touch->x = touch->previousX = x;
    touch->y = touch->previousY = y;
    touch->timestamp = timestamp;
    touch->tapCount = tapCount;
    touch->phase = kTouchBegan;
    m_Down.push_back(touch);
    if (std::find(m_Changed.begin(), m_Changed.end(), touch) == m_Changed.end())
        m_Changed.push_back(touch);
    return touch;
}

void TouchScript::Change(PlatformTouch* touch, int phase, float x, float y, double timestamp)
{
    touch->previousX = touch->x;
    touch->previousY = touch->y;
    touch->x = x;
    touch->y = y;
    touch->timestamp = timestamp;
    touch->phase = phase;
    if (std::find(m_Changed.begin(), m_Changed.end(), touch) == m_Changed.end())
        m_Changed.push_back(touch);
}

void TouchScript::Move(PlatformTouch* touch, float x, float y, double timestamp)
{
    Change(touch, kTouchMoved, x, y, timestamp);
}

void TouchScript::Hold(PlatformTouch* touch, double timestamp)
{
    Change(touch, kTouchStationary, touch->x, touch->y, timestamp);
}

void TouchScript::End(PlatformTouch* touch, double timestamp)
{
    Change(touch, kTouchEnded, touch->x, touch->y, timestamp);
}

void TouchScript::Cancel(PlatformTouch* touch, double timestamp)
{
    Change(touch, kTouchCancelled, touch->x, touch->y, timestamp);
}

void TouchScript::Lose(PlatformTouch* touch)
{
    m_Changed.erase(std::remove(m_Changed.begin(), m_Changed.end(), touch), m_Changed.end());
    auto found = std::find(m_Down.begin(), m_Down.end(), touch);
    if (found == m_Down.end())
        return;
    m_Down.erase(found);
    touch->Release();
}

void TouchScript::Deliver()
{
    if (m_Receiver != nullptr && !m_Changed.empty())
        m_Receiver(m_Changed.data(), m_Changed.size(), m_Down.data(), m_Down.size());
    m_Changed.clear();
    for (size_t i = 0; i < m_Down.size();)
    {
        PlatformTouch* touch = m_Down[i];
        if (touch->phase == kTouchEnded || touch->phase == kTouchCancelled)
        {
            m_Down.erase(m_Down.begin() + (std::ptrdiff_t)i);
            touch->Release();
        }
        else
            ++i;
    }
}
}  // namespace TouchKit
