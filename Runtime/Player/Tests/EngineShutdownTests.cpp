#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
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
}  // namespace
