#pragma once

#include "Classes/DisplayManager.h"
#include "Platform/ViewKit/View.h"

// The main rendering view: reports its pixel size and the orientation of its
// content to the engine, and rebuilds the main display's rendering surface
// whenever its size or one of the engine's rendering settings changes.
// Its bounds and scale are those the main display connection reads.
class VantuView : public DisplayView
{
public:
    // The surface settings the view last built with.
    struct SurfaceRecord
    {
        int width = 0;
        int height = 0;
        int samples = 0;
        bool srgb = false;
        bool noDepthAndStencil = false;
        bool exists = false;
    };

    VantuView();

    // The view's size in points and its scale; the engine gets the pixels.
    void OnUpdateSurfaceSize(double width, double height);
    // The bounds may have changed: a new size marks the surface for rebuild.
    void LayoutSubviews(double width, double height);
    void SetContentScaleFactor(double scale) { m_Scale = contentScaleFactor = scale; }
    void SetContentOrientation(int orientation) { m_CurOrientation = orientation; }
    int ContentOrientation() const { return m_CurOrientation; }
    bool NeedsRecreate() const { return m_RecreateView; }
    const SurfaceRecord& GetSurface() const { return m_Surface; }
    // The view touches land on and the shell's own views (the keyboard's
    // input bar) are subviews of; it follows the view's size in points.
    ViewKit::View& EngineView() { return m_EngineView; }

    // Every frame: rebuilds when the engine's size or settings no longer
    // match the surface (samples count only when multisampling is supported).
    void RecreateGLESSurfaceIfNeeded();
    void RecreateGLESSurface();

    // Rotations told by the application controller (UIKit orientation
    // numbers). From 0 the content takes the new orientation as it is;
    // otherwise it turns by the rotation between the two.
    void WillRotateToOrientation(int to, int from);
    // A size change seen during the rotation rebuilds the surface now.
    void DidRotate();

private:
    double m_SurfaceWidth;
    double m_SurfaceHeight;
    double m_Scale;
    int m_CurOrientation;
    bool m_RecreateView;
    SurfaceRecord m_Surface;
    ViewKit::View m_EngineView;
};

// One engine frame: input, the frame, presentation through the device.
void VantuRunFrame();
