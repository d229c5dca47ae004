#include <gtest/gtest.h>

#include "Classes/MetalShellServices.h"
#include "Platform/Metal/MetalKit.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// The shell hands the device its kit objects only once Metal is set up.
TEST(ClassesMetalShell, TheDeviceIsMadeFromTheShellsObjects)
{
    EXPECT_TRUE(VantuIsOS81OrLater);
    EXPECT_EQ(VantuGetMetalDevice(), nullptr);
    VantuSetUpMetal();
    ASSERT_NE(VantuGetMetalDevice(), nullptr);
    ASSERT_NE(VantuGetMetalDevice(), nullptr);
    EXPECT_NE(VantuGetMetalBundle()->ClassNamed("MTLRenderPassDescriptor"), nullptr);
    GfxDevice* device = CreateGfxDeviceMetal();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetNativeGfxDevice(), VantuGetMetalDevice());
    EXPECT_EQ(GetGraphicsCaps().rendererString, "Vantu GPU kit");
    VANTU_DELETE(device, kMemGfxDevice);
    VantuTearDownMetal();
    EXPECT_EQ(VantuGetMetalDevice(), nullptr);
}
}  // namespace
