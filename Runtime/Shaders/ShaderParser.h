#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "Runtime/Shaders/ShaderParseTree.h"
#include "Runtime/Shaders/ShaderScanner.h"

class ShaderErrors;

namespace Shadrel
{
// Everything one parse touches: the scanner, the tree being built, the state
// stack, the pass's program slots and the SubProgram skip flag. Loading a
// fallback, a UsePass or a dependency may parse another shader while this one
// is parsed, so nothing of it is process-wide.
struct ShaderParseContext
{
    ShaderParseContext() = default;
    ~ShaderParseContext();
    ShaderParseContext(const ShaderParseContext&) = delete;
    ShaderParseContext& operator=(const ShaderParseContext&) = delete;

    ShaderScanner scanner;
    // The tree's arena: the grammar's nodes and temporary values come from it.
    ParserArena* arena = nullptr;
    ParserShader* root = nullptr;
    // The bottom entry is defaultState; every other entry is owned here.
    std::deque<ParserState*, stl_allocator<ParserState*, kMemShader>> stateStack;
    // Popped entries, kept for the next push: a copy into one of them reuses
    // its tag nodes and name instead of allocating new ones.
    ParserList<ParserState*> spareStates;
    ParserState defaultState;
    ParserProgram* programSlots[kParserProgramSlots] = {};
    bool skipSubProgram = false;
    int renderer = 0;
    ShaderErrors* errors = nullptr;
    ParserString shaderName;
    int errorCount = 0;
};

enum ParseResult
{
    kParseAccepted = 0,
    kParseSyntaxError = 1,
    kParseStackExhausted = 2,
};

// Runs the grammar over the context's scanner until the text forms one
// shader file: kParseAccepted, kParseSyntaxError or kParseStackExhausted.
int ParseTokens(ShaderParseContext& context);
// Pushes a copy of the top state (name, render state, tags, LOD).
void PushParserState(ShaderParseContext& context);
void PopParserState(ShaderParseContext& context);
// "Parse error: %s" as an error at the scanner's current line.
void ReportParseError(ShaderParseContext& context, const char* message);

// One whole parse of a text: sets up the context (default state, temporary
// strings, errors, renderer), parses, and releases what the parse left. The
// tree is returned whatever the result (records attached before an error
// stay); delete it with DeleteParserShader, which releases its arena.
ParserShader* ParseShaderText(const char* text, size_t length, int renderer, ShaderErrors& errors,
                              int* result = nullptr);
void DeleteParserShader(ParserShader* shader);
}  // namespace Shadrel
