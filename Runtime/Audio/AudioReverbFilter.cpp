/*
 * Keeps a set of reverb settings and pushes them to the kit's reverb unit on each Update. A preset
 * number in 0..26 makes the shared table in AudioReverbZone the source of most settings, while
 * another number leaves the fields in charge. ApplyPreset runs first in Update, so the fields hold
 * the preset's values by the time they are sent. The range checks, the defaults and the transfer
 * work on the fields alone and do not touch the unit, so what they change reaches it at the next
 * Update.
 */
#include "Runtime/Audio/AudioReverbFilter.h"

#include <algorithm>

#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/VirtualTransfers.h"

AudioReverbFilter::AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    // The parameter numbers used in Update have a meaning only for this unit type, so the two must
    // change together.
    m_Type = AUDIOKIT_DSP_TYPE_SFXREVERB;
}

// m_ReverbPreset is left unclamped because an out-of-range number is a valid choice that selects
// the fields. The preset rows already lie inside these ranges, so ApplyPreset needs no second
// check.
void AudioReverbFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DryLevel = std::clamp(m_DryLevel, -10000.0f, 0.0f);
    m_Room = std::clamp(m_Room, -10000.0f, 0.0f);
    m_RoomHF = std::clamp(m_RoomHF, -10000.0f, 0.0f);
    m_RoomRolloff = std::clamp(m_RoomRolloff, -10000.0f, 0.0f);
    m_DecayTime = std::clamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = std::clamp(m_DecayHFRatio, 0.1f, 2.0f);
    m_ReflectionsLevel = std::clamp(m_ReflectionsLevel, -10000.0f, 1000.0f);
    m_ReverbLevel = std::clamp(m_ReverbLevel, -10000.0f, 2000.0f);
    m_ReverbDelay = std::clamp(m_ReverbDelay, 0.0f, 0.1f);
    m_Diffusion = std::clamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = std::clamp(m_Density, 0.0f, 100.0f);
    m_HFReference = std::clamp(m_HFReference, 20.0f, 20000.0f);
    m_RoomLF = std::clamp(m_RoomLF, -10000.0f, 0.0f);
    m_LFReference = std::clamp(m_LFReference, 20.0f, 1000.0f);
}

void AudioReverbFilter::Reset()
{
    Super::Reset();
    m_DryLevel = 0.0f;
    m_Room = 0.0f;
    m_RoomHF = 0.0f;
    m_RoomRolloff = 10.0f;
    m_DecayTime = 1.0f;
    m_DecayHFRatio = 0.5f;
    m_ReflectionsLevel = -10000.0f;
    m_ReflectionsDelay = 0.0f;
    m_ReverbLevel = 0.0f;
    m_ReverbDelay = 0.04f;
    m_Diffusion = 100.0f;
    m_Density = 100.0f;
    m_HFReference = 5000.0f;
    m_RoomLF = 0.0f;
    m_LFReference = 250.0f;
    m_ReverbPreset = 27;
}

// Runs on each Update, so while a preset is chosen an edit to a copied field lasts only until the
// next one. m_DryLevel keeps its own value under a preset. With preset 4, for example,
// m_ReverbLevel becomes 1030, m_DecayHFRatio 0.54 and m_Density 60.
void AudioReverbFilter::ApplyPreset()
{
    const AUDIOKIT_REVERB_PROPERTIES* row = GetReverbPresetRow(m_ReverbPreset);
    if (row == nullptr)
        return;
    m_Room = float(row->Room);
    m_RoomHF = float(row->RoomHF);
    m_RoomLF = float(row->RoomLF);
    m_ReflectionsLevel = float(row->Reflections);
    m_ReverbLevel = float(row->Reverb);
    m_DecayTime = row->DecayTime;
    m_DecayHFRatio = row->DecayHFRatio;
    m_ReverbDelay = row->ReverbDelay;
    m_Diffusion = row->Diffusion;
    m_Density = row->Density;
    m_HFReference = row->HFReference;
    m_LFReference = row->LFReference;
}

void AudioReverbFilter::Update()
{
    ApplyPreset();
    if (m_DSP == nullptr)
        return;
    // The position in this array is the kit's parameter number, from 0 for m_DryLevel to 13 for
    // m_LFReference. Inserting or reordering an entry would send values to the wrong parameters.
    // The loop ignores the results, so one refused value does not stop the rest.
    const float values[] = {
        m_DryLevel,    m_Room,        m_RoomHF,    m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel, m_ReflectionsDelay,
        m_ReverbLevel, m_ReverbDelay, m_Diffusion, m_Density,   m_HFReference,  m_RoomLF,           m_LFReference};
    for (int index = 0; index < int(sizeof(values) / sizeof(values[0])); ++index)
        m_DSP->setParameter(index, values[index]);
}

// The body is visible in this source file only, so its instantiations have to be made here, below
// the definition.
template <class TransferFunction>
void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DryLevel, "m_DryLevel");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_RoomRolloff, "m_RoomRolloff");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_ReflectionsLevel, "m_ReflectionsLevel");
    transfer.Transfer(m_ReverbLevel, "m_ReverbLevel");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
}

VANTU_INSTANTIATE_TRANSFER(AudioReverbFilter)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AudioReverbFilter)
VANTU_IMPLEMENT_OBJECT_CLASS(AudioReverbFilter, "AudioReverbFilter")
