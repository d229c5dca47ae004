/*
 * Keeps two views of a scene's lighting in step: the stored members that Transfer reads and
 * writes, and m_SetupData, the plain values and texture ids derived from them. The mode and the
 * probe weight are copied across in the constructor, in Reset and at the end of a transfer.
 * Texture ids are rebuilt by UpdateLightmapTextures, which runs after loading and when the
 * lightmap list is set or extended, so a read must be followed by OnAfterLoad before they match.
 * The probe queries pass through to the LightProbes asset with the indirect output scale applied.
 */
#include "Runtime/Lighting/LightmapSettings.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/TextureDecodeValues.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

// A lightmap that does not resolve binds black, never a stale id.
TextureID LightmapSettings::GetTextureIDOrBlack(const Texture2D* texture)
{
    return texture != nullptr ? texture->GetTextureID() : GetBlackTextureID();
}

template <class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
}

template <class TransferFunction>
void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_BounceScale, "m_BounceScale");
    transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
    transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
    transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
    transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    // The flags above need not end on an alignment boundary, so the position is padded before
    // whatever is stored next.
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // Older data said whether the environment lit dynamically instead.
        if (transfer.IsVersionAtMost(1))
        {
            // The old flag is the inverse of the mode: a stored false gives mode 1, a stored true
            // gives 0. When the data lacks the property, DidReadLastProperty is false and the mode
            // is 0 as well.
            bool dynamicEnvironment = true;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = transfer.DidReadLastProperty() && !dynamicEnvironment ? 1 : 0;
        }
    }
}

LightmapSettings::LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_LightmapsMode(1), m_RuntimeCPUUsage(25)
{
    // The setup data holds copies, so the defaults have to be pushed into it here; nothing reads
    // through to the members later.
    m_SetupData.lightmapsMode = m_LightmapsMode;
    m_SetupData.lightProbeRealtimeWeight = m_GISettings.m_IndirectOutputScale;
}

// The lightmaps, probes and their mapping come from baking and survive.
void LightmapSettings::Reset()
{
    Super::Reset();
    // Goes through the setter so that the copy in the setup data changes together with the member.
    SetStoredLightmapsMode(1);
    m_RuntimeCPUUsage = 25;
    m_GISettings = GISettings();
    m_SetupData.lightProbeRealtimeWeight = m_GISettings.m_IndirectOutputScale;
}

void LightmapSettings::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    m_SetupData.lightmapsMode = m_LightmapsMode;
    // Transfer leaves the texture ids alone, so the ids for the lightmaps just read are first
    // built here.
    UpdateLightmapTextures();
}

void LightmapSettings::SetStoredLightmapsMode(int mode)
{
    m_LightmapsMode = mode;
    m_SetupData.lightmapsMode = mode;
}

void LightmapSettings::SetLightmaps(const std::vector<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    UpdateLightmapTextures();
}

void LightmapSettings::UpdateLightmapTextures()
{
    // Assigning fresh entries drops ids left over from a longer list and keeps entry i of the
    // setup data in line with lightmap i. An unresolved lightmap keeps its place with the black
    // texture, so the indices after it do not shift.
    m_SetupData.lightmaps.assign(m_Lightmaps.size(), LightmapSetupData::Entry());
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        m_SetupData.lightmaps[i].textures[0] = GetTextureIDOrBlack(m_Lightmaps[i].m_Lightmap);
        m_SetupData.lightmaps[i].textures[1] = GetTextureIDOrBlack(m_Lightmaps[i].m_IndirectLightmap);
    }
    // The decode values follow the first lightmap's encoding.
    Texture2D* first = m_Lightmaps.empty() ? nullptr : static_cast<Texture2D*>(m_Lightmaps[0].m_Lightmap);
    // An empty list and a first lightmap that does not resolve both report 0 for the usage mode
    // and the colour space.
    m_SetupData.firstLightmapUsageMode = first != nullptr ? first->GetUsageMode() : 0;
    m_SetupData.firstLightmapColorSpace = first != nullptr ? first->GetStoredColorSpace() : 0;
}

