/*
 * Turns a legacy curve's class and attribute into a record of where its value goes, and writes
 * blended floats through that record. BindLegacyProperty tries the special cases first;
 * BindGeneric looks other attributes up in the object's type tree and stores a memory address.
 * SetFloatValue later switches on the kind in the record's low four bits. Binding fills target and
 * kind only, so the caller must set targetObject before blend shapes, active state or material
 * values are written.
 */
#include "Runtime/Animation/BoundCurve.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Serialize/IScriptInstanceMemory.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
constexpr uint32_t kMetaIntegerShownAsBool = 0x100;
// Set in a type tree offset that counts from the script's own storage instead of the object's
// address: 0x80000010 means 16 bytes into that storage.
constexpr uint32_t kScriptOffsetBit = 0x80000000u;

// Keyed by class id. Each tree sits behind its own pointer, so adding another class does not move
// it.
std::unordered_map<int, std::unique_ptr<TypeTree>>& TypeTreeCache()
{
    static std::unordered_map<int, std::unique_ptr<TypeTree>> cache;
    return cache;
}

// Shifts in four bits per character and folds the top four back into bits 4-7, so the result stays
// below 2^28. "ab" gives 0x61, then 0x610 + 0x62 = 0x672. The signed char cast makes bytes above
// 127 hash alike whether or not the platform's char is signed.
uint32_t ElfHash(const char* text)
{
    uint32_t h = 0;
    for (const char* c = text; *c != 0; ++c)
    {
        h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(*c)));
        const uint32_t g = h & 0xF0000000u;
        h = h ^ (g >> 24) ^ g;
    }
    return h;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Parses an optional "[index]." prefix, a property name and an optional component. "[2]._Color.g"
// gives material 2, property "_Color", kind colour, channel 1; without a prefix the index is 0,
// and without a component the property is a plain float. The record is written only on success.
bool BindMaterialAttribute(const char* attribute, BoundCurve& record)
{
    int materialIndex = 0;
    const char* rest = attribute;
    if (rest[0] == '[')
    {
        const char* dot = std::strchr(rest, '.');
        if (dot == nullptr)
            return false;
        // Leading digits only, as a stored index is written; a number too
        // large for an index names no material.
        const long index = std::strtol(rest + 1, nullptr, 10);
        if (index < 0 || index > 0x7FFFFFFF)
            return false;
        materialIndex = int(index);
        rest = dot + 1;
    }
    const char* dot = std::strchr(rest, '.');
    std::string property = dot != nullptr ? std::string(rest, size_t(dot - rest)) : std::string(rest);
    uint32_t kind = kBindMaterialFloat;
    uint32_t channel = 0;
    if (dot != nullptr)
    {
        // The attribute holds a dot here, so it is not empty and the index cannot go below zero.
        const char last = attribute[std::strlen(attribute) - 1];
        const char* choice = dot + 1;
        // The first letter after the dot picks the kind. Scale takes channels 0 and 1 and offset 2
        // and 3, chosen by the attribute's last letter: "_MainTex.offset.y" gives channel 3.
        switch (*choice)
        {
            case 'x':
                kind = kBindMaterialColor, channel = 0;
                break;
            case 'r':
                if (choice[1] != 0)
                    return false;
                kind = kBindMaterialColor, channel = 0;
                break;
            case 'g':
            case 'y':
                kind = kBindMaterialColor, channel = 1;
                break;
            case 'b':
            case 'z':
                kind = kBindMaterialColor, channel = 2;
                break;
            case 'a':
            case 'w':
                kind = kBindMaterialColor, channel = 3;
                break;
            case 's':
                kind = kBindMaterialScaleOffset, channel = last == 'x' ? 0 : 1;
                break;
            case 'o':
                kind = kBindMaterialScaleOffset, channel = last == 'x' ? 2 : 3;
                break;
            default:
                return false;
        }
    }
    const int32_t id = FastPropertyName(property.c_str()).index;
    // The kind word holds 24 bits of property id: built-in names, tagged in
    // their top bits, do not fit and stay unbound.
    if (id < 0 || id > 0xFFFFFF)
        return false;
    // The pointer field carries the index as a plain number here and must not be dereferenced for
    // material kinds.
    record.target = reinterpret_cast<void*>(intptr_t(materialIndex));
    // Kind 12 with property id 5 and channel 2 packs to 0x2000005C.
    record.kind = kind | (uint32_t(id) << 4) | (channel << 28);
    return true;
}

