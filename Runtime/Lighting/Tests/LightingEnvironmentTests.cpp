/*
 * Checks the lighting interface that the render loops query, first with both manager slots empty
 * and then with live settings objects in them. The slots are process-wide state, so the test saves
 * their contents, works through SetManagerSlot and puts the saved pointers back before it destroys
 * its own objects.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

// The render loops read the scene's ambient SH and lightmaps through the
// lighting interface; without the managers they get none.
TEST(LightingEnvironment, AnswersTheSceneAmbientProbeAndLightmaps)
{
    EnsureEngineClassesInitialized();
    ILightingEnvironment* lighting = GetModuleInterface<ILightingEnvironment>();
    ASSERT_NE(nullptr, lighting);
    Object* savedRender = GetManagerSlotOfClass(kRenderSettingsSlot, ClassID(RenderSettings));
    Object* savedLightmaps = GetManagerSlotOfClass(kLightmapSettingsSlot, ClassID(LightmapSettings));
    SetManagerSlot(kRenderSettingsSlot, nullptr);
    SetManagerSlot(kLightmapSettingsSlot, nullptr);
    // Filling the array with ones makes the zero check meaningful: sh[0] can read 0 only if
    // GetAmbientSH wrote it while the slot was empty.
    float sh[27];
    std::fill(sh, sh + 27, 1.0f);
    lighting->GetAmbientSH(sh);
    EXPECT_EQ(0.0f, sh[0]);
    EXPECT_EQ(nullptr, lighting->GetLightmapSetupData());

    RenderSettings* render = MakeLiveObject<RenderSettings>();
    LightmapSettings* lightmaps = MakeLiveObject<LightmapSettings>();
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    // The 27 floats lie channel by channel, nine to a channel, so channel 2, coefficient 0 lands
    // at 2 * 9 + 0 = 18, the index checked below.
    probe.GetCoefficient(2, 0) = 0.75f;
    render->SetRenderAmbientProbe(probe);
    lightmaps->GetWritableSetupData().lightmaps.resize(2);
    lightmaps->GetWritableSetupData().lightmaps[1].textures[0] = 42;
    SetManagerSlot(kRenderSettingsSlot, render);
    SetManagerSlot(kLightmapSettingsSlot, lightmaps);
    lighting->GetAmbientSH(sh);
    EXPECT_EQ(0.75f, sh[18]);
    EXPECT_EQ(0.0f, sh[0]);
    ASSERT_NE(nullptr, lighting->GetLightmapSetupData());
    EXPECT_EQ(42u, lighting->GetLightmapSetupData()->lightmaps[1].textures[0]);

    // The slots must let go of the test's objects before these are destroyed, or they would hold
    // dangling pointers.
    SetManagerSlot(kRenderSettingsSlot, savedRender);
    SetManagerSlot(kLightmapSettingsSlot, savedLightmaps);
    DestroySingleObject(render);
    DestroySingleObject(lightmaps);
}
