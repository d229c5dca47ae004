#include "Runtime/Audio/AudioSource.h"

#include <algorithm>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"

AudioSource::AudioSource(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

float AudioSource::GetRolloffGain(float distance)
{
    const float minDistance = m_MinDistance;
    const float maxDistance = m_MaxDistance;
    float gain = 1.0f;
    switch (m_RolloffMode)
    {
        case kRolloffLogarithmic:
        {
            AudioManager* manager = GetAudioManagerIfPresent();
            const float scale = manager != nullptr ? manager->m_RolloffScale : 1.0f;
            if (minDistance < distance && scale != 1.0f)
                distance = minDistance + scale * (distance - minDistance);
            gain = minDistance / std::max(distance, 1e-6f);
            break;
        }
        case kRolloffLinear:
            if (maxDistance - minDistance > 0.0f)
                gain = (maxDistance - distance) / (maxDistance - minDistance);
            break;
        case kRolloffCustom:
            if (maxDistance > 0.0f)
                gain = m_RolloffCustomCurve.Evaluate(distance / maxDistance);
            break;
        default:
            break;
    }
    return std::clamp(gain, 0.0f, 1.0f);
}

void AudioSource::UpdatePauseState()
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr)
        return;
    AudioManager* manager = GetAudioManagerIfPresent();
    channel->m_Paused = m_Paused || (manager != nullptr && manager->IsAudioPaused(false));
    channel->UpdatePauseState();
}

void AudioSource::Stop(bool)
{
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        channel->Stop();
    m_Channel = SoundChannel();
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->RemoveSource(this);
}

void AudioSource::CleanupBeforeDestroy()
{
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->RemoveSource(this);
    Super::CleanupBeforeDestroy();
}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioSource, "AudioSource")
