/*
 * Tests how the lightmap settings object keeps its lightmap list, the setup data derived from it
 * and its stored form in step. The fixture creates and destroys the objects, and its ReadAsVersion
 * helper replays current bytes under an altered type tree to imitate older data. Some tests drive
 * the setters and compare the setup data with them; others patch or shorten written bytes and read
 * them back, so they depend on the exact order and size of the stored fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/TextureDecodeValues.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// The limit of 254 is spelled out in the text, so a changed limit needs this string and the case
// table below changed with it.
const char kLimitMessage[] =
    "Can't append %d lightmaps, since that would exceed the 254 lightmaps limit. Appending only %d lightmaps. "
    "Objects that use lightmaps past that limit won't get proper lightmaps.";

// Builds the expected warning from the number of lightmaps asked for and the number that still
// fitted, in that order. The buffer of 256 holds the text with two ints of full length; a much
// longer message would be cut off by snprintf.
std::string LimitMessage(int appended, int allowed)
{
    char text[256];
    std::snprintf(text, sizeof(text), kLimitMessage, appended, allowed);
    return text;
}

// The fixture owns what Make returns: each object goes into m_Made and is destroyed in TearDown,
// so a test must not destroy it itself.
class LightingLightmapSettings : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        // Reverse order destroys settings before the textures that were made earlier and that they
        // refer to.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroySingleObject(*it);
    }
    template <class T>
    T* Make()
    {
        T* object = MakeLiveObject<T>();
        m_Made.push_back(object);
        return object;
    }
    // The stored form read back as older data: the object's version, the
    // GI settings' version and stored field names replaced.
    LightmapSettings* ReadAsVersion(LightmapSettings& settings, int version, int giVersion,
                                    const std::vector<std::pair<std::string, std::string>>& renames)
    {
        // The bytes stay in the current layout; what changes is the type tree that describes them.
        // The safe read goes by that tree, so it sees the replaced versions and field names and
        // takes the upgrade paths. This imitates older data only as far as versions and names
        // differ, not field order or size.
        const std::vector<uint8_t> bytes = WriteStoredObject(settings);
        TypeTree tree;
        GenerateTypeTree(settings, tree, 0);
        tree.GetNode(TypeTreeIterator(&tree, 0)).m_Version = version;
        for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
        {
            // GISettings is found by type name, as its index in the tree depends on the fields
            // before it. Renames compare field names alone, so a name used in several places would
            // be replaced in all of them.
            TypeTreeIterator node(&tree, i);
            if (std::strcmp(node.GetTypeName(), "GISettings") == 0)
                tree.GetNode(node).m_Version = giVersion;
            for (const auto& rename : renames)
            {
                if (rename.first == node.GetFieldName())
                    tree.SetFieldName(node, rename.second.c_str());
            }
        }
        LightmapSettings* read = Make<LightmapSettings>();
        SerializeTestBytes source(bytes, 8);
        SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
        // The reader works on the local byte array, so Init and End must bracket the transfer
        // while that array and its cacher are still alive.
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        read->VirtualTransferSafeRead(transfer);
        transfer.GetCachedReader().End();
        return read;
    }
    std::vector<Object*> m_Made;
};

TEST_F(LightingLightmapSettings, AppendingStopsAtTheLightmapLimit)
{
    // The allowed count is the room left below 254: 250 present and 10 appended leaves 4, and a
    // full list of 254 leaves 0 but still warns. Reaching 254 exactly, as 0 + 254 and 253 + 1 do,
    // gives no message. For rows without a message, allowed is not looked at.
    struct Case
    {
        int present, appended, wantCount;
        bool message;
        int allowed;
    } cases[] = {
        {250, 10, 254, true, 4},  {254, 1, 254, true, 0}, {0, 254, 254, false, 0},
        {0, 255, 254, true, 254}, {3, 0, 3, false, 0},    {253, 1, 254, false, 0},
    };
    for (const Case& c : cases)
    {
        LightmapSettings* settings = Make<LightmapSettings>();
        settings->SetLightmaps(std::vector<LightmapData>(c.present));
        ConsoleCapture console;
        settings->AppendLightmaps(std::vector<LightmapData>(c.appended));
        EXPECT_EQ(int(settings->GetLightmaps().size()), c.wantCount) << c.present << "+" << c.appended;
        EXPECT_EQ(int(settings->GetSetupData().lightmaps.size()), c.wantCount);
        const std::string text = console.Text();
        if (c.message)
        {
            EXPECT_NE(text.find(LimitMessage(c.appended, c.allowed)), std::string::npos) << text;
        }
        else
        {
            EXPECT_EQ(text.find("Can't append"), std::string::npos) << text;
        }
    }
}

// The loops bind the device ids of the stored textures, black for one that
// does not resolve, and decode by the first lightmap's encoding.
TEST_F(LightingLightmapSettings, TheSetupDataFollowsTheLightmapsAndTheGlobalIlluminationAtlases)
{
    TextureRecordingDevice device;
    ScopedTextureDevice scope(device);
    Texture2D* colour = Make<Texture2D>();
    Texture2D* indirect = Make<Texture2D>();
    // Usage mode 2 and colour space 1 differ from the 0 that an empty list gives for the usage
    // mode, so the values checked below must come from this texture, the first one of lightmap 0.
    colour->SetUsageMode(2);
    colour->SetStoredColorSpaceNoApply(1);
    ASSERT_NE(colour->GetTextureID(), indirect->GetTextureID());
    LightmapSettings* settings = Make<LightmapSettings>();
    settings->SetLightmaps({{colour, indirect}, {PPtr<Texture2D>(987654), colour}});
    // The reference is taken once and read after every later change, so the test also requires the
    // settings to update this same object in place.
    const LightmapSetupData& data = settings->GetSetupData();
    ASSERT_EQ(data.lightmaps.size(), 2u);
    EXPECT_EQ(data.lightmaps[0].textures[0], colour->GetTextureID());
    EXPECT_EQ(data.lightmaps[0].textures[1], indirect->GetTextureID());
    EXPECT_EQ(data.lightmaps[1].textures[0], GetBlackTextureID());
    EXPECT_EQ(data.lightmaps[1].textures[1], colour->GetTextureID());
    EXPECT_EQ(data.firstLightmapUsageMode, 2);
    EXPECT_EQ(data.firstLightmapColorSpace, 1);
    EXPECT_EQ(data.lightmapsMode, 1);

    const TextureID atlases[2][3] = {{11, 12, 13}, {21, 22, 23}};
    settings->SetDynamicLightmapTextures(atlases, 2);
    ASSERT_EQ(data.realtimeLightmaps.size(), 2u);
    EXPECT_EQ(data.realtimeLightmaps[1].textures[2], 23u);
    // A null pointer is passed with a count of zero, which clears the real-time list.
    settings->SetDynamicLightmapTextures(nullptr, 0);
    EXPECT_TRUE(data.realtimeLightmaps.empty());

    // Reset keeps the lightmaps but restores the mode and CPU share.
    settings->SetStoredLightmapsMode(2);
    EXPECT_EQ(settings->GetLightmapsMode(), 0);
    settings->Reset();
    EXPECT_EQ(settings->GetStoredLightmapsMode(), 1);
    EXPECT_EQ(data.lightmapsMode, 1);
    EXPECT_EQ(settings->GetRuntimeCPUUsage(), 25);
    EXPECT_EQ(settings->GetLightmaps().size(), 2u);

    // Emptying the list must also drop the usage mode taken from the old first texture, from 2
    // back to 0.
    settings->SetLightmaps({});
    EXPECT_EQ(data.firstLightmapUsageMode, 0);
}

TEST_F(LightingLightmapSettings, OlderDataUpgradesTheModeAndTheGlobalIlluminationSettings)
{
    // Version 5 keeps the stored mode 2, while versions 3 and 1 end with mode 1; version 1 also
    // turns the real-time flag off. With GI version 1 the environment mode comes from m_DynamicEnv
    // instead of the stored 7: false gives 1, true gives 0, and an absent field gives 0.
    struct Case
    {
        int version, giVersion;
        bool dynamicEnvStored, dynamicEnv;
        int wantMode;
        uint32_t wantEnvironment;
        bool wantRealtime;
    } cases[] = {
        {5, 2, false, false, 2, 7, true}, {3, 2, false, false, 1, 7, true}, {1, 2, false, false, 1, 7, false},
        {5, 1, true, false, 2, 1, true},  {5, 1, true, true, 2, 0, true},   {5, 1, false, false, 2, 0, true},
    };
    for (const Case& c : cases)
    {
        LightmapSettings* settings = Make<LightmapSettings>();
        settings->SetStoredLightmapsMode(2);
        std::vector<uint8_t> bytes = WriteStoredObject(*settings);
        // The environment mode follows the four floats of the GI settings,
        // after the empty scene mapping (four counts), the probe reference
        // (12 bytes), the empty list (4) and the mode (4); the real-time flag
        // is the second bool after it.
        const size_t environment = 16 + 12 + 4 + 4 + 16;
        // The offset is 52 here. The value 7 differs from the 0 and 1 that the upgrade produces,
        // so a result of 7 shows that the stored mode was kept.
        PutStoredWord(bytes, environment, 7);
        std::vector<std::pair<std::string, std::string>> renames;
        if (c.dynamicEnvStored)
        {
            // The mode fills bytes 52 to 55 and the first bool byte 56, so the second bool is at
            // 57. Its byte is reused as the old field by renaming it in the type tree.
            bytes[environment + 5] = c.dynamicEnv ? 1 : 0;
            renames.push_back({"m_EnableRealtimeLightmaps", "m_DynamicEnv"});
        }
        // ReadAsVersion takes an object, not bytes, so the patched bytes are first loaded into
        // one. The assertion after the read proves that the computed offset really hit the
        // environment mode.
        LightmapSettings* source = Make<LightmapSettings>();
        ReadStoredObject<StreamReadTransfer>(*source, bytes);
        ASSERT_EQ(source->GetGISettings().m_EnvironmentLightingMode, 7u);
        LightmapSettings* read = ReadAsVersion(*source, c.version, c.giVersion, renames);
        const std::string label = std::to_string(c.version) + "/" + std::to_string(c.giVersion);
        EXPECT_EQ(read->GetStoredLightmapsMode(), c.wantMode) << label;
        EXPECT_EQ(read->GetSetupData().lightmapsMode, c.wantMode) << label;
        EXPECT_EQ(read->GetGISettings().m_EnvironmentLightingMode, c.wantEnvironment) << label;
        EXPECT_TRUE(read->GetGISettings().m_EnableBakedLightmaps) << label;
        // In the rows with m_DynamicEnv the real-time field was renamed away, so its value is left
        // unchecked there.
        if (!c.dynamicEnvStored)
        {
            EXPECT_EQ(read->GetGISettings().m_EnableRealtimeLightmaps, c.wantRealtime) << label;
        }
    }
}
TEST_F(LightingLightmapSettings, TheStoredFormsAreOfVersionsFiveAndTwo)
{
    LightmapSettings* settings = Make<LightmapSettings>();
    TypeTree tree;
    GenerateTypeTree(*settings, tree, 0);
    EXPECT_EQ(tree.GetNode(TypeTreeIterator(&tree, 0)).m_Version, 5);
    // Starting at -1 makes the test fail if the tree has no GISettings node.
    int giVersion = -1;
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        if (std::strcmp(node.GetTypeName(), "GISettings") == 0)
            giVersion = tree.GetNode(node).m_Version;
    }
    EXPECT_EQ(giVersion, 2);
}

// A stored lightmap count far beyond what the bytes hold is refused without
// allocating for it; the list stays as it was.
TEST_F(LightingLightmapSettings, AHostileLightmapCountIsRefused)
{
    LightmapSettings* settings = Make<LightmapSettings>();
    settings->SetLightmaps(std::vector<LightmapData>(2));
    std::vector<uint8_t> bytes = WriteStoredObject(*settings);
    // The count follows the empty scene mapping and the probe reference.
    PutStoredWord(bytes, 16 + 12, 0x7FFFFFFF);
    // The reader starts with one lightmap and the bytes were written with two, so a size of 1
    // afterwards can only be the old list.
    LightmapSettings* read = Make<LightmapSettings>();
    read->SetLightmaps(std::vector<LightmapData>(1));
    ReadStoredObject<StreamReadTransfer>(*read, bytes);
    EXPECT_EQ(read->GetLightmaps().size(), 1u);
    EXPECT_EQ(read->GetSetupData().lightmaps.size(), 1u);
}

// A body that ends early after its lightmaps keeps none of what it read:
// the settings from before the read stay in use.
TEST_F(LightingLightmapSettings, ABodyThatEndsEarlyKeepsTheEarlierSettings)
{
    LightmapSettings* source = Make<LightmapSettings>();
    source->SetLightmaps(std::vector<LightmapData>(3));
    source->SetStoredLightmapsMode(2);
    const std::vector<uint8_t> whole = WriteStoredObject(*source);
    LightmapSettings* read = Make<LightmapSettings>();
    read->SetLightmaps(std::vector<LightmapData>(1));
    // Six bytes are cut from the end, well after the lightmaps and the mode. Both differ between
    // the two objects (3 against 1, 2 against 1), so a partly applied read would show up in
    // either.
    ReadStoredObject<StreamReadTransfer>(*read, std::vector<uint8_t>(whole.begin(), whole.end() - 6));
    EXPECT_EQ(read->GetLightmaps().size(), 1u);
    EXPECT_EQ(read->GetStoredLightmapsMode(), 1);
    EXPECT_EQ(read->GetSetupData().lightmapsMode, 1);
    // Reading the whole body into the same object shows that the bytes were good and that the
    // failed read left the object usable.
    ReadStoredObject<StreamReadTransfer>(*read, whole);
    EXPECT_EQ(read->GetLightmaps().size(), 3u);
    EXPECT_EQ(read->GetStoredLightmapsMode(), 2);
}

class LightmapDecodeColorSpace final : public IActiveColorSpaceProvider
{
public:
    explicit LightmapDecodeColorSpace(int space) : m_Space(space) {}
    int ProvideColorSpace() override { return m_Space; }

private:
    int m_Space;
};

TEST_F(LightingLightmapSettings, DecodeValuesModesAndProbeQueriesWithoutData)
{
    LightmapSettings* settings = Make<LightmapSettings>();
    settings->SetStoredLightmapsMode(2);
    // Stored mode 2 is reported as 0 by GetLightmapsMode, yet the setup data carries the stored 2;
    // the two must not be swapped for one another.
    EXPECT_EQ(settings->GetLightmapsMode(), 0);
    EXPECT_FALSE(settings->GetForwardLightmapFlag());
    EXPECT_EQ(settings->GetSetupData().lightmapsMode, 2);
    for (int space : {0, 1})
    {
        // The provider is declared before the scope that registers it, so it is destroyed after
        // the registration has ended.
        LightmapDecodeColorSpace provider(space);
        ScopedModuleInterface<IActiveColorSpaceProvider> scope(&provider);
        // With no lightmaps the decode values are the same in both colour spaces, whereas the
        // second component of the dynamic ones follows the space.
        EXPECT_EQ(settings->GetLightmapDecodeValues(), GetTextureDecodeValues(0, 0, 1.0f)) << space;
        EXPECT_EQ(LightmapSettings::GetDynamicLightmapDecodeValues(),
                  Vector4f(5.0f, space == 0 ? 0.45454547f : 1.0f, 0.0f, 0.0f))
            << space;
    }
    // Unresolved lightmaps bind black; no probes answer nothing.
    settings->SetLightmaps(std::vector<LightmapData>(1));
    EXPECT_EQ(settings->GetSetupData().lightmaps[0].textures[0], GetBlackTextureID());
    EXPECT_EQ(LightmapSettings::GetTextureIDOrBlack(nullptr), GetBlackTextureID());
    EXPECT_EQ(settings->GetLightmapDecodeValues(), GetTextureDecodeValues(0, 0, 1.0f));
    float coefficients[27];
    int hint = -1;
    EXPECT_FALSE(settings->InterpolateLightProbes(Vector3f(0, 0, 0), hint, coefficients));
    EXPECT_FALSE(settings->GetLightProbeCoefficients(0, coefficients));
    EXPECT_FALSE(settings->HasLightProbes());
    EXPECT_FALSE(settings->HasLightProbeTetrahedra());
    // The probes' real-time weight is the indirect output scale.
    EXPECT_FLOAT_EQ(settings->GetSetupData().lightProbeRealtimeWeight, 1.0f);
}
}  // namespace
