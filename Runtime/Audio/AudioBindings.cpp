// The internal calls behind the scripting API's audio clip and audio source.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

namespace
{
const char* const kSource = "Runtime/Audio/AudioBindings";

// The object a warning is told against: the source, or none for a wrapper
// without a native object.
int InstanceIDOf(ScriptingObject* self)
{
    // The result may be null, which is why callers can pass a wrapper before they know whether it
    // has a native object. Id 0 then stands for no object.
    Object* object = GetCachedPtrFromScriptingWrapper(self);
    return object != nullptr ? object->GetInstanceID() : 0;
}
}  // namespace

static float AudioClip_get_length(ScriptingObject* self)
{
    AudioClip* clip = ScriptingReceiver<AudioClip>(self);
    return clip != nullptr ? clip->GetLength() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AudioClip::get_length", AudioClip_get_length)

static void AudioSource_set_volume(ScriptingObject* self, float value)
{
    if (AudioSource* source = ScriptingReceiver<AudioSource>(self))
        source->SetVolume(value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AudioSource::set_volume", AudioSource_set_volume)

static float AudioSource_get_pitch(ScriptingObject* self)
{
    AudioSource* source = ScriptingReceiver<AudioSource>(self);
    return source != nullptr ? source->GetPitch() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AudioSource::get_pitch", AudioSource_get_pitch)

static void AudioSource_set_pitch(ScriptingObject* self, float value)
{
    // The float's bits are copied into an integer, as reading them through a cast pointer would
    // break the aliasing rules.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // An exponent with all eight bits set means infinity or NaN. 1.0f is 0x3f800000 and passes;
    // positive infinity is 0x7f800000 and is refused, as is a negative one, because the mask
    // leaves out the sign.
    if ((bits & 0x7f800000u) == 0x7f800000u)
    {
        // Refused with a warning only: a script computing a bad pitch keeps running.
        LogMessage(std::isnan(value) ? "Attempt to set pitch to NaN value from script ignored!"
                                     : "Attempt to set pitch to infinite value from script ignored!",
                   0, kSource, __LINE__, kLogModeWarning, InstanceIDOf(self));
        // Returns before the source is looked up, so the source keeps its former pitch.
        return;
    }
    if (AudioSource* source = ScriptingReceiver<AudioSource>(self))
        source->SetPitch(value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AudioSource::set_pitch", AudioSource_set_pitch)

static void AudioSource_set_clip(ScriptingObject* self, ScriptingObject* clip)
{
    // The clip argument is optional: the helper's result goes on without a null test, while
    // PlayOneShot stops on null.
    if (AudioSource* source = ScriptingReceiver<AudioSource>(self))
        source->SetAudioClip(ScriptingOptionalArgument<AudioClip>(clip));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AudioSource::set_clip", AudioSource_set_clip)

static void AudioSource_Play(ScriptingObject* self, uint64_t delay)
{
    // The warning comes before the lookup, so a call on a wrapper without a source is reported
    // too, with id 0.
    if (delay != 0)
        LogMessage("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", 0,
                   kSource, __LINE__, kLogModeWarning, InstanceIDOf(self));
    AudioSource* source = ScriptingReceiver<AudioSource>(self);
    if (source == nullptr)
        return;
    // Samples were always counted at 44.1 kHz whatever the output rate; the
    // sign makes the delay count from the current audio clock.
    source->Play(double(delay) * (-1.0 / 44100.0));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AudioSource::Play", AudioSource_Play)

static void AudioSource_PlayOneShot(ScriptingObject* self, ScriptingObject* clip, float volumeScale)
{
    // The clip is resolved first: without one there is nothing to play, and the source is not
    // looked up.
    AudioClip* native = ScriptingOptionalArgument<AudioClip>(clip);
    if (native == nullptr)
        return;
    if (AudioSource* source = ScriptingReceiver<AudioSource>(self))
        source->PlayOneShot(*native, volumeScale);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AudioSource::PlayOneShot", AudioSource_PlayOneShot)

static void AudioSource_set_loop(ScriptingObject* self, uint8_t value)
{
    // The flag arrives as a byte, and any value but 0 counts as true.
    if (AudioSource* source = ScriptingReceiver<AudioSource>(self))
        source->SetLoop(value != 0);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AudioSource::set_loop", AudioSource_set_loop)
