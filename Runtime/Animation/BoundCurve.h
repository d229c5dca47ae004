#pragma once

#include <cstdint>

class Object;

// What a legacy binding drives; the low four bits of a record's kind word.
enum BoundCurveKind : uint32_t
{
    kUnbound = 0,
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
    kBindFloat = 5,
    kBindFloatToBool = 6,
    kBindBlendShape = 7,
    kBindGameObjectActive = 8,
    kBindMaterialPPtr = 9,
    kBindSpritePPtr = 10,
    kBindMaterialFloat = 11,
    kBindMaterialColor = 12,
    kBindMaterialScaleOffset = 13,
};

// One distinct animated property of a legacy Animation component's
// hierarchy: where the blended value goes. For kinds 7 and 8 only the target
// object is used; for kinds 11-13 target holds the material index, the kind
// word the property id (bits 4-27) and the channel (bits 28-31); for kind 7
// the kind word holds the blend-shape index in bits 4-31.
struct BoundCurve
{
    int32_t targetInstanceID = 0;
    void* target = nullptr;
    uint32_t kind = kUnbound;
    uint32_t activeStateMask = 0;
    Object* targetObject = nullptr;

    uint32_t GetKind() const { return kind & 0xF; }
    int GetMaterialIndex() const { return int(reinterpret_cast<intptr_t>(target)); }
    int GetPropertyID() const { return int((kind >> 4) & 0xFFFFFF); }
    int GetChannel() const { return int(kind >> 28); }
    int GetBlendShapeIndex() const { return int(kind >> 4); }

    // Writes a blended float by kind. Material indices and blend-shape
    // indices are checked against the target as it is now: a renderer may
    // have lost materials since the binding was made.
    void SetFloatValue(float value) const;
};

// The binding-key hash of a path and an attribute: never 0 or 1, which mark
// the key set's empty and deleted slots.
uint32_t HashBindingKey(const char* path, const char* attribute);

// The property rules: what the attribute of a curve names on the object of
// the class. False leaves the record unbound.
bool BindLegacyProperty(int classID, Object& object, const char* attribute, BoundCurve& record);

// The type trees the generic rule reads, one per class, made on first use.
void ClearLegacyTypeTreeCache();
