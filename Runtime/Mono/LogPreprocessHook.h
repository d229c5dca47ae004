#pragma once

#include <string>

// True while the scripting runtime is up: from its start to its clean-up.
bool IsScriptingRuntimeRunning();

// The preprocess hook the scripting runtime installs with SetLogPreprocessHook:
// adds the script stack trace of the calling code to a log entry.
void ScriptingLogPreprocessHook(const std::string& message, std::string& strippedStackTrace, std::string& stackTrace,
                                int errorNum, std::string& file, int* line, int mode, int instanceID);
