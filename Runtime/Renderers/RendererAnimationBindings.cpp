/*
 * Lets animation curves drive a renderer's material slots, its material properties and a sprite
 * renderer's sprite. A curve's attribute text is first parsed into a packed 32-bit number, then
 * bound to a target, and the bound number is what the later reads and writes take. Slot and sprite
 * curves carry object instance IDs, while property curves carry floats that are written into the
 * renderer's own property block and leave the materials untouched. The binding objects are held in
 * file-level pointers: the register functions fill them and hand them to the animation interface,
 * and the release functions withdraw and delete them.
 */
#include "Runtime/Renderers/RendererAnimationBindings.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Startup/IGIRuntime.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
constexpr const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
constexpr const char kMaterialPropertyPrefix[] = "material.";
// A packed property attribute holds the name's hash, or after binding its property id, in bits 0
// to 27, the component in bits 28 and 29, and the kind in bits 30 and 31.
constexpr uint32_t kCodeMask = 0x0FFFFFFFu;
// Realtime lightmap indices above this mean the renderer has none.
constexpr uint16_t kMaxDynamicLightmapIndex = 65533;

RendererAnimationBinding* g_SlotBinding = nullptr;
RendererMaterialAnimationBinding* g_MaterialBinding = nullptr;

// Null when the target is not a renderer. The class test must come first, since static_cast checks
// nothing at run time.
Renderer* AsRenderer(Object& target)
{
    return target.IsDerivedFromClassID(ClassID(Renderer)) ? static_cast<Renderer*>(&target) : nullptr;
}

// Masked to 0..3, so the result can index a four-float vector without a range check. For
// 0x50000012 the shift gives 5 and the mask leaves 1.
int Component(uint32_t attribute)
{
    return int((attribute >> 28) & 3u);
}

// The unsigned shift leaves just the top two bits, so no mask is needed: 0x50000012 gives 1.
int Kind(uint32_t attribute)
{
    return int(attribute >> 30);
}

// Undoes the packing of BindCurveToTarget: an id of -1 is cut to 28 one bits there, and that
// pattern is turned back into -1 here.
int32_t PropertyId(uint32_t attribute)
{
    const uint32_t code = attribute & kCodeMask;
    return code == kCodeMask ? -1 : int32_t(code);
}

// What the block holds for the bound property, in the space curves see.
bool ReadFromBlock(const MaterialPropertyBlock& block, uint32_t bound, float& value)
{
    const int32_t id = PropertyId(bound);
    if (id < 0)
        return false;
    const int kind = Kind(bound);
    if (kind == RendererMaterialAnimationBinding::kKindFloat)
    {
        const float* found = block.GetFloat(id);
        if (found == nullptr)
            return false;
        value = *found;
        return true;
    }
    // Colours and vectors are both read as four floats; only the conversion below tells them
    // apart.
    const float* vector = block.GetVector(id);
    if (vector == nullptr)
        return false;
    value = vector[Component(bound)];
    if (kind == RendererMaterialAnimationBinding::kKindColor && GetShaderColorSpace() == 1)
        value = LinearToGammaSpace(value);
    return true;
}
}  // namespace

// Accepts object reference curves only. "m_Materials.Array.data[2]" gives slot 2.
bool RendererAnimationBinding::ParseCurveAttribute(const char* attribute, bool pointerCurve, uint32_t& slot) const
{
    // sizeof counts the array's closing zero, so one is taken off to compare the 23 visible
    // characters.
    const size_t prefix = sizeof(kMaterialSlotPrefix) - 1;
    if (!pointerCurve || attribute == nullptr || std::strncmp(attribute, kMaterialSlotPrefix, prefix) != 0 ||
        std::strchr(attribute, ']') == nullptr)
        return false;
    char* end = nullptr;
    const long long value = std::strtoll(attribute + prefix, &end, 10);
    // No digits leave end at the start of the number. The range test runs on the 64-bit value,
    // before the cast could wrap a large index into a valid-looking slot; strtoll clamps still
    // larger numbers, which fail here too.
    if (end == attribute + prefix || value == -1 || value < INT32_MIN || value > INT32_MAX)
        return false;
    slot = uint32_t(int32_t(value));
    return true;
}

