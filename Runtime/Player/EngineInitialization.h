#pragma once

// The engine-wide steps of start-up and shutdown: InitializeEngine before
// any graphics exist, InitializeEngineGraphics once the device exists (once
// per process), CleanupEngine tearing everything down, objects before the
// services they rely on. Main thread only.
bool InitializeEngine();
bool InitializeEngineGraphics();
void CleanupEngine();

// The version line's text: the version serialized files are checked against
// and the source revision.
const char* GetEngineVersionText();

// The destruction of all objects that CleanupEngine starts with: scene objects
// not kept across loads, then the kept ones, then every other object, managers
// from the highest table slot down, and last whatever is still alive.
void DestroyAllObjects();
