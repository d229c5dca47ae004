/*
 * Stores plain function pointers in fixed arrays of one static registry and calls them when the
 * engine asks for an array to be run. Fifteen arrays share one signature and are reached by number
 * through GetPlainArray, which checks the range; the three with their own signatures have named
 * functions instead. Both kinds register and unregister through the same two slot templates, and
 * the run functions skip the holes that unregistration leaves.
 */
#include "Runtime/Modules/GlobalCallbacks.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Constant-initialised: modules register from their class set-up, which may
// run before anything else touched the registry.
GlobalCallbacks g_GlobalCallbacks;

template <typename Function>
bool StoreInFirstEmptySlot(GlobalCallbackArray<Function>& array, Function callback, int index)
{
    if (callback == nullptr)
        return false;
    // Slots are never compacted, so run order can differ from registration order: with A, B, C
    // stored, clearing B and then adding D gives A, D, C.
    for (Function& slot : array.slots)
    {
        if (slot == nullptr)
        {
            slot = callback;
            return true;
        }
    }
    // A module whose hook is dropped silently never runs and nobody knows
    // why: say so, once, rather than flood the log on every re-registration.
    if (!array.fullReported)
    {
        array.fullReported = true;
        ErrorString(Format("Global callback array %d is full: the callback was not registered", index));
    }
    return false;
}

template <typename Function>
bool ClearSlotOf(GlobalCallbackArray<Function>& array, Function callback)
{
    // Without this check a null callback would match the first empty slot and count as removed.
    if (callback == nullptr)
        return false;
    for (Function& slot : array.slots)
    {
        if (slot == callback)
        {
            slot = nullptr;
            return true;
        }
    }
    return false;
}

GlobalCallbackArray<GlobalCallback>* GetPlainArray(int array)
{
    // Indices 0 to 14 pass; 15, whose callbacks have another type, gives null just as -1 does.
    return array >= 0 && array < kPlainGlobalCallbackArrays ? &g_GlobalCallbacks.plain[array] : nullptr;
}
}  // namespace

GlobalCallbacks& GetGlobalCallbacks()
{
    return g_GlobalCallbacks;
}

void ClearGlobalCallbacks()
{
    // Null slots also bring back the state in which a full array is reported again, since
    // fullReported is zeroed with them.
    std::memset(static_cast<void*>(&g_GlobalCallbacks), 0, sizeof(g_GlobalCallbacks));
}

bool RegisterGlobalCallback(int array, GlobalCallback callback)
{
    GlobalCallbackArray<GlobalCallback>* slots = GetPlainArray(array);
    return slots != nullptr && StoreInFirstEmptySlot(*slots, callback, array);
}

bool UnregisterGlobalCallback(int array, GlobalCallback callback)
{
    GlobalCallbackArray<GlobalCallback>* slots = GetPlainArray(array);
    return slots != nullptr && ClearSlotOf(*slots, callback);
}

GlobalCallback* GetGlobalCallbackArray(int array)
{
    GlobalCallbackArray<GlobalCallback>* slots = GetPlainArray(array);
    return slots != nullptr ? slots->slots : nullptr;
}

void RunGlobalCallbacks(int array)
{
    GlobalCallbackArray<GlobalCallback>* slots = GetPlainArray(array);
    if (slots == nullptr)
        return;
    // Index, not a copy: a callback may clear a later slot, which then must not run.
    for (int slot = 0; slot < kGlobalCallbackSlots; ++slot)
        if (GlobalCallback callback = slots->slots[slot])
            callback();
}

bool RegisterBeforeCameraRenderCallback(CameraVelocityCallback callback)
{
    // The index only serves the error text; the array is picked by the member.
    return StoreInFirstEmptySlot(g_GlobalCallbacks.beforeCameraRender, callback, kBeforeCameraRenderCallbacks);
}

bool UnregisterBeforeCameraRenderCallback(CameraVelocityCallback callback)
{
    return ClearSlotOf(g_GlobalCallbacks.beforeCameraRender, callback);
}

GlobalCallbackVelocity RunBeforeCameraRenderCallbacks(Camera& camera, GlobalCallbackVelocity velocity)
{
    // The velocity is chained, so slot order matters: if slot 0 adds 1 to x and slot 1 doubles it,
    // 3 comes out as 8; the other way round it is 7.
    for (int slot = 0; slot < kGlobalCallbackSlots; ++slot)
        if (CameraVelocityCallback callback = g_GlobalCallbacks.beforeCameraRender.slots[slot])
            velocity = callback(camera, velocity);
    return velocity;
}

bool RegisterCameraRenderStartCallback(CameraCallback callback)
{
    return StoreInFirstEmptySlot(g_GlobalCallbacks.cameraRenderStart, callback, kCameraRenderStartCallbacks);
}

bool UnregisterCameraRenderStartCallback(CameraCallback callback)
{
    return ClearSlotOf(g_GlobalCallbacks.cameraRenderStart, callback);
}

void RunCameraRenderStartCallbacks(Camera& camera)
{
    for (int slot = 0; slot < kGlobalCallbackSlots; ++slot)
        if (CameraCallback callback = g_GlobalCallbacks.cameraRenderStart.slots[slot])
            callback(camera);
}

bool RegisterAfterCullingCallback(AfterCullingCallback callback)
{
    return StoreInFirstEmptySlot(g_GlobalCallbacks.afterCulling, callback, kAfterCullingCallbacks);
}

bool UnregisterAfterCullingCallback(AfterCullingCallback callback)
{
    return ClearSlotOf(g_GlobalCallbacks.afterCulling, callback);
}

void RunAfterCullingCallbacks(const IndexList* indexLists, const RendererList* rendererLists)
{
    // Slots are read as the loop reaches them, so a callback registered during the run is called
    // in this pass only if it lands in a later slot.
    for (int slot = 0; slot < kGlobalCallbackSlots; ++slot)
        if (AfterCullingCallback callback = g_GlobalCallbacks.afterCulling.slots[slot])
            callback(indexLists, rendererLists);
}
