// Stored procedural materials come in serialized files and bundles: their
// sizes, flags, output and input counts, strings, sets and enumeration items
// are outside input. Each input is read through the three reading transfer
// kinds; a material that accepted its data must then resolve it and take
// values for every input it holds without reading outside what it stored.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Graphics/ProceduralMaterial.h"
#include "Runtime/Serialize/SafeReadTransfer.h"

namespace
{
void CheckMaterial(ProceduralMaterial& material)
{
    if (material.GetInputs().size() > 4096)
        return;
    // No relink may be queued for an object the target deletes.
    material.ClearFlag(kProceduralKitFixedSizeAndSeed);
    material.SetFlag(kProceduralKitBroken);
    // The stored values go through the setting rules (enumerations, clamps,
    // whole numbers) without a kit handle or a system behind them.
    std::vector<std::string> names;
    for (const ProceduralKitInput& input : material.GetInputs())
        names.push_back(input.name);
    for (const std::string& name : names)
    {
        ProceduralKitValue value;
        value.scalar[0] = 1e30f;
        value.scalar[1] = -1e30f;
        material.SetInputValue(name, value);
    }
}

std::vector<uint8_t> WriteSeed(int inputs, bool withEnum)
{
    ProceduralMaterial* material = NewFuzzObject<ProceduralMaterial>();
    material->SetName("seed");
    material->SetPrototypeName("noise");
    for (int i = 0; i < inputs; ++i)
    {
        ProceduralKitInput input;
        input.name = "input" + std::to_string(i);
        input.label = "Input";
        input.internalType = i % 11;
        input.internalIndex = (uint32_t)i;
        input.flags = kProceduralKitInputClamp;
        input.minimum = 0;
        input.maximum = 8;
        input.componentLabels = {"x", "y"};
        input.alteredTexturesUID = {100, 101};
        if (withEnum)
        {
            input.type = kProceduralKitInputKindEnum;
            input.enumValues = {{1, "one"}, {4, "four"}};
        }
        material->GetInputs().push_back(input);
    }
    std::vector<uint8_t> bytes = WriteFuzzObject(*material);
    DeleteFuzzObject(material);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {WriteSeed(0, false), WriteSeed(3, false), WriteSeed(2, true)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "material" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<ProceduralMaterial>(bytes, CheckMaterial);
    return 0;
}
