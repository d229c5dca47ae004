/*
 * Tests how RenderTexturePool resolves a request, when it hands a released texture out again and
 * when it destroys one. A texture is taken from GetTemporaryTexture until ReleaseTemporaryTexture,
 * then free until it is reused or collected. Requests depend on the graphics device, the active
 * colour space and the current camera, so the fixture supplies all three and puts the shared
 * manager state back afterwards. Equal pointers show reuse, numbered names show creation, and
 * instance ids tell whether a texture still exists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Searched for in the console text, so it has to match the pool's message word for word.
const char kNotTaken[] = "Attempting to release RenderTexture that were not gotten as a temp buffer";

// Reports ARGB32 as its default format and ARGBHalf as its HDR one.
class PoolTestDevice final : public RenderTargetTestDevice
{
public:
    int GetDefaultRenderTextureFormat() override { return kRTFormatARGB32; }
    int GetDefaultHDRRenderTextureFormat() override { return kRTFormatARGBHalf; }
};

class FixedColorSpace final : public IActiveColorSpaceProvider
{
public:
    int ProvideColorSpace() override { return space; }
    // 0 is gamma and 1 is linear. Tests change it between requests.
    int space = 0;
};

// The arguments of GetTemporaryTexture in their order. For readWrite, 0 is Default, 1 is Linear
// and 2 is sRGB.
struct Request
{
    int width, height, depth, format;
    uint32_t flags;
    int readWrite, antiAliasing;
};
const Request kPlain = {64, 32, kDepthFormat24, kRTFormatARGB32, 0, 1, 1};

// Counts occurrences by searching again one character after each match.
size_t Count(const std::string& text, const char* what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class CameraRenderTexturePool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        // The render manager outlives the test, so its window is saved here and restored in
        // TearDown.
        m_SavedWindow = GetRenderManager().GetWindowRect();
        // The odd width makes rounding visible when a request asks for a fraction of it.
        GetRenderManager().SetWindowRect({0, 0, 1023, 600});
        m_Object = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        ASSERT_NE(m_Object, nullptr);
        camera = static_cast<Camera*>(m_Object->GetComponentExactClassID(ClassID(Camera)));
        GetRenderManager().SetCurrentCamera(camera);
    }
    void TearDown() override
    {
        // The textures go while the test device is still installed, and the current camera is
        // cleared before its object is destroyed, so the manager is not left pointing at it.
        pool.DestroyAllBuffers();
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroyObjectHighLevel(m_Object);
        GetRenderManager().SetWindowRect(m_SavedWindow);
    }
    RenderTexture* Get(const Request& r)
    {
        return pool.GetTemporaryTexture(r.width, r.height, r.depth, r.format, r.flags, r.readWrite, r.antiAliasing);
    }

    // Order matters: members are destroyed in reverse, so the pool goes before the colour space
    // and the device, and each scope goes before the object it points to.
    PoolTestDevice device;
    ScopedTextureDevice deviceScope{device};
    FixedColorSpace colorSpace;
    ScopedModuleInterface<IActiveColorSpaceProvider> colorSpaceScope{&colorSpace};
    RenderTexturePool pool;
    Camera* camera = nullptr;
    Vantu::GameObject* m_Object = nullptr;
    Rectf m_SavedWindow{};
};
}  // namespace

TEST_F(CameraRenderTexturePool, SizesBelowOneComeFromTheCurrentCamera)
{
    struct Case
    {
        int width, height;
        uint32_t flags;
        bool made;
        int expectWidth, expectHeight;
    };
    // One size below 1 is enough for both to come from the camera: 512 by 0 gives 1023 by 600, and
    // the 512 is ignored. A negative size divides its own dimension, rounding down, so -2 gives
    // 1023 / 2 = 511 and -3 gives 341. The two cube requests made this way give null.
    const Case cases[] = {
        {-1, -1, 0, true, 1023, 600},         {-2, -2, 0, true, 511, 300},
        {512, 0, 0, true, 1023, 600},         {-3, 64, 0, true, 341, 600},
        {0, 128, 0, true, 1023, 600},         {100, 50, 0, true, 100, 50},
        {0, 0, kTempBufferCube, false, 0, 0}, {-1, 256, kTempBufferCube, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        Request r = kPlain;
        r.width = c.width;
        r.height = c.height;
        r.flags = c.flags;
        RenderTexture* texture = Get(r);
        ASSERT_EQ(texture != nullptr, c.made) << c.width << "x" << c.height;
        if (texture == nullptr)
            continue;
        EXPECT_EQ(texture->GetWidth(), c.expectWidth) << c.width << "x" << c.height;
        EXPECT_EQ(texture->GetHeight(), c.expectHeight) << c.width << "x" << c.height;
    }

    // With no current camera such sizes have nothing to come from and give null, while a fully
    // stated size still works.
    GetRenderManager().SetCurrentCamera(nullptr);
    EXPECT_EQ(pool.GetTemporaryTexture(0, 0, 0, kRTFormatARGB32, 0, 1, 1), nullptr);
    EXPECT_EQ(pool.GetTemporaryTexture(-1, 16, 0, kRTFormatARGB32, 0, 1, 1), nullptr);
    EXPECT_NE(pool.GetTemporaryTexture(16, 16, 0, kRTFormatARGB32, 0, 1, 1), nullptr);
}

TEST_F(CameraRenderTexturePool, ImpossibleRequestsGiveNullWithoutAMessage)
{
    struct Case
    {
        int width, height;
        uint32_t flags;
        int antiAliasing;
        bool made;
    };
    // 256 by 128 is not square, and 96 by 96 is square but not a power of two; both are refused as
    // cubes. Of the sample counts tried, 0, 3 and 16 are refused.
    const Case cases[] = {
        {256, 128, kTempBufferCube, 1, false},
        {96, 96, kTempBufferCube, 1, false},
        {64, 64, kTempBufferCube, 1, true},
        {64, 64, 0, 3, false},
        {64, 64, 0, 16, false},
        {64, 64, 0, 0, false},
        {64, 64, 0, 8, true},
        {64, 64, 0, 2, true},
    };
    ConsoleCapture console;
    for (const Case& c : cases)
    {
        RenderTexture* texture =
            pool.GetTemporaryTexture(c.width, c.height, 0, kRTFormatARGB32, c.flags, 1, c.antiAliasing);
        EXPECT_EQ(texture != nullptr, c.made) << c.width << "x" << c.height << " aa " << c.antiAliasing;
        if (texture == nullptr)
            continue;
        EXPECT_EQ(texture->GetDimension(),
                  (c.flags & kTempBufferCube) != 0 ? Shadrel::kTexDimCube : Shadrel::kTexDim2D);
    }
    EXPECT_EQ(console.Text(), "");
    // Refused requests do not advance the counter: only the three rows marked as made count.
    EXPECT_EQ(pool.GetCreatedCount(), 3);
}

TEST_F(CameraRenderTexturePool, NewTexturesAreNamedByTheCounterAndHidden)
{
    // Nothing is released in between, so the second request cannot reuse the first texture
    // although it is identical.
    RenderTexture* first = Get(kPlain);
    RenderTexture* second = Get(kPlain);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first->GetName(), "PoolTexture 1 64x32");
    EXPECT_STREQ(second->GetName(), "PoolTexture 2 64x32");
    EXPECT_EQ(first->GetHideFlags(), 61);
    EXPECT_FALSE(first->GetSurfaceHint());
    EXPECT_EQ(pool.GetTakenCount(), 2u);
    EXPECT_TRUE(pool.IsTaken(first));
}

// A released texture comes back for a request that differs from its own in
// nothing but the discard bit and the spelling of a default format.
TEST_F(CameraRenderTexturePool, ReuseComparesTheKeyAfterDefaultsAreResolved)
{
    struct Case
    {
        const char* what;
        Request first, second;
        bool reused;
    };
    Request cube = {64, 64, 0, kRTFormatARGB32, kTempBufferCube, 1, 1};
    // Takes the request by value and returns the changed copy, so kPlain stays as it is and each
    // row shows just the field that differs.
    auto with = [](Request r, auto change)
    {
        change(r);
        return r;
    };
    const Case cases[] = {
        {"same", kPlain, kPlain, true},
        {"discard bit", kPlain, with(kPlain, [](Request& r) { r.flags = kTempBufferDiscardContents; }), true},
        {"Default", kPlain, with(kPlain, [](Request& r) { r.format = kRTFormatDefault; }), true},
        {"DefaultHDR", with(kPlain, [](Request& r) { r.format = kRTFormatARGBHalf; }),
         with(kPlain, [](Request& r) { r.format = kRTFormatDefaultHDR; }), true},
        {"read-write Default in linear", kPlain, with(kPlain, [](Request& r) { r.readWrite = 0; }), false},
        {"depth option", kPlain, with(kPlain, [](Request& r) { r.flags = kTempBufferDepthOption; }), false},
        {"sRGB", kPlain, with(kPlain, [](Request& r) { r.readWrite = 2; }), false},
        {"anti-aliasing", kPlain, with(kPlain, [](Request& r) { r.antiAliasing = 2; }), false},
        {"depth format", kPlain, with(kPlain, [](Request& r) { r.depth = kDepthFormat16; }), false},
        {"colour format", kPlain, with(kPlain, [](Request& r) { r.format = kRTFormatARGBHalf; }), false},
        {"width", kPlain, with(kPlain, [](Request& r) { r.width = 65; }), false},
        {"height", kPlain, with(kPlain, [](Request& r) { r.height = 33; }), false},
        {"cube against 2D", cube, with(cube, [](Request& r) { r.flags = 0; }), false},
        {"cube", cube, cube, true},
        {"anti-aliasing 4 again", with(kPlain, [](Request& r) { r.antiAliasing = 4; }),
         with(kPlain, [](Request& r) { r.antiAliasing = 4; }), true},
    };
    // The rows need linear space: there readWrite 0 makes an ARGB32 texture sRGB, which does not
    // match kPlain's Linear. In gamma space the two would be the same, and the row would see
    // reuse.
    colorSpace.space = 1;
    for (const Case& c : cases)
    {
        RenderTexture* first = Get(c.first);
        ASSERT_NE(first, nullptr) << c.what;
        EXPECT_EQ(first->GetAntiAliasing(), c.first.antiAliasing) << c.what;
        EXPECT_EQ(first->GetDepthOption(), (c.first.flags & kTempBufferDepthOption) != 0) << c.what;
        pool.ReleaseTemporaryTexture(first);
        RenderTexture* second = Get(c.second);
        ASSERT_NE(second, nullptr) << c.what;
        EXPECT_EQ(first == second, c.reused) << c.what;
        pool.ReleaseTemporaryTexture(second);
        // Empties the pool so that a texture left from one row cannot answer the next.
        pool.DestroyAllBuffers();
    }

    // In gamma space no texture is sRGB: Default, Linear and sRGB requests
    // describe the same texture.
    colorSpace.space = 0;
    RenderTexture* linear = Get(kPlain);
    pool.ReleaseTemporaryTexture(linear);
    Request sRGB = kPlain;
    sRGB.readWrite = 2;
    EXPECT_EQ(Get(sRGB), linear);
}

TEST_F(CameraRenderTexturePool, SRGBFollowsReadWriteAndTheColorSpace)
{
    struct Case
    {
        int space, readWrite, format;
        bool sRGB;
    };
    // In gamma space every row gives false. In linear space readWrite 2 gives sRGB even for a
    // float format, 1 does not, and 0 depends on the format: yes for ARGB32 and the default
    // format, no for the HDR default.
    const Case cases[] = {
        {0, 0, kRTFormatARGB32, false}, {1, 0, kRTFormatARGB32, true},      {1, 1, kRTFormatARGB32, false},
        {0, 2, kRTFormatARGB32, false}, {1, 0, kRTFormatDefaultHDR, false}, {0, 2, kRTFormatARGBHalf, false},
        {1, 0, kRTFormatDefault, true}, {1, 2, kRTFormatARGBFloat, true},
    };
    for (const Case& c : cases)
    {
        colorSpace.space = c.space;
        // These are never released, so no row can be answered with a texture of an earlier one;
        // TearDown destroys them.
        RenderTexture* texture = pool.GetTemporaryTexture(16, 16, 0, c.format, 0, c.readWrite, 1);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetSRGBReadWrite(), c.sRGB) << c.space << " " << c.readWrite << " " << c.format;
    }
}

TEST_F(CameraRenderTexturePool, AReusedTextureGetsClampBilinearAndTheDiscardBit)
{
    // Create has to succeed below, so the caps must first admit render textures of this format.
    GetGraphicsCaps().hasRenderTextures = true;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
    GetGraphicsCaps().npotRenderTextureSupport = 2;
    RenderTexture* texture = Get(kPlain);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->Create());
    // Settings that a previous user might leave behind; the next request must not inherit them.
    texture->GetSettings().m_FilterMode = 0;
    texture->GetSettings().m_WrapMode = 0;
    texture->GetSettings().m_Aniso = 9;
    texture->GetSettings().m_MipBias = 2.0f;
    pool.ReleaseTemporaryTexture(texture);

    // Cleared so that only what the next request sends to the device is counted.
    device.discards.clear();
    device.params.clear();
    Request discard = kPlain;
    discard.flags = kTempBufferDiscardContents;
    ASSERT_EQ(Get(discard), texture);
    EXPECT_EQ(texture->GetFilterMode(), 1);
    EXPECT_EQ(texture->GetWrapMode(), 1);
    EXPECT_EQ(texture->GetAnisoLevel(), 0);
    EXPECT_EQ(texture->GetMipMapBias(), 0.0f);
    ASSERT_FALSE(device.params.empty());
    EXPECT_EQ(device.params.back().first, 1);
    EXPECT_EQ(device.wrapModes.back(), 1);
    EXPECT_TRUE(texture->GetSurfaceHint());
    // Colour and depth surfaces both lose their old contents.
    EXPECT_EQ(device.discards.size(), 2u);
    // Discarding drops the contents but keeps the surfaces, so the texture need not be created
    // again.
    EXPECT_TRUE(texture->IsCreated());

    pool.ReleaseTemporaryTexture(texture);
    device.discards.clear();
    device.params.clear();
    ASSERT_EQ(Get(kPlain), texture);
    // Already clamp and bilinear on the device: nothing to send again.
    EXPECT_TRUE(device.params.empty());
    EXPECT_FALSE(texture->GetSurfaceHint());
    EXPECT_TRUE(device.discards.empty());
}

TEST_F(CameraRenderTexturePool, ReleasingATextureNotTakenLogsOncePerCallAndChangesNothing)
{
    RenderTexture* texture = Get(kPlain);
    ASSERT_NE(texture, nullptr);
    ConsoleCapture console;
    // The first release is valid and logs nothing; the same call repeated is the error.
    pool.ReleaseTemporaryTexture(texture);
    EXPECT_EQ(Count(console.Text(), kNotTaken), 0u);
    pool.ReleaseTemporaryTexture(texture);
    EXPECT_EQ(Count(console.Text(), kNotTaken), 1u);
    // A second free entry for one texture would let two callers hold it at the same time.
    EXPECT_EQ(pool.GetFreeCount(), 1u);

    RenderTexture* foreign = MakeLiveObject<RenderTexture>();
    pool.ReleaseTemporaryTexture(foreign);
    pool.ReleaseTemporaryTexture(nullptr);
    // The foreign texture and the null pointer together add one message, taking the count from 1
    // to 2.
    EXPECT_EQ(Count(console.Text(), kNotTaken), 2u);
    EXPECT_EQ(pool.GetFreeCount(), 1u);
    EXPECT_EQ(pool.GetTakenCount(), 0u);
    // The pool never took this texture in, so the test has to destroy it.
    DestroySingleObject(foreign);
}

TEST_F(CameraRenderTexturePool, FreeTexturesAreReusedOldestReleaseFirst)
{
    RenderTexture* a = Get(kPlain);
    RenderTexture* b = Get(kPlain);
    RenderTexture* c = Get(kPlain);
    // Released in another order than created, so that reuse by release can be told from reuse by
    // creation.
    pool.ReleaseTemporaryTexture(b);
    pool.ReleaseTemporaryTexture(c);
    pool.ReleaseTemporaryTexture(a);
    EXPECT_EQ(Get(kPlain), b);
    EXPECT_EQ(Get(kPlain), c);
    EXPECT_EQ(Get(kPlain), a);
    // All three are taken again, so this request makes the fourth texture.
    EXPECT_EQ(Get(kPlain)->GetName(), std::string("PoolTexture 4 64x32"));
}

TEST_F(CameraRenderTexturePool, CollectionDestroysTexturesFreeForLongerThanTheAge)
{
    RenderTexture* kept = Get(kPlain);
    RenderTexture* released = Get(kPlain);
    // Ids are read while the textures are alive; after collection only a lookup by id is possible,
    // as the pointers then dangle.
    const int keptID = kept->GetInstanceID();
    const int releasedID = released->GetInstanceID();
    pool.ReleaseTemporaryTexture(released);
    // Each call counts as one frame. The texture outlives 15 calls with an age of 15 and goes on
    // the 16th, while the taken one is not touched however long it is held.
    for (int frame = 1; frame <= 15; ++frame)
    {
        pool.GarbageCollect(15);
        ASSERT_NE(Object::IDToPointer(releasedID), nullptr) << frame;
    }
    pool.GarbageCollect(15);
    EXPECT_EQ(Object::IDToPointer(releasedID), nullptr);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    EXPECT_EQ(pool.GetFrameCounter(), 16);
    EXPECT_EQ(Object::IDToPointer(keptID), kept);

    // After a level load (age 0) every free texture goes, taken ones stay.
    pool.ReleaseTemporaryTexture(kept);
    // The different size matters: a matching request would take `kept` back out and leave nothing
    // free to collect.
    RenderTexture* taken = Get({8, 8, 0, kRTFormatARGB32, 0, 1, 1});
    pool.GarbageCollect(0);
    EXPECT_EQ(Object::IDToPointer(keptID), nullptr);
    EXPECT_TRUE(pool.IsTaken(taken));
}

TEST_F(CameraRenderTexturePool, ATextureDestroyedElsewhereIsSkippedAndItsEntryDropped)
{
    RenderTexture* gone = Get(kPlain);
    pool.ReleaseTemporaryTexture(gone);
    // Destroyed without telling the pool, whose free list still has the entry.
    DestroySingleObject(gone);
    RenderTexture* fresh = Get(kPlain);
    ASSERT_NE(fresh, nullptr);
    // The number 2 shows that the dead entry was passed over and a new texture made. The entry
    // itself stays counted until the next collection removes it.
    EXPECT_STREQ(fresh->GetName(), "PoolTexture 2 64x32");
    EXPECT_EQ(pool.GetFreeCount(), 1u);
    pool.GarbageCollect(0);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
}

TEST_F(CameraRenderTexturePool, DestroyAllBuffersDestroysTakenAndFreeTextures)
{
    const int taken = Get(kPlain)->GetInstanceID();
    RenderTexture* released = Get(kPlain);
    const int free = released->GetInstanceID();
    pool.ReleaseTemporaryTexture(released);
    // Taken textures go as well, so pointers still held by callers are invalid after this call.
    pool.DestroyAllBuffers();
    EXPECT_EQ(Object::IDToPointer(taken), nullptr);
    EXPECT_EQ(Object::IDToPointer(free), nullptr);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    EXPECT_EQ(pool.GetTakenCount(), 0u);
}

TEST_F(CameraRenderTexturePool, ThousandsOfTakesStayInTheNodeBlocks)
{
    std::vector<RenderTexture*> textures;
    for (int i = 0; i < 2000; ++i)
        textures.push_back(pool.GetTemporaryTexture(4, 4, 0, kRTFormatARGB32, 0, 1, 1));
    for (RenderTexture* texture : textures)
        pool.ReleaseTemporaryTexture(texture);
    // Reuse follows release order, so request i must return texture i. Since each pointer matches,
    // the second round creates nothing.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(pool.GetTemporaryTexture(4, 4, 0, kRTFormatARGB32, 0, 1, 1), textures[size_t(i)]);
    EXPECT_EQ(pool.GetTakenCount(), 2000u);
}

TEST(CameraRenderTexturePoolAccessor, ExistsBetweenCreateAndDestroy)
{
    RenderTexturePool* before = GetRenderTexturePool();
    // Going on would destroy a pool that others in the process are using.
    if (before != nullptr)
        GTEST_SKIP() << "the engine's pool is live in this process";
    CreateRenderTexturePool();
    RenderTexturePool* made = GetRenderTexturePool();
    EXPECT_NE(made, nullptr);
    // A second create keeps the existing pool, and creates are not counted: the single destroy
    // below is enough to remove it.
    CreateRenderTexturePool();
    EXPECT_EQ(GetRenderTexturePool(), made);
    DestroyRenderTexturePool();
    EXPECT_EQ(GetRenderTexturePool(), nullptr);
}
