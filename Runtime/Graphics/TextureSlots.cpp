// The texture slot operations that need texture objects: binding with the
// dimension check, defaults from the global sheet and the device's built-in
// slots, and the built-in slots' texel-size and decode vectors.
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ITexEnvTextures.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/GfxDevice/TextureDecodeValues.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderParseTree.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace Shadrel
{
namespace
{
// The slot stores its texture as an untyped const pointer; this cast gives back the Texture that
// the slot is registered with as a user, or null when it is registered with none.
Texture* RegisteredTexture(const TexEnv& slot)
{
    return static_cast<Texture*>(const_cast<void*>(slot.texture));
}

bool IsBuiltinPropertyID(int32_t id)
{
    // -1 stands for no name. It has every bit set and would pass the tag test as well, so it has
    // to be ruled out first.
    return id != -1 && (uint32_t(id) & kBuiltinTagMask) != 0;
}

// The effective id of the slot a property's default texture name points at.
TextureID DefaultTextureID(int32_t defaultNameId)
{
    if (defaultNameId == -1)
        return 0;
    if (!IsBuiltinPropertyID(defaultNameId))
    {
        // An ordinary name is looked up in the global sheet; a missing entry, or an entry without
        // a slot, gives 0.
        const TexEnvEntry* entry = GetShaderGlobalState().globalProperties.FindTexEnv(defaultNameId);
        return entry != nullptr && entry->slot != nullptr ? entry->slot->effectiveTextureID : 0;
    }
    GfxDevice* device = GetGfxDevice();
    // The masked bits are the slot number. It is compared with the slot count before the array is
    // read, and a number past the end gives 0.
    const int32_t index = int32_t(uint32_t(defaultNameId) & kBuiltinIndexMask);
    if (device == nullptr || index >= kBuiltinTextureCount)
        return 0;
    return device->GetBuiltinParamValues().textures[index].effectiveTextureID;
}

// A slot number outside the range, such as -1, writes nothing, so a caller with no built-in vector
// to fill can pass one. The 16 bytes are the four floats.
void WriteBuiltinVector(int slotIndex, const float value[4])
{
    GfxDevice* device = GetGfxDevice();
    if (slotIndex < 0 || slotIndex >= kBuiltinVectorCount || device == nullptr)
        return;
    std::memcpy(device->GetBuiltinParamValues().vectors[slotIndex].GetPtr(), value, 16);
}
}  // namespace

void TexEnv::InitFromDeclaration(const ParserProperty& declaration)
{
    // Comes before the fields are cleared: unregistering needs the old texture pointer and
    // textureUserIndex.
    DetachTexture();
    texture = nullptr;
    owner = nullptr;
    scaleOffsetVector = nullptr;
    textureID = 0;
    effectiveTextureID = 0;
    dimension = declaration.textureDimension;
    declaredDimension = declaration.textureDimension;
    defaultTextureNameId =
        declaration.defaultTextureName.empty() ? -1 : FastPropertyName::Intern(declaration.defaultTextureName.c_str());
    uvScale[0] = uvScale[1] = 1.0f;
    mipBias = 0.0f;
    scale[0] = scale[1] = 1.0f;
    offset[0] = offset[1] = 0.0f;
}

// Copies the values but not the ties to a sheet: owner and scaleOffsetVector become null, so the
// copy does not point into the place the other slot lives in.
void TexEnv::CopyFrom(const TexEnv& other)
{
    DetachTexture();
    defaultTextureNameId = other.defaultTextureNameId;
    textureID = other.textureID;
    effectiveTextureID = other.effectiveTextureID;
    scale[0] = other.scale[0];
    scale[1] = other.scale[1];
    offset[0] = other.offset[0];
    offset[1] = other.offset[1];
    uvScale[0] = other.uvScale[0];
    uvScale[1] = other.uvScale[1];
    mipBias = other.mipBias;
    dimension = other.dimension;
    declaredDimension = other.declaredDimension;
    propertyId = other.propertyId;
    owner = nullptr;
    scaleOffsetVector = nullptr;
    // The copy registers as a user in its own right, because DetachTexture later unregisters by
    // this slot's own address and index.
    if (Texture* registered = RegisteredTexture(other))
        registered->AddTexEnvUser(this);
}

// Does nothing to the texture when none is registered. The ids stay as they were, so a caller that
// wants an empty slot resets them itself.
void TexEnv::DetachTexture()
{
    if (Texture* registered = RegisteredTexture(*this))
        registered->RemoveTexEnvUser(this, textureUserIndex);
    texture = nullptr;
    textureUserIndex = -1;
}

void TexEnv::SetTexture(TextureID id, int textureDimension, Texture* textureObject, float* scaleOffset)
{
    scaleOffsetVector = scaleOffset;
    textureID = id;
    // With id 0 the slot falls back to its default: textureID stays 0 while effectiveTextureID
    // takes the default's id, or 0 when there is none.
    effectiveTextureID = id != 0 ? id : DefaultTextureID(defaultTextureNameId);
    dimension = textureDimension;
    // Neutral values first: they stay in force when no texture object comes with the id.
    uvScale[0] = uvScale[1] = 1.0f;
    mipBias = 0.0f;
    if (textureObject == nullptr)
    {
        DetachTexture();
        MarkOwnerChanged();
        return;
    }
    uvScale[0] = textureObject->GetUVScaleX();
    uvScale[1] = textureObject->GetUVScaleY();
    mipBias = textureObject->GetMipMapBias();
    // Setting the texture that is already registered keeps the registration and only refreshes the
    // values above.
    if (RegisteredTexture(*this) != textureObject)
    {
        DetachTexture();
        textureObject->AddTexEnvUser(this);
    }
    const int actual = textureObject->GetDimension();
    // A mismatch is only reported; the texture stays bound. A slot declared kTexDimAny takes every
    // dimension.
    if (declaredDimension != kTexDimAny && declaredDimension != actual)
        ErrorString(Format("Error assigning %s texture to %s texture property: Dimensions must match",
                           GetTextureDimensionName(actual), GetTextureDimensionName(declaredDimension)));
    MarkOwnerChanged();
}

// Binds a bare device id that has no texture object. textureID and dimension keep their values,
// and the owner is not marked as changed, unlike in SetTexture.
void TexEnv::SetRawTexture(TextureID id, float uvScaleX, float uvScaleY)
{
    effectiveTextureID = id;
    mipBias = 0.0f;
    DetachTexture();
    uvScale[0] = uvScaleX;
    uvScale[1] = uvScaleY;
    scaleOffsetVector = nullptr;
}

void TexEnv::SetTextureWithBuiltins(Texture* textureObject, float* texelSizeOut, int texelSizeSlot, float* decodeOut,
                                    int decodeSlot)
{
    // Returns before any texel-size or decode vector is written, so those keep the values of the
    // texture set before.
    if (textureObject == nullptr)
    {
        SetTexture(0, kTexDimNone, nullptr, nullptr);
        return;
    }
    SetTexture(textureObject->GetTextureID(), textureObject->GetDimension(), textureObject, nullptr);
    const float texel[4] = {textureObject->GetTexelSizeX(), textureObject->GetTexelSizeY(),
                            float(textureObject->GetGLWidth()), float(textureObject->GetGLHeight())};
    if (texelSizeOut != nullptr)
        std::memcpy(texelSizeOut, texel, sizeof(texel));
    WriteBuiltinVector(texelSizeSlot, texel);
    // The texture's stored colour space counts only while the shader colour space is 1; otherwise
    // the decode values are asked for with 0.
    const int colorSpace = GetShaderColorSpace() == 1 ? textureObject->GetStoredColorSpace() : 0;
    const Vector4f decode = GetTextureDecodeValues(textureObject->GetUsageMode(), colorSpace, 1.0f);
    if (decodeOut != nullptr)
        std::memcpy(decodeOut, decode.GetPtr(), 16);
    WriteBuiltinVector(decodeSlot, decode.GetPtr());
}

namespace
{
class TexEnvTextures : public ITexEnvTextures
{
public:
    void DetachTexture(TexEnv& slot) override { slot.DetachTexture(); }
};
TexEnvTextures s_TexEnvTextures;

void InitializeTexEnvTextures()
{
    // Publishes the one static object under its interface; the cleanup function withdraws the same
    // object.
    SetModuleInterface<ITexEnvTextures>(&s_TexEnvTextures);
}

void CleanupTexEnvTextures()
{
    ClearModuleInterface<ITexEnvTextures>(&s_TexEnvTextures);
}

RegisterRuntimeInitializeAndCleanup s_Registration(InitializeTexEnvTextures, CleanupTexEnvTextures);
}  // namespace
}  // namespace Shadrel
