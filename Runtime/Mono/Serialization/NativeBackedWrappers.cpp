// The native values behind the managed wrappers that script fields store as
// native records (curves, gradients, rect offsets, GUI styles), and the
// lookup that turns a stored instance id back into a managed wrapper.

#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/Serialization/ScriptArrayMarshalling.h"

// The managed Keyframe is four floats, as the native one.
static_assert(sizeof(AnimationCurve::KeyframeType) == 4 * sizeof(float));

namespace
{
void StoreNativeValue(ScriptingObject* wrapper, void* value)
{
    std::memcpy(reinterpret_cast<uint8_t*>(wrapper) + kScriptingObjectHeaderSize, &value, sizeof(value));
}

// The wrappers keep their native values for the life of the process: a
// wrapper's finalizer runs on the collector's thread, which may not free
// engine memory the main thread is reading.
void AnimationCurve_Init(ScriptingObject* self, ScriptingArray* keys)
{
    AnimationCurve* curve = VANTU_NEW(AnimationCurve, kMemAnimation, kMemAnimation);
    if (keys != nullptr)
    {
        uint32_t count = GetScriptingArrayLengthNoCheck(keys);
        const AnimationCurve::KeyframeType* first =
            static_cast<const AnimationCurve::KeyframeType*>(ScriptingArrayElementAddress(keys, 0, sizeof(float) * 4));
        curve->Assign(first, first + count);
    }
    StoreNativeValue(self, curve);
}

void Gradient_Init(ScriptingObject* self)
{
    StoreNativeValue(self, VANTU_NEW(Gradient, kMemDefault));
}

void RectOffset_Init(ScriptingObject* self)
{
    StoreNativeValue(self, VANTU_NEW(RectOffset, kMemDefault));
}

void GUIStyle_Init(ScriptingObject* self)
{
    StoreNativeValue(self, VANTU_NEW(GUIStyle, kMemDefault));
}
}  // namespace

VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AnimationCurve::Init(VantuEngine.Keyframe[])", AnimationCurve_Init)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Gradient::Init()", Gradient_Init)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectOffset::Init()", RectOffset_Init)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::Init()", GUIStyle_Init)
