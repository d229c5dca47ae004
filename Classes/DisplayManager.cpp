/*
 * Keeps one connection per screen and drives the rendering surface behind it, for Metal or OpenGL
 * ES as the shell state selects. A connection starts without a surface; InitRendering allocates
 * the record and RecreateSurface sizes it, rebuilding only the parts whose settings changed. A
 * Metal frame runs PrepareFrameRendering, StartFrameRendering, Present and TeardownRendering, with
 * the displays that could not start held in m_Skipped and left out of Present. The free functions
 * at the end are the engine's way in: they look a screen up by id and build its surface on demand.
 */
#include "Classes/DisplayManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Classes/MetalShellServices.h"
#include "Classes/ShellState.h"
#include "Platform/Host/HostDisplay.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerEntryPoints.h"

namespace
{
// The single manager, made by Initialize or on first use by Instance, and null again after
// Destroy.
DisplayManager* s_Manager = nullptr;
}

// The sizes start from the screen's points times its scale: 1024 by 768 at scale 2 gives 2048 by
// 1536 pixels. Attaching a view replaces them.
DisplayConnection::DisplayConnection(const ScreenInfo& screen)
    : m_NeedRecreateSurface(false),
      m_RequestedWidth(-1.0),
      m_RequestedHeight(-1.0),
      m_Screen(screen),
      m_Window(nullptr),
      m_View(nullptr),
      m_ScreenWidth(screen.width * screen.scale),
      m_ScreenHeight(screen.height * screen.scale),
      m_Surface(nullptr),
      m_Host(nullptr),
      m_PresentCount(0)
{
}

// The surface parts are destroyed before the record that holds them. The record then goes back the
// way it came: FreeSurfaceMTL pairs with AllocSurfaceMTL, and VANTU_FREE with the VANTU_MALLOC in
// InitRendering. A connection that never rendered has nothing to free.
DisplayConnection::~DisplayConnection()
{
    if (m_Surface == nullptr)
        return;
    if (m_Surface->api == apiMetal)
    {
        VantuDisplaySurfaceMTL* surface = SurfaceMTL();
        DestroySystemSurfaceMTL(surface);
        DestroyTargetSurfaceMTL(surface);
        DestroyDepthSurfaceMTL(surface);
        DestroyEngineBuffersMTL(surface);
        FreeSurfaceMTL(surface);
    }
    else
    {
        VantuDisplaySurfaceGLES* surface = SurfaceGLES();
        DestroySystemSurfaceGLES(surface);
        DestroyTargetSurfaceGLES(surface);
        DestroyDepthSurfaceGLES(surface);
        DestroyEngineBuffersGLES(surface);
        VANTU_FREE(kMemGfxDevice, surface);
    }
    m_Surface = nullptr;
}

// Keeps the raw pointers without taking ownership, so window and view must outlive their use here.
// A null view leaves the size taken from the screen.
void DisplayConnection::CreateWithWindowAndView(DisplayWindow* window, DisplayView* view)
{
    m_Window = window;
    m_View = view;
    if (view != nullptr)
    {
        // Rounded because a fractional scale can miss whole pixels: 333 points at 1.5 is 499.5,
        // which becomes 500.
        m_ScreenWidth = std::round(view->contentScaleFactor * view->boundsWidth);
        m_ScreenHeight = std::round(view->contentScaleFactor * view->boundsHeight);
    }
}

