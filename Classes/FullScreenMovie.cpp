/*
 * Plays one full-screen movie at a time over the paused engine. A play request resolves the path,
 * ends the movie that is running, and creates a context that pauses the engine and posts the real
 * start to the main queue. That start builds the controller and player, after which each tick of
 * the shell's loop fetches the current frame, places it, draws it and presents it. Every way of
 * ending goes through finish(), which tears down the views, player and GL objects, resumes the
 * engine and queues the context for deletion. The current context and a serial number are shared
 * by all of this without a lock.
 */
#include "Classes/FullScreenMovie.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Classes/DisplayManager.h"
#include "Classes/VantuAppController.h"
#include "Classes/VantuDisplaySurface.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/PlayerEntryPoints.h"

namespace
{
// Owns the running movie from the play request until finish() releases it, so it is set before the
// player and controller exist.
std::unique_ptr<FullScreenMovieContext> gCurrentMovie;
// Which context a deferred start or finish was posted for.
unsigned gMovieSerial = 0;
std::string gBundlePath;
// Not null: the setter replaces null with PlayerSetPaused, so callers use it without a check.
void (*gSetEnginePaused)(int) = PlayerSetPaused;
// Handed to each player as it is constructed, so a change reaches the next movie and not the one
// playing.
const Media::Clock* gMovieClock = nullptr;
bool gs_MovieBlitAllowed = true;

// Indexed by the engine's control mode, 0 to 3, which must be range-checked first. Modes 2 and 3
// both show no controls; they differ in that mode 2 also ends the movie on a touch.
const int64_t kControlStyles[] = {kMovieControlStyleFullscreen, kMovieControlStyleEmbedded, kMovieControlStyleNone,
                                  kMovieControlStyleNone};

// A text shorter than the prefix compares unequal and does not throw. The match is case-sensitive.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// Resolves links and ".." to an absolute path. The path has to exist; a failure gives an empty
// string, which the caller treats as a refusal.
std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The application's root controller, or the main window's where no
// application controller runs.
ViewKit::ViewController* RootController()
{
    if (ViewKit::ViewController* root = VantuGetRootViewController())
        return root;
    // Exists() is asked first because Instance() would create a manager over a default screen as a
    // side effect.
    DisplayConnection* main = DisplayManager::Exists() ? DisplayManager::Instance().MainDisplay() : nullptr;
    return main != nullptr && main->Window() != nullptr ? main->Window()->RootViewController() : nullptr;
}

// Looks in the same order as RootController() and may return null, in which case no overlay is
// added.
ViewKit::Window* MainWindow()
{
    if (DisplayWindow* window = VantuGetMainWindow())
        return window;
    DisplayConnection* main = DisplayManager::Exists() ? DisplayManager::Instance().MainDisplay() : nullptr;
    return main != nullptr ? main->Window() : nullptr;
}

const char kMovieVertexShader[] =
    "attribute vec2 a_position;\n"
    "attribute vec2 a_uv;\n"
    "varying vec2 v_uv;\n"
    "void main() { v_uv = a_uv; gl_Position = vec4(a_position, 0.0, 1.0); }\n";
// The precision line is required: fragment shaders in OpenGL ES have no default precision for
// floats.
const char kMovieFragmentShader[] =
    "precision mediump float;\n"
    "varying vec2 v_uv;\n"
    "uniform sampler2D u_frame;\n"
    "void main() { gl_FragColor = texture2D(u_frame, v_uv); }\n";

// Returns 0 when compilation fails, with the failed shader already deleted, so the caller has
// nothing to free.
GLuint CompileShader(GLenum kind, const char* text)
{
    GLuint shader = gGles.glCreateShader(kind);
    gGles.glShaderSource(shader, 1, &text, nullptr);
    gGles.glCompileShader(shader);
    GLint compiled = 0;
    gGles.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled)
    {
        gGles.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint MakeMovieProgram()
{
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, kMovieVertexShader);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kMovieFragmentShader);
    GLuint program = 0;
    if (vertex != 0 && fragment != 0)
    {
        program = gGles.glCreateProgram();
        gGles.glAttachShader(program, vertex);
        gGles.glAttachShader(program, fragment);
        // Attribute locations take effect at link time, so they are bound before glLinkProgram.
        // DrawMovieFrame relies on 0 for the position and 1 for the texture coordinate.
        gGles.glBindAttribLocation(program, 0, "a_position");
        gGles.glBindAttribLocation(program, 1, "a_uv");
        gGles.glLinkProgram(program);
        GLint linked = 0;
        gGles.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
        {
            gGles.glDeleteProgram(program);
            program = 0;
        }
    }
    // A shader attached to a program is only marked for deletion and lives as long as the program
    // does. When just one of the two compiled, this frees that one.
    if (vertex != 0)
        gGles.glDeleteShader(vertex);
    if (fragment != 0)
        gGles.glDeleteShader(fragment);
    return program;
}

