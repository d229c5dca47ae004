#pragma once

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Files/GUID.h"

class AudioMixer;

// A snapshot of a mixer: the runtime finds it in the constant by its name.
class AudioMixerSnapshot : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(AudioMixerSnapshot, NamedObject, AudioMixerSnapshot)

public:
    AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode);
    // Bit value 4 of the load mode gives the snapshot a new identity.
    void OnAfterLoad(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PPtr<AudioMixer> m_AudioMixer;
    GUID m_SnapshotID;
};