// A slot index needs no lookup on the target, so it passes through unchanged. The return value
// tells which class of object the curve refers to.
int32_t RendererAnimationBinding::BindCurveToTarget(Object&, uint32_t attribute, uint32_t& bound) const
{
    bound = attribute;
    return kMaterialClassID;
}

// Gives 0 for a target that is no renderer or a slot outside the list. The slot is compared as
// signed because the parser lets negative numbers other than -1 through.
int32_t RendererAnimationBinding::ReadReferenceValue(Object& target, uint32_t slot) const
{
    Renderer* renderer = AsRenderer(target);
    if (renderer == nullptr || int32_t(slot) < 0 || int32_t(slot) >= renderer->GetMaterialCount())
        return 0;
    return renderer->GetMaterial(int(slot)).GetInstanceID();
}

void RendererAnimationBinding::WriteReferenceValue(Object& target, uint32_t slot, int32_t instanceID) const
{
    Renderer* renderer = AsRenderer(target);
    // The material count can change after binding, so the slot is tested on each write. A curve
    // never grows the list.
    if (renderer == nullptr || int32_t(slot) < 0 || int32_t(slot) >= renderer->GetMaterialCount())
        return;
    renderer->SetMaterial(PPtr<Vantu::Material>(instanceID), int(slot));
}

// Runs the full parser and drops the slot, so this answer cannot differ from what parsing accepts.
bool RendererAnimationBinding::BindAttribute(const char* attribute, bool objectReferenceCurve) const
{
    uint32_t slot = 0;
    return ParseCurveAttribute(attribute, objectReferenceCurve, slot);
}

// Takes float curves only. "material._Color.g" becomes the hash of "_Color" with the colour kind
// and component 1; a name without a dot is a plain float property.
bool RendererMaterialAnimationBinding::ParseCurveAttribute(const char* attribute, bool pointerCurve,
                                                           uint32_t& packed) const
{
    const size_t prefix = sizeof(kMaterialPropertyPrefix) - 1;
    if (pointerCurve || attribute == nullptr || std::strncmp(attribute, kMaterialPropertyPrefix, prefix) != 0)
        return false;
    const char* rest = attribute + prefix;
    const char* dot = std::strchr(rest, '.');
    if (dot == nullptr)
    {
        // The top bit alone makes Kind return 2 and Component return 0.
        packed = 0x80000000u | PropertyNameCRC(rest);
        return true;
    }
    // The first dot must be followed by exactly one letter. "a.b.r" is refused, because ".b.r" is
    // four characters long.
    if (std::strlen(dot) != 2)
        return false;
    uint32_t kind = 0;
    uint32_t component = 0;
    switch (dot[1])
    {
        case 'r':
            kind = kKindColor, component = 0;
            break;
        case 'g':
            kind = kKindColor, component = 1;
            break;
        case 'b':
            kind = kKindColor, component = 2;
            break;
        case 'a':
            kind = kKindColor, component = 3;
            break;
        case 'x':
            kind = kKindVector, component = 0;
            break;
        case 'y':
            kind = kKindVector, component = 1;
            break;
        case 'z':
            kind = kKindVector, component = 2;
            break;
        case 'w':
            kind = kKindVector, component = 3;
            break;
        default:
            return false;
    }
    // The hash function takes a terminated string, so the part before the dot is copied out.
    const std::string name(rest, size_t(dot - rest));
    packed = (PropertyNameCRC(name.c_str()) & kCodeMask) | (kind << 30) | (component << 28);
    return true;
}

// Swaps the name hash for the property id and keeps the top four bits. With id 18, 0x5ABCDEF1
// becomes 0x50000012.
int32_t RendererMaterialAnimationBinding::BindCurveToTarget(Object&, uint32_t attribute, uint32_t& bound) const
{
    // Starts at -1 so that a hash the lookup does not resolve is packed as the all-ones code,
    // which PropertyId reports as no property.
    int32_t id = -1;
    FindPropertyIdByNameCRC(&id, attribute & kCodeMask);
    bound = (uint32_t(id) & kCodeMask) | (attribute & ~kCodeMask);
    return kFloatValueType;
}

