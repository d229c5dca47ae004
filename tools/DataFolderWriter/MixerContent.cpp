#include "tools/DataFolderWriter/MixerContent.h"

#include <cstring>
#include <vector>

#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerGroup.h"
#include "Runtime/Audio/AudioMixerSnapshot.h"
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
constexpr float kLoudestDecibels = 20.0f;
constexpr size_t kMaxGroups = 64;
constexpr char kSnapshotName[] = "Snapshot";

struct GroupEntry
{
    std::string name;
    int32_t parent = -1;
    float volume = 0.0f;
};

// Identities stay the same from one build to the next: the mixer's name
// and the group's place give them.
GUID GroupIdentity(const std::string& mixer, uint32_t index)
{
    return GUID(MixerNameHash(mixer.c_str()), index + 1, 0x67726f75u, 0x6d697872u);
}

template <class T>
T* Array(Kinemot::memory::Allocator& allocator, OffsetPtr<T>& pointer, size_t count)
{
    T* data = allocator.ConstructArray<T>(count);
    pointer.Set(data);
    return data;
}

void Names(Kinemot::memory::Allocator& allocator, uint32_t& size, OffsetPtr<char>& buffer,
           const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined.append(name.c_str(), name.size() + 1);
    size = uint32_t(joined.size());
    char* data = Array(allocator, buffer, joined.size());
    if (data != nullptr)
        memcpy(data, joined.data(), joined.size());
}

MixerGUID Words(const GUID& guid)
{
    MixerGUID words;
    memcpy(words.data, guid.data, sizeof(words.data));
    return words;
}

// Group i's volume is parameter 2i and its pitch 2i + 1; no group carries
// effects (each gets the runtime's own fader), and the one snapshot holds
// the described volumes at pitch 1.
AudioMixerConstant* BuildConstant(const std::string& mixer, const std::vector<GroupEntry>& groups,
                                  Kinemot::memory::Allocator& allocator)
{
    AudioMixerConstant* c = AllocateAudioMixerConstant(allocator);
    c->groupCount = uint32_t(groups.size());
    GroupConstant* records = Array(allocator, c->groups, groups.size());
    MixerGUID* identities = Array(allocator, c->groupGUIDs, groups.size());
    std::vector<std::string> names;
    for (size_t i = 0; i < groups.size(); ++i)
    {
        records[i].parentConstantIndex = groups[i].parent;
        records[i].volumeIndex = uint32_t(2 * i);
        records[i].pitchIndex = uint32_t(2 * i + 1);
        identities[i] = Words(GroupIdentity(mixer, uint32_t(i)));
        names.push_back(groups[i].name);
    }
    c->snapshotCount = 1;
    SnapshotConstant* snapshot = Array(allocator, c->snapshots, 1);
    Array(allocator, c->snapshotGUIDs, 1)[0] = Words(GUID(MixerNameHash(mixer.c_str()), 0, 0x736e6170u, 0x6d697872u));
    snapshot->nameHash = MixerNameHash(kSnapshotName);
    snapshot->valueCount = uint32_t(2 * groups.size());
    float* values = Array(allocator, snapshot->values, 2 * groups.size());
    for (size_t i = 0; i < groups.size(); ++i)
    {
        values[2 * i] = groups[i].volume;
        values[2 * i + 1] = 1.0f;
    }
    Names(allocator, c->groupNameBufferSize, c->groupNameBuffer, names);
    Names(allocator, c->snapshotNameBufferSize, c->snapshotNameBuffer, {kSnapshotName});
    return c;
}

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
            for (size_t p = 0; p < groups.size() && made.parent < 0; ++p)
                if (groups[p].name == parent)
                    made.parent = int32_t(p);
            if (made.parent < 0)
                Fail(file, at, "the parent " + Quoted(parent) + " is not a group listed before it");
        }
        made.volume = group.contains("volume") ? GetNumber(group["volume"], file, at, "volume") : 0.0f;
        if (!(made.volume >= kSilentDecibels && made.volume <= kLoudestDecibels))
            Fail(file, at, "the field 'volume' must be from -80 to 20 decibels");
        groups.push_back(made);
    }
    return groups;
}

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
    const std::string name = GetString(entry, "name", context.file, context.where);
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
        group->m_GroupID = GroupIdentity(name, uint32_t(i));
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
    mixer->SetConstant(BuildConstant(name, groups, mixer->GetAllocator()));
    return made;
}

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