// Resolves a serialized field to an address the float writes can use directly. That address is
// raw, so the record is good only while the object, or the script's storage, stays where it is.
bool BindGeneric(int classID, Object& object, const char* attribute, BoundCurve& record)
{
    const bool isScript = classID == ClassID(ScriptBehaviour);
    TypeTree scriptTree;
    TypeTree* tree = &scriptTree;
    // A script's tree is built for this call and dropped on return; the cache could not tell
    // scripts apart, since its key is the class id alone.
    if (isScript)
        GenerateTypeTree(object, scriptTree, 0);
    else
    {
        std::unique_ptr<TypeTree>& cached = TypeTreeCache()[object.GetClassID()];
        if (cached == nullptr)
        {
            cached = std::make_unique<TypeTree>();
            GenerateTypeTree(object, *cached, 0);
        }
        tree = cached.get();
    }
    const TypeTreeIterator field = tree->Root().FindByPath(attribute);
    if (field.IsNull())
        return false;
    const int32_t offset = field.GetByteOffset();
    // This test must precede the script bit test: -1 has its top bit set as well and would pass
    // for a script offset.
    if (offset == -1)
        return false;
    const char* type = field.GetTypeName();
    uint32_t kind;
    if (std::strcmp(type, "float") == 0)
        kind = kBindFloat;
    else if (std::strcmp(type, "bool") == 0 ||
             (std::strcmp(type, "UInt8") == 0 && (field.GetNode().m_MetaFlag & kMetaIntegerShownAsBool) != 0))
        kind = kBindFloatToBool;
    else if (std::strcmp(type, "PPtr<Material>") == 0)
        kind = kBindMaterialPPtr;
    else if (std::strcmp(type, "PPtr<Sprite>") == 0)
        kind = kBindSpritePPtr;
    else
        return false;
    // The script bit selects the base. Script storage is asked for at bind time, and the bind
    // fails when the module is absent or gives no range.
    uint8_t* base = reinterpret_cast<uint8_t*>(&object);
    if ((uint32_t(offset) & kScriptOffsetBit) != 0)
    {
        IScriptInstanceMemory* scripts = GetModuleInterface<IScriptInstanceMemory>();
        const void* storage = nullptr;
        int32_t size = 0;
        if (scripts == nullptr || !scripts->GetScriptInstanceRange(object, &storage, &size))
            return false;
        const uint32_t inside = uint32_t(offset) & ~kScriptOffsetBit;
        // For a size of 24, offset 23 is the last one accepted.
        if (inside >= uint32_t(size))
            return false;
        base = static_cast<uint8_t*>(const_cast<void*>(storage));
        record.target = base + inside;
    }
    else
        record.target = base + offset;
    record.kind = kind;
    return true;
}
}  // namespace

uint32_t HashBindingKey(const char* path, const char* attribute)
{
    // Xor ignores order, so swapping path and attribute gives the same hash; equal hashes do not
    // prove equal keys.
    const uint32_t hash = ElfHash(path) ^ 4u ^ ElfHash(attribute);
    return hash <= 1 ? 2 : hash;
}

