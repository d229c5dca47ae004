#pragma once

// What script behaviours need of the modules that host their hooks: the
// camera's image filters, the audio module's script filters and the immediate-
// mode GUI's per-object state. Each module registers its interface
// (SetModuleInterface) when it starts; without one the hook is skipped: no
// image filter, no audio filter, no GUI state to switch to.

class Object;

typedef void (*ScriptImageFilterCallback)(Object* behaviour, Object* source, Object* destination);

class IScriptCameraHooks
{
public:
    virtual void AddImageFilter(Object* camera, Object* behaviour, ScriptImageFilterCallback callback,
                                bool transformsToLDR, bool opaque) = 0;
    virtual void RemoveImageFilter(Object* camera, Object* behaviour, ScriptImageFilterCallback callback) = 0;

protected:
    ~IScriptCameraHooks() = default;
};

class IScriptAudioHooks
{
public:
    // The custom filter that calls OnAudioFilterRead of the behaviour.
    virtual void* CreateScriptFilter(Object* behaviour) = 0;
    virtual void DestroyScriptFilter(void* filter) = 0;
    // The filter's DSP, made on demand; GetExistingDSP gives null until then.
    virtual void* GetOrCreateDSP(void* filter) = 0;
    virtual void* GetExistingDSP(void* filter) = 0;
    virtual void SetDSPBypass(void* dsp, bool bypass) = 0;

protected:
    ~IScriptAudioHooks() = default;
};

class IScriptGUIHost
{
public:
    // The state an object keeps across its OnGUI calls (its control ids).
    virtual void* CreateObjectGUIState() = 0;
    virtual void DestroyObjectGUIState(void* state) = 0;
    // Opens an OnGUI call's pass: the clip stack starts over at its root and
    // the per-pass GUI state resets, with the object's control ids current.
    virtual void BeginObjectGUIState(void* state) = 0;
    // Closes the pass the matching begin opened; the clip stack reports an
    // unbalanced pass.
    virtual void EndObjectGUIState() = 0;
    // Closes it after OnGUI threw: the clip stack is cleared unreported.
    virtual void EndObjectGUIStateAfterException() = 0;
    // The type of the current GUI event (12: used).
    virtual int GetCurrentEventType() = 0;
    // Whether giving the pass its skin ("GUI.skin = null") would change
    // nothing now, inside a pass this host began.
    virtual bool IsPassSkinSelected() = 0;

protected:
    ~IScriptGUIHost() = default;
};

typedef void (*ScriptRenderObjectCallback)(Object* behaviour);

// The render manager's list of behaviours that get "OnRenderObject" after
// each camera. The behaviour links itself while it is in its managers and
// its script has the method; the returned link is the manager's, freed by
// the unlink (also from inside the behaviour's own call).
class IScriptRenderObjectHooks
{
public:
    virtual void* LinkRenderObjectBehaviour(Object* behaviour, ScriptRenderObjectCallback invoke) = 0;
    virtual void UnlinkRenderObjectBehaviour(void* link) = 0;

protected:
    ~IScriptRenderObjectHooks() = default;
};
