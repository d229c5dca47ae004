/*
 * Turns a "shaders" or "materials" entry into engine objects, handed back in a MadeAsset. A shader
 * entry reads its file's text into a new Shader. A material entry creates a Material, gives it a
 * shader from a file or from findAsset, and writes texture and colour into its saved properties.
 * Objects made on the way go into companions, while names of assets found elsewhere go into uses.
 * The checks rely on Fail not returning, since the lines after them use the value just tested.
 */
#include "tools/DataFolderWriter/MaterialContent.h"

#include <fstream>
#include <sstream>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tools/DataFolderWriter/ContentReading.h"

namespace ContentWriter
{
namespace
{
// Reads in binary mode, so line endings reach the shader as they are in the file. Each call makes
// a new object: two materials that name the same file get a Shader each.
Shader* MakeShader(const std::filesystem::path& path, const std::string& file, const std::string& where)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail(file, where, "the shader " + Quoted(path.string()) + " cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault));
    shader->Reset();
    shader->TextAsset::SetScriptText(text.str(), false);
    return shader;
}

// A name of a shader the description lists, rather than a shader file.
bool NamesShaderFile(const std::string& shader)
{
    // The size test keeps size() - 7 from wrapping below zero on short names. A bare ".shader" has
    // exactly 7 characters and counts as a listed name, while "a.shader" is a file.
    return shader.size() > 7 && shader.compare(shader.size() - 7, 7, ".shader") == 0;
}
}  // namespace

MadeAsset MakeShaderAsset(const AssetContext& context)
{
    CheckKeys(context.entry, {"name", "file"}, context.file, context.where);
    const std::string shaderFile = GetString(context.entry, "file", context.file, context.where);
    MadeAsset made;
    made.asset = MakeShader(context.folder / shaderFile, context.file, context.where);
    return made;
}

// The shader's text is stored unparsed, as every shader is, and the player
// parses it as it loads; so the material's values go straight into its
// saved properties, which the player matches to the shader's by name.
MadeAsset MakeMaterialAsset(const AssetContext& context)
{
    const json& entry = context.entry;
    const std::string& file = context.file;
    const std::string& where = context.where;
    CheckKeys(entry, {"name", "shader", "texture", "colour", "tiling"}, file, where);
    Vantu::Material* material =
        static_cast<Vantu::Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    MadeAsset made;
    made.asset = material;
    if (entry.contains("shader"))
    {
        const std::string shaderName = GetString(entry, "shader", file, where);
        if (NamesShaderFile(shaderName))
        {
            Shader* shader = MakeShader(context.folder / shaderName, file, where);
            shader->SetName(shaderName.c_str());
            material->SetShader(shader);
            made.companions.push_back(shader);
        }
        else
        {
            Object* shader = context.findAsset(context.builder, shaderName);
            // The class test must come before the static_cast below, because findAsset returns a
            // plain Object, which may be of another kind.
            if (shader == nullptr || !shader->IsDerivedFromClassID(ClassID(Shader)))
                Fail(file, where, "unknown shader " + Quoted(shaderName));
            material->SetShader(static_cast<Shader*>(shader));
            made.uses.push_back(shaderName);
        }
    }
    Shadrel::VantuPropertySheet& saved = material->GetSavedProperties();
    if (entry.contains("texture"))
    {
        const std::string textureName = GetString(entry, "texture", file, where);
        Object* texture = context.findAsset(context.builder, textureName);
        if (texture == nullptr || !texture->IsDerivedFromClassID(ClassID(Texture)))
            Fail(file, where, "unknown texture " + Quoted(textureName));
        Shadrel::VantuTexEnv slot;
        slot.textureInstanceID = texture->GetInstanceID();
        slot.hasTexture = true;
        if (auto tiling = entry.find("tiling"); tiling != entry.end())
        {
            // The type and size tests come first, so no missing element is indexed and no text is
            // converted. The limits apply to the float: 1e-60 becomes 0 and is refused, while
            // 10000 passes.
            if (!tiling->is_array() || tiling->size() != 2 || !(*tiling)[0].is_number() || !(*tiling)[1].is_number() ||
                !((*tiling)[0].get<float>() > 0) || !((*tiling)[1].get<float>() > 0) ||
                (*tiling)[0].get<float>() > 10000 || (*tiling)[1].get<float>() > 10000)
                Fail(file, where, "the field 'tiling' must be two numbers above 0 and at most 10000");
            slot.scale[0] = (*tiling)[0].get<float>();
            slot.scale[1] = (*tiling)[1].get<float>();
        }
        saved.texEnvs[FastPropertyName::Intern("_MainTex")] = slot;
        made.uses.push_back(textureName);
    }
    else if (entry.contains("tiling"))
    {
        // Tiling is stored as the scale of the texture's slot, so without a texture there is no
        // slot to hold it.
        Fail(file, where, "the field 'tiling' needs a texture");
    }
    if (entry.contains("colour"))
    {
        const ColorRGBA32 colour = GetColour(entry["colour"], file, where, "colour");
        // Maps bytes 0 to 255 onto 0 to 1: a channel of 51 becomes 0.2.
        saved.colors[FastPropertyName::Intern("_Color")] =
            Vector4f(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f);
    }
    return made;
}
}  // namespace ContentWriter