// Gives a secondary screen the window and view stored inside the connection itself. Screen 0 is
// expected to get its view through CreateWithWindowAndView instead.
void DisplayConnection::CreateView(bool useForRendering, bool showRightAway)
{
    VANTU_ASSERT_MSG(m_Screen.id != 0,
                     "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
    // An existing view is kept as it is, and both arguments are then ignored.
    if (m_View != nullptr)
        return;
    m_OwnWindow.screen = m_Screen.id;
    m_OwnView.boundsWidth = m_Screen.width;
    m_OwnView.boundsHeight = m_Screen.height;
    m_OwnView.contentScaleFactor = m_Screen.scale;
    m_OwnView.renderingView = useForRendering;
    CreateWithWindowAndView(&m_OwnWindow, &m_OwnView);
    if (showRightAway)
    {
        m_OwnWindow.hasView = true;
        m_OwnWindow.hidden = false;
    }
}

// A hidden window is also detached from its screen by the id -1, and showing it again restores the
// connection's own id.
void DisplayConnection::ShouldShowWindow(bool show)
{
    if (m_Window == nullptr)
        return;
    m_Window->hidden = !show;
    m_Window->screen = show ? m_Screen.id : -1;
}

// Checked downcast: the assertion accepts a missing surface, for which the result is null, but not
// a Metal record.
VantuDisplaySurfaceGLES* DisplayConnection::SurfaceGLES() const
{
    VANTU_ASSERT_MSG(m_Surface == nullptr || m_Surface->api != apiMetal, "_surface->api != apiMetal");
    return static_cast<VantuDisplaySurfaceGLES*>(m_Surface);
}

VantuDisplaySurfaceMTL* DisplayConnection::SurfaceMTL() const
{
    VANTU_ASSERT_MSG(m_Surface == nullptr || m_Surface->api == apiMetal, "_surface->api == apiMetal");
    return static_cast<VantuDisplaySurfaceMTL*>(m_Surface);
}

// Allocates the record for the selected API without building any storage, which is left to
// RecreateSurface. Calling it again is harmless, as an existing record is kept.
void DisplayConnection::InitRendering()
{
    if (m_Surface != nullptr)
        return;
    if (GetShellState().selectedRenderingAPI == apiMetal)
    {
        VantuDisplaySurfaceMTL* surface = AllocSurfaceMTL();
        if (m_View != nullptr)
        {
            // The layer belongs to the view and is made once, so a later record for the same view
            // would share it.
            if (!m_View->metalLayer)
            {
                m_View->metalLayer = MetalKit::NewLayer();
                m_View->metalLayer->SetLabel(("display " + std::to_string(m_Screen.id)).c_str());
            }
            surface->layer = m_View->metalLayer;
        }
        surface->device = MetalKit::Ref<MetalKit::Device>::Share(VantuGetMetalDevice());
        // Without a device there is nothing to create a queue from, and commandQueue stays unset.
        if (surface->device)
            surface->commandQueue = surface->device->NewCommandQueue();
        m_Surface = surface;
        return;
    }
    VantuDisplaySurfaceGLES* surface =
        (VantuDisplaySurfaceGLES*)VANTU_MALLOC(kMemGfxDevice, sizeof(VantuDisplaySurfaceGLES));
    // The allocation is raw memory. The zeros give RecreateSurface defined old values to compare
    // with, and a systemFramebuffer of 0 means there is no storage yet.
    std::memset((void*)surface, 0, sizeof(VantuDisplaySurfaceGLES));
    surface->layer = m_View;
    // One context serves every display: the host shares the engine's.
    surface->context = m_Host != nullptr ? m_Host->GetContext() : PlayerGetCurrentEAGLContext();
    surface->api = GetShellState().selectedRenderingAPI;
    m_Surface = surface;
}

// Brings the surface in line with the parameters and the view's current bounds. The order is
// fixed: decide what changed against the old record, store the new values, then build, because the
// Create functions receive only the record.
void DisplayConnection::RecreateSurface(const RenderingSurfaceParams& params)
{
    InitRendering();
    VantuDisplaySurfaceBase& s = *m_Surface;
    const bool metal = s.api == apiMetal;
    if (m_View != nullptr)
    {
        // Read again here because the view's bounds may have changed since it was attached.
        m_ScreenWidth = m_View->boundsWidth * m_Screen.scale;
        m_ScreenHeight = m_View->boundsHeight * m_Screen.scale;
    }
    const bool msaaSupported = GetShellState().msaaSupported;
    const bool systemChanged = s.systemWidth != (uint32_t)m_ScreenWidth || s.systemHeight != (uint32_t)m_ScreenHeight;
    // Without multisampling support the stored count stays 0, so asking for 4 samples must not
    // count as a change, or each call would rebuild.
    const bool msaaChanged = msaaSupported && s.sampleCount != params.sampleCount;
    // A positive size is an explicit request; zero or less means follow the system size. With a
    // 1920-wide system surface rendering at 1280, asking for 1280 again changes nothing, while -1
    // differs from the stored width and brings it back to 1920. A changed system size forces a
    // rebuild in both cases.
    const bool sizeChanged = (params.renderWidth > 0 && (uint32_t)params.renderWidth != s.renderWidth) ||
                             (params.renderHeight > 0 && (uint32_t)params.renderHeight != s.renderHeight) ||
                             (params.renderWidth <= 0 && s.renderWidth != s.systemWidth) ||
                             (params.renderHeight <= 0 && s.renderHeight != s.systemHeight) || systemChanged;
    // Target and depth share the size and sample count but have one switch each, so turning depth
    // off leaves the colour target alone.
    const bool rebuildTarget = sizeChanged || msaaChanged || (params.useTextureCache != 0) != (s.useTextureCache != 0);
    const bool rebuildDepth =
        sizeChanged || msaaChanged || (params.noDepthAndStencil != 0) != (s.noDepthAndStencil != 0);

    // From here the old values are gone, so a new comparison belongs above this line.
    s.noDepthAndStencil = params.noDepthAndStencil;
    s.systemWidth = (uint32_t)m_ScreenWidth;
    s.systemHeight = (uint32_t)m_ScreenHeight;
    // The system size has to be stored first, since a render size of zero or less copies it.
    s.renderWidth = params.renderWidth > 0 ? (uint32_t)params.renderWidth : s.systemWidth;
    s.renderHeight = params.renderHeight > 0 ? (uint32_t)params.renderHeight : s.systemHeight;
    s.sampleCount = msaaSupported ? params.sampleCount : 0;
    s.useTextureCache = params.useTextureCache;
    s.srgbColor = params.srgbColor;

    // Storage can be missing although the size is unchanged, as when a Metal record has no
    // drawable texture at the moment. It is then built again.
    const bool hasSystemStorage = metal ? (bool)SurfaceMTL()->drawableTexture : SurfaceGLES()->systemFramebuffer != 0;
    const bool rebuildSystem = systemChanged || !hasSystemStorage;
    if (rebuildSystem)
    {
        metal ? CreateSystemSurfaceMTL(SurfaceMTL()) : CreateSystemSurfaceGLES(SurfaceGLES());
        ++m_Rebuilds.system;
    }
    if (rebuildTarget)
    {
        metal ? CreateTargetSurfaceMTL(SurfaceMTL()) : CreateTargetSurfaceGLES(SurfaceGLES());
        ++m_Rebuilds.target;
    }
    if (rebuildDepth)
    {
        metal ? CreateDepthSurfaceMTL(SurfaceMTL()) : CreateDepthSurfaceGLES(SurfaceGLES());
        ++m_Rebuilds.depth;
    }
    // A new depth buffer is rewrapped too: the engine's depth surface would
    // otherwise keep naming the storage just deleted.
    if (rebuildSystem || rebuildTarget || rebuildDepth)
    {
        metal ? CreateEngineBuffersMTL(SurfaceMTL()) : CreateEngineBuffersGLES(SurfaceGLES());
        ++m_Rebuilds.engineBuffers;
    }
}

// Shows the finished frame and only then applies a pending resolution request, so the frame goes
// out at the size it was drawn with. Without a surface it returns early and the request stays
// pending.
void DisplayConnection::Present()
{
    if (m_Surface == nullptr)
        return;
    if (m_Surface->api == apiMetal)
    {
        // The layer shows the drawable once the frame's buffer completes.
        PreparePresentMTL(SurfaceMTL());
        PresentMTL(SurfaceMTL());
    }
    else
    {
        PreparePresentGLES(SurfaceGLES());
        // The main screen's system surface is the host's drawable; another
        // screen's has nowhere to go on this host.
        if (PresentGLES(SurfaceGLES()) && m_Host != nullptr)
            m_Host->Present();
    }
    ++m_PresentCount;
    if (m_NeedRecreateSurface)
    {
        // Only the size comes from the request; the other settings are carried over from the
        // current surface. Asking for 1280 by 720 on a 1920 by 1080 display therefore rebuilds
        // target and depth, while an unchanged system surface with storage stays.
        RenderingSurfaceParams params = {m_Surface->sampleCount,       (int32_t)m_RequestedWidth,
                                         (int32_t)m_RequestedHeight,   m_Surface->srgbColor,
                                         m_Surface->noDepthAndStencil, m_Surface->textureCache != nullptr};
        RecreateSurface(params);
        m_NeedRecreateSurface = false;
        // Stores the size really in use: a request of 0 by 0 reads back as the system size.
        m_RequestedWidth = m_Surface->renderWidth;
        m_RequestedHeight = m_Surface->renderHeight;
    }
}

// OpenGL ES only. It skips the prepare step of Present and leaves a pending resolution request for
// the next Present.
void DisplayConnection::PresentSystemSurface()
{
    if (m_Surface == nullptr || m_Surface->api == apiMetal)
        return;
    if (PresentGLES(SurfaceGLES()) && m_Host != nullptr)
        m_Host->Present();
    ++m_PresentCount;
}

// Needs only a host, not a surface, so it also works before InitRendering has run.
void DisplayConnection::PresentHostDrawable()
{
    if (m_Host == nullptr)
        return;
    m_Host->Present();
    ++m_PresentCount;
}

// Only records the request. The surface may be in use by the current frame, so the next Present
// does the rebuild.
void DisplayConnection::RequestRenderingResolution(double width, double height)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_NeedRecreateSurface = true;
}

