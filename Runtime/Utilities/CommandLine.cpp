#include "Runtime/Utilities/CommandLine.h"

#include <cstring>

namespace
{
int s_Argc = 0;
const char** s_Argv = nullptr;
bool s_IsBatchmode = false;
bool s_IsAutomated = false;
bool s_IsRunningUnitTests = false;

char ToLowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

// Whether the argument is "-" + name, ignoring ASCII case.
bool IsSwitch(const char* argument, const std::string& name)
{
    if (argument == nullptr || argument[0] != '-' || std::strlen(argument + 1) != name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
    {
        if (ToLowerASCII(argument[i + 1]) != ToLowerASCII(name[i]))
            return false;
    }
    return true;
}

int FindSwitch(const std::string& name)
{
    for (int i = 0; i < s_Argc; ++i)
    {
        if (IsSwitch(s_Argv[i], name))
            return i;
    }
    return -1;
}
}  // namespace

void SetupArgv(int argc, const char** argv)
{
    s_Argc = argv == nullptr || argc < 0 ? 0 : argc;
    s_Argv = argv;
    s_IsBatchmode = HasArgument("batchmode");
    s_IsAutomated = HasArgument("automated");
    s_IsRunningUnitTests = HasArgument("runUnitTests");
}

int GetArgc()
{
    return s_Argc;
}

const char** GetArgv()
{
    return s_Argv;
}

bool HasArgument(const std::string& name)
{
    return FindSwitch(name) >= 0;
}

std::vector<std::string> GetArgumentValues(const std::string& name)
{
    std::vector<std::string> values;
    int index = FindSwitch(name);
    if (index < 0)
        return values;
    for (int i = index + 1; i < s_Argc && s_Argv[i] != nullptr && s_Argv[i][0] != '-'; ++i)
        values.push_back(s_Argv[i]);
    return values;
}

std::string GetFirstArgumentValue(const std::string& name)
{
    std::vector<std::string> values = GetArgumentValues(name);
    return values.empty() ? std::string() : values[0];
}

bool IsBatchmode()
{
    return s_IsBatchmode;
}

bool IsAutomated()
{
    return s_IsAutomated;
}

bool IsRunningUnitTests()
{
    return s_IsRunningUnitTests;
}

bool IsInteractiveSession()
{
    return !s_IsBatchmode && !s_IsAutomated;
}
