// The shader name map, shader variant collections and compute shaders come
// in serialized files: their counts, names and sizes are outside input. Each
// input is read as each kind through the three reading transfer kinds; what
// was accepted must be usable: the name map's two halves agree, a compute
// shader lays out its chosen variant within the run-time record's limits.
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

namespace
{
// The lookups' results are ignored: each stored name, and one fixed name the input may not hold,
// only has to be searched for without a fault.
void Check(ScriptMapper& mapper)
{
    const NameToObjectMap& map = mapper.GetShaders();
    // Entries are counted, not distinct names, so two objects that share a name must take up two
    // entries in both halves.
    if (map.GetObjectToName().size() != map.GetNameToObject().size())
        __builtin_trap();
    for (const auto& entry : map.GetObjectToName())
        mapper.FindShader(entry.second);
    mapper.FindShader("Diffuse");
}

// Every keyword set that was read is turned back into text, whatever the input put in it.
void Check(ShaderVariantCollection& collection)
{
    for (const auto& entry : collection.GetShaders())
    {
        for (const ShaderVariantCollection::VariantInfo& variant : entry.second.variants)
        {
            std::string text;
            ShaderKeywordSetToString(variant.keywords, text);
        }
    }
    // The callback traps, so the walk has to finish without visiting a single pass, whichever
    // shader references the input held.
    collection.ForEachVariantPass([](Shader&, int, int, const ShaderVariantCollection::VariantInfo&, DynamicVBO*, void*)
                                  { __builtin_trap(); },
                                  nullptr, nullptr);
}

// The stored variants must pass the problem test before the layout is looked at. OnAfterLoad has
// to come before the size checks, which examine the layout that the loaded shader then reports.
void Check(ComputeShader& shader)
{
    std::string detail;
    if (FindComputeShaderVariantsProblem(shader.GetVariants(), detail) != nullptr)
        __builtin_trap();
    shader.OnAfterLoad(0);
    int total = 0;
    // The sum runs over every slot, not just those in use, so a stale size left in an unused slot
    // would break the equality below.
    for (int i = 0; i < kMaxComputeResources; ++i)
        total += shader.GetConstantBufferSizes()[i];
    if (total != shader.GetConstantBufferDataSize())
        __builtin_trap();
    // Reading the last byte shows that the data reaches its full stated size and ends in zero.
    // Slots of 32 and 32 give a total of 64 and read byte 63; the test for zero keeps an empty
    // layout from reading index -1.
    if (total > 0 && shader.GetConstantBufferData()[total - 1] != 0)
        __builtin_trap();
    shader.ReleaseDeviceObjects();
}

ComputeShaderResource Resource(const char* name, int bindPoint)
{
    ComputeShaderResource resource;
    resource.name.id.Init(name);
    resource.bindPoint = bindPoint;
    return resource;
}

std::vector<uint8_t> WriteComputeSeed()
{
    ComputeShader* shader = NewFuzzObject<ComputeShader>();
    shader->SetName("seed");
    ComputeShaderVariant variant;
    variant.targetRenderer = 0;
    ComputeShaderCB buffer;
    buffer.name.id.Init("Params");
    buffer.byteSize = 32;
    ComputeShaderParam param;
    param.name.id.Init("_Size");
    param.colCount = 4;
    buffer.params.push_back(param);
    variant.constantBuffers = {buffer, buffer};
    // Both buffers start as copies with the same parameter, so the second is renamed to give the
    // kernel's "More" entry a buffer of its own.
    variant.constantBuffers[1].name.id.Init("More");
    ComputeShaderKernel kernel;
    kernel.name.id.Init("Main");
    kernel.cbs = {Resource("Params", 0), Resource("More", 1)};
    kernel.textures = {Resource("_Tex", 2)};
    kernel.builtinSamplers.push_back({3, 5});
    kernel.inBuffers = {Resource("In", 0)};
    kernel.outBuffers = {Resource("Out", 1)};
    const char code[] = "kernel";
    // Six bytes are taken from the seven-byte array, which leaves out the terminating zero.
    kernel.code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + 6);
    variant.kernels = {kernel, kernel};
    shader->GetVariants() = {variant};
    shader->GetVariants().push_back(variant);
    // The two variants are equal copies up to here and differ only in their renderer.
    shader->GetVariants()[1].targetRenderer = kGfxRendererOpenGLES30;
    std::vector<uint8_t> bytes = WriteFuzzObject(*shader);
    DeleteFuzzObject(shader);
    return bytes;
}

std::vector<uint8_t> WriteCollectionSeed()
{
    ShaderVariantCollection* collection = NewFuzzObject<ShaderVariantCollection>();
    collection->SetName("seed");
    ShaderVariantCollection::VariantInfo variant;
    ShaderKeywordSetFromString("FOG_LINEAR SHADOWS_NATIVE", variant.keywords);
    variant.passType = 4;
    // The first shader gets the same variant twice and the second gets it once, so the seed starts
    // from a repeated entry.
    collection->GetShaders()[PPtr<Shader>(2)].variants.assign({variant, variant});
    collection->GetShaders()[PPtr<Shader>(6)].variants.assign({variant});
    std::vector<uint8_t> bytes = WriteFuzzObject(*collection);
    DeleteFuzzObject(collection);
    return bytes;
}

std::vector<uint8_t> WriteMapperSeed()
{
    ScriptMapper* mapper = NewFuzzObject<ScriptMapper>();
    mapper->AddShader(PPtr<Shader>(2), "Legacy Shaders/Diffuse");
    mapper->AddShader(PPtr<Shader>(4), "Hidden/Internal");
    // This name is already used by object 4, which gives the seed two objects under one name.
    mapper->AddShader(PPtr<Shader>(8), "Hidden/Internal");
    mapper->SetPreloadShaders(true);
    std::vector<uint8_t> bytes = WriteFuzzObject(*mapper);
    DeleteFuzzObject(mapper);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {WriteMapperSeed(), WriteCollectionSeed(), WriteComputeSeed()};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        // Names follow the array's order: stored0 is the mapper, stored1 the collection and
        // stored2 the compute shader.
        const std::string name = "stored" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    // The generic parameter lets one lambda serve all three reads, with the matching Check
    // overload picked for each type.
    auto check = [](auto& object) { Check(object); };
    ReadFuzzObjectEveryWay<ScriptMapper>(bytes, check);
    ReadFuzzObjectEveryWay<ShaderVariantCollection>(bytes, check);
    ReadFuzzObjectEveryWay<ComputeShader>(bytes, check);
    return 0;
}
