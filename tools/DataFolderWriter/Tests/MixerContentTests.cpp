/*
 * Runs one small mixer description through MakeMixerAsset and checks the result from two sides:
 * the constant's group and snapshot arrays, and the group objects looked up by name. The order of
 * the groups in the description is the order of their constant indices, so the expected arrays and
 * the constant share the index i. Fatal assertions on pointers and counts come before the reads
 * that depend on them. Engine classes must be initialized before the mixer is made.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerGroup.h"
#include "Runtime/Audio/AudioMixerSnapshot.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "tools/DataFolderWriter/MixerContent.h"

namespace
{
using namespace AudioMixerBlob;

// The lookup handed to the context finds nothing, which is enough because the mixer described
// below refers to no other asset.
Object* NoAsset(void*, const std::string&)
{
    return nullptr;
}

// The mixer's group objects carry the identities and names the constant
// gives its groups, so a source routed to a group object reaches that
// group's channel group; the one snapshot holds the described volumes.
TEST(DataFolderWriterMixer, GroupObjectsMatchTheConstantsGroupsAndTheSnapshotHoldsTheirVolumes)
{
    EnsureEngineClassesInitialized();
    const nlohmann::json entry = nlohmann::json::parse(R"({"name": "Mix", "groups": [
        {"name": "Master", "volume": -2}, {"name": "World", "parent": "Master", "volume": -80},
        {"name": "Steps", "parent": "World", "volume": 6}, {"name": "Voices", "parent": "Master"}]})");
    const std::string file = "assets.json", where = "mixers[0]";
    const std::filesystem::path folder = ".";
    const ContentWriter::AssetContext context{entry, file, where, folder, NoAsset, nullptr};
    ContentWriter::MadeAsset made = ContentWriter::MakeMixerAsset(context);
    AudioMixer* mixer = static_cast<AudioMixer*>(made.asset);
    ASSERT_NE(nullptr, mixer);
    const AudioMixerConstant* c = mixer->GetConstant();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(nullptr, ValidateAudioMixerConstant(*c));
    ASSERT_EQ(4u, c->groupCount);
    // A parent is an index into the same group list: Steps (2) names World, which is 1, and -1
    // marks the root.
    const int32_t parents[] = {-1, 0, 1, 0};
    // Voices gives no volume and must come out as 0. The comparison is exact, so -80 has to be
    // stored as -80, not as a linear gain.
    const float volumes[] = {-2, -80, 6, 0};
    ASSERT_EQ(1u, c->snapshotCount);
    const SnapshotConstant& snapshot = c->snapshots.Get()[0];
    EXPECT_EQ(MixerNameHash("Snapshot"), snapshot.nameHash);
    // Four groups with a volume and a pitch value each make 8.
    ASSERT_EQ(8u, snapshot.valueCount);
    const char* names[] = {"Master", "World", "Steps", "Voices"};
    for (uint32_t i = 0; i < 4; ++i)
    {
        const GroupConstant& group = c->groups.Get()[i];
        EXPECT_EQ(parents[i], group.parentConstantIndex) << i;
        EXPECT_EQ(volumes[i], snapshot.values.Get()[group.volumeIndex]) << i;
        EXPECT_EQ(1.0f, snapshot.values.Get()[group.pitchIndex]) << i;
        EXPECT_STREQ(names[i], FindMixerName(c->groupNameBuffer.Get(), c->groupNameBufferSize, i));
        AudioMixerGroup* object = ContentWriter::FindMixerGroup(mixer, names[i]);
        ASSERT_NE(nullptr, object) << names[i];
        EXPECT_EQ(0, memcmp(object->m_GroupID.data, c->groupGUIDs.Get()[i].data, 16)) << names[i];
        EXPECT_EQ(mixer, (AudioMixer*)object->m_AudioMixer);
    }
    EXPECT_EQ(ContentWriter::FindMixerGroup(mixer, "Master"), (AudioMixerGroup*)mixer->m_MasterGroup);
    AudioMixerSnapshot* start = mixer->m_StartSnapshot;
    ASSERT_NE(nullptr, start);
    EXPECT_EQ(0, mixer->FindSnapshotIndex(start));
    EXPECT_EQ(nullptr, ContentWriter::FindMixerGroup(mixer, "Drums"));
    // A snapshot is not a mixer, so the lookup must answer null even for a name that exists.
    EXPECT_EQ(nullptr, ContentWriter::FindMixerGroup(start, "Master"));
    for (Object* companion : made.companions)
        DestroySingleObject(companion);
    DestroySingleObject(mixer);
}
}  // namespace
