#pragma once

#include <string>

// The platform's readings of a text as a number or a truth value, shared by
// the bundle's information list and property-list values.

// Blanks, an optional sign, then decimal digits for as long as they go;
// saturated to int's range, 0 without digits.
int TextIntValue(const std::string& text);
// After blanks, a sign and zeros: Y, y, T, t or a digit 1-9.
bool TextBoolValue(const std::string& text);
// A number truncated to int, saturated to int's range; NaN gives 0.
int SaturatedIntValue(double value);
