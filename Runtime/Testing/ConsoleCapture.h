/*
 * Sends console output to a growing memory stream; Text can be called repeatedly and returns
 * everything printed since construction.
 */
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Logging/LogAssert.h"

// Reads what the console (and so the log) prints while it is alive.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        m_Stream = open_memstream(&m_Buffer, &m_Size);
        SetConsoleOutputStream(m_Stream);
    }
    ~ConsoleCapture()
    {
        // Detached first, so nothing prints to a closed stream.
        SetConsoleOutputStream(nullptr);
        fclose(m_Stream);
        free(m_Buffer);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string Text()
    {
        // The flush brings m_Buffer and m_Size up to date.
        fflush(m_Stream);
        return std::string(m_Buffer, m_Size);
    }

private:
    FILE* m_Stream;
    char* m_Buffer = nullptr;
    size_t m_Size = 0;
};
