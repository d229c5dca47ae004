/*
 * Supplies the names and files that font lookup falls back on: a fixed list of default family
 * names and the font files found in configured folders. Folders set by SetSystemFontDirectories
 * are held in one list and copied to the published one when GetSystemFontFiles runs, while
 * changing them drops the system font map so that the next lookup lists the files again. The heap
 * lists exist between CreateFontNameLists and DestroyFontNameLists; outside that span readers get
 * an empty list.
 */
#include "Runtime/TextRendering/FontNames.h"

#include <set>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/TextRendering/FontFaces.h"

namespace
{
FontNameList* g_DefaultFallbackNames = nullptr;
FontNameList* g_SystemFontDirectories = nullptr;
// What the player (or a test) set; copied into the directory list at every
// listing, as the platform call would be.
std::vector<std::string> g_ConfiguredDirectories;
// Gives the functions that return a reference something valid to refer to while the heap lists do
// not exist.
const FontNameList g_NoNames;

// The order is the order of preference: FindFaceForCharacter takes the first name whose face has
// the character.
const char* const kDefaultFallbackNames[] = {
    "Arial",
    "Arial Unicode MS",
    "Microsoft Sans Serif",
    "Microsoft YaHei",
    "Gulim",
    "MS Gothic",
    "Hiragino Kaku Gothic ProN",
    "Heiti TC",
    "AppleGothic",
    ".LastResort",
    "LastResort",
};
}  // namespace

void CreateFontNameLists()
{
    if (g_DefaultFallbackNames == nullptr)
        g_DefaultFallbackNames = new (VANTU_MALLOC(kMemFont, sizeof(FontNameList))) FontNameList();
    if (g_SystemFontDirectories == nullptr)
        g_SystemFontDirectories = new (VANTU_MALLOC(kMemFont, sizeof(FontNameList))) FontNameList();
}

void DestroyFontNameLists()
{
    for (FontNameList** list : {&g_DefaultFallbackNames, &g_SystemFontDirectories})
    {
        if (*list == nullptr)
            continue;
        (*list)->~FontNameList();
        // The lists were built in place in labelled memory, so the destructor runs first and the
        // block goes back under the same label.
        FreeWithLabel(*list, kMemFont);
        *list = nullptr;
    }
}

const FontNameList& DefaultFallbackFontNames()
{
    if (g_DefaultFallbackNames == nullptr)
        return g_NoNames;
    if (g_DefaultFallbackNames->empty())
        g_DefaultFallbackNames->assign(std::begin(kDefaultFallbackNames), std::end(kDefaultFallbackNames));
    return *g_DefaultFallbackNames;
}

void SetSystemFontDirectories(const char* const* directories)
{
    // The names are copied as strings, so the caller's array need not outlive the call.
    g_ConfiguredDirectories.clear();
    for (; directories != nullptr && *directories != nullptr; ++directories)
        g_ConfiguredDirectories.push_back(*directories);
    // Installed fonts are looked up again in the new folders.
    DestroySystemFontNameMap();
}

const FontNameList& GetSystemFontDirectoryList()
{
    return g_SystemFontDirectories != nullptr ? *g_SystemFontDirectories : g_NoNames;
}

bool HasSystemFontExtension(const std::string& path)
{
    std::string extension = PathExtension(path);
    // Lowers ASCII letters only, independent of locale, so "Foo.TTF" is accepted like "foo.ttf".
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "dfont";
}

void GetSystemFontFiles(FontNameList& files)
{
    files.clear();
    if (g_SystemFontDirectories != nullptr)
        g_SystemFontDirectories->assign(g_ConfiguredDirectories.begin(), g_ConfiguredDirectories.end());
    for (const std::string& directory : g_ConfiguredDirectories)
    {
        // The set sorts the entries, which makes the file order repeatable. That matters because
        // the system font map normally lets the first file win a family and style.
        std::set<std::string> entries;
        ListDirectory(directory, entries);
        for (const std::string& entry : entries)
            if (HasSystemFontExtension(entry))
                files.push_back(entry);
    }
}
