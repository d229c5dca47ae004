#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "Runtime/Containers/stl_allocator.h"

// One problem found while parsing, building or compiling a shader.
struct ShaderError
{
    std::string message;
    std::string details;
    std::string file;
    int32_t platform = -1;
    int32_t line = 0;
    bool warning = false;
    bool runtime = false;

    // Errors before warnings, then by file, line, platform and message; the
    // details and the runtime flag take no part, so records that agree on the
    // rest are the same record.
    bool operator<(const ShaderError& other) const;
};

// The problems of one shader, in their order and without exact duplicates.
class ShaderErrors
{
public:
    typedef std::set<ShaderError, std::less<ShaderError>, stl_allocator<ShaderError, kMemShader>> ErrorSet;

    // Adds {message, "", "", -1, line, warning, runtime}; a record equal to
    // one already present changes nothing.
    void Add(const std::string& message, int line, bool warning, bool runtime);
    // Drops what parsing and building added; the runtime records stay.
    void RemoveParseTimeRecords();
    bool HasErrors() const;
    void Clear() { m_Errors.clear(); }

    const ErrorSet& GetErrors() const { return m_Errors; }

private:
    ErrorSet m_Errors;
};
