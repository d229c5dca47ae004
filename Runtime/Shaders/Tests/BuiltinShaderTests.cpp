/*
 * Parses the built-in error and clear shaders once per renderer and checks the resulting parse
 * trees, without creating runtime shaders. ParseBuiltin turns a resource name into a tree that the
 * test then owns, and ExpectOwnPrograms checks that a pass kept one program text per stage for the
 * renderer it was parsed for. Each test runs between InitializeShaderSystem and
 * CleanupShaderSystem and deletes every tree before the cleanup.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderParser.h"
#include "Runtime/Shaders/ShaderSystem.h"

using namespace Shadrel;

namespace
{
struct ParsedBuiltin
{
    // Owned by whoever called ParseBuiltin, who frees it with DeleteParserShader.
    ParserShader* tree;
    int result;
    size_t errorCount;
};

ParsedBuiltin ParseBuiltin(const char* resourceName, int renderer)
{
    const char* text = GetBuiltinShaderText(resourceName);
    EXPECT_NE(nullptr, text) << resourceName;
    ShaderErrors errors;
    ParsedBuiltin parsed;
    parsed.tree = ParseShaderText(text, std::strlen(text), renderer, errors, &parsed.result);
    // The error list is local to this function, so only its length is handed back.
    parsed.errorCount = errors.GetErrors().size();
    return parsed;
}

// Every renderer keeps exactly its own program text in each slot.
void ExpectOwnPrograms(const ParserPass& pass, int renderer, const std::string& where)
{
    const bool metal = renderer == 16;
    for (int slot : {kParserProgramVertex, kParserProgramFragment})
    {
        // The prefix for renderer 8, "!!GLES", also begins every "!!GLES3" text, so it cannot tell
        // the two apart by itself. The isGles3 test below does that.
        const char* prefix = metal            ? (slot == kParserProgramVertex ? "metal_vs\n" : "metal_fs\n")
                             : renderer == 11 ? "!!GLES3"
                                              : "!!GLES";
        const char* vertexMark = metal ? "vertex xlatMtlMain_out xlatMtlMain(" : "#ifdef VERTEX";
        ASSERT_NE(nullptr, pass.programs[slot]) << where;
        int own = 0;
        for (const ParserSubProgram* sub : pass.programs[slot]->subPrograms)
        {
            const ParserString& text = sub->programText;
            const bool isGles3 = text.compare(0, 7, "!!GLES3") == 0;
            // With renderer 8 a "!!GLES3" text passes the prefix test, but isGles3 is true where
            // false is wanted, so it is skipped. Metal texts are told apart by their prefix alone.
            if (text.compare(0, std::strlen(prefix), prefix) != 0 || (!metal && isGles3 != (renderer == 11)))
                continue;
            ++own;
            if (slot == kParserProgramVertex)
            {
                EXPECT_NE(std::string::npos, text.find(vertexMark)) << where;
            }
        }
        // Zero would mean the renderer's program was lost, two that a duplicate was kept.
        EXPECT_EQ(1, own) << where << " slot " << slot;
    }
}

TEST(ShadersBuiltin, ErrorShaderIsOneMagentaPassForBothRenderers)
{
    InitializeShaderSystem();
    for (int renderer : {8, 11})
    {
        ParsedBuiltin parsed = ParseBuiltin(kErrorShaderResourceName, renderer);
        ASSERT_EQ(kParseAccepted, parsed.result);
        EXPECT_EQ(0u, parsed.errorCount);
        EXPECT_TRUE(parsed.tree->fallbackOff);
        ASSERT_EQ(1u, parsed.tree->subShaders.size());
        ASSERT_EQ(1u, parsed.tree->subShaders[0]->passes.size());
        const ParserPass& pass = *static_cast<const ParserPass*>(parsed.tree->subShaders[0]->passes[0]);
        ExpectOwnPrograms(pass, renderer, "error shader");
        // Opaque magenta, searched for in the text of the vertex slot.
        EXPECT_NE(std::string::npos,
                  pass.programs[kParserProgramVertex]->subPrograms[0]->programText.find("vec4(1.0, 0.0, 1.0, 1.0)"));
        DeleteParserShader(parsed.tree);
    }
    CleanupShaderSystem();
}

TEST(ShadersBuiltin, ClearShaderPassesFollowTheClearFlagsOnEveryRenderer)
{
    InitializeShaderSystem();
    for (int renderer : {8, 11, 16})
    {
        ParsedBuiltin parsed = ParseBuiltin(kClearShaderResourceName, renderer);
        ASSERT_EQ(kParseAccepted, parsed.result);
        EXPECT_EQ(0u, parsed.errorCount);
        ASSERT_EQ(1u, parsed.tree->subShaders.size());
        const ParserSubShader& sub = *parsed.tree->subShaders[0];
        ASSERT_EQ(8u, sub.passes.size());
        // The pass index is itself the set of clear flags: 1 for colour, 2 for depth, 4 for
        // stencil. Pass 5 is 4 + 1, so it expects colour mask 15, depth writes off and stencil
        // operation 2. A reordering of the passes in the shader text would fail here.
        for (int flags = 0; flags < 8; ++flags)
        {
            const std::string where = "pass " + std::to_string(flags);
            const ParserPass& pass = *static_cast<const ParserPass*>(sub.passes[flags]);
            const ParserRenderState& state = pass.state;
            EXPECT_EQ((flags & 1) ? 15.0f : 0.0f, state.colorMask.value) << where;
            EXPECT_EQ((flags & 2) ? 1.0f : 0.0f, state.zWrite.value) << where;
            // Replace on pass, with the comparison always passing.
            EXPECT_EQ((flags & 4) ? 2.0f : 0.0f, state.stencilPass.value) << where;
            EXPECT_EQ(8.0f, state.stencilCompare.value) << where;
            // Depth test and culling must be the same in all eight passes, whatever the flags.
            EXPECT_EQ(8.0f, state.zTest.value) << where;
            EXPECT_EQ(0.0f, state.cull.value) << where;
            ExpectOwnPrograms(pass, renderer, where);
            EXPECT_NE(std::string::npos,
                      pass.programs[kParserProgramVertex]->subPrograms[0]->programText.find("_glesColor"));
        }
        DeleteParserShader(parsed.tree);
    }
    // An unknown resource name yields null rather than some default text.
    EXPECT_EQ(nullptr, GetBuiltinShaderText("Internal-Missing.shader"));
    CleanupShaderSystem();
}
}  // namespace
