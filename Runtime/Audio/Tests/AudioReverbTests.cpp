/*
 * Tests the reverb preset table, the reverb zone and the reverb filter against what the kit ends
 * up holding. The fixture puts one zone at the origin; tests change its fields, run
 * CheckConsistency or OnAfterLoad, and read back the fields or the properties of the kit's reverb.
 * Distance effects are measured by handing the manager a listener position and asking the kit
 * system for its reverb level. The filter test does the same through the parameters of the
 * filter's DSP unit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Audio/AudioReverbFilter.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
class AudioReverb : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        manager->OnAfterLoad(0);
        ASSERT_NE(nullptr, manager->GetAudioKitSystem());
        room = CreateGameObject("Room", "Transform", "AudioReverbZone", nullptr);
        zone = static_cast<AudioReverbZone*>(room->GetComponentExactClassID(ClassID(AudioReverbZone)));
        ASSERT_NE(nullptr, zone);
    }
    void TearDown() override
    {
        // The zone is destroyed while the manager is still up, before the base fixture takes it
        // down.
        DestroyObjectHighLevel(room, true);
        AudioManagerTest::TearDown();
    }
    float LevelWithEarAt(float x)
    {
        const float ear[3] = {x, 0.0f, 0.0f}, zero[3] = {0, 0, 0}, up[3] = {0, 1, 0}, forward[3] = {0, 0, 1};
        manager->SetListenerAttributes(ear, zero, up, forward);
        // Starts at -1, which is no valid level, so a query that writes nothing cannot pass for
        // silence.
        float level = -1.0f;
        EXPECT_EQ(AUDIOKIT_OK, manager->GetAudioKitSystem()->getReverbLevel(&level));
        return level;
    }
    // Whether a unit named "SFX Reverb" feeds the unit below the master's head.
    bool ReverbRoutedUnderMaster()
    {
        AudioKit::DSP* head = nullptr;
        manager->GetChannelGroup_AudioKitMaster()->getDSPHead(&head);
        AudioKit::DSP* target = nullptr;
        head->getInput(0, &target, nullptr);
        if (target != nullptr)
            target->getInput(0, &target, nullptr);
        int inputs = 0;
        target->getNumInputs(&inputs);
        for (int i = 0; i < inputs; ++i)
        {
            AudioKit::DSP* input = nullptr;
            target->getInput(i, &input, nullptr);
            char name[64] = {};
            input->getInfo(name, nullptr, nullptr, nullptr, nullptr);
            if (std::strcmp(name, "SFX Reverb") == 0)
                return true;
        }
        return false;
    }

    Vantu::GameObject* room = nullptr;
    AudioReverbZone* zone = nullptr;
};

// Takes as arguments the columns that differ between the rows tested and checks the others against
// constants. The modulation columns are not covered, so the caller tests them where they matter.
// The preset is printed with each failure, as many calls share these lines.
void ExpectRow(int preset, int environment, int roomValue, int roomHF, float decay, float decayHF, int reflections,
               float reflectionsDelay, int reverb, float reverbDelay, float diffusion, float density, unsigned flags)
{
    const AUDIOKIT_REVERB_PROPERTIES* row = GetReverbPresetRow(preset);
    ASSERT_NE(nullptr, row) << preset;
    EXPECT_EQ(0, row->Instance) << preset;
    EXPECT_EQ(environment, row->Environment) << preset;
    EXPECT_EQ(roomValue, row->Room) << preset;
    EXPECT_EQ(roomHF, row->RoomHF) << preset;
    EXPECT_EQ(0, row->RoomLF) << preset;
    EXPECT_FLOAT_EQ(decay, row->DecayTime) << preset;
    EXPECT_FLOAT_EQ(decayHF, row->DecayHFRatio) << preset;
    EXPECT_FLOAT_EQ(1.0f, row->DecayLFRatio) << preset;
    EXPECT_EQ(reflections, row->Reflections) << preset;
    EXPECT_FLOAT_EQ(reflectionsDelay, row->ReflectionsDelay) << preset;
    EXPECT_EQ(reverb, row->Reverb) << preset;
    EXPECT_FLOAT_EQ(reverbDelay, row->ReverbDelay) << preset;
    EXPECT_FLOAT_EQ(5000.0f, row->HFReference) << preset;
    EXPECT_FLOAT_EQ(250.0f, row->LFReference) << preset;
    EXPECT_FLOAT_EQ(diffusion, row->Diffusion) << preset;
    EXPECT_FLOAT_EQ(density, row->Density) << preset;
    EXPECT_EQ(flags, row->Flags) << preset;
}
}  // namespace

TEST_F(AudioReverb, ThePresetTableHoldsTwentySevenRowsWithTheirEnvironments)
{
    ExpectRow(0, -1, -10000, -10000, 1.0f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.0f, 0.0f, 0x33f);
    ExpectRow(1, 0, -1000, -100, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100.0f, 100.0f, 0x3f);
    ExpectRow(9, 8, -1000, 0, 2.91f, 1.3f, -602, 0.015f, -302, 0.022f, 100.0f, 100.0f, 0x1f);
    ExpectRow(23, 22, -1000, -4000, 1.49f, 0.1f, -449, 0.007f, 1700, 0.011f, 100.0f, 100.0f, 0x3f);
    EXPECT_FLOAT_EQ(1.18f, GetReverbPresetRow(23)->ModulationTime);
    EXPECT_FLOAT_EQ(0.348f, GetReverbPresetRow(23)->ModulationDepth);
    // The environment is the preset less one, so row 0 has -1 and row 26 has 25.
    for (int preset = 0; preset < kReverbPresetCount; ++preset)
        EXPECT_EQ(preset - 1, GetReverbPresetRow(preset)->Environment);
    // 27 is the preset number with which zones and filters send their own settings, and it has no
    // row.
    EXPECT_EQ(nullptr, GetReverbPresetRow(27));
    EXPECT_EQ(nullptr, GetReverbPresetRow(-1));
}

TEST_F(AudioReverb, ANewZoneHasGenericFieldsAndAUserZoneSendsItsOwn)
{
    EXPECT_EQ(10.0f, zone->m_MinDistance);
    EXPECT_EQ(15.0f, zone->m_MaxDistance);
    // Preset 1 is the default, and the fields below hold the values of row 1.
    EXPECT_EQ(1, zone->m_ReverbPreset);
    EXPECT_EQ(-1000, zone->m_Room);
    EXPECT_EQ(-100, zone->m_RoomHF);
    EXPECT_FLOAT_EQ(1.49f, zone->m_DecayTime);
    EXPECT_EQ(-2602, zone->m_Reflections);
    EXPECT_EQ(200, zone->m_Reverb);

    // With preset 27 the zone's own fields are sent in place of a table row.
    zone->m_ReverbPreset = 27;
    zone->m_Room = -500;
    zone->m_DecayTime = 3.0f;
    zone->m_RoomRolloffFactor = 5.0f;
    zone->CheckConsistency();
    // CheckConsistency leaves the rolloff factor alone; it is OnAfterLoad that sets it to zero.
    EXPECT_EQ(5.0f, zone->m_RoomRolloffFactor);
    zone->OnAfterLoad(0);
    EXPECT_EQ(0.0f, zone->m_RoomRolloffFactor);
    AUDIOKIT_REVERB_PROPERTIES sent = {};
    ASSERT_NE(nullptr, zone->GetReverb());
    zone->GetReverb()->getProperties(&sent);
    EXPECT_EQ(-500, sent.Room);
    EXPECT_EQ(3.0f, sent.DecayTime);
    // This test sets none of these last four, so they show what accompanies a user zone's own
    // values.
    EXPECT_EQ(0x33fu, sent.Flags);
    EXPECT_EQ(1.0f, sent.DecayLFRatio);
    EXPECT_EQ(0.25f, sent.ModulationTime);
    EXPECT_EQ(0.0f, sent.ModulationDepth);

    // A stored preset overwrites the user fields on load.
    zone->m_ReverbPreset = 9;
    // Row 9 has a RoomHF of 0 and a decay of 2.91, which replaces the 3.0 set above.
    zone->OnAfterLoad(0);
    EXPECT_EQ(0, zone->m_RoomHF);
    EXPECT_FLOAT_EQ(2.91f, zone->m_DecayTime);
}

TEST_F(AudioReverb, ZoneConsistencyClampsAsTable)
{
    // A maximum below the minimum is raised to it, so 8 and 5 become 8 and 8; the minimum is not
    // lowered.
    zone->m_MinDistance = 8.0f;
    zone->m_MaxDistance = 5.0f;
    zone->m_HFReference = 500.0f;
    zone->m_ReflectionsDelay = 1.0f;
    zone->m_Reverb = 5000;
    zone->m_ReverbPreset = 99;
    zone->CheckConsistency();
    EXPECT_EQ(8.0f, zone->m_MaxDistance);
    EXPECT_EQ(1000.0f, zone->m_HFReference);
    EXPECT_FLOAT_EQ(0.3f, zone->m_ReflectionsDelay);
    EXPECT_EQ(2000, zone->m_Reverb);
    // An unknown preset number is kept as stored, unlike the clamped fields.
    EXPECT_EQ(99, zone->m_ReverbPreset);
    zone->m_MinDistance = -1.0f;
    zone->CheckConsistency();
    EXPECT_EQ(0.0f, zone->m_MinDistance);
}

TEST_F(AudioReverb, TheReverbLevelIsFullInsideFadesBetweenAndIsSilentOutside)
{
    ASSERT_NE(nullptr, zone->GetReverb());
    EXPECT_TRUE(ReverbRoutedUnderMaster());
    // Between the zone's default distances of 10 and 15 the level falls in a straight line, (15 -
    // x) / 5: x = 12.5 gives 0.5 and x = 14 gives 0.2.
    struct Case
    {
        float x;
        float level;
    } cases[] = {{0.0f, 1.0f}, {10.0f, 1.0f}, {12.5f, 0.5f}, {14.0f, 0.2f}, {15.0f, 0.0f}, {40.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.level, LevelWithEarAt(c.x), 1e-5f) << c.x;

    // Disabled it stops counting; enabled again it is the same kit reverb.
    AudioKit::Reverb* reverb = zone->GetReverb();
    // Disabling silences the zone even at its centre but keeps the kit reverb, so pointers to it
    // and its routing stay valid.
    zone->SetEnabled(false);
    EXPECT_EQ(0.0f, LevelWithEarAt(0.0f));
    EXPECT_EQ(reverb, zone->GetReverb());
    zone->SetEnabled(true);
    EXPECT_EQ(reverb, zone->GetReverb());
    EXPECT_EQ(1.0f, LevelWithEarAt(0.0f));
    EXPECT_TRUE(ReverbRoutedUnderMaster());
}

TEST_F(AudioReverb, AZoneWhoseReverbIsRefusedStaysSilentUntilALaterInitSucceeds)
{
    Vantu::GameObject* other = CreateGameObject("Other", "Transform", nullptr);
    // At 100 the fixture's own zone, which ends at 15, adds nothing, so the level there comes from
    // the new zone alone.
    other->GetTransform()->SetPosition(Vector3f(100.0f, 0.0f, 0.0f));
    // Forced before the component is added, because a zone asks for its reverb while it is being
    // added. Only one call fails, which lets the later Init succeed.
    AudioKit::Testing_ForceResult("System::createReverb", AUDIOKIT_ERR_MEMORY, 1);
    ConsoleCapture console;
    std::string error;
    AudioReverbZone* refused = static_cast<AudioReverbZone*>(AddComponentByName(*other, "AudioReverbZone", &error));
    ASSERT_NE(nullptr, refused) << error;
    EXPECT_EQ(nullptr, refused->GetReverb());
    EXPECT_FALSE(console.Text().empty());
    // The listener stands at the centre of the refused zone, where a working one would give 1.
    EXPECT_EQ(0.0f, LevelWithEarAt(100.0f));
    refused->Init();
    EXPECT_NE(nullptr, refused->GetReverb());
    EXPECT_EQ(1.0f, LevelWithEarAt(100.0f));
    DestroyObjectHighLevel(other, true);
}

TEST_F(AudioReverb, TheReverbFilterCopiesItsPresetAndKeepsItsOwnDryLevelAndReflectionsDelay)
{
    Vantu::GameObject* hall = CreateGameObject("Hall", "Transform", "AudioSource", "AudioReverbFilter", nullptr);
    AudioReverbFilter* filter =
        static_cast<AudioReverbFilter*>(hall->GetComponentExactClassID(ClassID(AudioReverbFilter)));
    ASSERT_NE(nullptr, filter);
    // These two fields are set before the preset is applied and must survive it: row 1 has a
    // reflections delay of 0.007, yet 0.1 has to reach the unit.
    filter->m_DryLevel = -300.0f;
    filter->m_ReflectionsDelay = 0.1f;
    filter->m_ReverbPreset = 1;
    // Update first copies the preset's row into the fields and then sends them to the unit.
    filter->Update();
    AudioKit::DSP* dsp = filter->GetDSP();
    ASSERT_NE(nullptr, dsp);
    // Indexes 0 and 6 carry the filter's own values; the others come from row 1 or are fixed, such
    // as the 1.49 decay at index 3.
    struct Case
    {
        int index;
        float value;
    } cases[] = {{0, -300.0f}, {1, -1000.0f}, {2, -100.0f}, {3, 1.49f},   {4, 0.83f},    {5, -2602.0f}, {6, 0.1f},
                 {7, 200.0f},  {8, 0.011f},   {9, 100.0f},  {10, 100.0f}, {11, 5000.0f}, {12, 0.0f},    {13, 250.0f}};
    for (const Case& c : cases)
    {
        float value = 0.0f;
        dsp->getParameter(c.index, &value, nullptr, 0);
        EXPECT_FLOAT_EQ(c.value, value) << c.index;
    }
    EXPECT_EQ(-1000.0f, filter->m_Room);
    EXPECT_FLOAT_EQ(0.011f, filter->m_ReverbDelay);

    // User settings go out unchanged; a reflections delay past the kit's range is refused there.
    filter->m_ReverbPreset = 27;
    filter->m_Room = -2500.0f;
    filter->m_ReflectionsDelay = 0.5f;
    filter->Update();
    float value = 0.0f;
    dsp->getParameter(1, &value, nullptr, 0);
    EXPECT_EQ(-2500.0f, value);
    // The unit refuses 0.5 and keeps the 0.1 it had, while the filter's field keeps 0.5, so the
    // two may differ after an out-of-range value.
    dsp->getParameter(6, &value, nullptr, 0);
    EXPECT_FLOAT_EQ(0.1f, value);
    EXPECT_EQ(0.5f, filter->m_ReflectionsDelay);
    DestroyObjectHighLevel(hall, true);
}
