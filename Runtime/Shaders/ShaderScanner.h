#pragma once

#include <cstddef>
#include <cstdint>

class ShaderErrors;
class StackAllocator;

namespace Shadrel
{
// The scanner's states: most keywords exist only in some of them, and several
// keywords switch the state so that one word means different things in
// different blocks.
enum ScannerState
{
    ScanMain = 0,
    ScanTexture,
    ScanFog,
    ScanColorMaterial,
    ScanStencil,
    ScanTexGen,
    ScanBind,
    ScanCompare,
    ScanColorMask,
    kScannerStateCount
};

// The value of the token the scanner returned last.
union ShaderTokenValue
{
    int32_t integer;
    float number;
    char* text;
};

// One scan of one text. A parse may start another parse (fallback, UsePass
// and dependencies load other shaders), so everything a scan touches lives
// here and never in process-wide variables.
struct ShaderScanner
{
    char* buffer = nullptr;
    const char* position = nullptr;
    const char* end = nullptr;
    int state = ScanMain;
    int32_t line = 1;
    ShaderTokenValue value = {0};
    // Where "#warning", "#error" and the scanner's own errors go.
    ShaderErrors* errors = nullptr;
    // Token texts are copied here; the parser action that consumes one frees it.
    StackAllocator* strings = nullptr;
};

// Copies the text into a private buffer (two zero bytes after it) and starts
// at line 1 in ScanMain.
void LexBeginText(ShaderScanner& scanner, const char* text, size_t length);
// The next token's code (0 at the end of the text, at a zero byte or after an
// error that ends the scan), with its value in scanner.value.
int LexNextToken(ShaderScanner& scanner);
void LexEndText(ShaderScanner& scanner);

// "Parse error: " and the message, as an error at the scanner's line.
void ReportParseError(ShaderScanner& scanner, const char* message);
// A token text in the scan's string allocator, zero-terminated.
char* CopyTokenText(ShaderScanner& scanner, const char* text, size_t length);
void FreeTokenText(ShaderScanner& scanner, char* text);

// The grammar's name of a token code ("SUBSHADER", "NUMBER", "'{'", "\"end of file\"").
const char* GetShaderTokenName(int token);
}  // namespace Shadrel
