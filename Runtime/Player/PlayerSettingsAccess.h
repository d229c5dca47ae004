#pragma once

#include <cstdint>

// What the player's start-up, loop and entry points read of the player and
// quality settings, taken from the two managers each time it is asked for.
// Before a manager exists its part of the record keeps the defaults below.
struct PlayerOptions
{
    int32_t defaultScreenOrientation = 4;  // 4 auto-rotation
    int32_t targetIOSGraphics = -1;        // -1 any API
    int32_t targetResolution = 0;
    int32_t accelerometerFrequency = 60;
    int32_t iosAppInBackgroundBehavior = 0;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    bool disableDepthAndStencilBuffers = false;
    int32_t activeColorSpace = 0;
    // The current quality level's values; hasQualitySettings false means
    // there is no quality manager (vSync count 0, anti-aliasing untouched).
    bool hasQualitySettings = false;
    int32_t vSyncCount = 0;
    int32_t antiAliasing = 0;
};

PlayerOptions GetPlayerOptions();

// GetAutorotationAllowed: index 0 portrait, 1 upside down, 2 landscape right,
// 3 landscape left.
bool GetAutorotationAllowed(const PlayerOptions& options, int index);