// The renderer's own block wins over its materials; after it, the first material that has the
// property decides. Without either the result is 0.
float RendererMaterialAnimationBinding::ReadFloatValue(Object& target, uint32_t bound) const
{
    Renderer* renderer = AsRenderer(target);
    if (renderer == nullptr)
        return 0.0f;
    float value = 0.0f;
    // The cast picks the base class's getter, which may return null. Renderer's own getter would
    // create a block, and a read should not do that.
    if (const MaterialPropertyBlock* block = static_cast<const BaseRenderer*>(renderer)->GetCustomProperties())
        if (ReadFromBlock(*block, bound, value))
            return value;
    const int32_t id = PropertyId(bound);
    if (id < 0)
        return 0.0f;
    for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
    {
        Vantu::Material* material = renderer->GetMaterial(slot);
        // Empty slots are passed over, so a later material can still supply the value.
        if (material == nullptr || !material->HasProperty(id))
            continue;
        if (Kind(bound) == kKindFloat)
            return material->GetFloat(id);
        const ColorRGBAf color = material->GetColor(id);
        const float components[4] = {color.r, color.g, color.b, color.a};
        return components[Component(bound)];
    }
    return 0.0f;
}

// Sets one component at a time in the renderer's block, creating the block if needed. A finished
// emission colour is also passed on to the realtime lighting.
void RendererMaterialAnimationBinding::WriteFloatValue(Object& target, uint32_t bound, float value) const
{
    Renderer* renderer = AsRenderer(target);
    if (renderer == nullptr)
        return;
    MaterialPropertyBlock& block = renderer->GetCustomProperties();
    // An unknown name keeps its all-ones code as the id: it matches nothing.
    const int32_t id = int32_t(bound & kCodeMask);
    switch (Kind(bound))
    {
        case kKindFloat:
            block.SetFloat(id, value);
            break;
        case kKindColor:
            block.SetColorComponent(id, 4, Component(bound), value);
            break;
        default:
            block.SetVectorComponent(id, 4, Component(bound), value);
            break;
    }
    // Must follow the write, so that the hash covers the new value.
    block.ComputeHash();
    // Only component 2 of a colour or vector goes on, so animating red, green and blue sends one
    // emission update instead of three.
    if (Component(bound) != 2 || Kind(bound) == kKindFloat)
        return;
    // Looked up at use: a restarted shader system numbers names anew.
    const int32_t emissionId = FastPropertyName::Intern("_EmissionColor");
    IGIRuntime* gi = GetGIRuntimeInterface();
    if (id != emissionId || gi == nullptr || renderer->GetDynamicLightmapIndex() > kMaxDynamicLightmapIndex)
        return;
    ColorRGBAf emission;
    // Reads the whole colour back, so the components set by earlier writes go along with this one.
    if (block.GetColor(emissionId, emission))
        gi->UpdateRendererEmission(*renderer, emission);
}

bool RendererMaterialAnimationBinding::BindAttribute(const char* attribute, bool objectReferenceCurve) const
{
    uint32_t packed = 0;
    return ParseCurveAttribute(attribute, objectReferenceCurve, packed);
}

// Can be called again: a binding that exists is kept. Without an animation interface nothing is
// created, so a later call can still register.
void RegisterRendererAnimationBindings()
{
    IAnimation* animation = GetAnimationInterface();
    if (animation == nullptr)
        return;
    if (g_SlotBinding == nullptr)
    {
        g_SlotBinding = VANTU_NEW(RendererAnimationBinding, kMemNewDelete);
        animation->RegisterAnimationBinding(ClassID(Renderer), RendererAnimationBinding::kCustomType, g_SlotBinding);
    }
    if (g_MaterialBinding == nullptr)
    {
        g_MaterialBinding = VANTU_NEW(RendererMaterialAnimationBinding, kMemNewDelete);
        animation->RegisterAnimationBinding(ClassID(Renderer), RendererMaterialAnimationBinding::kCustomType,
                                            g_MaterialBinding);
    }
}

