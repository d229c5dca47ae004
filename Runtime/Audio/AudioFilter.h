#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/GameObjects/Behaviour.h"

// The base of the built-in filter components: the kit unit of the class's
// type, made when first needed, bypassed while the component is disabled,
// released with the component. A class without a kit unit of its own keeps
// the type AUDIOKIT_DSP_TYPE_FORCEINT and never gets one.
class AudioFilter : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(AudioFilter, Behaviour, AudioFilter)

public:
    AudioFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Init();
    AudioKit::DSP* GetOrCreateDSP();
    AudioKit::DSP* GetDSP() const { return m_DSP; }
    void ReleaseDSP();

protected:
    AUDIOKIT_DSP_TYPE m_Type = AUDIOKIT_DSP_TYPE_FORCEINT;
    AudioKit::DSP* m_DSP = nullptr;
};

class Object;
class AudioCustomFilter;

// The filter unit a component of a game object contributes: a built-in
// filter's own (always made on demand), a script component's custom filter
// (made on demand only with create). Null for every other component.
AudioKit::DSP* GetComponentFilterDSP(Object* component, bool create);
// The script filter a unit carries, null for a built-in unit.
AudioCustomFilter* GetCustomFilterOfDSP(AudioKit::DSP* dsp);
