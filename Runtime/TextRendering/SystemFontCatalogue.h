#pragma once

#include <cstdint>
#include <map>
#include <string>

// The description of the faces of system font files that the engine knows
// without opening them: per file base name (the file name without its
// extension) and face index, the four values FreeType would report. A device
// whose system fonts are fixed ships such a table so that gathering the
// system font names does not parse every file; this build ships none, so
// every file counts as unknown and FreeType reads it. The table is pluggable:
// a filler adds its rows on the first lookup.
struct SystemFontCatalogueRow
{
    // Program constants (or texts the filler keeps alive): never owned here.
    const char* family;
    const char* styleName;
    int32_t styleFlags;
    int32_t faceFlags;
};

class SystemFontCatalogue
{
public:
    typedef void (*Filler)(SystemFontCatalogue& catalogue);

    // catalogue[file][index] = row; a row for the same file and index is replaced.
    void AddRow(const char* fileBaseName, int32_t faceIndex, const SystemFontCatalogueRow& row);
    bool IsEmpty() const { return m_Files.empty(); }
    void Clear() { m_Files.clear(); }

    std::map<std::string, std::map<int32_t, SystemFontCatalogueRow>> m_Files;
};

// What a lookup answers. faceCount and the row are set only when known is
// true; the row only when found is true.
struct SystemFontCatalogueAnswer
{
    bool known = false;
    int32_t faceCount = 0;
    bool found = false;
    std::string family;
    std::string styleName;
    int32_t styleFlags = 0;
    int32_t faceFlags = 0;
};

// Fills the catalogue from the installed filler when it is empty; does
// nothing otherwise (the table is filled once per run of FreeType).
void BuildSystemFontCatalogue(SystemFontCatalogue& catalogue);
// The lookup the font face layer makes before opening a system font file.
SystemFontCatalogueAnswer LookupSystemFontCatalogue(SystemFontCatalogue& catalogue, const char* fileBaseName,
                                                    int32_t faceIndex);

// Installs the table's filler (null: no table). Takes effect at the next
// fill, so it is set before FreeType starts or the catalogue is cleared.
void SetSystemFontCatalogueFiller(SystemFontCatalogue::Filler filler);
