#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
void FirstFilter(Object*, Object*, Object*) {}
void SecondFilter(Object*, Object*, Object*) {}
}  // namespace

TEST(CameraImageFilters, ScriptHooksAddInOrderAndRemoveByComponentAndCallback)
{
    EnsureEngineClassesInitialized();
    Camera::InitializeClass();
    IScriptCameraHooks* hooks = GetModuleInterface<IScriptCameraHooks>();
    ASSERT_NE(hooks, nullptr);
    Camera* camera = MakeLiveObject<Camera>();
    Camera* behaviourA = MakeLiveObject<Camera>();
    Camera* behaviourB = MakeLiveObject<Camera>();

    hooks->AddImageFilter(camera, behaviourA, FirstFilter, true, false);
    hooks->AddImageFilter(camera, behaviourB, FirstFilter, false, true);
    hooks->AddImageFilter(camera, behaviourA, SecondFilter, false, false);
    // A component without a camera has nowhere to put it.
    hooks->AddImageFilter(nullptr, behaviourA, FirstFilter, false, false);
    ASSERT_EQ(camera->GetImageFilters().size(), 3u);
    EXPECT_EQ(camera->GetImageFilters()[0].behaviour, behaviourA);
    EXPECT_TRUE(camera->GetImageFilters()[0].transformsToLDR);
    EXPECT_TRUE(camera->GetImageFilters()[1].opaque);

    hooks->RemoveImageFilter(camera, behaviourA, FirstFilter);
    ASSERT_EQ(camera->GetImageFilters().size(), 2u);
    EXPECT_EQ(camera->GetImageFilters()[0].behaviour, behaviourB);
    EXPECT_EQ(camera->GetImageFilters()[1].callback, &SecondFilter);
    hooks->RemoveImageFilter(camera, behaviourB, SecondFilter);
    EXPECT_EQ(camera->GetImageFilters().size(), 2u);

    Camera::CleanupClass();
    EXPECT_EQ(GetModuleInterface<IScriptCameraHooks>(), nullptr);
    // The rest of the process keeps the module's hooks.
    Camera::InitializeClass();
    for (Camera* object : {camera, behaviourA, behaviourB})
        DestroySingleObject(object);
}
