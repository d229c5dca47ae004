// Stored cameras come in scenes and bundles: every value is outside input.
// Each input is read through the three reading kinds (stream, byte-swapped,
// safe against the camera's own tree, also in the other byte order). After
// the load clamps the clip planes keep their order, and matrices, validity
// and conversions give values without faulting; writing it back must work.
#include <cmath>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Geometry/Intersection.h"

namespace
{
void CheckCamera(Camera& camera)
{
    camera.CheckConsistency();
    const float nearPlane = camera.GetNear();
    const float farPlane = camera.GetFar();
    if (std::isfinite(nearPlane) && std::isfinite(farPlane) && std::fabs(nearPlane) < 1e6f && farPlane < nearPlane)
        __builtin_trap();
    if (camera.GetRenderingPath() < -1 || camera.GetRenderingPath() > 3)
        __builtin_trap();
    camera.ResetAspect();
    camera.GetWorldToClipMatrix();
    camera.IsValidToRender();
    camera.GetPixelRect(false);
    camera.WorldToScreenPoint(Vector3f(1, 2, -3));
    camera.ScreenPointToRay(Vector3f(10, 10, 0));
    WriteFuzzObject(camera);
}

std::vector<uint8_t> SeedOf(bool orthographic, float nearPlane, float farPlane)
{
    Camera* camera = NewFuzzObject<Camera>();
    camera->SetOrthographic(orthographic);
    camera->SetNear(nearPlane);
    camera->SetFar(farPlane);
    camera->SetNormalizedViewportRect(Rectf{0.25f, 0, 0.5f, 1});
    camera->SetCullingMask(0x20);
    std::vector<uint8_t> bytes = WriteFuzzObject(*camera);
    DeleteFuzzObject(camera);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {SeedOf(false, 0.3f, 1000), SeedOf(true, -5, 5),
                                          SeedOf(false, 0.001f, 0.005f)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "camera" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<Camera>(bytes, CheckCamera);
    FuzzSafeReadObject<Camera>(bytes, FuzzTreeOf<Camera>(), TransferOption::SwapBytes, CheckCamera);
    return 0;
}
