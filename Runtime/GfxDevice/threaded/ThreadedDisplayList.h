#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

class CommandStreamBuffer;
class GfxDeviceClient;
struct ShaderGlobalState;

// Where a recorded value sits and where its current value comes from: a
// direct source (a global or built-in value's address), or null to look the
// property up by id in the patch source when the list is called. Texture
// patches point at the texture slot the binding is rebuilt from.
struct DisplayListPatch
{
    int32_t propertyId;
    const void* source;
    uint64_t offset;
};

struct DisplayListPatchInfo
{
    enum Kind
    {
        kFloat = 0,
        kVector,
        kMatrix,
        kBuffer,
        kTexture,
        kKindCount,
    };

    DisplayListPatchInfo();
    void Clear();
    bool IsEmpty() const;
    void Add(Kind kind, int32_t propertyId, const void* source, uint64_t offset);
    // The patches of a recording, kept by the shader-parameter writer.
    void AddFrom(const GfxPatchRecorder& recorder, uint64_t baseOffset);
    void CopyFrom(const DisplayListPatchInfo& other);

    // The current value of every patch, in order: floats, vectors and
    // matrices unaligned, then textures and buffers 8-aligned.
    void WriteValuesToStream(CommandStreamBuffer& stream, const ShaderGlobalState* source) const;
    // The same values written straight over the recorded bytes.
    void ApplyValues(uint8_t* bytes, const ShaderGlobalState* source) const;

    dynamic_array<DisplayListPatch> lists[kKindCount];
};

struct DisplayListData
{
    DisplayListData();
    // The values a call wrote into the stream, stored into the bytes.
    void ApplyValuesFromStream(CommandStreamBuffer& stream);

    dynamic_array<uint8_t> bytes;
    DisplayListPatchInfo patches;
};

// The recording state of one stream of the client: the render-thread stream
// (entry 0) or the display list being recorded (entry 1).
struct DisplayListContext
{
    DisplayListContext();
    ~DisplayListContext();
    DisplayListContext(const DisplayListContext&) = delete;
    DisplayListContext& operator=(const DisplayListContext&) = delete;
    // Ready for the next recording; storage stays allocated.
    void Reset();

    CommandStreamBuffer* stream;
    DisplayListPatchInfo patches;
    GfxPatchRecorder recorder;
    bool recordingFailed = false;
    bool shadersSet = false;
    uint8_t shaderStages[6] = {};
    // -1 no fog command, -2 fog disabled, otherwise where the last recorded
    // fog parameters start in the stream.
    int32_t fogPosition = -1;
    int32_t stencilRefBits = 0;
};

class GfxDisplayList : public ThreadSharedObject
{
public:
    virtual void Call(const ShaderGlobalState* patchSource) = 0;
};

class ThreadedDisplayList : public GfxDisplayList
{
public:
    ThreadedDisplayList(const void* bytes, uint32_t size, DisplayListContext& context);
    ~ThreadedDisplayList() override = default;

    // Through the current device, which must be the client that recorded it.
    void Call(const ShaderGlobalState* patchSource) override;
    void CallOn(GfxDeviceClient& client, const ShaderGlobalState* patchSource);
    void UpdateClientState(GfxDeviceClient& client, const ShaderGlobalState* patchSource);

    const uint8_t* GetCommandBytes() const { return m_Commands.bytes.data(); }
    uint32_t GetCommandSize() const { return (uint32_t)m_Commands.bytes.size(); }
    DisplayListData& GetCommands() { return m_Commands; }
    int32_t GetFogState() const { return m_FogState; }

private:
    DisplayListData m_Commands;
    DisplayListData m_StateData;
    bool m_ShadersSet;
    uint8_t m_ShaderStages[6];
    int32_t m_FogState;
    int32_t m_StencilRefBits;
};
