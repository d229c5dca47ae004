#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Platform/ProceduralTextureKit/Tests/PackageWriter.h"

namespace
{
// What the engine callbacks saw, for the one test running.
struct Seen
{
    std::vector<unsigned> computed;
    int overBudget = 0;
    size_t allocations = 0;
    std::map<unsigned, ProceduralKitTextureInput> images;
    std::vector<ProceduralKitTextureInput> requests;
};
Seen* g_Seen = nullptr;

void* TestMalloc(size_t bytes, size_t alignment)
{
    ++g_Seen->allocations;
    return aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}
void TestFree(void* p)
{
    free(p);
}
void TestComputed(ProceduralKitHandle*, unsigned index)
{
    g_Seen->computed.push_back(index);
}
void TestOverBudget()
{
    ++g_Seen->overBudget;
}
void TestImage(ProceduralKitHandle*, unsigned index, ProceduralKitTextureInput* image)
{
    auto it = g_Seen->images.find(index);
    g_Seen->requests.push_back(*image);
    if (it != g_Seen->images.end())
        *image = it->second;
}

std::vector<std::pair<unsigned, std::pair<unsigned, unsigned>>> g_UIDChanges;
void RecordUIDChange(unsigned kind, unsigned oldUID, unsigned newUID)
{
    g_UIDChanges.push_back({kind, {oldUID, newUID}});
}

class ProceduralTextureKit : public ::testing::Test
{
protected:
    Seen seen;
    ProceduralKitLinkerContext* linkerContext = nullptr;
    ProceduralKitLinkerHandle* linker = nullptr;
    ProceduralKitContext* context = nullptr;
    ProceduralKitHandle* handle = nullptr;
    std::vector<uint8_t> linked;

