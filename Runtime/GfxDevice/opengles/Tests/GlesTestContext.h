#pragma once

// A headless OpenGL ES context on Mesa's surfaceless EGL platform, made once
// per test process and kept current on the main thread until exit.
namespace GlesTest
{
// The pbuffer's size in pixels.
enum
{
    kSurfaceSize = 16
};
// True when the context is current (made on first call).
bool MakeHeadlessContextCurrent();
// Leaves no context current on this thread (the next call above restores it).
void ClearCurrentContext();
}  // namespace GlesTest
