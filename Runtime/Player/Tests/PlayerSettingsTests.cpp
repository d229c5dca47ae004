#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Player/PlayerSettings.h"

TEST(PlayerSettingsColorSpace, FollowsPlayerSettingsWhenTheDeviceRendersSRGB)
{
    EnsureEngineClassesInitialized();
    ManagerTableScope scope;
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedCaps = caps.hasSRGBTextures;

    caps.hasSRGBTextures = true;
    EXPECT_EQ(GetActiveColorSpace(), kUninitializedColorSpace);

    PlayerSettings* settings =
        static_cast<PlayerSettings*>(Object::Produce(ClassID(PlayerSettings), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(settings, nullptr);
    SetManagerSlot(kPlayerSettingsSlot, settings);
    struct Case
    {
        int stored;
        bool sRGB;
        ColorSpace expected;
    };
    // Stored values outside 0..1 are clamped by the consistency check.
    const Case cases[] = {
        {1, true, kLinearColorSpace}, {1, false, kGammaColorSpace}, {0, true, kGammaColorSpace},
        {7, true, kLinearColorSpace}, {-2, true, kGammaColorSpace},
    };
    for (const Case& c : cases)
    {
        settings->SetActiveColorSpace(c.stored);
        settings->CheckConsistency();
        caps.hasSRGBTextures = c.sRGB;
        EXPECT_EQ(GetActiveColorSpace(), c.expected) << c.stored << " " << c.sRGB;
    }
    caps.hasSRGBTextures = savedCaps;
}
