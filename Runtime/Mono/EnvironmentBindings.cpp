// The internal calls behind the scripting API's clock, random numbers and
// layer names.

#include <cmath>

#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Rand.h"
#include "Runtime/Managers/TagManager.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

namespace
{
// Before the managers load, and after they go, the clock reads zero and no
// layer has a name.
const TimeManager* GetTimeManagerIfLoaded()
{
    return static_cast<const TimeManager*>(GetManagerFromTable(kTimeManagerSlot));
}

TagManager* GetTagManagerIfLoaded()
{
    return static_cast<TagManager*>(GetManagerFromTable(kTagManagerSlot));
}
}  // namespace

static float Time_get_time()
{
    const TimeManager* time = GetTimeManagerIfLoaded();
    return time != nullptr ? (float)time->GetCurTime() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Time::get_time", Time_get_time)

static float Time_get_deltaTime()
{
    const TimeManager* time = GetTimeManagerIfLoaded();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Time::get_deltaTime", Time_get_deltaTime)

static float Time_get_unscaledTime()
{
    const TimeManager* time = GetTimeManagerIfLoaded();
    return time != nullptr ? (float)time->GetUnscaledTime() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Time::get_unscaledTime", Time_get_unscaledTime)

static float Time_get_unscaledDeltaTime()
{
    const TimeManager* time = GetTimeManagerIfLoaded();
    return time != nullptr ? (float)time->GetUnscaledDeltaTime() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Time::get_unscaledDeltaTime", Time_get_unscaledDeltaTime)

static float Time_get_fixedDeltaTime()
{
    const TimeManager* time = GetTimeManagerIfLoaded();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Time::get_fixedDeltaTime", Time_get_fixedDeltaTime)

static float Time_get_timeScale()
{
    const TimeManager* time = GetTimeManagerIfLoaded();
    return time != nullptr ? time->GetTimeScale() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Time::get_timeScale", Time_get_timeScale)

// A negative or non-finite scale would run the clock backwards or poison it:
// such values are refused and the scale stays as it was.
static void Time_set_timeScale(float scale)
{
    TimeManager* time = static_cast<TimeManager*>(GetManagerFromTable(kTimeManagerSlot));
    if (time != nullptr && std::isfinite(scale) && scale >= 0.0f)
        time->SetTimeScale(scale);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Time::set_timeScale", Time_set_timeScale)

static float Time_get_realtimeSinceStartup()
{
    const TimeManager* time = GetTimeManagerIfLoaded();
    return time != nullptr ? (float)time->GetRealtimeSinceStartup() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Time::get_realtimeSinceStartup", Time_get_realtimeSinceStartup)

// The largest draw maps to exactly 1, so both bounds can come back.
static float Random_Range(float min, float max)
{
    float f = (float)(GetGlobalRandom().Get() & 0x7FFFFFu) * 1.192093e-7f;
    return f * min + (1.0f - f) * max;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Random::Range", Random_Range)

// Unsigned spans so that the widest ranges still draw evenly.
static int Random_RandomRangeInt(int min, int max)
{
    if (min < max)
    {
        uint32_t span = (uint32_t)max - (uint32_t)min;
        return (int)((uint32_t)min + GetGlobalRandom().Get() % span);
    }
    if (min > max)
    {
        uint32_t span = (uint32_t)min - (uint32_t)max;
        return (int)((uint32_t)min - GetGlobalRandom().Get() % span);
    }
    return min;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Random::RandomRangeInt", Random_RandomRangeInt)

// Out-of-range layers, negative ones too, are reported by the tag manager and
// give the empty text.
static ScriptingString* LayerMask_LayerToName(int32_t layer)
{
    TagManager* tags = GetTagManagerIfLoaded();
    if (tags == nullptr)
        return ScriptingStringNew("");
    const std::string& name = tags->LayerToString((unsigned)layer);
    return ScriptingStringNewLength(name.data(), name.size());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.LayerMask::LayerToName", LayerMask_LayerToName)

static int32_t LayerMask_NameToLayer(ScriptingStringRef layerName)
{
    TagManager* tags = GetTagManagerIfLoaded();
    return tags != nullptr ? tags->StringToLayer(layerName.ToUTF8()) : -1;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.LayerMask::NameToLayer", LayerMask_NameToLayer)