// Screen 0 is the main display and is looked up after the whole list is registered. If the list
// has no screen 0, the main display is null, which the callers check for.
DisplayManager::DisplayManager(const std::vector<ScreenInfo>& screens) : m_MainDisplay(nullptr)
{
    for (const ScreenInfo& screen : screens)
        RegisterScreen(screen);
    m_MainDisplay = Display(0);
}

DisplayManager::~DisplayManager()
{
    for (DisplayConnection* connection : m_Connections)
        VANTU_DELETE(connection, kMemGfxDevice);
}

// Must run before the first Instance call, which would otherwise have made a manager already. In
// that case this asserts and the given screens are ignored.
void DisplayManager::Initialize(const std::vector<ScreenInfo>& screens)
{
    if (s_Manager != nullptr)
    {
        VANTU_ASSERT_MSG(false, "[DisplayManager Initialize] called after creating handler");
        return;
    }
    s_Manager = VANTU_NEW(DisplayManager, kMemGfxDevice, screens);
}

DisplayManager& DisplayManager::Instance()
{
    // The fallback knows only screen 0, with size 0 by 0 and scale 1, until a view supplies real
    // bounds.
    if (s_Manager == nullptr)
        s_Manager = VANTU_NEW(DisplayManager, kMemGfxDevice, std::vector<ScreenInfo>{ScreenInfo{0, 0.0, 0.0, 1.0}});
    return *s_Manager;
}