// Draws the frame texture (rows from the top of the picture) into the
// system framebuffer at a rectangle given from the screen's top left.
void DrawMovieFrame(FullScreenMovieContext& movie, GLuint texture, const MovieRect& rect, double width, double height)
{
    // Built on the first draw and kept in the context until finish(). A failed build leaves 0, so
    // the next frame tries again.
    if (movie.drawProgram == 0)
        movie.drawProgram = MakeMovieProgram();
    if (movie.drawProgram == 0)
        return;
    if (movie.drawBuffer == 0)
        gGles.glGenBuffers(1, &movie.drawBuffer);
    // Turns pixels from the top left into clip space, where y points up. A 1440 by 1080 picture at
    // x 240 on a 1920 by 1080 screen gives left -0.75, right 0.75, top 1 and bottom -1.
    const float left = float(rect.x / width * 2 - 1);
    const float right = float((rect.x + rect.width) / width * 2 - 1);
    const float top = float(1 - rect.y / height * 2);
    const float bottom = float(1 - (rect.y + rect.height) / height * 2);
    // Four corners in triangle-strip order, each as x, y, u, v. v is 0 at the top edge because the
    // texture's first row is the top of the picture.
    const float vertices[] = {left, top, 0, 0, right, top, 1, 0, left, bottom, 0, 1, right, bottom, 1, 1};
    // Attribute settings are recorded in the bound vertex array object, so the engine's own is
    // unbound before they are changed. The entry is null where the context has no such objects.
    if (gGles.bindVertexArray != nullptr)
        gGles.bindVertexArray(0);
    gGles.glBindBuffer(GL_ARRAY_BUFFER, movie.drawBuffer);
    gGles.glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STREAM_DRAW);
    gGles.glUseProgram(movie.drawProgram);
    gGles.glEnableVertexAttribArray(0);
    gGles.glEnableVertexAttribArray(1);
    // With a buffer bound, the last argument is a byte offset into it: positions start at 0,
    // texture coordinates at 8, and each vertex takes 16 bytes.
    gGles.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    gGles.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                                reinterpret_cast<const void*>(2 * sizeof(float)));
    gGles.glActiveTexture(GL_TEXTURE0);
    gGles.glBindTexture(GL_TEXTURE_2D, texture);
    gGles.glUniform1i(gGles.glGetUniformLocation(movie.drawProgram, "u_frame"), 0);
    gGles.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Bindings go back to zero, not to what the engine had; the caller invalidates the device's
    // cached state afterwards.
    gGles.glDisableVertexAttribArray(0);
    gGles.glDisableVertexAttribArray(1);
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gGles.glBindTexture(GL_TEXTURE_2D, 0);
    gGles.glUseProgram(0);
}
}  // namespace

// For a 1280 by 720 frame on a 1024 by 768 screen the ratios are 0.8 across and about 1.067 down.
// Aspect fit takes 0.8 and gives 1024 by 576 at y 96; aspect fill takes 1.067 and gives about 1365
// by 768 at x -171.
MovieRect VantuPlaceMovieFrame(int64_t scalingMode, double frameWidth, double frameHeight, double screenWidth,
                               double screenHeight)
{
    double width = frameWidth;
    double height = frameHeight;
    // An unknown frame size skips the divisions and is centred as it stands, so a 0 by 0 frame
    // becomes an empty rectangle mid-screen.
    if (frameWidth > 0 && frameHeight > 0)
    {
        const double across = screenWidth / frameWidth;
        const double down = screenHeight / frameHeight;
        if (scalingMode == kMovieScalingModeAspectFit || scalingMode == kMovieScalingModeAspectFill)
        {
            const double scale =
                scalingMode == kMovieScalingModeAspectFit ? std::min(across, down) : std::max(across, down);
            width = frameWidth * scale;
            height = frameHeight * scale;
        }
        else if (scalingMode == kMovieScalingModeFill)
        {
            width = screenWidth;
            height = screenHeight;
        }
    }
    // A picture larger than the screen gets a negative origin, which cuts the same amount from
    // both sides.
    return MovieRect{(screenWidth - width) / 2, (screenHeight - height) / 2, width, height};
}

