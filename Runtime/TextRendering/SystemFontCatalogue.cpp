/*
 * Keeps face descriptions in a map from file base name to a map from face index to row. A lookup
 * first runs the installed filler if the catalogue is empty, then reports separately whether the
 * file is known and whether the face was found.
 */
#include "Runtime/TextRendering/SystemFontCatalogue.h"

namespace
{
SystemFontCatalogue::Filler g_Filler = nullptr;
}

void SystemFontCatalogue::AddRow(const char* fileBaseName, int32_t faceIndex, const SystemFontCatalogueRow& row)
{
    m_Files[fileBaseName][faceIndex] = row;
}

void SetSystemFontCatalogueFiller(SystemFontCatalogue::Filler filler)
{
    g_Filler = filler;
}

void BuildSystemFontCatalogue(SystemFontCatalogue& catalogue)
{
    if (!catalogue.IsEmpty() || g_Filler == nullptr)
        return;
    g_Filler(catalogue);
}

SystemFontCatalogueAnswer LookupSystemFontCatalogue(SystemFontCatalogue& catalogue, const char* fileBaseName,
                                                    int32_t faceIndex)
{
    BuildSystemFontCatalogue(catalogue);
    SystemFontCatalogueAnswer answer;
    auto file = catalogue.m_Files.find(fileBaseName);
    if (file == catalogue.m_Files.end() || file->second.empty())
        return answer;
    answer.known = true;
    // The inner map is ordered by face index, so its last key is the highest: rows 0 and 2 give a
    // count of 3, although face 1 is then not found.
    answer.faceCount = file->second.rbegin()->first + 1;
    auto row = file->second.find(faceIndex);
    if (row == file->second.end())
        return answer;
    answer.found = true;
    answer.family = row->second.family != nullptr ? row->second.family : "";
    answer.styleName = row->second.styleName != nullptr ? row->second.styleName : "";
    answer.styleFlags = row->second.styleFlags;
    answer.faceFlags = row->second.faceFlags;
    return answer;
}