    void SetUp() override
    {
        g_Seen = &seen;
        g_UIDChanges.clear();
        ASSERT_EQ(0u, proceduralKitLinkerContextInit(&linkerContext, 0x10001, 19));
        ASSERT_EQ(0u, proceduralKitLinkerContextSetCallback(linkerContext, 4, (void*)&RecordUIDChange));
        ASSERT_EQ(0u, proceduralKitLinkerHandleInit(&linker, linkerContext));
        ASSERT_EQ(0u, proceduralKitContextInit(&context, this, 0x10004, 0));
        proceduralKitContextSetCallback(context, 2, (void*)&TestComputed);
        proceduralKitContextSetCallback(context, 3, (void*)&TestOverBudget);
        proceduralKitContextSetCallback(context, 5, (void*)&TestMalloc);
        proceduralKitContextSetCallback(context, 6, (void*)&TestFree);
        proceduralKitContextSetCallback(context, 9, (void*)&TestImage);
    }
    void TearDown() override
    {
        if (handle)
            proceduralKitHandleRelease(handle);
        proceduralKitContextRelease(context);
        proceduralKitLinkerHandleRelease(linker);
        proceduralKitLinkerContextRelease(linkerContext);
        g_Seen = nullptr;
    }
    void Push(const PackageWriter& writer)
    {
        std::vector<uint8_t> bytes = writer.Write();
        ASSERT_EQ(0u, proceduralKitLinkerHandlePushAssemblyMemory(linker, bytes.data(), bytes.size()));
    }
    void LinkAndInit()
    {
        const void* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(0u, proceduralKitLinkerHandleLink(linker, &data, &size));
        linked.assign((const uint8_t*)data, (const uint8_t*)data + size);
        ASSERT_EQ(0u, proceduralKitHandleInit(&handle, context, linked.data(), 0, 0));
    }
    ProceduralKitTexture Compute(unsigned uid)
    {
        EXPECT_EQ(0u, proceduralKitHandlePushOutputs(handle, 2, &uid, 1, nullptr));
        EXPECT_EQ(0u, proceduralKitHandleStart(handle, 0));
        ProceduralKitTexture texture{};
        EXPECT_EQ(0u, proceduralKitHandleTakeOutputs(handle, 2, uid, 1, &texture));
        return texture;
    }
    int FindInput(const char* identifier)
    {
        for (unsigned i = 0; i < proceduralKitHandleGetInputCount(handle); ++i)
        {
            ProceduralKitInputDesc desc;
            proceduralKitHandleGetInputDesc(handle, i, &desc);
            if (strcmp(desc.identifier, identifier) == 0)
                return (int)i;
        }
        return -1;
    }
};

int Byte(float v)
{
    return (int)(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f);
}

TEST_F(ProceduralTextureKit, ComputedOutputsMatchTheReferenceEvaluator)
{
    Push(PackageWriter::NoiseAndGradient("noise", 4));
    LinkAndInit();
    float frequency = 6.0f;
    ASSERT_EQ(0u,
              proceduralKitHandlePushSetInput(handle, 0, FindInput("frequency"), kProceduralKitInputFloat, &frequency));
    int seed = 11;
    ASSERT_EQ(0u,
              proceduralKitHandlePushSetInput(handle, 0, FindInput("$randomseed"), kProceduralKitInputInteger, &seed));

    ProceduralKitTexture noise = Compute(100);
    ProceduralKitTexture blend = Compute(102);
    ASSERT_NE(nullptr, noise.buffer);
    EXPECT_EQ(16, noise.width);
    EXPECT_EQ(16, noise.height);
    EXPECT_EQ(1, noise.mipmapCount);
    EXPECT_EQ(2u, seen.allocations);
    EXPECT_EQ((std::vector<unsigned>{0, 2}), seen.computed);
    const uint8_t* n = (const uint8_t*)noise.buffer;
    const uint8_t* b = (const uint8_t*)blend.buffer;
    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            float v = ReferenceValueNoise(x, y, 16, 16, frequency, 11);
            const uint8_t* p = n + (y * 16 + x) * 4;
            ASSERT_EQ(Byte(v), p[0]) << x << "," << y;
            ASSERT_EQ(p[0], p[2]);
            ASSERT_EQ(255, p[3]);
            float t = (x + 0.5f) / 16;
            const uint8_t* q = b + (y * 16 + x) * 4;
            ASSERT_NEAR(Byte(v + ((1 - t) - v) * 0.5f), q[0], 1);
            ASSERT_NEAR(Byte(v + (t - v) * 0.5f), q[2], 1);
        }
    }
    free(noise.buffer);
    free(blend.buffer);
    // Taken once: the output is the caller's now.
    ProceduralKitTexture again{};
    EXPECT_NE(0u, proceduralKitHandleTakeOutputs(handle, 2, 100, 1, &again));
}

TEST_F(ProceduralTextureKit, SharedNodesAreEvaluatedOncePerOutput)
{
    // 64 blends, each of the one before taken twice: as a tree that is 2^64
    // evaluations of the gradient at the bottom.
    PackageWriter writer;
    PackageWriter::Graph& g = writer.AddGraph("chain");
    g.AddInput(1, kProceduralKitInputInteger2, "$outputsize", 4, 4);
    g.AddInput(2, kProceduralKitInputInteger, "$randomseed", 5);
    int gradient = g.AddNode(kProceduralKitNodeGradient, -1, -1, -1, {1, 0, 0, 1, 0, 0, 1, 1});
    int noise = g.AddNode(kProceduralKitNodeValueNoise, -1, -1, -1, {3, 0});
    int previous = gradient;
    for (int i = 0; i < 64; ++i)
        previous = g.AddNode(kProceduralKitNodeBlend, previous, previous, -1, {0.5f});
    // The noise is read again only at the end, long after its row was made.
    g.AddOutput(100, g.AddNode(kProceduralKitNodeBlend, previous, noise, -1, {0.25f}));
    Push(writer);
    LinkAndInit();
    ProceduralKitTexture texture = Compute(100);
    ASSERT_NE(nullptr, texture.buffer);
    const uint8_t* pixels = (const uint8_t*)texture.buffer;
    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            const float v = ReferenceValueNoise(x, y, 16, 16, 3, 5);
            const float t = (x + 0.5f) / 16;
            const uint8_t* p = pixels + (y * 16 + x) * 4;
            ASSERT_NEAR(Byte((1 - t) + (v - (1 - t)) * 0.25f), p[0], 1) << x << "," << y;
            ASSERT_NEAR(Byte(t + (v - t) * 0.25f), p[2], 1) << x << "," << y;
        }
    }
    free(texture.buffer);
}

