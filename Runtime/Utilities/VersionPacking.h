#pragma once

#include <cstdint>
#include <string_view>

// Packs an engine version text ("5.0.1f3") into a number that compares like
// the versions: from the top nibble down, the two digits of the major
// version, the minor digit, the patch digit, the release kind (a 4, b 6,
// d 2, f and r 8, p 10, other letters 0; a text that ends before the letter
// counts as r) and the three digits of the build number. Missing parts count
// as 0. Text that is not a version gives some number, never a failure.
uint32_t PackVersion(std::string_view text);
