/*
 * Checks how a camera keeps its image filters: which of two lists a filter goes to, how it is
 * removed, and how the list is ordered. The first test goes through the script hooks interface
 * that Camera registers, the second calls the camera directly. Nothing is rendered, so the filters
 * are only stored and compared.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// The bodies are empty because the tests use only the functions' addresses, to tell one filter
// from another.
void FirstFilter(Object*, Object*, Object*) {}
void SecondFilter(Object*, Object*, Object*) {}
}  // namespace

TEST(CameraImageFilters, ScriptHooksAddToTheirStageAndRemoveByComponentAndCallback)
{
    EnsureEngineClassesInitialized();
    Camera::InitializeClass();
    IScriptCameraHooks* hooks = GetModuleInterface<IScriptCameraHooks>();
    ASSERT_NE(hooks, nullptr);
    Camera* camera = MakeLiveObject<Camera>();
    Camera* behaviourA = MakeLiveObject<Camera>();
    Camera* behaviourB = MakeLiveObject<Camera>();

    // The last flag picks the after-opaque list and the one before it sets transformsToLDR. So the
    // final list gets A's two callbacks, and the after-opaque list gets B and then A.
    hooks->AddImageFilter(camera, behaviourA, FirstFilter, true, false);
    hooks->AddImageFilter(camera, behaviourB, FirstFilter, false, true);
    hooks->AddImageFilter(camera, behaviourA, SecondFilter, false, false);
    hooks->AddImageFilter(camera, behaviourA, FirstFilter, false, true);
    // A component without a camera has nowhere to put it.
    hooks->AddImageFilter(nullptr, behaviourA, FirstFilter, false, false);
    // A reference to the camera's own filters, so the checks after each removal see the change.
    const ImageFilters& filters = camera->GetImageFilters();
    ASSERT_EQ(filters.GetFinalFilters().size(), 2u);
    ASSERT_EQ(filters.GetAfterOpaqueFilters().size(), 2u);
    EXPECT_EQ(filters.GetFinalFilters()[0].behaviour, behaviourA);
    EXPECT_TRUE(filters.GetFinalFilters()[0].transformsToLDR);
    EXPECT_EQ(filters.GetAfterOpaqueFilters()[0].behaviour, behaviourB);

    // Both lists lose the pair; other callbacks of the component stay.
    hooks->RemoveImageFilter(camera, behaviourA, FirstFilter);
    ASSERT_EQ(filters.GetFinalFilters().size(), 1u);
    EXPECT_EQ(filters.GetFinalFilters()[0].callback, &SecondFilter);
    ASSERT_EQ(filters.GetAfterOpaqueFilters().size(), 1u);
    EXPECT_EQ(filters.GetAfterOpaqueFilters()[0].behaviour, behaviourB);
    // B was added with FirstFilter only, so this pair matches nothing and the list keeps its one
    // entry.
    hooks->RemoveImageFilter(camera, behaviourB, SecondFilter);
    EXPECT_EQ(filters.GetAfterOpaqueFilters().size(), 1u);

    Camera::CleanupClass();
    EXPECT_EQ(GetModuleInterface<IScriptCameraHooks>(), nullptr);
    // The rest of the process keeps the module's hooks.
    Camera::InitializeClass();
    for (Camera* object : {camera, behaviourA, behaviourB})
        DestroySingleObject(object);
}

// The chain follows the order of the filters' components on the game
// object, whatever order they were added in; equal places keep add order.
TEST(CameraImageFilters, FiltersFollowTheComponentOrder)
{
    EnsureEngineClassesInitialized();
    Vantu::GameObject* object = CreateGameObject("Eye", "Transform", "Camera", "Light", nullptr);
    Camera* camera = static_cast<Camera*>(object->GetComponentExactClassID(ClassID(Camera)));
    // Components sit in the order they were named at creation: Transform 0, Camera 1, Light 2.
    Object* transform = &object->GetComponentAtIndex(0);
    Object* light = &object->GetComponentAtIndex(2);
    Camera* loose = MakeLiveObject<Camera>();

    camera->AddImageFilter({light, FirstFilter, false, false});
    camera->AddImageFilter({camera, FirstFilter, false, false});
    camera->AddImageFilter({light, SecondFilter, false, false});
    camera->AddImageFilter({transform, FirstFilter, false, false});
    // Not a component of a game object: before every component.
    camera->AddImageFilter({loose, FirstFilter, false, false});
    const std::vector<ImageFilter>& list = camera->GetImageFilters().GetFinalFilters();
    ASSERT_EQ(list.size(), 5u);
    const Object* order[] = {loose, transform, camera, light, light};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(list[i].behaviour, order[i]) << i;
    // Both entries belong to the light, so only the callbacks can show that they kept their add
    // order.
    EXPECT_EQ(list[3].callback, &FirstFilter);
    EXPECT_EQ(list[4].callback, &SecondFilter);
    // This takes the object's components with it; the loose camera belongs to no object and needs
    // its own call.
    DestroyObjectHighLevel(object);
    DestroySingleObject(loose);
}