bool DisplayManager::Exists()
{
    return s_Manager != nullptr;
}

void DisplayManager::Destroy()
{
    VANTU_DELETE(s_Manager, kMemGfxDevice);
    s_Manager = nullptr;
}

// Ids stay unique: a second registration keeps the first connection, even when the new screen
// reports another size.
void DisplayManager::RegisterScreen(const ScreenInfo& screen)
{
    if (Display(screen.id) != nullptr)
        return;
    m_Connections.push_back(VANTU_NEW(DisplayConnection, kMemGfxDevice, screen));
}

DisplayConnection* DisplayManager::Display(int screen) const
{
    for (DisplayConnection* connection : m_Connections)
        if (connection->Screen().id == screen)
            return connection;
    return nullptr;
}

// Visits only the displays that have a surface, so blocks may use it without a null check. The
// loop runs over a copy of the list, so registering a screen inside a block does not invalidate
// it.
void DisplayManager::EnumerateDisplays(const std::function<void(DisplayConnection&)>& block)
{
    for (DisplayConnection* connection : std::vector<DisplayConnection*>(m_Connections))
        if (connection->Surface() != nullptr)
            block(*connection);
}

void DisplayManager::UpdateDisplayListInVantu()
{
    PlayerUpdateDisplayList();
}

// With Metal the call is made even when the main display has no surface, passing null. With OpenGL
// ES the back buffer is then left as it was.
void DisplayManager::PrepareFrameRendering()
{
    const VantuDisplaySurfaceBase* surface = m_MainDisplay != nullptr ? m_MainDisplay->Surface() : nullptr;
    if (GetShellState().selectedRenderingAPI == apiMetal)
    {
        PrepareFrameMTL(surface != nullptr ? m_MainDisplay->SurfaceMTL() : nullptr);
        return;
    }
    // OpenGL ES: the engine renders into the main surface's render pair.
    if (surface != nullptr)
        PlayerSetBackBufferGLES(surface->renderColorBuffer, surface->renderDepthBuffer);
}

