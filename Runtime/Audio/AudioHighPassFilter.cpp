/*
 * Supplies the high-pass unit's type, its cutoff and its resonance; AudioFilter looks after the
 * unit itself and calls Update when the settings have to reach it.
 */
#include "Runtime/Audio/AudioHighPassFilter.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/VirtualTransfers.h"

AudioHighPassFilter::AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    m_Type = AUDIOKIT_DSP_TYPE_HIGHPASS;
}

// Runs after the base's own check. A cutoff of 5 becomes 10 and 30000 becomes 22000; a resonance
// of 0 becomes 1, so it never falls below its default.
void AudioHighPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_CutoffFrequency = std::clamp(m_CutoffFrequency, 10.0f, 22000.0f);
    m_HighpassResonanceQ = std::clamp(m_HighpassResonanceQ, 1.0f, 10.0f);
}

void AudioHighPassFilter::Reset()
{
    Super::Reset();
    m_CutoffFrequency = 5000.0f;
    m_HighpassResonanceQ = 1.0f;
}

void AudioHighPassFilter::Update()
{
    // Before a unit exists the values wait in the fields for a later Update.
    if (m_DSP == nullptr)
        return;
    m_DSP->setParameter(0, m_CutoffFrequency);
    m_DSP->setParameter(1, m_HighpassResonanceQ);
}

template <class TransferFunction>
void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
}

VANTU_INSTANTIATE_TRANSFER(AudioHighPassFilter)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AudioHighPassFilter)
VANTU_IMPLEMENT_OBJECT_CLASS(AudioHighPassFilter, "AudioHighPassFilter")
