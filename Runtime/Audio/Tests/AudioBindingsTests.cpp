/*
 * Checks the native side of the audio script calls: that they can be found by managed name, and
 * how two of them treat unusable arguments. The tests register the calls, look them up as untyped
 * pointers and call them directly, with no script code involved.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Testing/ConsoleCapture.h"

// The registration functions are declared by hand, so a renamed binding shows up as a link error
// here.
void RegisterBindingInternalCall_AudioClip_get_length();
void RegisterBindingInternalCall_AudioSource_set_volume();
void RegisterBindingInternalCall_AudioSource_get_pitch();
void RegisterBindingInternalCall_AudioSource_set_pitch();
void RegisterBindingInternalCall_AudioSource_set_clip();
void RegisterBindingInternalCall_AudioSource_Play();
void RegisterBindingInternalCall_AudioSource_PlayOneShot();
void RegisterBindingInternalCall_AudioSource_set_loop();

namespace
{
// Only the audio calls: other tests install stand-ins for other names.
void RegisterAudioCalls()
{
    RegisterBindingInternalCall_AudioClip_get_length();
    RegisterBindingInternalCall_AudioSource_set_volume();
    RegisterBindingInternalCall_AudioSource_get_pitch();
    RegisterBindingInternalCall_AudioSource_set_pitch();
    RegisterBindingInternalCall_AudioSource_set_clip();
    RegisterBindingInternalCall_AudioSource_Play();
    RegisterBindingInternalCall_AudioSource_PlayOneShot();
    RegisterBindingInternalCall_AudioSource_set_loop();
}
}  // namespace

TEST(AudioBindings, EveryCallIsRegisteredUnderItsManagedName)
{
    RegisterAudioCalls();
    // The names are spelled out because scripts bind by this exact text. EXPECT lets one run
    // report all the missing names.
    for (const char* name : {"VantuEngine.AudioClip::get_length", "VantuEngine.AudioSource::set_volume",
                             "VantuEngine.AudioSource::get_pitch", "VantuEngine.AudioSource::set_pitch",
                             "VantuEngine.AudioSource::set_clip", "VantuEngine.AudioSource::Play",
                             "VantuEngine.AudioSource::PlayOneShot", "VantuEngine.AudioSource::set_loop"})
        EXPECT_NE(nullptr, FindInternalCall(name)) << name;
}

TEST(AudioBindings, UnusablePitchesFromScriptOnlyWarnAndAMissingOneShotClipIsIgnored)
{
    RegisterAudioCalls();
    // The lookup returns an untyped pointer, so these signatures must match the native functions:
    // the source object first, then the arguments. The compiler cannot check that.
    typedef void (*SetPitch)(ScriptingObject*, float);
    typedef void (*PlayOneShot)(ScriptingObject*, ScriptingObject*, float);
    SetPitch setPitch =
        reinterpret_cast<SetPitch>(const_cast<void*>(FindInternalCall("VantuEngine.AudioSource::set_pitch")));
    PlayOneShot playOneShot =
        reinterpret_cast<PlayOneShot>(const_cast<void*>(FindInternalCall("VantuEngine.AudioSource::PlayOneShot")));
    // Asserted, because the pointers are called below and a null one would crash the test run.
    ASSERT_NE(nullptr, setPitch);
    ASSERT_NE(nullptr, playOneShot);
    struct Case
    {
        float pitch;
        const char* warning;
    } cases[] = {
        {std::numeric_limits<float>::infinity(), "Attempt to set pitch to infinite value from script ignored!"},
        {-std::numeric_limits<float>::infinity(), "Attempt to set pitch to infinite value from script ignored!"},
        {std::numeric_limits<float>::quiet_NaN(), "Attempt to set pitch to NaN value from script ignored!"},
    };
    // Both infinities expect the same text, so each case has its own capture; with a shared one
    // the second would pass on the first one's warning.
    for (const Case& c : cases)
    {
        // A null source is not looked at: the refusal comes first and raises nothing.
        ConsoleCapture console;
        setPitch(nullptr, c.pitch);
        EXPECT_NE(std::string::npos, console.Text().find(c.warning)) << console.Text();
    }
    ConsoleCapture console;
    // With source and clip both null, the call must return before it touches either.
    playOneShot(nullptr, nullptr, 1.0f);
    EXPECT_EQ("", console.Text());
}
