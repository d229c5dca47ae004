/*
 * Connects animation curves to blend-shape weights on skinned mesh renderers. A curve starts as a
 * text attribute, which ParseCurveAttribute turns into a hash. BindCurveToTarget then looks that
 * hash up in the target's mesh and yields a channel index, and the float reads and writes use this
 * index, so no name lookup happens per sample. Two further methods translate between serialized
 * property paths and curve attributes. One shared instance is handed to the animation module on
 * registration and withdrawn on release.
 */
#include "Runtime/Renderers/BlendshapePropertyBinding.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Files/Hashes.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
constexpr const char kBlendShapePrefix[] = "blendShape.";
constexpr const char kWeightsPathPrefix[] = "m_BlendShapeWeights.Array.data[";

BlendshapePropertyBinding* g_Binding = nullptr;

// Each bound call goes through this class check, so a target of another class reads as 0, ignores
// writes and fails to bind instead of being cast wrongly.
SkinnedMeshRenderer* AsSkinnedRenderer(Object& target)
{
    return target.IsDerivedFromClassID(ClassID(SkinnedMeshRenderer)) ? static_cast<SkinnedMeshRenderer*>(&target)
                                                                     : nullptr;
}
}  // namespace

float BlendshapePropertyBinding::ReadFloatValue(Object& target, uint32_t index) const
{
    SkinnedMeshRenderer* renderer = AsSkinnedRenderer(target);
    return renderer != nullptr ? renderer->ReadBlendShapeWeight(index) : 0.0f;
}

void BlendshapePropertyBinding::WriteFloatValue(Object& target, uint32_t index, float value) const
{
    if (SkinnedMeshRenderer* renderer = AsSkinnedRenderer(target))
        renderer->WriteBlendShapeWeight(index, value);
}

bool BlendshapePropertyBinding::ParseCurveAttribute(const char* attribute, bool pointerCurve, uint32_t& hash) const
{
    // sizeof counts the terminating zero, which must not take part in the comparison. With the 11
    // characters of the prefix removed, "blendShape.Smile" hashes just "Smile". On failure hash
    // keeps the caller's value.
    const size_t prefix = sizeof(kBlendShapePrefix) - 1;
    if (pointerCurve || attribute == nullptr || std::strncmp(attribute, kBlendShapePrefix, prefix) != 0)
        return false;
    const char* name = attribute + prefix;
    hash = CRC32Finish(CRC32Update(CRC32Begin(), name, std::strlen(name)));
    return true;
}

int32_t BlendshapePropertyBinding::BindCurveToTarget(Object& target, uint32_t hash, uint32_t& boundIndex) const
{
    SkinnedMeshRenderer* renderer = AsSkinnedRenderer(target);
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr)
        return -1;
    // The index belongs to the mesh the renderer has now; another mesh may order its channels
    // differently, so the curve has to be bound again after a change. On -1 boundIndex is left as
    // it was.
    const int index = mesh->GetBlendShapeChannelIndexByHash(hash);
    if (index < 0)
        return -1;
    boundIndex = uint32_t(index);
    return kFloatValueType;
}

// For "m_BlendShapeWeights.Array.data[2]" the number read is 2, and the result is the prefix plus
// the name of channel 2. A foreign path, a target without a mesh or an index past the last channel
// gives an empty string. Text without digits reads as index 0.
std::string BlendshapePropertyBinding::AttributeFromPropertyPath(Object& target, const char* path) const
{
    const size_t prefix = sizeof(kWeightsPathPrefix) - 1;
    if (path == nullptr || std::strncmp(path, kWeightsPathPrefix, prefix) != 0)
        return std::string();
    // Digits after the bracket, the closing bracket not required; a value
    // past any channel count saturates rather than wraps.
    const long long index = std::strtoll(path + prefix, nullptr, 10);
    SkinnedMeshRenderer* renderer = AsSkinnedRenderer(target);
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr)
        return std::string();
    const long long count = (long long)mesh->GetBlendShapeData().channels.size();
    if (index >= count)
        return std::string();
    if (index < 0)
        return kBlendShapePrefix;
    const char* name = mesh->GetBlendShapeChannelName(int(index));
    return std::string(kBlendShapePrefix) + (name != nullptr ? name : "");
}

std::string BlendshapePropertyBinding::PropertyPathFromAttribute(uint32_t boundIndex) const
{
    return std::string(kWeightsPathPrefix) + std::to_string(boundIndex) + "]";
}

float BlendshapePropertyBinding::GetFloatValue(Object&) const
{
    return 0.0f;
}
void BlendshapePropertyBinding::SetFloatValue(Object&, float) const {}
void BlendshapePropertyBinding::SetObjectReferenceValue(Object&, int32_t) const {}
int32_t BlendshapePropertyBinding::GetObjectReferenceValue(Object&) const
{
    return 0;
}

bool BlendshapePropertyBinding::BindAttribute(const char* attribute, bool objectReferenceCurve) const
{
    uint32_t hash = 0;
    return ParseCurveAttribute(attribute, objectReferenceCurve, hash);
}

void RegisterBlendShapeBinding()
{
    // Without the animation module nothing is created and g_Binding stays null, so a later call
    // can still register.
    IAnimation* animation = GetAnimationInterface();
    if (animation == nullptr || g_Binding != nullptr)
        return;
    g_Binding = VANTU_NEW(BlendshapePropertyBinding, kMemNewDelete);
    animation->RegisterAnimationBinding(ClassID(SkinnedMeshRenderer), BlendshapePropertyBinding::kCustomType,
                                        g_Binding);
}

void ReleaseBlendShapeBinding()
{
    if (g_Binding == nullptr)
        return;
    // The module's entry is replaced by null before the object is deleted, so that it does not
    // keep a dangling pointer. If the module is absent, just the deletion remains.
    if (IAnimation* animation = GetAnimationInterface())
        animation->RegisterAnimationBinding(ClassID(SkinnedMeshRenderer), BlendshapePropertyBinding::kCustomType,
                                            nullptr);
    VANTU_DELETE(g_Binding, kMemNewDelete);
    g_Binding = nullptr;
}

BlendshapePropertyBinding* GetBlendShapeBinding()
{
    return g_Binding;
}
