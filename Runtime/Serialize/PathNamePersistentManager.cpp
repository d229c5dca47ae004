/*
 * Numbers streams by path and decides which loaded files may go. A path is looked up by its
 * lower-case copy; a new one takes the next index while the base class appends the matching stream
 * entry, so the path list and the stream table must grow together under the main mutex. Unloading
 * releases the file through the base class and leaves path and index registered.
 */
#include "Runtime/Serialize/PathNamePersistentManager.h"

#include <new>

#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

PathNamePersistentManager* CreatePersistentManager()
{
    // Raw labelled memory and placement new: DestroyPersistentManager runs the destructor itself
    // and frees with the same label, so the two must change together.
    void* storage =
        AllocateWithLabel(sizeof(PathNamePersistentManager), 16, kMemManager, kAllocateOptionNone, "", __LINE__);
    return new (storage) PathNamePersistentManager();
}

void SetStartupPathRemaps(PersistentManager& manager, const std::string& applicationFolder)
{
    manager.SetPathRemap("library/vantu default resources",
                         JoinPath(applicationFolder, "Data/vantu default resources"));
    manager.SetPathRemap("Resources/vantu_builtin_extra", "Resources/vantu_builtin_extra");
}

PathNamePersistentManager::PathNamePersistentManager() {}

PathNamePersistentManager::~PathNamePersistentManager()
{
    ScopedMutexLock lock(m_Mutex);
    m_PathNames.clear();
    m_PathIndex.clear();
}

int PathNamePersistentManager::IndexOfExternalReference(const ExternalReference& reference, bool create)
{
    return IndexOfPath(reference.path, create);
}

int PathNamePersistentManager::IndexOfPath(const std::string& path, bool create)
{
    ScopedMutexLock lock(m_Mutex);
    std::string lower = ToLowerCopy(path);
    PathIndex::const_iterator found = m_PathIndex.find(lower);
    if (found != m_PathIndex.end())
        return found->second;
    if (!create)
        return -1;
    // With two paths registered the new one gets index 2, and AppendStream adds stream entry 2 to
    // match.
    int index = (int)m_PathNames.size();
    m_PathIndex.emplace(lower, index);
    m_PathNames.push_back(path);
    AppendStream();
    return index;
}

std::string PathNamePersistentManager::PathOfIndex(int index)
{
    ScopedMutexLock lock(m_Mutex);
    // An index out of range gives an empty string, which OpenStream takes as a stream with no file
    // to open.
    return index >= 0 && (size_t)index < m_PathNames.size() ? m_PathNames[(size_t)index] : std::string();
}

ExternalReference PathNamePersistentManager::PathRecordOfIndex(int index)
{
    ExternalReference reference;
    reference.path = PathOfIndex(index);
    return reference;
}

void PathNamePersistentManager::UnloadStream(const std::string& path, bool freeDestroyedList)
{
    ScopedMutexLock lock(m_Mutex);
    int index = IndexOfPath(path, false);
    if (index < 0 || !StreamHasFile(index))
        return;
    ReleaseStream(index, freeDestroyedList);
    RemoveExternalPath(path);
}

void PathNamePersistentManager::UnloadUnusedStreams()
{
    ScopedMutexLock lock(m_Mutex);
    int unloaded = 0;
    int kept = 0;
    for (int index = 0; index < GetStreamCount(); ++index)
    {
        if (!StreamHasFile(index))
            continue;
        // The file check above has to come first, since StreamIsKeptLoaded dereferences the file.
        if (StreamIsKeptLoaded(index))
        {
            ++kept;
            continue;
        }
        ReleaseStream(index, true);
        ++unloaded;
    }
    PrintConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, kept);
}