// Each binding is withdrawn before it is deleted, so the animation interface is not left with a
// dangling pointer. Deletion happens even when the interface is gone, and the cleared pointers
// allow a new registration.
void ReleaseRendererAnimationBindings()
{
    IAnimation* animation = GetAnimationInterface();
    if (g_SlotBinding != nullptr)
    {
        if (animation != nullptr)
            animation->RegisterAnimationBinding(ClassID(Renderer), RendererAnimationBinding::kCustomType, nullptr);
        VANTU_DELETE(g_SlotBinding, kMemNewDelete);
        g_SlotBinding = nullptr;
    }
    if (g_MaterialBinding != nullptr)
    {
        if (animation != nullptr)
            animation->RegisterAnimationBinding(ClassID(Renderer), RendererMaterialAnimationBinding::kCustomType,
                                                nullptr);
        VANTU_DELETE(g_MaterialBinding, kMemNewDelete);
        g_MaterialBinding = nullptr;
    }
}

namespace
{
SpriteRendererAnimationBinding* g_SpriteBinding = nullptr;

// The same checked cast as AsRenderer, for the narrower class.
SpriteRenderer* AsSpriteRenderer(Object& target)
{
    return target.IsDerivedFromClassID(ClassID(SpriteRenderer)) ? static_cast<SpriteRenderer*>(&target) : nullptr;
}
}  // namespace

bool SpriteRendererAnimationBinding::ParseCurveAttribute(const char* attribute, bool pointerCurve,
                                                         uint32_t& packed) const
{
    if (!pointerCurve || attribute == nullptr || std::strcmp(attribute, "m_Sprite") != 0)
        return false;
    // There is a single sprite to bind, so the packed number carries nothing and the read and
    // write below ignore it.
    packed = 0;
    return true;
}

int32_t SpriteRendererAnimationBinding::BindCurveToTarget(Object&, uint32_t attribute, uint32_t& bound) const
{
    bound = attribute;
    return kSpriteClassID;
}

// Returns 0 when the target is not a sprite renderer, the same answer the slot binding gives for a
// missing target.
int32_t SpriteRendererAnimationBinding::ReadReferenceValue(Object& target, uint32_t) const
{
    SpriteRenderer* renderer = AsSpriteRenderer(target);
    return renderer != nullptr ? renderer->GetSprite().GetInstanceID() : 0;
}

void SpriteRendererAnimationBinding::WriteReferenceValue(Object& target, uint32_t, int32_t instanceID) const
{
    if (SpriteRenderer* renderer = AsSpriteRenderer(target))
        renderer->SetSprite(PPtr<Sprite>(instanceID));
}

bool SpriteRendererAnimationBinding::BindAttribute(const char* attribute, bool objectReferenceCurve) const
{
    uint32_t packed = 0;
    return ParseCurveAttribute(attribute, objectReferenceCurve, packed);
}

// Separate from the renderer bindings, so either set can be registered or released without the
// other.
void RegisterSpriteRendererAnimationBinding()
{
    IAnimation* animation = GetAnimationInterface();
    if (animation == nullptr || g_SpriteBinding != nullptr)
        return;
    g_SpriteBinding = VANTU_NEW(SpriteRendererAnimationBinding, kMemNewDelete);
    animation->RegisterAnimationBinding(ClassID(SpriteRenderer), SpriteRendererAnimationBinding::kCustomType,
                                        g_SpriteBinding);
}

void ReleaseSpriteRendererAnimationBinding()
{
    if (g_SpriteBinding == nullptr)
        return;
    // Registering null under the same class and type withdraws the binding, which has to happen
    // while the object still exists.
    if (IAnimation* animation = GetAnimationInterface())
        animation->RegisterAnimationBinding(ClassID(SpriteRenderer), SpriteRendererAnimationBinding::kCustomType,
                                            nullptr);
    VANTU_DELETE(g_SpriteBinding, kMemNewDelete);
    g_SpriteBinding = nullptr;
}
