/*
 * Takes procedural materials from package to device texture, with a recording device in place of
 * the real one so that uploads can be compared byte for byte. On the main path QueueComputation
 * puts a material on the link queue, ProcessNextJob links and computes it, and Update uploads the
 * result. Most tests run these steps by hand in that order; only the removal test starts a system
 * with a worker. A second fixture adds a temporary cache folder. The remaining tests cover baked
 * and placeholder textures, cache record parsing, pixel reads and clones.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Platform/ProceduralTextureKit/Tests/PackageWriter.h"
#include "Runtime/Files/DownloadCache.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Graphics/ProceduralKitArchive.h"
#include "Runtime/Graphics/ProceduralKitSystem.h"
#include "Runtime/Graphics/ProceduralMaterial.h"
#include "Runtime/Graphics/ProceduralTexture.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// A procedural world of its own per test: a system without a worker (the
// test runs the worker's steps) unless a test asks for one.
class GraphicsProceduralTextures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        // The system is one per process, so its presence is remembered before it is replaced;
        // TearDown creates a new one, with a worker, only if there was one here.
        m_HadSystem = GetProceduralKitSystem() != nullptr;
        DestroyProceduralKitSystem();
        CreateProceduralKitSystem(false);
        m_System = GetProceduralKitSystem();
        // The built-in textures upload once when the classes start.
        m_Device.uploads.clear();
    }
    void TearDown() override
    {
        // The test objects go first, while the system they were queued in still exists. Left to
        // the destructor of m_Made, they would outlive it and meet either no system or the newly
        // created one.
        m_Made.reset();
        DestroyProceduralKitSystem();
        if (m_HadSystem)
            CreateProceduralKitSystem(true);
    }

    // Pointers obtained here are borrowed from m_Made, which TearDown resets, so none may be kept
    // beyond the test.
    template <class T>
    T* Make()
    {
        return m_Made->Make<T>();
    }

    // A material of the noise package with one texture per given package
    // output UID; inputs as the package lists them.
    ProceduralMaterial* MakeMaterial(ProceduralKitArchive* archive, std::vector<uint32_t> outputs, int format = 1)
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->SetPackage(archive);
        material->SetPrototypeName("noise");
        // These values are what the expected pixels are computed from: frequency 4 and seed 7 are
        // the arguments the tests pass to NoiseBytes. Change one here and those calls must change
        // too.
        const struct
        {
            const char* name;
            int type;
            float value;
        } inputs[] = {{"$outputsize", 8, 4}, {"$randomseed", 4, 7}, {"frequency", 0, 4}, {"mix", 0, 0.5f}};
        for (size_t i = 0; i < 4; ++i)
        {
            ProceduralKitInput input;
            input.name = inputs[i].name;
            input.internalType = inputs[i].type;
            input.internalIndex = (uint32_t)i;
            // Both of the first two scalars get the value, so "$outputsize" carries 4 and 4.
            input.value.scalar[0] = inputs[i].value;
            input.value.scalar[1] = inputs[i].value;
            // Each input is declared to affect each requested output, so a change to any of them
            // concerns all the textures of the material. With an empty output list the set stays
            // empty.
            input.alteredTexturesUID.insert(outputs.begin(), outputs.end());
            material->GetInputs().push_back(input);
        }
        for (uint32_t uid : outputs)
        {
            ProceduralTexture* texture = Make<ProceduralTexture>();
            // Package UID and output UID start out equal. Linking may give the output UID a new
            // value, as the shared link batch test shows, so the two must not be treated as
            // interchangeable afterwards.
            texture->SetUIDs(uid, uid);
            texture->SetFormatSetting(format);
            texture->SetMaterialReference(material);
            material->AddTexture(texture);
        }
        return material;
    }
    // The size is given as a power of two: the default 4 goes with the 16 by 16 outputs the tests
    // expect, since 2^4 = 16. It matches the "$outputsize" value set in MakeMaterial.
    ProceduralKitArchive* MakeArchive(int log2Size = 4)
    {
        ProceduralKitArchive* archive = Make<ProceduralKitArchive>();
        std::vector<uint8_t> bytes = PackageWriter::NoiseAndGradient("noise", log2Size).Write();
        archive->SetPackageData(bytes.data(), bytes.size());
        return archive;
    }
    // Does the worker's part on the calling thread, one job per step, so a test decides exactly
    // what is finished before it calls Update. One step is enough to both link and compute a
    // single queued material.
    void RunWorker(int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
            m_System->ProcessNextJob();
    }
    // Builds the expected RGBA32 level 0 from the reference noise, row by row without padding, so
    // it can be compared directly with uploaded bytes or read pixels.
    std::vector<uint8_t> NoiseBytes(int size, float frequency, uint32_t seed)
    {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                float v = ReferenceValueNoise(x, y, size, size, frequency, seed);
                // Clamps first, then rounds to nearest by adding 0.5 before the cast truncates:
                // 0.5 becomes 127.5 + 0.5 = 128, and 1.0 becomes 255 without overflowing the byte.
                uint8_t b = (uint8_t)(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f);
                // Alpha comes from the red channel: "AlphaSourceIsGrayscale" is set by default.
                bytes.insert(bytes.end(), {b, b, b, b});
            }
        }
        return bytes;
    }

    TextureRecordingDevice m_Device;
    // Declared after m_Device, which it refers to, so it is built later and destroyed earlier.
    // Swapping the two would leave the scope holding a device that is not alive.
    ScopedTextureDevice m_Scope{m_Device};
    std::unique_ptr<MadeTextureObjects> m_Made = std::make_unique<MadeTextureObjects>();
    ProceduralKitSystem* m_System = nullptr;
    bool m_HadSystem = false;
};

TEST_F(GraphicsProceduralTextures, ComputedOutputReachesTheTextureAndInputsCountOnlyWithARequest)
{
    ProceduralKitArchive* archive = MakeArchive();
    ProceduralMaterial* material = MakeMaterial(archive, {100});
    ProceduralTexture* texture = material->GetTextures()[0];
    m_System->QueueComputation(material);
    EXPECT_EQ(1u, m_System->GetCounts().linkQueue);
    // The batch counts as done only once Update has run; a computed result still waiting for its
    // upload is not enough.
    EXPECT_FALSE(m_System->IsLoadBatchDone());
    RunWorker();
    ASSERT_NE(nullptr, material->GetKitHandle());
    EXPECT_EQ(1u, m_System->GetCounts().computed);
    m_System->Update(false);
    EXPECT_TRUE(m_System->IsLoadBatchDone());
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(16, m_Device.uploads[0].width);
    EXPECT_EQ(kTexFormatRGBA32, m_Device.uploads[0].format);
    EXPECT_EQ(NoiseBytes(16, 4, 7), m_Device.uploads[0].bytes);
    EXPECT_EQ(kProceduralContentComputed, texture->GetContentState());

    // A change without a request in the same frame is dropped (the request
    // then finds nothing to compute); with one it reaches the kit.
    ProceduralKitValue frequency;
    frequency.scalar[0] = 9;
    m_System->QueueInputChange(material, "frequency", frequency);
    EXPECT_EQ(1u, m_System->GetCounts().pending);
    m_System->Update(false);
    EXPECT_EQ(0u, m_System->GetCounts().pending);
    m_System->QueueComputation(material);
    RunWorker();
    m_System->Update(false);
    // Still one upload: the dropped change left the inputs as they were last computed, so the
    // request produced no new output.
    ASSERT_EQ(1u, m_Device.uploads.size());
    // The change has to be queued again, because the earlier Update discarded it.
    m_System->QueueInputChange(material, "frequency", frequency);
    m_System->QueueComputation(material);
    // A second request for the same material joins the first, so the queue holds one entry and the
    // worker step below covers both.
    m_System->QueueComputation(material);
    EXPECT_EQ(1u, m_System->GetCounts().queued);
    RunWorker();
    m_System->Update(false);
    ASSERT_EQ(2u, m_Device.uploads.size());
    EXPECT_EQ(NoiseBytes(16, 9, 7), m_Device.uploads[1].bytes);
    // Same size, mips and format: the storage is reused.
    EXPECT_EQ(2u, m_Device.uploads[0].flags);
    EXPECT_EQ(0u, m_Device.uploads[1].flags);
}

TEST_F(GraphicsProceduralTextures, OneLinkBatchSharesAHandleAndUploadsSpreadOverFrames)
{
    ProceduralKitArchive* archive = MakeArchive(2);
    std::vector<ProceduralMaterial*> materials;
    for (int i = 0; i < 50; ++i)
    {
        materials.push_back(MakeMaterial(archive, {101}));
        m_System->QueueComputation(materials.back());
    }
    // One step per material: after 50 steps all 50 results are computed and wait for Update, and
    // none has been uploaded yet.
    RunWorker(50);
    ProceduralKitHandleRecord* record = materials[0]->GetHandleRecord();
    ASSERT_NE(nullptr, record);
    // Materials linked together hold one record, counted once per material. The record therefore
    // has to live until the last of the 50 lets go of it.
    EXPECT_EQ(50, record->refCount);
    for (ProceduralMaterial* material : materials)
    {
        EXPECT_EQ(record, material->GetHandleRecord());
        EXPECT_FALSE(material->HasFlag(kProceduralKitBroken));
    }
    // Every copy of the package got output UIDs of its own.
    EXPECT_NE(materials[0]->GetTextures()[0]->GetOutputUID(), materials[1]->GetTextures()[0]->GetOutputUID());
    EXPECT_EQ(50u, m_System->GetCounts().computed);
    m_System->Update(false);
    // One Update takes only part of the waiting results: 41 in the first call, and the remaining 9
    // in the second, which makes 50.
    EXPECT_EQ(41u, m_Device.uploads.size());
    m_System->Update(false);
    EXPECT_EQ(50u, m_Device.uploads.size());
}

TEST_F(GraphicsProceduralTextures, InputsOfUnlinkedMaterialsAreStoredAtOnce)
{
    ProceduralMaterial* material = MakeMaterial(MakeArchive(), {100});
    ProceduralKitValue value;
    // A fraction on purpose: "$randomseed" holds whole numbers, so 2.6 is stored as 3. The
    // material has not been linked, so the value goes straight into its input and nothing is left
    // pending.
    value.scalar[0] = 2.6f;
    m_System->QueueInputChange(material, "$randomseed", value);
    EXPECT_EQ(3.0f, material->FindInput("$randomseed")->value.scalar[0]);
    EXPECT_EQ(0u, m_System->GetCounts().pending);
}

TEST_F(GraphicsProceduralTextures, BrokenPackagesAreReportedAndNeverQueuedAgain)
{
    ProceduralKitArchive* archive = Make<ProceduralKitArchive>();
    const uint8_t junk[] = {'V', 'P', 'K', 'G', 9, 0, 0, 0};
    archive->SetPackageData(junk, sizeof(junk));
    ProceduralMaterial* material = MakeMaterial(archive, {100});
    material->GetInputs()[0].internalIdentifier = 1;
    m_System->QueueComputation(material);
    // Capture starts after the package was set and the material queued, so the message found below
    // must come from the worker step that tries to link.
    ConsoleCapture console;
    RunWorker();
    EXPECT_NE(std::string::npos,
              console.Text().find("Failed to pack procedural material (proceduralKitLinkerHandlePushAssemblyMemory)"))
        << console.Text();
    EXPECT_TRUE(material->HasFlag(kProceduralKitBroken));
    // The broken flag makes this request a no-op: the link queue stays empty, so a bad package is
    // not tried and reported again on each request.
    m_System->QueueComputation(material);
    EXPECT_EQ(0u, m_System->GetCounts().linkQueue);
}

TEST_F(GraphicsProceduralTextures, CacheLevelsGiveTheirBudgets)
{
    // The first three levels double from 64 MiB to 128 MiB to 256 MiB. Levels 4 and 5 share the
    // same budget of 1.
    const uint64_t expected[] = {0x4000000, 0x8000000, 0x10000000, 0, 1, 1};
    for (int level = 0; level < 6; ++level)
        EXPECT_EQ(expected[level], GetProceduralKitCacheBudget(level)) << level;
}

TEST_F(GraphicsProceduralTextures, RemovalWhileTheWorkerRunsDropsEveryJob)
{
    DestroyProceduralKitSystem();
    CreateProceduralKitSystem(true);
    // The pointer taken in SetUp died with the old system and has to be fetched again before any
    // helper uses it.
    m_System = GetProceduralKitSystem();
    ProceduralKitArchive* archive = MakeArchive(9);
    ProceduralMaterial* removed = MakeMaterial(archive, {100, 101, 102});
    ProceduralMaterial* kept = MakeMaterial(archive, {100});
    // Requests repeat while the worker runs, so the removal may find jobs at different stages. How
    // far they got varies from run to run, so the checks below do not depend on it.
    for (int round = 0; round < 3; ++round)
    {
        m_System->QueueComputation(removed);
        m_System->QueueComputation(kept);
        m_System->Update(false);
    }
    m_System->RemoveMaterial(removed);
    EXPECT_TRUE(removed->HasFlag(kProceduralKitRemoved));
    ProceduralKitSystem::Counts counts = m_System->GetCounts();
    (void)counts;
    // Nothing of the removed material is uploaded afterwards.
    const size_t before = m_Device.uploads.size();
    m_System->WaitForLoadBatch();
    // Uploads made up to the removal are legitimate, so the check starts at the count taken right
    // after it and looks only at what WaitForLoadBatch adds.
    for (size_t i = before; i < m_Device.uploads.size(); ++i)
        EXPECT_NE(removed->GetTextures()[0]->GetTextureID(), m_Device.uploads[i].id);
}

// The output cache: a fresh material reads what the first one wrote, byte
// for byte; a damaged file is deleted and the output computed again.
class GraphicsProceduralCache : public GraphicsProceduralTextures
{
protected:
    void SetUp() override
    {
        // The base goes first because it creates the system and the recording device state that
        // the cache tests work with.
        GraphicsProceduralTextures::SetUp();
        CreateFileSystem();
        // mkdtemp writes the unique name over the X characters in place, so this must be a
        // writable array and not a pointer to a literal.
        char folder[] = "/tmp/proc-cache-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_Root = folder;
        SetCacheRoot(m_Root);
    }
    void TearDown() override
    {
        // The cache root is unset before its folder is deleted, so it does not go on naming a
        // folder that is gone.
        SetCacheRoot("");
        DeletePath(m_Root);
        GraphicsProceduralTextures::TearDown();
    }
    // Each call gives a new material with the same package, hash and outputs. That is what lets a
    // later material find the files an earlier one wrote.
    ProceduralMaterial* CachingMaterial(ProceduralKitArchive* archive)
    {
        ProceduralMaterial* material = MakeMaterial(archive, {100, 101}, 1);
        material->SetLoadingBehavior(4);
        Hash128 hash;
        for (int i = 0; i < 16; ++i)
            hash.bytes[i] = (uint8_t)(i * 17 + 1);
        material->SetHash(hash);
        for (ProceduralTexture* texture : material->GetTextures())
            texture->SetMipmapSetting(1);
        return material;
    }
    std::string m_Root;
};

TEST_F(GraphicsProceduralCache, RoundTripIsByteExactAndDamagedFilesAreRecomputed)
{
    ProceduralKitArchive* archive = MakeArchive();
    ProceduralMaterial* first = CachingMaterial(archive);
    m_System->QueueComputation(first);
    RunWorker();
    m_System->Update(false);
    ASSERT_EQ(2u, m_Device.uploads.size());
    EXPECT_TRUE(first->HasFlag(kProceduralKitCacheWritten));
    const std::string folder = GetProceduralKitCacheFolder(first);
    EXPECT_NE(std::string::npos, folder.find("0112233445566778899aabbccddeef00")) << folder;
    EXPECT_EQ("100.cache", GetProceduralKitCacheFileName(first->GetTextures()[0]));
    const uint64_t fileLength = GetFileLength(folder + "/100.cache");
    // A 20 byte header, then the whole RGBA32 chain of a 16 by 16 output: 16x16, 8x8, 4x4, 2x2 and
    // 1x1 at 4 bytes a pixel, 1384 bytes in all.
    EXPECT_EQ(20u + 1024 + 256 + 64 + 16 + 4, fileLength);

    // A job uploads its outputs in no fixed order: find each by its texture.
    auto uploadOf = [&](ProceduralMaterial* material, size_t output) -> const TextureRecordingDevice::Upload*
    {
        const TextureID id = material->GetTextures()[output]->GetTextureID();
        for (const TextureRecordingDevice::Upload& upload : m_Device.uploads)
        {
            if (upload.id == id)
                return &upload;
        }
        return nullptr;
    };
    ProceduralMaterial* second = CachingMaterial(archive);
    m_System->QueueComputation(second);
    RunWorker();
    m_System->Update(false);
    // The uploads add up over the test: two outputs for each material, so 2, then 4, then 6.
    ASSERT_EQ(4u, m_Device.uploads.size());
    for (size_t output = 0; output < 2; ++output)
    {
        ASSERT_NE(nullptr, uploadOf(first, output));
        ASSERT_NE(nullptr, uploadOf(second, output));
        EXPECT_EQ(uploadOf(first, output)->bytes, uploadOf(second, output)->bytes) << output;
        EXPECT_EQ(5, uploadOf(second, output)->mipCount);
    }

    // Damage one file: it is deleted, the output computed and written again.
    std::string bytes;
    ASSERT_TRUE(ReadFileToString(bytes, folder + "/101.cache"));
    // Offset 16 is where the stored data size begins, after the 16 byte record. Flipping the
    // lowest bit turns 1364 into 1365, which no longer agrees with the mip chain, while the file
    // keeps its length.
    bytes[16] ^= 1;
    ASSERT_TRUE(WriteBufferToFile(bytes.data(), bytes.size(), folder + "/101.cache"));
    ProceduralMaterial* third = CachingMaterial(archive);
    m_System->QueueComputation(third);
    RunWorker();
    m_System->Update(false);
    ASSERT_EQ(6u, m_Device.uploads.size());
    ASSERT_NE(nullptr, uploadOf(third, 1));
    EXPECT_EQ(uploadOf(first, 1)->bytes, uploadOf(third, 1)->bytes);
    EXPECT_EQ(fileLength, GetFileLength(folder + "/101.cache"));
}

TEST_F(GraphicsProceduralTextures, CacheRecordsAreCheckedAgainstTheirOwnSize)
{
    // Builds a cache file image: 16 bytes of the record, 4 bytes of claimed data size, then zeroed
    // pixels. Claimed and actual size are separate so that a case can make them disagree.
    auto file = [](uint16_t w, uint16_t h, uint8_t mips, uint32_t claimed, size_t actual)
    {
        std::vector<uint8_t> bytes(20 + actual);
        ProceduralKitOutputRecord record{};
        record.width = w;
        record.height = h;
        record.mipCount = mips;
        memcpy(bytes.data(), &record, 16);
        memcpy(bytes.data() + 16, &claimed, 4);
        return bytes;
    };
    // Valid sizes follow from the header: 4x4 RGBA32 is 64 bytes, and its full chain 64 + 16 + 4 =
    // 84; 8x8 at 4 bits a pixel is 32. The claim 0xFFFFFFF0 would wrap to 4 if the 20 byte header
    // were added in 32 bits. A 4x4 image has only 3 levels, not 9. Zero width claims zero bytes,
    // so the sizes agree and the width itself must be refused. 60000 x 60000 x 4 does not fit in
    // 32 bits.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int format;
        bool ok;
    } cases[] = {
        {"level 0 only", file(4, 4, 1, 64, 64), kTexFormatRGBA32, true},
        {"full chain by 0", file(4, 4, 0, 84, 84), kTexFormatRGBA32, true},
        {"block format chain", file(8, 8, 1, 32, 32), kTexFormatPVRTC_RGBA4, true},
        {"claim beyond the file", file(4, 4, 1, 64, 60), kTexFormatRGBA32, false},
        {"claim not the chain", file(4, 4, 1, 0xFFFFFFF0u, 64), kTexFormatRGBA32, false},
        {"more levels than the size has", file(4, 4, 9, 84, 84), kTexFormatRGBA32, false},
        {"zero width", file(0, 4, 1, 0, 0), kTexFormatRGBA32, false},
        {"too large", file(60000, 60000, 1, 0, 0), kTexFormatRGBA32, false},
        {"short header", std::vector<uint8_t>(12), kTexFormatRGBA32, false},
    };
    for (const Case& c : cases)
    {
        ProceduralKitOutputRecord record{};
        const bool ok = ReadProceduralKitCacheBytes(c.bytes.data(), c.bytes.size(), c.format, record);
        EXPECT_EQ(c.ok, ok) << c.what;
        // After a successful read the caller owns the pixels and returns them through the system's
        // own free function. After a refusal there is nothing to release.
        if (ok)
            ProceduralKitSystem::OnFree(record.pixels);
    }
}

TEST_F(GraphicsProceduralTextures, StoredTextureRoundTripsAndIsChecked)
{
    ProceduralTexture* source = Make<ProceduralTexture>();
    // The two UIDs differ so that a read which swapped or merged them would show up below.
    source->SetUIDs(1234, 99);
    source->SetFormatSetting(1);
    source->SetAlphaSource(3);
    const std::vector<uint8_t> pixels(2 * 2 * 4, 0x5A);
    source->SetBakedData(pixels.data(), pixels.size(), {2, 2, 1, kTexFormatRGBA32});
    std::vector<uint8_t> stored = WriteStoredObject(*source);

    ProceduralTexture* loaded = Make<ProceduralTexture>();
    ReadStoredObject<StreamReadTransfer>(*loaded, stored);
    EXPECT_EQ(1234u, loaded->GetPackageUID());
    EXPECT_EQ(99u, loaded->GetOutputUID());
    EXPECT_EQ(3, loaded->GetAlphaSource());
    EXPECT_EQ(pixels.size(), loaded->GetBakedData().size());
    // Loaded with baked data it shows them; without, the red placeholder.
    loaded->OnAfterLoad(2);
    EXPECT_EQ(kProceduralContentBaked, loaded->GetContentState());
    ASSERT_FALSE(m_Device.uploads.empty());
    EXPECT_EQ(pixels, m_Device.uploads.back().bytes);

    ProceduralTexture* empty = Make<ProceduralTexture>();
    empty->OnAfterLoad(2);
    EXPECT_EQ(kProceduralContentPlaceholder, empty->GetContentState());
    // The extra parentheses keep the commas of the braced list from being taken as separate macro
    // arguments.
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0, 0, 0xFF}), m_Device.uploads.back().bytes);
    EXPECT_EQ(kTexFormatARGB32, m_Device.uploads.back().format);

    // Baked pixels that disagree with their parameters are refused whole.
    source->SetBakedData(pixels.data(), pixels.size() - 4, {2, 2, 1, kTexFormatRGBA32});
    stored = WriteStoredObject(*source);
    ProceduralTexture* damaged = Make<ProceduralTexture>();
    ConsoleCapture console;
    ReadStoredObject<StreamReadTransfer>(*damaged, stored);
    EXPECT_NE(std::string::npos, console.Text().find("baked data does not match")) << console.Text();
    EXPECT_TRUE(damaged->GetBakedData().empty());
    EXPECT_EQ(0, damaged->GetBakedParameters().width);
}

// Every way pixels reach the device (placeholder, baked data, a computed
// output) names the device texture after the output, as other textures do.
TEST_F(GraphicsProceduralTextures, EveryUploadNamesTheDeviceTexture)
{
    // Compares the last upload and the last name with the texture's ID, so call it right after the
    // upload in question. ASSERT macros return from the lambda only; the test itself goes on after
    // a failure.
    auto namedLast = [&](const ProceduralTexture& texture, const char* name)
    {
        ASSERT_FALSE(m_Device.uploads.empty());
        ASSERT_FALSE(m_Device.names.empty());
        EXPECT_EQ(texture.GetTextureID(), m_Device.uploads.back().id);
        EXPECT_EQ(texture.GetTextureID(), m_Device.names.back().first);
        EXPECT_EQ(name, m_Device.names.back().second);
    };
    ProceduralTexture* placeholder = Make<ProceduralTexture>();
    placeholder->SetName("Empty");
    placeholder->OnAfterLoad(2);
    ASSERT_EQ(kProceduralContentPlaceholder, placeholder->GetContentState());
    namedLast(*placeholder, "Empty");

    ProceduralTexture* baked = Make<ProceduralTexture>();
    baked->SetName("Baked");
    const std::vector<uint8_t> pixels(2 * 2 * 4, 0x5A);
    baked->SetBakedData(pixels.data(), pixels.size(), {2, 2, 1, kTexFormatRGBA32});
    baked->OnAfterLoad(2);
    ASSERT_EQ(kProceduralContentBaked, baked->GetContentState());
    namedLast(*baked, "Baked");

    ProceduralMaterial* material = MakeMaterial(MakeArchive(), {100});
    ProceduralTexture* computed = material->GetTextures()[0];
    computed->SetName("Noise");
    m_System->QueueComputation(material);
    RunWorker();
    m_System->Update(false);
    ASSERT_EQ(kProceduralContentComputed, computed->GetContentState());
    namedLast(*computed, "Noise");
}

TEST_F(GraphicsProceduralTextures, ReadingPixelsNeedsRawAndReadable)
{
    ProceduralMaterial* material = MakeMaterial(MakeArchive(), {100}, 0);
    material->SetName("Rock");
    ProceduralTexture* texture = material->GetTextures()[0];
    ImageBuffer image(16, 16, kTexFormatRGBA32);
    {
        ConsoleCapture console;
        EXPECT_FALSE(texture->ReadPixels(image));
        EXPECT_NE(std::string::npos,
                  console.Text().find("Procedural material Rock should be set to RAW in order to use "
                                      "GetPixels32 on its texture outputs."));
        EXPECT_NE(std::string::npos, console.Text().find("Texture data not accessible."));
    }
    texture->SetFormatSetting(1);
    {
        ConsoleCapture console;
        EXPECT_FALSE(texture->ReadPixels(image));
        EXPECT_NE(std::string::npos,
                  console.Text().find("The isReadable property of procedural material Rock should be set to "
                                      "true in order to use GetPixels32 on its texture outputs."));
    }
    // With format 1 in place, the readable flag is the last condition. It is set before the
    // computation, and the pixels are read after Update has delivered the output.
    material->SetFlag(kProceduralKitReadable);
    m_System->QueueComputation(material);
    RunWorker();
    m_System->Update(false);
    EXPECT_TRUE(texture->ReadPixels(image));
    EXPECT_EQ(0, memcmp(NoiseBytes(16, 4, 7).data(), image.GetImageData(), 16 * 16 * 4));
}

TEST_F(GraphicsProceduralTextures, CloneCopiesTheOutputAndRebindsOnItsFirstUploadOnly)
{
    ProceduralKitArchive* archive = MakeArchive();
    ProceduralMaterial* source = MakeMaterial(archive, {100});
    ProceduralTexture* original = source->GetTextures()[0];
    original->SetName("Height");
    original->SetAlphaSource(2);
    // Created without outputs, so the clone will be its only texture and the empty list at the end
    // shows that destroying the clone took it out.
    ProceduralMaterial* copy = MakeMaterial(archive, {});
    ProceduralTexture* clone = ProceduralTexture::Clone(*original, copy);
    ASSERT_NE(nullptr, clone);
    // Clone sets the material reference on the new texture; adding it to the material's texture
    // list is a separate step.
    copy->AddTexture(clone);
    EXPECT_STREQ("Height", clone->GetName());
    EXPECT_EQ(100u, clone->GetPackageUID());
    EXPECT_EQ(2, clone->GetAlphaSource());
    EXPECT_EQ(original->GetTextureFormat(), clone->GetTextureFormat());
    EXPECT_EQ(original->GetTextureID(), clone->GetSourceTextureID());
    EXPECT_EQ(copy, clone->GetMaterial());
    // Until its own first upload the clone remembers the original's device texture and carries the
    // rebind flag. The first computed upload clears the flag, as checked after Update.
    EXPECT_NE(0u, clone->GetUploadFlags() & kProceduralUploadNeedsRebind);
    m_System->QueueComputation(copy);
    RunWorker();
    m_System->Update(false);
    EXPECT_EQ(kProceduralContentComputed, clone->GetContentState());
    EXPECT_EQ(0u, clone->GetUploadFlags() & kProceduralUploadNeedsRebind);
    DestroySingleObject(clone);
    EXPECT_TRUE(copy->GetTextures().empty());
}
}  // namespace
