/*
 * Ties one built-in kit unit to the life of a component. The unit is made on first need, by
 * GetOrCreateDSP or when the component is added to its manager, and a subclass's Update then fills
 * in its parameters. Enabling and disabling only switch the bypass. The two free functions at the
 * end let callers go from a component to its unit and from a unit to its script filter.
 */
#include "Runtime/Audio/AudioFilter.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
const char kSource[] = "Runtime/Audio/AudioFilter";
}

AudioFilter::AudioFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void AudioFilter::Init()
{
    if (m_DSP != nullptr || m_Type == AUDIOKIT_DSP_TYPE_FORCEINT)
        return;
    AudioManager* manager = GetAudioManagerIfPresent();
    AudioKit::System* system = manager != nullptr ? manager->GetAudioKitSystem() : nullptr;
    if (system == nullptr)
        return;
    if (!AUDIOKIT_CHECK(kSource, "GetAudioManager().GetAudioKitSystem()->createDSPByType(m_Type, &m_DSP)",
                        system->createDSPByType(m_Type, &m_DSP)))
    {
        // Null is what the other methods test for, and it lets a later GetOrCreateDSP try again.
        m_DSP = nullptr;
        return;
    }
    // The unit may be asked for while the component is disabled, as when a listener builds its
    // chain, so it takes its bypass from the current state.
    AUDIOKIT_CHECK(kSource, "m_DSP->setBypass(!GetEnabled())", m_DSP->setBypass(!GetEnabled()));
}

AudioKit::DSP* AudioFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

void AudioFilter::ReleaseDSP()
{
    if (m_DSP != nullptr)
        AUDIOKIT_CHECK(kSource, "m_DSP->release()", m_DSP->release());
    m_DSP = nullptr;
}

void AudioFilter::CleanupBeforeDestroy()
{
    ReleaseDSP();
    Super::CleanupBeforeDestroy();
}

void AudioFilter::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // The first of the behaviour's hooks pushes the subclass's parameters.
    Update();
}

void AudioFilter::AddToManager()
{
    if (m_DSP == nullptr)
        Init();
    // Sent before the bypass is lifted, so the unit starts working with this component's settings.
    Update();
    if (m_DSP != nullptr)
        AUDIOKIT_CHECK(kSource, "m_DSP->setBypass(false)", m_DSP->setBypass(false));
}

void AudioFilter::RemoveFromManager()
{
    // The unit is neither released nor taken out of its chain, so it keeps its place for the next
    // enable.
    if (m_DSP != nullptr)
        AUDIOKIT_CHECK(kSource, "m_DSP->setBypass(true)", m_DSP->setBypass(true));
}

AudioKit::DSP* GetComponentFilterDSP(Object* component, bool create)
{
    if (component == nullptr)
        return nullptr;
    if (component->IsDerivedFromClassID(ClassID(AudioFilter)))
        return static_cast<AudioFilter*>(component)->GetOrCreateDSP();
    if (component->IsDerivedFromClassID(ClassID(ScriptBehaviour)))
    {
        ScriptBehaviour* script = static_cast<ScriptBehaviour*>(component);
        return static_cast<AudioKit::DSP*>(create ? script->GetOrCreateAudioFilterDSP() : script->GetAudioFilterDSP());
    }
    return nullptr;
}

AudioCustomFilter* GetCustomFilterOfDSP(AudioKit::DSP* dsp)
{
    void* userData = nullptr;
    if (dsp == nullptr || dsp->getUserData(&userData) != AUDIOKIT_OK)
        return nullptr;
    // The cast relies on script filters alone setting user data on a unit. AudioFilter::Init sets
    // none, which is why a built-in unit gives null; user data of another type there would be
    // misread as a filter.
    return static_cast<AudioCustomFilter*>(userData);
}

template <class TransferFunction>
void AudioFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

VANTU_INSTANTIATE_TRANSFER(AudioFilter)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AudioFilter)
VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(AudioFilter, "AudioFilter")
