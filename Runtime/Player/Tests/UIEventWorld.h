#pragma once

#include <optional>

#include "Platform/Device/DeviceInfo.h"
#include "Platform/Touch/PlatformTouch.h"
#include "Platform/Touch/TouchScript.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Physics2D/Tests/Physics2DWorldFixture.h"
#include "Runtime/Player/TouchInput.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

class GfxDeviceGLES30;
class InputManager;
class PhysicsManager;

// The world of the UI event tests: the script world with an input manager,
// the touch table fed by a scripted touch source on a 320 x 480 view of as
// many pixels (the screen manager's size too), and frames run as the player
// runs them (touches settled, axes stepped, the scripts' passes, the input
// frame finished), and the 3D and 2D physics scenes that the physics
// raycasters ask. C# tests drive it through the internal calls of
// "UITests.World", which also make textures and sprites and run the
// canvases' frame.
class UIEventWorldTest : public ScriptWorldTest
{
protected:
    void SetUp() override;
    void TearDown() override;

public:
    class Screen : public IScreenSize
    {
    public:
        void GetScreenSize(int& width, int& height) override
        {
            width = 320;
            height = 480;
        }
    };

    // The main display as the scripts' screen density sees it.
    class Display : public IDeviceDisplay
    {
    public:
        bool GetWindowDPI(float& windowDPI) override
        {
            windowDPI = dpi;
            return true;
        }
        void GetScreenSize(int& width, int& height) override
        {
            width = 320;
            height = 480;
        }
        int GetTargetResolution() override { return 0; }
        float dpi = 0.0f;
    };

    void RunFrame();
    void Wait(double seconds) { m_Clock.Advance(seconds); }

    Object* m_PreviousInput = nullptr;
    Object* m_PreviousPhysics = nullptr;
    PhysicsManager* m_Physics = nullptr;
    Physics2DTestWorld m_Physics2D;
    InputManager* m_Input = nullptr;
    Screen m_Screen;
    ScopedModuleInterface<IScreenSize> m_RegisteredScreen{&m_Screen};
    Display m_Display;
    std::optional<ScopedModuleInterface<IDeviceDisplay>> m_RegisteredDisplay;
    TouchKit::PlatformView m_Main;
    TouchKit::TouchScript m_Touches{TouchTableIngest};
    std::vector<TouchKit::PlatformTouch*> m_Fingers;
    // Textures and sprites the C# tests made.
    std::vector<int> m_MadeAssets;
    bool m_MadeScreenManager = false;
    int m_PreviousScreenWidth = 0;
    int m_PreviousScreenHeight = 0;
    Rectf m_PreviousWindow;
};

// The same world over a headless OpenGL ES device, for tests whose
// materials need their shaders' properties (shaders are only supported with
// a device).
class UIEventGlesWorldTest : public UIEventWorldTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    GfxDeviceGLES30* m_Device = nullptr;
    GraphicsCaps m_Caps;
};
