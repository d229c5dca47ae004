#pragma once

// Publishes the cameras' answers to the shaders' grab passes: the current
// camera, its grab size and HDR mode, and temporary textures from the pool.
void RegisterGrabPassCamera();
void UnregisterGrabPassCamera();
