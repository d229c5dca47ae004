#include "Runtime/Audio/AudioKitCheck.h"

#include "Runtime/Logging/LogAssert.h"

bool ReportAudioKitResult(AUDIOKIT_RESULT result, const char* file, int line, const char* expression)
{
    if (result == AUDIOKIT_OK)
        return true;
    // The audio module reports every kit failure under one line number of
    // the log, whatever the call site: the site is in the text.
    LogMessage(Format("%s(%d) : Error executing %s (%s)", file, line, expression, AudioKit_ErrorString(result)), 0,
               file, 16, kLogModeError, 0);
    return false;
}
