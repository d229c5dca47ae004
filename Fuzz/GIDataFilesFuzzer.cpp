// The GI data files come from beside the scene: every size, count, length
// and index in them is outside input. The first byte picks the kind; kind 7
// reads a system's core, input workspace and visibility one after the other
// and, when the kit takes them, solves the system, so what the readers let
// through must also be safe to solve.
#include <cstring>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Platform/GIKit/GIKitPrecompute.h"
#include "Platform/GIKit/Tests/GIKitTestScenes.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GISystemDataStore.h"

namespace
{
// Takes the low three bits of the first byte as the file kind and hands the remaining bytes to
// that kind's reader through an in-memory stream. What a reader returns is destroyed in the same
// run; probe sets and whole systems first go through an update manager if they are small enough.
// The seeds come from one precomputed box, each part written out behind its kind byte. Both entry
// points install the kit's allocator before they use the kit.
class BytesStream final : public GIKit::IStream
{
public:
    BytesStream(const uint8_t* data, size_t size) : m_Data(data), m_Size(int64_t(size)) {}
    size_t Write(const void*, size_t, size_t) override { return 0; }
    size_t Read(void* destination, size_t elementSize, size_t count) override
    {
        const int64_t want = int64_t(elementSize * count);
        // A read is all or nothing: at position 8 of a 10-byte stream, asking for 4 bytes gives 12
        // > 10, so nothing is copied, the position stays at 8 and the result is 0.
        if (m_Position < 0 || m_Position + want > m_Size)
        {
            // Nothing sets this back to true, so IsOk keeps reporting the failure even if a later
            // seek and read succeed.
            m_Ok = false;
            return 0;
        }
        std::memcpy(destination, m_Data + m_Position, size_t(want));
        m_Position += want;
        return count;
    }
    int64_t GetPosition() const override { return m_Position; }
    bool SetPosition(int64_t position) override
    {
        // Any position is accepted, negative or past the end; the bounds check in Read is what
        // turns it down.
        m_Position = position;
        return true;
    }
    bool IsEof() const override { return m_Position >= m_Size; }
    bool IsOk() const override { return m_Ok; }
    int64_t GetLength() const override { return m_Size; }

private:
    const uint8_t* m_Data;
    int64_t m_Size;
    int64_t m_Position = 0;
    bool m_Ok = true;
};

GIKit::AnsiAllocator s_Allocator;

// Runs for every input, but an allocator that is already set stays in place.
void EnsureAllocator()
{
    if (!GIKit::GetAllocator())
        GIKit::SetAllocator(&s_Allocator);
}

void WriteKindSeed(const char* folder, const char* name, uint8_t kind, const std::vector<uint8_t>& bytes)
{
    // The kind is stored unshifted, so the upper five bits are zero and kinds 0 to 2 pass 0 as
    // their reader's second argument.
    std::vector<uint8_t> seed(1, kind);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    VantuFuzzWriteSeed(folder, name, seed.data(), seed.size());
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    EnsureAllocator();
    const GIKit::Precompute::SystemInput input = GIKitTestScenes::MakeBox(GIKit::Guid{1, 2, 3, 4}, 2.0f, 2, 8);
    GIKit::Precompute::SystemResult result;
    // Without a precomputed result there is nothing to write, so the corpus gets no seeds at all.
    if (!GIKit::Precompute::PrecomputeSystem(input, result))
        return;
    std::vector<uint8_t> core, workspace, visibility, albedo, normals, probes;
    GIKit::Precompute::WriteSystemCore(*result.core, core);
    GIKit::Precompute::WriteInputWorkspace(*result.workspace, workspace);
    GIKit::Precompute::WriteVisibilityData(*result.visibility, visibility);
    GIKit::Precompute::WriteAlbedoWorkspace(*result.albedo, albedo);
    GIKit::Precompute::WriteNormalTexture(input.inputWidth, input.inputHeight, result.normalTexels.data(), normals);
    GIKit::ProbeSetCore* probeCore =
        GIKit::Precompute::PrecomputeProbeSet(GIKit::Guid{5, 5, 5, 5}, {{1, 1, 1}}, {&input}, {&result}, 16);
    // If no probe set was made, probes stays empty and its seed is the kind byte alone.
    if (probeCore)
    {
        GIKit::Precompute::WriteProbeSetCore(*probeCore, probes);
        GIKit::DestroyProbeSetCore(probeCore);
    }
    WriteKindSeed(folder, "gi-albedo", 0, albedo);
    WriteKindSeed(folder, "gi-input", 1, workspace);
    WriteKindSeed(folder, "gi-core", 2, core);
    WriteKindSeed(folder, "gi-probes", 3, probes);
    WriteKindSeed(folder, "gi-visibility", 4, visibility);
    WriteKindSeed(folder, "gi-normals", 5, normals);
    // The three parts follow each other with no separator, in the order the system case reads them
    // back from one stream.
    std::vector<uint8_t> system = core;
    system.insert(system.end(), workspace.begin(), workspace.end());
    system.insert(system.end(), visibility.begin(), visibility.end());
    WriteKindSeed(folder, "gi-system", 7, system);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    EnsureAllocator();
    BytesStream stream(data + 1, size - 1);
    // A first byte of 42 gives 42 & 7 = 2, a system core, and 42 >> 3 = 5 as the reader's second
    // argument.
    switch (data[0] & 7)
    {
        case 0:
            GIKit::DestroyAlbedoWorkspace(ReadAlbedoWorkspace(stream, data[0] >> 3));
            break;
        case 1:
            GIKit::DestroyInputWorkspace(ReadInputWorkspace(stream, data[0] >> 3));
            break;
        case 2:
            GIKit::DestroySystemCore(ReadSystemCore(stream, data[0] >> 3));
            break;
        case 3:
        {
            GIKit::ProbeSetCore* core = ReadProbeSetCore(stream, 0x1f);
            // The probe limit bounds the work and memory of one run.
            if (core && core->header.probeCount <= 64)
            {
                GIKit::MultithreadCpuUpdateManager* manager = GIKit::CreateUpdateManager({});
                // Twelve floats for each probe and one spare, so even a set of no probes has a
                // real buffer to point at; 64 probes give 769 floats.
                std::vector<float> output(size_t(core->header.probeCount) * 12 + 1);
                GIKit::BaseProbeSet* probeSet = manager->AllocateProbeSet(*core, 4, output.data());
                // A probe set the manager did not take is handed back by itself; one it took is
                // left to the manager's own release.
                if (manager->AddProbeSet(probeSet))
                    manager->Update();
                else
                    manager->ReleaseProbeSet(probeSet);
                // The probe set was allocated over both core and output, so the manager goes while
                // the two still exist.
                manager->Release();
            }
            GIKit::DestroyProbeSetCore(core);
            break;
        }
        case 4:
            GIKit::DestroyVisibilityData(ReadVisibilityData(stream));
            break;
        case 5:
            DestroyGINormalTexture(ReadGINormalTexture(stream));
            break;
        // Kinds 6 and 7 both end up here.
        default:
        {
            GIKit::SystemCore* core = ReadSystemCore(stream, 0);
            // Each reader starts where the one before it stopped, so a part is tried only if the
            // previous one was read. A non-null visibility therefore means that all three are
            // present.
            GIKit::InputWorkspace* workspace = core ? ReadInputWorkspace(stream, 4) : nullptr;
            GIKit::VisibilityData* visibility = workspace ? ReadVisibilityData(stream) : nullptr;
            // These limits keep one solve small: an output of 64 x 64 is exactly 4096 and passes,
            // 65 x 64 is skipped. Skipped systems still reach the clean-up below.
            if (visibility && core->header.outputWidth * core->header.outputHeight <= 4096 &&
                core->header.sampleCount <= 4096 && core->header.inputWidth * core->header.inputHeight <= (1 << 20))
            {
                GIKit::MultithreadCpuUpdateManager* manager = GIKit::CreateUpdateManager({});
                GIKit::CpuSystem* system = manager->AllocateSystem(*core, *workspace, *visibility);
                if (manager->AddSystem(system))
                {
                    // Four bytes for each input texel, all set to 200. The manager is given a
                    // pointer into this vector, so the updates and the removal all happen inside
                    // its scope.
                    std::vector<uint8_t> albedo(size_t(core->header.inputWidth) * core->header.inputHeight * 4, 200);
                    manager->SetSystemAlbedoData(system->GetGuid(), {0, albedo.data(), albedo.data(), 97.0f});
                    manager->AddOrUpdateLight(GIKit::Guid{1, 1, 1, 1},
                                              GIKitTestScenes::PointLight(1, 1, 1, 5, 1, 1, 1));
                    manager->Update();
                    // The second update runs on a system that has already been solved once.
                    manager->Update();
                    manager->RemoveSystem(system->GetGuid());
                }
                else
                    manager->ReleaseSystem(system);
                manager->Release();
            }
            // Reached whether or not the system was solved, and only after the manager that used
            // these parts is released; a part that was not read is null here.
            GIKit::DestroyVisibilityData(visibility);
            GIKit::DestroyInputWorkspace(workspace);
            GIKit::DestroySystemCore(core);
            break;
        }
    }
    return 0;
}
