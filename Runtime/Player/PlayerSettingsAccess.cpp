/*
 * Copies the player and quality settings that start-up and the main loop need into one plain
 * record, so those callers need not know the manager classes. The two managers are read
 * independently: if one is absent, its fields keep their defaults and the other's are still filled
 * in.
 */
#include "Runtime/Player/PlayerSettingsAccess.h"

#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"

PlayerOptions GetPlayerOptions()
{
    PlayerOptions options;
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        options.defaultScreenOrientation = settings->defaultScreenOrientation;
        options.targetIOSGraphics = settings->targetIOSGraphics;
        options.targetResolution = settings->targetResolution;
        options.accelerometerFrequency = settings->accelerometerFrequency;
        options.iosAppInBackgroundBehavior = settings->iosAppInBackgroundBehavior;
        options.allowedAutorotateToPortrait = settings->allowedAutorotateToPortrait;
        options.allowedAutorotateToPortraitUpsideDown = settings->allowedAutorotateToPortraitUpsideDown;
        options.allowedAutorotateToLandscapeRight = settings->allowedAutorotateToLandscapeRight;
        options.allowedAutorotateToLandscapeLeft = settings->allowedAutorotateToLandscapeLeft;
        options.useOSAutorotation = settings->useOSAutorotation;
        options.disableDepthAndStencilBuffers = settings->disableDepthAndStencilBuffers;
        // This is the choice as stored, not checked against the device. On hardware without sRGB
        // textures it can be 1 while the free GetActiveColorSpace gives gamma.
        options.activeColorSpace = settings->GetActiveColorSpace();
    }
    const QualitySettings* quality = GetQualitySettingsPtr();
    // A manager made but not yet reset or loaded may have no levels.
    const int index = quality != nullptr ? quality->GetCurrentIndex() : -1;
    // Guards GetCurrent against an index with no level behind it. With an empty list, index 0
    // fails because 0 < 0 is false; with three levels, 2 passes and 3 does not.
    if (index >= 0 && (size_t)index < quality->m_QualitySettings.size())
    {
        options.hasQualitySettings = true;
        options.vSyncCount = quality->GetCurrent().vSyncCount;
        options.antiAliasing = quality->GetCurrent().antiAliasing;
    }
    return options;
}

bool GetAutorotationAllowed(const PlayerOptions& options, int index)
{
    switch (index)
    {
        case 0:
            return options.allowedAutorotateToPortrait;
        case 1:
            return options.allowedAutorotateToPortraitUpsideDown;
        case 2:
            return options.allowedAutorotateToLandscapeRight;
        case 3:
            return options.allowedAutorotateToLandscapeLeft;
        // No error is logged here, unlike in PlayerSettings::GetAutorotationAllowed.
        default:
            return false;
    }
}
