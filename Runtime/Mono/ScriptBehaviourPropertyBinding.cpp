/*
 * Exposes a script behaviour's enabled flag to the animation module as a float property. One
 * binding object serves all behaviours, since the target comes in with each call. Both bind
 * methods turn down object reference curves, so the object reference accessors have nothing to do.
 * Registering and unregistering share a pointer to the module that holds the binding, so a
 * repeated call changes nothing.
 */
#include "Runtime/Mono/ScriptBehaviourPropertyBinding.h"

#include <cstring>

#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
const int32_t kScriptBehaviourClassID = 114;
const int32_t kScriptBehaviourBindingType = 24;
const float kEnableThreshold = 0.001f;

ScriptBehaviourPropertyBinding s_Binding;
// The module the binding was registered with; null while unregistered.
IAnimation* s_RegisteredWith = nullptr;
}  // namespace

float ScriptBehaviourPropertyBinding::GetFloatValue(Object& target) const
{
    return static_cast<ScriptBehaviour&>(target).GetEnabled() ? 1.0f : 0.0f;
}

void ScriptBehaviourPropertyBinding::SetFloatValue(Object& target, float value) const
{
    // Both comparisons are strict: 0.5 and -0.5 enable, while 0.001 itself, 0 and NaN disable.
    static_cast<ScriptBehaviour&>(target).SetEnabled(value > kEnableThreshold || value < -kEnableThreshold);
}

void ScriptBehaviourPropertyBinding::SetObjectReferenceValue(Object&, int32_t) const {}

int32_t ScriptBehaviourPropertyBinding::GetObjectReferenceValue(Object&) const
{
    return 0;
}

bool ScriptBehaviourPropertyBinding::BindAttribute(const char* attribute, bool objectReferenceCurve) const
{
    // The null test must come before strcmp, which may not be given a null pointer.
    return !objectReferenceCurve && attribute != nullptr && std::strcmp(attribute, "m_Enabled") == 0;
}

bool ScriptBehaviourPropertyBinding::BindAttributeHash(uint32_t attributeHash, bool objectReferenceCurve) const
{
    return !objectReferenceCurve && attributeHash == Kinemot::ComputeCRC32("m_Enabled");
}

int32_t ScriptBehaviourPropertyBinding::GetValueType() const
{
    return MessageIdentifier::kBoolParameter;
}

void RegisterScriptBehaviourPropertyBinding()
{
    IAnimation* animation = GetAnimationInterface();
    // A different module instance passes this test, so the binding is registered again with the
    // new one.
    if (animation == nullptr || s_RegisteredWith == animation)
        return;
    animation->RegisterAnimationBinding(kScriptBehaviourClassID, kScriptBehaviourBindingType, &s_Binding);
    s_RegisteredWith = animation;
}

void UnregisterScriptBehaviourPropertyBinding()
{
    // A module that has stopped is not called.
    if (s_RegisteredWith != nullptr && GetAnimationInterface() == s_RegisteredWith)
        s_RegisteredWith->RegisterAnimationBinding(kScriptBehaviourClassID, kScriptBehaviourBindingType, nullptr);
    s_RegisteredWith = nullptr;
}
