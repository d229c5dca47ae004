/*
 * Supplies the distortion unit's type and its one setting; AudioFilter makes, bypasses and
 * releases the unit, and calls Update to send the level to it.
 */
#include "Runtime/Audio/AudioDistortionFilter.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/VirtualTransfers.h"

AudioDistortionFilter::AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    // AudioFilter::Init makes a unit of this type; without it no unit would be made.
    m_Type = AUDIOKIT_DSP_TYPE_DISTORTION;
}

void AudioDistortionFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // A level of 1.7 becomes 1, and -0.2 becomes 0.
    m_DistortionLevel = std::clamp(m_DistortionLevel, 0.0f, 1.0f);
}

void AudioDistortionFilter::Reset()
{
    Super::Reset();
    m_DistortionLevel = 0.5f;
}

void AudioDistortionFilter::Update()
{
    if (m_DSP == nullptr)
        return;
    m_DSP->setParameter(0, m_DistortionLevel);
}

template <class TransferFunction>
void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}

VANTU_INSTANTIATE_TRANSFER(AudioDistortionFilter)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AudioDistortionFilter)
VANTU_IMPLEMENT_OBJECT_CLASS(AudioDistortionFilter, "AudioDistortionFilter")
