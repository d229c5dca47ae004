/*
 * Drives the script audio hooks through the module interface registry: a filter is made for a
 * behaviour, its DSP appears at the first request and is reused afterwards, and unregistering the
 * hooks takes the interface away again.
 */
#include <gtest/gtest.h>

#include "Runtime/Audio/ScriptAudioFilter.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

TEST(AudioScriptFilters, TheDSPIsMadeOnDemandOnceAndCarriesTheBypass)
{
    RegisterScriptAudioHooks();
    IScriptAudioHooks* hooks = GetModuleInterface<IScriptAudioHooks>();
    ASSERT_NE(hooks, nullptr);
    // The test compares only the pointer's value and never dereferences it, so any non-null number
    // will do.
    Object* behaviour = reinterpret_cast<Object*>(0x40);
    void* filter = hooks->CreateScriptFilter(behaviour);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(static_cast<ScriptAudioFilter*>(filter)->behaviour, behaviour);
    EXPECT_EQ(hooks->GetExistingDSP(filter), nullptr);

    void* dsp = hooks->GetOrCreateDSP(filter);
    ASSERT_NE(dsp, nullptr);
    EXPECT_EQ(hooks->GetOrCreateDSP(filter), dsp);
    EXPECT_EQ(hooks->GetExistingDSP(filter), dsp);
    hooks->SetDSPBypass(dsp, true);
    EXPECT_TRUE(static_cast<ScriptFilterDSP*>(dsp)->bypass);
    hooks->SetDSPBypass(dsp, false);
    EXPECT_FALSE(static_cast<ScriptFilterDSP*>(dsp)->bypass);

    // Null filters and DSPs are no-ops, as a component without a filter passes them.
    EXPECT_EQ(hooks->GetExistingDSP(nullptr), nullptr);
    hooks->SetDSPBypass(nullptr, true);
    hooks->DestroyScriptFilter(nullptr);
    hooks->DestroyScriptFilter(filter);

    UnregisterScriptAudioHooks();
    EXPECT_EQ(GetModuleInterface<IScriptAudioHooks>(), nullptr);
    // Registers the hooks again, so tests that run later in this process still find the interface.
    RegisterScriptAudioHooks();
}
