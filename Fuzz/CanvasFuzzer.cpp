// Stored canvases come in scenes and bundles: every value is outside input.
// Each input is read through the three reading kinds (stream, byte-swapped,
// safe against the canvas's own tree, also in the other byte order). After
// the load's consistency check the scale keeps its floor, a render mode
// outside the three known ones reads back as it is, and the rect and bounds
// queries work on a canvas outside any hierarchy; writing it back must work.
#include <cmath>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/UI/Canvas.h"

namespace
{
void CheckCanvas(UI::Canvas& canvas)
{
    if (!std::isfinite(canvas.GetPlaneDistance()))
        __builtin_trap();
    canvas.CheckConsistency();
    if (!(canvas.GetScaleFactor() >= 0.001f))
        __builtin_trap();
    const int32_t stored = canvas.GetStoredRenderMode();
    const UI::RenderMode mode = canvas.GetRenderMode();
    if ((stored < 0 || stored > 2) && int32_t(mode) != stored)
        __builtin_trap();
    canvas.GetPixelPerfect();
    canvas.UpdateCanvasRectTransform(true);
    canvas.PlaceInFrontOfCamera();
    canvas.GetHierarchyBounds();
    UI::RootCanvasComesBefore(canvas, canvas);
    UI::ChildCanvasComesBefore(canvas, canvas);
    WriteFuzzObject(canvas);
}

std::vector<uint8_t> SeedOf(UI::RenderMode mode, float planeDistance, int order, bool overrideSorting)
{
    UI::Canvas* canvas = NewFuzzObject<UI::Canvas>();
    canvas->SetRenderMode(mode);
    canvas->SetPlaneDistance(planeDistance);
    canvas->SetSortingOrder(order);
    canvas->SetSortingLayerID(7);
    canvas->SetOverrideSorting(overrideSorting);
    canvas->SetPixelPerfect(true);
    std::vector<uint8_t> bytes = WriteFuzzObject(*canvas);
    DeleteFuzzObject(canvas);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {
        SeedOf(UI::kScreenSpaceOverlay, 100, 5, false), SeedOf(UI::kScreenSpaceCamera, 0.5f, -3, true),
        SeedOf(UI::kWorldSpace, 1e6f, 32767, false), SeedOf(UI::kScreenSpaceCamera, NAN, 0, false)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "canvas" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<UI::Canvas>(bytes, CheckCanvas);
    FuzzSafeReadObject<UI::Canvas>(bytes, FuzzTreeOf<UI::Canvas>(), TransferOption::SwapBytes, CheckCanvas);
    return 0;
}
