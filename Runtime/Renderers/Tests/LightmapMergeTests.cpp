/*
 * Gives three renderers known lightmap indices, merges a loaded set of two lightmaps into a
 * current set of three, and checks the shifted indices and the grown list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/AfterLoadQueue.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
// An additive load moves its renderers' lightmap indices past the current
// lightmaps, leaves "no lightmap" alone and appends its lightmaps.
TEST(RenderersLightmapMerge, LoadedRenderersIndexPastTheCurrentLightmaps)
{
    EnsureEngineClassesInitialized();
    Object* saved = GetManagerFromTable(kLightmapSettingsSlot);
    LightmapSettings* current = MakeLiveObject<LightmapSettings>();
    LightmapSettings* loaded = MakeLiveObject<LightmapSettings>();
    current->SetLightmaps(std::vector<LightmapData>(3));
    loaded->SetLightmaps(std::vector<LightmapData>(2));
    // The merge is passed the loaded settings and the queue alone, so it finds the current ones
    // through this slot.
    SetManagerSlot(kLightmapSettingsSlot, current);

    // The shift is the current count, 3: 0 becomes 3, 1 becomes 4, and 5 becomes 8 although only
    // two lightmaps were loaded. -1 is stored as 0xFFFF, and both it and 0xFFFE stay as they are.
    struct Case
    {
        int baked, dynamic;
        uint16_t wantBaked, wantDynamic;
    } cases[] = {{0, 1, 3, 4}, {-1, 5, 0xFFFF, 8}, {0xFFFE, -1, 0xFFFE, 0xFFFF}};
    std::vector<int> objects;
    AfterLoadQueue queue(kMemTempAlloc);
    for (const Case& c : cases)
    {
        Vantu::GameObject* object = CreateGameObject("lit", "Transform", "MeshRenderer", nullptr);
        objects.push_back(object->GetInstanceID());
        Renderer* renderer = static_cast<Renderer*>(object->GetComponentDerivedFrom(ClassID(Renderer)));
        renderer->SetLightmapIndex(c.baked, kLightmapBaked);
        renderer->SetLightmapIndex(c.dynamic, kLightmapDynamic);
        // The queue is how the merge learns which renderers came with the load.
        queue.AddToBucket(5, {renderer, renderer->GetInstanceID(), ClassID(MeshRenderer)});
    }
    MergeAdditiveLightmaps(loaded, queue);
    EXPECT_EQ(current->GetLightmaps().size(), 5u);
    // The setup data has to grow along with the list, 3 + 2 = 5.
    EXPECT_EQ(current->GetSetupData().lightmaps.size(), 5u);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const Renderer* renderer =
            static_cast<Renderer*>(static_cast<Vantu::GameObject*>(Object::IDToPointer(objects[i]))
                                       ->GetComponentDerivedFrom(ClassID(Renderer)));
        EXPECT_EQ(renderer->GetRawLightmapIndex(kLightmapBaked), cases[i].wantBaked) << i;
        EXPECT_EQ(renderer->GetRawLightmapIndex(kLightmapDynamic), cases[i].wantDynamic) << i;
    }

    // The slot is restored before the settings are destroyed, so the table doesn't point at a dead
    // object.
    SetManagerSlot(kLightmapSettingsSlot, saved);
    for (int id : objects)
        DestroyObjectHighLevel(Object::IDToPointer(id));
    DestroySingleObject(loaded);
    DestroySingleObject(current);
}
}  // namespace