void VantuSetMoviePauseFunction(void (*setPaused)(int paused))
{
    gSetEnginePaused = setPaused ? setPaused : PlayerSetPaused;
}

void VantuSetMovieClock(const Media::Clock* clock)
{
    gMovieClock = clock;
}

void VantuSetMovieBundlePath(const std::string& bundlePath)
{
    gBundlePath = bundlePath;
}

void VantuRegisterFullScreenMovies(const std::string& bundlePath)
{
    // The path is stored before the callbacks are handed over, so a request arriving through them
    // already has a bundle to search.
    VantuSetMovieBundlePath(bundlePath);
    PlayerRegisterMovieCallbacks(VantuPlayFullScreenMovie, VantuStopFullScreenMovie);
}

// On failure *url is left untouched. A null path is treated as an empty one and refused.
bool VantuResolveMoviePath(const char* path, std::string* url)
{
    const std::string text = path ? path : "";
    if (text.find("://") != std::string::npos)
    {
        if (!StartsWith(text, "http://") && !StartsWith(text, "https://"))
        {
            PrintConsole("[FullScreenMovie]Error: only http and https movie addresses play: %s\n", text.c_str());
            return false;
        }
        *url = text;
        return true;
    }
    // Plain names live in the bundle's movie folder; "/" paths are relative
    // to the bundle's root. Either way the file must stay inside the bundle:
    // ".." or a link must not reach the rest of the disk.
    std::string joined = gBundlePath;
    // With the bundle at "/app", "/Data/a.mp4" becomes "/app/Data/a.mp4" and "a.mp4" becomes
    // "/app/Data/Movies/a.mp4".
    if (!text.empty() && text[0] == '/')
        joined += text;
    else
        joined += "/Data/Movies/" + text;
    // The bundle path is resolved too, so that both sides of the prefix test are real locations
    // even when the bundle is reached through a link.
    const std::string bundle = RealPath(gBundlePath);
    const std::string resolved = RealPath(joined);
    // The added slash keeps a bundle at "/app" from matching "/app2/a.mp4". An empty name needs
    // its own test because it would resolve to the movie folder itself, which is inside the
    // bundle.
    if (text.empty() || bundle.empty() || resolved.empty() || !StartsWith(resolved, (bundle + "/").c_str()))
    {
        PrintConsole("[FullScreenMovie]Error: no movie file in the application bundle: %s\n", text.c_str());
        return false;
    }
    *url = resolved;
    return true;
}

FullScreenMovieContext* VantuCurrentFullScreenMovie()
{
    return gCurrentMovie.get();
}

void VantuPlayFullScreenMovie(const char* path, float red, float green, float blue, float alpha, unsigned controlMode,
                              unsigned scalingMode)
{
    // Must come before the kControlStyles lookup, which has four entries.
    if (controlMode > 3 || scalingMode > 3)
    {
        PrintConsole("[FullScreenMovie]Error: unknown control or scaling mode: %u, %u\n", controlMode, scalingMode);
        return;
    }
    std::string url;
    // A path that does not resolve returns before the running movie is touched, so that movie
    // plays on.
    if (!VantuResolveMoviePath(path, &url))
        return;
    // The old movie ends before the new context is constructed: finishing resumes the engine, and
    // in the other order that would undo the new movie's pause.
    if (gCurrentMovie)
        gCurrentMovie->finish();
    const float colour[4] = {red, green, blue, alpha};
    gCurrentMovie = std::make_unique<FullScreenMovieContext>(url, colour, kControlStyles[controlMode],
                                                             int64_t(scalingMode), controlMode == 2);
}

// Also cancels a movie whose deferred start has not run yet, since finish() changes the serial
// that the start compares.
void VantuStopFullScreenMovie()
{
    if (gCurrentMovie)
        gCurrentMovie->finish();
}

