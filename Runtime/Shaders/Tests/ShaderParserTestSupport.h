#pragma once

#include <string>

namespace Shadrel
{
struct ParserShader;
}

// Shader texts of our own that use every form of the description language.
struct TestShaderText
{
    const char* name;
    const char* text;
};
extern const TestShaderText kTestShaderTexts[];
extern const int kTestShaderTextCount;

// One line per record of the tree, every field written out, so that two trees
// compare as texts.
std::string DumpParserShader(const Shadrel::ParserShader& shader);
