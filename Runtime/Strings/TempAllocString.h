#pragma once

#include <string>
#include <string_view>

#include "Runtime/Containers/stl_allocator.h"

// Scratch text: the standard string whose heap buffer comes from the calling
// thread's temporary stack (label "TempAlloc"), so it must be freed on the
// thread that made it, in roughly the reverse order of allocation.
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemTempAlloc, 16>> TempAllocString;

// printf into a 10,240-byte buffer: longer results keep their first 10,239 characters.
TempAllocString FormatTemp(const char* format, ...) __attribute__((format(printf, 1, 2)));

// a, the separator and b; just a followed by b when either of them is empty.
TempAllocString JoinTemp(std::string_view a, std::string_view separator, std::string_view b);
