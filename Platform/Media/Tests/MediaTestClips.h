#pragma once

// Small movies written with FFmpeg's own MPEG-4 encoder, each frame one flat
// colour that names its number, so a reader's output can be checked frame by
// frame.

#include <cstdint>
#include <string>
#include <vector>

namespace MediaTesting
{
struct ClipColour
{
    uint8_t r, g, b;
};

// Colours far apart in every channel for neighbouring frames.
ClipColour FrameColour(int frame);

// container is "mp4" or "matroska"; false when the clip could not be made.
// toneHz > 0 adds a stereo AAC track of a sine at that pitch, half scale,
// lasting the frames' time (toneSeconds when there are no frames: a clip of
// sound only). topBand paints each frame's top quarter black, so a picture
// shown upside down shows.
bool WriteTestClip(const std::string& path, const char* container, int width, int height, int fps, int frameCount,
                   int toneHz = 0, double toneSeconds = 0, bool topBand = false);

std::vector<uint8_t> ReadBytes(const std::string& path);

// A fresh file name in the temporary folder, removed by the destructor.
class TempClipPath
{
public:
    explicit TempClipPath(const char* extension);
    ~TempClipPath();
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

}  // namespace MediaTesting
