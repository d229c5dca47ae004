/*
 * Keeps a finished recording as a block of command bytes and brings the values inside it up to
 * date whenever the block is called. Patches say where a value sits and where its current value
 * comes from. While the client serializes, a call writes those values into the stream behind the
 * list's pointer, and ApplyValuesFromStream stores them on the reading side; otherwise they go
 * straight into the bytes and the worker plays the block at once. Values travel without tags, so
 * writer and reader must agree on order, size and alignment. Both paths end by updating the
 * client's mirrored state.
 */
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedStreamIO.h"
#include "Runtime/Jobs/CommandStreamBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Bytes per value, indexed by Kind, so buffer comes before texture here although the stream sends
// textures first. The largest entry, 64, is why the value arrays below hold 64 bytes.
const uint32_t kValueSizes[DisplayListPatchInfo::kKindCount] = {4, 16, 64, 8, 16};
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kZero[16] = {};

const Shadrel::PropertySheet* GlobalsOf(const ShaderGlobalState* source)
{
    return source != nullptr ? &source->globalProperties : nullptr;
}

// The current value of one patch, in its stream form.
void CurrentValue(DisplayListPatchInfo::Kind kind, const DisplayListPatch& patch, const ShaderGlobalState* source,
                  uint8_t out[64])
{
    const Shadrel::PropertySheet* globals = GlobalsOf(source);
    // A direct source wins; the property lookup runs only when it is null and a patch source was
    // given.
    const void* value = patch.source;
    switch (kind)
    {
        case DisplayListPatchInfo::kFloat:
            if (value == nullptr && globals != nullptr)
                value = globals->FindFloat(patch.propertyId);
            std::memcpy(out, value != nullptr ? value : kZero, 4);
            break;
        case DisplayListPatchInfo::kVector:
            if (value == nullptr && globals != nullptr)
                value = globals->FindVector(patch.propertyId);
            std::memcpy(out, value != nullptr ? value : kZero, 16);
            break;
        case DisplayListPatchInfo::kMatrix:
            if (value == nullptr && globals != nullptr)
                value = globals->FindMatrix(patch.propertyId);
            // A matrix without a value falls back to identity, while the other kinds fall back to
            // zero bytes.
            std::memcpy(out, value != nullptr ? value : kIdentity, 64);
            break;
        case DisplayListPatchInfo::kBuffer:
            if (value == nullptr && globals != nullptr)
                value = globals->FindBuffer(patch.propertyId);
            std::memcpy(out, value != nullptr ? value : kZero, 8);
            break;
        case DisplayListPatchInfo::kTexture:
        {
            // Cleared first, so a patch without a slot yields a zero binding. Textures are not
            // looked up by property id.
            std::memset(out, 0, 16);
            const Shadrel::TexEnv* slot = (const Shadrel::TexEnv*)patch.source;
            if (slot == nullptr)
                break;
            Shadrel::TextureBinding bound = {};
            const_cast<Shadrel::TexEnv*>(slot)->GetBinding(bound);
            std::memcpy(out, &bound, sizeof(bound));
            break;
        }
        default:
            break;
    }
}

// Textures keep the high half of byte 12 of the recorded binding.
void StoreValue(DisplayListPatchInfo::Kind kind, uint8_t* target, const uint8_t* value)
{
    if (kind == DisplayListPatchInfo::kTexture)
    {
        std::memcpy(target, value, 12);
        // Recorded 0xA3 with new value 0x5C gives 0xAC. Bytes 13 to 15 are not written and stay as
        // recorded.
        target[12] = uint8_t((target[12] & 0xF0) | (value[12] & 0x0F));
        return;
    }
    std::memcpy(target, value, kValueSizes[kind]);
}

// Stream order of the kinds: floats, vectors, matrices, textures, buffers.
const DisplayListPatchInfo::Kind kStreamOrder[DisplayListPatchInfo::kKindCount] = {
    DisplayListPatchInfo::kFloat, DisplayListPatchInfo::kVector, DisplayListPatchInfo::kMatrix,
    DisplayListPatchInfo::kTexture, DisplayListPatchInfo::kBuffer};
}  // namespace

DisplayListPatchInfo::DisplayListPatchInfo()
{
    for (dynamic_array<DisplayListPatch>& list : lists)
        list.set_memory_label(kMemDynamicArray);
}

void DisplayListPatchInfo::Clear()
{
    for (dynamic_array<DisplayListPatch>& list : lists)
        list.clear();
}

bool DisplayListPatchInfo::IsEmpty() const
{
    for (const dynamic_array<DisplayListPatch>& list : lists)
        if (!list.empty())
            return false;
    return true;
}

