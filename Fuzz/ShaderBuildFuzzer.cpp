// Shader texts come from data files and downloads: building the runtime form
// (properties, UsePass references, fallbacks, dependencies, the support test
// and subshader selection) must stay within any text the parser accepts.
#include <cstring>
#include <string>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderParser.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/Tests/ShaderBuildTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderParserTestSupport.h"

namespace
{
Shadrel::RuntimeShader* Build(const char* text, size_t size, Shadrel::ShaderReferences& references, bool baked,
                              int renderer)
{
    ShaderErrors errors;
    Shadrel::ParserShader* tree = nullptr;
    Shadrel::RuntimeShader* shader =
        Shadrel::BuildShaderFromText(text, size, references, baked, &tree, errors, renderer, nullptr);
    if (tree != nullptr)
        Shadrel::DeleteParserShader(tree);
    return shader;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    for (int i = 0; i < kTestShaderTextCount; ++i)
        VantuFuzzWriteSeed(folder, kTestShaderTexts[i].name, kTestShaderTexts[i].text,
                           std::strlen(kTestShaderTexts[i].text));
    int index = 0;
    for (const BuildTestShader& shader : GetBuildTestShaders())
    {
        const std::string name = "build" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), shader.text.data(), shader.text.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the renderer, fixed-function support and whether
    // lookups are baked, so each path of the support test and lookups runs.
    const uint8_t flags = size > 0 ? data[0] : 0;
    const int renderer = (flags & 1) ? 8 : 11;
    const GraphicsCaps caps = GetGraphicsCaps();
    GetGraphicsCaps().hasFixedFunction = (flags & 2) != 0;
    Shadrel::InitializeShaderSystem();
    {
        TestShaderLookup lookup;
        Shadrel::ShaderReferences baseReferences;
        const BuildTestShader& base = GetBuildTestShader("Tests/Base");
        Shadrel::RuntimeShader* baseShader = Build(base.text.data(), base.text.size(), baseReferences, false, renderer);
        lookup.Add("Tests/Base", baseShader);
        lookup.Add("Tests/Broken", nullptr);

        Shadrel::ShaderReferences references;
        if (flags & 4)
            references = {0, 1};
        Shadrel::RuntimeShader* shader =
            Build(reinterpret_cast<const char*>(data), size, references, (flags & 4) != 0, renderer);
        if (shader != nullptr)
        {
            Shadrel::SetGlobalMaximumShaderLOD(flags >> 4 ? 100 * (flags >> 4) : 2147483647);
            shader->SelectSubShaders();
            DumpRuntimeShader(*shader);
            VANTU_DELETE(shader, kMemShader);
        }
        VANTU_DELETE(baseShader, kMemShader);
    }
    GetGraphicsCaps() = caps;
    // Names, tags and keywords of every input would pile up in the registries.
    Shadrel::CleanupShaderSystem();
    return 0;
}
