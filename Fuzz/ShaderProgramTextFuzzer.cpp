// Program texts come from shader data files: the prefix routing and the
// "#ifdef" block scan must stay inside any text, nested, open or cut short.
#include <string>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/GfxDevice/GpuProgram.h"

void VantuFuzzWriteSeeds(const char* folder)
{
    const char* const seeds[] = {
        ("!!GLES#ifdef VERTEX\nattribute vec4 p;\nvoid main(){gl_Position=p;}\n#endif\n#ifdef FRAGMENT\nvoid "
         "main(){}\n#endif\n"),
        "!!GLES3#ifdef VERTEX\n#if defined(X)\nuniform vec4 a;\n#endif\nvoid main(){}\n#endif\n",
        "#ifdef VERTEXLIGHT\nA\n#endif\n#ifdef VERTEX\nB\n",
        "#ifdef VERTEX #ifdef VERTEX\nA\n#endif\n#endif#ifdef VERTEX\nB\n#endif\n",
        "metal_vs struct A {};",
        "!!error",
    };
    int index = 0;
    for (const char* seed : seeds)
    {
        std::string name = "program" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), seed, std::string(seed).size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string rest;
    std::string vertex = ExtractShaderBlock("VERTEX", text, &rest);
    std::string fragment = ExtractShaderBlock("FRAGMENT", text, nullptr);
    // The blocks and the rest are disjoint pieces of the text.
    if (vertex.size() + rest.size() > text.size() || fragment.size() > text.size())
        __builtin_trap();
    IsUnsupportedProgramText(text.c_str());
    CreateGpuProgramOutput output;
    CreateGpuProgram(text, output);
    return 0;
}
