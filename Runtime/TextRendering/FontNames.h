#pragma once

#include <string>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"

typedef std::vector<std::string, stl_allocator<std::string, kMemFont>> FontNameList;

// The family names every dynamic font tries after its own, filled on first
// use (11 names) and never changed afterwards. Empty before the text module
// starts.
const FontNameList& DefaultFallbackFontNames();

// The folders searched for installed fonts. The player hands the platform's
// list to the text module at start; headless runs and tests point it at a
// folder of their own. A null list or a list of null entries means none.
void SetSystemFontDirectories(const char* const* directories);
// The folders as of the last GetSystemFontFiles.
const FontNameList& GetSystemFontDirectoryList();

// Replaces files with the path of every file in the font folders whose
// extension is ttf, ttc, otf or dfont (letters compared without case), the
// folders in their order and each folder's entries in byte order.
void GetSystemFontFiles(FontNameList& files);

// Whether a path names a font file by its extension.
bool HasSystemFontExtension(const std::string& path);

// The module's process-wide lists; made at FreeType start-up, freed at its
// shutdown.
void CreateFontNameLists();
void DestroyFontNameLists();
