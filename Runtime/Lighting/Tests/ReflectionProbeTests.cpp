#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
class ProbeTestDevice final : public RenderTargetTestDevice
{
public:
    int GetDefaultRenderTextureFormat() override { return kRTFormatARGB32; }
    int GetDefaultHDRRenderTextureFormat() override { return kRTFormatARGBHalf; }
};

class LightingReflectionProbe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        m_Caps = GetGraphicsCaps();
        GetGraphicsCaps().hasRenderTextures = true;
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf] = true;
        probe = MakeLiveObject<ReflectionProbe>();
    }
    void TearDown() override
    {
        DestroySingleObject(probe);
        GetGraphicsCaps() = m_Caps;
    }
    ProbeTestDevice m_Device;
    ScopedTextureDevice m_DeviceScope{m_Device};
    GraphicsCaps m_Caps;
    ReflectionProbe* probe = nullptr;
};
}  // namespace

TEST_F(LightingReflectionProbe, ConsistencyClampsTheSettings)
{
    struct Case
    {
        int resolution, frequency;
        float nearClip, farClip, shadowDistance, intensity;
        int wantResolution, wantFrequency;
        float wantNear, wantFar, wantShadow, wantIntensity;
    } cases[] = {
        {0, -3, 0.0f, 0.005f, -1.0f, -2.0f, 2, 0, 0.01f, 0.01001f, 0.0f, 0.0f},
        {1, 0, 5.0f, 5.0f, 10.0f, 1.0f, 2, 0, 5.0f, 5.00001f, 10.0f, 1.0f},
        {256, 4, 0.3f, 1000.0f, 100.0f, 2.0f, 256, 4, 0.3f, 1000.0f, 100.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        probe->SetResolution(c.resolution);
        probe->SetUpdateFrequency(c.frequency);
        probe->SetNearClip(c.nearClip);
        probe->SetFarClip(c.farClip);
        probe->SetShadowDistance(c.shadowDistance);
        probe->SetIntensityMultiplier(c.intensity);
        probe->CheckConsistency();
        EXPECT_EQ(probe->GetResolution(), c.wantResolution);
        EXPECT_EQ(probe->GetUpdateFrequency(), c.wantFrequency);
        EXPECT_FLOAT_EQ(probe->GetNearClip(), c.wantNear);
        EXPECT_FLOAT_EQ(probe->GetFarClip(), c.wantFar);
        EXPECT_FLOAT_EQ(probe->GetShadowDistance(), c.wantShadow);
        EXPECT_FLOAT_EQ(probe->GetIntensityMultiplier(), c.wantIntensity);
    }
    // The defaults of a reset.
    probe->Reset();
    EXPECT_EQ(probe->GetResolution(), 128);
    EXPECT_TRUE(probe->GetHDR());
    EXPECT_EQ(probe->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(probe->GetImportance(), 1);
    EXPECT_FLOAT_EQ(probe->GetBackgroundColor().b, 0.4745098f);
}

// A real-time HDR probe without an HDR render-texture format drops HDR
// with a warning; other probes keep theirs. Loading asks for a render
// unless scripts refresh the probe.
TEST_F(LightingReflectionProbe, LoadingChecksHDRAndRequestsARender)
{
    struct Case
    {
        int mode, refreshMode;
        bool hdrSupported, wantHDR, wantWarning, wantRender;
    } cases[] = {
        {ReflectionProbe::kModeRealtime, 0, false, false, true, true},
        {ReflectionProbe::kModeRealtime, 2, true, true, false, false},
        {ReflectionProbe::kModeBaked, 0, false, true, false, true},
    };
    for (const Case& c : cases)
    {
        ReflectionProbe* loaded = MakeLiveObject<ReflectionProbe>();
        loaded->SetMode(c.mode);
        loaded->SetRefreshMode(c.refreshMode);
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf] = c.hdrSupported;
        LogEntryRecorder log;
        loaded->OnAfterLoad(0);
        EXPECT_EQ(loaded->GetHDR(), c.wantHDR) << c.mode;
        EXPECT_EQ(loaded->NeedsRender(), c.wantRender) << c.mode;
        bool warned = false;
        for (const LogEntryRecorder::Entry& entry : log.Entries())
            warned = warned || (entry.mode == kLogModeWarning &&
                                entry.text.rfind("HDR Render Texture not supported, disabling HDR on reflection probe.",
                                                 0) == 0 &&
                                entry.instanceID == loaded->GetInstanceID());
        EXPECT_EQ(warned, c.wantWarning) << c.mode;
        DestroySingleObject(loaded);
    }
}

TEST_F(LightingReflectionProbe, TheTextureIdFollowsTheMode)
{
    Texture2D* baked = MakeLiveObject<Texture2D>();
    Texture2D* custom = MakeLiveObject<Texture2D>();
    Texture2D* fallback = MakeLiveObject<Texture2D>();
    probe->SetBakedTexture(baked);
    probe->SetCustomBakedTexture(custom);
    ReflectionProbes& probes = GetReflectionProbes();

    probe->SetMode(ReflectionProbe::kModeBaked);
    EXPECT_EQ(probe->GetProbeTextureID(), baked->GetInstanceID());
    probe->SetMode(ReflectionProbe::kModeCustom);
    EXPECT_EQ(probe->GetProbeTextureID(), custom->GetInstanceID());

    // A real-time probe before its first render: the default reflection.
    probe->SetMode(ReflectionProbe::kModeRealtime);
    probes.SetDefaultReflectionTexture(nullptr);
    EXPECT_EQ(probe->GetProbeTextureID(), 0);
    probes.SetDefaultReflectionTexture(fallback);
    EXPECT_EQ(probe->GetProbeTextureID(), fallback->GetInstanceID());
    RenderTexture* rendered = probe->CreateProbeRenderTexture();
    ASSERT_NE(rendered, nullptr);
    probe->SetRealtimeTexture(rendered, false);
    EXPECT_EQ(probe->GetProbeTextureID(), fallback->GetInstanceID());
    probe->SetRealtimeTexture(rendered, true);
    EXPECT_EQ(probe->GetProbeTextureID(), rendered->GetInstanceID());
    probe->ReleaseRealtimeTexture();
    EXPECT_EQ(probe->GetRealtimeTexture(), nullptr);
    EXPECT_EQ(probe->GetProbeTextureID(), fallback->GetInstanceID());
    probes.SetDefaultReflectionTexture(nullptr);

    BaseClassesLogCapture errors;
    probe->SetMode(7);
    EXPECT_EQ(probe->GetProbeTextureID(), 0);
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{"Unknown probe mode: 7"});
    for (Object* object : {baked, custom, fallback})
        DestroySingleObject(object);
}

