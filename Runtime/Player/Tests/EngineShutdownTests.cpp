#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
struct InternedIds
{
    int32_t property;
    int keyword;
    int32_t tag;
};

InternedIds InternFor(const char* round)
{
    const std::string name = std::string("_Restart") + round;
    return {FastPropertyName::Intern(name.c_str()), ShaderKeywordRegistry::GetOrCreate(name.c_str()),
            ShaderTag::GetOrCreate(name.c_str())};
}

// Runs in a child process: the engine starts, interns, stops and starts again.
// Names of the first run must not survive it, and the second run hands out
// the ids of the first again, each naming its own text.
void RestartTheEngineAndInternAgain()
{
    InitializeEngine();
    const InternedIds first = InternFor("First");
    CleanupEngine();
    const bool emptied = std::strcmp(FastPropertyName::GetName(first.property), "<noninit>") == 0 &&
                         ShaderTag::GetName(first.tag) == "<unknown tag>" &&
                         std::string(ShaderKeywordRegistry::GetName(first.keyword)).empty();

    InitializeEngine();
    const InternedIds second = InternFor("Second");
    const bool refilled = second.property == first.property && second.keyword == first.keyword &&
                          second.tag == first.tag &&
                          std::strcmp(FastPropertyName::GetName(second.property), "_RestartSecond") == 0 &&
                          ShaderTag::GetName(second.tag) == "_RestartSecond" &&
                          std::strcmp(ShaderKeywordRegistry::GetName(second.keyword), "_RestartSecond") == 0;
    CleanupEngine();
    std::fprintf(stderr, "emptied %d refilled %d (ids %d %d %d, then %d %d %d)\n", emptied, refilled, first.property,
                 first.keyword, first.tag, second.property, second.keyword, second.tag);
    std::exit(emptied && refilled ? 0 : 1);
}

TEST(PlayerEngineShutdownDeathTest, ShaderRegistriesAreEmptiedAndRefilledWhenTheEngineStartsAgain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RestartTheEngineAndInternAgain(), testing::ExitedWithCode(0), "emptied 1 refilled 1");
}

// A device that loses its API state asks the areas above it to rebuild: the
// running engine must answer, and stop answering once it is cleaned up.
void StartAndStopTheEngineWatchingResourceRecreation()
{
    InitializeEngine();
    const bool answered = GetModuleInterface<IGfxResourceRecreation>() != nullptr;
    // No device, no textures, shaders or render textures: nothing to rebuild,
    // and asking must not fail.
    RecreateGfxResources(kGfxRecreateTextures | kGfxRecreateShaders | kGfxRecreateRenderTextures);
    CleanupEngine();
    const bool gone = GetModuleInterface<IGfxResourceRecreation>() == nullptr;
    std::fprintf(stderr, "answered %d gone %d\n", answered, gone);
    std::exit(answered && gone ? 0 : 1);
}

TEST(PlayerEngineShutdownDeathTest, TheRunningEngineRebuildsGraphicsResourcesOnRequest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartAndStopTheEngineWatchingResourceRecreation(), testing::ExitedWithCode(0), "answered 1 gone 1");
}

// What the shaders keep by property id or keyword index across draws (the
// global keywords and values, the fixed-function transform block's id) must
// not outlive the registries: after a restart the second run's names get the
// same ids, and must neither see the first run's values nor be taken for
// the transform block.
void RestartTheEngineWithGlobalShaderState()
{
    InitializeEngine();
    const InternedIds first = InternFor("Global");
    const int32_t firstTransform = GetFFTransformPropertyId();
    {
        ShaderGlobalState& globals = GetShaderGlobalState();
        ShaderKeywordSet keywords;
        keywords.words[0] = globals.globalKeywords[0];
        keywords.words[1] = globals.globalKeywords[1];
        keywords.Enable(first.keyword);
        globals.globalKeywords[0] = keywords.words[0];
        globals.globalKeywords[1] = keywords.words[1];
        const float value[4] = {1, 2, 3, 4};
        globals.globalProperties.SetFloat(first.property, 7.0f);
        globals.globalProperties.SetVector(first.property, value);
        TextureBindingSource texture;
        texture.textureID = 5;
        globals.globalProperties.SetTextureWithScaleOffset(first.property, &texture, 2, 2, 0, 0);
    }
    CleanupEngine();

    InitializeEngine();
    const InternedIds second = InternFor("Other");
    const int32_t takesTheTransformId = FastPropertyName::Intern("_RestartTakesTheTransformId");
    // The fixture reaches the fault only when the ids come round again.
    const bool reused =
        second.property == first.property && second.keyword == first.keyword && takesTheTransformId == firstTransform;
    ShaderGlobalState& globals = GetShaderGlobalState();
    ShaderKeywordSet keywords;
    keywords.words[0] = globals.globalKeywords[0];
    keywords.words[1] = globals.globalKeywords[1];
    const bool forgotten = !keywords.IsEnabled(second.keyword) &&
                           globals.globalProperties.FindFloat(second.property) == nullptr &&
                           globals.globalProperties.FindVector(second.property) == nullptr &&
                           globals.globalProperties.FindTexEnv(second.property) == nullptr;
    const int32_t transform = GetFFTransformPropertyId();
    const bool transformOwnName =
        transform != takesTheTransformId && std::strcmp(FastPropertyName::GetName(transform), "_ffTransform") == 0;
    CleanupEngine();
    std::fprintf(stderr, "reused %d forgotten %d transform %d (ids %d %d %d, then %d %d %d, transform %d)\n", reused,
                 forgotten, transformOwnName, first.property, first.keyword, firstTransform, second.property,
                 second.keyword, takesTheTransformId, transform);
    std::exit(reused && forgotten && transformOwnName ? 0 : 1);
}

TEST(PlayerEngineShutdownDeathTest, ShaderStateKeptByIdDoesNotOutliveTheRegistries)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RestartTheEngineWithGlobalShaderState(), testing::ExitedWithCode(0),
                "reused 1 forgotten 1 transform 1");
}
}  // namespace
