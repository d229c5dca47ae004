/*
 * Redirects XDG_CONFIG_HOME to a new temporary folder on construction and puts the earlier setting
 * back on destruction, resetting the standard defaults store both times. The environment belongs
 * to the whole process, so overlapping instances must end in reverse order of creation.
 */
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Foundation/UserDefaults.h"

// Points the user's configuration folder at a fresh temporary folder while it
// lives, so the standard defaults store of a test starts empty and never
// touches the real one. The folder and everything in it go away afterwards.
class ScopedConfigFolder
{
public:
    ScopedConfigFolder()
    {
        char pattern[] = "/tmp/vantu-config-XXXXXX";
        m_Folder = mkdtemp(pattern);
        const char* previous = getenv("XDG_CONFIG_HOME");
        // An unset variable is remembered apart from an empty one, so the destructor can unset it
        // again.
        m_HadPrevious = previous != nullptr;
        if (m_HadPrevious)
            m_Previous = previous;
        setenv("XDG_CONFIG_HOME", m_Folder.c_str(), 1);
        Foundation::UserDefaults::ResetStandard();
    }
    ~ScopedConfigFolder()
    {
        // The reset comes while the variable still names the temporary folder, and the folder is
        // removed last.
        Foundation::UserDefaults::ResetStandard();
        if (m_HadPrevious)
            setenv("XDG_CONFIG_HOME", m_Previous.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        RemoveTree(m_Folder);
    }
    // A copy would restore the variable and delete the same folder a second time.
    ScopedConfigFolder(const ScopedConfigFolder&) = delete;
    ScopedConfigFolder& operator=(const ScopedConfigFolder&) = delete;

    const std::string& Folder() const { return m_Folder; }
    std::string StoreFolder() const { return m_Folder + "/vantu"; }
    std::string StorePath() const { return StoreFolder() + "/UserDefaults.dat"; }

    static std::vector<std::string> List(const std::string& folder)
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.c_str()))
        {
            while (dirent* entry = readdir(dir))
            {
                std::string name = entry->d_name;
                // Following these two entries would make RemoveTree loop or climb out of the
                // folder.
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            closedir(dir);
        }
        return names;
    }

private:
    static void RemoveTree(const std::string& path)
    {
        struct stat info;
        // lstat does not follow links, so a symbolic link is unlinked and its target stays
        // untouched.
        if (lstat(path.c_str(), &info) != 0)
            return;
        if (S_ISDIR(info.st_mode))
        {
            // The contents go first because rmdir removes only empty folders.
            for (const std::string& name : List(path))
                RemoveTree(path + "/" + name);
            rmdir(path.c_str());
        }
        else
        {
            unlink(path.c_str());
        }
    }

    std::string m_Folder;
    std::string m_Previous;
    bool m_HadPrevious = false;
};
