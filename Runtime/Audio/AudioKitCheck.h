#pragma once

#include "Platform/AudioKit/AudioKit.h"

// Logs a failing kit call as "%s(%d) : Error executing %s (%s)" (the source,
// the line, the call's text, the kit's text for the code) and answers whether
// it succeeded; processing goes on either way.
bool ReportAudioKitResult(AUDIOKIT_RESULT result, const char* file, int line, const char* expression);

#define AUDIOKIT_CHECK(file, text, call) ReportAudioKitResult((call), file, __LINE__, text)
