/*
 * Loads and saves a mixer snapshot, sharing the GUID helper that AudioMixerGroup.cpp instantiates.
 * The transfer order is the stored field order, so reordering the calls would misread existing
 * binary data.
 */
#include "Runtime/Audio/AudioMixerSnapshot.h"

#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerGroup.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/VirtualTransfers.h"

AudioMixerSnapshot::AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void AudioMixerSnapshot::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Tests one bit, so other bits may be set too: mode 6 also replaces the id just loaded.
    if ((mode & 4) != 0)
        m_SnapshotID.Generate();
}

template <class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    // The NamedObject part.
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    TransferMixerGUID(transfer, m_SnapshotID, "m_SnapshotID");
}

VANTU_INSTANTIATE_TRANSFER(AudioMixerSnapshot)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AudioMixerSnapshot)
VANTU_IMPLEMENT_OBJECT_CLASS(AudioMixerSnapshot, "AudioMixerSnapshot")
