// Movie bytes read through the media kit's asset reader from memory: open,
// then every frame decoded to BGRA; then the same bytes' sound decoded and
// resampled by the audio track reader, with a seek. The container's sizes,
// counts and times, the video track's frame sizes and the audio track's
// formats are all outside input.
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Platform/Media/MediaAssetReader.h"
#include "Platform/Media/MediaAudio.h"
#include "Platform/Media/Tests/MediaTestClips.h"

namespace
{
// Frames a hostile file may give before one input is done: the decoded
// frames of a seed are a handful.
constexpr int kMaxFrames = 64;
constexpr int kMaxChunks = 256;

void ReadSound(const uint8_t* data, size_t size)
{
    Media::AudioTrackReader sound;
    if (!sound.OpenMemory(data, size))
        return;
    std::vector<float> samples;
    for (int i = 0; i < kMaxChunks && sound.ReadChunk(&samples) > 0; ++i)
        samples.clear();
    if (sound.Seek(0.05))
        sound.ReadChunk(&samples);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadSound(data, size);
    Media::AssetReader reader(2048);
    if (!reader.OpenMemory(data, size) || !reader.StartReading())
        return 0;
    Media::VideoSample sample;
    for (int i = 0; i < kMaxFrames && reader.CopyNextSample(&sample); ++i)
    {
        // Touch the frame's last byte: a short buffer shows here.
        volatile uint8_t last = sample.bgra[(sample.height - 1) * sample.bytesPerRow + sample.width * 4 - 1];
        (void)last;
    }
    return 0;
}

void VantuFuzzWriteSeeds(const char* folder)
{
    const char* containers[] = {"mp4", "matroska"};
    for (const char* container : containers)
    {
        MediaTesting::TempClipPath path(".clip");
        if (!MediaTesting::WriteTestClip(path.Path(), container, 32, 16, 10, 4, 440))
            continue;
        std::vector<uint8_t> bytes = MediaTesting::ReadBytes(path.Path());
        VantuFuzzWriteSeed(folder, (std::string(container) + ".seed").c_str(), bytes.data(), bytes.size());
    }
}
