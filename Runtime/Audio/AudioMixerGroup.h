#pragma once

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Files/GUID.h"

class AudioMixer;

// A group of a mixer as sources and other mixers address it: the owning
// mixer and the GUID under which the mixer's constant knows the group.
class AudioMixerGroup : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(AudioMixerGroup, NamedObject, AudioMixerGroup)

public:
    AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    // Bit value 4 of the load mode gives the group a new identity.
    void OnAfterLoad(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<PPtr<AudioMixerGroup>> m_Children;
    PPtr<AudioMixer> m_AudioMixer;
    GUID m_GroupID;
};

// Transfers a GUID as its four words.
template <class TransferFunction>
void TransferMixerGUID(TransferFunction& transfer, GUID& guid, const char* name);
