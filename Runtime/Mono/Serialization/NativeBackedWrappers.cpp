// The native values behind the managed wrappers that script fields store as
// native records (curves, gradients, rect offsets, GUI styles): made by the
// wrappers' constructors, handed back by their finalisers, freed on the main
// thread.

#include "Runtime/Mono/Serialization/NativeBackedWrappers.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/ScriptArrayMarshalling.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadUtility.h"

// The managed Keyframe is four floats, as the native one.
static_assert(sizeof(AnimationCurve::KeyframeType) == 4 * sizeof(float));

namespace
{
enum WrapperValueType : uint8_t
{
    kWrapperCurve,
    kWrapperGradient,
    kWrapperRectOffset,
    kWrapperStyle,
    // A value of a higher area, freed by the function it was stored with.
    kWrapperOther,
};

struct HeldValue
{
    WrapperValueType type;
    MemLabelIdentifier label;
    ScriptWrapperValueFree free = nullptr;
};

struct ReleasedValue
{
    void* value;
    HeldValue held;
};

typedef std::unordered_map<void*, HeldValue, std::hash<void*>, std::equal_to<void*>,
                           stl_allocator<std::pair<void* const, HeldValue>, kMemScriptManager>>
    HeldValues;

// Every value a wrapper holds, and those whose wrappers were collected. A
// finaliser only releases a value found here, so a wrapper finalised after
// the runtime stopped (its values already freed) releases nothing twice.
struct WrapperValueRegistry
{
    Mutex mutex;
    HeldValues held;
    dynamic_array<ReleasedValue> released{kMemScriptManager};
    volatile int32_t releasedCount = 0;
};

WrapperValueRegistry& Registry()
{
    // Never destroyed: the runtime's finaliser thread may still release a
    // value while the process's static destructors run.
    static WrapperValueRegistry* s_Registry = VANTU_NEW(WrapperValueRegistry, kMemScriptManager);
    return *s_Registry;
}

volatile MemLabelIdentifier s_ValueLabel = -1;

MemLabelIdentifier ValueLabel(MemLabelIdentifier ownLabel)
{
    MemLabelIdentifier label = AtomicLoad<kAtomicRelaxed>(&s_ValueLabel);
    return label >= 0 ? label : ownLabel;
}

void FreeValue(const ReleasedValue& value)
{
    switch (value.held.type)
    {
        case kWrapperCurve:
            VANTU_DELETE(static_cast<AnimationCurve*>(value.value), value.held.label);
            break;
        case kWrapperGradient:
            VANTU_DELETE(static_cast<Gradient*>(value.value), value.held.label);
            break;
        case kWrapperRectOffset:
            VANTU_DELETE(static_cast<RectOffset*>(value.value), value.held.label);
            break;
        case kWrapperStyle:
            VANTU_DELETE(static_cast<GUIStyle*>(value.value), value.held.label);
            break;
        case kWrapperOther:
            value.held.free(value.value);
            break;
    }
}

void FreeValues(const dynamic_array<ReleasedValue>& values)
{
    for (const ReleasedValue& value : values)
        FreeValue(value);
}

void StoreNativeValue(ScriptingObject* wrapper, void* value, WrapperValueType type, MemLabelIdentifier label,
                      ScriptWrapperValueFree free = nullptr)
{
    {
        WrapperValueRegistry& registry = Registry();
        ScopedMutexLock lock(registry.mutex);
        registry.held[value] = HeldValue{type, label, free};
    }
    std::memcpy(reinterpret_cast<uint8_t*>(wrapper) + kScriptingObjectHeaderSize, &value, sizeof(value));
}

void AnimationCurve_Init(ScriptingObject* self, ScriptingArray* keys)
{
    MemLabelIdentifier label = ValueLabel(kMemAnimation);
    AnimationCurve* curve = VANTU_NEW(AnimationCurve, label, label);
    if (keys != nullptr)
    {
        uint32_t count = GetScriptingArrayLengthNoCheck(keys);
        const AnimationCurve::KeyframeType* first =
            static_cast<const AnimationCurve::KeyframeType*>(ScriptingArrayElementAddress(keys, 0, sizeof(float) * 4));
        // Scripts may give the keys in any order; the curve needs them by time.
        std::vector<AnimationCurve::KeyframeType> sorted(first, first + count);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const AnimationCurve::KeyframeType& a, const AnimationCurve::KeyframeType& b)
                         { return a.time < b.time; });
        curve->Assign(sorted.data(), sorted.data() + sorted.size());
    }
    StoreNativeValue(self, curve, kWrapperCurve, label);
}

void Gradient_Init(ScriptingObject* self)
{
    MemLabelIdentifier label = ValueLabel(kMemDefault);
    StoreNativeValue(self, VANTU_NEW(Gradient, label), kWrapperGradient, label);
}