void CancelMovieView::TouchesEnded()
{
    RemoveFromSuperview();
    // finish() destroys the overlay, which is this object, so no member may be used after the
    // call.
    if (gCurrentMovie)
        gCurrentMovie->finish();
}

VantuVideoViewController::VantuVideoViewController(const std::string& url)
{
    auto player = std::make_shared<VideoPlayer>(gMovieClock);
    // The player is kept only if it accepts the address. Otherwise it stays null, which
    // actuallyStartTheMovie takes as a failed start.
    if (player->loadVideo(url))
        m_MoviePlayer = std::move(player);
    // The movie answers as the game's root controller does.
    if (const ViewKit::ViewController* root = RootController())
    {
        ClassCopyInstanceMethod(this, root, ControllerAnswer::kShouldAutorotate);
        ClassCopyInstanceMethod(this, root, ControllerAnswer::kSupportedInterfaceOrientations);
        ClassCopyInstanceMethod(this, root, ControllerAnswer::kPrefersStatusBarHidden);
        ClassCopyInstanceMethod(this, root, ControllerAnswer::kPreferredStatusBarStyle);
    }
}

VantuVideoViewController::~VantuVideoViewController() = default;

void VantuVideoViewController::ViewDidDisappear(bool animated)
{
    VantuInstallRotationCallbacks<VantuAnswerCopyingController>::ViewDidDisappear(animated);
    // This is how the engine resumes after a movie that was presented; finish() resumes it
    // directly only when no dismissal took place.
    gSetEnginePaused(0);
}

FullScreenMovieContext::FullScreenMovieContext(const std::string& url, const float colour[4], int64_t control,
                                               int64_t scaling, bool cancel)
{
    // Pauses at once and not in the deferred start, so the engine is already paused while the
    // start waits in the queue.
    gSetEnginePaused(1);
    controlMode = control;
    scalingMode = scaling;
    for (int i = 0; i < 4; ++i)
        bgColor[i] = colour[i];
    cancelOnTouch = cancel;
    // The movie starts on the next turn of the main loop.
    const unsigned serial = ++gMovieSerial;
    // The closure holds copies, not this, because the context may be gone when it runs. If movie A
    // takes serial 1 and B replaces it straight away, A's finish makes it 2 and B takes 3; A's
    // closure then finds 3 and does nothing.
    Foundation::DispatchToMainQueue(
        [serial, url]
        {
            if (gCurrentMovie && gMovieSerial == serial)
                gCurrentMovie->actuallyStartTheMovie(url);
        });
}

FullScreenMovieContext::~FullScreenMovieContext()
{
    // Returns at once for a context that the queue deletes, because finished is already set.
    finish();
}

void FullScreenMovieContext::actuallyStartTheMovie(const std::string& url)
{
    auto controller = std::make_unique<VantuVideoViewController>(url);
    if (!controller->moviePlayer())
    {
        // Nothing will show: the engine must not wait for it.
        finish();
        return;
    }
    // From here on the tick and the touch handling treat the movie as shown, as both test
    // movieController. With no root controller to present it, the movie is still drawn.
    movieController = std::move(controller);
    moviePlayer = movieController->moviePlayer();
    moviePlayer->setDelegate(this);
    // Any sender's route change: the movie keeps playing.
    Foundation::NotificationCenter::Default().AddObserver(this, Media::kAudioSessionRouteChangeNotification, nullptr,
                                                          [this](const Foundation::Notification&)
                                                          { audioRouteChanged(); });
    if (ViewKit::ViewController* root = RootController())
        root->PresentViewController(movieController.get(), false);
    if (cancelOnTouch)
    {
        if (ViewKit::Window* window = MainWindow())
        {
            // The window is given a plain pointer while the context keeps ownership, so finish()
            // must take the view off the window before freeing it.
            overlayView = std::make_unique<CancelMovieView>(window->Frame());
            window->AddSubview(overlayView.get());
        }
    }
}

void FullScreenMovieContext::onPlayerReady()
{
    if (moviePlayer)
        moviePlayer->playToTexture();
}

void FullScreenMovieContext::onPlayerDidFinishPlayingVideo()
{
    // The player is inside its own notification: it goes on the next turn.
    const unsigned serial = gMovieSerial;
    Foundation::DispatchToMainQueue(
        [serial]
        {
            if (gCurrentMovie && gMovieSerial == serial)
                gCurrentMovie->moviePlayBackDidFinish();
        });
}

