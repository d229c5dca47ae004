/*
 * Builds and takes apart path strings by their characters alone, without touching a file system or
 * resolving "." and "..". The functions keep no state: the ConvertBackslashes overloads edit their
 * argument in place, SkipPathPrefix returns a pointer into the caller's text, and the others
 * return new strings. Splitting happens at '/' only, so text with backslashes has to go through
 * ConvertBackslashes first.
 */
#include "Runtime/Files/PathNameUtility.h"

#include <cstring>
#include <string_view>

std::string JoinPath(const std::string& a, const std::string& b)
{
    if (b.empty())
        return a;
    if (a.empty())
        return b;
    bool aEnds = a.back() == '/';
    bool bStarts = b.front() == '/';
    if (aEnds && bStarts)
        return a + b.substr(1);
    if (aEnds || bStarts)
        return a + b;
    return a + "/" + b;
}

std::string AppendPathExtension(const std::string& path, const std::string& extension)
{
    if (extension.empty())
        return path;
    return path + "." + extension;
}

std::string PathExtension(const std::string& path)
{
    // The test comes before the decrement, so i runs from size - 1 down to 0 and an empty path
    // skips the loop.
    for (size_t i = path.size(); i-- > 0;)
    {
        if (path[i] == '/')
            break;
        if (path[i] == '.')
            return path.substr(i + 1);
    }
    return std::string();
}

std::string StripPathExtension(const std::string& path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return path;
    size_t slash = path.rfind('/');
    // In "a.b/c" the dot is at 1 and the slash at 3, so the dot belongs to a directory and stays.
    if (slash != std::string::npos && slash > dot)
        return path;
    return path.substr(0, dot);
}

std::string PathDirectory(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string PathLastComponent(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StripLeadingSlash(const std::string& path)
{
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return path.substr(1);
    return path;
}

void ConvertBackslashes(std::string& text)
{
    for (char& c : text)
    {
        if (c == '\\')
            c = '/';
    }
}

void ConvertBackslashes(char* text)
{
    for (; *text != 0; ++text)
    {
        if (*text == '\\')
            *text = '/';
    }
}

const char* SkipPathPrefix(const char* text, const char* prefix, size_t length, bool anchored)
{
    std::string_view view(text);
    std::string_view wanted(prefix, length);
    if (anchored)
    {
        // substr stops at the end of a shorter text, which then simply fails to match.
        if (view.substr(0, length) == wanted)
            text += length;
    }
    else
    {
        // For "x/mem:/a" and prefix "mem:" this finds 2, so text moves on by 6 and the loop below
        // leaves "a".
        size_t found = view.find(wanted);
        if (found != std::string_view::npos)
            text += found + length;
    }
    while (*text == '/')
        ++text;
    return text;
}

std::string ToLowerCopy(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
    {
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    }
    return lower;
}