TEST_F(ProceduralTextureKit, SecondCopyOfAPackageGetsFreshUIDsThroughTheCallback)
{
    Push(PackageWriter::NoiseAndGradient());
    EXPECT_TRUE(g_UIDChanges.empty());
    Push(PackageWriter::NoiseAndGradient());
    // Four inputs (kind 1) and three outputs (kind 0) renamed, each to a UID
    // no other copy uses.
    ASSERT_EQ(7u, g_UIDChanges.size());
    std::vector<std::pair<unsigned, unsigned>> inputs, outputs;
    for (auto& change : g_UIDChanges)
        (change.first == 1 ? inputs : outputs).push_back(change.second);
    EXPECT_EQ((std::vector<std::pair<unsigned, unsigned>>{{1, 5}, {2, 6}, {3, 7}, {4, 8}}), inputs);
    EXPECT_EQ((std::vector<std::pair<unsigned, unsigned>>{{100, 103}, {101, 104}, {102, 105}}), outputs);
    LinkAndInit();
    EXPECT_EQ(6u, proceduralKitHandleGetOutputCount(handle));
    EXPECT_EQ(8u, proceduralKitHandleGetInputCount(handle));
}

TEST_F(ProceduralTextureKit, ShuffledOutputTakesChannelsAndRanges)
{
    Push(PackageWriter::NoiseAndGradient("noise", 3));
    // Red inverted from the gradient's red, green from the noise, blue the
    // gradient's blue passed through, alpha the noise's red.
    ProceduralKitChannelBlock block{{{101, 0, 1, 0}, {100, 1, 0, 1}, {101, 2, 0, 1}, {100, 0, 0, 1}}, 1};
    unsigned uid = 0;
    ASSERT_EQ(0u, proceduralKitLinkerHandleCreateShuffledOutput(linker, &uid, kProceduralKitOutputRGBA8, 0, 2, &block));
    EXPECT_EQ(103u, uid);
    ASSERT_EQ(0u, proceduralKitLinkerHandleSelectOutputs(linker, kProceduralKitSelectNone, 0));
    ASSERT_EQ(0u, proceduralKitLinkerHandleSelectOutputs(linker, kProceduralKitSelectOne, uid));
    LinkAndInit();
    ASSERT_EQ(1u, proceduralKitHandleGetOutputCount(handle));
    ProceduralKitTexture out = Compute(uid);
    ASSERT_NE(nullptr, out.buffer);
    const uint8_t* p = (const uint8_t*)out.buffer;
    for (int x = 0; x < 8; ++x)
    {
        float t = (x + 0.5f) / 8;
        float v = ReferenceValueNoise(x, 0, 8, 8, 4, 7);
        EXPECT_NEAR(Byte(t), p[x * 4 + 0], 1);
        EXPECT_EQ(Byte(v), p[x * 4 + 1]);
        EXPECT_NEAR(Byte(t), p[x * 4 + 2], 1);
        EXPECT_EQ(Byte(v), p[x * 4 + 3]);
    }
    free(out.buffer);

    // Without the flag the ranges do not apply.
    block.useRanges = 0;
    EXPECT_EQ(0u, proceduralKitLinkerHandleCreateShuffledOutput(linker, &uid, kProceduralKitOutputRGBA8, 0, 2, &block));
    block.channels[2].sourceOutputUID = 999;
    EXPECT_NE(0u, proceduralKitLinkerHandleCreateShuffledOutput(linker, &uid, kProceduralKitOutputRGBA8, 0, 2, &block));
}

TEST_F(ProceduralTextureKit, ConstantInputsAreFixedAndHidden)
{
    Push(PackageWriter::NoiseAndGradient("noise", 4));
    int size[4] = {5, 3, 0, 0};
    ASSERT_EQ(0u, proceduralKitLinkerHandleSetInputConstant(linker, 1, size));
    EXPECT_NE(0u, proceduralKitLinkerHandleSetInputConstant(linker, 77, size));
    LinkAndInit();
    EXPECT_EQ(-1, FindInput("$outputsize"));
    EXPECT_EQ(3u, proceduralKitHandleGetInputCount(handle));
    ProceduralKitTexture out = Compute(101);
    EXPECT_EQ(32, out.width);
    EXPECT_EQ(8, out.height);
    free(out.buffer);
}

