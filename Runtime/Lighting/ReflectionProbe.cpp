/*
 * Holds a reflection probe's capture settings, chooses the texture it shows and owns its real-time
 * capture target. Stored data passes through Transfer, which upgrades old intensities and marks an
 * incomplete body as refused. CheckConsistency brings numbers into usable ranges, and OnAfterLoad
 * then asks the manager for a refresh or, for a refused body, takes the probe off its list. The
 * m_BodyRefused flag links these steps: while it is set, AddToManager does nothing.
 */
#include "Runtime/Lighting/ReflectionProbe.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/StoredBitField.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
bool IsRenderTextureFormatSupported(int format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The range test comes before the table look-up because OnAfterLoad passes -1 when there is no
    // device.
    return format >= 0 && format < int(std::size(caps.supportsRenderTextureFormat)) &&
           caps.supportsRenderTextureFormat[format];
}

// Older data kept the intensity in linear space; the exponents are the
// ones that data was written with.
float UpgradedIntensity(float value)
{
    // The pieces cover zero and below, a linear toe, a curve up to 1 and a plain power from there
    // on. For example 0.002 gives about 0.026, 0.5 about 0.735, 1 stays 1 and 4 gives about 1.88.
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.41666f) - 0.055f;
    return std::pow(value, 0.45454547f);
}
}  // namespace

ReflectionProbe::ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_CapturePending(0),
      m_ArrayIndex(-1),
      m_RealtimeTexture(nullptr),
      m_CaptureTargets(nullptr),
      m_RealtimeTextureValid(0)
{
    // Reset fills in the stored settings but not the capture state, which is why the initialiser
    // list sets that separately.
    Reset();
}

ReflectionProbe::~ReflectionProbe() = default;

void ReflectionProbe::Reset()
{
    // Leaves the baked and custom textures and the capture state alone. Transfer relies on this
    // method for a refused body and therefore has to clear the two texture references itself.
    Super::Reset();
    m_Type = kTypeCube;
    m_Mode = kModeBaked;
    m_RefreshMode = kRefreshOnAwake;
    m_TimeSlicingMode = kSliceAllFacesAtOnce;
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
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_IntensityMultiplier = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
}

void ReflectionProbe::CheckConsistency()
{
    Super::CheckConsistency();
    m_Resolution = std::max(m_Resolution, 2);
    m_UpdateFrequency = std::max(m_UpdateFrequency, 0);
    // Written so that a stored NaN is raised too: it would break the capture
    // projection and the decode values.
    auto raise = [](float& value, float least)
    {
        if (!(value >= least))
            value = least;
    };
    // The near clip is settled first because the far clip's lower limit is derived from it. A near
    // clip of 0 becomes 0.01, and a far clip of 0 then becomes 0.01001. At a near clip of 500 the
    // small step rounds away, and the next float, about 500.00003, is used.
    raise(m_NearClip, 0.01f);
    raise(m_ShadowDistance, 0.0f);
    raise(m_FarClip, m_NearClip + 0.00001f);
    // Past about 100 the step is lost in the near clip's precision: the
    // next float keeps the far plane beyond it.
    if (!(m_FarClip > m_NearClip))
        m_FarClip = std::nextafter(m_NearClip, INFINITY);
    raise(m_IntensityMultiplier, 0.0f);
}

void ReflectionProbe::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // A probe listed before its refused body was read leaves the list.
    if (m_BodyRefused)
    {
        RemoveFromManager();
        return;
    }
    // Probes refreshed by script wait for an explicit request; the other refresh modes get a
    // refresh at load, provided a manager exists.
    if (m_RefreshMode != kRefreshViaScripting)
    {
        if (ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
            manager->RefreshNow(*this);
    }
    if (m_Mode == kModeRealtime && m_HDR)
    {
        GfxDevice* device = GetGfxDevice();
        // Without a device the format is -1, which counts as unsupported, so HDR is turned off in
        // that case too.
        const int format = device != nullptr ? device->GetDefaultHDRRenderTextureFormat() : -1;
        if (!IsRenderTextureFormatSupported(format))
        {
            LogMessage("HDR Render Texture not supported, disabling HDR on reflection probe.", 0, __FILE__, __LINE__,
                       kLogModeWarning, GetInstanceID());
            // This changes the stored setting itself, so a later write of the probe stores it
            // without HDR.
            m_HDR = false;
        }
    }
}

void ReflectionProbe::CleanupBeforeDestroy()
{
    // Leaving the manager destroys the captured texture.
    Super::CleanupBeforeDestroy();
    // Covers the case without a manager, where RemoveFromManager does nothing. If the texture has
    // already been released, the pointer is null and the call only clears the fields again.
    ReleaseRealtimeTexture();
}

void ReflectionProbe::AddToManager()
{
    // A refused probe holds defaults instead of its own settings, so it stays unlisted until a
    // later read succeeds and clears the flag.
    if (m_BodyRefused)
        return;
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
        manager->AddProbe(*this);
}

void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
        manager->RemoveProbe(*this);
}

