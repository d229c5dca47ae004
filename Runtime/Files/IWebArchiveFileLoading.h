#pragma once

#include <string>

// What a memory-cached web archive asks of the persistent manager when it
// makes its finished serialized files available. The persistent manager
// (Runtime/Serialize/PersistentManager.h) registers it in the module
// interface registry while it exists. Without it such files are only cached,
// while the archive's other files still get their redirects.
class IWebArchiveFileLoading
{
public:
    // Held around the whole walk over the archive's files.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Whether a file of that name is loaded already.
    virtual bool IsFileLoaded(const std::string& name) = 0;
    // Makes the file at path loadable under name.
    virtual void LoadFile(const std::string& name, const std::string& path) = 0;

protected:
    ~IWebArchiveFileLoading() = default;
};
