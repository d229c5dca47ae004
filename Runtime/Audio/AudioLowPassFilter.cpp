/*
 * Clamps, stores and loads the settings of a resonant low-pass unit and sends them to it when it
 * exists. Loading old data just sets a flag in Transfer; OnAfterLoad does the conversion, because
 * that needs the game object's audio source. After CheckConsistency the curve has at least one
 * key.
 */
#include "Runtime/Audio/AudioLowPassFilter.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
constexpr int kLowPassVersion = 3;
}

AudioLowPassFilter::AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    m_Type = AUDIOKIT_DSP_TYPE_LOWPASS;
}

void AudioLowPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_CutoffFrequency = std::clamp(m_CutoffFrequency, 10.0f, 22000.0f);
    m_LowpassResonanceQ = std::clamp(m_LowpassResonanceQ, 1.0f, 10.0f);
    if (lowpassLevelCustomCurve.GetKeyCount() == 0)
    {
        // An empty curve gets one flat key derived from the cutoff already clamped above: 5000
        // gives 1 - 5000 / 22000, about 0.77, and 22000 gives 0.
        AnimationCurve::KeyframeType key;
        key.time = 0.0f;
        key.value = 1.0f - m_CutoffFrequency / 22000.0f;
        key.inSlope = key.outSlope = 0.0f;
        lowpassLevelCustomCurve.AddKey(key);
    }
}

void AudioLowPassFilter::Reset()
{
    Super::Reset();
    m_CutoffFrequency = 5000.0f;
    m_LowpassResonanceQ = 1.0f;
    m_UpgradePending = false;
    lowpassLevelCustomCurve.RemoveKeys(0, lowpassLevelCustomCurve.GetKeyCount());
    CheckConsistency();
}

void AudioLowPassFilter::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if (!m_UpgradePending || GetGameObject() == nullptr)
        return;
    // Old key times are distances, so they are divided by the source's maximum distance: time 250
    // with maximum 500 becomes 0.5. Without a source or a positive maximum the flag stays set and
    // a later load call can try again.
    AudioSource* source = static_cast<AudioSource*>(GetGameObject()->GetComponentDerivedFrom(ClassID(AudioSource)));
    if (source == nullptr || !(source->GetMaxDistance() > 0.0f))
        return;
    lowpassLevelCustomCurve.ScaleTime(1.0f / source->GetMaxDistance());
    // Once per loaded object: a second load hook must not divide again.
    m_UpgradePending = false;
}

void AudioLowPassFilter::Update()
{
    if (m_DSP == nullptr)
        return;
    m_DSP->setParameter(0, m_CutoffFrequency);
    m_DSP->setParameter(1, m_LowpassResonanceQ);
}

template <class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kLowPassVersion);
    // Only the safe read compares stored versions; data of version 2 or lower still needs its
    // curve rescaled.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsVersionAtMost(2))
            m_UpgradePending = true;
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    transfer.Transfer(lowpassLevelCustomCurve, "lowpassLevelCustomCurve");
    if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
        RepairStoredKeys(lowpassLevelCustomCurve, "AudioLowPassFilter", "lowpassLevelCustomCurve", GetInstanceID());
}

VANTU_INSTANTIATE_TRANSFER(AudioLowPassFilter)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AudioLowPassFilter)
VANTU_IMPLEMENT_OBJECT_CLASS(AudioLowPassFilter, "AudioLowPassFilter")
