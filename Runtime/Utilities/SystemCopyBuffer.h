#pragma once

#include <string>

// The process-wide text behind the scripting API's copy-buffer property. It
// starts empty and lives until the process ends. Main thread only.
std::string GetSystemCopyBuffer();
void SetSystemCopyBuffer(const std::string& text);
