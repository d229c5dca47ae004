/*
 * Reports its game object's position, velocity and orientation to the audio manager, and puts the
 * object's filter units on the manager's effects channel group. AddToManager notes the starting
 * position, registers the listener and applies the filters; a component added later makes
 * ApplyFilters run again over the whole object. Update and FixedUpdate both lead to StepUpdate,
 * which lets one of the two do the work. A script filter has a single unit, so m_OwningListener
 * and m_PlayingSource record whether the listener or a source has it.
 */
#include "Runtime/Audio/AudioListener.h"

#include <cmath>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"

namespace
{
const char* const kSource = "Runtime/Audio/AudioListener";

// A vector shorter than 1e-5 gives zero instead of a division by almost nothing; (0, 0, 2) gives
// (0, 0, 1).
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length >= 1e-5f ? v * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
}

// Null for a listener without a game object, so callers test the result.
Transform* TransformOf(const AudioListener& listener)
{
    return listener.GetGameObject() != nullptr ? listener.GetGameObject()->GetTransform() : nullptr;
}
}  // namespace

AudioListener::AudioListener(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void AudioListener::InitializeClass()
{
    // The handler reapplies all the filters, not just the new component's, which keeps the units
    // in component order.
    RegisterMessageHandler(
        ClassID(AudioListener), kOnDidAddComponent,
        [](Object* receiver, int, MessageData&) { static_cast<AudioListener*>(receiver)->ApplyFilters(); },
        ClassID(Component));
}

void AudioListener::CleanupBeforeDestroy()
{
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->RemoveListener(this);
    // A script filter this listener held is free for the game object's source again.
    // Only a listener in the scene holds filters. A prefab's (an asset) is
    // deleted with its file's other objects in any order at shutdown, its
    // game object and siblings possibly first, so it looks at none of them.
    Vantu::GameObject* gameObject = IsPersistent() ? nullptr : GetGameObject();
    // The lookup passes false so that teardown does not make a script unit merely to give it up.
    // Filters held by another listener are left alone.
    if (gameObject != nullptr)
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            if (AudioCustomFilter* filter =
                    GetCustomFilterOfDSP(GetComponentFilterDSP(gameObject->GetComponentPtrAtIndex(i), false)))
                if (filter->m_OwningListener == this)
                    filter->m_OwningListener = nullptr;
    Super::CleanupBeforeDestroy();
}

void AudioListener::AddToManager()
{
    // Without this the first velocity would be measured from wherever the listener last was, and a
    // move made while it was disabled would count as one step's motion.
    if (Transform* transform = TransformOf(*this))
        m_LastPosition = transform->GetPosition();
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->AddListener(this);
    ApplyFilters();
}

// The filter units stay on the group and script filters stay owned by this listener;
// CleanupBeforeDestroy gives up the ownership.
void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->RemoveListener(this);
}

// Mode 1 is the fixed step, 2 the frame update, and a stored 0 means not yet decided. With 1
// stored, the call from Update does nothing and the one from FixedUpdate does the work, so
// positions are compared over one kind of step.
void AudioListener::StepUpdate(int mode)
{
    // Decided once: a rigid body added or removed later does not move the
    // update to the other step.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = GetVelocityUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == mode)
        UpdateAttributes();
}

void AudioListener::Update()
{
    StepUpdate(2);
}

void AudioListener::FixedUpdate()
{
    StepUpdate(1);
}

void AudioListener::UpdateAttributes()
{
    Transform* transform = TransformOf(*this);
    AudioManager* manager = GetAudioManagerIfPresent();
    if (transform == nullptr || manager == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    const TimeManager* time = GetTimeManagerPtr();
    // A move of 0.5 units in a step of 0.02 seconds is 0.5 * 50 = 25 units per second. Without a
    // time manager the velocity is zero.
    const Vector3f velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    const Vector3f forward = NormalizedOrZero(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    const Vector3f up = NormalizedOrZero(transform->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f)));
    const float p[3] = {position.x, position.y, position.z};
    const float v[3] = {velocity.x, velocity.y, velocity.z};
    const float u[3] = {up.x, up.y, up.z};
    const float f[3] = {forward.x, forward.y, forward.z};
    // Up goes before forward in this call; all four are plain float arrays, so the compiler would
    // not notice a swap.
    manager->SetListenerAttributes(p, v, u, f);
    // Stored last, since the velocity above needs the previous position.
    m_LastPosition = position;
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerIfPresent();
    Vantu::GameObject* gameObject = GetGameObject();
    if (manager == nullptr || gameObject == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    // The kit puts each added unit on top of the group, so adding in
    // component order makes the first component process first.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        // Passing true makes a script component's unit here if it has none yet. Components that
        // are not filters give null and are skipped.
        AudioKit::DSP* dsp = GetComponentFilterDSP(gameObject->GetComponentPtrAtIndex(i), true);
        if (dsp == nullptr)
            continue;
        if (AudioCustomFilter* filter = GetCustomFilterOfDSP(dsp))
        {
            // A source is already playing through this unit, and adding it here would take it out
            // of that source's chain. It is left there with a warning, and the remaining
            // components are still applied.
            if (filter->m_PlayingSource != nullptr)
            {
                LogMessage(kSharedScriptFilterWarning, 0, kSource, __LINE__, kLogModeWarning, GetInstanceID());
                continue;
            }
            filter->m_OwningListener = this;
        }
        // A unit may still be on the group from an earlier run. Taking it off first moves it to
        // the top instead of adding it twice, so repeated runs end in the same order.
        AUDIOKIT_CHECK(kSource, "dsp->remove()", dsp->remove());
        AUDIOKIT_CHECK(kSource, "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)",
                       manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, nullptr));
    }
}

// Releases the built-in units only; script filters let go of theirs through AudioCustomFilter. The
// components stay, and the next ApplyFilters makes new units for them.
void AudioListener::ReleaseFilterDSPs()
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Object* component = gameObject->GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFromClassID(ClassID(AudioFilter)))
            static_cast<AudioFilter*>(component)->ReleaseDSP();
    }
}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioListener, "AudioListener")
