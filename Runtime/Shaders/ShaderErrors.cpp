/*
 * Holds a shader's problems in one ordered set, whose comparison decides both the order they are
 * listed in and which records count as duplicates.
 */
#include "Runtime/Shaders/ShaderErrors.h"

bool ShaderError::operator<(const ShaderError& other) const
{
    if (warning != other.warning)
        return !warning;
    // Zero means the same file, and the decision falls through to the line.
    if (int order = file.compare(other.file))
        return order < 0;
    if (line != other.line)
        return line < other.line;
    if (platform != other.platform)
        return platform < other.platform;
    return message.compare(other.message) < 0;
}

void ShaderErrors::Add(const std::string& message, int line, bool warning, bool runtime)
{
    ShaderError error;
    error.message = message;
    error.line = line;
    error.warning = warning;
    error.runtime = runtime;
    m_Errors.insert(std::move(error));
}

void ShaderErrors::RemoveParseTimeRecords()
{
    for (ErrorSet::iterator it = m_Errors.begin(); it != m_Errors.end();)
    {
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
        if (!it->runtime)
            it = m_Errors.erase(it);
        else
            ++it;
    }
}

bool ShaderErrors::HasErrors() const
{
    for (const ShaderError& error : m_Errors)
    {
        if (!error.warning)
            return true;
    }
    return false;
}
