#include "Runtime/Files/ArchiveNaming.h"

#include "Runtime/Files/PathNameUtility.h"

namespace
{
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}
}  // namespace

std::string ArchiveFolderName(const std::string& fileName)
{
    if (StartsWith(fileName, "CustomAssetBundle") || StartsWith(fileName, "CAB"))
        return fileName + "/";
    if (StartsWith(fileName, "BuildPlayer"))
        return StripPathExtension(PathLastComponent(fileName)) + "/";
    return std::string();
}

std::string ArchiveMountPath(const std::string& fileName)
{
    return "archive:/" + ArchiveFolderName(fileName);
}

bool IsSerializedFileName(const std::string& fileName)
{
    std::string extension = PathExtension(PathLastComponent(fileName));
    return extension.empty() || extension == "assets" || extension == "sharedAssets";
}