void DisplayListPatchInfo::Add(Kind kind, int32_t propertyId, const void* source, uint64_t offset)
{
    lists[kind].push_back(DisplayListPatch{propertyId, source, offset});
}

void DisplayListPatchInfo::AddFrom(const GfxPatchRecorder& recorder, uint64_t baseOffset)
{
    // Indexed by the recorder's patch type, so the entries must follow that enum's order. Buffers
    // have no entry and arrive through Add or CopyFrom instead.
    static const Kind kinds[GfxPatchRecorder::kPatchTypeCount] = {kFloat, kVector, kMatrix, kTexture};
    for (int type = 0; type < GfxPatchRecorder::kPatchTypeCount; ++type)
        for (const GfxPatchRecorder::Patch& patch : recorder.GetPatches((GfxPatchRecorder::PatchType)type))
            Add(kinds[type], patch.propertyId, patch.source, baseOffset + patch.offset);
}

void DisplayListPatchInfo::CopyFrom(const DisplayListPatchInfo& other)
{
    for (int kind = 0; kind < kKindCount; ++kind)
        lists[kind].assign(other.lists[kind].begin(), other.lists[kind].end());
}

void DisplayListPatchInfo::WriteValuesToStream(CommandStreamBuffer& stream, const ShaderGlobalState* source) const
{
    for (Kind kind : kStreamOrder)
    {
        // ApplyValuesFromStream works out the same alignment; changing one side alone would make
        // the reader pick up values from the wrong place.
        const uint32_t alignment = kind == kTexture || kind == kBuffer ? 8 : 4;
        for (const DisplayListPatch& patch : lists[kind])
        {
            uint8_t value[64];
            CurrentValue(kind, patch, source, value);
            void* target = stream.GetWriteDataPointer(kValueSizes[kind], alignment);
            if (target != nullptr)
                std::memcpy(target, value, kValueSizes[kind]);
        }
    }
}

// The bytes must be the block the offsets count from, since no length is passed here to check them
// against.
void DisplayListPatchInfo::ApplyValues(uint8_t* bytes, const ShaderGlobalState* source) const
{
    for (Kind kind : kStreamOrder)
    {
        for (const DisplayListPatch& patch : lists[kind])
        {
            uint8_t value[64];
            CurrentValue(kind, patch, source, value);
            StoreValue(kind, bytes + patch.offset, value);
        }
    }
}

DisplayListData::DisplayListData() : bytes(kMemDynamicArray) {}

void DisplayListData::ApplyValuesFromStream(CommandStreamBuffer& stream)
{
    for (DisplayListPatchInfo::Kind kind : kStreamOrder)
    {
        const uint32_t alignment =
            kind == DisplayListPatchInfo::kTexture || kind == DisplayListPatchInfo::kBuffer ? 8 : 4;
        for (const DisplayListPatch& patch : patches.lists[kind])
        {
            const uint8_t* value = (const uint8_t*)stream.GetReadDataPointer(kValueSizes[kind], alignment);
            // Without more data the remaining patches keep the values already in the bytes.
            if (value == nullptr)
                return;
            // The value has been read from the stream by now, so skipping an out-of-range patch
            // still leaves the next read in step. With 128 bytes, a matrix at offset 96 would end
            // at 160 and is skipped.
            if (patch.offset + kValueSizes[kind] <= bytes.size())
                StoreValue(kind, bytes.data() + patch.offset, value);
        }
    }
}

DisplayListContext::DisplayListContext()
{
    // Built by placement new in 64-byte aligned memory, so the destructor has to destroy the
    // stream by hand before freeing it under the same label.
    stream = (CommandStreamBuffer*)VANTU_MALLOC_ALIGNED(kMemGfxThread, sizeof(CommandStreamBuffer), 64);
    new (stream) CommandStreamBuffer();
}

DisplayListContext::~DisplayListContext()
{
    stream->~CommandStreamBuffer();
    VANTU_FREE(kMemGfxThread, stream);
}

void DisplayListContext::Reset()
{
    recordingFailed = false;
    shadersSet = false;
    std::memset(shaderStages, 0, sizeof(shaderStages));
    // Back to "no fog command"; a position left from the last recording would point into bytes
    // that are gone.
    fogPosition = -1;
    stencilRefBits = 0;
    stream->Reset();
    patches.Clear();
    recorder.Clear();
}

