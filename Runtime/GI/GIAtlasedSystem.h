#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/GIKit/GIKit.h"

class GIRuntimeManager;
struct SystemAtlasTextures;

// A kit system whose outputs are written straight into the pixels of its
// atlas textures. Its outputs are bound when it is made (on the main
// thread, inside the kit's allocation); a system whose rectangle does not
// fit its atlas keeps the kit's own buffers and is never uploaded.
class AtlasedSystem final : public GIKit::CpuSystem
{
public:
    enum
    {
        kOutputTypeCount = 5
    };
    AtlasedSystem(GIRuntimeManager& manager, const GIKit::SystemCore& core, const GIKit::InputWorkspace& workspace,
                  const GIKit::VisibilityData& visibility);
    // Releases the references its bound outputs hold.
    ~AtlasedSystem() override;

    void BindOutput(int outputType);
    uint8_t* GetOutputPointer(int outputType) const;
    int GetOutputPitch(int outputType) const;
    void SetOutputWritten(int outputType, bool value);
    // Main thread, after a kit update: the written outputs mark their
    // atlas textures dirty.
    void CommitOutputs();
    SystemAtlasTextures* GetAtlas() const { return m_Atlas; }

    uint8_t* GetOutputPixels(int index, int& rowBytes) override;
    void OnOutputWritten(int index) override;

private:
    GIRuntimeManager& m_Manager;
    SystemAtlasTextures* m_Atlas = nullptr;
    uint8_t* m_OutputPointer[kOutputTypeCount] = {};
    int32_t m_OutputPitch[kOutputTypeCount] = {};
    std::atomic<uint8_t> m_Written[kOutputTypeCount];
};
