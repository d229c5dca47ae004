#pragma once

#include <cstdint>

#include "Runtime/Startup/IAnimation.h"

class Object;

// Pointer curves "m_Materials.Array.data[N]" swap the material in slot N.
class RendererAnimationBinding final : public IAnimationBinding
{
public:
    static constexpr int32_t kCustomType = 21;
    static constexpr int32_t kMaterialClassID = 21;

    // The slot index of a pointer curve's attribute; false for float curves,
    // other names and slot -1.
    bool ParseCurveAttribute(const char* attribute, bool pointerCurve, uint32_t& slot) const;
    int32_t BindCurveToTarget(Object& target, uint32_t attribute, uint32_t& bound) const;
    // 0 / nothing for a slot outside the material list.
    int32_t ReadReferenceValue(Object& target, uint32_t slot) const;
    void WriteReferenceValue(Object& target, uint32_t slot, int32_t instanceID) const;

    // The animation module's unbound form names no slot: nothing binds.
    float GetFloatValue(Object&) const override { return 0.0f; }
    void SetFloatValue(Object&, float) const override {}
    void SetObjectReferenceValue(Object&, int32_t) const override {}
    int32_t GetObjectReferenceValue(Object&) const override { return 0; }
    bool BindAttribute(const char* attribute, bool objectReferenceCurve) const override;
    int32_t GetValueType() const override { return kMaterialClassID; }
};

// Float curves "material.<name>", "material.<name>.<r|g|b|a>" and
// "material.<name>.<x|y|z|w>" drive the renderer's own property block, never
// its shared materials. The attribute packs the property code (bits 0-27),
// the component (28-29) and the kind (30-31: 0 vector, 1 colour, 2 float).
class RendererMaterialAnimationBinding final : public IAnimationBinding
{
public:
    static constexpr int32_t kCustomType = 22;
    static constexpr int32_t kFloatValueType = 100002;
    enum
    {
        kKindVector = 0,
        kKindColor = 1,
        kKindFloat = 2,
    };

    bool ParseCurveAttribute(const char* attribute, bool pointerCurve, uint32_t& packed) const;
    // The code becomes the low 28 bits of the property id (all ones for a
    // name no shader declared yet).
    int32_t BindCurveToTarget(Object& target, uint32_t attribute, uint32_t& bound) const;
    // The block first, then the first material with the property; 0 without.
    float ReadFloatValue(Object& target, uint32_t bound) const;
    // Colours are written in gamma space and stored linear in linear
    // projects; a blue emission component refreshes the realtime GI.
    void WriteFloatValue(Object& target, uint32_t bound, float value) const;

    float GetFloatValue(Object&) const override { return 0.0f; }
    void SetFloatValue(Object&, float) const override {}
    void SetObjectReferenceValue(Object&, int32_t) const override {}
    int32_t GetObjectReferenceValue(Object&) const override { return 0; }
    bool BindAttribute(const char* attribute, bool objectReferenceCurve) const override;
    int32_t GetValueType() const override { return kFloatValueType; }
};

// Registers both with the animation module when it is present (once each);
// the release takes them back.
void RegisterRendererAnimationBindings();
void ReleaseRendererAnimationBindings();

// Pointer curves "m_Sprite" swap a sprite renderer's sprite.
class SpriteRendererAnimationBinding final : public IAnimationBinding
{
public:
    static constexpr int32_t kCustomType = 23;
    static constexpr int32_t kSpriteClassID = 213;

    // Only a pointer curve named exactly "m_Sprite"; its attribute is 0.
    bool ParseCurveAttribute(const char* attribute, bool pointerCurve, uint32_t& packed) const;
    int32_t BindCurveToTarget(Object& target, uint32_t attribute, uint32_t& bound) const;
    // 0 / nothing for a target that is no sprite renderer.
    int32_t ReadReferenceValue(Object& target, uint32_t attribute) const;
    void WriteReferenceValue(Object& target, uint32_t attribute, int32_t instanceID) const;

    float GetFloatValue(Object&) const override { return 0.0f; }
    void SetFloatValue(Object&, float) const override {}
    void SetObjectReferenceValue(Object& target, int32_t instanceID) const override
    {
        WriteReferenceValue(target, 0, instanceID);
    }
    int32_t GetObjectReferenceValue(Object& target) const override { return ReadReferenceValue(target, 0); }
    bool BindAttribute(const char* attribute, bool objectReferenceCurve) const override;
    int32_t GetValueType() const override { return kSpriteClassID; }
};

// Registered by the sprite renderer's class set-up, the same way.
void RegisterSpriteRendererAnimationBinding();
void ReleaseSpriteRendererAnimationBinding();