void FullScreenMovieContext::moviePlayBackDidFinish()
{
    finish();
}

void FullScreenMovieContext::audioRouteChanged()
{
    if (moviePlayer)
        moviePlayer->resume();
}

// Can be called at any stage, including before the deferred start has made a player or controller;
// each step tests for what exists.
void FullScreenMovieContext::finish()
{
    if (finished)
        return;
    // Set before the teardown, so a call that comes back in through a dismissal or a callback
    // returns at once.
    finished = true;
    // The observer is added right after the player is set, so a player here means there is an
    // observer to remove. It captures this and must not outlive the context.
    if (moviePlayer)
        Foundation::NotificationCenter::Default().RemoveObserver(this);
    if (overlayView)
    {
        overlayView->RemoveFromSuperview();
        overlayView.reset();
    }
    bool dismissed = false;
    if (movieController)
    {
        // The controller's view disappears: the engine runs again.
        if (movieController->PresentingViewController() != nullptr)
            dismissed = movieController->PresentingViewController()->DismissViewController(false);
        movieController.reset();
    }
    if (moviePlayer)
    {
        // The delegate is cleared first so that pausing and unloading cannot call back into a
        // context that is being torn down.
        moviePlayer->setDelegate(nullptr);
        moviePlayer->pause();
        moviePlayer->unloadPlayer();
        moviePlayer.reset();
    }
    // With no controller shown (none made, or no root to present it) no view
    // disappears: the engine is resumed here.
    if (!dismissed)
        gSetEnginePaused(0);
    // Zero means the object was never made. These deletes act on the current GL context, so the
    // one that drew the movie has to be current.
    if (readFramebuffer != 0 && gGles.glDeleteFramebuffers != nullptr)
        gGles.glDeleteFramebuffers(1, &readFramebuffer);
    readFramebuffer = 0;
    if (drawBuffer != 0 && gGles.glDeleteBuffers != nullptr)
        gGles.glDeleteBuffers(1, &drawBuffer);
    if (drawProgram != 0 && gGles.glDeleteProgram != nullptr)
        gGles.glDeleteProgram(drawProgram);
    drawBuffer = drawProgram = 0;
    if (gCurrentMovie.get() == this)
    {
        // Released after this call returns: a context finishing itself is
        // still running here.
        FullScreenMovieContext* self = gCurrentMovie.release();
        // Makes any start or finish still queued for this movie stale.
        ++gMovieSerial;
        Foundation::DispatchToMainQueue([self] { delete self; });
    }
}

