/*
 * Implements the state textures share: a device id, sampler settings, and a list of material slots
 * linked in both directions. Setters store a changed value and go through ApplySettings, which
 * sends the sampler state to the device and the mip bias to the slots. The engine-wide controls
 * update a global first and then walk the live textures, with procedural ones reloaded through a
 * module interface. A separate table maps device ids to owners, and teardown removes a texture
 * from both the table and its slots. Free functions choose which mip levels to upload and answer
 * size questions.
 */
#include "Runtime/Graphics/Texture.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/Graphics/MaterialTextures.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Engine-wide quality state: main thread only.
int s_MasterTextureLimit = 0;
// 0 limits anisotropy to 1, 2 forces the range 9 to 16, and other values allow 1 to 16.
int s_AnisoMode = 1;
constexpr int kForcedAnisoMinimum = 9;
constexpr int kForcedAnisoMaximum = 16;
// One ARGB32 pixel (alpha 255, red 128, green 128, blue 255) shown in place of
// a texture the device cannot hold at any of its levels.
const uint8_t kFallbackPixel[4] = {0xff, 0x80, 0x80, 0xff};

// Every live texture; procedural ones only when asked for.
std::vector<Texture*> CollectTextures(bool includeProcedural)
{
    // The result is a separate list of pointers, so callers loop over it rather than over the
    // object registry; it doesn't keep the textures alive.
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(ClassID(Texture), &objects, true);
    std::vector<Texture*> textures;
    textures.reserve(objects.size());
    for (Object* object : objects)
    {
        if (!includeProcedural && object->GetClassID() == ClassID(ProceduralTexture))
            continue;
        textures.push_back(static_cast<Texture*>(object));
    }
    return textures;
}

void ReloadProcedural(bool unload, bool load)
{
    // Without a registered module there is nothing to reload, and the call does nothing.
    IProceduralTextureReload* procedural = GetModuleInterface<IProceduralTextureReload>();
    if (procedural != nullptr)
        procedural->ReloadProceduralTextures(unload, load);
}
}  // namespace

