#pragma once

#include <string>

// How the files of a downloaded web archive are reached: serialized files go
// to the persistent manager, the others to the archive file system under the
// mount "archive:/" in a folder named after the file.

// "CustomAssetBundle..." and "CAB..." names: the name and '/'.
// "BuildPlayer..." names: the last component without its extension and '/'.
// Any other name: empty. The prefixes are case-sensitive.
std::string ArchiveFolderName(const std::string& fileName);
// "archive:/" followed by ArchiveFolderName.
std::string ArchiveMountPath(const std::string& fileName);
// True when the last component has no extension, or the extension "assets"
// or "sharedAssets" (case-sensitive).
bool IsSerializedFileName(const std::string& fileName);
