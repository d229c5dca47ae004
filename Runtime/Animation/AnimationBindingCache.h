#pragma once

// Resolves a curve's numeric binding (path, attribute hash, class, script,
// custom type) against one game object into a direct handle that an
// animator writes every frame without looking anything up again.

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

class IAnimationBinding;
class Object;
class Transform;
struct GenericBinding;
struct ScriptingClass;

// The kind of a bound value; also the kind of a field table entry.
enum BoundValueKind : int32_t
{
    kUnboundValue = 0,
    kBoundFloatField = 5,
    kBoundBoolField = 6,
    kBoundGameObjectActive = 7,
    kBoundObjectReferenceField = 9,
    // Custom bindings take their custom type (20-24) as kind.
    kFirstCustomBoundValue = 20,
};

// What binding answers: the value's class, or an object reference's class id.
enum : int32_t
{
    kBoundBoolValue = 100001,
    kBoundFloatValue = 100002,
    kNotBound = -1,
};

struct BoundValue
{
    // For a custom binding, a word of that binding's choosing.
    void* targetAddress = nullptr;
    int32_t kind = kUnboundValue;
    IAnimationBinding* customBinding = nullptr;
    // The component, script behaviour or game object.
    Object* targetObject = nullptr;
};

struct BoundFieldEntry
{
    uint32_t attributeHash;
    int32_t byteOffset;
    int32_t kind;
    // Of the referenced object type for object-reference fields, else -1.
    int32_t classID;
};

// One allocation: this header, then the entries sorted by attribute hash.
struct BoundFieldTable
{
    ScriptingClass* scriptClass;
    int32_t classID;
    uint64_t entryCount;

    BoundFieldEntry* GetEntries() { return reinterpret_cast<BoundFieldEntry*>(this + 1); }
    const BoundFieldEntry* GetEntries() const { return reinterpret_cast<const BoundFieldEntry*>(this + 1); }
};

class AnimationBindingCache
{
public:
    static constexpr int32_t kCustomBindingSlots = 25;
    static constexpr int32_t kComponentTableSlots = 301;

    AnimationBindingCache();
    ~AnimationBindingCache();
    AnimationBindingCache(const AnimationBindingCache&) = delete;
    AnimationBindingCache& operator=(const AnimationBindingCache&) = delete;

    // A later registration of the same type replaces the slot; a type
    // outside the slots is refused.
    void RegisterCustomBinding(int32_t classID, int32_t customType, IAnimationBinding* binding);
    IAnimationBinding* GetCustomBinding(int32_t customType) const;

    // Both leave the caller's cleared value as it is when nothing binds and
    // return the value class code (kNotBound when nothing binds).
    int32_t BindFloatValue(const GenericBinding& binding, Transform& transform, BoundValue& bound);
    int32_t BindObjectValue(const GenericBinding& binding, Transform& transform, BoundValue& bound);

    void ClearScriptFieldTables();

private:
    int32_t BindCustom(const GenericBinding& binding, Transform& transform, BoundValue& bound);
    int32_t BindScriptField(const GenericBinding& binding, Transform& transform, BoundValue& bound,
                            bool objectReference);
    int32_t BindComponentField(const GenericBinding& binding, Transform& transform, BoundValue& bound);

    struct Registration
    {
        int32_t classID;
        int32_t customType;
    };
    dynamic_array<Registration> m_Registrations;
    IAnimationBinding* m_CustomBindings[kCustomBindingSlots];
    BoundFieldTable* m_ComponentTables[kComponentTableSlots];
    dynamic_array<BoundFieldTable*> m_ScriptTables;
    uint32_t m_IsActiveHash;
};

// Null before start-up and after shutdown.
AnimationBindingCache* GetAnimationBindingCache();
// The start-up and shutdown hooks (run by the engine's registry; tests call them).
void InitializeAnimationBindingCache();
void CleanupAnimationBindingCache();
// Entered into the animation array of the global callbacks while the cache
// lives (when a slot is free).
void ClearCachedScriptFieldTables();

// Writes report whether the stored value changed; custom bindings and the
// active flag never report a change.
bool WriteFloatValue(const BoundValue& bound, float value);
float ReadFloatValue(const BoundValue& bound);
bool WriteObjectValue(const BoundValue& bound, int32_t instanceID);
int32_t ReadObjectValue(const BoundValue& bound);
