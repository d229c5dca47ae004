#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

struct ComputeProgramHandle;
struct ConstantBufferHandle;

// A property name as compute shader assets store it: its text, interned
// when read.
struct ComputeShaderName
{
    FastPropertyName id;

    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderResource
{
    ComputeShaderName name;
    int32_t bindPoint = 0;

    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderBuiltinSampler
{
    int32_t sampler = 0;
    int32_t bindPoint = 0;

    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderParam
{
    ComputeShaderName name;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 0;
    int32_t colCount = 0;

    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderCB
{
    ComputeShaderName name;
    int32_t byteSize = 0;
    std::vector<ComputeShaderParam> params;

    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderKernel
{
    ComputeShaderName name;
    std::vector<ComputeShaderResource> cbs;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
    std::vector<ComputeShaderResource> inBuffers;
    std::vector<ComputeShaderResource> outBuffers;
    dynamic_array<uint8_t> code;

    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    int32_t targetLevel = 0;
    std::vector<ComputeShaderKernel> kernels;
    std::vector<ComputeShaderCB> constantBuffers;

    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The run-time record has room for this many of each resource.
enum
{
    kMaxComputeResources = 16
};

// The largest constant buffer a device here can bind (the uniform block
// limit is 64 KiB at most on these devices); a larger one could never be
// bound, so stored data declaring one is refused before anything is
// allocated for it.
enum
{
    kMaxComputeConstantBufferSize = 64 * 1024
};

// What one kernel of the chosen variant needs at run time.
struct ComputeShaderKernelState
{
    ComputeProgramHandle* program;
    int32_t cbBindPoints[kMaxComputeResources];
    int32_t texBindPoints[kMaxComputeResources];
    uint64_t textures[kMaxComputeResources];
    uint32_t builtinSamplers[kMaxComputeResources];
    int32_t inBufferBindPoints[kMaxComputeResources];
    uint64_t inBuffers[kMaxComputeResources];
    int32_t outBufferBindPoints[kMaxComputeResources];
    uint64_t outBuffers[kMaxComputeResources];
    uint64_t outBufferSecondIDs[kMaxComputeResources];
};

class ComputeShader : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(ComputeShader, NamedObject, ComputeShader)

public:
    // Stands for the running device's renderer in FindOrAddVariant.
    enum
    {
        kRunningRenderer = 17
    };
    typedef std::vector<ComputeShaderVariant> Variants;

    ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ComputeShader() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Before destruction: the device objects go first.
    void CleanupBeforeDestroy() override { ReleaseDeviceObjects(); }
    // A reload replaces programs, buffers and layout.
    void OnAfterLoad(int mode) override;

    ComputeShaderVariant& FindOrAddVariant(int renderer, int level);
    void CreateRuntimeData();
    void ReleaseDeviceObjects();
    void FreeRuntimeData();

    Variants& GetVariants() { return m_Variants; }
    int GetKernelCount() const { return m_KernelCount; }
    const ComputeShaderKernelState* GetKernelStates() const { return m_KernelStates.data(); }
    int GetConstantBufferDataSize() const { return m_CBDataSize; }
    const uint8_t* GetConstantBufferData() const { return m_CBData.data(); }
    const int32_t* GetConstantBufferOffsets() const { return m_CBOffsets; }
    const int32_t* GetConstantBufferSizes() const { return m_CBSizes; }
    ConstantBufferHandle* const* GetConstantBufferHandles() const { return m_CBHandles; }

private:
    Variants m_Variants;
    dynamic_array<ComputeShaderKernelState> m_KernelStates;
    int32_t m_KernelCount = 0;
    dynamic_array<uint8_t> m_CBData;
    int32_t m_CBDataSize = 0;
    int32_t m_CBCount = 0;
    int32_t m_CBOffsets[kMaxComputeResources] = {};
    int32_t m_CBSizes[kMaxComputeResources] = {};
    ConstantBufferHandle* m_CBHandles[kMaxComputeResources] = {};
};

// Why stored variants cannot be used, or null when they can: the limits of
// the run-time record and sizes that must not be negative.
const char* FindComputeShaderVariantsProblem(const ComputeShader::Variants& variants, std::string& detail);