void LightmapSettings::AppendLightmaps(const std::vector<LightmapData>& lightmaps)
{
    const int appended = int(lightmaps.size());
    const int current = int(m_Lightmaps.size());
    int allowed = appended;
    // With 250 lightmaps present and 10 appended, 260 exceeds 254, so the first 4 are taken and
    // the rest dropped with an error. SetLightmaps applies no limit, so the current count may
    // already be above it: 300 would leave -46, which the clamp turns into 0.
    if (appended + current > kMaxLightmaps)
    {
        allowed = std::max(kMaxLightmaps - current, 0);
        ErrorString(
            Format("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. Appending only "
                   "%i lightmaps. Objects that use lightmaps past that limit won't get proper lightmaps.",
                   appended, kMaxLightmaps, allowed));
    }
    // Nothing to add, either because the input is empty or the list is full, so the texture ids
    // need no rebuild.
    if (allowed < 1)
        return;
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.begin() + allowed);
    UpdateLightmapTextures();
}

void LightmapSettings::SetDynamicLightmapTextures(const TextureID (*triples)[3], int count)
{
    // Replaces the whole list, so a count of 0 clears it. A negative count does the same: the size
    // is clamped to 0 and the loop does not run.
    m_SetupData.realtimeLightmaps.assign(std::max(count, 0), LightmapSetupData::Entry());
    for (int i = 0; i < count; ++i)
        std::copy(triples[i], triples[i] + 3, m_SetupData.realtimeLightmaps[i].textures);
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    return m_LightProbes;
}

bool LightmapSettings::HasLightProbes() const
{
    const LightProbes* probes = GetLightProbes();
    // An asset without probes counts as having none, just like a reference that does not resolve.
    return probes != nullptr && probes->GetProbeCount() != 0;
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    const Texture2D* first = m_Lightmaps.empty() ? nullptr : static_cast<Texture2D*>(m_Lightmaps[0].m_Lightmap);
    if (first == nullptr)
        return GetTextureDecodeValues(0, 0, 1.0f);
    // The lightmap's stored colour space counts only while the shader colour space is 1; otherwise
    // 0 is passed. That makes the result differ from the raw value cached in
    // firstLightmapColorSpace.
    return GetTextureDecodeValues(first->GetUsageMode(), GetShaderColorSpace() == 1 ? first->GetStoredColorSpace() : 0,
                                  1.0f);
}

Vector4f LightmapSettings::GetDynamicLightmapDecodeValues()
{
    return Vector4f(5.0f, GetShaderColorSpace() == 0 ? 0.45454547f : 1.0f, 0.0f, 0.0f);
}

bool LightmapSettings::InterpolateLightProbes(const Vector3f& position, int& tetrahedronHint,
                                              float coefficients[27]) const
{
    const LightProbes* probes = GetLightProbes();
    // On failure both the hint and the coefficients are left as the caller passed them.
    if (probes == nullptr)
        return false;
    SphericalHarmonicsL2 sh;
    // Cleared first so that the copied result cannot depend on leftover stack contents.
    sh.SetZero();
    float weights[4];
    float outside = 0.0f;
    int32_t hint = tetrahedronHint;
    probes->InterpolateProbes(position, hint, weights, outside, sh, m_GISettings.m_IndirectOutputScale);
    // The updated hint goes back to the caller, who can pass it in again for the next position.
    // The weights and the outside value are needed only for the call and are dropped.
    tetrahedronHint = hint;
    // Second-order spherical harmonics have 9 coefficients for each of 3 colour channels, which
    // makes the 27 floats the caller's array must hold.
    std::copy(sh.GetPtr(), sh.GetPtr() + 27, coefficients);
    return true;
}

