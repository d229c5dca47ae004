#include "Runtime/Lighting/ReflectionProbe.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
const int kProbeTextureHideFlags = 61;
const int kOnAfterLoadFromCode = 4;
const int kLinearColorSpace = 1;

bool IsRenderTextureFormatSupported(int format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return format >= 0 && format < int(std::size(caps.supportsRenderTextureFormat)) &&
           caps.supportsRenderTextureFormat[format];
}
}  // namespace

void ClearProbeBindingRecord(ReflectionProbeBindingRecord& record)
{
    std::memset(record.bytes, 0, sizeof(record.bytes));
}

ReflectionProbe::ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_ManagerIndex(-1),
      m_SecondManagerIndex(-1),
      m_RealtimeTexture(nullptr),
      m_Rendered(false),
      m_NeedsRender(false),
      m_RenderQueued(false),
      m_LastRenderFrame(-1)
{
    Reset();
}

ReflectionProbe::~ReflectionProbe() = default;

void ReflectionProbe::Reset()
{
    Super::Reset();
    m_Type = kTypeCube;
    m_Mode = kModeBaked;
    m_RefreshMode = 0;
    m_TimeSlicingMode = 0;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_Importance = 1;
    m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_CullingMask = 0xFFFFFFFFu;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(0.19215687f, 0.3019608f, 0.4745098f, 0.0f);
    m_IntensityMultiplier = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    m_ManagerIndex = -1;
    m_SecondManagerIndex = -1;
}

void ReflectionProbe::CheckConsistency()
{
    Super::CheckConsistency();
    m_Resolution = std::max(m_Resolution, 2);
    m_UpdateFrequency = std::max(m_UpdateFrequency, 0);
    m_NearClip = std::max(m_NearClip, 0.01f);
    m_ShadowDistance = std::max(m_ShadowDistance, 0.0f);
    m_FarClip = std::max(m_FarClip, m_NearClip + 0.00001f);
    m_IntensityMultiplier = std::max(m_IntensityMultiplier, 0.0f);
}

void ReflectionProbe::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if (m_RefreshMode != kRefreshViaScripting)
        RequestProbeUpdate();
    if (m_Mode == kModeRealtime && m_HDR)
    {
        GfxDevice* device = GetGfxDevice();
        const int format = device != nullptr ? device->GetDefaultHDRRenderTextureFormat() : -1;
        if (!IsRenderTextureFormatSupported(format))
        {
            LogMessage("HDR Render Texture not supported, disabling HDR on reflection probe.", 0, __FILE__, __LINE__,
                       kLogModeWarning, GetInstanceID());
            m_HDR = false;
        }
    }
}

void ReflectionProbe::CleanupBeforeDestroy()
{
    ReleaseRealtimeTexture();
    Super::CleanupBeforeDestroy();
}

void ReflectionProbe::RequestProbeUpdate()
{
    // The manager's render queue picks the flag up once it lists the probe.
    m_NeedsRender = true;
}

int32_t ReflectionProbe::GetProbeTextureID() const
{
    switch (m_Mode)
    {
        case kModeBaked:
            return m_BakedTexture.GetInstanceID();
        case kModeRealtime:
            if (m_RealtimeTexture != nullptr && m_Rendered)
                return m_RealtimeTexture->GetInstanceID();
            return GetReflectionProbes().GetDefaultReflectionTextureID();
        case kModeCustom:
            return m_CustomBakedTexture.GetInstanceID();
        default:
            ErrorStringObject(Format("Unknown probe mode: %d", m_Mode), GetInstanceID());
            return 0;
    }
}

void ReflectionProbe::SetBakedTexture(Texture* texture)
{
    m_BakedTexture = texture;
}

void ReflectionProbe::SetCustomBakedTexture(Texture* texture)
{
    m_CustomBakedTexture = texture;
}

void ReflectionProbe::SetRealtimeTexture(RenderTexture* texture, bool rendered)
{
    if (m_RealtimeTexture != nullptr && m_RealtimeTexture != texture)
        DestroySingleObject(m_RealtimeTexture);
    m_RealtimeTexture = texture;
    m_Rendered = texture != nullptr && rendered;
}

