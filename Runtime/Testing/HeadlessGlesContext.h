#pragma once

// The one headless OpenGL ES 3 context of a test or benchmark process, on
// Mesa's surfaceless EGL platform: RGBA8 with a 24-bit depth and 8-bit
// stencil buffer. Made by the first call and kept for the process's life.
namespace VantuTesting
{
// The pbuffer size the tests draw on unless they ask for another.
const int kHeadlessGlesSize = 16;

// Makes the context current on this thread with a pbuffer of the given size
// (a new size replaces the pbuffer; the context and its objects stay).
// False when the platform offers no such context.
bool MakeHeadlessGlesContextCurrent(int width = kHeadlessGlesSize, int height = kHeadlessGlesSize);
// Leaves no context current on this thread; the call above restores it.
void ClearCurrentGlesContext();
}  // namespace VantuTesting