bool LightmapSettings::GetLightProbeCoefficients(int probeIndex, float coefficients[27]) const
{
    const LightProbes* probes = GetLightProbes();
    // The null test has to come first, since the upper bound is asked of the asset. With 10 probes
    // the valid indices are 0 to 9; for others the output stays untouched.
    if (probes == nullptr || probeIndex < 0 || probeIndex >= probes->GetProbeCount())
        return false;
    const SphericalHarmonicsL2 sh = probes->GetProbeSH(probeIndex, m_GISettings.m_IndirectOutputScale);
    std::copy(sh.GetPtr(), sh.GetPtr() + 27, coefficients);
    return true;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && !probes->GetData().m_Tetrahedralization.m_Tetrahedra.empty();
}

template <class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    // The manager part stores nothing.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // Remapping visits just the members that hold object references, the scene mapping through
        // its renderers. The mode, the settings and the CPU usage hold none.
        transfer.Transfer(m_GISceneMapping, "m_GISceneMapping");
        transfer.Transfer(m_LightProbes, "m_LightProbes");
        transfer.Transfer(m_Lightmaps, "m_Lightmaps");
        return;
    }
    else
    {
        transfer.SetVersion(5);
        struct Stored
        {
            GISceneMapping mapping;
            PPtr<LightProbes> probes;
            std::vector<LightmapData> lightmaps;
            int mode;
            GISettings settings;
            int cpuUsage;
        };
        // Reading writes straight into the members, so a copy is taken beforehand to return to if
        // the body proves incomplete. Transfers that do not read leave it unused.
        [[maybe_unused]] Stored before;
        if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
            before =
                Stored{m_GISceneMapping, m_LightProbes, m_Lightmaps, m_LightmapsMode, m_GISettings, m_RuntimeCPUUsage};
        transfer.Transfer(m_GISceneMapping, "m_GISceneMapping");
        transfer.Transfer(m_LightProbes, "m_LightProbes");
        transfer.Transfer(m_Lightmaps, "m_Lightmaps");
        transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
        transfer.Align();
        transfer.Transfer(m_GISettings, "m_GISettings");
        transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            // These upgrades overwrite values read above, so they must follow the reads. Version 1
            // data passes both tests and ends with mode 1, baked lightmaps on and real-time ones
            // off. GISettings carries its own version, upgraded separately in its Transfer.
            if (transfer.IsVersionAtMost(3))
                m_LightmapsMode = 1;
            if (transfer.IsVersionAtMost(1))
            {
                m_GISettings.m_EnableBakedLightmaps = true;
                m_GISettings.m_EnableRealtimeLightmaps = false;
            }
        }
        // A body that ended early keeps none of what it read: the settings
        // from before the read stay in use.
        if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
            if (transfer.GetCachedReader().HasError())
            {
                // Restoring comes after the upgrades, so a failed read of old data does not leave
                // upgraded values behind either.
                m_GISceneMapping = std::move(before.mapping);
                m_LightProbes = before.probes;
                m_Lightmaps = std::move(before.lightmaps);
                m_LightmapsMode = before.mode;
                m_GISettings = before.settings;
                m_RuntimeCPUUsage = before.cpuUsage;
            }
        // Copied last, so that the setup data follows the values that stay in use, whether newly
        // read or restored.
        m_SetupData.lightmapsMode = m_LightmapsMode;
        m_SetupData.lightProbeRealtimeWeight = m_GISettings.m_IndirectOutputScale;
    }
}

LightmapSettings* GetLightmapSettingsIfExists()
{
    return static_cast<LightmapSettings*>(GetManagerSlotOfClass(kLightmapSettingsSlot, ClassID(LightmapSettings)));
}

// The body of Transfer is defined in this source file, so the instantiations used elsewhere have
// to be produced here.
VANTU_INSTANTIATE_TRANSFER(LightmapSettings)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(LightmapSettings)
VANTU_IMPLEMENT_OBJECT_CLASS(LightmapSettings, "LightmapSettings")

VANTU_CORE_CLASS_REGISTRATION(LightmapSettings)
{
    RegisterClassCallbacks(ClassID(LightmapSettings), &LightmapSettings::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
