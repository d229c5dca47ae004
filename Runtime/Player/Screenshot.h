#pragma once

// Screen shots of the finished frame, written as PNG files of 3-byte pixels.
// A request holds the target path and a super-size factor; the shell's
// prepare-to-present step captures it (main thread) and a store thread
// encodes and writes the file, so the frame never waits for the encoder.

// Sets the pending request, replacing one not yet captured. A factor below 2
// reads the frame as it is; a larger one renders it factor x factor times
// with sub-pixel offsets into an image factor times wider and higher.
void QueueScreenshot(const char* path, int superSize);
bool HasPendingScreenshot();
// Captures the pending request and clears it, whether or not it succeeds;
// nothing happens without one. Errors: "Failed to capture screen shot" when
// no image could be read (or its size cannot be allocated), "Failed to store
// screen shot" (from the store thread) when the file cannot be written.
void CaptureScreenshot();
// Returns once the store thread has finished the last file.
void WaitForScreenshotStore();

// The shell's entry points for its prepare-to-present step.
bool PlayerHasPendingScreenshot();
void PlayerCaptureScreenshot();
