#pragma once

#include <string>

// File conveniences over the file-system layer.

// Renames or moves; a target that differs from the source only in letter
// case is a rename even when the file system says the target exists.
bool MoveFileOrDirectory(const std::string& from, const std::string& to);
bool CreateDirectoryAndParents(const std::string& path);
// The app shell's caches folder, created when missing; empty when there is
// none or it cannot be created.
std::string GetCachesFolderCreated();
