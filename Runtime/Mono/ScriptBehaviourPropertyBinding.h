#pragma once

#include "Runtime/Startup/IAnimation.h"

// The custom binding through which animation curves drive a script
// behaviour's m_Enabled: class 114, binding type 24. Any value whose
// magnitude exceeds 0.001 enables the behaviour; the flag reads back as 1 or 0.
class ScriptBehaviourPropertyBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(Object& target) const override;
    void SetFloatValue(Object& target, float value) const override;
    void SetObjectReferenceValue(Object& target, int32_t instanceID) const override;
    int32_t GetObjectReferenceValue(Object& target) const override;
    bool BindAttribute(const char* attribute, bool objectReferenceCurve) const override;
    bool BindAttributeHash(uint32_t attributeHash, bool objectReferenceCurve) const override;
    int32_t GetValueType() const override;
};

// Registers the binding with the animation module when that is present and
// the binding is not registered yet. Called at class initialisation and again
// when the script runtime starts: the engine starts its modules after it has
// initialised the classes.
void RegisterScriptBehaviourPropertyBinding();
// Takes the registration back (nothing when it was not made).
void UnregisterScriptBehaviourPropertyBinding();
