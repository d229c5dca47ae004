/*
 * Builds an audio mixer from a "mixers" entry. ReadGroups checks the list and resolves parent
 * names to indices. MakeMixerAsset then creates the mixer, one object for each group and a single
 * snapshot, and hands the same list to Describe, from which the runtime constant is built. A
 * group's position in the list ties these together: it picks the group's identity, its parameter
 * slots and its place among the objects. FindMixerGroup later looks a group up by name in the
 * finished tree.
 */
#include "tools/DataFolderWriter/MixerContent.h"

#include <vector>

#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerGroup.h"
#include "Runtime/Audio/AudioMixerSnapshot.h"
#include "Runtime/Audio/Tests/AudioMixerTestSupport.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "tools/DataFolderWriter/ContentReading.h"

namespace ContentWriter
{
namespace
{
using namespace AudioMixerBlob;

// A group at this level or below is silent to the runtime; the top is as
// loud as a mixer group is made.
constexpr float kSilentDecibels = -80.0f;
// Both decibel limits are themselves allowed values.
constexpr float kLoudestDecibels = 20.0f;
constexpr size_t kMaxGroups = 64;
constexpr char kSnapshotName[] = "Snapshot";

// One checked group of the list. The parent is an index into the same list, always lower than the
// group's own, and -1 marks the master.
struct GroupEntry
{
    std::string name;
    int32_t parent = -1;
    float volume = 0.0f;
};

// Group i's volume is parameter 2i and its pitch 2i + 1; no group carries
// effects (each gets the runtime's own fader), and the one snapshot holds
// the described volumes at pitch 1. The engine's own constant builder makes
// it, with the group identities it gives (the same on every build); a
// group's identity need only be unique within its mixer.
TestMixerDescription Describe(const std::vector<GroupEntry>& groups)
{
    TestMixerDescription d;
    TestMixerSnapshot snapshot;
    snapshot.name = kSnapshotName;
    for (size_t i = 0; i < groups.size(); ++i)
    {
        TestMixerGroup group;
        group.name = groups[i].name;
        group.parent = groups[i].parent;
        group.volumeIndex = uint32_t(2 * i);
        group.pitchIndex = uint32_t(2 * i + 1);
        d.groups.push_back(group);
        // The order of these two pushes must match the indices above. If group 1 is at -6
        // decibels, values[2] is -6 and values[3] is 1.
        snapshot.values.push_back(groups[i].volume);
        snapshot.values.push_back(1.0f);
    }
    d.snapshots.push_back(snapshot);
    return d;
}

// Returns at least one group and at most kMaxGroups, in the order of the entry. MakeMixerAsset
// counts on this when it takes the first object as master.
std::vector<GroupEntry> ReadGroups(const json& entry, const std::string& file, const std::string& where)
{
    auto list = entry.find("groups");
    if (list == entry.end() || !list->is_array() || list->empty())
        Fail(file, where, "the field 'groups' must list the mixer's groups, the master first");
    if (list->size() > kMaxGroups)
        Fail(file, where, "more than " + std::to_string(kMaxGroups) + " groups");
    std::vector<GroupEntry> groups;
    for (size_t i = 0; i < list->size(); ++i)
    {
        const json& group = (*list)[i];
        const std::string at = where + " groups[" + std::to_string(i) + "]";
        if (!group.is_object())
            Fail(file, at, "must be an object");
        CheckKeys(group, {"name", "parent", "volume"}, file, at);
        GroupEntry made;
        made.name = GetString(group, "name", file, at);
        if (made.name.find('/') != std::string::npos)
            Fail(file, at, "a group's name may not hold '/': sources name a group as mixer/group");
        // Names must be unique because both the parent search below and FindMixerGroup pick a
        // group by name alone.
        for (const GroupEntry& earlier : groups)
            if (earlier.name == made.name)
                Fail(file, at, "a second group of the name " + Quoted(made.name));
        const std::string parent = GetString(group, "parent", file, at, false);
        if (i == 0 && !parent.empty())
            Fail(file, at, "the first group is the master: it has no parent");
        if (i > 0)
        {
            if (parent.empty())
                Fail(file, at, "every group but the first names its parent");
            // Searches only the groups already read, so a group can name neither itself nor a
            // later one, and the tree cannot loop. In the list Master, Music, Drums, a Drums whose
            // parent is "Music" gets index 1.
            for (size_t p = 0; p < groups.size() && made.parent < 0; ++p)
                if (groups[p].name == parent)
                    made.parent = int32_t(p);
            if (made.parent < 0)
                Fail(file, at, "the parent " + Quoted(parent) + " is not a group listed before it");
        }
        made.volume = group.contains("volume") ? GetNumber(group["volume"], file, at, "volume") : 0.0f;
        // Written as a negated range so that a NaN, which fails both comparisons, would be refused
        // too.
        if (!(made.volume >= kSilentDecibels && made.volume <= kLoudestDecibels))
            Fail(file, at, "the field 'volume' must be from -80 to 20 decibels");
        groups.push_back(made);
    }
    return groups;
}

// The cast is unchecked: it relies on T::kClassID being the class ID of T itself.
template <class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}
}  // namespace