void RectOffset_Init(ScriptingObject* self)
{
    MemLabelIdentifier label = ValueLabel(kMemDefault);
    StoreNativeValue(self, VANTU_NEW(RectOffset, label), kWrapperRectOffset, label);
}

void GUIStyle_Init(ScriptingObject* self)
{
    MemLabelIdentifier label = ValueLabel(kMemDefault);
    StoreNativeValue(self, VANTU_NEW(GUIStyle, label), kWrapperStyle, label);
}

// What every wrapper type's finaliser calls, on the runtime's finaliser
// thread; freeNow frees on the calling thread instead of handing over.
void ReleaseNativeValue(ScriptingObject* self, bool freeNow = false)
{
    void* value = GetWrapperNativeValue<void>(self);
    if (value == nullptr)
        return;
    void* none = nullptr;
    std::memcpy(reinterpret_cast<uint8_t*>(self) + kScriptingObjectHeaderSize, &none, sizeof(none));
    WrapperValueRegistry& registry = Registry();
    ReleasedValue released{value, {}};
    {
        ScopedMutexLock lock(registry.mutex);
        auto found = registry.held.find(value);
        if (found == registry.held.end())
            return;
        released.held = found->second;
        registry.held.erase(found);
        if (!freeNow)
        {
            registry.released.push_back(released);
            AtomicStore<kAtomicRelease>(&registry.releasedCount, (int32_t)registry.released.size());
            return;
        }
    }
    FreeValue(released);
}
void AnimationCurve_Cleanup(ScriptingObject* self)
{
    ReleaseNativeValue(self);
}
void Gradient_Cleanup(ScriptingObject* self)
{
    ReleaseNativeValue(self);
}
void RectOffset_Cleanup(ScriptingObject* self)
{
    ReleaseNativeValue(self);
}
void GUIStyle_Cleanup(ScriptingObject* self)
{
    ReleaseNativeValue(self);
}
}  // namespace

void StoreScriptWrapperValue(ScriptingObject* wrapper, void* value, ScriptWrapperValueFree free)
{
    StoreNativeValue(wrapper, value, kWrapperOther, kMemDefault, free);
}

void ReleaseScriptWrapperValue(ScriptingObject* wrapper)
{
    // On the main thread nothing else can be reading it: freed at once.
    ReleaseNativeValue(wrapper, IsMainThread());
}

void* GetScriptWrapperValue(ScriptingObject* wrapper)
{
    return wrapper != nullptr ? GetWrapperNativeValue<void>(wrapper) : nullptr;
}

void ProcessReleasedScriptWrapperValues()
{
    WrapperValueRegistry& registry = Registry();
    if (AtomicLoad<kAtomicAcquire>(&registry.releasedCount) == 0)
        return;
    dynamic_array<ReleasedValue> released(kMemScriptManager);
    {
        ScopedMutexLock lock(registry.mutex);
        released.swap(registry.released);
        AtomicStore<kAtomicRelease>(&registry.releasedCount, 0);
    }
    // Freed outside the lock: a GUI style's free may take a while, and the
    // finaliser thread should not wait on it.
    FreeValues(released);
}

void FreeAllScriptWrapperValues()
{
    WrapperValueRegistry& registry = Registry();
    dynamic_array<ReleasedValue> values(kMemScriptManager);
    {
        ScopedMutexLock lock(registry.mutex);
        values.swap(registry.released);
        AtomicStore<kAtomicRelease>(&registry.releasedCount, 0);
        for (const auto& held : registry.held)
            values.push_back(ReleasedValue{held.first, held.second});
        registry.held.clear();
    }
    FreeValues(values);
}

void SetScriptWrapperValueLabel(MemLabelIdentifier label)
{
    AtomicStore<kAtomicRelaxed>(&s_ValueLabel, label);
}

float AnimationCurve_Evaluate(ScriptingObject* self, float time)
{
    AnimationCurve* curve = nullptr;
    if (self != nullptr)
        std::memcpy(&curve, reinterpret_cast<uint8_t*>(self) + kScriptingObjectHeaderSize, sizeof(curve));
    if (curve == nullptr)
    {
        RaiseNullReferenceExceptionFormat("GetRef");
        return 0.0f;
    }
    return curve->GetKeyCount() == 0 ? 0.0f : curve->Evaluate(time);
}

VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AnimationCurve::Init(VantuEngine.Keyframe[])", AnimationCurve_Init)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AnimationCurve::Evaluate", AnimationCurve_Evaluate)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Gradient::Init()", Gradient_Init)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectOffset::Init()", RectOffset_Init)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::Init()", GUIStyle_Init)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AnimationCurve::Cleanup", AnimationCurve_Cleanup)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Gradient::Cleanup", Gradient_Cleanup)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectOffset::Cleanup", RectOffset_Cleanup)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::Cleanup", GUIStyle_Cleanup)
