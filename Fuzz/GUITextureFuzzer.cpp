// Stored GUI textures come in scenes and bundles: every value is outside
// input. Each input is read through the three reading kinds (stream,
// byte-swapped, safe against the GUI texture's own tree, also in the other
// byte order). The rectangle and the nine-slice mesh then come out of any
// inset and borders without faulting, and writing it back must work.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/IMGUI/DrawGUITexture.h"
#include "Runtime/IMGUI/GUITexture.h"

namespace
{
void CheckGUITexture(GUITexture& element)
{
    const Rectf rect = element.GetScreenRect(Rectf{0, 0, 320, 480});
    GUITextureVertex vertices[16];
    uint16_t indices[54];
    BuildGUINineSlice((float)GUINearestPixel(rect.x), (float)GUINearestPixel(rect.x + rect.width),
                      (float)GUINearestPixel(rect.y), (float)GUINearestPixel(rect.y + rect.height), Rectf{0, 0, 1, 1},
                      64, 64, element.GetLeftBorder(), element.GetRightBorder(), element.GetBottomBorder(),
                      element.GetTopBorder(), ColorRGBA32(255, 255, 255, 255), vertices, indices);
    for (uint16_t index : indices)
    {
        if (index >= 16)
            __builtin_trap();
    }
    // A texture that does not resolve draws nothing.
    element.Draw(Rectf{0, 0, 320, 480});
    WriteFuzzObject(element);
}

std::vector<uint8_t> SeedOf(const Rectf& inset, int border, float alpha)
{
    GUITexture* element = NewFuzzObject<GUITexture>();
    element->SetPixelInset(inset);
    element->SetBorders(border, border + 1, border + 2, border + 3);
    element->SetColor(ColorRGBAf(1, 0.5f, 0.25f, alpha));
    std::vector<uint8_t> bytes = WriteFuzzObject(*element);
    DeleteFuzzObject(element);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {SeedOf(Rectf{0, 0, 0, 0}, 0, 0.5f), SeedOf(Rectf{-32, -32, 64, 64}, 4, 1),
                                          SeedOf(Rectf{1e30f, -1e30f, 2, 3}, 70000, -1)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "guitexture" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<GUITexture>(bytes, CheckGUITexture);
    FuzzSafeReadObject<GUITexture>(bytes, FuzzTreeOf<GUITexture>(), TransferOption::SwapBytes, CheckGUITexture);
    return 0;
}
