#include "tools/DataFolderWriter/FontContent.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontFaces.h"

namespace ContentWriter
{
namespace
{
// A font file larger than this is not a face a menu needs, and reading it
// whole would let a description name any file of the machine.
constexpr std::streamoff kMaxFontFileSize = 64 << 20;

template <class T>
T* FindBuiltin(const std::vector<Object*>& objects, const std::vector<std::string>& fileNames, const char* name)
{
    for (size_t i = 0; i < objects.size(); ++i)
        if (fileNames[i] == name && objects[i]->IsDerivedFromClassID(T::kClassID))
            return static_cast<T*>(objects[i]);
    return nullptr;
}
}  // namespace

bool ReadFontFace(const std::string& path, const std::string& package, FontFace& face, std::string& error)
{
    const std::string missing =
        "the font file " + Quoted(path) + " cannot be read: it is installed by the Debian package " + package;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
    {
        error = missing;
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > kMaxFontFileSize)
    {
        error = missing;
        return false;
    }
    in.seekg(0);
    std::vector<char> data((size_t)size);
    if (!in.read(data.data(), size))
    {
        error = missing;
        return false;
    }
    FT_Face opened = nullptr;
    if (GetFreeTypeLibrary() == nullptr ||
        FT_New_Memory_Face(GetFreeTypeLibrary(), reinterpret_cast<const FT_Byte*>(data.data()), FT_Long(data.size()), 0,
                           &opened) != 0)
    {
        error = "the font file " + Quoted(path) + " is not a font FreeType can read";
        return false;
    }
    face.family = opened->family_name != nullptr ? opened->family_name : "";
    FT_Done_Face(opened);
    face.path = path;
    face.package = package;
    face.data = std::move(data);
    return true;
}

FontFace ReadBuiltinFontEntry(const json& entry, const std::string& file, const std::string& where)
{
    if (!entry.is_object())
        Fail(file, where, "must name the font file, its package and its size");
    CheckKeys(entry, {"file", "package", "size"}, file, where);
    FontFace face;
    face.size = GetCount(entry, "size", 16, 4, 256, file, where);
    std::string error;
    if (!ReadFontFace(GetString(entry, "file", file, where), GetString(entry, "package", file, where), face, error))
        Fail(file, where, error);
    return face;
}

void MakeDynamicFont(Font& font, const FontFace& face)
{
    font.SetConvertCase(Font::kDynamicFont);
    font.SetFontSize(face.size);
    font.GetFontData().assign(face.data.begin(), face.data.end());
    // The first name is the face's own family: the player's loader finds the
    // embedded face under it, and the installed faces of the same family
    // (its bold and italic designs) beside it.
    font.GetFontNames().clear();
    font.GetFontNames().push_back(face.family);
    // Metrics at the font's size, so that a text is measured right before a
    // glyph is drawn; the player computes them again only where they are 0.
    LoadFontFaces(font);
}

void MakeBuiltinFont(const std::vector<Object*>& objects, const std::vector<std::string>& fileNames,
                     const char* fontName, const FontFace& face)
{
    Font* font = FindBuiltin<Font>(objects, fileNames, fontName);
    if (font == nullptr)
        return;
    MakeDynamicFont(*font, face);
    // The glyph texture starts empty: the font sizes and fills it as texts
    // ask for glyphs.
    Texture2D* texture = FindBuiltin<Texture2D>(objects, fileNames, fontName);
    if (texture != nullptr && texture->InitTexture(4, 4, kTexFormatAlpha8, 0))
    {
        texture->SetIsReadable(true);
        font->SetTexture(texture);
    }
    Vantu::Material* material = FindBuiltin<Vantu::Material>(objects, fileNames, fontName);
    if (material != nullptr)
    {
        if (Shader* shader = FindBuiltin<Shader>(objects, fileNames, "Font.shader"))
            material->SetShader(shader);
        // Saved with the material (its shader is parsed only in the player,
        // so the writer's material has no property of the name to set yet):
        // texts that draw with the font's material read its glyphs there.
        const int32_t mainTex = FastPropertyName::Intern("_MainTex");
        material->GetSavedProperties().texEnvs[mainTex];
        material->SetTexture(mainTex, texture);
        font->SetMaterial(material);
    }
}
}  // namespace ContentWriter
