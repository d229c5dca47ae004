#pragma once

// The engine's full-screen movies: one context runs one movie, with the
// engine paused while it shows. In the cancel-on-touch mode the first touch
// ends it; the engine stops it when the application resigns active.

#include <cstdint>
#include <memory>
#include <string>

class VideoPlayer;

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

struct FullScreenMovieContext
{
    ~FullScreenMovieContext();
    void finish();

    std::unique_ptr<VideoPlayer> moviePlayer;
    // Whether the movie's controller is presented and its overlay shown.
    bool movieController = false;
    bool overlayView = false;
    int64_t controlMode = kMovieControlStyleFullscreen;
    int64_t scalingMode = kMovieScalingModeAspectFit;
    float bgColor[4] = {0, 0, 0, 1};
    bool cancelOnTouch = false;
    // Set until the shell's next tick starts the movie.
    std::string pendingURL;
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

// The shell's main-loop turn: starts a movie scheduled on the last turn and
// finishes one that reached its end.
void VantuFullScreenMovieTick();
// The cancel overlay's touches.
void VantuFullScreenMovieTouchesEnded();
// What pauses and resumes the engine around a movie (the engine's own
// PlayerSetPaused unless a test watches it); null puts that back.
void VantuSetMoviePauseFunction(void (*setPaused)(int paused));
