#include "Classes/DisplayManager.h"

#include <cmath>
#include <cstring>

#include "Classes/ShellState.h"
#include "Platform/Host/HostDisplay.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerEntryPoints.h"

namespace
{
DisplayManager* s_Manager = nullptr;
}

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

DisplayConnection::~DisplayConnection()
{
    if (m_Surface != nullptr)
    {
        DestroySystemSurfaceGLES(m_Surface);
        DestroyTargetSurfaceGLES(m_Surface);
        DestroyDepthSurfaceGLES(m_Surface);
        DestroyEngineBuffersGLES(m_Surface);
        VANTU_FREE(kMemGfxDevice, m_Surface);
        m_Surface = nullptr;
    }
}

void DisplayConnection::CreateWithWindowAndView(DisplayWindow* window, DisplayView* view)
{
    m_Window = window;
    m_View = view;
    if (view != nullptr)
    {
        m_ScreenWidth = std::round(view->contentScaleFactor * view->boundsWidth);
        m_ScreenHeight = std::round(view->contentScaleFactor * view->boundsHeight);
    }
}

void DisplayConnection::CreateView(bool useForRendering, bool showRightAway)
{
    VANTU_ASSERT_MSG(m_Screen.id != 0,
                     "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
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

void DisplayConnection::ShouldShowWindow(bool show)
{
    if (m_Window == nullptr)
        return;
    m_Window->hidden = !show;
    m_Window->screen = show ? m_Screen.id : -1;
}

VantuDisplaySurfaceGLES* DisplayConnection::SurfaceGLES() const
{
    VANTU_ASSERT_MSG(m_Surface == nullptr || m_Surface->api != apiMetal, "_surface->api != apiMetal");
    return m_Surface;
}

void DisplayConnection::InitRendering()
{
    if (m_Surface != nullptr)
        return;
    m_Surface = (VantuDisplaySurfaceGLES*)VANTU_MALLOC(kMemGfxDevice, sizeof(VantuDisplaySurfaceGLES));
    std::memset((void*)m_Surface, 0, sizeof(VantuDisplaySurfaceGLES));
    m_Surface->layer = m_View;
    // One context serves every display: the host shares the engine's.
    m_Surface->context = m_Host != nullptr ? m_Host->GetContext() : PlayerGetCurrentEAGLContext();
    m_Surface->api = GetShellState().selectedRenderingAPI;
}

void DisplayConnection::RecreateSurface(const RenderingSurfaceParams& params)
{
    InitRendering();
    VantuDisplaySurfaceGLES& s = *m_Surface;
    if (m_View != nullptr)
    {
        m_ScreenWidth = m_View->boundsWidth * m_Screen.scale;
        m_ScreenHeight = m_View->boundsHeight * m_Screen.scale;
    }
    const bool msaaSupported = GetShellState().msaaSupported;
    const bool systemChanged = s.systemWidth != (uint32_t)m_ScreenWidth || s.systemHeight != (uint32_t)m_ScreenHeight;
    const bool msaaChanged = msaaSupported && s.sampleCount != params.sampleCount;
    const bool sizeChanged = (params.renderWidth > 0 && (uint32_t)params.renderWidth != s.renderWidth) ||
                             (params.renderHeight > 0 && (uint32_t)params.renderHeight != s.renderHeight) ||
                             (params.renderWidth <= 0 && s.renderWidth != s.systemWidth) ||
                             (params.renderHeight <= 0 && s.renderHeight != s.systemHeight) || systemChanged;
    const bool rebuildTarget = sizeChanged || msaaChanged || (params.useTextureCache != 0) != (s.useTextureCache != 0);
    const bool rebuildDepth =
        sizeChanged || msaaChanged || (params.noDepthAndStencil != 0) != (s.noDepthAndStencil != 0);

    s.noDepthAndStencil = params.noDepthAndStencil;
    s.systemWidth = (uint32_t)m_ScreenWidth;
    s.systemHeight = (uint32_t)m_ScreenHeight;
    s.renderWidth = params.renderWidth > 0 ? (uint32_t)params.renderWidth : s.systemWidth;
    s.renderHeight = params.renderHeight > 0 ? (uint32_t)params.renderHeight : s.systemHeight;
    s.sampleCount = msaaSupported ? params.sampleCount : 0;
    s.useTextureCache = params.useTextureCache;
    s.srgbColor = params.srgbColor;

    const bool rebuildSystem = systemChanged || s.systemFramebuffer == 0;
    if (rebuildSystem)
    {
        CreateSystemSurfaceGLES(&s);
        ++m_Rebuilds.system;
    }
    if (rebuildTarget)
    {
        CreateTargetSurfaceGLES(&s);
        ++m_Rebuilds.target;
    }
    if (rebuildDepth)
    {
        CreateDepthSurfaceGLES(&s);
        ++m_Rebuilds.depth;
    }
    if (rebuildSystem || rebuildTarget)
    {
        CreateEngineBuffersGLES(&s);
        ++m_Rebuilds.engineBuffers;
    }
}

void DisplayConnection::Present()
{
    if (m_Surface == nullptr)
        return;
    PreparePresentGLES(m_Surface);
    // The main screen's system surface is the host's drawable; another
    // screen's has nowhere to go on this host.
    if (PresentGLES(m_Surface) && m_Host != nullptr)
        m_Host->Present();
    ++m_PresentCount;
    if (m_NeedRecreateSurface)
    {
        RenderingSurfaceParams params = {m_Surface->sampleCount,       (int32_t)m_RequestedWidth,
                                         (int32_t)m_RequestedHeight,   m_Surface->srgbColor,
                                         m_Surface->noDepthAndStencil, m_Surface->textureCache != nullptr};
        RecreateSurface(params);
        m_NeedRecreateSurface = false;
        m_RequestedWidth = m_Surface->renderWidth;
        m_RequestedHeight = m_Surface->renderHeight;
    }
}

void DisplayConnection::RequestRenderingResolution(double width, double height)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_NeedRecreateSurface = true;
}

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

void DisplayManager::PrepareFrameRendering()
{
    // OpenGL ES: the engine renders into the main surface's render pair.
    const VantuDisplaySurfaceBase* surface = m_MainDisplay != nullptr ? m_MainDisplay->Surface() : nullptr;
    if (surface != nullptr)
        PlayerSetBackBufferGLES(surface->renderColorBuffer, surface->renderDepthBuffer);
}

void DisplayManager::StartFrameRendering()
{
    // Starting a frame on a display is a Metal step; OpenGL ES does nothing.
}

void DisplayManager::Present()
{
    EnumerateDisplays([](DisplayConnection& connection) { connection.Present(); });
}

void DisplayManager::TeardownRendering()
{
    // Ending a frame on a display is a Metal step; OpenGL ES does nothing.
}

void DisplayManager::ScreenDidConnect(const ScreenInfo& screen)
{
    RegisterScreen(screen);
    UpdateDisplayListInVantu();
}

void DisplayManager::ScreenDidDisconnect(int screen)
{
    DisplayConnection* connection = Display(screen);
    if (connection == nullptr || connection == m_MainDisplay)
        return;
    // The engine lets go of the surfaces before they are freed.
    if (connection->Surface() != nullptr)
        PlayerSurfaceWillChange(connection->Surface()->renderColorBuffer, connection->Surface()->renderDepthBuffer);
    std::erase(m_Connections, connection);
    VANTU_DELETE(connection, kMemGfxDevice);
    UpdateDisplayListInVantu();
}

int VantuDisplayCount()
{
    return DisplayManager::Exists() ? DisplayManager::Instance().DisplayCount() : 0;
}

bool VantuDisplayAvailable(int screen)
{
    return DisplayManager::Exists() && DisplayManager::Instance().DisplayAvailable(screen);
}

void VantuEnsureDisplayRendering(DisplayConnection* connection)
{
    if (connection == nullptr)
        return;
    if (connection->View() == nullptr)
        connection->CreateView(true);
    const VantuDisplaySurfaceGLES* surface = connection->SurfaceGLES();
    if (surface == nullptr || surface->systemFramebuffer == 0)
    {
        RenderingSurfaceParams params = {0, -1, -1, 0, PlayerDisableDepthAndStencil(), 0};
        connection->RecreateSurface(params);
    }
}

namespace
{
DisplayConnection* ConnectionOf(int screen)
{
    return DisplayManager::Exists() ? DisplayManager::Instance().Display(screen) : nullptr;
}
}  // namespace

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
    return surface != nullptr ? static_cast<const VantuDisplaySurfaceGLES*>(surface)->context : nullptr;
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