bool VantuDrawMovieFrame(FullScreenMovieContext& movie, intptr_t texture, double frameWidth, double frameHeight)
{
    DisplayConnection* main = DisplayManager::Exists() ? DisplayManager::Instance().MainDisplay() : nullptr;
    VantuDisplaySurfaceGLES* surface = main != nullptr ? main->SurfaceGLES() : nullptr;
    // False means that nothing was drawn or presented. The size test also protects the divisions
    // by width and height in DrawMovieFrame.
    if (surface == nullptr || surface->systemFramebuffer == 0 || surface->systemWidth == 0 ||
        surface->systemHeight == 0)
        return false;
    const double width = surface->systemWidth;
    const double height = surface->systemHeight;
    const MovieRect rect = VantuPlaceMovieFrame(movie.scalingMode, frameWidth, frameHeight, width, height);
    // With a framebuffer blit (OpenGL ES 3) the frame goes straight onto the
    // host's drawable, scaled and turned upright on the way; without one it
    // is drawn into the system surface, which the present copies.
    const bool blit = gGles.blitFramebuffer != nullptr && gs_MovieBlitAllowed;
    const GLuint target = blit ? 0 : surface->systemFramebuffer;
    // The engine may have left any state behind. A scissor box or colour mask would restrict the
    // clear, and depth, stencil, blending or culling could alter or drop the drawn quad.
    gGles.glBindFramebuffer(GL_FRAMEBUFFER, target);
    gGles.glViewport(0, 0, GLsizei(width), GLsizei(height));
    gGles.glDisable(GL_SCISSOR_TEST);
    gGles.glDisable(GL_DEPTH_TEST);
    gGles.glDisable(GL_STENCIL_TEST);
    gGles.glDisable(GL_BLEND);
    gGles.glDisable(GL_CULL_FACE);
    gGles.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The background shows only where the frame leaves the screen uncovered.
    const bool covers =
        texture != 0 && rect.x <= 0 && rect.y <= 0 && rect.x + rect.width >= width && rect.y + rect.height >= height;
    // A 1024 by 576 picture at y 96 on a 768-high screen leaves bands above and below, so the
    // clear runs. It also runs when there is no texture yet.
    if (!covers)
    {
        gGles.glClearColor(movie.bgColor[0], movie.bgColor[1], movie.bgColor[2], movie.bgColor[3]);
        gGles.glClear(GL_COLOR_BUFFER_BIT);
    }
    if (texture != 0 && blit)
    {
        // The framebuffer is made once, but the texture is attached on each draw because the
        // current frame may be in a different one.
        if (movie.readFramebuffer == 0)
            gGles.glGenFramebuffers(1, &movie.readFramebuffer);
        gGles.glBindFramebuffer(GL_READ_FRAMEBUFFER, movie.readFramebuffer);
        gGles.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture), 0);
        gGles.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Nearest filtering is enough when pixels map one to one. The destination's y runs
        // downwards to turn the picture upright: at y 96 and 576 tall on a 768-high screen, row 0
        // lands at 672 and the last row at 96.
        const bool scaled = rect.width != frameWidth || rect.height != frameHeight;
        // The frame's first row is the top of the picture.
        gGles.blitFramebuffer(0, 0, GLint(frameWidth), GLint(frameHeight), GLint(std::lround(rect.x)),
                              GLint(std::lround(height - rect.y)), GLint(std::lround(rect.x + rect.width)),
                              GLint(std::lround(height - rect.y - rect.height)), GL_COLOR_BUFFER_BIT,
                              scaled ? GL_LINEAR : GL_NEAREST);
        // Binding GL_FRAMEBUFFER replaces both the read and the draw binding, so the movie's
        // framebuffer does not stay bound for reading.
        gGles.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    else if (texture != 0)
        DrawMovieFrame(movie, GLuint(texture), rect, width, height);
    // The engine's device cached GL state that this drawing changed.
    if (GfxDevice* device = GetGfxDeviceInstance())
        device->InvalidateState();
    // The present has to match the target chosen above: a blit has already filled the host's
    // drawable, while the drawn quad is still in the system surface.
    if (blit)
        main->PresentHostDrawable();
    else
        main->PresentSystemSurface();
    return true;
}

void VantuSetMovieBlitAllowed(bool allowed)
{
    gs_MovieBlitAllowed = allowed;
}

bool VantuFullScreenMovieTick()
{
    FullScreenMovieContext* movie = gCurrentMovie.get();
    // Between the play request and its deferred start there is a context but no controller, and
    // the tick leaves the turn to the engine's frame.
    if (movie == nullptr || !movie->movieController)
        return false;
    // A movie whose asset failed to load (its line printed) ends as one that
    // played to its end.
    if (movie->moviePlayer && !movie->moviePlayer->loadPending() && !movie->moviePlayer->readyToPlay())
    {
        // This releases the context and queues its deletion, so movie is not used again.
        movie->moviePlayBackDidFinish();
        return false;
    }
    const intptr_t texture = movie->moviePlayer ? movie->moviePlayer->curFrameTexture() : 0;
    // A turn without a frame does not overwrite the last texture seen.
    if (texture != 0)
        movie->lastTexture = texture;
    const VideoSize size = movie->moviePlayer ? movie->moviePlayer->videoSize() : VideoSize();
    // The result is not passed on: the movie keeps the turn even when there was no surface to draw
    // into.
    VantuDrawMovieFrame(*movie, texture, size.width, size.height);
    return true;
}

bool VantuFullScreenMovieHandleTouches(TouchKit::PlatformTouch* const* changed, size_t changedCount)
{
    FullScreenMovieContext* movie = gCurrentMovie.get();
    if (movie == nullptr || !movie->movieController)
        return false;
    if (movie->overlayView)
        for (size_t i = 0; i < changedCount; ++i)
            if (changed[i]->phase == TouchKit::kTouchEnded)
            {
                // The call destroys the overlay, so the loop must stop here; a second ended touch
                // in the same batch would reach a freed view.
                movie->overlayView->TouchesEnded();
                break;
            }
    // Touches are taken even without an overlay, so none reach the engine while a movie shows.
    return true;
}
