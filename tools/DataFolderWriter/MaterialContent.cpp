#include "tools/DataFolderWriter/MaterialContent.h"

#include <fstream>
#include <sstream>

#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tools/DataFolderWriter/ContentReading.h"

namespace ContentWriter
{
namespace
{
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
}  // namespace

// The shader's text is stored unparsed, as every shader is, and the player
// parses it as it loads.
MadeAsset MakeMaterialAsset(const AssetContext& context)
{
    CheckKeys(context.entry, {"name", "shader"}, context.file, context.where);
    Vantu::Material* material =
        static_cast<Vantu::Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    MadeAsset made;
    made.asset = material;
    if (context.entry.contains("shader"))
    {
        const std::string shaderFile = GetString(context.entry, "shader", context.file, context.where);
        Shader* shader = MakeShader(context.folder / shaderFile, context.file, context.where);
        shader->SetName(shaderFile.c_str());
        material->SetShader(shader);
        made.companions.push_back(shader);
    }
    return made;
}
}  // namespace ContentWriter
