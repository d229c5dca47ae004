#pragma once

#include <cstdint>

class Camera;
struct IndexList;
struct RendererList;

// Fixed arrays of plain functions through which optional modules hook into
// engine events (level loading, start-up, shutdown, camera rendering, the end
// of culling) without the core knowing them. Registration takes the first
// empty slot; unregistration clears the slot holding the function; running an
// array calls its non-empty slots from first to last. Main thread only: the
// arrays change at start-up, module registration and shutdown.
typedef void (*GlobalCallback)();
// A camera about to render and its velocity; returns the velocity handed to
// the next callback.
struct GlobalCallbackVelocity
{
    float x, y, z;
};
typedef GlobalCallbackVelocity (*CameraVelocityCallback)(Camera& camera, GlobalCallbackVelocity velocity);
typedef void (*CameraCallback)(Camera& camera);
// Five visible-index lists and the five renderer lists they index: a camera's
// culling output, or a shadowed light's caster lists.
typedef void (*AfterCullingCallback)(const IndexList* indexLists, const RendererList* rendererLists);

enum
{
    kGlobalCallbackSlots = 22,
    kGlobalCallbackArrays = 18,
    // Arrays [0, this) take GlobalCallback; the last three take their own kinds.
    kPlainGlobalCallbackArrays = 15,

    // Level loading after "OnLevelWasLoaded" was sent.
    kAfterSingleLevelLoadCallbacks = 0,
    // Registered by animation; nothing runs it.
    kAnimationCallbacks = 1,
    // After the assets no longer referenced were unloaded.
    kAfterSceneDestroyedCallbacks = 2,
    // Level integration: before and after the loaded objects awake, and at its end.
    kBeforeLevelAwakeCallbacks = 3,
    kAfterLevelAwakeCallbacks = 4,
    kAfterLevelLiveCallbacks = 5,
    kAfterEngineNoGraphicsCallbacks = 7,
    kAfterGraphicsInitCallbacks = 8,
    kPlayerCleanupCallbacks = 11,
    // Registered by global illumination, and audio's for leaving play mode;
    // nothing in the player runs them.
    kGlobalIlluminationCallbacks = 13,
    kExitPlayModeCallbacks = 14,
    kBeforeCameraRenderCallbacks = 15,
    kCameraRenderStartCallbacks = 16,
    kAfterCullingCallbacks = 17,
};

template <typename Function>
struct GlobalCallbackArray
{
    Function slots[kGlobalCallbackSlots];
    // The full array was reported; cleared with the registry.
    bool fullReported;
};

struct GlobalCallbacks
{
    GlobalCallbackArray<GlobalCallback> plain[kPlainGlobalCallbackArrays];
    GlobalCallbackArray<CameraVelocityCallback> beforeCameraRender;
    GlobalCallbackArray<CameraCallback> cameraRenderStart;
    GlobalCallbackArray<AfterCullingCallback> afterCulling;
};

// The process's registry, zero-filled before anything runs.
GlobalCallbacks& GetGlobalCallbacks();
// Empties every array (start-up).
void ClearGlobalCallbacks();

// A full array drops the registration: false, and the first drop per array
// is logged as an error. A null function or an array out of range is
// refused. A function may be registered more than once; unregistration
// clears its first slot.
bool RegisterGlobalCallback(int array, GlobalCallback callback);
bool UnregisterGlobalCallback(int array, GlobalCallback callback);
// Slots of a plain array; null for an array out of range or of another kind.
GlobalCallback* GetGlobalCallbackArray(int array);
void RunGlobalCallbacks(int array);

bool RegisterBeforeCameraRenderCallback(CameraVelocityCallback callback);
bool UnregisterBeforeCameraRenderCallback(CameraVelocityCallback callback);
// The velocity the last callback returned (the given one with none).
GlobalCallbackVelocity RunBeforeCameraRenderCallbacks(Camera& camera, GlobalCallbackVelocity velocity);

bool RegisterCameraRenderStartCallback(CameraCallback callback);
bool UnregisterCameraRenderStartCallback(CameraCallback callback);
void RunCameraRenderStartCallbacks(Camera& camera);

bool RegisterAfterCullingCallback(AfterCullingCallback callback);
bool UnregisterAfterCullingCallback(AfterCullingCallback callback);
void RunAfterCullingCallbacks(const IndexList* indexLists, const RendererList* rendererLists);