Texture* ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
        case kModeBaked:
            return m_BakedTexture;
        case kModeRealtime:
        {
            // A capture target is shown only once it is marked valid; until then the manager's
            // default reflection stands in, or null when there is no manager.
            if (m_RealtimeTexture != nullptr && m_RealtimeTextureValid != 0)
                return m_RealtimeTexture;
            const ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
            return manager != nullptr ? manager->GetDefaultReflectionTexture() : nullptr;
        }
        case kModeCustom:
            return m_CustomBakedTexture;
        default:
            // CheckConsistency does not limit m_Mode, so a stored value outside the known modes
            // ends up here and yields no texture.
            ErrorStringObject(Format("Unknown probe mode: %d", m_Mode), GetInstanceID());
            return nullptr;
    }
}

int32_t ReflectionProbe::GetProbeTextureID() const
{
    const Texture* texture = GetTexture();
    // An id of 0 means that the probe has no texture to show.
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

void ReflectionProbe::SetBakedTexture(Texture* texture)
{
    m_BakedTexture = texture;
}

void ReflectionProbe::SetCustomBakedTexture(Texture* texture)
{
    m_CustomBakedTexture = texture;
}

void ReflectionProbe::SetRealtimeTexture(RenderTexture* texture)
{
    // The probe owns its target, so a different one destroys the old and clears the valid flag,
    // keeping the new texture hidden until it is marked valid. Setting the same texture again
    // skips this and keeps the flag.
    if (m_RealtimeTexture != texture)
        ReleaseRealtimeTexture();
    m_RealtimeTexture = texture;
    // The id is kept beside the pointer so that ReleaseRealtimeTexture can tell whether the
    // texture still exists.
    m_RealtimeTextureID = texture != nullptr ? texture->GetInstanceID() : 0;
}

void ReflectionProbe::ReleaseRealtimeTexture()
{
    // The texture may have been destroyed elsewhere, leaving the pointer dangling. Looking up the
    // id and comparing addresses avoids touching it, and destruction happens only when the same
    // object is still registered.
    if (m_RealtimeTexture != nullptr && Object::IDToPointer(m_RealtimeTextureID) == m_RealtimeTexture)
        DestroySingleObject(m_RealtimeTexture);
    m_RealtimeTexture = nullptr;
    m_RealtimeTextureID = 0;
    m_RealtimeTextureValid = 0;
}

template <class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // Just the two stored references need remapping. The real-time texture is runtime state
        // and is not transferred at all.
        transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
        transfer.Transfer(m_BakedTexture, "m_BakedTexture");
        return;
    }
    else
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_RefreshMode, "m_RefreshMode");
        transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode");
        transfer.Transfer(m_Resolution, "m_Resolution");
        transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency");
        transfer.Transfer(m_Importance, "m_Importance");
        StoredVectorField<Vector3f> boxSize{m_BoxSize}, boxOffset{m_BoxOffset};
        transfer.Transfer(boxSize, "m_BoxSize");
        transfer.Transfer(boxOffset, "m_BoxOffset");
        transfer.Transfer(m_NearClip, "m_NearClip");
        transfer.Transfer(m_FarClip, "m_FarClip");
        transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
        transfer.Transfer(m_ClearFlags, "m_ClearFlags");
        ColorRGBAfField background{m_BackGroundColor};
        transfer.Transfer(background, "m_BackGroundColor");
        StoredBitField cullingMask{m_CullingMask, 0x400001};
        transfer.Transfer(cullingMask, "m_CullingMask");
        transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
        transfer.Transfer(m_HDR, "m_HDR");
        transfer.Transfer(m_BoxProjection, "m_BoxProjection");
        transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
        transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
        // The four flags above may end off an alignment boundary, so the position is padded before
        // the texture references.
        transfer.Align();
        transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
        transfer.Transfer(m_BakedTexture, "m_BakedTexture");
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            // Runs after the field is read and only for old data. Writing stores version 2, so the
            // conversion is not applied twice to the same value.
            if (transfer.IsVersionAtMost(1))
                m_IntensityMultiplier = UpgradedIntensity(m_IntensityMultiplier);
        }
        // A body that ended early keeps none of what it read, and the probe
        // stays out of its manager until a whole body is read.
        if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
        {
            // Set anew by each read, so a later complete body lifts an earlier refusal.
            m_BodyRefused = transfer.GetCachedReader().HasError();
            if (m_BodyRefused)
            {
                // Falls back to the defaults, not to the values from before the read. It follows
                // the intensity upgrade, so nothing of the partial body remains in the settings.
                Reset();
                m_CustomBakedTexture = PPtr<Texture>();
                m_BakedTexture = PPtr<Texture>();
            }
        }
    }
}

VANTU_INSTANTIATE_TRANSFER(ReflectionProbe)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ReflectionProbe)
VANTU_IMPLEMENT_OBJECT_CLASS(ReflectionProbe, "ReflectionProbe")

VANTU_CORE_CLASS_REGISTRATION(ReflectionProbe)
{
    RegisterClassCallbacks(ClassID(ReflectionProbe), &ReflectionProbe::RegisterClassRecord, nullptr, nullptr, nullptr);
}