TEST_F(ProceduralTextureKit, MipChainsAndBlockOutputsHaveTheEngineLayout)
{
    PackageWriter writer = PackageWriter::NoiseAndGradient("noise", 4);
    Push(writer);
    ProceduralKitChannelBlock block{{{101, 0, 0, 1}, {101, 1, 0, 1}, {101, 2, 0, 1}, {101, 3, 0, 1}}, 0};
    unsigned rgba = 0, pvrtc = 0;
    ASSERT_EQ(0u,
              proceduralKitLinkerHandleCreateShuffledOutput(linker, &rgba, kProceduralKitOutputRGBA8, 1, 2, &block));
    ASSERT_EQ(0u,
              proceduralKitLinkerHandleCreateShuffledOutput(linker, &pvrtc, kProceduralKitOutputPVRTC4, 1, 2, &block));
    LinkAndInit();
    ProceduralKitTexture a = Compute(rgba);
    EXPECT_EQ(5, a.mipmapCount);
    // Level 1 is the 2x2 box average of level 0.
    const uint8_t* p = (const uint8_t*)a.buffer;
    EXPECT_EQ((p[0] + p[4] + p[64] + p[68] + 2) / 4, p[16 * 16 * 4]);
    ProceduralKitTexture b = Compute(pvrtc);
    EXPECT_EQ(kProceduralKitOutputPVRTC4, b.pixelFormat);
    EXPECT_EQ(5, b.mipmapCount);
    size_t total = 0;
    for (int level = 0; level < 5; ++level)
        total += proceduralKitOutputLevelBytes(16 >> level, 16 >> level, kProceduralKitOutputPVRTC4);
    EXPECT_EQ(128u + 32 * 4, total);
    free(a.buffer);
    free(b.buffer);
}

TEST_F(ProceduralTextureKit, OverBudgetAsksOncePerStart)
{
    Push(PackageWriter::NoiseAndGradient("noise", 4));
    LinkAndInit();
    struct Case
    {
        uint64_t budget;
        int asks;
    } cases[] = {{0, 0}, {1, 1}, {64u << 20, 0}};
    for (const Case& c : cases)
    {
        seen.overBudget = 0;
        ProceduralKitBudgetRecord record{};
        memcpy(record.bytes + 72, &c.budget, 8);
        ASSERT_EQ(0u, proceduralKitHandlePushMemoryBudget(handle, 0, &record, nullptr, 0));
        unsigned uids[] = {100, 101, 102};
        ASSERT_EQ(0u, proceduralKitHandlePushOutputs(handle, 2, uids, 3, nullptr));
        ASSERT_EQ(0u, proceduralKitHandleStart(handle, 0));
        EXPECT_EQ(c.asks, seen.overBudget) << c.budget;
        proceduralKitHandleFlush(handle);
    }
}

// A flush ends a computation: outputs still queued are not computed by the
// next start, and results not taken are freed.
TEST_F(ProceduralTextureKit, AFlushDropsQueuedOutputsAndUntakenResults)
{
    Push(PackageWriter::NoiseAndGradient("noise", 4));
    LinkAndInit();
    unsigned uid = 100;
    ASSERT_EQ(0u, proceduralKitHandlePushOutputs(handle, 2, &uid, 1, nullptr));
    EXPECT_EQ(0u, proceduralKitHandleFlush(handle));
    ASSERT_EQ(0u, proceduralKitHandleStart(handle, 0));
    EXPECT_TRUE(seen.computed.empty());

    ASSERT_EQ(0u, proceduralKitHandlePushOutputs(handle, 2, &uid, 1, nullptr));
    ASSERT_EQ(0u, proceduralKitHandleStart(handle, 0));
    EXPECT_EQ(seen.computed.size(), 1u);
    EXPECT_EQ(0u, proceduralKitHandleFlush(handle));
    ProceduralKitTexture texture{};
    EXPECT_EQ(proceduralKitHandleTakeOutputs(handle, 2, uid, 1, &texture), (unsigned)kProceduralKitErrorNotFound);
    EXPECT_EQ(proceduralKitHandleFlush(nullptr), (unsigned)kProceduralKitErrorInvalidArgument);
}

