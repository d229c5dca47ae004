#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/UserDefaultsFile.h"
#include "Platform/Foundation/UserDefaultsValue.h"
#include "Runtime/Threads/Mutex.h"

namespace Foundation
{
// A persistent store of typed values under string keys: what the engine
// keeps its player preferences in. The values live in memory and go to disk
// on Synchronize, when the standard store is reset and at runtime shutdown.
// Safe to call from any thread.
class UserDefaults
{
public:
    // The store of this user: one file, UserDefaults.dat, in the "vantu"
    // folder of the user's configuration folder ($XDG_CONFIG_HOME when it is
    // an absolute path, else $HOME/.config). Made on first use.
    static UserDefaults& Standard();
    // Writes the standard store's changes and lets it go; the next Standard()
    // makes a new one, reading the configuration folder again. No other
    // thread may be using the standard store meanwhile.
    static void ResetStandard();
    static std::string StandardPath();

    // A store kept in the file at path, read now; an empty path keeps the
    // store in memory only.
    explicit UserDefaults(const std::string& path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // False when nothing is stored under the key.
    bool Get(const std::string& key, UserDefaultsValue& value);
    bool Has(const std::string& key);
    void Set(const std::string& key, const UserDefaultsValue& value);
    void Remove(const std::string& key);

    // Writes the store to its file now, when anything changed since the last
    // write. False (with an error logged) when the file could not be written;
    // the changes are then kept for the next try.
    bool Synchronize();

    const std::string& GetPath() const { return m_Path; }

private:
    // One slot of the index: an entry of m_Values under its key's hash, or
    // none (null entry).
    struct IndexSlot
    {
        size_t hash;
        UserDefaultsMap::value_type* entry;
    };

    void Load();
    void RebuildIndex();
    // The slot holding the key, else the free slot where it would go.
    size_t FindSlot(std::string_view key, size_t hash) const;
    void AddToIndex(UserDefaultsMap::value_type& entry, size_t hash);
    void RemoveFromIndex(size_t slot);
    // Null when nothing is stored under the key.
    UserDefaultsMap::value_type* Find(const std::string& key);
    // Copies m_KeepBytes beside the file under m_KeepSuffix; the copy's
    // path, or empty with error set.
    std::string KeepFileAside(std::string& error);

    Mutex m_Mutex;
    std::string m_Path;
    UserDefaultsMap m_Values;
    // The entries by key, for lookups without walking the ordered map (its
    // nodes never move). Open addressing with linear probing, at most three
    // quarters full, its size a power of two: a lookup reads one slot and the
    // entry, where a node-based table also reads a bucket and the node
    // before the entry's own, each a cache miss in a store of thousands.
    std::vector<IndexSlot> m_Index;
    size_t m_IndexCount = 0;
    // What the next write puts in the file, kept from write to write.
    UserDefaultsImage m_Image;
    bool m_Dirty;
    // Set when the file could not be read at all: writing over it would lose it.
    bool m_WriteRefused;
    // A damaged file, or one of a newer format, that must be copied aside
    // (under m_KeepSuffix) before the store is written over it; empty suffix
    // when nothing waits.
    std::string m_KeepBytes;
    std::string m_KeepSuffix;
};
}  // namespace Foundation
