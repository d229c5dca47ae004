/*
 * Runs the asset reader over clips written on the spot by WriteTestClip, whose frames are flat
 * known colours, so a decoded picture tells which frame it is. The parameterised tests check
 * order, times, colours and ranges for each container. The others check how reading stops: by
 * cancelling, by a size limit, or on damaged and missing input. Each follows the reader's order of
 * calls: open, StartReading, then CopyNextSample until it returns false, after which Status says
 * why.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Media/MediaAssetReader.h"
#include "Platform/Media/Tests/MediaTestClips.h"

namespace
{
using MediaTesting::FrameColour;
using MediaTesting::TempClipPath;

// Twelve frames at 10 per second last 1.2 s. With the clip writer's key frame interval of 12, only
// frame 0 is a key frame.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFps = 10;
constexpr int kFrames = 12;

void ExpectFrameColour(const Media::VideoSample& sample, int frame)
{
    // For a 64 by 48 picture this is row 24, column 32, so 128 bytes into the row. Rows are
    // stepped by bytesPerRow because they may be padded beyond width * 4.
    const uint8_t* centre = sample.bgra + (sample.height / 2) * sample.bytesPerRow + (sample.width / 2) * 4;
    MediaTesting::ClipColour c = FrameColour(frame);
    // The tolerance absorbs lossy coding and YUV rounding. Neighbouring clip colours differ by far
    // more than 12 in at least one channel, so a frame that is one off still fails.
    EXPECT_NEAR(centre[0], c.b, 12) << "frame " << frame;
    EXPECT_NEAR(centre[1], c.g, 12) << "frame " << frame;
    EXPECT_NEAR(centre[2], c.r, 12) << "frame " << frame;
    EXPECT_EQ(centre[3], 255);
}

class MediaAssetReaderContainers : public testing::TestWithParam<const char*>
{
};

TEST_P(MediaAssetReaderContainers, DecodesEveryFrameInOrderWithItsTimeAndColour)
{
    TempClipPath path(".clip");
    ASSERT_TRUE(MediaTesting::WriteTestClip(path.Path(), GetParam(), kWidth, kHeight, kFps, kFrames));
    std::vector<uint8_t> bytes = MediaTesting::ReadBytes(path.Path());
    for (bool fromMemory : {false, true})
    {
        Media::AssetReader reader(4096);
        ASSERT_TRUE(fromMemory ? reader.OpenMemory(bytes.data(), bytes.size()) : reader.OpenFile(path.Path().c_str()))
            << reader.Error();
        EXPECT_EQ(reader.NaturalWidth(), uint32_t(kWidth));
        EXPECT_EQ(reader.NaturalHeight(), uint32_t(kHeight));
        // The margin is just over one frame's 0.1 s, so a container may count the last frame's
        // length differently.
        EXPECT_NEAR(reader.Duration(), 1.2, 0.11);
        ASSERT_TRUE(reader.StartReading());
        Media::VideoSample sample;
        int count = 0;
        while (reader.CopyNextSample(&sample))
        {
            EXPECT_EQ(sample.width, uint32_t(kWidth));
            EXPECT_EQ(sample.height, uint32_t(kHeight));
            EXPECT_GE(sample.bytesPerRow, size_t(kWidth * 4));
            EXPECT_NEAR(sample.presentationTime, count / double(kFps), 1e-6);
            ExpectFrameColour(sample, count);
            ++count;
        }
        EXPECT_EQ(count, kFrames);
        EXPECT_EQ(reader.Status(), Media::ReaderStatus::kCompleted);
        // Asking again after the end must keep returning false, not start over.
        EXPECT_FALSE(reader.CopyNextSample(&sample));
    }
}

TEST_P(MediaAssetReaderContainers, ARangeStartsAtItsFirstFrameAndEndsBeforeItsEnd)
{
    TempClipPath path(".clip");
    ASSERT_TRUE(MediaTesting::WriteTestClip(path.Path(), GetParam(), kWidth, kHeight, kFps, kFrames));
    Media::AssetReader reader(4096);
    ASSERT_TRUE(reader.OpenFile(path.Path().c_str()));
    // 0.5 lies between key frames (every 12th): the frames before it decode
    // as references only.
    ASSERT_TRUE(reader.StartReading(0.5, 0.3));
    Media::VideoSample sample;
    std::vector<double> times;
    while (reader.CopyNextSample(&sample))
    {
        // Adding 0.5 rounds to the nearest frame; a time stored as 0.5999 would otherwise truncate
        // to frame 5 instead of 6.
        ExpectFrameColour(sample, static_cast<int>(sample.presentationTime * kFps + 0.5));
        times.push_back(sample.presentationTime);
    }
    // The range runs from 0.5 up to but not including 0.8, which leaves the frames at 0.5, 0.6 and
    // 0.7.
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[0], 0.5, 1e-6);
    EXPECT_NEAR(times[2], 0.7, 1e-6);
    EXPECT_EQ(reader.Status(), Media::ReaderStatus::kCompleted);
}

INSTANTIATE_TEST_SUITE_P(MediaAssetReader, MediaAssetReaderContainers, testing::Values("mp4", "matroska"));

TEST(MediaAssetReader, CancelledReadingReadsNoMore)
{
    TempClipPath path(".clip");
    // Three frames are written and one is read, so the refusal after the cancel cannot be mistaken
    // for the end of the clip.
    ASSERT_TRUE(MediaTesting::WriteTestClip(path.Path(), "matroska", kWidth, kHeight, kFps, 3));
    Media::AssetReader reader(4096);
    ASSERT_TRUE(reader.OpenFile(path.Path().c_str()));
    ASSERT_TRUE(reader.StartReading());
    Media::VideoSample sample;
    ASSERT_TRUE(reader.CopyNextSample(&sample));
    reader.CancelReading();
    EXPECT_EQ(reader.Status(), Media::ReaderStatus::kCancelled);
    EXPECT_FALSE(reader.CopyNextSample(&sample));
}

TEST(MediaAssetReader, AFrameLargerThanTheLargestTextureIsRefused)
{
    TempClipPath path(".clip");
    ASSERT_TRUE(MediaTesting::WriteTestClip(path.Path(), "mp4", kWidth, kHeight, kFps, 2));
    // The limit is 63 against a width of 64. The height of 48 fits, so the width alone causes the
    // refusal.
    Media::AssetReader reader(kWidth - 1);
    EXPECT_FALSE(reader.OpenFile(path.Path().c_str()));
    EXPECT_EQ(reader.Error(), "The movie's frame size is too large for a texture.");
    EXPECT_FALSE(reader.StartReading());
    Media::VideoSample sample;
    EXPECT_FALSE(reader.CopyNextSample(&sample));
}

// Damaged input: whatever part of it decodes, reading ends in an error or
// at the end, never in a crash, and the frames it gives are whole.
TEST(MediaAssetReader, DamagedInputEndsWithAnErrorOrAtTheEnd)
{
    TempClipPath path(".clip");
    ASSERT_TRUE(MediaTesting::WriteTestClip(path.Path(), "mp4", kWidth, kHeight, kFps, kFrames));
    std::vector<uint8_t> clip = MediaTesting::ReadBytes(path.Path());
    std::vector<uint8_t> truncated(clip.begin(), clip.begin() + clip.size() / 2);
    std::vector<uint8_t> flipped = clip;
    srand(7);
    // Changes roughly one byte in 97 across headers and picture data alike. The fixed seed repeats
    // the same damage on each run with the same C library.
    for (size_t i = 0; i < flipped.size(); i += 97)
        flipped[i] ^= static_cast<uint8_t>(rand());
    std::vector<uint8_t> garbage(4096);
    for (uint8_t& b : garbage)
        b = static_cast<uint8_t>(rand());
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // Set only where opening has to fail. For the other cases either outcome is accepted, and
        // the checks below apply to whatever opens.
        bool mustFailToOpen;
    } cases[] = {
        {"empty", {}, true},
        {"garbage", garbage, true},
        {"truncated", truncated, false},
        {"bit flips", flipped, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Media::AssetReader reader(4096);
        bool opened = reader.OpenMemory(c.bytes.data(), c.bytes.size());
        if (c.mustFailToOpen)
        {
            EXPECT_FALSE(opened);
            EXPECT_FALSE(reader.Error().empty());
        }
        if (!opened || !reader.StartReading())
            continue;
        Media::VideoSample sample;
        int count = 0;
        // The cap stops a reader that never ends from hanging the test; its status would still be
        // kReading, which the check after the loop rejects.
        while (reader.CopyNextSample(&sample) && count < 1000)
        {
            EXPECT_LE(sample.width, 4096u);
            ++count;
        }
        EXPECT_NE(reader.Status(), Media::ReaderStatus::kReading);
        if (reader.Status() == Media::ReaderStatus::kFailed)
        {
            EXPECT_FALSE(reader.Error().empty());
        }
    }

    Media::AssetReader missing(4096);
    EXPECT_FALSE(missing.OpenFile("/nonexistent/folder/clip.mp4"));
    EXPECT_EQ(missing.Error(), "The movie file could not be opened.");
}

}  // namespace
