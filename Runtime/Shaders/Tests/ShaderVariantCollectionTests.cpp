/*
 * Checks that a ShaderVariantCollection survives storage, refuses damaged bytes and warms up the
 * right passes exactly once. Storage tests write a collection to bytes, compare or patch those
 * bytes word by word, and read them into a new collection. Warm-up tests register two fakes
 * through the module interface registry and swap in a recording device. The fakes log which pass
 * was applied with which keywords, the device logs the draws, and the tests compare these logs.
 * The keyword state, the matrices and the open frame are checked afterwards, because a warm-up has
 * to leave them as it found them.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ChannelVertexDeclaration.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
typedef ShaderVariantCollection::VariantInfo VariantInfo;

// The keyword text may come in any order: the set is written back sorted, so "ZED ALPHA" and
// "ALPHA ZED" give equal variants. An empty text stands for a variant without keywords.
VariantInfo Variant(const char* keywords, int passType)
{
    VariantInfo variant;
    ShaderKeywordSetFromString(keywords, variant.keywords);
    variant.passType = passType;
    return variant;
}

// Runtime shaders as plain descriptions: subshaders with their LOD and
// passes (light mode, kind).
struct FakePass
{
    int lightMode;
    int kind;
};
struct FakeSubShader
{
    int lod;
    std::vector<FakePass> passes;
};

// The map is keyed by shader address. Only HasRuntimeShader looks a shader up with count(); the
// other getters use operator[], which would add an empty entry for an unknown shader and make it
// look known afterwards. Subshader and pass indices are not checked, so callers must stay below
// the counts given here.
class FakeWarmupSource : public IShaderVariantWarmupSource
{
public:
    int GetGlobalMaximumLOD() override { return maximumLOD; }
    bool HasRuntimeShader(Shader& shader) override { return shaders.count(&shader) != 0; }
    int GetSubShaderCount(Shader& shader) override { return (int)shaders[&shader].size(); }
    int GetSubShaderLOD(Shader& shader, int sub) override { return shaders[&shader][(size_t)sub].lod; }
    int GetPassCount(Shader& shader, int sub) override { return (int)shaders[&shader][(size_t)sub].passes.size(); }
    int GetPassLightMode(Shader& shader, int sub, int pass) override
    {
        return shaders[&shader][(size_t)sub].passes[(size_t)pass].lightMode;
    }
    int GetPassKind(Shader& shader, int sub, int pass) override
    {
        return shaders[&shader][(size_t)sub].passes[(size_t)pass].kind;
    }
    const ChannelAssigns* ApplyPass(Shader& shader, int sub, int pass) override
    {
        // The keywords are read from the global state at the moment of the call, so each log line
        // shows what the warm-up had set for that pass. A line such as "Lit 3 1 [A B]" gives
        // shader name, subshader, pass and sorted keywords.
        std::string keywords;
        ShaderKeywordSet set;
        set.words[0] = GetShaderGlobalState().globalKeywords[0];
        set.words[1] = GetShaderGlobalState().globalKeywords[1];
        ShaderKeywordSetToString(set, keywords);
        applied.push_back(Format("%s %d %d [%s]", shader.NamedObject::GetName(), sub, pass, keywords.c_str()));
        return &bindings;
    }

    std::map<Shader*, std::vector<FakeSubShader>> shaders;
    int maximumLOD = 2147483647;
    std::vector<std::string> applied;
    ChannelAssigns bindings;
};

class FakeVertexFormats : public IChannelVertexFormats
{
public:
    MeshVertexFormat* GetVertexFormat(uint32_t mask) override
    {
        masks.push_back(mask);
        // The address of the log serves as a recognisable non-null token. It points to no real
        // vertex format, so tests may compare it but nothing may read through it.
        return reinterpret_cast<MeshVertexFormat*>(&masks);
    }
    VertexDeclaration* GetVertexDeclaration(MeshVertexFormat*, uint32_t wanted) override
    {
        wantedChannels.push_back(wanted);
        return reinterpret_cast<VertexDeclaration*>(&wantedChannels);
    }
    std::vector<uint32_t> masks;
    std::vector<uint32_t> wantedChannels;
};

class ShadersVariantCollection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        m_Source.bindings.channelMask = 0x5;
    }
    void TearDown() override { SetGfxDevice(nullptr); }
    Shader* MakeShader(const char* name)
    {
        Shader* shader = m_Made.Make<Shader>();
        shader->SetName(name);
        return shader;
    }
    size_t Draws() const { return m_Device.draws.size(); }

    RecordingGfxDevice m_Device{kGfxRendererOpenGLES30};
    FakeWarmupSource m_Source;
    FakeVertexFormats m_Formats;
    // The scopes come after the fakes they point to, and m_Made comes last. Members are destroyed
    // in reverse, so the made objects go first, then the registrations, then the fakes. TearDown
    // has already cleared the device by then.
    ScopedModuleInterface<IShaderVariantWarmupSource> m_SourceScope{&m_Source};
    ScopedModuleInterface<IChannelVertexFormats> m_FormatsScope{&m_Formats};
    MadeObjects m_Made;
};

TEST_F(ShadersVariantCollection, StoredFormRoundTripsAndKeepsTheFirstEntryOfAShader)
{
    ShaderVariantCollection* collection = m_Made.Make<ShaderVariantCollection>();
    collection->SetName("Set");
    // The pair is sorted by instance id, with a the lower. Filling b before a shows that the
    // stored order comes from the ids and not from the order of insertion.
    auto [a, b] = m_Made.MakeOrderedPair<Shader>();
    collection->GetShaders()[b].variants.assign({Variant("ZED ALPHA", 1), Variant("", 12)});
    collection->GetShaders()[a].variants.assign({Variant("ONE", 0)});
    const std::vector<uint8_t> bytes = WriteObjectBytes(*collection);

    // name, entry count, then per entry in instance-id order the reference,
    // the variant count and per variant the sorted keyword text and pass type.
    std::vector<uint8_t> expected;
    auto word = [&](int32_t v)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        expected.insert(expected.end(), p, p + 4);
    };
    // A string is its length, its bytes and zeros up to the next multiple of 4. "Set" takes 4 + 3
    // + 1 = 8 bytes. The padding is counted from the start of the whole buffer, which works
    // because everything before it is padded too.
    auto text = [&](const std::string& t)
    {
        word((int32_t)t.size());
        expected.insert(expected.end(), t.begin(), t.end());
        while (expected.size() % 4 != 0)
            expected.push_back(0);
    };
    text("Set");
    word(2);
    // A shader reference fills three words here, the instance id and two zeros, so 12 bytes. The
    // offsets patched below rely on that.
    word(a->GetInstanceID()), word(0), word(0), word(1), text("ONE"), word(0);
    word(b->GetInstanceID()), word(0), word(0), word(2), text("ALPHA ZED"), word(1), text(""), word(12);
    EXPECT_EQ(expected, bytes);

    ShaderVariantCollection* read = m_Made.Make<ShaderVariantCollection>();
    ReadObjectBytes<StreamReadTransfer>(*read, bytes);
    EXPECT_STREQ("Set", read->GetName());
    ASSERT_EQ(2u, read->GetShaders().size());
    EXPECT_TRUE(read->GetShaders().at(b).variants[0] == Variant("ALPHA ZED", 1));
    EXPECT_EQ(bytes, WriteObjectBytes(*read));

    ShaderVariantCollection* safe = m_Made.Make<ShaderVariantCollection>();
    // The same bytes also go through the read that matches fields by name with a type tree, and
    // must give the same collection.
    SafeReadObjectBytes(*safe, *collection, bytes);
    EXPECT_EQ(bytes, WriteObjectBytes(*safe));

    // The second entry names the first shader again: only the first stays.
    std::vector<uint8_t> repeated = bytes;
    // The offset of the second entry's reference: 12 for the name (8) and entry count (4), 12 for
    // the first reference, 4 for its variant count, 8 for "ONE" with its length and padding, 4 for
    // the pass type. That makes 40.
    const size_t secondEntry = 12 + 12 + 4 + 8 + 4;
    PutWord(repeated, secondEntry, a->GetInstanceID());
    ShaderVariantCollection* first = m_Made.Make<ShaderVariantCollection>();
    ReadObjectBytes<StreamReadTransfer>(*first, repeated);
    ASSERT_EQ(1u, first->GetShaders().size());
    EXPECT_EQ(1u, first->GetShaders().at(a).variants.size());
}

TEST_F(ShadersVariantCollection, DamagedDataIsRefusedAndTheCollectionKept)
{
    ShaderVariantCollection* source = m_Made.Make<ShaderVariantCollection>();
    source->SetName("Stored");
    source->GetShaders()[MakeShader("A")].variants.assign({Variant("ONE", 0), Variant("TWO", 1)});
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    std::vector<uint8_t> hugeVariants = bytes;
    // Offset 28 is the variant count: "Stored" takes 4 + 6 + 2 = 12 bytes, the entry count 4 and
    // the reference 12. The patched count claims 268435456 variants, far more than the remaining
    // bytes can hold.
    PutWord(hugeVariants, 12 + 4 + 12, 0x10000000);
    // Dropping two bytes cuts the last pass type in half, so the read fails only at the very end,
    // after the first variant has been read whole.
    const std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 2);
    const std::vector<uint8_t>* damagedCases[] = {&hugeVariants, &truncated};
    for (const std::vector<uint8_t>* damaged : damagedCases)
    {
        ShaderVariantCollection* collection = m_Made.Make<ShaderVariantCollection>();
        collection->SetName("Kept");
        Shader* kept = MakeShader("K");
        collection->GetShaders()[kept].variants.assign({Variant("", 3)});
        ConsoleCapture console;
        ReadObjectBytes<StreamReadTransfer>(*collection, *damaged);
        // The message names 'Stored', the name in the refused data, while the collection must
        // still be called 'Kept' afterwards. The name therefore has to be put back as well as the
        // shaders.
        EXPECT_NE(std::string::npos,
                  console.Text().find("The ShaderVariantCollection 'Stored' holds damaged data and was not loaded."))
            << console.Text();
        EXPECT_STREQ("Kept", collection->GetName());
        ASSERT_EQ(1u, collection->GetShaders().size());
        EXPECT_EQ(1u, collection->GetShaders().count(kept));
    }
}

TEST_F(ShadersVariantCollection, WarmUpDrawsEachWarmableVariantOnceWithTheRightPass)
{
    Shader* lit = MakeShader("Lit");
    Shader* grab = MakeShader("Grab");
    Shader* noRuntime = MakeShader("NoRuntime");
    Shader* gone = MakeShader("Gone");
    // Lit: a LOD 500 subshader that has everything, one without passes,
    // one lacking light mode 2 and one that has it.
    m_Source.shaders[lit] = {{500, {{1, 0}, {2, 0}}}, {100, {}}, {200, {{1, 0}, {4, 0}}}, {100, {{3, 0}, {2, 0}}}};
    // Grab's first pass has light mode 1 but kind 1, so the variant asking for light mode 1 is not
    // warmed. Its second pass, of kind 0, is.
    m_Source.shaders[grab] = {{100, {{1, 1}, {2, 0}}}};
    m_Source.shaders[gone] = {{100, {{1, 0}}}};
    // The limit of 300 rules out Lit's first subshader with LOD 500. Light mode 2 is then found in
    // subshader 3, pass 1, and light mode 1 in subshader 2, pass 0. Pass types 12, -1 and 7 match
    // no pass of Lit and draw nothing.
    m_Source.maximumLOD = 300;

    ShaderVariantCollection* collection = m_Made.Make<ShaderVariantCollection>();
    collection->GetShaders()[lit].variants.assign(
        {Variant("B A", 2), Variant("", 1), Variant("X", 12), Variant("Y", -1), Variant("", 7)});
    collection->GetShaders()[grab].variants.assign({Variant("", 1), Variant("G", 2)});
    collection->GetShaders()[noRuntime].variants.assign({Variant("", 1)});
    collection->GetShaders()[gone].variants.assign({Variant("", 1)});
    // The collection still refers to the destroyed shader, and the fake still lists its address.
    // No "Gone" line may show up in the log.
    m_Made.Destroy(gone);

    ShaderGlobalState& global = GetShaderGlobalState();
    // Recognisable values that the warm-up must put back after setting keywords of its own. The
    // matrices below get a different range each, so a mix-up between them would show as well.
    global.globalKeywords[0] = 0x1234;
    global.globalKeywords[1] = 0x5678;
    float world[16], view[16], projection[16];
    for (int i = 0; i < 16; ++i)
        world[i] = float(i), view[i] = float(i + 100), projection[i] = float(i + 200);
    m_Device.SetWorldMatrix(world);
    m_Device.SetViewMatrix(view);
    m_Device.SetProjectionMatrix(projection);

    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp());
    // Shaders in instance-id order, variants in list order.
    std::vector<std::string> expected = {"Lit 3 1 [A B]", "Lit 2 0 []"};
    // Grab was made after Lit, but the test does not assume that its id is higher. Its single line
    // goes before or after both Lit lines, whichever way the ids compare.
    expected.insert(grab->GetInstanceID() < lit->GetInstanceID() ? expected.begin() : expected.end(), "Grab 0 1 [G]");
    EXPECT_EQ(expected, m_Source.applied);
    ASSERT_EQ(3u, Draws());
    // Three vertices in a strip are one triangle. Its 180 bytes are 60 per vertex and all zero, so
    // the three vertices are identical.
    EXPECT_EQ(3u, m_Device.draws[0].ranges[0].vertexCount);
    EXPECT_EQ(kPrimitiveTriangleStrip, (int)m_Device.draws[0].ranges[0].topology);
    EXPECT_EQ(std::vector<uint8_t>(180, 0), m_Device.draws[0].vertices);
    EXPECT_EQ(reinterpret_cast<VertexDeclaration*>(&m_Formats.wantedChannels), m_Device.draws[0].vertexDecl);
    EXPECT_EQ(std::vector<uint32_t>{0x9f}, m_Formats.masks) << "the warm-up format is looked up once";
    // The channel mask 0x5 set in SetUp travels from ApplyPass's bindings to the declaration
    // lookup, once for each of the three draws.
    EXPECT_EQ((std::vector<uint32_t>{0x5, 0x5, 0x5}), m_Formats.wantedChannels);
    EXPECT_FALSE(m_Device.IsInsideFrame()) << "the warm-up ended the frame it began";

    EXPECT_EQ(0x1234u, global.globalKeywords[0]);
    EXPECT_EQ(0x5678u, global.globalKeywords[1]);
    EXPECT_EQ(0, std::memcmp(world, m_Device.GetWorldMatrix(), sizeof(world)));
    EXPECT_EQ(0, std::memcmp(view, m_Device.GetViewMatrix(), sizeof(view)));
    EXPECT_EQ(0, std::memcmp(projection, m_Device.GetProjectionMatrix(), sizeof(projection)));

    // Once only.
    collection->WarmUp();
    EXPECT_EQ(3u, Draws());
    EXPECT_EQ(3u, m_Source.applied.size());
}

TEST_F(ShadersVariantCollection, FrameBracketAndEarlyEnds)
{
    Shader* lit = MakeShader("Lit");
    // One subshader with one pass of light mode 0, under the fake's default LOD limit, which is
    // the highest int. Any variant with pass type 0 can be warmed.
    m_Source.shaders[lit] = {{100, {{0, 0}}}};

    // Empty: warmed up without a frame.
    ShaderVariantCollection* empty = m_Made.Make<ShaderVariantCollection>();
    m_Device.calls.clear();
    empty->WarmUp();
    EXPECT_TRUE(empty->IsWarmedUp());
    EXPECT_FALSE(m_Device.IsInsideFrame());
    EXPECT_EQ(0u, Draws());

    // Inside a frame: the frame stays open.
    ShaderVariantCollection* inside = m_Made.Make<ShaderVariantCollection>();
    inside->GetShaders()[lit].variants.assign({Variant("", 0)});
    // The warm-up may only end a frame it began itself; ending this one would close it under the
    // caller.
    m_Device.BeginFrame();
    inside->WarmUp();
    EXPECT_TRUE(m_Device.IsInsideFrame());
    EXPECT_EQ(1u, Draws());
    m_Device.EndFrame();

    // The null renderer gives no triangle: nothing is applied, yet the
    // collection counts as warmed up.
    RecordingGfxDevice nullDevice(kGfxRendererNull);
    SetGfxDevice(&nullDevice);
    ShaderVariantCollection* onNull = m_Made.Make<ShaderVariantCollection>();
    onNull->GetShaders()[lit].variants.assign({Variant("", 0)});
    onNull->WarmUp();
    EXPECT_TRUE(onNull->IsWarmedUp());
    EXPECT_TRUE(nullDevice.draws.empty());
    // The one entry is from the warm-up inside the frame above; the null renderer has added none.
    EXPECT_EQ(1u, m_Source.applied.size());
    EXPECT_FALSE(nullDevice.IsInsideFrame());
    // nullDevice lives only in this test body, so the fixture's device is put back before it goes
    // out of scope.
    SetGfxDevice(&m_Device);
}
}  // namespace
