#include "Classes/FullScreenMovie.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "Classes/VideoPlayer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/PlayerEntryPoints.h"

namespace
{
std::unique_ptr<FullScreenMovieContext> gCurrentMovie;
std::string gBundlePath;
void (*gSetEnginePaused)(int) = PlayerSetPaused;

const int64_t kControlStyles[] = {kMovieControlStyleFullscreen, kMovieControlStyleEmbedded, kMovieControlStyleNone,
                                  kMovieControlStyleNone};

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}
}  // namespace

void VantuSetMoviePauseFunction(void (*setPaused)(int paused))
{
    gSetEnginePaused = setPaused ? setPaused : PlayerSetPaused;
}

void VantuSetMovieBundlePath(const std::string& bundlePath)
{
    gBundlePath = bundlePath;
}

void VantuRegisterFullScreenMovies(const std::string& bundlePath)
{
    VantuSetMovieBundlePath(bundlePath);
    PlayerRegisterMovieCallbacks(VantuPlayFullScreenMovie, VantuStopFullScreenMovie);
}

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
    if (!text.empty() && text[0] == '/')
        joined += text;
    else
        joined += "/Data/Movies/" + text;
    const std::string bundle = RealPath(gBundlePath);
    const std::string resolved = RealPath(joined);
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
    if (controlMode > 3 || scalingMode > 3)
    {
        PrintConsole("[FullScreenMovie]Error: unknown control or scaling mode: %u, %u\n", controlMode, scalingMode);
        return;
    }
    std::string url;
    if (!VantuResolveMoviePath(path, &url))
        return;
    if (gCurrentMovie)
        gCurrentMovie->finish();

    auto context = std::make_unique<FullScreenMovieContext>();
    gSetEnginePaused(1);
    context->controlMode = kControlStyles[controlMode];
    context->scalingMode = int64_t(scalingMode);
    const float colour[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; ++i)
        context->bgColor[i] = colour[i];
    context->cancelOnTouch = controlMode == 2;
    context->pendingURL = url;
    gCurrentMovie = std::move(context);
}

void VantuStopFullScreenMovie()
{
    if (gCurrentMovie)
        gCurrentMovie->finish();
}

void VantuFullScreenMovieTick()
{
    FullScreenMovieContext* context = gCurrentMovie.get();
    if (!context)
        return;
    if (!context->pendingURL.empty())
    {
        const std::string url = std::move(context->pendingURL);
        context->pendingURL.clear();
        context->moviePlayer = std::make_unique<VideoPlayer>();
        if (!context->moviePlayer->loadVideo(url) || !context->moviePlayer->playToTexture())
        {
            context->finish();
            return;
        }
        context->movieController = true;
        context->overlayView = context->cancelOnTouch;
        return;
    }
    VideoPlayer* player = context->moviePlayer.get();
    if (player && player->player() && player->duration() > 0 && player->player()->CurrentTime() >= player->duration())
        context->finish();
}

void VantuFullScreenMovieTouchesEnded()
{
    if (gCurrentMovie && gCurrentMovie->overlayView)
    {
        gCurrentMovie->overlayView = false;
        gCurrentMovie->finish();
    }
}

FullScreenMovieContext::~FullScreenMovieContext()
{
    moviePlayer.reset();
}

void FullScreenMovieContext::finish()
{
    overlayView = false;
    movieController = false;
    if (moviePlayer)
    {
        moviePlayer->pause();
        moviePlayer.reset();
    }
    pendingURL.clear();
    // The controller's view is gone: the engine runs again.
    gSetEnginePaused(0);
    if (gCurrentMovie.get() == this)
        gCurrentMovie.reset();
}
