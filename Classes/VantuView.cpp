#include "Classes/VantuView.h"

#include "Classes/RenderPluginHandler.h"
#include "Classes/ShellState.h"
#include "Classes/VantuAppController.h"
#include "Classes/VantuViewController.h"
#include "Platform/Keyboard/Keyboard.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/PlayerLoop.h"

void VantuRunFrame()
{
    PlayerUpdateInput();
    if (DisplayManager::Exists())
        DisplayManager::Instance().PrepareFrameRendering();
    PlayerLoopStep();
    if (DisplayManager::Exists())
        DisplayManager::Instance().TeardownRendering();
}

VantuView::VantuView()
    : m_SurfaceWidth(0.0), m_SurfaceHeight(0.0), m_Scale(1.0), m_CurOrientation(1), m_RecreateView(false)
{
}

void VantuView::OnUpdateSurfaceSize(double width, double height)
{
    m_SurfaceWidth = boundsWidth = width;
    m_SurfaceHeight = boundsHeight = height;
    m_EngineView.SetFrame(ViewKit::Rect{0.0, 0.0, width, height});
    if (KeyboardKit::AttachedView() == &m_EngineView)
        KeyboardKit::MainViewDidResize();
    const unsigned pixelWidth = (unsigned)(m_Scale * width);
    const unsigned pixelHeight = (unsigned)(m_Scale * height);
    m_CurOrientation = PlayerUpdateScreenSize((int)pixelWidth, (int)pixelHeight, m_CurOrientation);
    // With Metal the layer's drawables follow the view, unrounded.
    if (metalLayer)
        metalLayer->SetDrawableSize(m_Scale * width, m_Scale * height);
}

void VantuView::LayoutSubviews(double width, double height)
{
    if (m_SurfaceWidth != width || m_SurfaceHeight != height)
        m_RecreateView = true;
    OnUpdateSurfaceSize(width, height);
}

void VantuView::RecreateGLESSurfaceIfNeeded()
{
    int width = 0;
    int height = 0;
    PlayerGetSurfaceTargetSize(&width, &height);
    const int samples = PlayerAntiAliasingSamples(0);
    const bool srgb = PlayerIsLinearColorSpace() != 0;
    const bool noDepth = PlayerDisableDepthAndStencil() != 0;
    const ShellState& shell = GetShellState();
    // What the main display's record holds counts, not what was asked: a
    // render plug-in may have changed the request.
    const VantuDisplaySurfaceBase* surface = DisplayManager::Exists() && DisplayManager::Instance().MainDisplay()
                                                 ? DisplayManager::Instance().MainDisplay()->Surface()
                                                 : nullptr;
    if (surface != nullptr && m_Surface.exists)
    {
        if (!m_RecreateView && (int)surface->renderWidth == width && (int)surface->renderHeight == height &&
            (surface->noDepthAndStencil != 0) == noDepth && (!shell.msaaSupported || surface->sampleCount == samples) &&
            (surface->srgbColor != 0) == srgb)
            return;
    }
    else if (!m_RecreateView && m_Surface.width == width && m_Surface.height == height &&
             m_Surface.noDepthAndStencil == noDepth && (!shell.msaaSupported || m_Surface.samples == samples) &&
             m_Surface.srgb == srgb)
        return;
    RecreateGLESSurface();
}

void VantuView::RecreateGLESSurface()
{
    ShellState& shell = GetShellState();
    if (shell.gfxInited)
    {
        int width = 0;
        int height = 0;
        PlayerGetSurfaceTargetSize(&width, &height);
        m_Surface.width = width;
        m_Surface.height = height;
        m_Surface.samples = PlayerAntiAliasingSamples(0);
        m_Surface.srgb = PlayerIsLinearColorSpace() != 0;
        m_Surface.noDepthAndStencil = PlayerDisableDepthAndStencil() != 0;
        m_Surface.exists = true;
        RenderPluginHandler* plugin = GetAppController() != nullptr ? GetAppController()->RenderDelegate() : nullptr;
        if (DisplayManager::Exists() && DisplayManager::Instance().MainDisplay() != nullptr)
        {
            RenderingSurfaceParams params = {m_Surface.samples,           width, height, m_Surface.srgb,
                                             m_Surface.noDepthAndStencil, 0};
            if (plugin != nullptr && plugin->onBeforeMainDisplaySurfaceRecreate)
                plugin->onBeforeMainDisplaySurfaceRecreate(&params);
            DisplayManager::Instance().MainDisplay()->RecreateSurface(params);
        }
        const VantuDisplaySurfaceBase* surface = DisplayManager::Exists() && DisplayManager::Instance().MainDisplay()
                                                     ? DisplayManager::Instance().MainDisplay()->Surface()
                                                     : nullptr;
        if (surface != nullptr)
            PlayerSetBackBuffers(surface->renderColorBuffer, surface->renderDepthBuffer);
        if (plugin != nullptr && plugin->onAfterMainDisplaySurfaceRecreate)
            plugin->onAfterMainDisplaySurfaceRecreate();
        if (shell.shellStarted)
        {
            shell.skipPresent = true;
            if (!PlayerIsPaused())
                VantuRunFrame();
            shell.skipPresent = false;
        }
    }
    m_RecreateView = false;
}

void VantuView::WillRotateToOrientation(int to, int from)
{
    if (from == 0)
        m_CurOrientation = UIKitOrientationToVantu(to);
    else
        m_CurOrientation = OrientationAfterTransform(
            m_CurOrientation, TransformBetweenOrientations(UIKitOrientationToVantu(from), UIKitOrientationToVantu(to)));
}

void VantuView::DidRotate()
{
    if (!m_RecreateView)
        return;
    RecreateGLESSurface();
    if (GetShellState().shellStarted && !PlayerIsPaused())
        VantuRunFrame();
}
