#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/ShaderAssetServices.h"

namespace
{
class GrabTestDevice final : public RenderTargetTestDevice
{
public:
    int GetDefaultRenderTextureFormat() override { return kRTFormatARGB32; }
    int GetDefaultHDRRenderTextureFormat() override { return kRTFormatARGBHalf; }
};
}  // namespace

// A grab pass drawn while a camera renders takes its texture from the pool,
// sized and formatted by the camera, and the end of the render gives it back
// for the next render to reuse.
TEST(CameraGrabPass, GrabTexturesComeFromThePoolAndGoBack)
{
    EnsureEngineClassesInitialized();
    GrabTestDevice device;
    ScopedTextureDevice deviceScope(device);
    GetGraphicsCaps().hasRenderTextures = true;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf] = true;
    GetGraphicsCaps().npotRenderTextureSupport = 2;
    ScopedShaderAssetServices services;
    const bool ownPool = GetRenderTexturePool() == nullptr;
    if (ownPool)
        CreateRenderTexturePool();
    RenderTexturePool& pool = *GetRenderTexturePool();
    const size_t takenBefore = pool.GetTakenCount();
    const Rectf savedWindow = GetRenderManager().GetWindowRect();
    GetRenderManager().SetWindowRect({0, 0, 200, 100});
    Vantu::GameObject* object = CreateGameObject("Eye", "Transform", "Camera", nullptr);
    Camera* camera = static_cast<Camera*>(object->GetComponentExactClassID(ClassID(Camera)));
    camera->SetNormalizedViewportRect({0, 0, 0.5f, 1});

    Shadrel::Pass unnamed(Shadrel::Pass::kKindGrab);
    ShaderGlobalState& globals = GetShaderGlobalState();
    Shadrel::ResetGrabPassTextures();

    // Outside a camera render a grab pass does nothing.
    unnamed.ApplyPass(0, nullptr, globals, nullptr, 0);
    EXPECT_EQ(pool.GetTakenCount(), takenBefore);

    GetRenderManager().SetCurrentCamera(camera);
    unnamed.ApplyPass(0, nullptr, globals, nullptr, 0);
    ASSERT_EQ(pool.GetTakenCount(), takenBefore + 1);
    ASSERT_EQ(device.grabs.size(), 1u);
    EXPECT_EQ(device.grabs[0].width, 100);
    EXPECT_EQ(device.grabs[0].height, 100);
    Shadrel::ReleaseGrabPassTextures();
    EXPECT_EQ(pool.GetTakenCount(), takenBefore);
    const size_t freeAfterFirst = pool.GetFreeCount();
    EXPECT_GE(freeAfterFirst, 1u);

    // The next render's grab reuses that texture; an HDR camera asks for the
    // device's HDR format, which is another texture.
    const int created = pool.GetCreatedCount();
    unnamed.ApplyPass(0, nullptr, globals, nullptr, 0);
    EXPECT_EQ(pool.GetCreatedCount(), created);
    Shadrel::ReleaseGrabPassTextures();
    camera->SetHDR(true);
    unnamed.ApplyPass(0, nullptr, globals, nullptr, 0);
    EXPECT_EQ(pool.GetCreatedCount(), created + 1);
    Shadrel::ReleaseGrabPassTextures();
    EXPECT_EQ(pool.GetTakenCount(), takenBefore);

    GetRenderManager().SetCurrentCamera(nullptr);
    DestroyObjectHighLevel(object);
    GetRenderManager().SetWindowRect(savedWindow);
    if (ownPool)
    {
        pool.DestroyAllBuffers();
        DestroyRenderTexturePool();
    }
    else
        pool.GarbageCollect(0);
}
