/*
 * Checks how a ReflectionProbe clamps its settings, survives a write and read, reacts to loading
 * and picks the texture it shows. Settings go in through setters, pass through CheckConsistency, a
 * stored byte form or OnAfterLoad, and are then compared through getters and the manager's queue
 * of capture steps. The fixture supplies one loose probe without a game object, and on request
 * probes that the manager lists. The graphics caps and the probe manager are shared beyond a
 * single case, so what a case changes there has to be put back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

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
        // The caps are global, so the copy has to be taken before the lines below change them;
        // TearDown writes it back.
        m_Caps = GetGraphicsCaps();
        GetGraphicsCaps().hasRenderTextures = true;
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf] = true;
        probe = MakeLiveObject<ReflectionProbe>();
    }
    void TearDown() override
    {
        // Listed probes go away with their game objects, the loose one on its own. A case that
        // destroys a listed object itself must also take it out of m_Objects, or it would be
        // destroyed a second time here.
        for (Vantu::GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
        DestroySingleObject(probe);
        GetGraphicsCaps() = m_Caps;
    }
    // A probe on an active game object: listed with the manager.
    ReflectionProbe* MakeListedProbe()
    {
        Vantu::GameObject* object = CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
        m_Objects.push_back(object);
        return static_cast<ReflectionProbe*>(object->GetComponentExactClassID(ClassID(ReflectionProbe)));
    }
    // The stored form read back as data of the given class version.
    void ReadAsVersion(ReflectionProbe& source, ReflectionProbe& target, int version)
    {
        // The bytes always have the current layout; only the version number in the tree's root
        // node is altered. The reader therefore finds the same fields but treats them as older
        // data, which works only while the two versions differ in meaning and not in layout.
        const std::vector<uint8_t> bytes = WriteStoredObject(source);
        TypeTree tree;
        GenerateTypeTree(source, tree, 0);
        tree.GetNode(TypeTreeIterator(&tree, 0)).m_Version = version;
        // The transfer reads through this stream's cacher, so the stream has to live until End is
        // called.
        SerializeTestBytes stream(bytes, 8);
        SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
        transfer.GetCachedReader().Init(stream.Cacher(), 0, bytes.size());
        target.VirtualTransferSafeRead(transfer);
        transfer.GetCachedReader().End();
    }

    // Declaration order matters: m_DeviceScope takes a reference to m_Device, so the device must
    // be constructed first and is destroyed last. Both outlive TearDown, so objects destroyed
    // there still have the device.
    ProbeTestDevice m_Device;
    ScopedTextureDevice m_DeviceScope{m_Device};
    GraphicsCaps m_Caps;
    ReflectionProbe* probe = nullptr;
    std::vector<Vantu::GameObject*> m_Objects;
};
}  // namespace

TEST_F(LightingReflectionProbe, ConsistencyClampsTheSettings)
{
    struct Case
    {
        // In the first row the near clip rises from 0 to 0.01, and the far clip of 0.005, now
        // below it, becomes near plus 0.00001, that is 0.01001. In the other order 0.005 would be
        // compared with 0 and kept. The NaN row matters because every ordered comparison with NaN
        // is false, so a plain "less than minimum" check would let it through.
        int resolution, frequency;
        float nearClip, farClip, shadowDistance, intensity;
        int wantResolution, wantFrequency;
        float wantNear, wantFar, wantShadow, wantIntensity;
    } cases[] = {
        // A near clip of 0 is raised before the far clip is compared with it.
        {0, -3, 0.0f, 0.005f, -1.0f, -2.0f, 2, 0, 0.01f, 0.01001f, 0.0f, 0.0f},
        {1, 0, 5.0f, 5.0f, 10.0f, 1.0f, 2, 0, 5.0f, 5.00001f, 10.0f, 1.0f},
        // No power-of-two rounding.
        {3, 4, 0.3f, 1000.0f, 100.0f, 2.0f, 3, 4, 0.3f, 1000.0f, 100.0f, 2.0f},
        // Stored NaNs are raised as well.
        {128, 0, NAN, NAN, NAN, NAN, 128, 0, 0.01f, 0.01001f, 0.0f, 0.0f},
        // Where the step is below the near clip's precision the far clip
        // still ends beyond it.
        {128, 0, 1e6f, 1e6f, 1.0f, 1.0f, 128, 0, 1e6f, std::nextafter(1e6f, INFINITY), 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        // One probe serves all rows; each row sets all six values, so nothing carries over from
        // the row before.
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
        // EXPECT_FLOAT_EQ accepts a difference of 4 ULPs, so in the 1e6 row a far clip equal to
        // the near clip would still pass it. Floats there are 0.0625 apart, which swallows a step
        // of 0.00001; only this strict comparison proves that the far clip lies beyond.
        EXPECT_GT(probe->GetFarClip(), probe->GetNearClip());
        EXPECT_FLOAT_EQ(probe->GetShadowDistance(), c.wantShadow);
        EXPECT_FLOAT_EQ(probe->GetIntensityMultiplier(), c.wantIntensity);
    }
    // The last row left clips of about 1e6 and an intensity of 1, so Reset starts from a probe
    // that was changed.
    probe->Reset();
    EXPECT_EQ(probe->GetType(), ReflectionProbe::kTypeCube);
    EXPECT_EQ(probe->GetMode(), ReflectionProbe::kModeBaked);
    EXPECT_EQ(probe->GetResolution(), 128);
    EXPECT_TRUE(probe->GetHDR());
    EXPECT_TRUE(probe->GetUseOcclusionCulling());
    EXPECT_FALSE(probe->GetBoxProjection());
    EXPECT_EQ(probe->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(probe->GetClearFlags(), 1u);
    EXPECT_EQ(probe->GetImportance(), 1);
    EXPECT_EQ(probe->GetBoxSize(), Vector3f(10, 10, 10));
    EXPECT_FLOAT_EQ(probe->GetBackgroundColor().g, 77.0f / 255.0f);
    EXPECT_FLOAT_EQ(probe->GetBackgroundColor().a, 0.0f);
    EXPECT_EQ(probe->GetArrayIndex(), -1);
    EXPECT_FALSE(probe->IsCapturePending());
}

// Version 2 keeps every field as written; version 1 kept the intensity in
// linear space and reads it back in gamma space.
TEST_F(LightingReflectionProbe, TheStoredFormRoundTripsAndUpgradesOldIntensities)
{
    // Values such as resolution 64, importance 7 and HDR off differ from the defaults, so a field
    // lost on the way would show up as its default in the second probe.
    probe->SetMode(ReflectionProbe::kModeRealtime);
    probe->SetRefreshMode(2);
    probe->SetTimeSlicingMode(1);
    probe->SetResolution(64);
    probe->SetImportance(7);
    probe->SetBoxSize(Vector3f(1, 2, 3));
    probe->SetBoxOffset(Vector3f(-1, 0.5f, 4));
    probe->SetNearClip(0.5f);
    probe->SetFarClip(50.0f);
    probe->SetCullingMask(0x00F0F0F0u);
    probe->SetClearFlags(2);
    probe->SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    probe->SetHDR(false);
    probe->SetBoxProjection(true);
    probe->SetUseOcclusionCulling(false);
    ReflectionProbe* read = MakeLiveObject<ReflectionProbe>();
    ReadStoredObject<StreamReadTransfer>(*read, WriteStoredObject(*probe));
    EXPECT_EQ(read->GetMode(), ReflectionProbe::kModeRealtime);
    EXPECT_EQ(read->GetRefreshMode(), 2);
    EXPECT_EQ(read->GetTimeSlicingMode(), 1);
    EXPECT_EQ(read->GetResolution(), 64);
    EXPECT_EQ(read->GetImportance(), 7);
    EXPECT_EQ(read->GetBoxSize(), Vector3f(1, 2, 3));
    EXPECT_EQ(read->GetBoxOffset(), Vector3f(-1, 0.5f, 4));
    EXPECT_FLOAT_EQ(read->GetFarClip(), 50.0f);
    EXPECT_EQ(read->GetCullingMask(), 0x00F0F0F0u);
    EXPECT_EQ(read->GetClearFlags(), 2u);
    EXPECT_FLOAT_EQ(read->GetBackgroundColor().b, 0.75f);
    EXPECT_FALSE(read->GetHDR());
    EXPECT_TRUE(read->GetBoxProjection());
    EXPECT_FALSE(read->GetUseOcclusionCulling());

    TypeTree tree;
    GenerateTypeTree(*probe, tree, 0);
    EXPECT_EQ(tree.GetNode(TypeTreeIterator(&tree, 0)).m_Version, 2);

    struct Case
    {
        // As version 1, 0.5 takes the power curve and reads as about 0.735, 0.002 lies on the
        // straight part near zero and reads as 0.02584, and 4 uses a plain power and reads as
        // about 1.878. As version 2, 0.5 stays 0.5.
        float stored;
        int version;
        float want;
    } cases[] = {
        {0.5f, 2, 0.5f},
        {0.5f, 1, 1.055f * std::pow(0.5f, 0.41666f) - 0.055f},
        {-1.0f, 1, 0.0f},
        {0.002f, 1, 0.002f * 12.92f},
        {4.0f, 1, std::pow(4.0f, 0.45454547f)},
    };
    for (const Case& c : cases)
    {
        probe->SetIntensityMultiplier(c.stored);
        ReadAsVersion(*probe, *read, c.version);
        EXPECT_FLOAT_EQ(read->GetIntensityMultiplier(), c.want) << c.stored << " v" << c.version;
    }
    DestroySingleObject(read);
}

// A real-time HDR probe without an HDR render-texture format drops HDR
// with a warning; other probes keep theirs. Loading queues a capture of a
// listed real-time probe unless scripts refresh it.
TEST_F(LightingReflectionProbe, LoadingChecksHDRAndRequestsACapture)
{
    struct Case
    {
        // HDR is never set here, so the rows rely on it being on by default. The first row shows
        // that losing HDR does not stop the capture, the last that a baked probe keeps HDR even
        // where the format is unsupported.
        int mode, refreshMode;
        bool hdrSupported, wantHDR, wantWarning, wantCapture;
    } cases[] = {
        {ReflectionProbe::kModeRealtime, 0, false, false, true, true},
        {ReflectionProbe::kModeRealtime, 1, true, true, false, true},
        {ReflectionProbe::kModeRealtime, 2, true, true, false, false},
        {ReflectionProbe::kModeBaked, 0, false, true, false, false},
    };
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    for (const Case& c : cases)
    {
        ReflectionProbe* loaded = MakeListedProbe();
        // Being listed is the precondition for a queued capture, so the case stops here if it
        // fails; TearDown still runs and destroys the object.
        ASSERT_TRUE(manager.IsRegistered(*loaded));
        loaded->SetMode(c.mode);
        loaded->SetRefreshMode(c.refreshMode);
        // The support flag has to be set before OnAfterLoad, which is where HDR is checked.
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf] = c.hdrSupported;
        LogEntryRecorder log;
        loaded->OnAfterLoad(0);
        EXPECT_EQ(loaded->GetHDR(), c.wantHDR) << c.mode;
        // The empty check comes first because back() on an empty container is undefined. A face
        // mask of 63 is binary 111111, one bit for each of the six cube faces.
        const bool queued = !manager.GetImmediateSteps().empty() &&
                            manager.GetImmediateSteps().back().probe == loaded &&
                            manager.GetImmediateSteps().back().kind == kCaptureStepCaptureNow &&
                            manager.GetImmediateSteps().back().faceMask == 63;
        EXPECT_EQ(queued, c.wantCapture) << c.mode << " " << c.refreshMode;
        EXPECT_EQ(loaded->IsCapturePending(), c.wantCapture);
        // rfind with position 0 matches only at the start, so text after the message does not
        // matter. The instance ID ties the warning to this probe.
        bool warned = false;
        for (const LogEntryRecorder::Entry& entry : log.Entries())
            warned = warned || (entry.mode == kLogModeWarning &&
                                entry.text.rfind("HDR Render Texture not supported, disabling HDR on reflection probe.",
                                                 0) == 0 &&
                                entry.instanceID == loaded->GetInstanceID());
        EXPECT_EQ(warned, c.wantWarning) << c.mode;
        // Destroying the object must also remove its queued step, which holds a pointer to the
        // probe. The pop keeps TearDown from destroying it again.
        DestroyObjectHighLevel(loaded->GetGameObject());
        m_Objects.pop_back();
        EXPECT_TRUE(manager.GetImmediateSteps().empty());
    }
    // An unlisted probe (no game object) queues nothing.
    probe->SetMode(ReflectionProbe::kModeRealtime);
    probe->OnAfterLoad(0);
    EXPECT_TRUE(manager.GetImmediateSteps().empty());
    EXPECT_FALSE(probe->IsCapturePending());
}

TEST_F(LightingReflectionProbe, TheTextureFollowsTheMode)
{
    Texture2D* baked = MakeLiveObject<Texture2D>();
    Texture2D* custom = MakeLiveObject<Texture2D>();
    Texture2D* fallback = MakeLiveObject<Texture2D>();
    probe->SetBakedTexture(baked);
    probe->SetCustomBakedTexture(custom);
    ReflectionProbeManager& manager = GetReflectionProbeManager();

    probe->SetMode(ReflectionProbe::kModeBaked);
    EXPECT_EQ(probe->GetProbeTextureID(), baked->GetInstanceID());
    probe->SetMode(ReflectionProbe::kModeCustom);
    EXPECT_EQ(probe->GetTexture(), custom);

    // A real-time probe without a completed capture: the default reflection.
    probe->SetMode(ReflectionProbe::kModeRealtime);
    // An ID of 0 stands for no default reflection, so a real-time probe then has no texture at
    // all.
    manager.SetDefaultReflection(0, 1.0f);
    EXPECT_EQ(probe->GetTexture(), nullptr);
    manager.SetDefaultReflection(fallback->GetInstanceID(), 1.0f);
    EXPECT_EQ(probe->GetTexture(), fallback);
    RenderTexture* captured = MakeLiveObject<RenderTexture>();
    // Assigning a texture is not enough: the fallback stays in use until the texture is marked
    // valid, so an unfinished capture is not shown.
    probe->SetRealtimeTexture(captured);
    EXPECT_EQ(probe->GetTexture(), fallback);
    probe->SetRealtimeTextureValid(true);
    EXPECT_EQ(probe->GetTexture(), captured);
    probe->ReleaseRealtimeTexture();
    EXPECT_EQ(probe->GetRealtimeTexture(), nullptr);
    EXPECT_FALSE(probe->IsRealtimeTextureValid());
    EXPECT_EQ(probe->GetTexture(), fallback);
    // The manager outlives this case, so it must let go of the fallback's ID before that texture
    // is destroyed below.
    manager.SetDefaultReflection(0, 1.0f);

    BaseClassesLogCapture errors;
    probe->SetMode(7);
    EXPECT_EQ(probe->GetTexture(), nullptr);
    // Comparing the whole list means exactly one error may come from SetMode and GetTexture
    // together.
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{"Unknown probe mode: 7"});
    for (Object* object : {baked, custom, fallback})
        DestroySingleObject(object);
}

// A body that ends early keeps nothing it read: the probe takes the defaults
// and leaves its manager at the after-load hook until a whole body is read.
TEST_F(LightingReflectionProbe, ABodyThatEndsEarlyLeavesTheDefaultsAndTheManager)
{
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    ReflectionProbe* loaded = MakeListedProbe();
    ASSERT_TRUE(manager.IsRegistered(*loaded));
    // These differ from the defaults of 128, 0.3 and 1, so the checks below can tell a return to
    // the defaults from values the probe simply kept.
    loaded->SetResolution(512);
    loaded->SetNearClip(7.0f);
    loaded->SetIntensityMultiplier(3.0f);
    // Written before the damaged read, which overwrites the probe; the same bytes are needed again
    // for the full read at the end.
    const std::vector<uint8_t> whole = WriteStoredObject(*loaded);
    // The iterator offset is signed, hence the cast; the body must be at least 20 bytes long for
    // this range to be valid.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + (long)whole.size() - 20);
    {
        LogEntryRecorder log;
        ReadStoredObject<StreamReadTransfer>(*loaded, cut);
        EXPECT_FALSE(log.Entries().empty()) << "the reader reports the damage";
    }
    loaded->OnAfterLoad(0);
    EXPECT_FALSE(manager.IsRegistered(*loaded));
    EXPECT_EQ(loaded->GetResolution(), 128);
    EXPECT_EQ(loaded->GetNearClip(), 0.3f);
    EXPECT_EQ(loaded->GetIntensityMultiplier(), 1.0f);
    EXPECT_TRUE(manager.GetImmediateSteps().empty());
    // A whole body lists it again once the object is enabled anew.
    ReadStoredObject<StreamReadTransfer>(*loaded, whole);
    loaded->OnAfterLoad(0);
    // The object is already active, so it has to be switched off first for the second call to
    // enable it anew.
    loaded->GetGameObject()->SetActive(false);
    loaded->GetGameObject()->SetActive(true);
    EXPECT_TRUE(manager.IsRegistered(*loaded));
    EXPECT_EQ(loaded->GetResolution(), 512);
}
