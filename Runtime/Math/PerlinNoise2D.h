#pragma once

// Improved gradient noise in the plane z = 0, over the absolute values of
// its arguments: 0 at every whole-number point, repeating every 256 units
// along each axis, roughly in -1 ... 1. No state; any thread may call it.
float PerlinNoise2D(float x, float y);