// The class id comes from the curve and may not fit the object, hence the derivation checks before
// the casts. An unknown blend shape or another Transform attribute falls through to the generic
// rule, while a Material attribute never does.
bool BindLegacyProperty(int classID, Object& object, const char* attribute, BoundCurve& record)
{
    if (classID == ClassID(SkinnedMeshRenderer) && StartsWith(attribute, "blendShape."))
    {
        if (object.IsDerivedFromClassID(ClassID(SkinnedMeshRenderer)))
        {
            Mesh* mesh = static_cast<SkinnedMeshRenderer&>(object).GetMesh();
            // 11 is the length of "blendShape.", so the mesh is asked for the bare channel name.
            // No mesh counts as not found.
            const int index = mesh != nullptr ? mesh->GetBlendShapeChannelIndex(attribute + 11) : -1;
            if (index >= 0)
            {
                // Channel 3 packs to 0x37: the index above, kind 7 in the low four bits.
                record.kind = kBindBlendShape | (uint32_t(index) << 4);
                record.target = nullptr;
                return true;
            }
        }
    }
    else if (classID == ClassID(GameObject) && std::strcmp(attribute, "m_IsActive") == 0)
    {
        record.kind = kBindGameObjectActive;
        record.target = nullptr;
        return true;
    }
    else if (classID == ClassID(Transform) && object.IsDerivedFromClassID(ClassID(Transform)))
    {
        Transform& transform = static_cast<Transform&>(object);
        if (std::strcmp(attribute, "m_LocalPosition") == 0)
        {
            record.kind = kBindTransformPosition;
            record.target = &transform.GetLocalPositionStorage();
            return true;
        }
        if (std::strcmp(attribute, "m_LocalScale") == 0)
        {
            record.kind = kBindTransformScale;
            record.target = &transform.GetLocalScaleStorage();
            return true;
        }
        if (std::strcmp(attribute, "m_LocalRotation") == 0)
        {
            record.kind = kBindTransformRotation;
            record.target = &transform.GetLocalRotationStorage();
            return true;
        }
    }
    else if (classID == ClassID(Material))
        return BindMaterialAttribute(attribute, record);
    return BindGeneric(classID, object, attribute, record);
}

void ClearLegacyTypeTreeCache()
{
    // Existing records stay usable, since they hold addresses into objects and not into trees; the
    // next generic bind of a class builds its tree again.
    TypeTreeCache().clear();
}

void BoundCurve::SetFloatValue(float value) const
{
    // A blended value counts as true outside the range -0.001 to 0.001, so 0.3 and -0.5 switch on,
    // while tiny blending leftovers stay off.
    const bool on = value > 0.001f || value < -0.001f;
    switch (GetKind())
    {
        case kBindFloat:
            *static_cast<float*>(target) = value;
            break;
        case kBindFloatToBool:
            *static_cast<uint8_t*>(target) = on ? 1 : 0;
            break;
        case kBindBlendShape:
        {
            SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(targetObject);
            Mesh* mesh = renderer.GetMesh();
            // The mesh may have changed since binding: no report per frame.
            if (mesh != nullptr && size_t(GetBlendShapeIndex()) < mesh->GetBlendShapeData().channels.size())
                renderer.SetBlendShapeWeight(GetBlendShapeIndex(), value);
            break;
        }
        case kBindGameObjectActive:
        {
            Vantu::GameObject& gameObject = *static_cast<Vantu::GameObject*>(targetObject);
            // Compared first so that a curve holding its value does not call SetActive at every
            // write.
            if (gameObject.IsActive() != on)
                gameObject.SetActive(on);
            break;
        }
        case kBindMaterialFloat:
        case kBindMaterialColor:
        case kBindMaterialScaleOffset:
        {
            // Material kinds need a Renderer as the target object, although the curve's class is
            // Material.
            Renderer& renderer = *static_cast<Renderer*>(targetObject);
            const int index = GetMaterialIndex();
            if (index < 0 || index >= renderer.GetMaterialCount())
                break;
            Vantu::Material* material = renderer.GetInstantiatedMaterial(index);
            if (material == nullptr)
                break;
            if (GetKind() == kBindMaterialFloat)
                material->SetFloat(GetPropertyID(), value);
            else if (GetKind() == kBindMaterialColor)
                material->SetColorComponent(GetPropertyID(), GetChannel(), value);
            else
                material->SetTextureScaleOffsetComponent(GetPropertyID(), GetChannel(), value);
            break;
        }
        // Transform, object reference and unbound kinds take no single float and are ignored.
        default:
            break;
    }
}
