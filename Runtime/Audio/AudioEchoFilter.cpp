/*
 * Supplies the echo unit's type and its four settings, keeps them in range and sends them to the
 * unit that AudioFilter manages.
 */
#include "Runtime/Audio/AudioEchoFilter.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/VirtualTransfers.h"

AudioEchoFilter::AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    m_Type = AUDIOKIT_DSP_TYPE_ECHO;
}

// A delay of 3 becomes 10 and 9000 becomes 5000; a stored 2^31 turns negative in the cast and so
// also ends at 10. Ratios and mixes outside 0 to 1 move to the nearer end.
void AudioEchoFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // Compared as signed: a stored value from 2^31 up counts as negative.
    m_Delay = uint32_t(std::clamp(int32_t(m_Delay), int32_t(10), int32_t(5000)));
    m_DecayRatio = std::clamp(m_DecayRatio, 0.0f, 1.0f);
    m_DryMix = std::clamp(m_DryMix, 0.0f, 1.0f);
    m_WetMix = std::clamp(m_WetMix, 0.0f, 1.0f);
}

void AudioEchoFilter::Reset()
{
    Super::Reset();
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_DryMix = 1.0f;
    m_WetMix = 1.0f;
}

// With no unit the settings just stay in the fields; AudioFilter::AddToManager calls this again
// after it has tried to make one.
void AudioEchoFilter::Update()
{
    if (m_DSP == nullptr)
        return;
    // Parameter 2, the kit's channel limit, keeps its default.
    m_DSP->setParameter(0, float(m_Delay));
    m_DSP->setParameter(1, m_DecayRatio);
    m_DSP->setParameter(3, m_DryMix);
    m_DSP->setParameter(4, m_WetMix);
}

template <class TransferFunction>
void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_DecayRatio, "m_DecayRatio");
    transfer.Transfer(m_WetMix, "m_WetMix");
    transfer.Transfer(m_DryMix, "m_DryMix");
}

VANTU_INSTANTIATE_TRANSFER(AudioEchoFilter)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AudioEchoFilter)
VANTU_IMPLEMENT_OBJECT_CLASS(AudioEchoFilter, "AudioEchoFilter")
