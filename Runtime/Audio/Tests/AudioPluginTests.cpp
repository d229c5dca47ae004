/*
 * Tests the adapter that turns native plug-in definitions into AudioKit DSP units. A gain effect
 * made of plain callbacks records its calls in globals; the fixture zeroes the counters and
 * installs a registry that offers whatever a test puts into g_Registered. Tests either build an
 * AudioPluginDSPFactory straight from a definition or let GetAudioPluginDSPFactories scan the
 * registry. Audio is pushed by calling the read callback by hand with a kit state that names the
 * unit, after setting the DSP clock where continuity matters.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioPluginInterface.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// A test plug-in: a gain with one parameter, its calls counted.
struct GainData
{
    float gain = 1.0f;
};
int g_Creates = 0, g_Releases = 0, g_Processes = 0;
// First side-chain sample as the latest process call found it. A missing buffer also records 0, so
// only a nonzero value proves that a side chain was heard.
float g_SideChainAtProcess = 0.0f;

// The state owns the GainData made here until GainRelease deletes it, so each unit has its own
// gain.
int GainCreate(AudioPluginEffectState* state)
{
    ++g_Creates;
    state->effectdata = new GainData();
    return 0;
}
int GainRelease(AudioPluginEffectState* state)
{
    ++g_Releases;
    delete static_cast<GainData*>(state->effectdata);
    return 0;
}
// Scales length * inchannels interleaved samples, 128 for 64 stereo frames. The output channel
// count is ignored, so out needs room for as many channels as in.
int GainProcess(AudioPluginEffectState* state, float* in, float* out, unsigned int length, int inchannels, int)
{
    ++g_Processes;
    g_SideChainAtProcess = state->sidechainbuffer != nullptr ? state->sidechainbuffer[0] : 0.0f;
    const float gain = static_cast<GainData*>(state->effectdata)->gain;
    for (size_t i = 0; i < size_t(length) * size_t(inchannels); ++i)
        out[i] = in[i] * gain;
    return 0;
}
// The index is ignored, so whatever reaches this callback changes the gain. Refusing a bad index
// is left to the adapter, which is what the round-trip test checks.
int GainSet(AudioPluginEffectState* state, int, float value)
{
    static_cast<GainData*>(state->effectdata)->gain = value;
    return 0;
}
// Either output may be null and is then skipped. The text needs room for five bytes, terminator
// included.
int GainGet(AudioPluginEffectState* state, int, float* value, char* text)
{
    if (value != nullptr)
        *value = static_cast<GainData*>(state->effectdata)->gain;
    if (text != nullptr)
        strcpy(text, "gain");
    return 0;
}
// Has the signature of both create and reset, so a test can put it in either slot; a nonzero
// return means failure.
int Fails(AudioPluginEffectState*)
{
    return 1;
}

// Shared by the definitions from MakeGain, whose paramdefs point here. A test that changes it
// affects them all until the next MakeGain call writes the name, unit, maximum and default again.
AudioPluginParameterDefinition g_GainParameter = {};

AudioPluginDefinition MakeGain(const char* name)
{
    AudioPluginDefinition definition = {};
    definition.structsize = sizeof(AudioPluginDefinition);
    definition.paramstructsize = sizeof(AudioPluginParameterDefinition);
    definition.numparameters = 1;
    snprintf(definition.name, sizeof(definition.name), "%s", name);
    definition.create = GainCreate;
    definition.release = GainRelease;
    definition.process = GainProcess;
    definition.setfloatparameter = GainSet;
    definition.getfloatparameter = GainGet;
    strcpy(g_GainParameter.name, "Gain");
    strcpy(g_GainParameter.unit, "x");
    g_GainParameter.max = 4.0f;
    g_GainParameter.defaultval = 1.0f;
    definition.paramdefs = &g_GainParameter;
    return definition;
}

// The player's registry as the test fills it.
std::vector<AudioPluginDefinition> g_Registered;
// Holds addresses into g_Registered, so they go stale when that vector changes; TestPluginEffects
// rebuilds them on each call. It is a global because the caller reads the array after the callback
// has returned.
std::vector<AudioPluginDefinition*> g_Pointers;
// All registered definitions are offered as one plug-in, so the answer is 0 or 1 and
// TestPluginEffects can ignore its index.
int TestPluginCount()
{
    return g_Registered.empty() ? 0 : 1;
}
int TestPluginEffects(int, void* out)
{
    g_Pointers.clear();
    for (AudioPluginDefinition& definition : g_Registered)
        g_Pointers.push_back(&definition);
    *static_cast<AudioPluginDefinition***>(out) = g_Pointers.data();
    return int(g_Pointers.size());
}

class AudioPluginAdapter : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        manager->OnAfterLoad(0);
        system = manager->GetAudioKitSystem();
        ASSERT_NE(nullptr, system);
        g_Creates = g_Releases = g_Processes = 0;
        SetNativePluginRegistry(TestPluginCount, TestPluginEffects);
    }
    // The registry is emptied and scanned once more while the test callbacks are still installed,
    // so that factories from this test and their units go before the callbacks are withdrawn and
    // the manager is torn down.
    void TearDown() override
    {
        g_Registered.clear();
        int count = 0;
        GetAudioPluginDSPFactories(&count);
        SetNativePluginRegistry(nullptr, nullptr);
        AudioManagerTest::TearDown();
    }
    // One block through a unit, as the kit's mixer calls it.
    static void Process(AudioKit::DSP* dsp, unsigned int frames, uint64_t tick)
    {
        // A block counts as contiguous when its tick follows on from the block before: after 256
        // frames at tick 1000 that is 1256.
        GetDSPClockBlock().dspTick.store(tick);
        std::vector<float> in(frames * 2, 0.5f), out(frames * 2);
        AUDIOKIT_DSP_STATE state = {dsp, nullptr};
        // A failed ASSERT only leaves this helper; the calling test carries on.
        ASSERT_EQ(AUDIOKIT_OK, AudioPluginDSPReadCallback(&state, in.data(), out.data(), frames, 2, 2));
    }
    AudioKit::System* system = nullptr;
};
}  // namespace

TEST_F(AudioPluginAdapter, ParametersRoundTripAndAnIndexPastTheCountIsRefused)
{
    AudioPluginDSPFactory factory(MakeGain("Gain"), true);
    AudioKit::DSP* dsp = factory.CreateDSP(system, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    EXPECT_EQ(1, g_Creates);
    const AUDIOKIT_DSP_DESCRIPTION& kit = factory.GetDescription()->kit;
    ASSERT_EQ(1, kit.numparameters);
    EXPECT_STREQ("Gain", kit.paramdesc[0].name);
    EXPECT_STREQ("x", kit.paramdesc[0].label);
    // MakeGain sets no description, and the kit still gets an empty string, since EXPECT_STREQ
    // would fail on null.
    EXPECT_STREQ("", kit.paramdesc[0].description);
    EXPECT_EQ(4.0f, kit.paramdesc[0].max);
    EXPECT_EQ(AUDIOKIT_OK, dsp->setParameter(0, 2.5f));
    float value = 0.0f;
    char text[16] = {};
    EXPECT_EQ(AUDIOKIT_OK, dsp->getParameter(0, &value, text, sizeof(text)));
    EXPECT_EQ(2.5f, value);
    EXPECT_STREQ("gain", text);
    // Valid indexes run from 0 to numparameters - 1, here just 0, so both neighbours are refused.
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_PARAM, dsp->setParameter(1, 1.0f));
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_PARAM, dsp->setParameter(-1, 1.0f));
    EXPECT_EQ(1, factory.GetInstanceCount());
    dsp->release();
    EXPECT_EQ(1, g_Releases);
    EXPECT_EQ(0, factory.GetInstanceCount());
}

TEST_F(AudioPluginAdapter, CallbacksWithoutStateAnswerInvalidHandleAndFailuresAnswerUnsupported)
{
    AudioPluginDefinition definition = MakeGain("Failing");
    definition.reset = Fails;
    AudioPluginDSPFactory factory(definition, true);
    AudioKit::DSP* dsp = factory.CreateDSP(system, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    // Fails returns 1 but the unit answers 80: the adapter maps the plug-in's failure to a kit
    // result and does not pass its number on.
    EXPECT_EQ(AUDIOKIT_RESULT(80), dsp->reset());
    void* state = nullptr;
    dsp->getUserData(&state);
    // The callbacks find the adapter's state through the unit's user data. It is taken out for the
    // three calls below and put back afterwards, so that later use of the unit finds it again.
    dsp->setUserData(nullptr);
    AUDIOKIT_DSP_STATE kitState = {dsp, nullptr};
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_HANDLE, AudioPluginDSPResetCallback(&kitState));
    // Null buffers and zero frames are fine here, as the missing state has to be noticed first.
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_HANDLE, AudioPluginDSPReadCallback(&kitState, nullptr, nullptr, 0, 2, 2));
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_HANDLE, AudioPluginDSPSetParameterCallback(&kitState, 0, 1.0f));
    dsp->setUserData(state);

    // A definition whose create fails gives no unit and leaves nothing linked.
    definition.create = Fails;
    AudioPluginDSPFactory refusing(definition, true);
    EXPECT_EQ(nullptr, refusing.CreateDSP(system, nullptr, nullptr));
    EXPECT_EQ(0, refusing.GetInstanceCount());
}

TEST_F(AudioPluginAdapter, TheSideChainIsClearedAfterAContiguousBlockAndBeforeOneAfterAGap)
{
    AudioPluginDefinition definition = MakeGain("Receive");
    definition.flags = kAudioPluginFlagSideChainTarget;
    AudioPluginDSPFactory factory(definition, true);
    std::vector<float> sideChain(256 * 2, 0.0f);
    AudioKit::DSP* dsp = factory.CreateDSP(system, nullptr, sideChain.data());
    ASSERT_NE(nullptr, dsp);
    Process(dsp, 256, 1000);  // first block: a gap from tick 0
    // Assigning the same size reuses the vector's storage, so the pointer handed to CreateDSP
    // stays valid.
    sideChain.assign(sideChain.size(), 0.75f);
    Process(dsp, 256, 1256);  // contiguous: heard, then cleared
    EXPECT_EQ(0.75f, g_SideChainAtProcess);
    EXPECT_EQ(0.0f, sideChain[0]);
    EXPECT_EQ(0.0f, sideChain.back());
    sideChain.assign(sideChain.size(), 0.75f);
    // The last block ended at 1256 + 256 = 1512, so tick 4000 leaves a gap and what was written to
    // the side chain counts as stale.
    Process(dsp, 256, 4000);  // after a gap: cleared first, left clear
    EXPECT_EQ(0.0f, g_SideChainAtProcess);
    sideChain.assign(sideChain.size(), 0.5f);
    Process(dsp, 256, 4256);
    EXPECT_EQ(0.5f, g_SideChainAtProcess);
    dsp->release();
}

TEST_F(AudioPluginAdapter, EachUnitsBlocksReachItsOwnStateAsItsParametersLeaveIt)
{
    AudioPluginDSPFactory factory(MakeGain("Pair"), true);
    AudioKit::DSP* units[2] = {factory.CreateDSP(system, nullptr, nullptr), factory.CreateDSP(system, nullptr, nullptr)};
    ASSERT_NE(nullptr, units[0]);
    ASSERT_NE(nullptr, units[1]);
    // Block states of the caller's own, kept across blocks as the kit keeps its units'.
    AUDIOKIT_DSP_STATE states[2] = {{units[0], nullptr}, {units[1], nullptr}};
    std::vector<float> in(64 * 2, 0.5f), out(in.size());
    const float gains[][2] = {{2.0f, 3.0f}, {0.25f, 4.0f}};
    // The second pair of gains arrives after blocks have already run, so a gain remembered from
    // the first pass would show: unit 0 must go from 0.5 * 2 = 1.0 to 0.5 * 0.25 = 0.125.
    for (const auto& pair : gains)
    {
        for (int u = 0; u < 2; ++u)
            ASSERT_EQ(AUDIOKIT_OK, units[u]->setParameter(0, pair[u]));
        for (int block = 0; block < 2; ++block)
            for (int u = 0; u < 2; ++u)
            {
                ASSERT_EQ(AUDIOKIT_OK, AudioPluginDSPReadCallback(&states[u], in.data(), out.data(), 64, 2, 2));
                EXPECT_EQ(0.5f * pair[u], out.front());
                EXPECT_EQ(0.5f * pair[u], out.back());
            }
    }
    // Two gain pairs, two blocks and two units make eight calls.
    EXPECT_EQ(8, g_Processes);
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_HANDLE, AudioPluginDSPReadCallback(nullptr, in.data(), out.data(), 64, 2, 2));
}

TEST_F(AudioPluginAdapter, DefinitionsOfAnotherSizeAreRefusedAndLongNamesCut)
{
    AudioPluginDefinition wrong = MakeGain("Wrong");
    wrong.structsize = 128;
    {
        ConsoleCapture console;
        AudioPluginDSPFactory factory(wrong, true);
        EXPECT_EQ(nullptr, factory.GetDescription());
        EXPECT_EQ(nullptr, factory.CreateDSP(system, nullptr, nullptr));
        EXPECT_NE(std::string::npos, console.Text().find("structure size 128"));
    }
    // Starts from a fresh definition so that the parameter size is the only thing wrong.
    wrong = MakeGain("Wrong");
    wrong.paramstructsize = 60;
    {
        ConsoleCapture console;
        AudioPluginDSPFactory factory(wrong, true);
        EXPECT_EQ(nullptr, factory.GetDescription());
    }
    AudioPluginDefinition longName = MakeGain("");
    // Both name fields are filled to the last byte with no terminator, so the factory has to bound
    // its copy and end the string itself. The parameter name is filled after MakeGain, which would
    // otherwise write it again.
    memset(longName.name, 'n', sizeof(longName.name));
    memset(g_GainParameter.name, 'p', sizeof(g_GainParameter.name));
    AudioPluginDSPFactory factory(longName, false);
    ASSERT_NE(nullptr, factory.GetDescription());
    EXPECT_EQ(31u, strlen(factory.GetDescription()->kit.name));
    EXPECT_EQ(15u, strlen(factory.GetDescription()->kit.paramdesc[0].name));
}

TEST_F(AudioPluginAdapter, ADescriptionOutlivesItsFactoryUntilTheLastUnitGoes)
{
    AudioKit::DSP* dsp = nullptr;
    {
        AudioPluginDSPFactory factory(MakeGain("Short"), false);
        dsp = factory.CreateDSP(system, nullptr, nullptr);
        ASSERT_NE(nullptr, dsp);
    }
    // The index check and the callbacks still need the definition's data here, although the
    // factory has gone out of scope.
    EXPECT_EQ(AUDIOKIT_OK, dsp->setParameter(0, 3.0f));
    float value = 0.0f;
    dsp->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(3.0f, value);
    dsp->release();
    EXPECT_EQ(1, g_Releases);
}

TEST_F(AudioPluginAdapter, TheRegistryKeepsKnownPluginsAndReleasesTheUnitsOfVanishedOnes)
{
    g_Registered = {MakeGain("Alpha"), MakeGain("Beta")};
    int count = 0;
    AudioPluginDSPFactory** factories = GetAudioPluginDSPFactories(&count);
    ASSERT_EQ(2, count);
    AudioPluginDSPFactory* beta = nullptr;
    AudioPluginDSPFactory* alpha = nullptr;
    // Factories are told apart by name, so the test does not depend on their order.
    for (int i = 0; i < count; ++i)
        (strcmp(factories[i]->GetDescription()->kit.name, "Beta") == 0 ? beta : alpha) = factories[i];
    ASSERT_NE(nullptr, beta);
    AudioKit::DSP* unit = beta->CreateDSP(system, nullptr, nullptr);
    ASSERT_NE(nullptr, unit);

    g_Registered = {MakeGain("Alpha")};
    factories = GetAudioPluginDSPFactories(&count);
    ASSERT_EQ(1, count);
    // The same factory object must survive a rescan, not an equal new one.
    EXPECT_EQ(alpha, factories[0]);
    // The scan itself released Beta's unit, so the unit pointer must not be used from here on.
    EXPECT_EQ(1, g_Releases);

    // A definition of the wrong size is never read past its size field.
    g_Registered = {MakeGain("Alpha"), MakeGain("Gamma")};
    g_Registered[1].structsize = 8;
    ConsoleCapture console;
    factories = GetAudioPluginDSPFactories(&count);
    EXPECT_EQ(1, count);
    EXPECT_NE(std::string::npos, console.Text().find("is not used"));

    g_Registered.clear();
    // An empty registry gives a null list as well as a zero count.
    EXPECT_EQ(nullptr, GetAudioPluginDSPFactories(&count));
    EXPECT_EQ(0, count);
}
