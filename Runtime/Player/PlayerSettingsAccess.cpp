#include "Runtime/Player/PlayerSettingsAccess.h"

#include "Runtime/Player/PlayerSettings.h"

namespace
{
PlayerOptionsSource g_Source = nullptr;
}

void SetPlayerOptionsSource(PlayerOptionsSource source)
{
    g_Source = source;
}

PlayerOptions GetPlayerOptions()
{
    PlayerOptions options;
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        options.activeColorSpace = settings->GetActiveColorSpace();
    if (g_Source != nullptr)
        g_Source(options);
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
        default:
            return false;
    }
}