void DisplayManager::StartFrameRendering()
{
    // Starting a frame on a display is a Metal step; OpenGL ES does nothing.
    if (GetShellState().selectedRenderingAPI != apiMetal)
        return;
    // The list holds for one frame, so a display skipped last time gets a new try.
    m_Skipped.clear();
    EnumerateDisplays(
        [this](DisplayConnection& connection)
        {
            if (!StartFrameMTL(connection.SurfaceMTL()))
                m_Skipped.push_back(&connection);
        });
}

// Compares the pointer only. Under OpenGL ES nothing is ever added to the list, so no display is
// skipped.
bool DisplayManager::SkipsFrame(const DisplayConnection* connection) const
{
    return std::find(m_Skipped.begin(), m_Skipped.end(), connection) != m_Skipped.end();
}

void DisplayManager::Present()
{
    EnumerateDisplays(
        [this](DisplayConnection& connection)
        {
            if (!SkipsFrame(&connection))
                connection.Present();
        });
}

void DisplayManager::TeardownRendering()
{
    // Ending a frame on a display is a Metal step; OpenGL ES does nothing.
    if (GetShellState().selectedRenderingAPI != apiMetal)
        return;
    // Runs for skipped displays as well, not only for those that started, and the frame shared by
    // all displays is torn down after them.
    EnumerateDisplays([](DisplayConnection& connection) { EndFrameMTL(connection.SurfaceMTL()); });
    m_Skipped.clear();
    TeardownFrameMTL();
}

// The engine's list is refreshed even when the id was already known.
void DisplayManager::ScreenDidConnect(const ScreenInfo& screen)
{
    RegisterScreen(screen);
    UpdateDisplayListInVantu();
}

// The main display is never removed, so m_MainDisplay stays valid for the manager's life. Unknown
// ids are ignored.
void DisplayManager::ScreenDidDisconnect(int screen)
{
    DisplayConnection* connection = Display(screen);
    if (connection == nullptr || connection == m_MainDisplay)
        return;
    // The engine lets go of the surfaces before they are freed.
    if (connection->Surface() != nullptr)
        PlayerSurfaceWillChange(connection->Surface()->renderColorBuffer, connection->Surface()->renderDepthBuffer);
    // Both lists must drop the pointer before the delete, or the next Present could compare
    // against or visit a freed connection.
    std::erase(m_Connections, connection);
    std::erase(m_Skipped, connection);
    VANTU_DELETE(connection, kMemGfxDevice);
    UpdateDisplayListInVantu();
}

// Asks Exists first, because Instance would create the fallback manager and report one display
// instead of none.
int VantuDisplayCount()
{
    return DisplayManager::Exists() ? DisplayManager::Instance().DisplayCount() : 0;
}

bool VantuDisplayAvailable(int screen)
{
    return DisplayManager::Exists() && DisplayManager::Instance().DisplayAvailable(screen);
}

