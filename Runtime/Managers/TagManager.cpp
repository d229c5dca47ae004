/*
 * Maps tag, layer and sorting layer names to numbers and back, and loads and stores those names.
 * Both read paths reset everything to the built-in set, then register the stored user tags and
 * layers, then read the sorting layers and locate the default one; the reset has to come first
 * because registering does not overwrite. Writing turns the tables back into plain lists, so a
 * user tag's number follows from its place in the list.
 */
#include "Runtime/Managers/TagManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Lookups return references, so a miss needs a string that outlives the call.
const std::string& EmptyText()
{
    static const std::string empty;
    return empty;
}

// The stream kinds store a list of texts as a count, then each text padded to 4 bytes.
template <class List>
void WriteStringList(StreamWriteTransfer& transfer, List& list)
{
    uint32_t count = (uint32_t)list.size();
    transfer.Transfer(count, "size");
    for (std::string& text : list)
    {
        transfer.Transfer(text, "data");
        transfer.Align();
    }
}

// A count that claims more texts than the bytes hold ends at the data's end.
template <class TransferFunction, class List>
void ReadStringList(TransferFunction& transfer, List& list)
{
    uint32_t count = 0;
    transfer.Transfer(count, "size");
    list.clear();
    CachedReader& reader = transfer.GetCachedReader();
    for (uint32_t i = 0; i < count && !reader.HasError(); ++i)
    {
        std::string text;
        transfer.Transfer(text, "data");
        transfer.Align();
        // The read of this text may itself have hit the end, in which case the incomplete text is
        // dropped.
        if (!reader.HasError())
            list.push_back(text);
    }
}
}  // namespace

TagManager::TagManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_DefaultSortingLayerIndex(0)
{
}

TagManager::~TagManager() = default;

int TagManager::StringToTag(const std::string& name) const
{
    auto found = m_TagsByName.find(name);
    // Tag 0 is a real tag, "Untagged", so a miss cannot be reported as 0.
    return found != m_TagsByName.end() ? found->second : -1;
}

const std::string& TagManager::TagToString(int tag) const
{
    auto found = m_TagNames.find(tag);
    return found != m_TagNames.end() ? found->second : EmptyText();
}

int TagManager::StringToLayer(const std::string& name) const
{
    auto found = m_LayersByName.find(name);
    return found != m_LayersByName.end() ? found->second : -1;
}

const std::string& TagManager::LayerToString(unsigned index) const
{
    // A negative index converted to unsigned becomes huge and fails this same check.
    VANTU_FAIL_IF(index >= kLayerCount, EmptyText(), "Layer index out of bounds");
    return m_LayerNames[index];
}

int TagManager::GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        // The value is the distance from the default: ids {7, 0, 9} put the default at index 1, so
        // 7 gives -1 and 9 gives 1.
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return (int)i - m_DefaultSortingLayerIndex;
    }
    return 0;
}

void TagManager::RegisterTag(int tag, const std::string& name)
{
    // An insert leaves an existing entry alone, and the two maps are filled independently.
    // Registering "Player" again as 20000 is logged, StringToTag still gives 6, and
    // TagToString(20000) gives "Player", so the entry keeps its place when the tags are written.
    if (!m_TagsByName.insert(std::make_pair(name, tag)).second && !name.empty())
        LogStringObject("Default GameObject Tag: " + name + " already registered", GetInstanceID());
    if (!m_TagNames.insert(std::make_pair(tag, name)).second)
        LogStringObject("Default GameObject Tag for name: " + name + " already registered", GetInstanceID());
}

void TagManager::RegisterLayer(int index, const std::string& name)
{
    if (index < 0 || index >= kLayerCount)
        return;
    // An unnamed layer is not found by the empty name.
    if (!name.empty() && !m_LayersByName.insert(std::make_pair(name, index)).second)
        LogStringObject("Default GameObject BitMask: " + name + " already registered", GetInstanceID());
    if (!m_LayerNames[index].empty())
        LogStringObject("Default GameObject BitMask for name: " + name + " already registered", GetInstanceID());
    else
        m_LayerNames[index] = name;
}

void TagManager::RegisterDefaultTagsAndLayers()
{
    // Registration does not replace entries, so without clearing, a second load would report the
    // built-in names as duplicates and keep the previous user names.
    m_TagsByName.clear();
    m_TagNames.clear();
    m_LayersByName.clear();
    for (std::string& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();
    m_SortingLayers.push_back(SortingLayerEntry{"Default", 0});
    m_DefaultSortingLayerIndex = 0;

    RegisterTag(0, "Untagged");
    RegisterTag(1, "Respawn");
    RegisterTag(2, "Finish");
    RegisterTag(3, "EditorOnly");
    RegisterTag(5, "MainCamera");
    RegisterTag(7, "GameController");
    RegisterTag(6, "Player");

    // Layers 3, 6 and 7 get no name here, and as the read paths register stored names from index 8
    // on, they stay unnamed after a load.
    RegisterLayer(0, "Default");
    RegisterLayer(1, "TransparentFX");
    RegisterLayer(2, "Ignore Raycast");
    RegisterLayer(4, "Water");
    RegisterLayer(5, "UI");
}

void TagManager::EnsureDefaultSortingLayer()
{
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == 0)
            return;
    }
    // Putting it first shifts the others up by one: ids {7, 9} become {0, 7, 9}, with values 1 and
    // 2.
    m_SortingLayers.insert(m_SortingLayers.begin(), SortingLayerEntry{"Default", 0});
    m_DefaultSortingLayerIndex = 0;
}

