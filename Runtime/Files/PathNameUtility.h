#pragma once

#include <cstddef>
#include <string>

// Pure helpers on path texts; '/' is the separator.

// a when b is empty, b when a is empty, one '/' at the joint otherwise.
std::string JoinPath(const std::string& a, const std::string& b);
// The path unchanged for an empty extension, else path + "." + extension.
std::string AppendPathExtension(const std::string& path, const std::string& extension);
// The text after the last '.' of the last component; empty when there is none.
std::string PathExtension(const std::string& path);
// The path without the last '.' of its last component and what follows.
std::string StripPathExtension(const std::string& path);
// The text before the last '/', or empty.
std::string PathDirectory(const std::string& path);
// The text after the last '/', or the whole path.
std::string PathLastComponent(const std::string& path);
// Drops one leading '/' unless the path is "/" or starts with "//".
std::string StripLeadingSlash(const std::string& path);
void ConvertBackslashes(std::string& text);
void ConvertBackslashes(char* text);
// Anchored: skips the prefix when the text starts with it; otherwise skips
// past its first occurrence (no change when it does not occur). Then skips
// every '/' that follows.
const char* SkipPathPrefix(const char* text, const char* prefix, size_t length, bool anchored);

// 'A'-'Z' to 'a'-'z'; other bytes unchanged.
std::string ToLowerCopy(const std::string& text);