TEST_F(ProceduralTextureKit, ImageInputsInEachPixelFormat)
{
    PackageWriter writer;
    auto& g = writer.AddGraph("image");
    g.AddInput(1, kProceduralKitInputInteger2, "$outputsize", 1, 0);
    int image = g.AddInput(2, kProceduralKitInputImage, "picture");
    g.AddOutput(10, g.AddNode(kProceduralKitNodeImageInput, image));
    Push(writer);
    LinkAndInit();
    const uint8_t rgba[] = {10, 20, 30, 40, 50, 60, 70, 80};
    const uint8_t rgb[] = {10, 20, 30, 50, 60, 70};
    // 16-bit components, little-endian: the high byte is what counts.
    const uint8_t rgba16[] = {0, 10, 0, 20, 0, 30, 0, 40, 0xFF, 50, 0, 60, 0, 70, 0, 80};
    const uint8_t rgb16[] = {0, 10, 0, 20, 0, 30, 0, 50, 0, 60, 0, 70};
    const uint8_t gray16[] = {0xFF, 10, 0, 50};
    struct Case
    {
        const uint8_t* pixels;
        uint8_t format;
        uint8_t expected[8];
    } cases[] = {
        {rgba, kProceduralKitImageRGBA8, {10, 20, 30, 40, 50, 60, 70, 80}},
        {rgb, kProceduralKitImageRGB8, {10, 20, 30, 255, 50, 60, 70, 255}},
        {rgba16, kProceduralKitImageRGBA16, {10, 20, 30, 40, 50, 60, 70, 80}},
        {rgb16, kProceduralKitImageRGB16, {10, 20, 30, 255, 50, 60, 70, 255}},
        {gray16, kProceduralKitImageL16, {10, 10, 10, 255, 50, 50, 50, 255}},
        // A format the kit does not take reads as empty.
        {rgba, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        ProceduralKitTextureInput image{};
        image.buffer = c.pixels;
        image.width = 2;
        image.height = 1;
        image.pixelFormat = c.format;
        seen.images[1] = image;
        seen.requests.clear();
        ASSERT_EQ(0u, proceduralKitHandlePushSetInput(handle, 0, 1, kProceduralKitInputImage, nullptr));
        ProceduralKitTexture out = Compute(10);
        ASSERT_NE(nullptr, out.buffer);
        EXPECT_EQ(0, memcmp(c.expected, out.buffer, 8)) << (int)c.format;
        free(out.buffer);
        // The kit asks at its output size, in 8-bit RGBA.
        ASSERT_EQ(1u, seen.requests.size());
        EXPECT_EQ(2, seen.requests[0].requestedWidth);
        EXPECT_EQ(1, seen.requests[0].requestedHeight);
        EXPECT_EQ(kProceduralKitImageRGBA8, seen.requests[0].requestedFormat);
    }
    // An image larger than the kit takes is not read.
    seen.images[1].pixelFormat = kProceduralKitImageRGBA8;
    seen.images[1].width = kProceduralKitMaxImageInputSide + 1;
    ProceduralKitTexture out = Compute(10);
    EXPECT_EQ(0, ((const uint8_t*)out.buffer)[3]);
    free(out.buffer);
}

TEST_F(ProceduralTextureKit, InputPushesCheckIndexAndType)
{
    Push(PackageWriter::NoiseAndGradient());
    LinkAndInit();
    float value = 1;
    EXPECT_EQ(kProceduralKitErrorTypeMismatch,
              proceduralKitHandlePushSetInput(handle, 0, 0, kProceduralKitInputFloat, &value));
    EXPECT_EQ(kProceduralKitErrorIndexOutOfRange,
              proceduralKitHandlePushSetInput(handle, 0, 99, kProceduralKitInputFloat, &value));
    EXPECT_EQ(0u, proceduralKitHandlePushSetInput(handle, 0x800, FindInput("mix"), kProceduralKitInputFloat, nullptr));
    ProceduralKitInputDesc desc;
    EXPECT_NE(0u, proceduralKitHandleGetInputDesc(handle, 4, &desc));
    unsigned unknown = 5;
    EXPECT_NE(0u, proceduralKitHandlePushOutputs(handle, 2, &unknown, 1, nullptr));
}

// Damaged packages are refused whole; nothing reaches the handle.
TEST_F(ProceduralTextureKit, DamagedPackagesAreRefused)
{
    struct Case
    {
        const char* what;
        void (*damage)(PackageWriter&);
    } cases[] = {
        {"node refers forward", [](PackageWriter& w) { w.graphs[0].nodes[2].ref[0] = 2; }},
        {"input out of range", [](PackageWriter& w) { w.graphs[0].nodes[0].ref[0] = 9; }},
        {"scalar reads an image", [](PackageWriter& w) { w.graphs[0].inputs[2].type = kProceduralKitInputImage; }},
        {"duplicate input UID", [](PackageWriter& w) { w.graphs[0].inputs[1].uid = 1; }},
        {"zero output UID", [](PackageWriter& w) { w.graphs[0].outputs[0].uid = 0; }},
        {"output past the nodes", [](PackageWriter& w) { w.graphs[0].outputs[0].node = 3; }},
        {"unknown node kind", [](PackageWriter& w) { w.graphs[0].nodes[1].kind = 6; }},
        {"unknown input type", [](PackageWriter& w) { w.graphs[0].inputs[0].type = 7; }},
        {"no outputs", [](PackageWriter& w) { w.graphs[0].outputs.clear(); }},
        {"empty name", [](PackageWriter& w) { w.graphs[0].name.clear(); }},
        {"not finite", [](PackageWriter& w) { w.graphs[0].nodes[1].param[0] = NAN; }},
    };
    for (const Case& c : cases)
    {
        PackageWriter writer = PackageWriter::NoiseAndGradient();
        c.damage(writer);
        std::vector<uint8_t> bytes = writer.Write();
        EXPECT_EQ(kProceduralKitErrorInvalidPackage,
                  proceduralKitLinkerHandlePushAssemblyMemory(linker, bytes.data(), bytes.size()))
            << c.what;
    }
    std::vector<uint8_t> bytes = PackageWriter::NoiseAndGradient().Write();
    for (size_t length = 0; length < bytes.size(); ++length)
        ASSERT_NE(0u, proceduralKitLinkerHandlePushAssemblyMemory(linker, bytes.data(), length)) << length;
    bytes.push_back(0);
    EXPECT_NE(0u, proceduralKitLinkerHandlePushAssemblyMemory(linker, bytes.data(), bytes.size()));
    const void* data;
    size_t size;
    EXPECT_EQ(kProceduralKitErrorNothingSelected, proceduralKitLinkerHandleLink(linker, &data, &size));
}

TEST_F(ProceduralTextureKit, LinkedDataCarriesItsSizeAndIsChecked)
{
    Push(PackageWriter::NoiseAndGradient());
    LinkAndInit();
    EXPECT_EQ(linked.size(), proceduralKitLinkedDataSize(linked.data(), linked.size()));
    ProceduralKitHandle* other = nullptr;
    // A size that disagrees with the block's own, or a cut block, is refused.
    EXPECT_NE(0u, proceduralKitHandleInit(&other, context, linked.data(), linked.size() - 4, 0));
    std::vector<uint8_t> damaged = linked;
    uint32_t huge = 0x7fffffff;
    memcpy(damaged.data() + 4, &huge, 4);
    EXPECT_NE(0u, proceduralKitHandleInit(&other, context, damaged.data(), 0, 0));
    for (size_t i = 8; i < linked.size(); i += 3)
    {
        damaged = linked;
        damaged[i] ^= 0xA5;
        if (proceduralKitHandleInit(&other, context, damaged.data(), 0, 0) == 0)
            proceduralKitHandleRelease(other);
    }
}
}  // namespace
