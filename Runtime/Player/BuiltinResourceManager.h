#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Object;

// The assets of the engine's built-in resources file, compiled into the
// engine as a fixed list and looked up by file name and class.
class BuiltinResourceManager
{
public:
    struct Entry
    {
        const char* fileName;
        int classID;
        int64_t localIdentifier;
        int32_t instanceID;
    };

    // Registers the list with the persistent manager (which reserves an id
    // for each without loading) and sorts it.
    void InitializeBuiltinResources();
    bool IsInitialized() const { return m_Initialized; }

    // The resource, loaded from its file when needed; null with an error when
    // it is not registered, cannot be loaded or has another class. Before
    // initialisation only a few names are looked up, others give null silently.
    Object* GetResource(int classID, const char* fileName);
    // 0 when the pair is not registered.
    int32_t GetResourceInstanceID(int classID, const char* fileName) const;
    const std::string& GetResourcePath() const { return m_ResourcePath; }
    const std::vector<Entry>& GetEntries() const { return m_Entries; }

private:
    const Entry* Find(int classID, const char* fileName) const;

    std::vector<Entry> m_Entries;
    std::string m_ResourcePath;
    bool m_Initialized = false;
};

BuiltinResourceManager& GetBuiltinResourceManager();

// The file name, class name and local identifier of every built-in resource.
struct BuiltinResourceDescription
{
    int64_t localIdentifier;
    const char* fileName;
    const char* className;
};
const BuiltinResourceDescription* GetBuiltinResourceList(size_t& count);
