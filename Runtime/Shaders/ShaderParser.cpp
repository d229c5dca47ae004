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
    while (stateStack.size() > 1)
        PopParserState(*this);
    for (ParserProgram*& slot : programSlots)
    {
        VANTU_DELETE(slot, kMemShader);
        slot = nullptr;
    }
    LexEndText(scanner);
}

void PushParserState(ShaderParseContext& context)
{
    ParserState* state = VANTU_NEW(ParserState, kMemShader);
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
    VANTU_DELETE(state, kMemShader);
}

void ReportParseError(ShaderParseContext& context, const char* message)
{
    ReportParseError(context.scanner, message);
}

ParserShader* ParseShaderText(const char* text, size_t length, int renderer, ShaderErrors& errors, int* result)
{
    StackAllocator strings(kTempStringBlockSize, "ALLOC_TEMP_STRINGS");
    ParserShader* root = VANTU_NEW(ParserShader, kMemShader);
    int parseResult;
    {
        ShaderParseContext context;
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
    VANTU_DELETE(shader, kMemShader);
}
}  // namespace Shadrel
