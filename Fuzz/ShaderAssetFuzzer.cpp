// Stored shaders come in serialized files: their text, dependency count and
// references are outside input. Each input is read through the three reading
// transfer kinds; an accepted shader is parsed (its text goes through the
// description language's parser and builder, its references through the
// baked lookup) and must then answer every query without fault.
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderAssetServices.h"

namespace
{
void Check(Shader& shader)
{
    shader.OnAfterLoadThreaded();
    shader.EnsureParsed();
    int passIndex = 0;
    const int subShaders = shader.GetRuntimeShader() != nullptr ? shader.GetRuntimeShader()->GetSubShaderCount() : 0;
    for (int i = -1; i <= subShaders; ++i)
        shader.GetShadowCasterPassToUse(i, passIndex);
    shader.IsBatchingDisabled(0.5f);
    shader.GetDependency("Base");
    if (std::strcmp(shader.GetName(), shader.GetParsedName().c_str()) != 0)
        __builtin_trap();
    shader.CleanupBeforeDestroy();
}

std::vector<uint8_t> WriteSeed(const char* text, bool baked)
{
    Shader* shader = NewFuzzObject<Shader>();
    shader->SetName("seed");
    shader->TextAsset::SetScriptText(text, false);
    shader->GetDependencies() = {PPtr<Shader>(2), PPtr<Shader>(4)};
    shader->SetShaderIsBaked(baked);
    std::vector<uint8_t> bytes = WriteFuzzObject(*shader);
    DeleteFuzzObject(shader);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {
        WriteSeed(GetBuiltinShaderText(kErrorShaderResourceName), true),
        WriteSeed(GetBuiltinShaderText(kClearShaderResourceName), false),
        WriteSeed("Shader \"Seed/User\" { SubShader { Pass { } } Fallback \"Diffuse\" Dependency \"Base\" = "
                  "\"Seed/Base\" }",
                  true),
    };
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "shader" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScopedShaderAssetServices s_Services;
    std::vector<uint8_t> bytes(data, data + size);
    auto check = [](auto& object) { Check(object); };
    ReadFuzzObjectEveryWay<Shader>(bytes, check);
    return 0;
}
