#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Startup/IAnimation.h"

class Object;

// Animation curves named "blendShape." and a channel name drive the weight of
// that blend-shape channel on a skinned mesh renderer. The curve's attribute
// is the CRC-32 of the channel name; once bound to a renderer it is the
// channel's index. Stateless.
class BlendshapePropertyBinding final : public IAnimationBinding
{
public:
    static constexpr int32_t kCustomType = 20;
    static constexpr int32_t kFloatValueType = 100002;

    // The bound forms: a renderer and a channel index.
    float ReadFloatValue(Object& target, uint32_t index) const;
    void WriteFloatValue(Object& target, uint32_t index, float value) const;
    // False for pointer curves and names without the "blendShape." prefix.
    bool ParseCurveAttribute(const char* attribute, bool pointerCurve, uint32_t& hash) const;
    // 100002 with the first channel of that name hash; -1 without mesh or
    // channel.
    int32_t BindCurveToTarget(Object& target, uint32_t hash, uint32_t& boundIndex) const;
    std::string AttributeFromPropertyPath(Object& target, const char* path) const;
    std::string PropertyPathFromAttribute(uint32_t boundIndex) const;

    // The animation module's unbound form: a name hash alone names no
    // channel of a particular mesh, so these curves bind only through the
    // forms above.
    float GetFloatValue(Object& target) const override;
    void SetFloatValue(Object& target, float value) const override;
    void SetObjectReferenceValue(Object& target, int32_t instanceID) const override;
    int32_t GetObjectReferenceValue(Object& target) const override;
    bool BindAttribute(const char* attribute, bool objectReferenceCurve) const override;
    int32_t GetValueType() const override { return kFloatValueType; }
};

// Registers the binding for class 137 with the animation module when that is
// present (once); ReleaseBlendShapeBinding takes it back.
void RegisterBlendShapeBinding();
void ReleaseBlendShapeBinding();
BlendshapePropertyBinding* GetBlendShapeBinding();