// Probes of the same type, resolution and HDR share a free pool entry; any
// of those differing makes another.
TEST_F(LightingReflectionProbe, PoolEntriesAreSharedByKey)
{
    ReflectionProbes probes;
    ReflectionProbe* same = MakeLiveObject<ReflectionProbe>();
    ReflectionProbe* other = MakeLiveObject<ReflectionProbe>();
    other->SetResolution(64);

    ReflectionProbePoolEntry& first = probes.AcquireProbeRenderTextures(*probe);
    ASSERT_NE(first.textures[0], nullptr);
    EXPECT_EQ(first.textures[0]->GetWidth(), 128);
    EXPECT_EQ(first.textures[0]->GetDimension(), kTextureDimensionCube);
    EXPECT_EQ(first.textures[0]->GetColorFormat(), kRTFormatARGBHalf);
    EXPECT_NE(first.textures[1], first.textures[0]);
    // Taken: the same key gets a new entry until the first is free.
    ReflectionProbePoolEntry& second = probes.AcquireProbeRenderTextures(*same);
    EXPECT_NE(&second, &first);
    probes.ReleaseProbeRenderTextures(first);
    EXPECT_EQ(&probes.AcquireProbeRenderTextures(*same), &first);
    probes.ReleaseProbeRenderTextures(second);
    EXPECT_NE(&probes.AcquireProbeRenderTextures(*other), &second);
    EXPECT_EQ(probes.GetPoolEntryCount(), 3u);

    uint64_t a[2], b[2];
    probe->ComputePoolKey(a);
    same->SetHDR(false);
    same->ComputePoolKey(b);
    EXPECT_FALSE(a[0] == b[0] && a[1] == b[1]);
    same->SetHDR(true);
    same->SetType(ReflectionProbe::kTypeFlat);
    same->ComputePoolKey(b);
    EXPECT_FALSE(a[0] == b[0] && a[1] == b[1]);

    ReflectionProbeBindingRecord record;
    std::memset(record.bytes, 0xAB, sizeof(record.bytes));
    ClearProbeBindingRecord(record);
    for (uint8_t byte : record.bytes)
        ASSERT_EQ(byte, 0);
    DestroySingleObject(same);
    DestroySingleObject(other);
}
