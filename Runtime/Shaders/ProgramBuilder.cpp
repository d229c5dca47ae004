/*
 * Turns parsed program nodes into runtime programs. BuildProgram drops the variants this device
 * cannot run and passes the others to BuildSubProgram, which copies keywords and channels and then
 * describes parameters, constant buffers, textures and buffers. The names of those parameters,
 * textures and buffers also go, with a byte size, into the caller's PassPropertySet. Without a
 * GfxDevice, constant buffers are still described but not created on a device.
 */
#include <cstring>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/PassState.h"
#include "Runtime/Shaders/Program.h"

namespace Shadrel
{
namespace
{
enum
{
    kShadowsNativeKeyword = 11,
};

// The parameter description records names in a set of its own; the pass
// keeps its sorted set with the same byte counts.
void MergeNames(const GpuProgramParameters::NamesSet& names, int32_t bytes, PassPropertySet& properties)
{
    for (int32_t id : names.ids)
        properties.Add(id, bytes);
}

int32_t RoundUpTo16(int32_t size)
{
    // Rounds up to a multiple of 16: 20 gives 35 & ~15 = 32, while 16 stays 16. Zero and negative
    // sizes give 0.
    return size <= 0 ? 0 : (size + 15) & ~15;
}
}  // namespace

void AddProgramParameters(GpuProgramParameters& parameters, const ParserList<ParserSubProgram::ValueParam>& valueParams,
                          const ParserList<ParserSubProgram::MatrixParam>& matrixParams, int constantBuffer,
                          PassPropertySet& properties)
{
    for (const ParserSubProgram::ValueParam& param : valueParams)
    {
        // A new set for each parameter, so that MergeNames adds just this parameter's ids and not
        // those of earlier rounds again.
        GpuProgramParameters::NamesSet names;
        parameters.AddVectorParam(param.index, param.type, param.columns, param.name.c_str(), constantBuffer, &names);
        MergeNames(names, 16, properties);
    }
    for (const ParserSubProgram::MatrixParam& param : matrixParams)
    {
        GpuProgramParameters::NamesSet names;
        parameters.AddMatrixParam(param.index, param.type, param.name.c_str(), param.rows, 4, constantBuffer, &names);
        // A matrix counts as 64 bytes, sixteen floats, whatever its row count; a vector above
        // counts as 16 whatever its columns.
        MergeNames(names, 64, properties);
    }
}

SubProgram* BuildSubProgram(const ParserSubProgram& node, PassPropertySet& properties)
{
    SubProgram* subProgram = VANTU_NEW(SubProgram, kMemShader, node.programText.c_str(), &properties);
    ShaderKeywordSet keywords;
    keywords.words[0] = node.keywords[0];
    keywords.words[1] = node.keywords[1];
    subProgram->SetKeywords(keywords);
    // Bindings already present after construction win over the node's. A node with an empty input
    // mask still gets the vertex channel bound.
    if (subProgram->GetChannels().IsEmpty())
    {
        subProgram->GetChannels() = node.channelBindings;
        if (node.channelBindings.inputMask == 0)
            subProgram->GetChannels().Bind(kShaderChannelVertex, 0);
    }
    GpuProgramParameters& parameters = subProgram->GetParams();
    // -1 stands for parameters outside any constant buffer; those inside one get the index that
    // AddConstantBuffer returned.
    AddProgramParameters(parameters, node.valueParams, node.matrixParams, -1, properties);
    GfxDevice* device = GetGfxDevice();
    for (const ParserSubProgram::ConstantBuffer& buffer : node.constantBuffers)
    {
        const int32_t size = RoundUpTo16(buffer.size);
        // The buffer has to be added before its parameters, which refer to it by this index.
        // Description and device get the same rounded size.
        const int index = parameters.AddConstantBuffer(buffer.name.c_str(), size);
        if (device != nullptr)
            device->CreateConstantBuffer(FastPropertyName::Intern(buffer.name.c_str()), size);
        AddProgramParameters(parameters, buffer.valueParams, buffer.matrixParams, index, properties);
    }
    parameters.MarkReady();
    for (const ParserSubProgram::TextureParam& param : node.textureParams)
    {
        GpuProgramParameters::NamesSet names;
        parameters.AddTextureParam(param.textureIndex, param.samplerIndex, param.name.c_str(), param.dimension, &names);
        MergeNames(names, 16, properties);
    }
    for (const ParserSubProgram::BufferParam& param : node.bufferParams)
    {
        GpuProgramParameters::NamesSet names;
        parameters.AddBufferParam(param.index, param.name.c_str(), &names);
        MergeNames(names, 8, properties);
    }
    return subProgram;
}

// The bind index a constant buffer of this name gets: the last binding of
// the same name, else -1.
int FindConstantBufferBinding(const ParserSubProgram& node, const ParserString& name)
{
    int index = -1;
    for (const ParserSubProgram::ConstantBufferBinding& binding : node.constantBufferBindings)
        if (binding.name == name)
            index = binding.index;
    return index;
}

Program* BuildProgram(const ParserProgram& node, int kindSlot, int32_t gpuProgramID, PassPropertySet& properties,
                      RuntimeShader*)
{
    // The node's variant count is an upper limit, as the loop below may skip some.
    Program* program = VANTU_NEW(Program, kMemShader, int(node.subPrograms.size()), kindSlot);
    program->SetGpuProgramID(gpuProgramID);
    const bool hasNativeShadows = GetGraphicsCaps().hasShadowSamplers;
    for (size_t i = 0; i < node.subPrograms.size(); ++i)
    {
        const ParserSubProgram& subNode = *node.subPrograms[i];
        // Tests bit 11 of word 0 (0x800). Both skips come before BuildSubProgram, so a dropped
        // variant adds no names to the property set.
        if (!hasNativeShadows && (subNode.keywords[0] & (uint64_t(1) << kShadowsNativeKeyword)) != 0)
            continue;
        if (IsUnsupportedProgramText(subNode.programText.c_str()))
            continue;
        SubProgram* subProgram = BuildSubProgram(subNode, properties);
        if (i == 0)
        {
            subProgram->Compile();
            GpuProgram* gpuProgram = subProgram->GetGpuProgram();
            // The limit is applied after Compile because the flag lives on the GPU program, which
            // may be null. With 16 units, 17 texture parameters mark it unsupported, yet the
            // variant is still added below.
            if (gpuProgram != nullptr &&
                int(subProgram->GetParams().m_TextureParams.size()) > GetGraphicsCaps().maxTexImageUnits)
                gpuProgram->m_NotSupported = true;
        }
        program->AddSubProgram(subProgram);
    }
    return program;
}
}  // namespace Shadrel
