/*
 * Keeps seven chorus settings and passes them on to a sound unit. Transfer moves them to and from
 * stored data, CheckConsistency forces them into range, and Update sends the current values, so a
 * changed field is not heard until Update runs.
 */
#include "Runtime/Audio/AudioChorusFilter.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/VirtualTransfers.h"

AudioChorusFilter::AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    // Tells the base which kind of unit this filter stands for.
    m_Type = AUDIOKIT_DSP_TYPE_CHORUS;
}

void AudioChorusFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DryMix = std::clamp(m_DryMix, 0.0f, 1.0f);
    m_WetMix1 = std::clamp(m_WetMix1, 0.0f, 1.0f);
    m_WetMix2 = std::clamp(m_WetMix2, 0.0f, 1.0f);
    m_WetMix3 = std::clamp(m_WetMix3, 0.0f, 1.0f);
    // The lower limit is 0.1, not 0: a stored delay of 0 becomes 0.1.
    m_Delay = std::clamp(m_Delay, 0.1f, 100.0f);
    m_Rate = std::clamp(m_Rate, 0.0f, 20.0f);
    m_Depth = std::clamp(m_Depth, 0.0f, 1.0f);
}

void AudioChorusFilter::Reset()
{
    Super::Reset();
    // These repeat the initial values in the class declaration; change both together.
    m_DryMix = 0.5f;
    m_WetMix1 = 0.5f;
    m_WetMix2 = 0.5f;
    m_WetMix3 = 0.5f;
    m_Delay = 40.0f;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
}

void AudioChorusFilter::Update()
{
    if (m_DSP == nullptr)
        return;
    // The indexes are the kit's parameter numbers, so a new field must not shift them.
    m_DSP->setParameter(0, m_DryMix);
    m_DSP->setParameter(1, m_WetMix1);
    m_DSP->setParameter(2, m_WetMix2);
    m_DSP->setParameter(3, m_WetMix3);
    m_DSP->setParameter(4, m_Delay);
    m_DSP->setParameter(5, m_Rate);
    m_DSP->setParameter(6, m_Depth);
}

template <class TransferFunction>
void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DryMix, "m_DryMix");
    transfer.Transfer(m_WetMix1, "m_WetMix1");
    transfer.Transfer(m_WetMix2, "m_WetMix2");
    transfer.Transfer(m_WetMix3, "m_WetMix3");
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_Rate, "m_Rate");
    transfer.Transfer(m_Depth, "m_Depth");
}

VANTU_INSTANTIATE_TRANSFER(AudioChorusFilter)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AudioChorusFilter)
VANTU_IMPLEMENT_OBJECT_CLASS(AudioChorusFilter, "AudioChorusFilter")
