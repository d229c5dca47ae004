/*
 * Drives shader assets through their life on a recording test device: text is parsed into a
 * runtime form, other shaders are looked up through a script mapper or recorded references, and
 * failures end on the one form shared with the error shader. The fixture loads the error shader
 * before each test, since that form must exist before a shader can fall back to it. Tests compare
 * runtime forms by pointer to tell an owned form from the shared one. Shaders, queues and
 * registries are global, so they are cleared afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RenderTargetClear.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderAssetServices.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Shaders/Tests/ShaderPassTestSupport.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

using namespace Shadrel;

namespace
{
// Programs the test device compiles; "bad" ones fail to compile.
std::string Programs(const char* vertex = "ok vp")
{
    return std::string("Program \"vp\" { SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"") + vertex +
           "\" } } Program \"fp\" { SubProgram \"gles3 \" { \"ok fp\" } }";
}

// Replaces each PROGRAMS marker, eight characters long, with a vertex and fragment program. The
// search starts over after each replacement and still ends, because the inserted text does not
// contain the marker.
std::string WithPrograms(std::string text)
{
    for (size_t at; (at = text.find("PROGRAMS")) != std::string::npos;)
        text.replace(at, 8, Programs());
    return text;
}

// Destroys every shader still alive, the built-in ones with them, and the
// default runtime shader: the next test loads the error shader anew on its
// own device.
void DestroyAllShaders()
{
    std::vector<Object*> shaders;
    Object::FindAllDerivedObjects(ClassID(Shader), &shaders, false);
    for (Object* shader : shaders)
        DestroySingleObject(shader);
    Shader::DeleteDefaultRuntimeShader();
}

// The recording program device, accepting every pass's combiners as a device
// with programmable passes does.
using AssetDevice = ShaderPassTesting::CombinerProgramDevice;

// Makes its device the current one for as long as it lives. The member is built before the
// constructor body and destroyed after the destructor body, so the global pointer is withdrawn
// while the device still exists.
struct ScopedAssetDevice
{
    ScopedAssetDevice()
    {
        InitializeShaderSystem();
        SetGfxDevice(&device);
        GetShaderGlobalState().keywordWordCount = 2;
    }
    ~ScopedAssetDevice()
    {
        SetGfxDevice(nullptr);
        DestroyShaderGlobalState();
    }
    AssetDevice device;
};

// Members are built in order of declaration and destroyed in reverse, so the device is there
// before the services and outlives them, and it is still current while TearDown destroys the
// shaders.
class ShadersAsset : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        // Shaders left by an earlier test go first, so that the GetErrorShader call below builds
        // its runtime form for this fixture's device.
        DestroyAllShaders();
        Shader::ClearQueuedShaders();
        m_Mapper = MakeLiveObject<ScriptMapper>();
        m_PreviousMapper = GetManagerSlot(kScriptMapperSlot);
        SetManagerSlot(kScriptMapperSlot, m_Mapper);
        ASSERT_NE(nullptr, Shader::GetErrorShader());
    }
    void TearDown() override
    {
        GetGraphicsCaps() = m_Caps;
        // The slot is given back before the mapper is destroyed, so it does not point at a dead
        // object.
        SetManagerSlot(kScriptMapperSlot, m_PreviousMapper);
        DestroySingleObject(m_Mapper);
        DestroyAllShaders();
        Shader::ClearQueuedShaders();
        // The tag, property-name and keyword registries start anew, as after
        // a shutdown, for the tests that read their ids.
        Shader::ShutdownShaderSystem();
    }

    // A live shader with that text, known to the name map under its parsed
    // name unless `mapped` is false.
    Shader* Make(const std::string& text, bool mapped = true)
    {
        Shader* shader = MakeLiveObject<Shader>();
        shader->SetScriptTextAndApply(WithPrograms(text));
        if (mapped)
            m_Mapper->AddShader(PPtr<Shader>(shader), shader->GetParsedName());
        return shader;
    }

    ScopedAssetDevice m_Device;
    ScopedShaderAssetServices m_Services;
    // A copy taken before the test body, since tests switch capabilities off in the global and
    // TearDown writes this back.
    GraphicsCaps m_Caps = GetGraphicsCaps();
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
};

// Several tests count on this shape: two subshaders told apart by RenderType, the first with two
// passes and its shadow caster at index 1.
const char kBase[] = R"(Shader "Tests/Base" {
SubShader {
    Tags { "RenderType" = "Opaque" "DisableBatching" = "LodFading" }
    Pass { Name "MAIN" Tags { "LightMode" = "ForwardBase" } PROGRAMS }
    Pass { Name "CASTER" Tags { "LightMode" = "ShadowCaster" } PROGRAMS }
}
SubShader { Tags { "RenderType" = "Simple" } Pass { PROGRAMS } }
}
)";

// A new shader starts on the shared default form and counts as unsupported; applying a good text
// gives it a form of its own and its name.
TEST_F(ShadersAsset, ParsesItsTextAndAnswersTheNameWrittenInIt)
{
    Shader* shader = MakeLiveObject<Shader>();
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), shader->GetRuntimeShader());
    EXPECT_FALSE(shader->IsSupported());

    EXPECT_TRUE(shader->SetScriptTextAndApply(WithPrograms(kBase)));
    ASSERT_NE(nullptr, shader->GetRuntimeShader());
    EXPECT_NE(Shader::GetDefaultRuntimeShader(), shader->GetRuntimeShader());
    EXPECT_STREQ("Tests/Base", shader->GetName());
    EXPECT_EQ("Tests/Base", shader->GetScriptClassName());
    EXPECT_EQ(2, shader->GetRuntimeShader()->GetSubShaderCount());
    EXPECT_EQ(0, shader->GetActiveSubShaderIndex());
    ASSERT_NE(nullptr, shader->GetShadowCasterPass());
    EXPECT_EQ("CASTER", shader->GetShadowCasterPass()->GetName());
    EXPECT_EQ(1, shader->GetShadowCasterPassIndex());

    const int32_t renderType = ShaderTag::GetOrCreate("RenderType");
    EXPECT_EQ(1, shader->FindSubShaderWithTagValue(renderType, ShaderTag::GetOrCreate("Simple")));
    EXPECT_EQ(0, shader->FindSubShaderWithTagValue(renderType, ShaderTag::GetOrCreate("Opaque")));
    EXPECT_EQ(-1, shader->FindSubShaderWithTagValue(renderType, ShaderTag::GetOrCreate("Transparent")));

    PropertySheet* sheet = shader->CreatePropertySheet();
    ASSERT_NE(nullptr, sheet);
    sheet->Release(kMemShader);
    EXPECT_NE(nullptr,
              shader->ApplyPass(0, 0, 0, shader->GetRuntimeShader()->GetDefaultProperties(), GetShaderGlobalState()));
    // Two is one past the end in both calls, as the shader has two subshaders and the first has
    // two passes. Such an index gives null.
    EXPECT_EQ(nullptr, shader->ApplyPass(0, 2, 0, nullptr, GetShaderGlobalState()));
    EXPECT_EQ(nullptr, shader->ApplyPass(2, 0, 0, nullptr, GetShaderGlobalState()));
    EXPECT_EQ(2147483647, Shader::GetGlobalMaximumLOD());
}

// The fade matters for LodFading alone: 0 leaves batching on and 0.5 turns it off. True disables
// it even at 0, and without the tag it stays on even at 0.5.
TEST_F(ShadersAsset, BatchingFollowsTheDisableBatchingTag)
{
    const struct
    {
        const char* tag;
        float fade;
        bool disabled;
    } cases[] = {
        {"", 0.5f, false},
        {"\"DisableBatching\" = \"True\"", 0.0f, true},
        {"\"DisableBatching\" = \"LodFading\"", 0.0f, false},
        {"\"DisableBatching\" = \"LodFading\"", 0.5f, true},
    };
    for (const auto& c : cases)
    {
        Shader* shader = Make(
            std::string("Shader \"Tests/Batching\" { SubShader { Tags { ") + c.tag + " } Pass { PROGRAMS } } }", false);
        EXPECT_EQ(c.disabled, shader->IsBatchingDisabled(c.fade)) << c.tag << " " << c.fade;
    }
}

TEST_F(ShadersAsset, ShadowCasterPassOfEachSubShader)
{
    // The first subshader has no caster of its own and borrows the one of
    // the second; the third casts no shadows at all.
    Shader* shader = Make(R"(Shader "Tests/Shadows" {
SubShader { Pass { Name "A" PROGRAMS } }
SubShader { Pass { Name "B" PROGRAMS } Pass { Name "C" Tags { "LightMode" = "ShadowCaster" } PROGRAMS } }
SubShader { Tags { "ForceNoShadowCasting" = "True" } Pass { Name "D" Tags { "LightMode" = "ShadowCaster" } PROGRAMS } }
}
)");
    const struct
    {
        int subShader;
        const char* pass;  // null: none
        // Counts within the subshader that owns the pass, not the one asked about: subshader 0 has
        // a single pass, yet borrowing "C" gives 1.
        int index;
    } cases[] = {{0, "C", 1}, {1, "C", 1}, {2, nullptr, 0}, {3, nullptr, 0}, {-1, nullptr, 0}};
    for (const auto& c : cases)
    {
        // Starts at a value no case expects, so the zeros show that the call writes the index even
        // when it finds no pass.
        int index = -7;
        Pass* pass = shader->GetShadowCasterPassToUse(c.subShader, index);
        if (c.pass == nullptr)
            EXPECT_EQ(nullptr, pass) << c.subShader;
        else
        {
            ASSERT_NE(nullptr, pass) << c.subShader;
            EXPECT_EQ(c.pass, pass->GetName());
        }
        EXPECT_EQ(c.index, index) << c.subShader;
    }
    EXPECT_EQ(shader->GetRuntimeShader()->GetSubShader(1).GetPass(1), shader->GetShadowCasterPass());
}

// The first text breaks off inside a pass; the second is complete, but its only subshader borrows
// from a shader that does not exist. Both give false, a warning and the shared form, and the same
// object then accepts a good text.
TEST_F(ShadersAsset, FailureFallsBackToTheErrorShaderAndANewTextParsesAgain)
{
    const struct
    {
        const char* text;
        const char* console;
    } cases[] = {
        {"Shader \"Tests/Broken\" { SubShader { Pass { ",
         "WARNING: Shader Unsupported: 'Tests/Broken' - Setting to default shader.\n"},
        {"Shader \"Tests/Nothing\" { SubShader { UsePass \"Tests/Missing/PASS\" } }",
         "WARNING: Shader Unsupported: 'Tests/Nothing' - Setting to default shader.\n"},
    };
    for (const auto& c : cases)
    {
        Shader* shader = MakeLiveObject<Shader>();
        ConsoleCapture console;
        EXPECT_FALSE(shader->SetScriptTextAndApply(c.text));
        EXPECT_NE(std::string::npos, console.Text().find(c.console)) << console.Text();
        EXPECT_EQ(Shader::GetDefaultRuntimeShader(), shader->GetRuntimeShader());
        EXPECT_FALSE(shader->IsSupported());
        EXPECT_EQ(nullptr, shader->GetShadowCasterPass());

        EXPECT_TRUE(shader->SetScriptTextAndApply(WithPrograms(kBase)));
        EXPECT_TRUE(shader->IsSupported());
        EXPECT_STREQ("Tests/Base", shader->GetName());
        // Destroying it frees its own runtime form, never the shared one.
        DestroySingleObject(shader);
    }
    ASSERT_NE(nullptr, Shader::GetDefaultRuntimeShader());
    EXPECT_EQ(1, Shader::GetDefaultRuntimeShader()->GetSubShaderCount());
}

// A repeated request gives the same object. The error shader reports itself unsupported because it
// runs on the shared default form, just as a new or failed shader does.
TEST_F(ShadersAsset, ErrorAndClearShadersComeFromTheBuiltinTexts)
{
    Shader* error = Shader::GetErrorShader();
    EXPECT_EQ(error, Shader::GetErrorShader());
    EXPECT_STREQ("Hidden/InternalErrorShader", error->GetName());
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), error->GetRuntimeShader());
    EXPECT_FALSE(error->IsSupported());

    Shader* clear = Shader::GetClearShader();
    ASSERT_NE(nullptr, clear);
    EXPECT_EQ(clear, Shader::GetClearShader());
    EXPECT_TRUE(clear->IsSupported());
    IClearShaderSource* source = GetModuleInterface<IClearShaderSource>();
    ASSERT_NE(nullptr, source);
    Pass* const* passes = nullptr;
    EXPECT_EQ(8, source->GetClearShaderPasses(&passes));
    EXPECT_EQ(clear->GetRuntimeShader()->GetSubShader(0).GetPass(0), passes[0]);

    IShaderPassHost* host = GetModuleInterface<IShaderPassHost>();
    ASSERT_NE(nullptr, host);
    EXPECT_EQ(error->GetRuntimeShader()->GetSubShader(0).GetPass(0), host->GetErrorShaderPass());
    EXPECT_FALSE(host->HasCurrentCamera());
}

// Stands in for the player's built-in resources.
class TestBuiltinResources : public IBuiltinShaderResources
{
public:
    // Notes each request before answering, so a name that gets null is recorded as well.
    Shader* GetBuiltinShader(const char* name) override
    {
        asked.push_back(name);
        return std::string(name) == kClearShaderResourceName ? clear : nullptr;
    }
    Shader* clear = nullptr;
    std::vector<std::string> asked;
};

TEST_F(ShadersAsset, BuiltinResourcesComeFirstWhenRegistered)
{
    TestBuiltinResources resources;
    ScopedModuleInterface<IBuiltinShaderResources> registered(&resources);
    resources.clear = Make("Shader \"Hidden/Resource Clear\" { SubShader { Pass { PROGRAMS } } }", false);
    EXPECT_EQ(resources.clear, Shader::GetClearShader());
    // SetUp loaded the error shader before the resources were registered, so the clear shader's
    // name is the only one asked for.
    EXPECT_EQ(std::vector<std::string>{kClearShaderResourceName}, resources.asked);
}

TEST_F(ShadersAsset, FallbackAndDependencyLookupsRecordTheirShadersOnceUnlessBaked)
{
    // The user text below asks for "Diffuse", under which nothing is mapped, so the fallback is
    // found through its legacy name.
    Shader* legacy = Make("Shader \"Legacy Shaders/Diffuse\" { SubShader { Pass { Name \"LEGACY\" PROGRAMS } } }");
    Shader* base = Make(kBase);
    const std::string userText = R"(Shader "Tests/User" {
SubShader { Pass { Name "OWN" PROGRAMS } }
Fallback "Diffuse"
Dependency "Base" = "Tests/Base"
Dependency "Gone" = "Tests/Missing"
Dependency "Empty" = ""
}
)";
    Shader* user = Make(userText);
    ASSERT_TRUE(user->IsSupported());
    // Its own subshader, then the fallback's.
    ASSERT_EQ(2, user->GetRuntimeShader()->GetSubShaderCount());
    EXPECT_EQ("LEGACY", user->GetRuntimeShader()->GetSubShader(1).GetPass(0)->GetName());
    // The fallback and "Base" are the two that resolve; the missing and the empty name record
    // nothing.
    const Shader::Dependencies expected = {PPtr<Shader>(legacy), PPtr<Shader>(base)};
    EXPECT_EQ(expected, user->GetDependencies());

    // Asked again, by lookup or by parsing the text anew, nothing is added.
    EXPECT_EQ(base, user->GetDependency("Base"));
    EXPECT_EQ(nullptr, user->GetDependency("Gone"));
    EXPECT_EQ(nullptr, user->GetDependency("Empty"));
    EXPECT_EQ(nullptr, user->GetDependency("Unlisted"));
    user->SetScriptTextAndApply(WithPrograms(userText));
    EXPECT_EQ(expected, user->GetDependencies());

    // Baked, only the recorded references count: a shader the name map
    // knows but the references do not is not found, and none is recorded.
    Shader* baked = MakeLiveObject<Shader>();
    // The flag and the references go in before the text, because the parse already resolves the
    // fallback and the dependencies from them.
    baked->SetShaderIsBaked(true);
    baked->GetDependencies() = {PPtr<Shader>(legacy)};
    {
        ConsoleCapture console;
        baked->SetScriptTextAndApply(WithPrograms(userText));
        EXPECT_NE(std::string::npos,
                  console.Text().find("Shader 'Tests/User': dependency 'Base' shader 'Tests/Base' not found\n"))
            << console.Text();
    }
    // The fallback is still found, through its recorded reference, so the borrowed subshader
    // follows the shader's own.
    EXPECT_EQ(2, baked->GetRuntimeShader()->GetSubShaderCount());
    EXPECT_EQ(nullptr, baked->GetDependency("Base"));
    EXPECT_EQ(Shader::Dependencies{PPtr<Shader>(legacy)}, baked->GetDependencies());
    DestroySingleObject(baked);
}

TEST_F(ShadersAsset, AShaderMarkedOnTheLoadingThreadIsParsedWhenAnotherOneNeedsIt)
{
    Shader* base = Make(kBase);
    base->OnAfterLoadThreaded();
    // Owned runtime forms stay: only a shader on the shared one is marked.
    EXPECT_FALSE(base->IsMarkedForParsing());

    Shader* loaded = Make("Shader \"Tests/Loaded\" { SubShader { Pass { Name \"LOADED\" PROGRAMS } } }", false);
    std::vector<int32_t> ids;
    // Unlike OnAfterLoadThreaded, this takes owned forms away too and marks their shaders, but
    // leaves the error shader alone. The ids it fills in are handed to ReparseAll later.
    Shader::UnloadAllParsed(ids);
    EXPECT_TRUE(loaded->IsMarkedForParsing());
    EXPECT_EQ(nullptr, loaded->GetRuntimeShader());
    EXPECT_TRUE(base->IsMarkedForParsing());
    EXPECT_FALSE(Shader::GetErrorShader()->IsMarkedForParsing());

    Shader* user = MakeLiveObject<Shader>();
    user->SetShaderIsBaked(true);
    user->GetDependencies() = {PPtr<Shader>(loaded)};
    // UsePass needs a pass of a shader that has no form yet, so that one is parsed in the middle
    // of this parse. It is not in the name map and is reached through the recorded reference. The
    // outer subshader ends with two passes, the borrowed one and its own.
    user->SetScriptTextAndApply(
        WithPrograms("Shader \"Tests/Outer\" { SubShader { UsePass \"Tests/Loaded/LOADED\" Pass { PROGRAMS } } }"));
    EXPECT_FALSE(loaded->IsMarkedForParsing());
    EXPECT_TRUE(loaded->IsSupported());
    EXPECT_EQ(2, user->GetRuntimeShader()->GetSubShader(0).GetPassCount());
    // The nested parse did not take the outer shader's name.
    EXPECT_STREQ("Tests/Outer", user->GetName());
    DestroySingleObject(user);

    int reparsed = 0;
    // The callback is a lambda without captures, so it reaches the local counter through this
    // static pointer. The callback is withdrawn after ReparseAll, before the counter goes out of
    // scope.
    static int* s_Reparsed;
    s_Reparsed = &reparsed;
    Shader::SetShadersReparsedCallback([] { ++*s_Reparsed; });
    Shader::ReparseAll(ids);
    Shader::SetShadersReparsedCallback(nullptr);
    EXPECT_EQ(1, reparsed);
    EXPECT_FALSE(base->IsMarkedForParsing());
    EXPECT_TRUE(base->IsSupported());
    EXPECT_NE(nullptr, base->GetShadowCasterPass());
}

// Reloading replaces subshaders rather than adding to them, so base has two again and not four,
// and a shader with a broken text stays unsupported.
TEST_F(ShadersAsset, ReloadAllShadersParsesEveryShaderAgain)
{
    Shader* base = Make(kBase);
    Shader* broken = Make("Shader \"Tests/Broken\" {", false);
    Shader::ReloadAllShaders();
    EXPECT_FALSE(base->IsMarkedForParsing());
    EXPECT_TRUE(base->IsSupported());
    EXPECT_EQ(2, base->GetRuntimeShader()->GetSubShaderCount());
    EXPECT_FALSE(broken->IsSupported());
    EXPECT_EQ(Shader::GetErrorShader()->GetRuntimeShader(), Shader::GetDefaultRuntimeShader());
}

TEST_F(ShadersAsset, WithoutFixedFunctionTheErrorPassGoesInFrontOfAThinnedSubShader)
{
    // Switched off before the shader is made, because its passes are judged while the text is
    // applied.
    GetGraphicsCaps().hasFixedFunction = false;
    ConsoleCapture console;
    Shader* shader = Make(R"(Shader "Tests/Thinned" {
SubShader {
    Pass { Name "FIXED" Color (1, 1, 1, 1) }
    Pass { Name "CASTER" Tags { "LightMode" = "ShadowCaster" } PROGRAMS }
}
}
)");
    EXPECT_NE(std::string::npos,
              console.Text().find("WARNING: Shader Unsupported: 'Tests/Thinned' - Inserting default pass.\n"))
        << console.Text();
    const SubShader& subShader = shader->GetRuntimeShader()->GetSubShader(0);
    // Of the two passes written, "FIXED" has no programs and is dropped, which leaves one; the
    // error pass goes in at index 0 and makes it two again. That pass is the default form's own,
    // shared by pointer, so destroying this shader must not free it.
    ASSERT_EQ(2, subShader.GetPassCount());
    EXPECT_EQ(Shader::GetDefaultRuntimeShader()->GetSubShader(0).GetPass(0), subShader.GetPass(0));
    EXPECT_EQ("CASTER", subShader.GetPass(1)->GetName());
}

TEST_F(ShadersAsset, QueuedFailuresSwitchShadersToTheErrorShader)
{
    // The passes report a failed variant by runtime form; the host queues
    // the shader that owns it.
    Shader* failing = Make(kBase, false);
    IShaderPassHost* host = GetModuleInterface<IShaderPassHost>();
    ASSERT_NE(nullptr, host);
    host->QueueForErrorShader(failing->GetRuntimeShader());
    host->QueueForErrorShader(Shader::GetDefaultRuntimeShader());
    // The shared form was not queued, so the size stays at one. The queue holds instance ids, not
    // pointers.
    EXPECT_EQ(1u, Shader::GetErrorShaderQueue().size());
    EXPECT_EQ(failing->GetInstanceID(), Shader::GetErrorShaderQueue()[0]);

    // A fixed-function shader the device can no longer run loses its only
    // subshader in the check and moves on to the error queue.
    Shader* fixed = Make("Shader \"Tests/Fixed\" { SubShader { Pass { Color (1, 0, 0, 1) } } }", false);
    // Supported at first: the capability is taken away only after both shaders are built, so it is
    // the queued check and not the parse that removes the subshader.
    ASSERT_TRUE(fixed->IsSupported());
    Shader* kept = Make(kBase, false);
    GetGraphicsCaps().hasFixedFunction = false;
    Shader::QueueForSubShaderCheck(fixed);
    Shader::QueueForSubShaderCheck(kept);
    Shader::QueueForSubShaderCheck(nullptr);
    Shader::QueueForErrorShader(nullptr);
    Shader::QueueForErrorShader(Shader::GetErrorShader());
    {
        ConsoleCapture console;
        // One call drains both queues: fixed loses its subshader in the check and is switched to
        // the error shader within the same call, while kept has programs and retains both
        // subshaders.
        Shader::ProcessQueuedShaders();
    }
    EXPECT_TRUE(Shader::GetErrorShaderQueue().empty());
    EXPECT_TRUE(Shader::GetSubShaderCheckQueue().empty());
    EXPECT_FALSE(failing->IsSupported());
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), failing->GetRuntimeShader());
    EXPECT_FALSE(fixed->IsSupported());
    EXPECT_EQ(nullptr, fixed->GetShadowCasterPass());
    EXPECT_TRUE(kept->IsSupported());
    EXPECT_EQ(2, kept->GetRuntimeShader()->GetSubShaderCount());
    // The error shader keeps its form.
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), Shader::GetErrorShader()->GetRuntimeShader());
    ASSERT_NE(nullptr, Shader::GetDefaultRuntimeShader());
}

TEST_F(ShadersAsset, StoredFormWritesTheBakedFlagAsSetAndRefusesDamage)
{
    Shader* base = Make(kBase);
    Shader* source = Make(kBase, false);
    source->GetDependencies() = {PPtr<Shader>(base)};
    // The flag is stored as 1 all the same, so the shader read back below counts as baked although
    // this one does not.
    source->SetShaderIsBaked(false);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    ASSERT_GE(bytes.size(), 4u + 4u + 8u + 4u);
    // Count, then the reference (file id, path id), then the flag as 1 and
    // padding to four bytes.
    const size_t tail = bytes.size() - (4 + 4 + 8 + 4);
    int32_t count = 0;
    std::memcpy(&count, &bytes[tail], 4);
    EXPECT_EQ(1, count);
    // The last four bytes are the flag and its padding, so the flag is at size - 4 and the first
    // padding byte at size - 3.
    EXPECT_EQ(1, bytes[bytes.size() - 4]);
    EXPECT_EQ(0, bytes[bytes.size() - 3]);

    Shader* read = MakeLiveObject<Shader>();
    ReadObjectBytes<StreamReadTransfer>(*read, bytes);
    EXPECT_TRUE(read->GetShaderIsBaked());
    EXPECT_EQ(source->GetDependencies(), read->GetDependencies());
    EXPECT_EQ(source->GetScriptText(), read->GetScriptText());

    // Cut short or claiming a huge count: refused, nothing changed.
    Shader* kept = Make(kBase, false);
    std::vector<uint8_t> huge = bytes;
    PutWord(huge, tail, 0x7fffffff);
    // Six bytes less takes away the flag with its padding and the last two bytes of the path id;
    // the other copy is whole but for its count.
    for (const std::vector<uint8_t>& damaged : {std::vector<uint8_t>(bytes.begin(), bytes.end() - 6), huge})
    {
        ConsoleCapture console;
        ReadObjectBytes<StreamReadTransfer>(*kept, damaged);
        EXPECT_NE(std::string::npos, console.Text().find("holds damaged data and was not loaded.")) << console.Text();
        // The bytes before the reference count are intact in both copies, yet a refused read
        // applies no part of the data: no reference is added and the baked flag stays off.
        EXPECT_TRUE(kept->GetDependencies().empty());
        EXPECT_FALSE(kept->GetShaderIsBaked());
        EXPECT_EQ(WithPrograms(kBase), kept->GetScriptText());
    }
    DestroySingleObject(read);
}
}  // namespace
