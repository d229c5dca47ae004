#pragma once

// Makes clip blobs from plain descriptions, for the code that needs a clip
// without reading one: tests, benchmarks and tools. Streamed curves are
// given as Hermite keys and stored as the cubic of each segment; dense
// curves as frames at a fixed rate; constant curves as one value each.
// Every clip made here passes ValidateClipMuscleConstant.

#include <cstdint>
#include <vector>

#include "Runtime/AnimationRuntime/ClipConstant.h"

namespace Kinemot
{
struct CurveKey
{
    float time = 0;
    float value = 0;
    float inSlope = 0;
    float outSlope = 0;
};

struct ClipCurvesDescription
{
    // Per streamed curve its keys in time order (at least one).
    std::vector<std::vector<CurveKey>> streamed;
    // Rows of dense values: one row per frame, one value per dense curve.
    std::vector<std::vector<float>> denseFrames;
    float denseBeginTime = 0;
    float denseSampleRate = 30;
    std::vector<float> constants;
};

struct ClipDescription
{
    ClipCurvesDescription curves;
    // (curve-name entry, clip curve index) pairs; other entries stay -1.
    std::vector<std::pair<int32_t, int32_t>> named;
    float startTime = 0;
    float stopTime = 1;
    float orientationOffsetY = 0;
    float level = 0;
    float cycleOffset = 0;
    bool mirror = false;
    bool loopTime = false;
    bool loopBlend = false;
    bool loopBlendOrientation = false;
    bool loopBlendPositionY = false;
    bool loopBlendPositionXZ = false;
    bool keepOriginalOrientation = false;
    bool keepOriginalPositionY = false;
    bool keepOriginalPositionXZ = false;
    bool heightFromFeet = false;
};

// The key stream of the streamed curves: frames in time order, closed by a
// frame at +infinity.
std::vector<uint32_t> EncodeStreamedCurves(const std::vector<std::vector<CurveKey>>& curves);

// Null, with the reason logged, when the description makes no valid clip or
// the allocator runs out.
Clip* BuildClip(const ClipCurvesDescription& description, memory::Allocator& allocator);
// The clip and its muscle constant; start and stop values, the start
// references and the delta pose are sampled from the curves.
ClipMuscleConstant* BuildClipMuscleConstant(const ClipDescription& description, memory::Allocator& allocator);
}  // namespace Kinemot