Texture::Texture(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_TexID(0),
      m_TexData(nullptr),
      m_UsageMode(0),
      m_ColorSpace(0),
      m_UVScaleX(1.0f),
      m_UVScaleY(1.0f),
      m_TexelSizeX(1.0f),
      m_TexelSizeY(1.0f),
      m_TexEnvUsers(kMemDynamicArray),
      m_HasMipMap(0)
{
    // Every texture has its id before anything is uploaded, so slots and
    // render targets can name it at once.
    GfxDevice* device = GetGfxDevice();
    // Without a device the id stays 0, which the rest of this code treats as "no id".
    if (device != nullptr)
        m_TexID = device->CreateTextureID();
}

namespace
{
std::unordered_map<TextureID, Texture*>& TextureIDOwners()
{
    // Built on first use, so registration works even during static initialisation.
    static std::unordered_map<TextureID, Texture*> owners;
    return owners;
}
}  // namespace

void RegisterTextureIDOwner(TextureID id, Texture* owner)
{
    // 0 is shared by textures without an id, so it must never name an owner.
    if (id == 0)
        return;
    // A null owner removes the entry whoever holds it; ForgetTextureIDOwner is the variant that
    // checks the holder.
    if (owner == nullptr)
        TextureIDOwners().erase(id);
    else
        TextureIDOwners()[id] = owner;
}

Texture* FindTextureIDOwner(TextureID id)
{
    const auto found = TextureIDOwners().find(id);
    return found != TextureIDOwners().end() ? found->second : nullptr;
}

// A texture that goes must not be found as the owner of its id.
static void ForgetTextureIDOwner(TextureID id, const Texture* texture)
{
    const auto owned = TextureIDOwners().find(id);
    // The id may have been registered again for another texture, whose entry must survive this
    // one's teardown.
    if (owned != TextureIDOwners().end() && owned->second == texture)
        TextureIDOwners().erase(owned);
}

Texture::~Texture()
{
    // After CleanupBeforeDestroy the id is 0, which is never registered, so this finds nothing the
    // second time.
    ForgetTextureIDOwner(m_TexID, this);
    // A texture destroyed without its clean-up step must not leave slots
    // pointing at freed memory.
    DetachAllTexEnvUsers();
}

void Texture::CleanupBeforeDestroy()
{
    GfxDevice* device = GetGfxDevice();
    // Must run while m_TexID still holds the id, since the table is searched by it.
    ForgetTextureIDOwner(m_TexID, this);
    if (device != nullptr && m_TexID != 0)
        device->FreeTextureID(m_TexID);
    // Zeroing the id keeps a repeated clean-up from freeing it twice.
    m_TexID = 0;
    DetachAllTexEnvUsers();
    Super::CleanupBeforeDestroy();
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    Super::Reset();
    m_UsageMode = 0;
    m_ColorSpace = 0;
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Texture)

bool Texture::ExtractImage(ImageRef&, int) const
{
    return false;
}

void Texture::UnloadFromGfxDevice(bool) {}

void Texture::ApplySettings()
{
    int dimension = GetDimension();
    bool hasMipMap = HasMipMap();
    // The stored colour space counts only when the shader colour space is 1; otherwise the device
    // is given 0.
    int colorSpace = GetShaderColorSpace() == 1 ? m_ColorSpace : 0;
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, dimension, hasMipMap, colorSpace);
    // Runs on each apply, whichever setting changed, so the slots' bias always follows the
    // settings.
    NotifyMipBiasChanged();
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    // An exact comparison: a NaN bias never equals itself and would be applied on each call.
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetUsageMode(int mode)
{
    if (m_UsageMode == mode)
        return;
    m_UsageMode = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int space)
{
    if (m_ColorSpace == space)
        return;
    m_ColorSpace = space;
    ApplySettings();
}

// The slot must not be in a list already: its old link is overwritten here without being removed
// from the other texture.
void Texture::AddTexEnvUser(Shadrel::TexEnv* slot)
{
    slot->texture = this;
    slot->textureUserIndex = int32_t(m_TexEnvUsers.size());
    m_TexEnvUsers.push_back(slot);
}

// Removes in constant time by moving the last entry into the gap, so the order of users isn't
// kept. The index must be the slot's own, as the entry found there isn't compared with the slot.
// An index out of range changes nothing, not even the slot.
void Texture::RemoveTexEnvUser(Shadrel::TexEnv* slot, int index)
{
    if (index < 0 || size_t(index) >= m_TexEnvUsers.size())
        return;
    Shadrel::TexEnv* last = m_TexEnvUsers.back();
    m_TexEnvUsers[index] = last;
    last->textureUserIndex = index;
    last->texture = this;
    m_TexEnvUsers.pop_back();
    // Cleared last on purpose: when the slot is itself the last entry, the lines above have just
    // linked it again.
    slot->texture = nullptr;
    slot->textureUserIndex = -1;
}

void Texture::DetachAllTexEnvUsers()
{
    for (Shadrel::TexEnv* slot : m_TexEnvUsers)
    {
        // Both fields are reset so that a slot doesn't later try to leave a list it is no longer
        // in.
        slot->texture = nullptr;
        slot->textureUserIndex = -1;
    }
    m_TexEnvUsers.clear();
    m_TexEnvUsers.shrink_to_fit();
}

void Texture::NotifyMipBiasChanged()
{
    for (Shadrel::TexEnv* slot : m_TexEnvUsers)
        slot->SetMipBias(m_TextureSettings.m_MipBias);
}

void Texture::NotifyUVScaleChanged()
{
    for (Shadrel::TexEnv* slot : m_TexEnvUsers)
        slot->SetUVScale(m_UVScaleX, m_UVScaleY);
}

void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    if (limit == s_MasterTextureLimit)
        return;
    // Stored before the reload, so uploads that read GetMasterTextureLimit see the new value.
    // Without a reload, textures already on the device stay as they are.
    s_MasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    for (Texture* texture : CollectTextures(false))
    {
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
    ReloadProcedural(true, true);
}

int Texture::GetMasterTextureLimit()
{
    return s_MasterTextureLimit;
}

void Texture::SetAnisoMode(int mode)
{
    if (mode == s_AnisoMode)
        return;
    s_AnisoMode = mode;
    // The limits must change before the loop below, because applying the settings is what brings
    // them to each texture.
    if (mode == 2)
        SetAnisoLimits(kForcedAnisoMinimum, kForcedAnisoMaximum);
    else if (mode == 0)
        SetAnisoLimits(1, 1);
    else
        SetAnisoLimits(1, kForcedAnisoMaximum);
    // Procedural textures are included here, since only sampler settings are sent and no pixels
    // are reloaded.
    for (Texture* texture : CollectTextures(true))
        texture->ApplySettings();
}

int Texture::GetAnisoMode()
{
    return s_AnisoMode;
}

void Texture::ReloadAll(bool unload, bool load, bool forceUnload, bool keepUsers)
{
    for (Texture* texture : CollectTextures(false))
    {
        if (unload)
        {
            texture->UnloadFromGfxDevice(forceUnload);
            // Dropping users is tied to unloading: with unload false, forceUnload and keepUsers
            // have no effect on this loop.
            if (!keepUsers)
                texture->DetachAllTexEnvUsers();
        }
        if (load)
            texture->UploadToGfxDevice();
    }
    ReloadProcedural(unload, load);
}

void UploadTexture2DData(TextureID id, const uint8_t* data, int dataSize, int width, int height, int mipCount,
                         int format, uint32_t uploadFlags, int usageMode, int colorSpace, int masterLimit)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const int last = mipCount - 1;
    // The last level can't be skipped, so a limit of 10 on a chain of 7 starts at 6. A negative
    // limit skips nothing.
    int skip = std::min(masterLimit, last);
    // The master limit never takes a texture below 8 texels a side.
    while (skip >= 1 && ((width >> skip) < 8 || (height >> skip) < 8))
        --skip;
    size_t offset = 0;
    int skipped = 0;
    auto skipLevel = [&]()
    {
        // The offset grows by the current level's size, so it must be added before the sides are
        // halved. Sides stop at 1, so 4x1 becomes 2x1.
        offset += CalculateImageSize(width, height, format);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        ++skipped;
    };
    while (skipped < skip)
        skipLevel();
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    // The device size is a hard bound, so this loop ignores the 8-texel floor and can go on to the
    // last level.
    while (skipped < last && (width > maxSize || height > maxSize))
        skipLevel();
    // Clamping a negative dataSize to 0 keeps it from turning into a huge size_t, and the check
    // also ensures that the remaining size computed below isn't negative.
    if (width > maxSize || height > maxSize || offset > size_t(std::max(dataSize, 0)))
    {
        device->UploadTexture2D(id, kTextureDimension2D, kFallbackPixel, 4, 1, 1, kTexFormatARGB32, 1, uploadFlags,
                                usageMode, colorSpace);
        return;
    }
    device->UploadTexture2D(id, kTextureDimension2D, data + offset, dataSize - int(offset), width, height, format,
                            mipCount - skipped, uploadFlags, usageMode, colorSpace);
}

