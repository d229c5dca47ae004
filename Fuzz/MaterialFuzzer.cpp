// Materials come in serialized files: their name, keyword text, map counts
// and property names are outside input. Each input is read through the three
// reading transfer kinds; what was accepted must write out and read back to
// the same bytes (names that collapse to one id have already been merged).
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

namespace
{
void Check(Vantu::Material& material)
{
    const std::vector<uint8_t> written = WriteFuzzObject(material);
    Vantu::Material* again = NewFuzzObject<Vantu::Material>();
    SerializeTestBytes source(written, 16);
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, written.size());
    again->VirtualTransferStreamRead(transfer);
    transfer.GetCachedReader().End();
    const bool same = WriteFuzzObject(*again) == written;
    DeleteFuzzObject(again);
    if (!same)
        __builtin_trap();
    material.ComputeCRC();
    ShaderKeywordSet keywords;
    ShaderKeywordSetFromString(material.GetShaderKeywordsString(), keywords);
}

std::vector<uint8_t> WriteSeed()
{
    Vantu::Material* material = NewFuzzObject<Vantu::Material>();
    material->SetName("seed");
    material->SetCustomRenderQueue(2450);
    Shadrel::VantuPropertySheet& saved = material->GetSavedProperties();
    Shadrel::VantuTexEnv slot;
    slot.scale[0] = 2.0f;
    slot.offset[1] = 0.5f;
    saved.texEnvs[FastPropertyName::Intern("_MainTex")] = slot;
    saved.texEnvs[FastPropertyName::Intern("_BumpMap")] = slot;
    saved.floats[FastPropertyName::Intern("_Cutoff")] = 0.5f;
    saved.floats[FastPropertyName::Intern("_Glossiness")] = 0.25f;
    saved.colors[FastPropertyName::Intern("_Color")] = Vector4f(1.0f, 0.5f, 0.25f, 1.0f);
    std::vector<uint8_t> bytes = WriteFuzzObject(*material);
    DeleteFuzzObject(material);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> bytes = WriteSeed();
    VantuFuzzWriteSeed(folder, "material", bytes.data(), bytes.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    auto check = [](auto& object) { Check(object); };
    ReadFuzzObjectEveryWay<Vantu::Material>(bytes, check);
    return 0;
}
