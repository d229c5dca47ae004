#pragma once

#include <functional>
#include <vector>

#include "Classes/VantuDisplaySurface.h"
#include "Platform/ViewKit/View.h"

namespace Host
{
class HostDisplay;
}

// A screen attached to the device: its number (0 is the main screen, the
// number the engine's display list uses), its size in points and its scale.
struct ScreenInfo
{
    int id;
    double width;
    double height;
    double scale;
};

// The view a display draws into: its bounds in points and its scale.
struct DisplayView
{
    double boundsWidth = 0.0;
    double boundsHeight = 0.0;
    double contentScaleFactor = 1.0;
    // A rendering view (the engine draws into it) or a plain view.
    bool renderingView = false;
    // With Metal, the view's layer; made with the view's surface record.
    MetalKit::Ref<MetalKit::Layer> metalLayer;
};

// The window on a screen.
struct DisplayWindow : ViewKit::Window
{
    int screen = -1;
    bool hidden = true;
    bool hasView = false;
};

// One screen, its window and view, and the surface record the engine renders
// to it through. The main screen's window and view are the application
// controller's; another screen's are made when the engine first asks for it.
class DisplayConnection
{
public:
    explicit DisplayConnection(const ScreenInfo& screen);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // The window and view are borrowed: they outlive the connection.
    void CreateWithWindowAndView(DisplayWindow* window, DisplayView* view);
    void CreateView(bool useForRendering, bool showRightAway = true);
    void ShouldShowWindow(bool show);
    // Once: the zero-filled surface record of the selected API (freed with
    // that API's routines).
    void InitRendering();
    void RecreateSurface(const RenderingSurfaceParams& params);
    // Presents, then applies a requested rendering resolution.
    void Present();
    // Presents what the system surface holds, without resolving the
    // engine's target into it (a picture the shell drew there itself).
    void PresentSystemSurface();
    // Presents the host's drawable as the shell drew it (main screen only).
    void PresentHostDrawable();
    void RequestRenderingResolution(double width, double height);

    const ScreenInfo& Screen() const { return m_Screen; }
    DisplayWindow* Window() const { return m_Window; }
    DisplayView* View() const { return m_View; }
    double ScreenWidth() const { return m_ScreenWidth; }
    double ScreenHeight() const { return m_ScreenHeight; }
    VantuDisplaySurfaceBase* Surface() const { return m_Surface; }
    VantuDisplaySurfaceGLES* SurfaceGLES() const;
    VantuDisplaySurfaceMTL* SurfaceMTL() const;
    bool NeedRecreateSurface() const { return m_NeedRecreateSurface; }
    double RequestedRenderingWidth() const { return m_RequestedWidth; }
    double RequestedRenderingHeight() const { return m_RequestedHeight; }
    // The main screen presents through the host's window or pbuffer.
    void SetHost(Host::HostDisplay* host) { m_Host = host; }

    // How often each layer was rebuilt: what a rebuild decided is visible.
    struct Rebuilds
    {
        int system = 0;
        int target = 0;
        int depth = 0;
        int engineBuffers = 0;
    };
    const Rebuilds& GetRebuilds() const { return m_Rebuilds; }
    int PresentCount() const { return m_PresentCount; }

private:
    bool m_NeedRecreateSurface;
    double m_RequestedWidth;
    double m_RequestedHeight;
    ScreenInfo m_Screen;
    DisplayWindow* m_Window;
    DisplayView* m_View;
    double m_ScreenWidth;
    double m_ScreenHeight;
    VantuDisplaySurfaceBase* m_Surface;
    DisplayWindow m_OwnWindow;
    DisplayView m_OwnView;
    Host::HostDisplay* m_Host;
    Rebuilds m_Rebuilds;
    int m_PresentCount;
};

// Every screen's connection, keyed by screen, in connection order; follows
// screens connecting and disconnecting and runs each frame's per-display
// steps. Main thread only.
class DisplayManager
{
public:
    // Creates the manager over the screens attached now (the first is the
    // main screen); a second call asserts and keeps the existing manager.
    static void Initialize(const std::vector<ScreenInfo>& screens);
    // The manager, created over one default main screen on first use.
    static DisplayManager& Instance();
    static bool Exists();
    // The shell's controller lets it go with the process's window.
    static void Destroy();

    DisplayConnection* MainDisplay() const { return m_MainDisplay; }
    int DisplayCount() const { return (int)m_Connections.size(); }
    bool DisplayAvailable(int screen) const { return Display(screen) != nullptr; }
    DisplayConnection* Display(int screen) const;
    // Every connection that has a surface record.
    void EnumerateDisplays(const std::function<void(DisplayConnection&)>& block);

    void UpdateDisplayListInVantu();
    void PrepareFrameRendering();
    void StartFrameRendering();
    void Present();
    void TeardownRendering();
    // Displays that took no drawable this frame (Metal) are skipped until
    // the next frame starts.
    bool SkipsFrame(const DisplayConnection* connection) const;

    void ScreenDidConnect(const ScreenInfo& screen);
    void ScreenDidDisconnect(int screen);

    // Made and destroyed only through Initialize, Instance and Destroy.
    explicit DisplayManager(const std::vector<ScreenInfo>& screens);
    ~DisplayManager();
    DisplayManager(const DisplayManager&) = delete;
    DisplayManager& operator=(const DisplayManager&) = delete;

private:
    void RegisterScreen(const ScreenInfo& screen);

    std::vector<DisplayConnection*> m_Connections;
    DisplayConnection* m_MainDisplay;
    std::vector<const DisplayConnection*> m_Skipped;
};

// What the engine asks of the displays (screen numbers as in its list). A
// screen without a connection gives zero sizes and null buffers.
int VantuDisplayCount();
bool VantuDisplayAvailable(int screen);
void VantuDisplaySurfaceSize(int screen, int* width, int* height);
void VantuDisplaySurfaceBuffers(int screen, RenderSurfaceBase** color, RenderSurfaceBase** depth);
void VantuDisplaySetRenderingResolution(int screen, int width, int height);
void* VantuMainDisplayContextGLES();
void* VantuGetMainGLESContext();
// Metal: every display with a surface takes its frame's drawable.
void VantuStartFrameRendering();
// Metal: the main record's command queue; null without one.
MetalKit::CommandQueue* VantuGetMainDisplaySurface();
// A window, view and surface for a connection the engine is about to use.
void VantuEnsureDisplayRendering(DisplayConnection* connection);
