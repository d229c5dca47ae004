#pragma once

// The engine's full-screen movies: one context runs one movie, shown by a
// movie controller that the root controller presents, with the engine paused
// while it shows. On this host the shell draws the movie into the main
// display at each turn of its loop. In the cancel-on-touch mode a clear
// overlay over the main window ends it at the first touch; the engine stops
// it when the application resigns active.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Classes/VantuViewController.h"
#include "Classes/VideoPlayer.h"
#include "Platform/Touch/PlatformTouch.h"
#include "Platform/ViewKit/View.h"

// The movie player's control styles and scaling modes.
enum MovieControlStyle : int64_t
{
    kMovieControlStyleNone = 0,
    kMovieControlStyleEmbedded = 1,
    kMovieControlStyleFullscreen = 2,
};

enum MovieScalingMode : int64_t
{
    kMovieScalingModeNone = 0,
    kMovieScalingModeAspectFit = 1,
    kMovieScalingModeAspectFill = 2,
    kMovieScalingModeFill = 3,
};

// The clear view over the main window of the cancel-on-touch mode.
class CancelMovieView : public ViewKit::View
{
public:
    using ViewKit::View::View;
    // Takes itself off the window and finishes the current movie.
    void TouchesEnded();
};

// Shows one movie: it makes the movie's player for its address, and answers
// orientation and status-bar questions as the root controller does, with the
// shell's rotation callbacks, so the movie turns as the game does.
class VantuVideoViewController : public VantuInstallRotationCallbacks<VantuAnswerCopyingController>
{
public:
    // The player is null when no asset can be made for the address.
    explicit VantuVideoViewController(const std::string& url);
    ~VantuVideoViewController() override;
    const std::shared_ptr<VideoPlayer>& moviePlayer() const { return m_MoviePlayer; }
    // Resumes the engine.
    void ViewDidDisappear(bool animated) override;

private:
    std::shared_ptr<VideoPlayer> m_MoviePlayer;
};

struct FullScreenMovieContext : VideoPlayerDelegate
{
    FullScreenMovieContext(const std::string& url, const float colour[4], int64_t control, int64_t scaling,
                           bool cancelOnTouch);
    ~FullScreenMovieContext() override;
    FullScreenMovieContext(const FullScreenMovieContext&) = delete;
    FullScreenMovieContext& operator=(const FullScreenMovieContext&) = delete;

    void actuallyStartTheMovie(const std::string& url);
    void moviePlayBackDidFinish();
    void audioRouteChanged();
    void finish();
    // The player's delegate: the movie plays once it is ready and finishes
    // at its end.
    void onPlayerReady() override;
    void onPlayerDidFinishPlayingVideo() override;

    std::shared_ptr<VideoPlayer> moviePlayer;
    std::unique_ptr<VantuVideoViewController> movieController;
    std::unique_ptr<CancelMovieView> overlayView;
    int64_t controlMode = kMovieControlStyleFullscreen;
    int64_t scalingMode = kMovieScalingModeAspectFit;
    float bgColor[4] = {0, 0, 0, 1};
    bool cancelOnTouch = false;
    // The drawing program of the shell's movie picture (0 until first drawn).
    uint32_t drawProgram = 0;
    uint32_t drawBuffer = 0;
    uint32_t readFramebuffer = 0;
    intptr_t lastTexture = 0;
    bool finished = false;
};

void VantuPlayFullScreenMovie(const char* path, float red, float green, float blue, float alpha, unsigned controlMode,
                              unsigned scalingMode);
void VantuStopFullScreenMovie();
// The current movie, null when none runs.
FullScreenMovieContext* VantuCurrentFullScreenMovie();

// Where plain names and "/" paths are looked up; the launch sets it and
// hands the play and stop functions to the engine.
void VantuSetMovieBundlePath(const std::string& bundlePath);
void VantuRegisterFullScreenMovies(const std::string& bundlePath);
// The movie's address for a path: a file inside the bundle or an http(s)
// address; false (with the reason printed) for anything else.
bool VantuResolveMoviePath(const char* path, std::string* url);

// The shell's main-loop turn while a movie shows: its current frame drawn
// into the main display over the background colour, placed by the scaling
// mode, then presented. False when no movie is shown (the engine's frame
// runs as usual).
bool VantuFullScreenMovieTick();
// What the turn draws: the background, the frame texture (0: none) placed by
// the movie's scaling mode, and the present; false without an OpenGL ES main
// display to draw into.
bool VantuDrawMovieFrame(FullScreenMovieContext& movie, intptr_t texture, double frameWidth, double frameHeight);
// Whether the drawing may use a framebuffer blit where the context has one
// (it may unless a test takes the drawing path of a context without it).
void VantuSetMovieBlitAllowed(bool allowed);
// The host's touches while a movie shows go to the movie's views (the
// overlay ends the movie when a touch ends on it), not to the engine: true
// when the movie took them.
bool VantuFullScreenMovieHandleTouches(TouchKit::PlatformTouch* const* changed, size_t changedCount);
// The clock of the movies' players (the monotonic clock unless a test moves
// time by hand); null puts that back.
void VantuSetMovieClock(const Media::Clock* clock);
// What pauses and resumes the engine around a movie (the engine's own
// PlayerSetPaused unless a test watches it); null puts that back.
void VantuSetMoviePauseFunction(void (*setPaused)(int paused));

// Where a picture of the given size lands on a screen by a scaling mode:
// none keeps its size, aspect fit and fill scale it evenly to the screen's
// nearer or farther side, fill stretches it; always centred.
struct MovieRect
{
    double x, y, width, height;
};
MovieRect VantuPlaceMovieFrame(int64_t scalingMode, double frameWidth, double frameHeight, double screenWidth,
                               double screenHeight);
