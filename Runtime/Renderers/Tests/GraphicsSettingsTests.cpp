/*
 * Checks the helper that keeps a built-in material in step with a shader setting, and the warm-up,
 * defaults and stored form of GraphicsSettings. The fixture makes a headless GLES device current,
 * because parsed shaders need one to have usable passes, and restores the global device and caps
 * afterwards. Tests build shaders with a chosen number of passes, hand them to the helper and look
 * at the material slot and the captured console text. The last test writes settings to bytes and
 * reads them back through a type tree with renamed fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Renderers/GraphicsSettings.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/HeadlessGlesContext.h"

namespace
{
class RenderersGraphicsSettings : public ::testing::Test
{
protected:
    // Whether a shader's subshader runs depends on the device.
    void SetUp() override
    {
        // Skipping here leaves m_Device null. TearDown still runs in that case and uses the null
        // to tell that there is no device or caps to restore.
        if (!VantuTesting::MakeHeadlessGlesContextCurrent(16, 16))
            GTEST_SKIP() << "no surfaceless EGL context";
        EnsureEngineClassesInitialized();
        // Copied before the device is created, so that TearDown can put back the caps as they
        // were.
        m_Caps = GetGraphicsCaps();
        m_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
    }
    void TearDown() override
    {
        // Shaders and materials are destroyed while the device is still set, since they may hold
        // resources that belong to it.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        if (m_Device == nullptr)
            return;
        // The global pointer is cleared before the device is deleted, so it never refers to freed
        // memory.
        SetGfxDevice(nullptr);
        VANTU_DELETE(m_Device, kMemGfxDevice);
        GetGraphicsCaps() = m_Caps;
    }
    // Builds a shader from text with one subshader holding the given number of passes. Every
    // shader gets the same name, so tests tell them apart by pointer. The fixture takes ownership
    // and destroys it in TearDown.
    Shader* MakeShader(int passes)
    {
        std::string text = "Shader \"Tests/Light\" {\nSubShader {\n";
        for (int i = 0; i < passes; ++i)
            text += "  Pass { SetTexture [_Dummy] { combine primary } }\n";
        text += "}\n}\n";
        Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kCreateObjectDefault));
        m_Objects.push_back(shader);
        shader->SetScriptTextAndApply(text.c_str());
        return shader;
    }
    std::vector<Object*> m_Objects;
    GfxDeviceGLES30* m_Device = nullptr;
    GraphicsCaps m_Caps;
};

// Made when the slot is empty, switched to a new shader in place, refused
// with the error when the shader has too few passes, and left alone without
// a shader.
TEST_F(RenderersGraphicsSettings, BuiltinShaderMaterialFollowsTheSetting)
{
    Vantu::Material* slot = nullptr;
    UpdateBuiltinShaderMaterial(PPtr<Shader>(), slot, 2);
    EXPECT_EQ(nullptr, slot);

    Shader* first = MakeShader(2);
    // Two passes with a minimum of 2 is just enough, so the limit is inclusive.
    UpdateBuiltinShaderMaterial(PPtr<Shader>(first), slot, 2);
    ASSERT_NE(nullptr, slot);
    // The helper leaves the new material to its caller, so the fixture has to destroy it. The
    // assertion above keeps a null out of the list.
    m_Objects.push_back(slot);
    EXPECT_EQ(first, slot->GetShader());
    EXPECT_EQ(61, slot->GetHideFlags());

    // Kept to show that later calls change the shader of this same material and do not replace it,
    // so pointers to it held elsewhere stay valid.
    Vantu::Material* made = slot;
    Shader* second = MakeShader(3);
    UpdateBuiltinShaderMaterial(PPtr<Shader>(second), slot, 2);
    EXPECT_EQ(made, slot);
    EXPECT_EQ(second, slot->GetShader());

    Shader* tooFew = MakeShader(1);
    ConsoleCapture console;
    // One pass is below the minimum of 2: the slot keeps both its material and the previous,
    // working shader.
    UpdateBuiltinShaderMaterial(PPtr<Shader>(tooFew), slot, 2);
    EXPECT_EQ(made, slot);
    EXPECT_EQ(second, slot->GetShader());
    EXPECT_NE(std::string::npos, console.Text().find("This custom render path shader needs to have at least 2 passes."))
        << console.Text();

    Vantu::Material* empty = nullptr;
    UpdateBuiltinShaderMaterial(PPtr<Shader>(tooFew), empty, 2);
    EXPECT_EQ(nullptr, empty);
}

// The loops ask every frame: the error comes once per shader and minimum.
TEST_F(RenderersGraphicsSettings, ThePassCountErrorIsLoggedOncePerShaderAndMinimum)
{
    Shader* onePass = MakeShader(1);
    ConsoleCapture console;
    Vantu::Material* slot = nullptr;
    // Three identical calls stand for three frames and must add one message together. The call
    // after the loop uses the same shader with a minimum of 3, which counts as a new case and logs
    // again.
    for (int frame = 0; frame < 3; ++frame)
        UpdateBuiltinShaderMaterial(PPtr<Shader>(onePass), slot, 2);
    UpdateBuiltinShaderMaterial(PPtr<Shader>(onePass), slot, 3);
    EXPECT_EQ(nullptr, slot);
    const std::string text = console.Text();
    size_t twice = 0;
    // Counts every occurrence, restarting one character past the last match so that the search
    // moves on and ends at npos.
    for (size_t at = text.find("at least 2 passes."); at != std::string::npos;
         at = text.find("at least 2 passes.", at + 1))
        ++twice;
    EXPECT_EQ(1u, twice) << text;
    EXPECT_NE(std::string::npos, text.find("at least 3 passes.")) << text;
}

TEST_F(RenderersGraphicsSettings, WarmUpOnceAndModesMissingFromDataStayOne)
{
    GraphicsSettings* settings = static_cast<GraphicsSettings*>(
        Object::Produce(ClassID(GraphicsSettings), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(settings);
    ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(
        Object::Produce(ClassID(ShaderVariantCollection), 0, kMemShader, kCreateObjectDefault));
    m_Objects.push_back(collection);
    // An ID with no object behind it comes first, so warming up has to pass over it and still
    // reach the real collection.
    settings->GetPreloadedShaders().push_back(PPtr<ShaderVariantCollection>(-424242));
    settings->GetPreloadedShaders().push_back(PPtr<ShaderVariantCollection>(collection));
    settings->WarmUpPreloadedShaders();
    EXPECT_TRUE(collection->IsWarmedUp());
    settings->WarmUpPreloadedShaders();
    EXPECT_TRUE(collection->IsWarmedUp());

    EXPECT_EQ(1, settings->GetDeferred().m_Mode);
    // Modes 4 and 5 differ from the default of 1, so a 1 after reading cannot have come from the
    // stored bytes.
    settings->SetDeferredMode(4);
    settings->SetLegacyDeferredMode(5);
    // No object is needed for ID 77, as the test compares just the stored ID.
    settings->GetAlwaysIncludedShaders().push_back(PPtr<Shader>(77));
    const std::vector<uint8_t> bytes = WriteStoredObject(*settings);
    // Two settings of 16 bytes, then the two lists: one reference, two.
    EXPECT_EQ(bytes.size(), 16u * 2 + 4 + 12 + 4 + 24);
    TypeTree tree;
    GenerateTypeTree(*settings, tree, 0);
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        // Renames the field in both settings, as the loop does not stop at the first match. The
        // bytes and the field sizes stay as they were, so the reader can step over the unknown
        // values and still find the lists behind them.
        if (std::strcmp(node.GetFieldName(), "m_Mode") == 0)
            tree.SetFieldName(node, "m_Unknown");
    }
    GraphicsSettings* read = static_cast<GraphicsSettings*>(
        Object::Produce(ClassID(GraphicsSettings), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(read);
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    read->VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
    // Fields are matched by name, so the modes find no data and keep what the new object started
    // with.
    EXPECT_EQ(1, read->GetDeferred().m_Mode);
    EXPECT_EQ(1, read->GetLegacyDeferred().m_Mode);
    ASSERT_EQ(1u, read->GetAlwaysIncludedShaders().size());
    EXPECT_EQ(77, read->GetAlwaysIncludedShaders()[0].GetInstanceID());
    // Both references survive, including the one whose ID has no object.
    EXPECT_EQ(2u, read->GetPreloadedShaders().size());
}
}  // namespace