int GetTextureAllocationPadding(int format)
{
    return IsCompressedTextureFormat(format) ? 0 : int(GetBytesPerPixel(format));
}

bool HasNPOTSupport(bool mipmapped)
{
    const int support = GetGraphicsCaps().npotSupport;
    // Level 1 covers only textures without mips, and level 2 covers both kinds.
    return mipmapped ? support == 2 : support > 0;
}

namespace
{
int CeilLog2(int value)
{
    int log = 0;
    // Rounds up: 64 gives 6, 65 gives 7, and values of 1 or less give 0. The 64-bit shift avoids
    // overflow for values above 2^30, where the loop reaches 1 << 31.
    while ((1LL << log) < (long long)value)
        ++log;
    return log;
}
}  // namespace

int ChooseSourceMipLevel(int sourceWidth, int sourceHeight, int destWidth, int destHeight)
{
    int byWidth = CeilLog2(sourceWidth) - CeilLog2(destWidth);
    int byHeight = CeilLog2(sourceHeight) - CeilLog2(destHeight);
    // The larger drop wins, and 0 stops a small source from giving a negative level: 100x50 to
    // 30x30 gives 7 - 5 = 2 and 6 - 5 = 1, so 2.
    return std::max({0, byWidth, byHeight});
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Texture, "Texture")

VANTU_CORE_CLASS_REGISTRATION(Texture)
{
    // Registering this class also hands over the material texture set-up and clean-up functions as
    // class callbacks.
    RegisterClassCallbacks(ClassID(Texture), &Texture::RegisterClassRecord, &InitializeMaterialTextures, nullptr,
                           &CleanupMaterialTextures);
}
