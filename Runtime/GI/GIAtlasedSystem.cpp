/*
 * Lets the GI kit write a system's outputs directly into atlas texture memory. The constructor
 * binds outputs 0 and 1 through the manager; the kit then asks GetOutputPixels where to write and
 * reports through OnOutputWritten, which sets a flag per output. CommitOutputs later turns those
 * flags into dirty marks on the atlas textures.
 */
#include "Runtime/GI/GIAtlasedSystem.h"

#include "Runtime/GI/GIRuntimeManager.h"

AtlasedSystem::AtlasedSystem(GIRuntimeManager& manager, const GIKit::SystemCore& core,
                             const GIKit::InputWorkspace& workspace, const GIKit::VisibilityData& visibility)
    : GIKit::CpuSystem(core, workspace, visibility), m_Manager(manager)
{
    for (auto& written : m_Written)
        written.store(0);
    // The kit writes outputs 0 and 1; binding here keeps texture creation
    // on the main thread.
    BindOutput(0);
    BindOutput(1);
}

AtlasedSystem::~AtlasedSystem()
{
    // Gives back one atlas reference per bound output, so two bound outputs lower the count by
    // two.
    for (int type = 0; type < kOutputTypeCount; ++type)
    {
        if (m_OutputPointer[type] != nullptr && m_Atlas != nullptr)
            m_Atlas->referenceCount.fetch_sub(1, std::memory_order_acq_rel);
        m_OutputPointer[type] = nullptr;
        m_OutputPitch[type] = 0;
        m_Written[type].store(0);
    }
}

void AtlasedSystem::BindOutput(int outputType)
{
    // An output that is already bound is left alone: binding it again could take a second
    // reference, and the destructor gives back one per output.
    if (outputType < 0 || outputType >= kOutputTypeCount || m_OutputPointer[outputType] != nullptr)
        return;
    SystemAtlasTextures* atlas = nullptr;
    m_OutputPitch[outputType] = m_Manager.GetAtlasRowBytes(GetGuid());
    m_OutputPointer[outputType] = m_Manager.BindSystemOutput(GetGuid(), outputType, atlas);
    // A null pointer keeps the output unbound with pitch 0, and GetOutputPixels then falls back to
    // the kit's own buffer.
    if (m_OutputPointer[outputType] == nullptr)
        m_OutputPitch[outputType] = 0;
    else
        m_Atlas = atlas;
}

uint8_t* AtlasedSystem::GetOutputPointer(int outputType) const
{
    return outputType >= 0 && outputType < kOutputTypeCount ? m_OutputPointer[outputType] : nullptr;
}

int AtlasedSystem::GetOutputPitch(int outputType) const
{
    return outputType >= 0 && outputType < kOutputTypeCount ? m_OutputPitch[outputType] : 0;
}

void AtlasedSystem::SetOutputWritten(int outputType, bool value)
{
    if (outputType >= 0 && outputType < kOutputTypeCount)
        m_Written[outputType].store(value ? 1 : 0);
}

void AtlasedSystem::CommitOutputs()
{
    // The exchange reads and clears the flag in one step, so a write reported just after it stays
    // flagged for the next commit.
    for (int type = 0; type < kOutputTypeCount; ++type)
        if (m_Written[type].exchange(0) != 0 && m_OutputPointer[type] != nullptr)
            m_Manager.MarkAtlasTextureDirty(GetGuid(), type);
}

uint8_t* AtlasedSystem::GetOutputPixels(int index, int& rowBytes)
{
    if (index >= 0 && index < kOutputTypeCount && m_OutputPointer[index] != nullptr)
    {
        rowBytes = m_OutputPitch[index];
        return m_OutputPointer[index];
    }
    return GIKit::CpuSystem::GetOutputPixels(index, rowBytes);
}

void AtlasedSystem::OnOutputWritten(int index)
{
    GIKit::CpuSystem::OnOutputWritten(index);
    SetOutputWritten(index, true);
}
