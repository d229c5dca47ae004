/*
 * Follows procedural materials from their inputs to the pixels handed to a graphics device, and
 * covers storing, loading and cloning them. A package is written in memory and set on an archive;
 * a material names one of its graphs, lists matching inputs and has outputs tied to them by uid.
 * Queued jobs run in the global kit system, and finished pixels arrive in the recording device's
 * upload list, where they are compared with expected bytes. The fixture swaps in a system without
 * a worker, stepped through Compute; two tests start a worker instead and wait for the batch.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Platform/ProceduralTextureKit/Tests/PackageWriter.h"
#include "Runtime/Graphics/ProceduralKitArchive.h"
#include "Runtime/Graphics/ProceduralKitSystem.h"
#include "Runtime/Graphics/ProceduralMaterial.h"
#include "Runtime/Graphics/ProceduralTexture.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// A value-noise package whose noise follows "$time" (size 16, seed 7,
// frequency 4 by default).
PackageWriter TimeNoisePackage()
{
    PackageWriter writer;
    auto& g = writer.AddGraph("noise");
    // Sizes are given as powers of two: 4 and 4 mean 16 x 16 pixels.
    g.AddInput(1, kProceduralKitInputInteger2, "$outputsize", 4, 4);
    g.AddInput(2, kProceduralKitInputInteger, "$randomseed", 7);
    int frequency = g.AddInput(3, kProceduralKitInputFloat, "frequency", 4);
    g.AddInput(4, kProceduralKitInputFloat, "$time", 0);
    // Uid 100 is the one that the material's output and its inputs' altered lists must name.
    g.AddOutput(100, g.AddNode(kProceduralKitNodeValueNoise, frequency, -1, -1, {4, 0}));
    return writer;
}

// A procedural world per test with a system whose worker steps the test runs.
class GraphicsProceduralMaterial : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        // Remembered so that TearDown can bring back a system only where one existed before.
        m_HadSystem = GetProceduralKitSystem() != nullptr;
        DestroyProceduralKitSystem();
        // False means no worker: jobs run only when the test calls ProcessNextJob, which makes
        // counts and upload order predictable.
        CreateProceduralKitSystem(false);
        m_System = GetProceduralKitSystem();
        m_Device.uploads.clear();
    }
    void TearDown() override
    {
        // The materials are destroyed while the system is still there, since they may have queued
        // work or a kit handle in it.
        m_Made.reset();
        DestroyProceduralKitSystem();
        if (m_HadSystem)
            CreateProceduralKitSystem(true);
    }
    template <class T>
    T* Make()
    {
        // Whatever is made here belongs to m_Made. A test that destroys such an object itself
        // calls Forget first, or it would be destroyed twice.
        return m_Made->Make<T>();
    }
    ProceduralKitArchive* MakeArchive(const PackageWriter& writer)
    {
        ProceduralKitArchive* archive = Make<ProceduralKitArchive>();
        std::vector<uint8_t> bytes = writer.Write();
        archive->SetPackageData(bytes.data(), bytes.size());
        return archive;
    }
    // The one value goes into the first two components, which suits pairs such as "$outputsize".
    // The index is the input's position in the package graph, and altered lists the uids of the
    // outputs that a change affects.
    ProceduralKitInput MakeInput(const char* name, int internalType, uint32_t index, float value,
                                 std::set<uint32_t> altered = {})
    {
        ProceduralKitInput input;
        input.name = name;
        input.internalType = internalType;
        input.internalIndex = index;
        input.value.scalar[0] = value;
        input.value.scalar[1] = value;
        input.alteredTexturesUID = altered;
        return input;
    }
    ProceduralTexture* AddOutput(ProceduralMaterial* material, uint32_t uid)
    {
        ProceduralTexture* texture = Make<ProceduralTexture>();
        texture->SetUIDs(uid, uid);
        // Setting 1 selects RGBA32 output, so uploads can be compared byte for byte with computed
        // references.
        texture->SetFormatSetting(1);
        // The link runs both ways: the output refers to its material and the material lists the
        // output.
        texture->SetMaterialReference(material);
        material->AddTexture(texture);
        return texture;
    }
    // The noise package's material: size 16, seed 7, frequency 4.
    ProceduralMaterial* NoiseMaterial(ProceduralKitArchive* archive)
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->SetPackage(archive);
        material->SetPrototypeName("noise");
        std::vector<ProceduralKitInput>& inputs = material->GetInputs();
        // Order and indices repeat the AddInput calls in TimeNoisePackage, from 0 to 3. Each of
        // the four inputs names output 100, so a change to one of them makes that output due
        // again.
        inputs.push_back(MakeInput("$outputsize", 8, 0, 4, {100}));
        inputs.push_back(MakeInput("$randomseed", 4, 1, 7, {100}));
        inputs.push_back(MakeInput("frequency", 0, 2, 4, {100}));
        inputs.push_back(MakeInput("$time", 0, 3, 0, {100}));
        AddOutput(material, 100);
        return material;
    }
    Texture2D* MakeTexture(int width, int height, std::vector<uint8_t> rgba)
    {
        Texture2D* texture = Make<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1));
        ImageRef level;
        EXPECT_TRUE(texture->GetWritableImage(level, 0, 0));
        // Copied row by row because the image may space its rows differently from the packed
        // source. The first source row becomes image row 0.
        for (int y = 0; y < height; ++y)
            memcpy(level.GetRowPtr(y), rgba.data() + (size_t)y * width * 4, (size_t)width * 4);
        return texture;
    }
    std::vector<uint8_t> NoiseBytes(int size, float frequency, uint32_t seed, float time = 0)
    {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                float v = ReferenceValueNoise(x, y, size, size, frequency, seed, time);
                // Clamped to 0..1 and rounded to nearest: 0.5 gives 127.5 + 0.5 = 128. The grey
                // value fills alpha as well.
                uint8_t b = (uint8_t)(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f);
                bytes.insert(bytes.end(), {b, b, b, b});
            }
        }
        return bytes;
    }
    // Does one worker step and then the main thread's part, after which a finished result shows in
    // the uploads. One call handles a single job, so two queued materials need two calls.
    void Compute()
    {
        m_System->ProcessNextJob();
        m_System->Update(false);
    }

    TextureRecordingDevice m_Device;
    ScopedTextureDevice m_Scope{m_Device};
    std::unique_ptr<MadeTextureObjects> m_Made = std::make_unique<MadeTextureObjects>();
    ProceduralKitSystem* m_System = nullptr;
    bool m_HadSystem = false;
};

TEST_F(GraphicsProceduralMaterial, SetInputValueClampsRoundsAndChecksEnumerations)
{
    struct Case
    {
        // Types 4 and 8 hold whole numbers: a half is added and the fraction dropped, so 2.5
        // becomes 3 and -1.7 becomes -1.2, then -1. Type 0 keeps its fraction.
        int internalType;
        int type;
        bool clamp;
        // They apply only with clamp set. For whole numbers the limits lose their fraction first:
        // 0.9 to 10.9 holds 20 to 10, and -3.9 to 10 holds -20 to -3.
        float minimum, maximum;
        // Type 7 accepts just these values, judged by the whole part, and ignores the limits. 2.9
        // counts as 2 and is stored unrounded, while 3 and -4.2 are not listed and fall back to
        // the first item, 1.
        std::vector<int> items;
        float set;
        float stored;
    } cases[] = {
        {4, 1, true, 0, 10, {}, 12.7f, 10},       {4, 1, true, 0, 10, {}, -0.7f, 0},
        {4, 1, true, 0.9f, 10.9f, {}, 20, 10},    {4, 1, true, -3.9f, 10, {}, -20, -3},
        {4, 1, false, 0, 10, {}, 2.5f, 3},        {4, 1, false, 0, 10, {}, -1.7f, -1},
        {8, 1, false, 0, 10, {}, 12.4f, 12},      {0, 1, true, 0, 1, {}, 1.5f, 1},
        {0, 1, true, 0, 1, {}, -0.5f, 0},         {0, 1, false, 0, 1, {}, 1.5f, 1.5f},
        {4, 7, true, 0, 1, {1, 2, 4}, 3, 1},      {4, 7, true, 0, 1, {1, 2, 4}, 2.9f, 2.9f},
        {4, 7, false, 0, 1, {1, 2, 4}, -4.2f, 1},
    };
    for (const Case& c : cases)
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        // 0.125 differs from every value set in the table, so each call counts as a change and
        // must raise the modified flag.
        ProceduralKitInput input = MakeInput("x", c.internalType, 0, 0.125f);
        // Starts at 0 to reveal a write beyond the component count of the kit type.
        input.value.scalar[1] = 0;
        input.type = c.type;
        input.flags = c.clamp ? (uint32_t)kProceduralKitInputClamp : 0u;
        input.minimum = c.minimum;
        input.maximum = c.maximum;
        for (int item : c.items)
            input.enumValues.push_back({item, "item"});
        material->GetInputs().push_back(input);
        ProceduralKitValue value;
        value.scalar[0] = c.set;
        value.scalar[1] = c.set;
        material->SetInputValue("x", value);
        const ProceduralKitInput& stored = material->GetInputs()[0];
        EXPECT_EQ(c.stored, stored.value.scalar[0]) << c.internalType << " " << c.set;
        EXPECT_NE(0u, stored.flags & kProceduralKitInputModified) << c.set;
        // Components beyond the kit type's count are left as they were.
        const int count = GetProceduralKitInputComponentCount(c.internalType);
        EXPECT_EQ(count > 1 ? c.stored : 0.0f, stored.value.scalar[1]) << c.internalType << " " << c.set;
    }
}

TEST_F(GraphicsProceduralMaterial, OnlyAChangedValueMarksTheInputAndStalesACachingMaterial)
{
    ProceduralMaterial* material = Make<ProceduralMaterial>();
    material->GetInputs().push_back(MakeInput("f", 1, 0, 2));
    ProceduralKitInput image = MakeInput("picture", kProceduralKitInputImage, 1, 0);
    image.type = kProceduralKitInputKindTexture;
    material->GetInputs().push_back(image);
    // With behaviour 4 a changed input marks the cache stale; with behaviour 1, set further down,
    // it does not.
    material->SetLoadingBehavior(4);
    // Cleared so that any bit seen later was raised by SetInputValue.
    material->GetInputs()[0].flags = 0;
    material->GetInputs()[1].flags = 0;

    ProceduralKitValue same;
    same.scalar[0] = same.scalar[1] = 2;
    same.scalar[2] = 99;  // beyond the two components of a float2
    material->SetInputValue("f", same);
    material->SetInputValue("missing", same);
    EXPECT_EQ(0u, material->GetInputs()[0].flags);
    EXPECT_FALSE(material->HasFlag(kProceduralKitCacheStale));

    // A texture input counts as changed even when its reference is the same.
    material->SetInputValue("picture", ProceduralKitValue());
    EXPECT_EQ(kProceduralKitInputModified, material->GetInputs()[1].flags);
    EXPECT_TRUE(material->HasFlag(kProceduralKitCacheStale));

    ProceduralKitValue other = same;
    // One differing component out of the two is enough to count as a change.
    other.scalar[1] = 3;
    // Lowered again, so the last check sees only what the following calls do.
    material->ClearFlag(kProceduralKitCacheStale);
    material->SetLoadingBehavior(1);
    material->SetInputValue("f", other);
    EXPECT_EQ(kProceduralKitInputModified, material->GetInputs()[0].flags);
    EXPECT_FALSE(material->HasFlag(kProceduralKitCacheStale));
}

TEST_F(GraphicsProceduralMaterial, TimeInputFollowsTheClockAtTheUpdateRate)
{
    ProceduralMaterial* material = NoiseMaterial(MakeArchive(TimeNoisePackage()));
    // Points into the input list, so it stays valid only while no input is added or removed.
    const float* time = material->FindInput("$time")->value.scalar;
    const struct
    {
        // The default rate is 42 and the steps fit an interval of 42 ms: 10.04 comes 0.04 s after
        // the last update and is skipped, 10.05 comes 0.05 s after it and is taken. A clock that
        // has gone back, here to 9.0, is followed at once.
        float now;
        float expected;
    } steps[] = {{10.0f, 10.0f}, {10.04f, 10.0f}, {10.05f, 10.05f}, {9.0f, 9.0f}, {9.0f, 9.0f}};
    for (const auto& step : steps)
    {
        material->UpdateAnimation(step.now);
        EXPECT_EQ(step.expected, *time) << step.now;
        EXPECT_EQ(step.expected, material->GetLastAnimationTime()) << step.now;
    }
    // Each update asks for a computation: the unlinked material waits for its link.
    EXPECT_EQ(1u, m_System->GetCounts().linkQueue);

    // Rate 0 stops the animation, however far the clock moves.
    material->SetAnimationUpdateRate(0);
    material->UpdateAnimation(50.0f);
    EXPECT_EQ(9.0f, *time);
}

TEST_F(GraphicsProceduralMaterial, ComputesTheReferenceNoiseAndSkipsAnUnchangedComputation)
{
    ProceduralMaterial* material = NoiseMaterial(MakeArchive(TimeNoisePackage()));
    m_System->QueueComputation(material);
    Compute();
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(NoiseBytes(16, 4, 7), m_Device.uploads[0].bytes);
    // A finished computation clears both marks; that is what lets the next job see that nothing is
    // due.
    for (const ProceduralKitInput& input : material->GetInputs())
        EXPECT_EQ(0u, input.flags & (kProceduralKitInputModified | kProceduralKitInputReapply)) << input.name;

    // Nothing changed and nothing new: the job is dropped.
    m_System->QueueComputation(material);
    // Update is left out so that the count still shows what this step computed.
    m_System->ProcessNextJob();
    EXPECT_EQ(0u, m_System->GetCounts().computed);

    // A readable material computes every output each time.
    material->SetFlag(kProceduralKitReadable);
    m_System->QueueComputation(material);
    m_System->ProcessNextJob();
    EXPECT_EQ(1u, m_System->GetCounts().computed);
    // Takes the second result over as upload 1, which is why the next one is looked up at index 2.
    m_System->Update(false);

    // A changed input reaches the kit only for the outputs it alters.
    material->ClearFlag(kProceduralKitReadable);
    material->QueueInputVector("$time", 3.5f, 0, 0, 0);
    m_System->QueueComputation(material);
    Compute();
    ASSERT_EQ(3u, m_Device.uploads.size());
    EXPECT_EQ(NoiseBytes(16, 4, 7, 3.5f), m_Device.uploads[2].bytes);
    // Input 2 is the frequency. With no output listed as altered, its new value leaves nothing to
    // compute.
    material->GetInputs()[2].alteredTexturesUID.clear();
    material->QueueInputVector("frequency", 9, 0, 0, 0);
    m_System->QueueComputation(material);
    m_System->ProcessNextJob();
    EXPECT_EQ(0u, m_System->GetCounts().computed);
}

TEST_F(GraphicsProceduralMaterial, SettingAFixedSeedRelinksTheMaterialThroughTheLinkQueue)
{
    ProceduralMaterial* material = NoiseMaterial(MakeArchive(TimeNoisePackage()));
    // The flag treats size and seed as constants of the linked graph, so a new seed calls for a
    // new link.
    material->SetFlag(kProceduralKitFixedSizeAndSeed);
    m_System->QueueComputation(material);
    Compute();
    ProceduralKitHandleRecord* first = material->GetHandleRecord();
    ASSERT_NE(nullptr, first);

    // The same value still turns the seed into an ordinary input.
    ProceduralKitValue seed;
    seed.scalar[0] = 7;
    material->SetInputValue("$randomseed", seed);
    EXPECT_FALSE(material->HasFlag(kProceduralKitFixedSizeAndSeed));
    EXPECT_EQ(1u, m_System->GetCounts().linkQueue);
    // The old handle stays on the material until the queued relink has been processed.
    EXPECT_EQ(first, material->GetHandleRecord());

    seed.scalar[0] = 12;
    material->SetInputValue("$randomseed", seed);
    // No computation is queued by hand: working off the link entry also produces the new picture.
    Compute();
    EXPECT_EQ(0u, m_System->GetCounts().linkQueue);
    ASSERT_NE(nullptr, material->GetHandleRecord());
    ASSERT_EQ(2u, m_Device.uploads.size());
    EXPECT_EQ(NoiseBytes(16, 4, 12), m_Device.uploads[1].bytes);
}

// A package whose output is its image input at 2x2.
PackageWriter ImagePackage()
{
    PackageWriter writer;
    auto& g = writer.AddGraph("image");
    // 1 and 1 stand for 2 x 2 pixels, the size of the picture given to it.
    g.AddInput(1, kProceduralKitInputInteger2, "$outputsize", 1, 1);
    int image = g.AddInput(2, kProceduralKitInputImage, "picture");
    g.AddOutput(10, g.AddNode(kProceduralKitNodeImageInput, image));
    return writer;
}

TEST_F(GraphicsProceduralMaterial, ImageInputsReachTheKitFlippedBlackWhenAbsentAndRedWhenUnreadable)
{
    ProceduralMaterial* material = Make<ProceduralMaterial>();
    material->SetPackage(MakeArchive(ImagePackage()));
    material->SetPrototypeName("image");
    material->GetInputs().push_back(MakeInput("$outputsize", 8, 0, 1, {10}));
    ProceduralKitInput picture = MakeInput("picture", kProceduralKitInputImage, 1, 0, {10});
    picture.type = kProceduralKitInputKindTexture;
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    picture.value.texture = MakeTexture(2, 2, pixels);
    material->GetInputs().push_back(picture);
    AddOutput(material, 10);
    // Collects the image inputs into slots, one per picture; requests from the kit are answered
    // from these.
    material->ResolveReferences();
    ASSERT_FALSE(material->HasFlag(kProceduralKitBroken));
    ASSERT_EQ(1u, material->GetImageInputSlots().size());

    m_System->QueueComputation(material);
    Compute();
    ASSERT_EQ(1u, m_Device.uploads.size());
    // Rows reversed; the output's alpha is its red channel (grayscale alpha source).
    const std::vector<uint8_t> flipped = {9, 10, 11, 9, 13, 14, 15, 13, 1, 2, 3, 1, 5, 6, 7, 5};
    // The second source row comes first: pixel 9, 10, 11, 12 arrives as 9, 10, 11, 9 because red
    // replaces its alpha.
    EXPECT_EQ(flipped, m_Device.uploads[0].bytes);

    // A texture without pixels in memory: red, with both errors.
    Texture2D* empty = Make<Texture2D>();
    ProceduralKitValue value;
    value.texture = empty;
    material->SetInputValue("picture", value);
    m_System->QueueComputation(material);
    {
        // The errors are raised while the job runs, so the capture has to enclose Compute.
        ConsoleCapture console;
        Compute();
        EXPECT_NE(std::string::npos, console.Text().find("Incorrect ProceduralMaterial input")) << console.Text();
        EXPECT_NE(std::string::npos, console.Text().find("ProceduralMaterial: Unexpected error (Texture input is not "
                                                         "in RAM), try a reimport"))
            << console.Text();
    }
    ASSERT_EQ(2u, m_Device.uploads.size());
    for (size_t i = 0; i < 16; i += 4)
        EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}),
                  std::vector<uint8_t>(m_Device.uploads[1].bytes.begin() + (long)i,
                                       m_Device.uploads[1].bytes.begin() + (long)i + 4));

    // No texture at all: transparent black.
    material->SetInputValue("picture", ProceduralKitValue());
    m_System->QueueComputation(material);
    Compute();
    ASSERT_EQ(3u, m_Device.uploads.size());
    EXPECT_EQ(std::vector<uint8_t>(16, 0), m_Device.uploads[2].bytes);
}

TEST_F(GraphicsProceduralMaterial, ImageInputRequestsInEveryPixelFormat)
{
    ProceduralMaterial* material = Make<ProceduralMaterial>();
    material->SetName("Wall");
    // Index 3 differs from the list position, which is 1, so requests must be matched by index.
    ProceduralKitInput picture = MakeInput("picture", kProceduralKitInputImage, 3, 0);
    picture.value.texture = MakeTexture(1, 1, {30, 60, 90, 200});
    material->GetInputs().push_back(MakeInput("other", 0, 0, 0));
    material->GetInputs().push_back(picture);
    AddOutput(material, 10);
    // An archive without data is enough, since requests are made directly and no job runs.
    material->SetPackage(Make<ProceduralKitArchive>());
    material->ResolveReferences();
    ASSERT_EQ(1u, material->GetImageInputSlots().size());

    const struct
    {
        uint8_t format;
        // Eight bits widen to sixteen by a factor of 257, so 255 would give exactly 65535.
        // Luminance is the channel sum times 256 / 3: 180 gives 15360.
        std::vector<uint16_t> pixel16;
        std::vector<uint8_t> pixel8;
    } cases[] = {
        {kProceduralKitImageRGBA8, {}, {30, 60, 90, 200}},
        {kProceduralKitImageRGB8, {}, {30, 60, 90}},
        {kProceduralKitImageRGBA16, {30 * 257, 60 * 257, 90 * 257, 200 * 257}, {}},
        {kProceduralKitImageRGB16, {30 * 257, 60 * 257, 90 * 257}, {}},
        {kProceduralKitImageL16, {(30 + 60 + 90) * 256 / 3}, {}},
    };
    for (const auto& c : cases)
    {
        ProceduralKitTextureInput request{};
        request.requestedWidth = 2;
        request.requestedHeight = 1;
        request.requestedFormat = c.format;
        // The mipmap count and the reserved field have to come back unchanged in the record.
        request.requestedMipmaps = 5;
        request.kitReserved2[0] = 77;
        material->ApplyTextureInput(3, &request);
        const ProceduralKitTextureInput& record = *material->GetImageInputSlots()[0].record;
        ASSERT_NE(nullptr, record.buffer) << (int)c.format;
        EXPECT_EQ(2, record.width);
        EXPECT_EQ(1, record.height);
        EXPECT_EQ(c.format, record.pixelFormat);
        EXPECT_EQ(0, record.zero);
        EXPECT_EQ(5, record.mipmapCount);
        EXPECT_EQ(77, record.kitReserved2[0]);
        // Both pixels of the 2x1 request are the one texel.
        for (int x = 0; x < 2; ++x)
        {
            if (!c.pixel8.empty())
                EXPECT_EQ(0,
                          memcmp(c.pixel8.data(), (const uint8_t*)record.buffer + x * c.pixel8.size(), c.pixel8.size()))
                    << (int)c.format;
            else
                EXPECT_EQ(0, memcmp(c.pixel16.data(), (const uint16_t*)record.buffer + x * c.pixel16.size(),
                                    c.pixel16.size() * 2))
                    << (int)c.format;
        }
    }
    // A white texture gives full 16-bit luminance.
    ProceduralKitValue white;
    white.texture = MakeTexture(1, 1, {255, 255, 255, 255});
    material->GetInputs()[1].value = white;
    // The input was replaced without SetInputValue, so the slots have to be rebuilt from the list.
    material->ResolveReferences();
    ProceduralKitTextureInput request{};
    request.requestedWidth = request.requestedHeight = 1;
    request.requestedFormat = kProceduralKitImageL16;
    material->ApplyTextureInput(3, &request);
    // 765 x 256 / 3 = 65280, which is 0xFF00; this formula stops short of 0xFFFF.
    EXPECT_EQ(0xFF00, *(const uint16_t*)material->GetImageInputSlots()[0].record->buffer);

    // What cannot be served is refused with its message.
    {
        ConsoleCapture console;
        request.requestedFormat = 1;
        material->ApplyTextureInput(3, &request);
        EXPECT_NE(std::string::npos,
                  console.Text().find("Failed to push procedural kit texture input : unsupported format "
                                      "1 for input picture of material Wall"))
            << console.Text();
    }
    request.requestedFormat = kProceduralKitImageRGBA8;
    const struct
    {
        // In turn: an index no input has, a width one above the maximum, and an empty width.
        uint32_t index;
        int width;
    } refused[] = {{9, 1}, {3, kProceduralKitMaxImageInputSide + 1}, {3, 0}};
    for (const auto& r : refused)
    {
        ConsoleCapture console;
        request.requestedWidth = r.width;
        material->ApplyTextureInput(r.index, &request);
        EXPECT_NE(std::string::npos, console.Text().find("Failed to push procedural kit texture input")) << r.index;
        EXPECT_EQ(std::string::npos, console.Text().find("unsupported")) << r.index;
    }

    // The copies go once the system releases them; the next request rebuilds one.
    material->FreeHeldImageInputs();
    EXPECT_EQ(nullptr, material->GetImageInputSlots()[0].image);
    // The last refused case left a width of 0.
    request.requestedWidth = 1;
    material->ApplyTextureInput(3, &request);
    EXPECT_NE(nullptr, material->GetImageInputSlots()[0].image);
}

// The stored form: write, read back, the read fix-ups.
std::vector<uint8_t> WriteMaterial(ProceduralMaterial& material)
{
    return SerializeWriteWith(0, [&](StreamWriteTransfer& t) { material.VirtualTransferStreamWrite(t); });
}

bool ReadMaterial(ProceduralMaterial& material, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 64);
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    material.VirtualTransferStreamRead(transfer);
    transfer.GetCachedReader().End();
    // Truncated or refused data is recognised by this error state.
    return !transfer.GetCachedReader().HasError();
}

TEST_F(GraphicsProceduralMaterial, StoredFormRoundTripsWithItsReadFixUps)
{
    ProceduralMaterial* source = Make<ProceduralMaterial>();
    source->SetName("Brick");
    source->SetPrototypeName("noise");
    source->SetSize(256, 128);
    source->SetGenerateMipmaps(false);
    source->SetPackage(Make<ProceduralKitArchive>());
    AddOutput(source, 100);
    ProceduralKitInput input = MakeInput("frequency", 3, 4, 0.25f, {100, 7});
    input.label = "Frequency";
    input.group = "Noise";
    input.type = 7;
    input.componentLabels = {"x", "y"};
    input.minimum = -2;
    input.maximum = 9;
    input.step = 0.5f;
    input.internalIdentifier = 77;
    // Only the clamp bit comes back: reading drops the pending hint and adds the reapply bit.
    input.flags = kProceduralKitInputHintPending | kProceduralKitInputClamp;
    input.enumValues = {{3, "three"}, {5, "five"}};
    source->GetInputs().push_back(input);
    source->SetAnimationUpdateRate(17);
    Hash128 hash;
    hash.bytes[3] = 9;
    source->SetHash(hash);
    source->SetFlag(kProceduralKitAnimated | kProceduralKitCacheStale);
    source->SetLoadingBehavior(4);

    const std::vector<uint8_t> bytes = WriteMaterial(*source);
    // Written as it was, then cleared in memory.
    EXPECT_FALSE(source->HasFlag(kProceduralKitCacheStale));

    ProceduralMaterial* back = Make<ProceduralMaterial>();
    back->SetName("Other");
    ASSERT_TRUE(ReadMaterial(*back, bytes));
    EXPECT_EQ(256, back->GetWidth());
    EXPECT_EQ(128, back->GetHeight());
    EXPECT_FALSE(back->GetGenerateMipmaps());
    ASSERT_EQ(1u, back->GetTextureReferences().size());
    // The stale bit is dropped by every read.
    EXPECT_EQ((uint32_t)kProceduralKitAnimated, back->GetFlags());
    EXPECT_EQ(4, back->GetLoadingBehavior());
    EXPECT_EQ("noise", back->GetPrototypeName());
    EXPECT_EQ(17, back->GetAnimationUpdateRate());
    EXPECT_TRUE(hash == back->GetHash());
    ASSERT_EQ(1u, back->GetInputs().size());
    const ProceduralKitInput& read = back->GetInputs()[0];
    EXPECT_EQ("frequency", read.name);
    EXPECT_EQ("Frequency", read.label);
    EXPECT_EQ("Noise", read.group);
    EXPECT_EQ(7, read.type);
    EXPECT_EQ(0.25f, read.value.scalar[1]);
    EXPECT_EQ(3, read.internalType);
    EXPECT_EQ(4u, read.internalIndex);
    EXPECT_EQ(77u, read.internalIdentifier);
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), read.componentLabels);
    EXPECT_EQ(-2.0f, read.minimum);
    EXPECT_EQ(9.0f, read.maximum);
    EXPECT_EQ(0.5f, read.step);
    EXPECT_EQ(kProceduralKitInputClamp | kProceduralKitInputReapply, read.flags);
    EXPECT_EQ((std::set<uint32_t>{7, 100}), read.alteredTexturesUID);
    ASSERT_EQ(2u, read.enumValues.size());
    EXPECT_EQ(5, read.enumValues[1].value);
    EXPECT_EQ("five", read.enumValues[1].text);

    // An empty prototype name reads back as the material's own name (the
    // stored one, read first).
    source->SetPrototypeName("");
    source->SetName("Slate");
    std::vector<uint8_t> unnamed = WriteMaterial(*source);
    ASSERT_TRUE(ReadMaterial(*back, unnamed));
    EXPECT_EQ("Slate", back->GetPrototypeName());

    // Damaged data: every truncation is reported and crashes nothing.
    for (size_t size = 0; size < bytes.size(); size += 7)
    {
        // A fresh material each time, so leftovers of an earlier read cannot mislead; untouched,
        // it has a width of 9.
        ProceduralMaterial* damaged = Make<ProceduralMaterial>();
        EXPECT_FALSE(ReadMaterial(*damaged, std::vector<uint8_t>(bytes.begin(), bytes.begin() + (long)size))) << size;
        // Nothing of the damaged data is kept.
        EXPECT_EQ(9, damaged->GetWidth()) << size;
        EXPECT_TRUE(damaged->GetInputs().empty()) << size;
        EXPECT_TRUE(damaged->GetTextureReferences().empty()) << size;
    }
    // A huge input count is refused, not allocated. An empty material ends
    // with the input count, an empty prototype name, the rate and the hash.
    std::vector<uint8_t> hostile = WriteMaterial(*Make<ProceduralMaterial>());
    const uint32_t count = 0x7FFFFFFF;
    // Counted from the end: 4 bytes of count, 4 of string length, 4 of rate and 16 of hash put the
    // count 28 bytes before the end.
    memcpy(&hostile[hostile.size() - (4 + 4 + 4 + 16)], &count, 4);
    EXPECT_FALSE(ReadMaterial(*Make<ProceduralMaterial>(), hostile));
}

// Data of an older version: one size for both sides, the loading behaviour
// in the flags, no mipmap setting.
struct OldProceduralMaterial
{
    std::string name;
    int32_t maximumSize = 8;
    // The low bits hold loading behaviour 1, next to a stale bit that reading has to drop.
    uint32_t flags = 1 | kProceduralKitCacheStale;
    std::string prototype;

    template <class T>
    void Transfer(T& t)
    {
        // The version goes into the type tree and tells the reader to convert the old fields.
        t.SetVersion(2);
        t.Transfer(name, "m_Name");
        // A string may end at an odd offset, so padding follows before the next number.
        t.Align();
        t.Transfer(maximumSize, "m_MaximumSize");
        t.Transfer(flags, "m_Flags");
        t.Transfer(prototype, "m_PrototypeName");
        t.Align();
    }
};

TEST_F(GraphicsProceduralMaterial, SafeReadOfOldDataTakesTheMaximumSizeAndTheFlagsBehaviour)
{
    OldProceduralMaterial old;
    old.name = "Old";
    TypeTree tree;
    // Tree and bytes come from the same Transfer method, so the tree describes exactly what lies
    // in the data.
    TypeTreeTransfer generate(tree, 0, &old, int32_t(sizeof(old)));
    generate.BeginTransfer("Base", "ProceduralMaterial", &old, 0);
    old.Transfer(generate);
    generate.EndTransfer();
    const std::vector<uint8_t> bytes = SerializeWrite(old);

    ProceduralMaterial* material = Make<ProceduralMaterial>();
    // Both settings start away from the expected results, so the read itself must have changed
    // them.
    material->SetGenerateMipmaps(false);
    material->SetLoadingBehavior(3);
    SerializeTestBytes source(bytes, 64);
    // The safe read finds fields by the stored tree rather than by position, which lets it cope
    // with the older layout.
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    material->VirtualTransferSafeRead(transfer);
    EXPECT_FALSE(transfer.GetCachedReader().HasError());
    EXPECT_EQ(8, material->GetWidth());
    EXPECT_EQ(8, material->GetHeight());
    EXPECT_TRUE(material->GetGenerateMipmaps());
    EXPECT_EQ(1, material->GetLoadingBehavior());
    // The behaviour moved out to its own field and the stale bit was dropped, which leaves
    // nothing.
    EXPECT_EQ(0u, material->GetFlags());
    EXPECT_EQ("Old", material->GetPrototypeName());
    // Fields the old data lacks keep their values.
    EXPECT_EQ(42, material->GetAnimationUpdateRate());

    // The current layout's type tree names the stored fields.
    TypeTree current;
    TypeTreeTransfer now(current, 0, material, int32_t(sizeof(ProceduralMaterial)));
    material->VirtualTransferTypeTree(now);
    const struct
    {
        const char* path;
        const char* type;
    } nodes[] = {
        {"m_Width", "int"},
        {"m_Textures", "vector"},
        {"m_Flags", "unsigned int"},
        {"m_ProceduralKitPackage", "PPtr<ProceduralKitArchive>"},
        {"m_Inputs.Array.data.alteredTexturesUID", "set"},
        {"m_Inputs.Array.data.value.texture", "PPtr<Texture2D>"},
        {"m_Inputs.Array.data.enumValues.Array.data.text", "string"},
        {"m_Hash", "Hash128"},
    };
    for (const auto& node : nodes)
    {
        // In a path, Array.data stands for the element of a container.
        TypeTreeIterator it = current.Root().FindByPath(node.path);
        ASSERT_FALSE(it.IsNull()) << node.path;
        EXPECT_STREQ(node.type, it.GetTypeName()) << node.path;
    }
}

TEST_F(GraphicsProceduralMaterial, AfterLoadMarksMaterialsWithoutOutputsOrPackageBroken)
{
    ProceduralMaterial* empty = Make<ProceduralMaterial>();
    // Without outputs there is nothing to compute, so the material is not queued for linking
    // either.
    empty->OnAfterLoad(0);
    EXPECT_TRUE(empty->HasFlag(kProceduralKitBroken));
    EXPECT_EQ(0u, m_System->GetCounts().linkQueue);

    ProceduralMaterial* noPackage = Make<ProceduralMaterial>();
    AddOutput(noPackage, 1);
    noPackage->OnAfterLoad(0);
    EXPECT_TRUE(noPackage->HasFlag(kProceduralKitBroken));

    // Baked outputs need no package.
    ProceduralMaterial* baked = Make<ProceduralMaterial>();
    ProceduralTexture* output = AddOutput(baked, 1);
    ProceduralKitInput picture = MakeInput("picture", kProceduralKitInputImage, 0, 0);
    // An instance id that belongs to no object.
    picture.value.texture = PPtr<Texture2D>(-424242);
    baked->GetInputs().push_back(picture);
    // Behaviour 3 is the baked one, so the absent package does not break the material.
    baked->SetLoadingBehavior(3);
    baked->OnAfterLoad(0);
    EXPECT_FALSE(baked->HasFlag(kProceduralKitBroken));
    EXPECT_EQ(baked, output->GetMaterial());
    ASSERT_EQ(1u, baked->GetImageInputSlots().size());
    // A texture that cannot be resolved becomes none.
    EXPECT_EQ(0, baked->GetInputs()[0].value.texture.GetInstanceID());
}

TEST_F(GraphicsProceduralMaterial, CloneSharesOutputsUntilItsFirstRebuild)
{
    ProceduralKitArchive* archive = MakeArchive(TimeNoisePackage());
    ProceduralMaterial* source = NoiseMaterial(archive);
    // Flag, mipmap setting and hash are set on the source because the clone must differ in them;
    // size, behaviour and package are carried over.
    source->SetFlag(kProceduralKitFixedSizeAndSeed);
    source->SetGenerateMipmaps(false);
    source->SetSize(64, 32);
    source->SetLoadingBehavior(4);
    Hash128 hash;
    hash.bytes[0] = 1;
    source->SetHash(hash);
    ProceduralMaterial* clone = source->Clone();
    ASSERT_NE(nullptr, clone);
    // Destroyed by hand at the end of the test, so m_Made must not do it as well.
    m_Made->Forget(clone);
    EXPECT_FALSE(clone->HasFlag(kProceduralKitFixedSizeAndSeed));
    EXPECT_TRUE(clone->HasFlag(kProceduralKitArchiveLinkedData));
    EXPECT_TRUE(clone->HasFlag(kProceduralKitOutputsShared));
    EXPECT_FALSE(clone->HasFlag(kProceduralKitBroken));
    EXPECT_TRUE(clone->GetGenerateMipmaps());
    EXPECT_EQ(64, clone->GetWidth());
    EXPECT_EQ(4, clone->GetLoadingBehavior());
    EXPECT_EQ(archive, clone->GetPackage());
    EXPECT_EQ(source->GetTextures(), clone->GetTextures());
    // A caching clone names a cache entry of its own.
    EXPECT_FALSE(clone->GetHash() == source->GetHash());
    EXPECT_FALSE(clone->GetHash() == Hash128());

    // Up to here both list the same texture object. The rebuild gives the clone one of its own,
    // marks every input for reapplying and queues the clone for linking.
    clone->RebuildTextures();
    EXPECT_FALSE(clone->HasFlag(kProceduralKitOutputsShared));
    ASSERT_EQ(1u, clone->GetTextures().size());
    // Kept in a variable because destroying the clone does not destroy its output; that is done
    // separately below.
    ProceduralTexture* own = clone->GetTextures()[0];
    ASSERT_NE(nullptr, own);
    EXPECT_NE(source->GetTextures()[0], own);
    EXPECT_EQ(clone, own->GetMaterial());
    for (const ProceduralKitInput& input : clone->GetInputs())
        EXPECT_NE(0u, input.flags & kProceduralKitInputReapply);
    EXPECT_EQ(1u, m_System->GetCounts().linkQueue);
    DestroySingleObject(clone);
    DestroySingleObject(own);
}

TEST_F(GraphicsProceduralMaterial, TheLastMaterialOfABatchReleasesTheSharedHandle)
{
    ProceduralKitArchive* archive = MakeArchive(TimeNoisePackage());
    ProceduralMaterial* first = NoiseMaterial(archive);
    // Same archive, graph and values, which lets both materials be linked as one batch with a
    // single handle record.
    ProceduralMaterial* second = NoiseMaterial(archive);
    m_System->QueueComputation(first);
    m_System->QueueComputation(second);
    Compute();
    Compute();
    ProceduralKitHandleRecord* record = first->GetHandleRecord();
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(record, second->GetHandleRecord());
    EXPECT_EQ(2, record->refCount);
    m_Made->Forget(first);
    DestroySingleObject(first);
    // The record may still be read here because the second material holds it.
    EXPECT_EQ(1, record->refCount);
    // The survivor still computes through the handle.
    second->QueueInputVector("$time", 2, 0, 0, 0);
    m_System->QueueComputation(second);
    const size_t before = m_Device.uploads.size();
    Compute();
    ASSERT_EQ(before + 1, m_Device.uploads.size());
    EXPECT_EQ(NoiseBytes(16, 4, 7, 2), m_Device.uploads.back().bytes);
    second->ReleaseKitHandle();
    EXPECT_EQ(nullptr, second->GetHandleRecord());
}

TEST_F(GraphicsProceduralMaterial, ReloadAllRegeneratesOnlyMaterialsWithComputedOutputs)
{
    // Reloading waits for the load batch: it takes a worker.
    DestroyProceduralKitSystem();
    // True starts a worker. The pointer has to be fetched again, as the fixture's system is gone.
    CreateProceduralKitSystem(true);
    m_System = GetProceduralKitSystem();
    ProceduralMaterial* computed = NoiseMaterial(MakeArchive(TimeNoisePackage()));
    m_System->QueueComputation(computed);
    // Returns once the queued material has been linked and computed, so the state below can be
    // checked without a race.
    m_System->WaitForLoadBatch();
    ASSERT_EQ(kProceduralContentComputed, computed->GetTextures()[0]->GetContentState());
    // Never computed: its output has no content to reload.
    NoiseMaterial(MakeArchive(TimeNoisePackage()));

    ProceduralMaterial::ReloadAll(true, true);
    // The computed outputs were unloaded and computed again.
    EXPECT_EQ(2u, m_Device.uploads.size());
    // One upload from the first computation and one from the reload; unchanged inputs must give
    // the same pixels.
    EXPECT_EQ(m_Device.uploads[0].bytes, m_Device.uploads[1].bytes);
    EXPECT_EQ(kProceduralContentComputed, computed->GetTextures()[0]->GetContentState());
    // The material that was never computed has not been put in the link queue.
    EXPECT_EQ(0u, m_System->GetCounts().linkQueue);
}

TEST_F(GraphicsProceduralMaterial, OutputFormatsFollowTheFormatSetting)
{
    // The index is the setting: 0 and 2 choose PVRTC with and without alpha, 1 and 3 uncompressed
    // RGBA.
    const int expected[] = {kTexFormatPVRTC_RGBA4, kTexFormatRGBA32, kTexFormatPVRTC_RGB4, kTexFormatRGBA32, 4};
    for (int setting = 0; setting < 5; ++setting)
        EXPECT_EQ(expected[setting], GetProceduralKitOutputTextureFormat(setting)) << setting;
}

// The worker computes while the main thread changes inputs, clones and
// destroys materials: nothing may race, leak or outlive its material.
TEST_F(GraphicsProceduralMaterial, InputsClonesAndRemovalWhileTheWorkerRuns)
{
    DestroyProceduralKitSystem();
    CreateProceduralKitSystem(true);
    m_System = GetProceduralKitSystem();
    ProceduralKitArchive* archive = MakeArchive(TimeNoisePackage());
    // A clone's outputs are its own, made by its first rebuild.
    auto destroy = [&](ProceduralMaterial* material)
    {
        // Flag and outputs are read first, as the material is gone when the textures are
        // destroyed.
        const bool clone = material->HasFlag(kProceduralKitArchiveLinkedData);
        std::vector<ProceduralTexture*> outputs = material->GetTextures();
        m_Made->Forget(material);
        DestroySingleObject(material);
        for (ProceduralTexture* texture : outputs)
        {
            // Outputs made through AddOutput belong to m_Made, which destroys them in TearDown.
            if (clone)
                DestroySingleObject(texture);
        }
    };
    std::vector<ProceduralMaterial*> materials;
    for (int i = 0; i < 4; ++i)
    {
        materials.push_back(NoiseMaterial(archive));
        m_System->QueueComputation(materials.back());
    }
    for (int round = 0; round < 20; ++round)
    {
        for (ProceduralMaterial* material : materials)
        {
            // Runs through 1 to 5, so the value differs from the one of the round before and each
            // rebuild has something new to compute.
            material->QueueInputVector("frequency", (float)(round % 5 + 1), 0, 0, 0);
            material->RebuildTextures();
        }
        // True in rounds 4, 9, 14 and 19; one material joins and one leaves, so the list stays at
        // four entries. The first material is kept as the source. The first three removals take
        // originals and the fourth takes the first clone, which covers both branches of destroy.
        if (round % 5 == 4)
        {
            ProceduralMaterial* clone = materials[0]->Clone();
            // Gives the clone its own outputs. Until then it shares those of its source, and
            // destroy would take them away from both.
            clone->RebuildTextures();
            materials.push_back(clone);
            destroy(materials[1]);
            materials.erase(materials.begin() + 1);
        }
        // Takes over finished results on the main thread while the worker carries on.
        m_System->Update(false);
    }
    // Lets outstanding work finish, so the broken flag is final when checked.
    m_System->WaitForLoadBatch();
    for (ProceduralMaterial* material : materials)
    {
        EXPECT_FALSE(material->HasFlag(kProceduralKitBroken));
        destroy(material);
    }
}
}  // namespace
