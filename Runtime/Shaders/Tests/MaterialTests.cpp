/*
 * Checks Material without a real graphics context, on a CombinerProgramDevice: its stored form,
 * keywords, property values, hashes, passes and copies. The fixture parses one shader for the
 * tests, and their materials mostly start from it. A material holds values twice, in the saved
 * maps that are serialized and in a property sheet built for drawing, and many tests compare the
 * two after a setter, a rebuild or a copy. Objects must be destroyed before the device and the
 * shader system, which the order of the fixture's members and its TearDown see to.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderPassTestSupport.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

using Vantu::Material;

namespace
{
// The tests lean on details of this text: Geometry+1 yields queue 2001, [Gamma] makes _Gloss
// convert in a linear project while _Cut does not, ZWrite [_ZWrite] ties a property to the render
// state, and the second pass is a shadow caster. PROGRAMS is a mark that MaterialShaderText fills
// in.
const char kMaterialShader[] = R"(Shader "Tests/Material" {
Properties {
    _Color ("Color", Color) = (1, 1, 1, 1)
    [Gamma] _Gloss ("Gloss", Float) = 0.5
    _Cut ("Cut", Range (0, 1)) = 0.25
    _ZWrite ("ZWrite", Float) = 1
    _MainTex ("Base", 2D) = "white" {}
}
SubShader {
    Tags { "Queue" = "Geometry+1" "RenderType" = "Opaque" }
    Pass { Tags { "LightMode" = "ForwardBase" } ZWrite [_ZWrite] PROGRAMS }
    Pass { Name "CASTER" Tags { "LightMode" = "ShadowCaster" } PROGRAMS }
}
}
)";

// Both stages stand in the one "vp" entry, split by VERTEX and FRAGMENT; the "fp" entry holds just
// the language marker.
const char kPrograms[] = R"(Program "vp" {
        SubProgram "gles3 " { Bind "vertex" Vertex "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
out lowp vec4 _glesFragData;
void main() { _glesFragData = _Color; }
#endif
" }
    }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } })";

std::string MaterialShaderText()
{
    std::string text = kMaterialShader;
    // Searches from the start each time and ends because the inserted text does not itself contain
    // the mark. The 8 is the length of "PROGRAMS".
    for (size_t at; (at = text.find("PROGRAMS")) != std::string::npos;)
        text.replace(at, 8, kPrograms);
    return text;
}

// Answers one fixed colour space while installed through a ScopedModuleInterface: the tests use 1
// for a linear project and 0 for a gamma one.
class FixedColorSpace : public IActiveColorSpaceProvider
{
public:
    explicit FixedColorSpace(int space) : m_Space(space) {}
    int ProvideColorSpace() override { return m_Space; }

private:
    int m_Space;
};

// The same name gives the same id, which is how a test reaches the properties the shader text
// declares.
int32_t ID(const char* name)
{
    return FastPropertyName::Intern(name);
}

using MaterialDevice = ShaderPassTesting::CombinerProgramDevice;

// The device and the shader system for one test; the objects a test made go
// before it.
struct ScopedMaterialDevice
{
    // The member device is already constructed when this body runs, so its address can be handed
    // out. The global pointer does not own it; the destructor clears that pointer before the
    // device goes.
    ScopedMaterialDevice()
    {
        Shadrel::InitializeShaderSystem();
        SetGfxDevice(&device);
        GetShaderGlobalState().keywordWordCount = 2;
    }
    // The shader system's registries go too, so that tags and names these
    // tests registered do not change what later tests see.
    ~ScopedMaterialDevice()
    {
        Shader::ShutdownShaderSystem();
        SetGfxDevice(nullptr);
        DestroyShaderGlobalState();
    }
    MaterialDevice device;
};

class ShadersMaterial : public ::testing::Test
{
protected:
    // ASSERT here stops a test before its body if the shader text no longer parses, so that later
    // failures are not about a missing runtime shader.
    void SetUp() override
    {
        m_Shader = m_Made.Make<Shader>();
        ASSERT_TRUE(m_Shader->SetScriptTextAndApply(MaterialShaderText()));
        ASSERT_NE(nullptr, m_Shader->GetRuntimeShader());
    }
    Material* MakeMaterial(Shader* shader)
    {
        Material* material = m_Made.Make<Material>();
        material->SetShader(shader);
        return material;
    }
    Material* MakeMaterial() { return MakeMaterial(m_Shader); }
    // Materials the engine made for the test, destroyed with it.
    Material* Keep(Material* material)
    {
        m_Kept.push_back(material);
        return material;
    }
    // Runs before the members are destroyed, so the kept materials go while their shader and
    // device are still there.
    void TearDown() override
    {
        for (Material* material : m_Kept)
            if (material != nullptr)
                DestroySingleObject(material);
    }

    // Members are destroyed in reverse order: m_Made, with the shader and the materials, goes
    // before m_Device shuts the shader system down. Swapping the two would break that.
    ScopedMaterialDevice m_Device;
    MadeObjects m_Made;
    Shader* m_Shader = nullptr;
    std::vector<Material*> m_Kept;
};

// Looks the name up by scanning, because asking through GetOrCreate would register the very
// keyword whose absence is being tested. It relies on GetName giving a string for unused indexes
// too, as strcmp cannot take null.
bool IsRegisteredKeyword(const char* name)
{
    for (int index = 0; index < ShaderKeywordRegistry::kMaxKeywords; ++index)
        if (std::strcmp(ShaderKeywordRegistry::GetName(index), name) == 0)
            return true;
    return false;
}

// Writes one line per node, parents before children: a space per level, type, field name, then the
// version if it is not 1 and "flow" if flag bit 0x200000 is set. A level 1 node may read "
// VantuPropertySheet m_SavedProperties v2".
void DumpTree(TypeTreeIterator it, std::string& dump)
{
    for (; !it.IsNull(); it = it.NextSibling())
    {
        const TypeTreeNode& node = it.GetNode();
        dump += std::string(node.m_Level, ' ') + it.GetTypeName() + " " + it.GetFieldName();
        if (node.m_Version != 1)
            dump += " v" + std::to_string(node.m_Version);
        if ((node.m_MetaFlag & 0x200000) != 0)
            dump += " flow";
        dump += "\n";
        DumpTree(it.FirstChild(), dump);
    }
}

// ---- stored form ----

std::vector<uint8_t> Write(Material& material)
{
    return WriteObjectBytes(material);
}

TEST_F(ShadersMaterial, StoredFormRoundTripsByteForByteInIdOrder)
{
    Material* source = MakeMaterial();
    source->SetName("Bricks");
    // Given out of order on purpose for the check below: the stored string comes back sorted as
    // "_A_ON _B_ON".
    source->SetShaderKeywordsFromString("_B_ON _A_ON");
    source->SetLightmapFlags(2);
    source->SetCustomRenderQueue(2450);
    source->SetColor(ID("_Color"), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    source->SetFloat(ID("_Cut"), 0.75f);
    source->SetTextureScale(ID("_MainTex"), Vector2f(2.0f, 3.0f));
    source->SetTextureOffset(ID("_MainTex"), Vector2f(0.5f, 0.25f));
    const std::vector<uint8_t> bytes = Write(*source);

    Material* copy = m_Made.Make<Material>();
    ReadObjectBytes<StreamReadTransfer>(*copy, bytes);
    // The after-load step is called by hand here, before values such as _Cut are asked for.
    copy->OnAfterLoad(0);
    // Writing the copy again and comparing whole buffers covers every stored field, including
    // those without an expectation of their own.
    EXPECT_EQ(bytes, Write(*copy));
    EXPECT_STREQ("Bricks", copy->GetName());
    EXPECT_EQ(m_Shader, copy->GetShader());
    EXPECT_EQ("_A_ON _B_ON", copy->GetShaderKeywordsString());
    EXPECT_EQ(2450, copy->GetCustomRenderQueue());
    EXPECT_EQ(2u, copy->GetLightmapFlags());
    EXPECT_FLOAT_EQ(0.75f, copy->GetFloat(ID("_Cut")));
    EXPECT_FLOAT_EQ(0.3f, copy->GetColor(ID("_Color")).b);

    // The layout: name, shader reference, keywords, flags, queue, then the
    // texture map with one slot whose scale and offset follow its name.
    uint32_t word;
    // Offsets below are worked out from the stored strings: a length word, then the characters
    // padded to a multiple of 4. Changing the name or the keywords above moves everything after
    // them.
    std::memcpy(&word, &bytes[0], 4);
    ASSERT_EQ(6u, word);
    // The length word takes 4 bytes, "Bricks" 6 padded to 8, and the shader reference 12, so the
    // keyword length stands at byte 24.
    size_t at = 4 + 8 + 12;  // "Bricks" padded, then file id and path id
    std::memcpy(&word, &bytes[at], 4);
    ASSERT_EQ(11u, word);
    // Now at byte 40: flags here, the queue at 44 and the number of texture slots at 48.
    at += 4 + 12;  // "_A_ON _B_ON" padded
    std::memcpy(&word, &bytes[at], 4);
    EXPECT_EQ(2u, word);
    std::memcpy(&word, &bytes[at + 4], 4);
    EXPECT_EQ(2450u, word);
    std::memcpy(&word, &bytes[at + 8], 4);
    EXPECT_EQ(1u, word);  // one texture slot
    // Now at byte 52, where the first slot begins with the length of its name.
    at += 12;
    std::memcpy(&word, &bytes[at], 4);
    ASSERT_EQ(8u, word);
    EXPECT_EQ(0, std::memcmp(&bytes[at + 4], "_MainTex", 8));
    float slot[4];
    // Skips the name's length word and 8 characters, then the 12 bytes of the texture reference,
    // which puts scale and offset at byte 76.
    std::memcpy(slot, &bytes[at + 12 + 12], 16);
    EXPECT_EQ(2.0f, slot[0]);
    EXPECT_EQ(3.0f, slot[1]);
    EXPECT_EQ(0.5f, slot[2]);
    EXPECT_EQ(0.25f, slot[3]);
}

TEST_F(ShadersMaterial, OfTwoStoredNamesForOneIdTheFirstStays)
{
    Material* source = m_Made.Make<Material>();
    // The map is keyed by id and cannot hold one name twice, so the test stores two names of equal
    // length and makes them the same in the bytes afterwards.
    source->GetSavedProperties().floats[ID("_Dup1")] = 1.0f;
    source->GetSavedProperties().floats[ID("_Dup2")] = 2.0f;
    std::vector<uint8_t> bytes = Write(*source);
    std::vector<uint8_t>::iterator second = std::search(bytes.begin(), bytes.end(), "_Dup2", "_Dup2" + 5);
    ASSERT_NE(bytes.end(), second);
    // Turns the stored "_Dup2" into "_Dup1". The length stays 5, so the length word and the
    // padding remain right and only the name is a duplicate.
    second[4] = '1';
    Material* read = m_Made.Make<Material>();
    ReadObjectBytes<StreamReadTransfer>(*read, bytes);
    ASSERT_EQ(1u, read->GetSavedProperties().floats.size());
    // 1 is the value of the entry stored first; 2 would mean that the later one had replaced it.
    EXPECT_EQ(1.0f, read->GetSavedProperties().floats.at(ID("_Dup1")));
}

TEST_F(ShadersMaterial, DamagedDataIsRefusedAndLeavesTheMaterialAsItWas)
{
    Material* source = MakeMaterial();
    source->SetName("Source");
    const std::vector<uint8_t> bytes = Write(*source);
    Material* target = MakeMaterial();
    target->SetName("Target");
    target->SetCustomRenderQueue(1234);
    // Taken from the target in its own state, which differs from the source in name and queue, so
    // even a partly applied read would show in the comparison.
    const std::vector<uint8_t> before = Write(*target);
    // The cuts fall inside the first length word (3), inside the shader reference at bytes 12 to
    // 23 (20), halfway, and one byte before the end.
    for (size_t cut : {size_t(3), size_t(20), bytes.size() / 2, bytes.size() - 1})
    {
        // A new capture for each cut, so that a message from an earlier one cannot satisfy the
        // search.
        ConsoleCapture console;
        ReadObjectBytes<StreamReadTransfer>(*target, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        EXPECT_NE(std::string::npos, console.Text().find("holds damaged data and was not loaded.")) << cut;
        EXPECT_EQ(before, Write(*target)) << cut;
    }
    // A huge count is not believed either.
    std::vector<uint8_t> hostile = bytes;
    // "Source" has 6 letters like "Bricks", so byte 24 is again the length of the keyword string;
    // it now claims 2147483647 characters, far more than the buffer holds.
    PutWord(hostile, 4 + 8 + 12, 0x7fffffff);
    ConsoleCapture console;
    ReadObjectBytes<StreamReadTransfer>(*target, hostile);
    EXPECT_EQ(before, Write(*target));
}

// The stored form of an older version: no keywords or lightmap flags, and
// texture slots without an offset.
struct OldName
{
    std::string name;
    // The old types answer the type names of today's form, so that the tree built from them names
    // the same types while lacking some fields.
    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(name, "name");
        // A string may end off a 4-byte boundary; the next field starts on one only because of
        // this.
        transfer.Align();
    }
};
struct OldVector2
{
    float x, y;
    static const char* GetTypeString() { return "Vector2f"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};
struct OldTexEnv
{
    PPtr<Shader> texture;
    OldVector2 scale;
    static const char* GetTypeString() { return "VantuTexEnv"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(texture, "m_Texture");
        transfer.Transfer(scale, "m_Scale");
    }
};
struct OldSheet
{
    // Stored as lists of pairs, which is enough to write the bytes of a map without the real
    // property types. There is no colour map here, and the test depends on that.
    TransferTraits::StoredMap<std::pair<OldName, OldTexEnv>> texEnvs;
    TransferTraits::StoredMap<std::pair<OldName, float>> floats;
    static const char* GetTypeString() { return "VantuPropertySheet"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(texEnvs, "m_TexEnvs");
        transfer.Transfer(floats, "m_Floats");
    }
};
struct OldMaterial
{
    std::string name = "Old";
    PPtr<Shader> shader;
    int32_t queue = 3000;
    OldSheet saved;
    template <class T>
    void Transfer(T& transfer)
    {
        // The order of these calls is the order of both the tree and the bytes. Keywords and
        // lightmap flags are absent, so the reader has to step over their absence by name.
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(shader, "m_Shader");
        transfer.Transfer(queue, "m_CustomRenderQueue");
        transfer.Transfer(saved, "m_SavedProperties");
    }
};

TEST_F(ShadersMaterial, SafeReadOfAnOlderTypeTreeFillsWhatIsThere)
{
    OldMaterial old;
    old.shader = m_Shader;
    old.saved.texEnvs.push_back({OldName{"_MainTex"}, OldTexEnv{PPtr<Shader>(), OldVector2{4.0f, 5.0f}}});
    old.saved.floats.push_back({OldName{"_Cut"}, 0.5f});
    // The tree and the bytes come from the same Transfer method, once to describe the fields and
    // once to write them, so they agree with each other and not with today's layout.
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &old, sizeof(old));
    generate.BeginTransfer("Base", "Material", &old, 0);
    old.Transfer(generate);
    generate.EndTransfer();
    const std::vector<uint8_t> bytes = SerializeWriteWith(0, [&](StreamWriteTransfer& t) { old.Transfer(t); });

    Material* material = m_Made.Make<Material>();
    // Keywords and a colour are set beforehand because the old form stores neither: they show
    // whether the read leaves such fields alone or clears them.
    material->SetShaderKeywordsFromString("_KEEP_ME");
    material->GetSavedProperties().colors[ID("_Color")] = Vector4f(1, 2, 3, 4);
    SerializeTestBytes source(bytes, 16);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    material->VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();

    EXPECT_STREQ("Old", material->GetName());
    EXPECT_EQ(m_Shader, material->GetShader());
    EXPECT_EQ(3000, material->GetCustomRenderQueue());
    // Neither the test nor the old form sets the flags, so 5 is the material's own default.
    EXPECT_EQ(5u, material->GetLightmapFlags());
    EXPECT_EQ("_KEEP_ME", material->GetShaderKeywordsString());
    const Shadrel::VantuPropertySheet& saved = material->GetSavedProperties();
    ASSERT_EQ(1u, saved.texEnvs.size());
    const Shadrel::VantuTexEnv& slot = saved.texEnvs.at(ID("_MainTex"));
    EXPECT_EQ(4.0f, slot.scale[0]);
    EXPECT_EQ(5.0f, slot.scale[1]);
    // The slot is new to this material and the old form has no offset, so it stays at zero.
    EXPECT_EQ(0.0f, slot.offset[0]);
    EXPECT_EQ(0.0f, slot.offset[1]);
    EXPECT_EQ(0.5f, saved.floats.at(ID("_Cut")));
    // A map the older form lacks keeps what it held.
    EXPECT_EQ(1u, saved.colors.size());
}

TEST_F(ShadersMaterial, TypeTreeNamesTheFieldsInOrder)
{
    Material* material = MakeMaterial();
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, material, sizeof(Material));
    material->VirtualTransferTypeTree(generate);
    std::string dump;
    DumpTree(tree.Root(), dump);
    // Lines expected in this order, though others may stand between them. The leading spaces are
    // the node's level, and the last entry is the value type of the colour map.
    const char* const fields[] = {
        "Material Base v5\n",
        " PPtr<Shader> m_Shader\n",
        " string m_ShaderKeywords\n",
        " unsigned int m_LightmapFlags\n",
        " int m_CustomRenderQueue\n",
        " VantuPropertySheet m_SavedProperties v2\n",
        "    FastPropertyName first\n",
        "    VantuTexEnv second\n",
        "     PPtr<Texture> m_Texture\n",
        "     Vector2f m_Scale flow\n",
        "     Vector2f m_Offset flow\n",
        "  map m_Floats\n",
        "    ColorRGBA second flow\n",
    };
    // Searching on from the last match turns a set of substring checks into a check of their
    // order.
    size_t from = 0;
    for (const char* field : fields)
    {
        const size_t at = dump.find(field, from);
        ASSERT_NE(std::string::npos, at) << field << "\n" << dump;
        from = at;
    }
}

// ---- keywords ----

TEST_F(ShadersMaterial, KeywordsParseSortAndOnlyRealChangesDirtyTheHashes)
{
    Material* material = MakeMaterial();
    material->SetShaderKeywordsFromString("_MK_B  _MK_A");
    EXPECT_EQ("_MK_A _MK_B", material->GetShaderKeywordsString());
    EXPECT_TRUE(material->AreHashesDirty());
    const ShaderKeywordSet set = material->GetShaderKeywords();
    EXPECT_TRUE(set.IsEnabled(ShaderKeywordRegistry::GetOrCreate("_MK_A")));
    EXPECT_TRUE(set.IsEnabled(ShaderKeywordRegistry::GetOrCreate("_MK_B")));

    // Starts from clean hashes. The three calls that follow ask for the keywords already set, by
    // set, by name and by string, and none of them may mark the hashes dirty.
    material->UpdateHashes();
    material->SetShaderKeywords(set);
    material->EnableKeyword("_MK_A");
    material->SetShaderKeywordsFromString("_MK_A _MK_B");
    EXPECT_FALSE(material->AreHashesDirty());

    // Guards the next check: if the name were already registered, finding it afterwards would
    // prove nothing.
    ASSERT_FALSE(IsRegisteredKeyword("_MK_NEVER_SEEN"));
    // Disabling a keyword that is not set registers its name but leaves the material's keywords
    // and hashes alone.
    material->DisableKeyword("_MK_NEVER_SEEN");
    EXPECT_TRUE(IsRegisteredKeyword("_MK_NEVER_SEEN"));
    EXPECT_FALSE(material->AreHashesDirty());
    EXPECT_EQ("_MK_A _MK_B", material->GetShaderKeywordsString());

    material->DisableKeyword("_MK_A");
    EXPECT_EQ("_MK_B", material->GetShaderKeywordsString());
    EXPECT_TRUE(material->AreHashesDirty());
    material->EnableKeyword("_MK_C");
    EXPECT_EQ("_MK_B _MK_C", material->GetShaderKeywordsString());
}

// ---- properties and colour space ----

TEST_F(ShadersMaterial, SettersWriteTheSheetAndOnlyExistingSavedEntries)
{
    Material* material = MakeMaterial();
    const int32_t undeclared = ID("_NotDeclared");
    // An undeclared property reaches the sheet, where GetFloat and HasProperty find it, but gets
    // no saved entry and so would not be serialized.
    material->SetFloat(undeclared, 7.0f);
    EXPECT_EQ(0u, material->GetSavedProperties().floats.count(undeclared));
    EXPECT_EQ(7.0f, material->GetFloat(undeclared));
    EXPECT_TRUE(material->HasProperty(undeclared));

    material->SetFloat(ID("_Cut"), 0.5f);
    EXPECT_EQ(0.5f, material->GetSavedProperties().floats.at(ID("_Cut")));
    // Scale and offset count as four components in a row, so index 3 is the second part of the
    // offset.
    material->SetTextureScaleOffsetComponent(ID("_MainTex"), 3, 0.125f);
    EXPECT_EQ(0.125f, material->GetSavedProperties().texEnvs.at(ID("_MainTex")).offset[1]);
    material->SetColorComponent(ID("_Color"), 2, 0.5f);
    EXPECT_EQ(0.5f, material->GetSavedProperties().colors.at(ID("_Color")).z);

    // An id found nowhere reads as zero instead of failing.
    const ColorRGBAf none = material->GetColor(ID("_Absent"));
    EXPECT_EQ(0.0f, none.r + none.g + none.b + none.a);
    EXPECT_EQ(0.0f, material->GetFloat(ID("_Absent")));
    // The sheet has the shader's texture, but without a saved slot there is
    // nothing to answer.
    material->GetSavedProperties().texEnvs.erase(ID("_MainTex"));
    EXPECT_EQ(nullptr, material->GetTexture(ID("_MainTex")));
}

TEST_F(ShadersMaterial, GammaPropertiesConvertInALinearProject)
{
    FixedColorSpace linear(1);
    ScopedModuleInterface<IActiveColorSpaceProvider> scope(&linear);
    Material* material = MakeMaterial();
    const int32_t color = ID("_Color");
    material->SetColor(color, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    const Vector4f& saved = material->GetSavedProperties().colors.at(color);
    // The saved map keeps the colour as written; only the sheet holds the converted one.
    EXPECT_EQ(0.5f, saved.x);
    const Vector4f* sheet = material->GetPropertySheet()->FindVector(color);
    ASSERT_NE(nullptr, sheet);
    // 0.5 converts as ((0.5 + 0.055) / 1.055) to the power 2.4, about 0.214. Alpha is passed
    // through unchanged.
    EXPECT_NEAR(0.214f, sheet->x, 0.001f);
    EXPECT_NEAR(0.214f, sheet->z, 0.001f);
    EXPECT_EQ(0.5f, sheet->w);
    EXPECT_NEAR(0.5f, material->GetColor(color).r, 1e-4f);
    EXPECT_EQ(0.5f, material->GetColor(color).a);

    // Written value -> value in the sheet -> value read back.
    const struct
    {
        // Values up to 0.04045 are divided by 12.92, and above 1 a plain power of 2.2 applies, so
        // 1.5 becomes about 2.44. The negative value becomes about -0.0387 in the sheet but reads
        // back as 0, which shows that the getter converts from the sheet and does not answer the
        // saved value.
        float written, inSheet, readBack;
    } cases[] = {
        {1.0f, 1.0f, 1.0f}, {1.5f, std::pow(1.5f, 2.2f), 1.5f},      {-0.5f, -0.5f / 12.92f, 0.0f},
        {0.0f, 0.0f, 0.0f}, {0.04045f, 0.04045f / 12.92f, 0.04045f},
    };
    for (const auto& c : cases)
    {
        material->SetColorComponent(color, 1, c.written);
        // The vector is looked up afresh after each set, so the test does not rely on an earlier
        // pointer staying valid.
        EXPECT_NEAR(c.inSheet, material->GetPropertySheet()->FindVector(color)->y, 1e-5f) << c.written;
        EXPECT_NEAR(c.readBack, material->GetColor(color).g, 1e-4f) << c.written;
    }
    // A gamma-flagged float converts; a plain one does not.
    material->SetFloat(ID("_Gloss"), 0.5f);
    EXPECT_NEAR(0.214f, *material->GetPropertySheet()->FindFloat(ID("_Gloss")), 0.001f);
    EXPECT_NEAR(0.5f, material->GetFloat(ID("_Gloss")), 1e-4f);
    material->SetFloat(ID("_Cut"), 0.5f);
    EXPECT_EQ(0.5f, *material->GetPropertySheet()->FindFloat(ID("_Cut")));

    // Saved values build a linear sheet too.
    Material* rebuilt = MakeMaterial();
    rebuilt->GetSavedProperties().colors[color] = Vector4f(0.5f, 0.5f, 0.5f, 0.5f);
    // Writing to the saved map directly bypasses the setters, so the sheet has to be dropped by
    // hand; GetOrBuildProperties then makes one from the saved values.
    rebuilt->InvalidateProperties();
    EXPECT_NEAR(0.214f, rebuilt->GetOrBuildProperties()->FindVector(color)->x, 0.001f);
}

// A float set again lands where the first set resolved it, unless something
// in between replaced the sheet or the saved maps, or changed what the id means.
TEST_F(ShadersMaterial, AFloatSetAgainFollowsWhateverReplacedItsTargets)
{
    FixedColorSpace linear(1);
    ScopedModuleInterface<IActiveColorSpaceProvider> scope(&linear);
    const int32_t cut = ID("_Cut");
    // A bystander with _Cut at 0.25, the shader's default. It is also the source for the copy
    // case, and must not change when the other material is set.
    Material* other = MakeMaterial();
    const struct
    {
        const char* between;
        int32_t id;
        std::function<void(Material&)> change;
    } cases[] = {
        {"nothing", cut, [](Material&) {}},
        {"the sheet released", cut, [](Material& m) { m.InvalidateProperties(); }},
        {"the sheet rebuilt", cut, [&](Material& m) { m.SetShader(m_Shader); }},
        {"another id set", cut,
         [&](Material& m)
         {
             // A set of another id must neither go to the place of _Cut nor take _Cut's later
             // value: _Gloss becomes 0 while _Cut stays at 0.25.
             m.SetFloat(ID("_Gloss"), 0.0f);
             EXPECT_EQ(0.0f, m.GetSavedProperties().floats.at(ID("_Gloss")));
             EXPECT_EQ(0.25f, m.GetSavedProperties().floats.at(cut));
         }},
        {"saved maps replaced", cut,
         [&](Material& m)
         {
             Shadrel::VantuPropertySheet fresh;
             // The replacement needs an entry for _Cut, because a setter writes only to saved
             // entries that exist.
             fresh.floats[cut] = 0.0f;
             m.GetSavedProperties() = fresh;
         }},
        {"properties copied", cut, [&](Material& m) { m.CopyPropertiesFromMaterial(*other); }},
        {"reset", cut, [](Material& m) { m.Reset(); }},
        {"a gamma float", ID("_Gloss"), [](Material&) {}},
    };
    for (const auto& c : cases)
    {
        Material* material = MakeMaterial();
        // The first set resolves where the value goes, the change then interferes, and the second
        // set has to reach the sheet and the saved map as they are now.
        material->SetFloat(c.id, 0.25f);
        c.change(*material);
        material->SetFloat(c.id, 0.5f);
        const float* inSheet = material->GetPropertySheet()->FindFloat(c.id);
        ASSERT_NE(nullptr, inSheet) << c.between;
        // Only the gamma-flagged _Gloss converts, so it is 0.214 in the sheet, while the saved
        // value is 0.5 in either case.
        EXPECT_NEAR(c.id == cut ? 0.5f : 0.214f, *inSheet, 0.001f) << c.between;
        EXPECT_EQ(0.5f, material->GetSavedProperties().floats.at(c.id)) << c.between;
        EXPECT_EQ(0.25f, other->GetSavedProperties().floats.at(cut)) << c.between;
        // Writes the value it already has, which puts a set of the same id on a different material
        // between one case and the next.
        other->SetFloat(cut, 0.25f);
    }

    // A property the material does not save reaches the sheet at every set
    // and stays unsaved.
    Material* material = MakeMaterial();
    const int32_t unsaved = ID("_NotInTheShader");
    material->SetFloat(unsaved, 1.0f);
    material->SetFloat(unsaved, 2.0f);
    ASSERT_NE(nullptr, material->GetPropertySheet()->FindFloat(unsaved));
    EXPECT_EQ(2.0f, *material->GetPropertySheet()->FindFloat(unsaved));
    // Reads through the const accessor, so that the question itself does not ask for writable
    // maps.
    EXPECT_EQ(0u, std::as_const(*material).GetSavedProperties().floats.count(unsaved));

    // A state property dirties the hashes at every set, not only the first.
    material = MakeMaterial();
    material->SetFloat(ID("_ZWrite"), 0.0f);
    // Cleans the hashes between the two sets, so that the dirty mark can only come from the
    // second.
    material->UpdateHashes();
    material->SetFloat(ID("_ZWrite"), 1.0f);
    EXPECT_TRUE(material->AreHashesDirty());
}

TEST_F(ShadersMaterial, GammaProjectsStoreColoursUnchanged)
{
    // The counterpart of the linear test: with 0 the sheet holds exactly the value written, so the
    // comparison needs no tolerance.
    FixedColorSpace gamma(0);
    ScopedModuleInterface<IActiveColorSpaceProvider> scope(&gamma);
    Material* material = MakeMaterial();
    material->SetColor(ID("_Color"), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(0.5f, material->GetPropertySheet()->FindVector(ID("_Color"))->x);
}

// ---- passes and hashes ----

TEST_F(ShadersMaterial, SetPassAppliesTheStateKeyAndPutsTheKeywordsBack)
{
    Material* material = MakeMaterial();
    material->EnableKeyword("_MK_PASS");
    ShaderGlobalState& state = GetShaderGlobalState();
    // Distinct values in both words, so that a word lost, swapped or still carrying the material's
    // keyword after SetPass would be noticed.
    state.globalKeywords[0] = 0x10;
    state.globalKeywords[1] = 0x20;
    EXPECT_NE(nullptr, material->SetPass(0, state, 0));
    EXPECT_EQ(0x10u, state.globalKeywords[0]);
    EXPECT_EQ(0x20u, state.globalKeywords[1]);
    // The shader has two passes, so pass 7 does not exist; this call and the next must answer null
    // and still leave the global keywords as they were.
    EXPECT_EQ(nullptr, material->SetPass(7, state, 0));
    EXPECT_EQ(nullptr, material->SetPass(0, state, 9));
    EXPECT_EQ(0x10u, state.globalKeywords[0]);

    // The state key follows the values of the state properties only.
    const uint32_t key = material->GetStateKey();
    // _Cut is not used by any render state in the shader text, so changing it leaves the hashes
    // clean; _ZWrite is used by the first pass and does not.
    material->SetFloat(ID("_Cut"), 0.9f);
    EXPECT_FALSE(material->AreHashesDirty());
    material->SetFloat(ID("_ZWrite"), 0.0f);
    EXPECT_TRUE(material->AreHashesDirty());
    // SetPass brings dirty hashes up to date itself, with no call to UpdateHashes.
    material->SetPass(0, state, 0);
    EXPECT_FALSE(material->AreHashesDirty());
    const uint32_t offKey = material->GetStateKey();
    EXPECT_NE(key, offKey);
    material->SetFloat(ID("_ZWrite"), 1.0f);
    material->SetPass(0, state, 0);
    // Returning to the old value returns the old key, so the key depends on the values and not on
    // how often they changed.
    EXPECT_EQ(key, material->GetStateKey());

    // Two materials with equal state values share the key.
    Material* other = MakeMaterial();
    // This material has not had a pass set; its _ZWrite is 1 by the shader's default, equal to the
    // value just restored above.
    EXPECT_EQ(key, other->GetStateKey());
    EXPECT_NE(0u, other->GetShadowCasterHash());
}

TEST_F(ShadersMaterial, QueueAndPassCountComeFromTheShaderUnlessSet)
{
    Material* material = MakeMaterial();
    // No queue is set yet, so the shader's tag decides, Geometry+1 being 2001.
    EXPECT_EQ(2001, material->GetActualRenderQueue());
    EXPECT_EQ(2, material->GetPassCount());
    // Zero is a real queue, while a negative value such as -5 hands the choice back to the shader.
    material->SetCustomRenderQueue(0);
    EXPECT_EQ(0, material->GetActualRenderQueue());
    material->SetCustomRenderQueue(-5);
    EXPECT_EQ(2001, material->GetActualRenderQueue());
    EXPECT_EQ("Opaque", material->GetTag("RenderType", 0, "none"));
    EXPECT_EQ("none", material->GetTag("NoSuchTag", 0, "none"));
}

TEST_F(ShadersMaterial, WithoutAnyRuntimeShaderNothingReadsAMissingSheet)
{
    // A shader that was given no text has no runtime form, so a material on it has no sheet.
    // Setters must then do nothing harmful and getters must answer zero.
    Shader* unparsed = m_Made.Make<Shader>();
    ASSERT_EQ(nullptr, unparsed->GetRuntimeShader());
    Material* material = MakeMaterial(unparsed);
    EXPECT_EQ(nullptr, material->GetPropertySheet());
    material->SetFloat(ID("_Cut"), 2.0f);
    material->SetColor(ID("_Color"), ColorRGBAf(1, 1, 1, 1));
    material->SetTexture(ID("_MainTex"), nullptr);
    // The 2 written above is not found again, since there is no sheet to read it from.
    EXPECT_EQ(0.0f, material->GetFloat(ID("_Cut")));
    EXPECT_EQ(0.0f, material->GetColor(ID("_Color")).r);
    EXPECT_FALSE(material->HasProperty(ID("_Cut")));
    EXPECT_EQ(nullptr, material->SetPass(0, GetShaderGlobalState(), 0));
    EXPECT_EQ(0, material->GetPassCount());
    EXPECT_EQ(0u, material->GetStateKey());
}

TEST_F(ShadersMaterial, AMaterialWithoutShaderDrawsWithTheErrorShader)
{
    // The error shader is loaded once per process, for the device current
    // then: one a test loaded without a device has no pass to draw with.
    if (Shader* earlier = Shader::GetErrorShader())
        DestroySingleObject(earlier);
    // With the earlier error shader and the default runtime shader gone, the material below makes
    // them load again for this test's device.
    Shader::DeleteDefaultRuntimeShader();
    Material* material = m_Made.Make<Material>();
    material->Reset();
    material->OnAfterLoad(0);
    ASSERT_NE(nullptr, Shader::GetErrorShader());
    EXPECT_EQ(Shader::GetErrorShader(), material->GetShader());
    EXPECT_NE(nullptr, material->GetPropertySheet());
    EXPECT_NE(nullptr, material->SetPass(0, GetShaderGlobalState(), 0));
    // No fallback for the hashes.
    EXPECT_EQ(0u, material->GetStateKey());
}

// ---- identity and copies ----

TEST_F(ShadersMaterial, CRCCoversShaderKeywordsAndEverySavedValue)
{
    Material* material = MakeMaterial();
    const uint32_t start = material->ComputeCRC();
    // Two untouched materials on the same shader agree, so the value does not depend on which
    // object it is.
    EXPECT_EQ(start, MakeMaterial()->ComputeCRC());
    std::vector<uint32_t> seen{start};
    // Compares with all earlier values, not just the last, so a change that brought back an older
    // CRC would be caught. Each step below changes a single thing.
    auto changed = [&](const char* what)
    {
        const uint32_t crc = material->ComputeCRC();
        for (uint32_t earlier : seen)
            EXPECT_NE(earlier, crc) << what;
        seen.push_back(crc);
    };
    material->EnableKeyword("_MK_CRC");
    changed("keyword");
    material->SetFloat(ID("_Cut"), 0.6f);
    changed("float");
    material->SetColorComponent(ID("_Color"), 3, 0.2f);
    changed("colour");
    material->SetTextureOffset(ID("_MainTex"), Vector2f(0.1f, 0.0f));
    changed("offset");
    material->SetTextureScale(ID("_MainTex"), Vector2f(0.1f, 1.0f));
    changed("scale");
    // An arbitrary id stands in for a texture; it is written straight into the saved slot, and no
    // such object is created.
    material->GetSavedProperties().texEnvs.at(ID("_MainTex")).textureInstanceID = 42;
    changed("texture");
    material->SetShader(Shader::GetErrorShader());
    changed("shader");
    // Values only in the sheet are no part of it.
    const uint32_t now = material->ComputeCRC();
    // The shader does not declare this name, so the value goes to the sheet alone and is not
    // saved.
    material->SetFloat(ID("_OnlyInSheet"), 3.0f);
    EXPECT_EQ(now, material->ComputeCRC());
}

TEST_F(ShadersMaterial, InstancingCopiesOncePerRendererAndWarnsInEditMode)
{
    Material* shared = MakeMaterial();
    shared->SetName("Shared");
    shared->EnableKeyword("_MK_INST");
    shared->SetCustomRenderQueue(2100);
    shared->SetFloat(ID("_Cut"), 0.3f);
    // Edit mode is needed for the warning. The old mode is put back right after the call, before
    // any expectation can end the test early.
    const bool playing = IsRuntimePlaying();
    SetIsRuntimePlaying(false);
    ConsoleCapture console;
    Material* copy = Material::GetInstantiatedMaterial(shared, 88, 0);
    SetIsRuntimePlaying(playing);
    Keep(copy);
    EXPECT_NE(std::string::npos,
              console.Text().find("Instantiating material due to calling renderer.material during edit mode. This "
                                  "will leak materials into the scene. You most likely want to use "
                                  "renderer.sharedMaterial instead."))
        << console.Text();
    ASSERT_NE(shared, copy);
    EXPECT_STREQ("Shared (Instance)", copy->GetName());
    EXPECT_EQ(88, copy->GetOwnerRenderer());
    EXPECT_EQ("_MK_INST", copy->GetShaderKeywordsString());
    EXPECT_EQ(2100, copy->GetCustomRenderQueue());
    EXPECT_FLOAT_EQ(0.3f, copy->GetFloat(ID("_Cut")));
    EXPECT_NE(shared->GetPropertySheet(), copy->GetPropertySheet());
    // The copy differs in name and owner, so equal values also show that neither counts towards
    // the CRC.
    EXPECT_EQ(shared->ComputeCRC(), copy->ComputeCRC());
    // Asked again for the renderer that owns it, an instance is returned as it is and not copied.
    // The result is not kept a second time, as TearDown would then destroy it twice.
    EXPECT_EQ(copy, Material::GetInstantiatedMaterial(copy, 88, 0));

    // Play mode, or a caller that knows, copies without a word.
    ConsoleCapture quiet;
    // The last argument is 1 here where the call above passed 0; with it no message is logged.
    Keep(Material::GetInstantiatedMaterial(shared, 89, 1));
    EXPECT_EQ("", quiet.Text());
}

TEST_F(ShadersMaterial, CopiesTakeWhatTheirOperationSays)
{
    Material* source = MakeMaterial();
    source->SetName("Source");
    source->EnableKeyword("_MK_COPY");
    source->SetCustomRenderQueue(3100);
    source->SetFloat(ID("_Cut"), 0.8f);
    // The shader does not declare _Extra, so it lives only in the saved map and shows that copies
    // take the map whole.
    source->GetSavedProperties().floats[ID("_Extra")] = 5.0f;

    Material* copy = Material::CreateMaterialCopy(*source, 0);
    Keep(copy);
    EXPECT_STREQ("Source", copy->GetName());
    EXPECT_EQ(m_Shader, copy->GetShader());
    // This kind of copy takes name, shader and saved values, but neither keywords nor queue; -1 is
    // the queue of a material with none set.
    EXPECT_EQ("", copy->GetShaderKeywordsString());
    EXPECT_EQ(-1, copy->GetCustomRenderQueue());
    EXPECT_FLOAT_EQ(0.8f, copy->GetFloat(ID("_Cut")));
    EXPECT_EQ(5.0f, copy->GetSavedProperties().floats.at(ID("_Extra")));

    Material* made = Material::CreateMaterial(m_Shader, 0);
    Keep(made);
    // A material made from a shader is named after it.
    EXPECT_STREQ("Tests/Material", made->GetName());
    made->CopyPropertiesFromMaterial(*source);
    EXPECT_FLOAT_EQ(0.8f, made->GetFloat(ID("_Cut")));
    EXPECT_TRUE(made->AreHashesDirty());
    // Only the properties came across: the source's keyword did not, and the hashes are dirty
    // because values changed.
    EXPECT_EQ("", made->GetShaderKeywordsString());
    // Copying from itself keeps the values.
    made->CopyPropertiesFromMaterial(*made);
    EXPECT_FLOAT_EQ(0.8f, made->GetFloat(ID("_Cut")));
}

TEST_F(ShadersMaterial, DependenciesAreTheShaderAndSavedTextures)
{
    Material* material = MakeMaterial();
    // The slot exists because the shader declares _MainTex; 1234 is an arbitrary id that needs no
    // object behind it.
    material->GetSavedProperties().texEnvs.at(ID("_MainTex")).textureInstanceID = 1234;
    std::vector<int32_t> reached;
    material->MarkDependencies(reached);
    // Comparing whole vectors fixes the order, shader before textures, and rules out further
    // entries.
    EXPECT_EQ((std::vector<int32_t>{m_Shader->GetInstanceID(), 1234}), reached);
}
}  // namespace
