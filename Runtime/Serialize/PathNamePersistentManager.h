#pragma once

#include <map>
#include <string>
#include <vector>

#include "Runtime/Serialize/PersistentManager.h"

// The player's persistent manager: every stream is named by a path. Paths
// that differ only in the case of ASCII letters name one stream, under the
// spelling registered first. Paths are only ever added.
class PathNamePersistentManager : public PersistentManager
{
public:
    PathNamePersistentManager();
    ~PathNamePersistentManager() override;

    int IndexOfExternalReference(const ExternalReference& reference, bool create) override;
    int IndexOfPath(const std::string& path, bool create) override;
    std::string PathOfIndex(int index) override;
    ExternalReference PathRecordOfIndex(int index) override;

    // Releases the path's loaded file; its stream index and the ids of its
    // objects stay, and the next load opens the file again.
    void UnloadStream(const std::string& path, bool freeDestroyedList);
    // Releases every loaded file that is neither external nor holds
    // destroyed objects, and prints how many went and stay.
    void UnloadUnusedStreams();

private:
    typedef std::map<std::string, int, std::less<std::string>,
                     stl_allocator<std::pair<const std::string, int>, kMemSerialization>>
        PathIndex;

    PathIndex m_PathIndex;
    std::vector<std::string, stl_allocator<std::string, kMemSerialization>> m_PathNames;
};

// Makes the manager the global instance; one must not exist yet.
PathNamePersistentManager* CreatePersistentManager();

// The remaps the player makes at engine start: the default resources are
// found in the application's data folder, and the extra built-in resources
// keep their path as given.
void SetStartupPathRemaps(PersistentManager& manager, const std::string& applicationFolder);
