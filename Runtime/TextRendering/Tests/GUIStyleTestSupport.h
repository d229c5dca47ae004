#pragma once

// A headless device drawing GUI styles for real: the GUI's built-in shaders
// from their compiled-in texts, a DejaVu font as the default font, the text
// module published and a GUI state in a repaint over the whole surface. For
// the style drawing tests and benchmarks.
#include <cstdint>
#include <vector>

#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/TextRendering/TextRenderingModule.h"

class Font;
class GfxDevice;
class Object;
class Texture2D;

class GUIStyleScene
{
public:
    // Needs a surfaceless EGL context: Ready() is false without one. Draws
    // with the program's device when it has one.
    GUIStyleScene(int width, int height);
    ~GUIStyleScene();
    GUIStyleScene(const GUIStyleScene&) = delete;
    GUIStyleScene& operator=(const GUIStyleScene&) = delete;

    bool Ready() const { return m_Device != nullptr && m_Font != nullptr; }
    GfxDevice& Device() { return *m_Device; }
    GUIState& State() { return m_State; }
    InputEvent& Event() { return m_Event; }
    Font* GetFont() { return m_Font; }

    // A 16 x 16 texture of one colour with a 4-pixel frame of another, for
    // nine-slice backgrounds; owned by the scene.
    Texture2D* MakeFramedTexture(ColorRGBA32 fill, ColorRGBA32 frame);
    // The button look: backgrounds for normal, hover, active and on normal
    // in the four colours, 4-pixel borders, padding 4, centred text in the
    // text colour.
    GUIStyle MakeButtonStyle(const ColorRGBA32 backgrounds[4], ColorRGBAf textColor);

    // Clears to transparent black, then sets the repaint up: projection and
    // clip over the whole surface.
    void BeginRepaint();
    void EndRepaint();
    // The surface's pixel at GUI coordinates (y downwards).
    ColorRGBA32 ReadPixel(int x, int y);
    // The whole surface, rows from the top.
    std::vector<ColorRGBA32> ReadPixels();

private:
    int m_Width, m_Height;
    GfxDevice* m_Device = nullptr;
    bool m_OwnsDevice = false;
    GraphicsCaps m_SavedCaps;
    Font* m_Font = nullptr;
    int m_SavedDefaultFont = 0;
    TextRendering::ITextRendering* m_SavedText = nullptr;
    TextRenderingModule m_Text;
    GUIState m_State;
    InputEvent m_Event;
    std::vector<Object*> m_Made;
};
