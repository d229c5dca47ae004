/*
 * Turns shader text into a parse tree that lives in its own arena, and later releases that tree.
 * ParseShaderText wires one context to the scanner, errors, arena and default state, then hands it
 * to ParseTokens; the push and pop functions share the context's state stack and spare list. The
 * context must go before the temporary strings its scanner points to, while the arena outlives it,
 * carried by the root.
 */
#include "Runtime/Shaders/ShaderParser.h"

#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Shaders/ShaderErrors.h"

namespace Shadrel
{
namespace
{
const size_t kTempStringBlockSize = 32768;
}

ShaderParseContext::~ShaderParseContext()
{
    // Popping moves each owned state to the spare list, so the loop below frees every one exactly
    // once.
    while (stateStack.size() > 1)
        PopParserState(*this);
    // Without an arena nothing was ever pushed or filled in.
    if (arena != nullptr)
    {
        for (ParserState* state : spareStates)
            arena->Delete(state);
        for (ParserProgram*& slot : programSlots)
        {
            arena->Delete(slot);
            slot = nullptr;
        }
    }
    LexEndText(scanner);
}

void PushParserState(ShaderParseContext& context)
{
    ParserState* state;
    if (!context.spareStates.empty())
    {
        state = context.spareStates.back();
        context.spareStates.pop_back();
    }
    else
        state = context.arena->New<ParserState>();
    // The copy lets a nested block change its state while the entry below keeps the values a pop
    // returns to.
    if (!context.stateStack.empty())
        *state = *context.stateStack.back();
    context.stateStack.push_back(state);
}

void PopParserState(ShaderParseContext& context)
{
    // The bottom entry is the driver's own.
    if (context.stateStack.size() <= 1)
        return;
    ParserState* state = context.stateStack.back();
    context.stateStack.pop_back();
    context.spareStates.push_back(state);
}

void ReportParseError(ShaderParseContext& context, const char* message)
{
    ReportParseError(context.scanner, message);
}

ParserShader* ParseShaderText(const char* text, size_t length, int renderer, ShaderErrors& errors, int* result)
{
    StackAllocator strings(kTempStringBlockSize, "ALLOC_TEMP_STRINGS");
    // A tree takes roughly as many bytes as its text: the first block is
    // sized from it so that small shaders need one block.
    ParserArena* arena = VANTU_NEW(ParserArena, kMemShader, length + length / 2);
    ParserArena::Scope scope(arena);
    ParserShader* root = arena->New<ParserShader>();
    root->arena = arena;
    int parseResult;
    {
        ShaderParseContext context;
        context.arena = arena;
        InitDefaultParserState(context.defaultState);
        context.stateStack.push_back(&context.defaultState);
        context.root = root;
        context.renderer = renderer;
        context.errors = &errors;
        context.scanner.errors = &errors;
        context.scanner.strings = &strings;
        LexBeginText(context.scanner, text, length);
        parseResult = ParseTokens(context);
    }
    if (result != nullptr)
        *result = parseResult;
    return root;
}

void DeleteParserShader(ParserShader* shader)
{
    if (shader == nullptr)
        return;
    // The shader lies inside this arena, so the pointer is read before the destructor runs and the
    // arena goes last.
    ParserArena* arena = shader->arena;
    shader->~ParserShader();
    VANTU_DELETE(arena, kMemShader);
}
}  // namespace Shadrel