// Copies what it needs from the context, so the context can be reset for another recording once
// this returns.
ThreadedDisplayList::ThreadedDisplayList(const void* bytes, uint32_t size, DisplayListContext& context)
{
    m_Commands.bytes.assign((const uint8_t*)bytes, (const uint8_t*)bytes + size);
    m_Commands.patches.CopyFrom(context.patches);
    // Base offset 0, because the block is copied whole and the recorder's offsets already count
    // from its start.
    m_Commands.patches.AddFrom(context.recorder, 0);
    m_ShadersSet = context.shadersSet;
    std::memcpy(m_ShaderStages, context.shaderStages, sizeof(m_ShaderStages));
    m_StencilRefBits = context.stencilRefBits;

    const int32_t position = context.fogPosition;
    // Negative states pass through, so -2 stays -2; a position whose parameters would run past the
    // end of the block becomes -1.
    if (position < 0 || (uint64_t)position + sizeof(GfxFogParams) > size)
    {
        m_FogState = position < 0 ? position : -1;
        return;
    }
    // The recorded fog parameters with the patches inside them, so that a
    // call can bring the client's fog mirror to the values it plays.
    const uint64_t q = m_StateData.bytes.size();
    m_StateData.bytes.resize_uninitialized(q + sizeof(GfxFogParams));
    std::memcpy(m_StateData.bytes.data() + q, (const uint8_t*)bytes + position, sizeof(GfxFogParams));
    // Covers floats, vectors, matrices and buffers; this relies on kTexture being the last kind in
    // the enum.
    for (int kind = 0; kind < DisplayListPatchInfo::kTexture; ++kind)
    {
        for (const DisplayListPatch& patch : m_Commands.patches.lists[kind])
        {
            // Offsets are moved from the command block to the state copy: with position 200 and q
            // 0, a patch at 216 lands at 16.
            if (patch.offset >= (uint64_t)position && patch.offset < (uint64_t)position + sizeof(GfxFogParams))
                m_StateData.patches.Add((DisplayListPatchInfo::Kind)kind, patch.propertyId, patch.source,
                                        patch.offset - position + q);
        }
    }
    m_FogState = (int32_t)q;
}

void ThreadedDisplayList::Call(const ShaderGlobalState* patchSource)
{
    GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(GetGfxDevice());
    VANTU_FAIL_IF_VOID(client == nullptr, "A display list is called only through the device client that recorded it");
    CallOn(*client, patchSource);
}

void ThreadedDisplayList::CallOn(GfxDeviceClient& client, const ShaderGlobalState* patchSource)
{
    if (client.IsSerializing())
    {
        // A call into the render thread's stream holds a reference until the
        // list's end command. A call recorded into another list takes its
        // reference each time that list plays it (the worker does), so the
        // caller keeps an inner list alive as long as lists that call it.
        if (client.GetRecordDepth() == 0)
            AddRef();
        // Command, pointer, then values: the values carry no count, so the reader needs the list
        // first and walks its patches to know how many follow. The recorded bytes are not touched
        // on this path.
        CommandStreamBuffer& stream = *client.GetCommandQueue();
        WriteGfxItem<uint32_t>(stream, kGfxCmd_CallDisplayList);
        WriteGfxPointer(stream, this);
        m_Commands.patches.WriteValuesToStream(stream, patchSource);
    }
    else
    {
        // The values must be in place before CallImmediate, which plays the list before it
        // returns.
        m_Commands.patches.ApplyValues(m_Commands.bytes.data(), patchSource);
        if (client.GetWorker() != nullptr)
            client.GetWorker()->CallImmediate(this);
    }
    UpdateClientState(client, patchSource);
}

void ThreadedDisplayList::UpdateClientState(GfxDeviceClient& client, const ShaderGlobalState* patchSource)
{
    // Works on the separate state copy, so on the serializing path the client's thread does not
    // write to the command bytes the render thread may be playing.
    if (!m_StateData.bytes.empty())
        m_StateData.patches.ApplyValues(m_StateData.bytes.data(), patchSource);
    // -2 clears the mirror, -1 leaves it as it was, and 0 or more is the offset of the fog
    // parameters in the state copy.
    if (m_FogState == -2)
        client.ClearFogMirror();
    else if (m_FogState >= 0)
    {
        GfxFogParams fog;
        std::memcpy(&fog, m_StateData.bytes.data() + m_FogState, sizeof(fog));
        client.SetFogMirror(fog);
    }
    // Shader stages are replaced only if the recording set them, but the stencil bits below are
    // set on each call.
    if (m_ShadersSet)
        client.SetRecordedShaderStages(m_ShaderStages);
    client.SetStencilRefBits(m_StencilRefBits);
}
