#pragma once

// What the allocators report goes to the logging area, which sits above them
// and allocates through them. It registers this interface in the module
// interface registry when the runtime starts; before that, and in programs
// without it, reports are written to standard error.
class IMemoryLog
{
public:
    virtual void Print(const char* text) = 0;
    // An error of the allocators; the line is the one the message is known by.
    virtual void Error(const char* text, int line) = 0;
    // The out-of-memory report, logged with its own mode.
    virtual void OutOfMemory(const char* text, int line) = 0;

protected:
    ~IMemoryLog() = default;
};

void MemoryPrintConsole(const char* text);
void MemoryLogError(const char* text, int line);
void MemoryLogOutOfMemory(const char* text, int line);
