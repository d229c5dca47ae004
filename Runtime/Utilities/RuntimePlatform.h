#pragma once

#include <cstdint>

// The scripts' RuntimePlatform code of this player: 8, the phone player.
int32_t GetRuntimePlatform();

// Tests only: make GetRuntimePlatform report another player's code, so that
// what branches on it (the on-screen keyboard's support among others) can be
// exercised here. A negative code goes back to this player's own.
void SetRuntimePlatformOverrideForTests(int32_t platform);
