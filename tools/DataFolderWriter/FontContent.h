#pragma once

// Fonts made from installed font files: their face's data is stored in the
// font asset, which renders its glyphs with FreeType at whatever size and
// style a text asks for.
#include <string>
#include <vector>

#include "tools/DataFolderWriter/ContentReading.h"

class Font;
class Object;

namespace ContentWriter
{
struct FontFace
{
    // The installed file and the Debian package that installs it.
    std::string path;
    std::string package;
    // The face's family, as FreeType reads it.
    std::string family;
    std::vector<char> data;
    // The font's own size in pixels.
    int size = 16;
};

// Reads a font file; false with the reason, which names the file and the
// package that installs it.
bool ReadFontFace(const std::string& path, const std::string& package, FontFace& face, std::string& error);

// The description's built-in font: {"file": installed font file, "package":
// its Debian package, "size": pixels}. A file that cannot be read stops the
// writer, naming the file and the package.
FontFace ReadBuiltinFontEntry(const json& entry, const std::string& file, const std::string& where);

// Makes the font a dynamic font of the face.
void MakeDynamicFont(Font& font, const FontFace& face);

// The built-in resources' font of that name, its glyph texture and material
// (the objects are the built-in list's, their names beside them): the font
// becomes the face's dynamic font, drawing through the material into the
// texture.
void MakeBuiltinFont(const std::vector<Object*>& objects, const std::vector<std::string>& fileNames,
                     const char* fontName, const FontFace& face);
}  // namespace ContentWriter