void TagManager::RegisterUserTags(const StringList& tags)
{
    // Numbers are not stored but counted from 20000. An empty text uses none up: "A", "", "B" give
    // A 20000 and B 20001.
    int tag = kFirstUserTag;
    for (const std::string& name : tags)
    {
        if (!name.empty())
            RegisterTag(tag++, name);
    }
}

void TagManager::RegisterUserLayers(const StringList& layers)
{
    // Stored lists are meant to hold all 32 names; a shorter one names only
    // the user layers it holds, a longer one only the first 32.
    size_t count = std::min(layers.size(), (size_t)kLayerCount);
    // The first eight stored names are skipped, so the built-in layers keep their defaults; a list
    // of ten names registers only 8 and 9.
    for (size_t index = kBuiltinLayerCount; index < count; ++index)
        RegisterLayer((int)index, layers[index]);
}

void TagManager::FinishReadingSortingLayers()
{
    // The loop below relies on finding an entry with id 0. The list just read may lack one, and
    // the index set along with the defaults may no longer fit it.
    EnsureDefaultSortingLayer();
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = (int)i;
            break;
        }
    }
}

// The manager bases store nothing, so the bodies start with the own fields.
template <class TransferFunction>
void TagManager::TransferWrite(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // Only user tags are stored: the built-in ones are registered on every read.
    StringList tags;
    // The map is ordered by number, so the tags come out in the order in which RegisterUserTags
    // counts them back in. Numbers below 20000 or above 30000 are left out.
    for (auto i = m_TagNames.lower_bound(kFirstUserTag); i != m_TagNames.end() && i->first <= kLastStoredUserTag; ++i)
        tags.push_back(i->second);
    // Unnamed layers are written as empty texts, because the position in the list is the layer
    // index.
    StringList layers(m_LayerNames, m_LayerNames + kLayerCount);
    if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
    {
        WriteStringList(transfer, tags);
        WriteStringList(transfer, layers);
    }
    else
    {
        transfer.Transfer(tags, "tags", 0x800);
        transfer.Transfer(layers, "layers", 0x800);
    }
    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
}

template <class TransferFunction>
void TagManager::TransferStreamRead(TransferFunction& transfer)
{
    // The defaults come first so that they win over a stored user name equal to one of them. The
    // reads below must keep the order of TransferWrite, since a count and its texts do not tell
    // tags from layers.
    RegisterDefaultTagsAndLayers();
    StringList tags;
    ReadStringList(transfer, tags);
    RegisterUserTags(tags);
    StringList layers;
    ReadStringList(transfer, layers);
    RegisterUserLayers(layers);
    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    FinishReadingSortingLayers();
}

void TagManager::TransferSafeRead(SafeReadTransfer& transfer)
{
    transfer.SetVersion(2);
    RegisterDefaultTagsAndLayers();

    StringList tags;
    transfer.Transfer(tags, "tags", 0x800);
    if (transfer.DidReadLastProperty())
        RegisterUserTags(tags);

    if (transfer.IsVersionAtMost(1))
    {
        // One field per layer; the built-in range keeps its defaults.
        for (int index = 0; index < kLayerCount; ++index)
        {
            std::string name = m_LayerNames[index];
            std::string field = index < kBuiltinLayerCount ? FormatString("Builtin Layer %d", index)
                                                           : FormatString("User Layer %d", index);
            transfer.Transfer(name, field.c_str());
            // Fields of indexes 0 to 7 are read and then dropped; registering them would report
            // the named defaults as duplicates.
            if (transfer.DidReadLastProperty() && index >= kBuiltinLayerCount)
                RegisterLayer(index, name);
        }
    }
    else
    {
        StringList layers(m_LayerNames, m_LayerNames + kLayerCount);
        transfer.Transfer(layers, "layers", 0x800);
        if (transfer.DidReadLastProperty())
            RegisterUserLayers(layers);
    }

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    FinishReadingSortingLayers();
}

// Tags and layers are stored as plain name lists in the stream kinds but as
// named fields in the type tree, and the safe read also accepts the older
// one-field-per-layer layout: each kind gets the body it needs.
template <class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer> ||
                  std::is_same_v<TransferFunction, TypeTreeTransfer>)
        TransferWrite(transfer);
    else if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        TransferSafeRead(transfer);
    else if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        (void)transfer; // names only: nothing refers to other objects
    else
        TransferStreamRead(transfer);
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(TagManager)

TagManager& GetTagManager()
{
    return *static_cast<TagManager*>(GetManagerFromTable(kTagManagerSlot));
}

VANTU_IMPLEMENT_OBJECT_CLASS(TagManager, "TagManager")

VANTU_CORE_CLASS_REGISTRATION(TagManager)
{
    RegisterClassCallbacks(ClassID(TagManager), &TagManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