MadeAsset MakeMixerAsset(const AssetContext& context)
{
    const json& entry = context.entry;
    CheckKeys(entry, {"name", "groups"}, context.file, context.where);
    // The whole list is checked before the first object is produced, so a bad group entry fails
    // with nothing created.
    const std::vector<GroupEntry> groups = ReadGroups(entry, context.file, context.where);

    AudioMixer* mixer = Make<AudioMixer>();
    MadeAsset made;
    made.asset = mixer;
    std::vector<AudioMixerGroup*> objects;
    for (size_t i = 0; i < groups.size(); ++i)
    {
        AudioMixerGroup* group = Make<AudioMixerGroup>();
        group->SetName(groups[i].name.c_str());
        group->m_AudioMixer = mixer;
        // The identity comes from the list index, so the objects must be made in the same order in
        // which Describe lists the groups.
        group->m_GroupID = TestMixerGroupGUID(uint32_t(i));
        // The parent's object already exists, since ReadGroups accepts only earlier groups as
        // parents. The master has parent -1 and skips this.
        if (groups[i].parent >= 0)
            objects[size_t(groups[i].parent)]->m_Children.push_back(PPtr<AudioMixerGroup>(group));
        objects.push_back(group);
        made.companions.push_back(group);
    }
    AudioMixerSnapshot* snapshot = Make<AudioMixerSnapshot>();
    snapshot->SetName(kSnapshotName);
    snapshot->m_AudioMixer = mixer;
    made.companions.push_back(snapshot);
    mixer->m_MasterGroup = objects[0];
    mixer->m_Snapshots.push_back(PPtr<AudioMixerSnapshot>(snapshot));
    mixer->m_StartSnapshot = snapshot;
    // Describe gets the same list the objects were made from, which keeps the constant's group
    // order equal to theirs.
    mixer->SetConstant(BuildTestMixerConstant(Describe(groups), mixer->GetAllocator()));
    return made;
}

// Walks the tree with an explicit stack, so the last child is visited first. With unique names the
// order does not affect the result. Child references that resolve to null are skipped.
AudioMixerGroup* FindMixerGroup(Object* mixer, const std::string& groupName)
{
    if (mixer == nullptr || !mixer->IsDerivedFromClassID(ClassID(AudioMixer)))
        return nullptr;
    // The tree from the master down; a made mixer has no loops.
    std::vector<AudioMixerGroup*> work;
    if (AudioMixerGroup* master = static_cast<AudioMixer*>(mixer)->m_MasterGroup)
        work.push_back(master);
    while (!work.empty())
    {
        AudioMixerGroup* group = work.back();
        work.pop_back();
        if (groupName == group->GetName())
            return group;
        for (const PPtr<AudioMixerGroup>& child : group->m_Children)
            if (AudioMixerGroup* found = child)
                work.push_back(found);
    }
    return nullptr;
}
}  // namespace ContentWriter
