#include "Runtime/Shaders/ShaderParseTree.h"

#include "Runtime/GfxDevice/FastPropertyName.h"

namespace Shadrel
{
ParserColor MakeParserColor(float r, float g, float b, float a)
{
    ParserColor color = {{{r, -1}, {g, -1}, {b, -1}, {a, -1}}, -1};
    return color;
}

void InitDefaultParserState(ParserState& state)
{
    state = ParserState();
    state.state.fogStart.property = FastPropertyName::Intern("vantu_FogStart");
    state.state.fogEnd.property = FastPropertyName::Intern("vantu_FogEnd");
    state.state.fogDensity.property = FastPropertyName::Intern("vantu_FogDensity");
    state.state.fogColor.reference = FastPropertyName::Intern("vantu_FogColor");
}

ParserSubProgram::ParserSubProgram()
{
    valueParams.reserve(8);
    matrixParams.reserve(4);
    textureParams.reserve(4);
}

ParserProgram::~ParserProgram()
{
    for (ParserSubProgram* subProgram : subPrograms)
        VANTU_DELETE(subProgram, kMemShader);
}

ParserPass::~ParserPass()
{
    for (ParserProgram*& program : programs)
    {
        VANTU_DELETE(program, kMemShader);
        program = nullptr;
    }
}

ParserSubShader::~ParserSubShader()
{
    for (ParserBasePass* pass : passes)
        VANTU_DELETE(pass, kMemShader);
}

ParserShader::~ParserShader()
{
    for (ParserSubShader* subShader : subShaders)
        VANTU_DELETE(subShader, kMemShader);
}
}  // namespace Shadrel
