#pragma once

class Object;

// The DSP unit the mixer runs for a script component's OnAudioFilterRead;
// a bypassed one passes the signal through untouched.
struct ScriptFilterDSP
{
    bool bypass = false;
};

// The custom filter of one script component, with its DSP once asked for.
struct ScriptAudioFilter
{
    Object* behaviour = nullptr;
    ScriptFilterDSP* dsp = nullptr;
};

// Script components reach their filters through the audio module's hooks,
// published while the audio manager's class is initialised.
void RegisterScriptAudioHooks();
void UnregisterScriptAudioHooks();
