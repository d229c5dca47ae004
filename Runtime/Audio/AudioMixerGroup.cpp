/*
 * Loads and saves a mixer group and gives it a new GUID when the load mode asks for one. The GUID
 * helper is defined and instantiated here for six transfer kinds, and AudioMixerSnapshot links to
 * those instances.
 */
#include "Runtime/Audio/AudioMixerGroup.h"

#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
constexpr int kLoadModeFreshIdentity = 4;
}

template <class TransferFunction>
void TransferMixerGUID(TransferFunction& transfer, GUID& guid, const char* name)
{
    // One function serves reading and writing, so the words are copied out before the transfer and
    // back after it; on a write the second copy puts back the same values.
    AudioMixerBlob::MixerGUID words;
    for (int i = 0; i < 4; ++i)
        words.data[i] = guid.data[i];
    transfer.Transfer(words, name);
    for (int i = 0; i < 4; ++i)
        guid.data[i] = words.data[i];
}

AudioMixerGroup::AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Children(kMemDynamicArray)
{
}

void AudioMixerGroup::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Mode 5 (binary 101) generates an id, mode 3 (binary 011) keeps the loaded one.
    if ((mode & kLoadModeFreshIdentity) != 0)
        m_GroupID.Generate();
}

template <class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    // The NamedObject part.
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    TransferMixerGUID(transfer, m_GroupID, "m_GroupID");
    transfer.Transfer(m_Children, "m_Children");
}

#define VANTU_MIXER_GUID_KIND(Kind) template void TransferMixerGUID<Kind>(Kind&, GUID&, const char*);
VANTU_MIXER_GUID_KIND(StreamWriteTransfer)
VANTU_MIXER_GUID_KIND(StreamReadTransfer)
VANTU_MIXER_GUID_KIND(SwappedReadTransfer)
VANTU_MIXER_GUID_KIND(SafeReadTransfer)
VANTU_MIXER_GUID_KIND(TypeTreeTransfer)
VANTU_MIXER_GUID_KIND(RemapPPtrTransfer)

VANTU_INSTANTIATE_TRANSFER(AudioMixerGroup)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AudioMixerGroup)
VANTU_IMPLEMENT_OBJECT_CLASS(AudioMixerGroup, "AudioMixerGroup")
