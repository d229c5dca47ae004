#pragma once

#include <cstdint>

class Animator;
class Object;
struct JobFence;

// A property of another module's class that animation curves can drive, for
// properties the animation module cannot reach by itself. The owning module
// registers one instance per binding type with the animation module. Curves
// read and write the property as a float on the bound object.
class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() {}
    virtual float GetFloatValue(Object& target) const = 0;
    virtual void SetFloatValue(Object& target, float value) const = 0;
    virtual void SetObjectReferenceValue(Object& target, int32_t instanceID) const = 0;
    // The instance id an object-reference curve would see; 0 for none.
    virtual int32_t GetObjectReferenceValue(Object& target) const = 0;
    // Whether a curve of this attribute binds to the property.
    virtual bool BindAttribute(const char* attribute, bool objectReferenceCurve) const = 0;
    // The same for a curve that names its attribute by checksum only (the
    // standard CRC-32 of the name), as stored clips do.
    virtual bool BindAttributeHash(uint32_t attributeHash, bool objectReferenceCurve) const
    {
        (void)attributeHash;
        (void)objectReferenceCurve;
        return false;
    }
    // The message parameter type of the value (100001: boolean).
    virtual int32_t GetValueType() const = 0;
};

// The record an animator sends with "OnAnimatorMoveBuiltin": the world-space
// move of this update, the new unit rotation (x, y, z, w), how much gravity
// keeps acting, and whether a receiver applied it (false when sent; when it
// comes back false the animator moves the transform itself).
struct AnimatorRootMotion
{
    float deltaPosition[3];
    float newRotation[4];
    float gravityWeight;
    bool handled;
};

// The animation module's interface, as renderers reach it: bone binding of
// skinned meshes, custom binding registration and the animator's job fence.
// The module publishes it at start-up; without it there is none.
class IAnimation
{
public:
    virtual ~IAnimation() {}
    // Fills one avatar-skeleton index per bone hash; false when the animator
    // cannot bind or a bone is missing (reported).
    virtual bool BindSkinnedMeshBones(Animator& animator, const uint32_t* boneHashes, uint32_t count,
                                      uint16_t* skeletonIndexes) = 0;
    // Null takes a binding type's registration back.
    virtual void RegisterAnimationBinding(int32_t classID, int32_t bindingType, IAnimationBinding* binding) = 0;
    virtual JobFence& GetAnimatorJobFence(Animator& animator) = 0;
    // The animator's root motion of this update, for bodies and controllers
    // that move by it; false (none) while animators compute no root motion.
    virtual bool GetRootMotion(Animator& animator, AnimatorRootMotion& motion)
    {
        (void)animator;
        (void)motion;
        return false;
    }
};
