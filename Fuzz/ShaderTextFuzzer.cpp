// Shader description texts come from data files and downloads: scanning,
// parsing and building the tree must stay within any text, cut short,
// nested deep or full of huge numbers and names.
#include <cstring>
#include <string>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderParser.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/Tests/ShaderParserTestSupport.h"

void VantuFuzzWriteSeeds(const char* folder)
{
    for (int i = 0; i < kTestShaderTextCount; ++i)
        VantuFuzzWriteSeed(folder, kTestShaderTexts[i].name, kTestShaderTexts[i].text,
                           std::strlen(kTestShaderTexts[i].text));
    std::string nested = "Shader \"Nested\" {";
    for (int i = 0; i < 300; ++i)
        nested += "Category {";
    VantuFuzzWriteSeed(folder, "nested", nested.data(), nested.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the renderer, so the platform filter is exercised.
    const int renderer = size > 0 && (data[0] & 1) ? 8 : 11;
    ShaderErrors errors;
    int result = 0;
    Shadrel::ParserShader* shader =
        Shadrel::ParseShaderText(reinterpret_cast<const char*>(data), size, renderer, errors, &result);
    DumpParserShader(*shader);
    Shadrel::DeleteParserShader(shader);
    // Names, tags and keywords of every input would pile up in the registries.
    Shadrel::CleanupShaderSystem();
    return 0;
}
