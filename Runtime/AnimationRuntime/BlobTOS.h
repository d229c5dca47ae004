#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Runtime/Containers/stl_allocator.h"

namespace Kinemot
{
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemAnimation, 16>> TOSString;
// Name hash to transform path, kept beside a blob, in ascending hash order.
typedef std::map<uint32_t, TOSString, std::less<uint32_t>,
                 stl_allocator<std::pair<const uint32_t, TOSString>, kMemAnimation, 16>>
    TOSMap;
}  // namespace Kinemot