// Makes sure a display can be rendered to, creating its view and surface where they are missing. A
// surface already built is left alone, so it can be called before each query.
void VantuEnsureDisplayRendering(DisplayConnection* connection)
{
    if (connection == nullptr)
        return;
    if (connection->View() == nullptr)
        connection->CreateView(true);
    const VantuDisplaySurfaceBase* record = connection->Surface();
    // Metal's drawable exists only inside a frame: its records count as
    // built once they have a size.
    const bool built =
        record != nullptr &&
        (record->api == apiMetal ? record->systemWidth != 0 : connection->SurfaceGLES()->systemFramebuffer != 0);
    if (!built)
    {
        // Defaults for a first build: no multisampling, no sRGB, no texture cache, and -1 for both
        // sizes so that rendering follows the system size.
        RenderingSurfaceParams params = {0, -1, -1, 0, PlayerDisableDepthAndStencil(), 0};
        connection->RecreateSurface(params);
    }
}

namespace
{
// Null for an unknown id as well as for a missing manager, so callers need one check.
DisplayConnection* ConnectionOf(int screen)
{
    return DisplayManager::Exists() ? DisplayManager::Instance().Display(screen) : nullptr;
}
}  // namespace

// Asking for the size can build the surface as a side effect. It reports the system size, not the
// render size, and 0 by 0 for an unknown screen. Either pointer may be null.
void VantuDisplaySurfaceSize(int screen, int* width, int* height)
{
    DisplayConnection* connection = ConnectionOf(screen);
    VantuEnsureDisplayRendering(connection);
    const VantuDisplaySurfaceBase* surface = connection != nullptr ? connection->Surface() : nullptr;
    if (width != nullptr)
        *width = surface != nullptr ? (int)surface->systemWidth : 0;
    if (height != nullptr)
        *height = surface != nullptr ? (int)surface->systemHeight : 0;
}

// Returns the engine's wrappers without passing ownership. RecreateSurface may replace them, so
// they should be fetched again after a resolution change.
void VantuDisplaySurfaceBuffers(int screen, RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    DisplayConnection* connection = ConnectionOf(screen);
    VantuEnsureDisplayRendering(connection);
    const VantuDisplaySurfaceBase* surface = connection != nullptr ? connection->Surface() : nullptr;
    if (color != nullptr)
        *color = surface != nullptr ? surface->renderColorBuffer : nullptr;
    if (depth != nullptr)
        *depth = surface != nullptr ? surface->renderDepthBuffer : nullptr;
}

// The main display's resolution goes through the player; another display waits for its own next
// Present. The surface is ensured first because Present returns early without one and would never
// apply the request.
void VantuDisplaySetRenderingResolution(int screen, int width, int height)
{
    DisplayConnection* connection = ConnectionOf(screen);
    if (connection == nullptr)
        return;
    VantuEnsureDisplayRendering(connection);
    if (connection == DisplayManager::Instance().MainDisplay())
        PlayerRequestResolution((unsigned)width, (unsigned)height);
    else
        connection->RequestRenderingResolution(width, height);
}

void* VantuMainDisplayContextGLES()
{
    if (!DisplayManager::Exists() || DisplayManager::Instance().MainDisplay() == nullptr)
        return nullptr;
    const VantuDisplaySurfaceBase* surface = DisplayManager::Instance().MainDisplay()->Surface();
    // The api check guards the cast below, since a Metal record has no GLES context to read.
    if (surface == nullptr || surface->api == apiMetal)
        return nullptr;
    return static_cast<const VantuDisplaySurfaceGLES*>(surface)->context;
}

void* VantuGetMainGLESContext()
{
    return VantuMainDisplayContextGLES();
}

void VantuStartFrameRendering()
{
    if (DisplayManager::Exists())
        DisplayManager::Instance().StartFrameRendering();
}

// Hands out the command queue of the main display's record, not the record itself. The pointer is
// borrowed, and is null when there is no manager, main display or Metal surface.
MetalKit::CommandQueue* VantuGetMainDisplaySurface()
{
    if (!DisplayManager::Exists() || DisplayManager::Instance().MainDisplay() == nullptr)
        return nullptr;
    const VantuDisplaySurfaceBase* surface = DisplayManager::Instance().MainDisplay()->Surface();
    if (surface == nullptr || surface->api != apiMetal)
        return nullptr;
    return static_cast<const VantuDisplaySurfaceMTL*>(surface)->commandQueue.Get();
}
