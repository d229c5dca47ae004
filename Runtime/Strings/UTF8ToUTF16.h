#pragma once

#include <cstdint>

// Converts length bytes of UTF-8 into UTF-16 code units in native byte order.
// out needs room for length units (the output never has more units than the
// input has bytes). Zero bytes convert like any other character. A sequence
// cut off by the end of the input is dropped and the result is true; an
// ill-formed sequence gives false with count 0. Nothing is allocated or logged.
bool UTF8ToUTF16(const char* text, int32_t length, uint16_t* out, int32_t* count);
