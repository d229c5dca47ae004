#include "Runtime/Utilities/SystemCopyBuffer.h"

namespace
{
// Made on first use, not by a static constructor.
std::string& CopyBuffer()
{
    static std::string s_CopyBuffer;
    return s_CopyBuffer;
}
}  // namespace

std::string GetSystemCopyBuffer()
{
    return CopyBuffer();
}

void SetSystemCopyBuffer(const std::string& text)
{
    CopyBuffer() = text;
}
