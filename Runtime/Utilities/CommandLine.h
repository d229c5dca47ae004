#pragma once

#include <string>
#include <vector>

// The process's command line, stored once by the player's start-up
// (SetupArgv) and read by the engine's services. Switches are written
// "-name" and compared without regard to ASCII case.

// Stores the count and the vector (which must outlive the process's use of
// it) and sets the three mode switches: -batchmode, -automated, -runUnitTests.
void SetupArgv(int argc, const char** argv);
int GetArgc();
const char** GetArgv();

// Whether an argument equals "-" followed by name.
bool HasArgument(const std::string& name);
// The arguments after the first "-name", up to the next one that starts with '-'.
std::vector<std::string> GetArgumentValues(const std::string& name);
// The first of those values, or the empty text.
std::string GetFirstArgumentValue(const std::string& name);

bool IsBatchmode();
bool IsAutomated();
bool IsRunningUnitTests();
// True unless the process runs in batch mode or automated.
bool IsInteractiveSession();
