#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Managers/GlobalGameManager.h"

// A sorting layer: its unique id names it whatever its position; id 0 is the
// default layer.
struct SortingLayerEntry
{
    std::string name;
    uint32_t uniqueID = 0;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(uniqueID, "uniqueID");
        transfer.Align();
    }
};

// The names of the tags (game objects), the 32 layers and the sorting layers
// (renderers and canvases). Every read starts from the built-in tags and
// layers, so they always exist after loading.
class TagManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager, TagManager)

public:
    enum
    {
        kLayerCount = 32,
        kBuiltinLayerCount = 8,
        kFirstUserTag = 20000,
        kLastStoredUserTag = 30000,
    };

    TagManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TagManager() override;
    bool ClassFlagQuery() const override { return true; }

    // -1 when the name is not registered.
    int StringToTag(const std::string& name) const;
    // The empty text when the number is not registered.
    const std::string& TagToString(int tag) const;
    // -1 when the name is not registered.
    int StringToLayer(const std::string& name) const;
    // An index of 32 or more is reported and gives the empty text.
    const std::string& LayerToString(unsigned index) const;
    // The sorting order of a layer relative to the default layer; 0 for the
    // default layer and for an id no layer has.
    int GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const;

    // The first registration of a name or number wins; later ones are reported.
    void RegisterTag(int tag, const std::string& name);
    void RegisterLayer(int index, const std::string& name);
    void RegisterDefaultTagsAndLayers();
    void EnsureDefaultSortingLayer();

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    typedef std::vector<std::string, stl_allocator<std::string, kMemBaseObject>> StringList;

    template <class TransferFunction>
    void TransferWrite(TransferFunction& transfer);
    template <class TransferFunction>
    void TransferStreamRead(TransferFunction& transfer);
    void TransferSafeRead(SafeReadTransfer& transfer);
    void RegisterUserTags(const StringList& tags);
    void RegisterUserLayers(const StringList& layers);
    void FinishReadingSortingLayers();

    std::map<std::string, int, std::less<std::string>, stl_allocator<std::pair<const std::string, int>, kMemBaseObject>>
        m_TagsByName;
    std::map<int, std::string, std::less<int>, stl_allocator<std::pair<const int, std::string>, kMemBaseObject>>
        m_TagNames;
    std::map<std::string, int, std::less<std::string>, stl_allocator<std::pair<const std::string, int>, kMemBaseObject>>
        m_LayersByName;
    std::string m_LayerNames[kLayerCount];
    std::vector<SortingLayerEntry, stl_allocator<SortingLayerEntry, kMemBaseObject>> m_SortingLayers;
    int m_DefaultSortingLayerIndex;
};

// The manager in its table slot; it exists once the global managers are loaded.
TagManager& GetTagManager();