void ReflectionProbe::ReleaseRealtimeTexture()
{
    if (m_RealtimeTexture != nullptr)
        DestroySingleObject(m_RealtimeTexture);
    m_RealtimeTexture = nullptr;
    m_Rendered = false;
}

RenderTexture* ReflectionProbe::CreateProbeRenderTexture() const
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(ClassID(RenderTexture), 0, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kProbeTextureHideFlags);
    texture->SetName(GetName());
    texture->SetWidth(m_Resolution);
    texture->SetHeight(m_Resolution);
    texture->SetColorFormat(m_HDR ? device->GetDefaultHDRRenderTextureFormat()
                                  : device->GetDefaultRenderTextureFormat());
    texture->SetDepthFormat(0);
    texture->SetDimension(m_Type == kTypeCube ? kTextureDimensionCube : kTextureDimension2D);
    texture->SetSRGBReadWrite(GetShaderColorSpace() == kLinearColorSpace && !m_HDR);
    texture->SetMipMap(true);
    texture->SetGenerateMips(false);
    texture->Create();
    texture->OnAfterLoad(kOnAfterLoadFromCode);
    return texture;
}

void ReflectionProbe::ComputePoolKey(uint64_t key[2]) const
{
    // The device object stands for the device identifier: entries made for
    // one device never match another's requests.
    const uint64_t device = uint64_t(reinterpret_cast<uintptr_t>(GetGfxDevice()));
    const int32_t type = m_Type, resolution = m_Resolution, colorSpace = GetShaderColorSpace();
    const uint8_t hdr = m_HDR ? 1 : 0;
    const uint8_t sRGB = colorSpace == kLinearColorSpace && !m_HDR ? 1 : 0;
    uint8_t bytes[8 + 4 + 4 + 1 + 4 + 1];
    uint8_t* at = bytes;
    auto put = [&at](const void* value, size_t size)
    {
        std::memcpy(at, value, size);
        at += size;
    };
    put(&device, 8);
    put(&type, 4);
    put(&resolution, 4);
    put(&hdr, 1);
    put(&colorSpace, 4);
    put(&sRGB, 1);
    key[0] = key[1] = 0;
    SpookyHash128(bytes, sizeof(bytes), &key[0], &key[1]);
}

ReflectionProbes::~ReflectionProbes()
{
    for (ReflectionProbePoolEntry* entry : m_Pool)
    {
        for (RenderTexture* texture : entry->textures)
        {
            if (texture != nullptr)
                DestroySingleObject(texture);
        }
        VANTU_DELETE(entry, kMemRenderer);
    }
}

void ReflectionProbes::SetDefaultReflectionTexture(Texture* texture)
{
    m_DefaultReflectionTexture = texture != nullptr ? texture->GetInstanceID() : 0;
}

ReflectionProbePoolEntry& ReflectionProbes::AcquireProbeRenderTextures(const ReflectionProbe& probe)
{
    uint64_t key[2];
    probe.ComputePoolKey(key);
    for (ReflectionProbePoolEntry* entry : m_Pool)
    {
        if (entry->free && entry->key[0] == key[0] && entry->key[1] == key[1])
        {
            entry->free = false;
            return *entry;
        }
    }
    ReflectionProbePoolEntry* entry = VANTU_NEW(ReflectionProbePoolEntry, kMemRenderer);
    entry->key[0] = key[0];
    entry->key[1] = key[1];
    entry->free = false;
    entry->textures[0] = probe.CreateProbeRenderTexture();
    entry->textures[1] = probe.CreateProbeRenderTexture();
    m_Pool.push_back(entry);
    return *entry;
}

ReflectionProbes& GetReflectionProbes()
{
    // Kept to the end of the process: probes reach it while objects are
    // destroyed at shutdown.
    static ReflectionProbes* s_Probes = new ReflectionProbes();
    return *s_Probes;
}

VANTU_IMPLEMENT_OBJECT_CLASS(ReflectionProbe, "ReflectionProbe")

VANTU_CORE_CLASS_REGISTRATION(ReflectionProbe)
{
    RegisterClassCallbacks(ClassID(ReflectionProbe), &ReflectionProbe::RegisterClassRecord, nullptr, nullptr, nullptr);
}
