#pragma once

#include <string>

class WWW;

// The once-per-installation hardware report: a form describing the device,
// its graphics hardware and the application, posted to the statistics
// endpoint when the graphics start. Fire-and-forget: nobody reads the answer.

// The build's report settings: the endpoint (one whole URL; empty sends
// nothing) and the 28-character salt of the device digest, never sent.
struct HardwareReportSettings
{
    std::string endpoint;
    std::string salt;
};
const HardwareReportSettings& GetHardwareReportSettings();
// Tests point the report at their own server; the build's values otherwise.
void SetHardwareReportSettings(const HardwareReportSettings& settings);

// The preference that records the report was attempted.
extern const char* const kHardwareReportPreference;

// When the run is interactive, the player allows analytics, no report was
// attempted yet and an endpoint is set: stores the preference, then posts
// the report and writes its request (one reference, the caller's) into
// request. Otherwise leaves request untouched.
void SendHardwareStats(WWW** request);

// The form's escaping: a blank becomes '+', control and non-ASCII bytes and
// the sixteen reserved characters become "%xx" (lower-case hex).
std::string EscapeFormValue(const std::string& value);
// The version text with the driver text and the character before it taken
// out, when the driver text is found at position 2 or later.
std::string RemoveDriverFromVersion(const std::string& version, const std::string& driver);
// The capability flags word of the report.
int GetHardwareReportFlags(bool depthTextures, bool shadowComparison);
