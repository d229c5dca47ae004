#pragma once

#include <string>
#include <vector>

#include "Runtime/Mono/ScriptingTypes.h"

// The script runtime starts once per process and cannot start again, so every
// test and benchmark of a process shares one: the runtime, the engine's
// assembly and the test fixtures, opened by a script manager in table slot 5.
// True once it runs; later calls return the first call's result.
bool StartSharedScriptingRuntime();

// The build's managed folder: the engine's assembly and the test fixtures.
const char* ManagedTestFolder();
// Starts the shared runtime and adds an assembly of the managed folder to its
// script manager's list once (a benchmark's script loops and what they use, a
// managed test fixture), so that class lookups and script components reach
// its classes as they reach the game's; false when it does not open.
bool ListSharedScriptingAssembly(const char* fileName);

// A class of the test fixtures' assembly (namespace "Fixtures").
ScriptingClass* FixtureClass(const char* name);
// A static method of a fixture class with any parameter count.
ScriptingMethod FixtureMethod(const char* className, const char* methodName);

// Log entries written while it lives: the entry text (message, a line feed,
// the stripped stack trace), mode, instance id and identifier.
class LogEntryRecorder
{
public:
    struct Entry
    {
        std::string text;
        std::string file;
        int line;
        int mode;
        int instanceID;
        int identifier;
    };

    LogEntryRecorder();
    ~LogEntryRecorder();
    LogEntryRecorder(const LogEntryRecorder&) = delete;
    LogEntryRecorder& operator=(const LogEntryRecorder&) = delete;

    const std::vector<Entry>& Entries() const { return m_Entries; }
    void Add(const Entry& entry) { m_Entries.push_back(entry); }
    // The texts of the entries, for messages in failing expectations.
    std::string Describe() const;

private:
    std::vector<Entry> m_Entries;
};

// The runtime's null-reference message ends in a full stop where generated
// code tests for null itself (the thread-sanitizer build asks for that) and
// not where a trapped fault raises it: compared texts drop that stop.
inline std::string WithoutNullReferenceStop(std::string text)
{
    static const char kStopped[] = "Object reference not set to an instance of an object.";
    for (size_t at; (at = text.find(kStopped)) != std::string::npos;)
        text.erase(at + sizeof(kStopped) - 2, 1);
    return text;
}
