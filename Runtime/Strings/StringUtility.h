#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// True when text begins with prefix; every text begins with the empty prefix.
bool StartsWith(std::string_view text, std::string_view prefix);

// Byte comparison: the difference of the first differing bytes (as unsigned
// bytes), 0 when equal.
int CompareCStrings(const char* a, const char* b);
// The same with 'A'-'Z' turned into 'a'-'z' on both sides.
int CompareCaseInsensitive(const char* a, const char* b);

// The decimal value after optional blanks and sign, up to the first non-digit.
long StringToInt(const char* text);
std::string IntToString(int value);

// An optional '+' or '-', decimal digits, then optionally '.' and decimal
// digits; there is no exponent form. Computed in double, returned as float.
// When used is given it receives the number of characters read.
float StringToFloat(const char* text, size_t* used = nullptr);

std::string ConcatStrings(std::string_view a, std::string_view b);
std::string AppendToString(const std::string& text, const char* tail);

// Two lower-case hex digits per byte, high nibble first; out receives 2n
// characters and no terminator.
void BytesToHex(const void* bytes, size_t n, char* out);
std::string BytesToHexString(const void* bytes, size_t n);
// Up to n bytes from pairs of hex digits of either case; other characters
// count as 0. Stops at the text's terminating zero and returns the number of
// bytes written.
size_t HexToBytes(const char* text, size_t n, void* out);

// The pieces of the first length bytes of text between separators; empty
// pieces are skipped.
std::vector<std::string> SplitString(const char* text, size_t length, char separator);
// Appends the pieces of text to pieces, skipping empty ones. Once limit - 1
// pieces are taken the rest of the text is the last piece; limit <= 0 means no limit.
void SplitStringLimited(const std::string& text, char separator, std::vector<std::string>& pieces, int limit);

// printf into a standard string through a 10,240-byte buffer: longer results
// keep their first 10,239 characters.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
