#pragma once

#include <cstdint>

// The scripts' RuntimePlatform code of this player: 8, the phone player.
int32_t GetRuntimePlatform();
