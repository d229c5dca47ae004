/*
 * Reads and writes the stored variants of a compute shader and turns the one matching the running
 * device into run-time data. Reading goes through local copies and a limit check before any member
 * changes. After a load, the old device objects are released, the old tables freed and new ones
 * built, in that order. The run-time tables have fixed room per resource kind, which is why the
 * limit check guards both stored variants and those built in memory.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include <cstdint>
#include <cstring>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/StoredDataReading.h"

// ---- stored form ----

template <class TransferFunction>
void ComputeShaderName::Transfer(TransferFunction& transfer)
{
    // The text is only a go-between: writing looks it up from the id, and reading interns it again
    // to get an id valid in this run.
    std::string text;
    if constexpr (!kReadsStoredData<TransferFunction>)
        text = FastPropertyName::GetName(id.index);
    transfer.Transfer(text, "name");
    transfer.Align();
    if constexpr (kReadsStoredData<TransferFunction>)
        id.Init(text.c_str());
}

template <class TransferFunction>
void ComputeShaderResource::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(bindPoint, "bindPoint");
}

template <class TransferFunction>
void ComputeShaderBuiltinSampler::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sampler, "sampler");
    transfer.Transfer(bindPoint, "bindPoint");
}

template <class TransferFunction>
void ComputeShaderParam::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the fields in the type tree, so moving one changes
    // the described layout.
    transfer.Transfer(name, "name");
    transfer.Transfer(type, "type");
    transfer.Transfer(offset, "offset");
    transfer.Transfer(arraySize, "arraySize");
    transfer.Transfer(rowCount, "rowCount");
    transfer.Transfer(colCount, "colCount");
}

template <class TransferFunction>
void ComputeShaderCB::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(byteSize, "byteSize");
    transfer.Transfer(params, "params");
}

template <class TransferFunction>
void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(cbs, "cbs");
    transfer.Transfer(textures, "textures");
    transfer.Transfer(builtinSamplers, "builtinSamplers");
    transfer.Transfer(inBuffers, "inBuffers");
    transfer.Transfer(outBuffers, "outBuffers");
    // The code is a byte array and may end at any offset, so alignment follows it.
    transfer.Transfer(code, "code", 1);
    transfer.Align();
}

template <class TransferFunction>
void ComputeShaderVariant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetRenderer, "targetRenderer");
    transfer.Transfer(targetLevel, "targetLevel");
    transfer.Transfer(kernels, "kernels");
    transfer.Transfer(constantBuffers, "constantBuffers");
    transfer.Align();
}

// The returned text belongs to detail and is valid only as long as the caller keeps that string
// unchanged. The first problem found ends the search.
const char* FindComputeShaderVariantsProblem(const ComputeShader::Variants& variants, std::string& detail)
{
    for (const ComputeShaderVariant& variant : variants)
    {
        // The limit is inclusive: 16 buffers pass and 17 are refused, as the run-time arrays have
        // 16 slots.
        if (variant.constantBuffers.size() > kMaxComputeResources)
        {
            detail = Format("a variant has %d constant buffers, at most %d are supported",
                            (int)variant.constantBuffers.size(), (int)kMaxComputeResources);
            return detail.c_str();
        }
        // The buffers are laid out back to back in one block; each must be
        // one a device can bind.
        for (const ComputeShaderCB& buffer : variant.constantBuffers)
        {
            // Zero and exactly 65536 bytes are accepted, 65537 is not. With at most 16 buffers the
            // block stays within 1048576 bytes, so the running total in CreateRuntimeData cannot
            // overflow.
            if (buffer.byteSize < 0 || buffer.byteSize > kMaxComputeConstantBufferSize)
            {
                detail = Format("a constant buffer has the size %d", buffer.byteSize);
                return detail.c_str();
            }
        }
        for (const ComputeShaderKernel& kernel : variant.kernels)
        {
            // The kernel's cbs list is not counted here, because CreateRuntimeData files its
            // entries under the index of the variant's buffer and not under their own.
            const struct
            {
                size_t count;
                const char* what;
            } lists[] = {{kernel.textures.size(), "textures"},
                         {kernel.builtinSamplers.size(), "built-in samplers"},
                         {kernel.inBuffers.size(), "input buffers"},
                         {kernel.outBuffers.size(), "output buffers"}};
            for (const auto& list : lists)
            {
                if (list.count > kMaxComputeResources)
                {
                    detail = Format("a kernel has %d %s, at most %d are supported", (int)list.count, list.what,
                                    (int)kMaxComputeResources);
                    return detail.c_str();
                }
            }
        }
    }
    return nullptr;
}

// ---- ComputeShader ----

ComputeShader::ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_KernelStates(kMemShader), m_CBData(kMemShader)
{
}

ComputeShader::~ComputeShader()
{
    // Only memory is freed here; the device objects are released earlier, in CleanupBeforeDestroy.
    FreeRuntimeData();
}

template <class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    if constexpr (kReadsStoredData<TransferFunction>)
    {
        // Read aside: a shader whose data is damaged or beyond the run-time
        // record's limits keeps what it had.
        std::string name;
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        const bool hasName = transfer.DidReadLastProperty();
        Variants variants;
        transfer.Transfer(variants, "variants");
        const bool hasVariants = transfer.DidReadLastProperty();
        std::string detail;
        // Damage is asked about first, since variants from a broken stream are not worth checking
        // against the limits.
        const char* problem = StoredDataIsDamaged(transfer) ? "the data ends early or is damaged"
                                                            : FindComputeShaderVariantsProblem(variants, detail);
        if (problem != nullptr)
        {
            ErrorString(Format("The ComputeShader '%s' holds data it cannot use (%s) and was not loaded.",
                               hasName ? name.c_str() : GetName(), problem));
            return;
        }
        if (hasName)
            SetName(name.c_str());
        if (hasVariants)
            m_Variants.swap(variants);
    }
    else
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_Variants, "variants");
    }
}

// Returns the variant for this renderer and level, adding an empty one if there is none. The
// reference points into the vector, so a later addition may invalidate it.
ComputeShaderVariant& ComputeShader::FindOrAddVariant(int renderer, int level)
{
    if (renderer == kRunningRenderer)
    {
        GfxDevice* device = GetGfxDevice();
        renderer = device != nullptr ? (int)device->GetRenderer() : (int)kGfxRendererNone;
    }
    for (ComputeShaderVariant& variant : m_Variants)
    {
        if (variant.targetRenderer == renderer && variant.targetLevel == level)
            return variant;
    }
    ComputeShaderVariant& added = m_Variants.emplace_back();
    added.targetRenderer = renderer;
    added.targetLevel = level;
    return added;
}

// Expects empty tables: it overwrites handles without releasing them, so ReleaseDeviceObjects and
// FreeRuntimeData come first. If no variant matches the device, the one just added is empty and
// the shader ends up with no kernels.
void ComputeShader::CreateRuntimeData()
{
    const ComputeShaderVariant& variant = FindOrAddVariant(kRunningRenderer, 0);
    // Stored data was checked when read; a variant built in memory beyond
    // the record's limits is refused here the same way.
    std::string detail;
    // Only the chosen variant is checked, through a list of one.
    ComputeShader::Variants one(1, variant);
    if (const char* problem = FindComputeShaderVariantsProblem(one, detail))
    {
        ErrorString(Format("The ComputeShader '%s' cannot be used (%s).", GetName(), problem));
        return;
    }
    GfxDevice* device = GetGfxDevice();

    m_KernelCount = (int32_t)variant.kernels.size();
    m_KernelStates.resize_uninitialized((size_t)m_KernelCount);
    for (int k = 0; k < m_KernelCount; ++k)
    {
        ComputeShaderKernelState& state = m_KernelStates[(size_t)k];
        // The array was resized without initialisation, so each state is cleared before use.
        std::memset(&state, 0, sizeof(state));
        const ComputeShaderKernel& kernel = variant.kernels[(size_t)k];
        if (device != nullptr)
            state.program = device->CreateComputeProgram(kernel.code.data(), kernel.code.size());
        // Minus one marks a buffer this kernel does not use, since 0 is a possible bind point.
        for (int32_t& bindPoint : state.cbBindPoints)
            bindPoint = -1;
        for (const ComputeShaderResource& used : kernel.cbs)
        {
            // Buffers are matched by name. If the variant lists A and B and the kernel uses B at
            // bind point 3, the slots become -1, 3, -1 and so on.
            for (size_t b = 0; b < variant.constantBuffers.size(); ++b)
            {
                if (variant.constantBuffers[b].name.id == used.name.id)
                {
                    state.cbBindPoints[b] = used.bindPoint;
                    break;
                }
            }
        }
        for (size_t i = 0; i < kernel.textures.size(); ++i)
            state.texBindPoints[i] = kernel.textures[i].bindPoint;
        // Sampler and bind point share one word, the sampler in the upper half: sampler 2 at bind
        // point 5 gives 0x00020005.
        for (size_t i = 0; i < kernel.builtinSamplers.size(); ++i)
            state.builtinSamplers[i] =
                ((uint32_t)kernel.builtinSamplers[i].sampler << 16) | (uint32_t)kernel.builtinSamplers[i].bindPoint;
        for (size_t i = 0; i < kernel.inBuffers.size(); ++i)
            state.inBufferBindPoints[i] = kernel.inBuffers[i].bindPoint;
        for (size_t i = 0; i < kernel.outBuffers.size(); ++i)
            state.outBufferBindPoints[i] = kernel.outBuffers[i].bindPoint;
    }

    const int bufferCount = (int)variant.constantBuffers.size();
    int32_t total = 0;
    // Each offset is the sum of the sizes before it: sizes 64, 16 and 32 give offsets 0, 64 and 80
    // and a total of 112.
    for (int i = 0; i < bufferCount; ++i)
    {
        m_CBSizes[i] = variant.constantBuffers[(size_t)i].byteSize;
        m_CBOffsets[i] = total;
        total += m_CBSizes[i];
    }
    m_CBDataSize = total;
    m_CBCount = bufferCount;
    m_CBData.ResizeFilled((size_t)total, 0);
    // Without a device the layout and the zeroed data still exist, and the handles stay null.
    if (device != nullptr)
    {
        uint32_t sizes[kMaxComputeResources];
        for (int i = 0; i < bufferCount; ++i)
            sizes[i] = (uint32_t)m_CBSizes[i];
        device->CreateComputeConstantBuffers(bufferCount, sizes, m_CBHandles);
    }
}

// Has to run before FreeRuntimeData, which clears the kernel states and the counts that say what
// to destroy. Without a device nothing is changed.
void ComputeShader::ReleaseDeviceObjects()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    for (int k = 0; k < m_KernelCount; ++k)
        device->DestroyComputeProgram(&m_KernelStates[(size_t)k].program);
    // The buffers made, not those the variants now list: a reload has
    // already replaced the variants when it releases the old objects.
    const int bufferCount = m_CBCount;
    device->DestroyComputeConstantBuffers(bufferCount, m_CBHandles);
    // Released objects are never released again.
    for (int k = 0; k < m_KernelCount; ++k)
        m_KernelStates[(size_t)k].program = nullptr;
    std::memset(m_CBHandles, 0, sizeof(m_CBHandles));
    m_CBCount = 0;
}

void ComputeShader::FreeRuntimeData()
{
    m_KernelStates.ClearAndFree();
    m_KernelCount = 0;
    m_CBData.ClearAndFree();
    m_CBDataSize = 0;
    m_CBCount = 0;
    std::memset(m_CBOffsets, 0, sizeof(m_CBOffsets));
    std::memset(m_CBSizes, 0, sizeof(m_CBSizes));
    std::memset(m_CBHandles, 0, sizeof(m_CBHandles));
}

// The release comes first because it needs the handles that the next step clears; creation then
// starts from empty tables.
void ComputeShader::OnAfterLoad(int)
{
    ReleaseDeviceObjects();
    FreeRuntimeData();
    CreateRuntimeData();
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ComputeShader)

VANTU_IMPLEMENT_OBJECT_CLASS(ComputeShader, "ComputeShader")

VANTU_CORE_CLASS_REGISTRATION(ComputeShader)
{
    RegisterClassCallbacks(ClassID(ComputeShader), &ComputeShader::RegisterClassRecord, nullptr, nullptr, nullptr);
}
