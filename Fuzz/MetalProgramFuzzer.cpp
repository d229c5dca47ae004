// Metal program texts and their parameter tables come from shader data
// files: a text of any length is compiled without reading past its end, and
// values from a damaged table (offsets, sizes, types, a short value buffer)
// land only inside the bytes the program's stage reserved.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Input: a parameter count byte, then per parameter {type, columns, rows,
// spare, offset (int16)}, the constant block size (uint16), then the program
// text up to a zero byte and the value buffer after it.
struct ParameterRecord
{
    uint8_t type;
    uint8_t columns;
    uint8_t rows;
    uint8_t spare;
    int16_t offset;
};

struct MetalFuzzShell
{
    MetalKit::Ref<MetalKit::Bundle> bundle = MetalKit::NewBundle();
    MetalKit::Ref<MetalKit::Device> kit = MetalKit::NewDevice("fuzz");
    MetalKit::Ref<MetalKit::CommandQueue> queue = kit->NewCommandQueue();
    MetalShellCallbacks callbacks;
    GfxDeviceMetal* device = nullptr;
};
MetalFuzzShell* s_Shell = nullptr;

MetalKit::Bundle* Bundle()
{
    return s_Shell->bundle.Get();
}
MetalKit::Device* Kit()
{
    return s_Shell->kit.Get();
}
MetalKit::CommandQueue* Queue()
{
    return s_Shell->queue.Get();
}
// Compile reports are expected here; nothing is passed on to the console.
int SilentConsole(int, const char*, va_list)
{
    return 0;
}

GfxDeviceMetal* Device()
{
    if (s_Shell == nullptr)
    {
        SetConsoleHook(&SilentConsole);
        s_Shell = VANTU_NEW(MetalFuzzShell, kMemGfxDevice);
        s_Shell->callbacks = {&Bundle, &Kit, &Queue, nullptr, nullptr, nullptr, nullptr};
        SetModuleInterface<MetalShellCallbacks>(&s_Shell->callbacks);
        s_Shell->device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
        SetRealGfxDevice(s_Shell->device);
    }
    return s_Shell->device;
}

std::vector<uint8_t> Seed(const std::vector<ParameterRecord>& records, uint16_t blockSize, const std::string& text,
                          const std::vector<float>& values)
{
    std::vector<uint8_t> out;
    out.push_back(uint8_t(records.size()));
    const uint8_t* r = reinterpret_cast<const uint8_t*>(records.data());
    out.insert(out.end(), r, r + records.size() * sizeof(ParameterRecord));
    out.push_back(uint8_t(blockSize & 0xFF));
    out.push_back(uint8_t(blockSize >> 8));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    const uint8_t* v = reinterpret_cast<const uint8_t*>(values.data());
    out.insert(out.end(), v, v + values.size() * sizeof(float));
    return out;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::string fragment = "metal_fs\nfragment half4 xlatMtlMain() {}\n";
    const std::vector<std::vector<uint8_t>> seeds = {
        Seed({{0, 4, 1, 0, 0}, {3, 3, 1, 0, 16}, {2, 2, 1, 0, 24}}, 32, fragment, {1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 0, 1}),
        Seed({{0, 4, 4, 0, 0}}, 64, fragment, std::vector<float>(17, 0.5f)),
        Seed({{4, 4, 1, 0, 60}}, 64, "metal_fs\n#error nope\n", {1, 2, 3, 4}),
        Seed({}, 0, "metal_vs", {}),
    };
    int index = 0;
    for (const std::vector<uint8_t>& seed : seeds)
    {
        const std::string name = "metal" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), seed.data(), seed.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    GfxDeviceMetal* device = Device();
    const size_t count = data[0] % 8;
    size_t at = 1;
    if (size < at + count * sizeof(ParameterRecord) + 2)
        return 0;
    std::vector<ParameterRecord> records(count);
    if (count > 0)
        std::memcpy(records.data(), data + at, count * sizeof(ParameterRecord));
    at += count * sizeof(ParameterRecord);
    const int blockSize = data[at] | (data[at + 1] << 8);
    at += 2;
    const uint8_t* textEnd = static_cast<const uint8_t*>(std::memchr(data + at, 0, size - at));
    const size_t textSize = textEnd != nullptr ? size_t(textEnd - (data + at)) : size - at;
    // The text as the shader data holds it: not terminated after its end.
    const std::string text(reinterpret_cast<const char*>(data + at), textSize);
    at += textSize + (textEnd != nullptr ? 1 : 0);
    const std::vector<uint8_t> values(data + at, data + size);

    GpuProgramMetal* program = CreateGpuProgramMetalFromSource(text);
    GpuProgramParameters params;
    const int block = params.AddConstantBuffer("$Globals", blockSize);
    int index = 0;
    for (const ParameterRecord& r : records)
    {
        const std::string name = "_Fuzz" + std::to_string(index++);
        if (r.rows == 1)
            params.AddVectorParam(r.offset, r.type, r.columns, name.c_str(), block, nullptr);
        else
            params.AddMatrixParam(r.offset, r.type, name.c_str(), r.rows, r.columns, block, nullptr);
    }
    params.MakeReady();
    // The value buffer is as long as the input gives, however long the
    // table says it is.
    params.m_ValuesSize = int32_t(values.size());

    GpuProgram* programs[kShaderTypeCount] = {nullptr, nullptr, program};
    const GpuProgramParameters* lists[kShaderTypeCount] = {nullptr, nullptr, &params};
    const uint8_t* noValues[kShaderTypeCount] = {};
    device->SetShadersThreadable(programs, lists, noValues);
    const MetalConstantBufferRing& ring = device->GetConstantRing();
    const int reserved = ring.StageSize(kShaderFragment);
    uint8_t* stage = ring.StageData(kShaderFragment);
    // Sentinels around the stage's bytes, inside the ring's buffer.
    const int bufferEnd = MetalConstantBufferRing::kBufferSize - ring.WriteOffset() - ring.StageOffset(kShaderFragment);
    const int after = std::min(64, bufferEnd - reserved);
    if (after > 0)
        std::memset(stage + reserved, 0xA5, size_t(after));
    program->ApplyGpuProgram(params, values.empty() ? nullptr : values.data());
    for (int i = 0; i < after; ++i)
        if (stage[reserved + i] != 0xA5)
            __builtin_trap();
    VANTU_DELETE(program, kMemGfxDevice);
    GpuProgram* none[kShaderTypeCount] = {};
    const GpuProgramParameters* noLists[kShaderTypeCount] = {};
    device->SetShadersThreadable(none, noLists, noValues);
    return 0;
}
