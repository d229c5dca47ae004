/*
 * Turns shader text into a RuntimeShader in two stages: ParseText makes a parser tree, and
 * BuildRuntimeShader walks it from the properties down through subshaders and passes to programs.
 * BuildShaderFromText joins the stages and returns null when the text is rejected, errors were
 * recorded or no subshader is left. Along the way UsePass, fallback and dependency names are
 * resolved to other shaders, which may be parsed in the middle of this build. Problems are
 * collected in the ShaderErrors object passed down, while the name of the shader being parsed is
 * kept outside these functions and set by ParseText.
 */
#include "Runtime/Shaders/ShaderBuilder.h"

#include <cstring>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/FixedFunctionState.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/PassState.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderParser.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SubShader.h"

namespace Shadrel
{
namespace
{
std::string ToString(const ParserString& text)
{
    return std::string(text.data(), text.size());
}

// Appends the passes a UsePass reference names; false when it named none.
bool AddUsedPasses(SubShader& subShader, const ParserString& reference, ShaderReferences& references, bool baked,
                   ShaderErrors& errors)
{
    // Shader names may contain slashes themselves, so the last one separates the pass:
    // "Custom/Glow/BASE" gives shader "Custom/Glow" and pass "BASE". A reference such as "/BASE"
    // has no shader name and is refused below.
    const size_t slash = reference.rfind('/');
    const size_t shaderLength = slash;
    if (slash == ParserString::npos || slash == 0 || shaderLength > kMaxUsePassShaderName)
    {
        errors.Add("UsePass: unable to separate shader/passname part in '" + ToString(reference) + "'", -1, false,
                   false);
        return false;
    }
    const std::string shaderName(reference.data(), shaderLength);
    const ParserString passName = reference.substr(slash + 1);
    const RuntimeShader* other = nullptr;
    // A missing shader adds no error here; the caller learns of it only through the false result.
    if (!FindShaderForParse(shaderName, references, baked, &other) || other == nullptr ||
        other->GetSubShaderCount() == 0)
        return false;
    PassList found;
    // Passes come from the other shader's first subshader, whichever one is active there. The
    // collected passes carry references that this function must either hand over or release.
    other->GetSubShader(0).CollectPassesNamed(passName, found);
    // The limit is tested before anything is appended, so the subshader receives either all the
    // named passes or none. On refusal the collected references are released, since no subshader
    // took them.
    if (size_t(subShader.GetPassCount()) + found.size() > size_t(kMaxPassesPerSubShader))
    {
        for (Pass* pass : found)
            pass->Release();
        errors.Add(Format("UsePass: a subshader of shader '%s' would hold more than %d passes",
                          GetCurrentlyParsedShaderName(), int(kMaxPassesPerSubShader)),
                   -1, false, false);
        return false;
    }
    // AppendPass takes over the reference, so there is no Release on this path.
    for (Pass* pass : found)
        subShader.AppendPass(pass);
    return !found.empty();
}

// Adds to the tags already in the target; a tag present in both takes the value from the parsed
// text.
void CopyTags(const ParserTagMap& from, Pass::TagMap& to)
{
    for (const auto& tag : from)
        to[tag.first] = tag.second;
}
}  // namespace

ParserShader* ParseText(const char* text, size_t length, int renderer, ShaderErrors& errors)
{
    // Skips a UTF-8 byte order mark, which is not part of the shader language. The length is
    // tested first so that three bytes exist to be read; a text of just the mark goes on with
    // length 0.
    if (length > 2 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF)
    {
        text += 3;
        length -= 3;
    }
    // Clears the name left by an earlier parse, so that nothing reported before this text's own
    // name is known appears under another shader's name.
    SetCurrentlyParsedShaderName("");
    int result = kParseAccepted;
    ParserShader* tree = ParseShaderText(text, length, renderer, errors, &result);
    // The name stays for the support messages, the programs' labels and the
    // asset, which answers it as the shader's name.
    SetCurrentlyParsedShaderName(tree->name.c_str());
    // The name was taken from the tree even for a rejected text, so the parser is relied on to
    // return a tree in both cases. The tree may be deleted only after its name was passed on.
    if (result != kParseAccepted)
    {
        DeleteParserShader(tree);
        return nullptr;
    }
    return tree;
}

// *tree is set before the error checks, so a null result can still come with a tree: one that
// parsed but recorded errors, or one whose subshaders all dropped out. The tree is not deleted
// here and is left to the caller, as is the returned runtime shader.
RuntimeShader* BuildShaderFromText(const char* text, size_t length, ShaderReferences& references, bool baked,
                                   ParserShader** tree, ShaderErrors& errors, int renderer, const Shader* shader)
{
    // An error left from an earlier parse would make the HasErrors test below reject a good text.
    errors.RemoveParseTimeRecords();
    ParserShader* parsed = ParseText(text, length, renderer, errors);
    *tree = parsed;
    if (parsed == nullptr || errors.HasErrors())
        return nullptr;
    RuntimeShader* runtime = BuildRuntimeShader(*parsed, references, baked, errors, shader);
    if (runtime == nullptr)
        return nullptr;
    // Counted after BuildRuntimeShader resolved the fallback, not right after the text's own
    // subshaders were built.
    if (runtime->GetSubShaderCount() > 0)
        return runtime;
    // A text that turns its fallback off accepts having nothing to run, so only the others get the
    // message. Both cases return null.
    if (!parsed->fallbackOff)
        errors.Add("No subshaders can run on this graphics card", -1, true, false);
    VANTU_DELETE(runtime, kMemShader);
    return nullptr;
}

RuntimeShader* BuildRuntimeShader(const ParserShader& tree, ShaderReferences& references, bool baked,
                                  ShaderErrors& errors, const Shader* shader)
{
    // When baked, names are looked up among these references only, so clearing them would make
    // each lookup fail. Otherwise the lookups record what they find, and starting empty drops
    // shaders that the new text no longer names.
    if (!baked)
        references.clear();
    InitializeShaderSystem();
    RuntimeShader* runtime = VANTU_NEW(RuntimeShader, kMemShader);
    runtime->SetName(ToString(tree.name));
    // A shader that falls back to itself gets an error and no fallback name, but the build goes
    // on. BuildShaderFromText has made its HasErrors test by then, so this error does not discard
    // the result.
    if (!tree.fallbackName.empty() && tree.fallbackName == tree.name)
        errors.Add(Format("can't fallback to the same shader name '%s'", tree.name.c_str()), 0, true, false);
    else
        runtime->SetFallbackName(ToString(tree.fallbackName));
    runtime->SetCustomEditorName(ToString(tree.customEditorName));
    for (const ParserDependency& dependency : tree.dependencies)
        runtime->GetDependencies().emplace_back(ToString(dependency.name), ToString(dependency.shaderName));

    PropertySheet* sheet = VANTU_NEW(PropertySheet, kMemShader);
    for (const ParserProperty& property : tree.properties)
    {
        const int32_t id = FastPropertyName::Intern(property.name.c_str());
        // Colors and plain vectors are both stored through SetVector below, so this mark is what
        // keeps a color distinct in the sheet. Other types get it only when their declaration asks
        // for it.
        if (property.type == kParserPropertyColor || (property.flags & kParserPropertyGamma) != 0)
            sheet->AddGammaProperty(id);
        switch (property.type)
        {
            case kParserPropertyTexture:
            {
                TexEnvEntry& entry = sheet->GetOrCreateTexEnv(id);
                entry.slot->InitFromDeclaration(property);
                // The declaration's defaults leave the slot unattached; it
                // belongs to this sheet and its "_ST" vector.
                entry.slot->owner = sheet;
                entry.slot->scaleOffsetVector = entry.scaleOffset;
                break;
            }
            case kParserPropertyFloat:
            case kParserPropertyRange:
                // Floats and ranges use only the first component of the declared value.
                sheet->SetFloat(id, property.value[0]);
                break;
            default:
                sheet->SetVector(id, property.value);
                break;
        }
    }
    runtime->SetDefaultProperties(sheet);

    // Dropped subshaders leave no gap, so runtime indices can differ from the order in the text:
    // if the second of three is dropped, the third becomes index 1.
    for (const ParserSubShader* node : tree.subShaders)
    {
        SubShader* subShader = BuildSubShader(*node, references, baked, errors, shader);
        if (subShader != nullptr)
            runtime->GetSubShaders().push_back(subShader);
    }
    // The names were only stored above; looking them up comes last because it may parse other
    // shaders.
    runtime->ResolveFallback(references, baked);
    runtime->ResolveDependencies(references, baked);
    return runtime;
}

// Returns null only when a UsePass could not be satisfied; callers leave such a subshader out.
SubShader* BuildSubShader(const ParserSubShader& node, ShaderReferences& references, bool baked, ShaderErrors& errors,
                          const Shader* shader)
{
    SubShader* subShader = VANTU_NEW(SubShader, kMemShader);
    for (const ParserBasePass* passNode : node.passes)
    {
        switch (passNode->GetKind())
        {
            case kParserPassNormal:
            {
                Pass* pass = BuildPass(*static_cast<const ParserPass*>(passNode), errors, shader);
                // A normal pass that this device cannot use is skipped and the subshader stays,
                // unlike a failed UsePass. The subshader may thus hold fewer passes than its text.
                if (pass != nullptr)
                    subShader->AppendPass(pass);
                break;
            }
            case kParserPassUse:
            {
                const ParserUsePass& use = *static_cast<const ParserUsePass*>(passNode);
                // A subshader that misses a pass it asked for would draw
                // wrongly: drop it and let a later subshader or the fallback
                // serve.
                if (!AddUsedPasses(*subShader, use.reference, references, baked, errors))
                {
                    VANTU_DELETE(subShader, kMemShader);
                    return nullptr;
                }
                break;
            }
            case kParserPassGrab:
                subShader->AppendPass(BuildGrabPass(*static_cast<const ParserGrabPass*>(passNode)));
                break;
        }
    }
    subShader->GetTags() = node.tags;
    subShader->SetLOD(node.lod);
    return subShader;
}

Pass* BuildPass(const ParserPass& node, ShaderErrors& errors, const Shader* shader)
{
    (void)errors;
    (void)shader;
    // Without deferred shading, a pass tagged LightMode Deferred is turned away before anything is
    // allocated or any program built for it.
    if (!GetGraphicsCaps().supportsDeferredShading)
    {
        ParserTagMap::const_iterator lightMode = node.tags.find(ShaderTag::GetOrCreate("LightMode"));
        if (lightMode != node.tags.end() && lightMode->second == ShaderTag::GetOrCreate("Deferred"))
            return nullptr;
    }
    Pass* pass = VANTU_NEW(Pass, kMemShader, Pass::kKindNormal);
    // The pass's one property set is passed here and again to each BuildProgram call below, so
    // state and programs share it.
    ConvertPassState(pass->GetState(), node.state, node.tags, pass->GetPropertySet());
    // Works on the converted state, so it must follow ConvertPassState.
    pass->GetState().PrepareDeviceStates(0, nullptr, &GetShaderGlobalState().globalProperties);
    pass->GetChannels() = node.state.channelBindings;
    CopyTags(node.tags, pass->GetTags());
    pass->SetName(ToString(node.name));
    for (int slot = 0; slot < kParserProgramSlots; ++slot)
    {
        if (node.programs[slot] == nullptr)
            continue;
        Program* program =
            BuildProgram(*node.programs[slot], slot, node.state.gpuProgramID, pass->GetPropertySet(), nullptr);
        if (program != nullptr)
        {
            pass->AttachProgram(slot, program);
            // The pass holds its own reference after AttachProgram, so the one from BuildProgram
            // is given up. Releasing before attaching could destroy the program.
            program->Release(kMemShader);
        }
    }
    // Has to wait until the loop has attached the programs of all slots.
    pass->FinishPrograms();
    if (!node.stages.empty())
    {
        // This array is gone at the end of the block, so SetCombiners must take what it needs
        // during the call and keep no pointer into it.
        dynamic_array<TextureCombinerDescription> stages(kMemShader);
        stages.resize_uninitialized(node.stages.size());
        for (size_t i = 0; i < node.stages.size(); ++i)
        {
            const ParserTextureStage& from = node.stages[i];
            TextureCombinerDescription& to = stages[i];
            // The array was sized without initializing its elements, so each is reset first; a
            // field not assigned below would otherwise hold leftover memory.
            to = TextureCombinerDescription();
            to.textureProperty = from.texture;
            to.colorCombiner = from.colorCombiner;
            to.alphaCombiner = from.alphaCombiner;
            // Value and property are copied for each channel, next to a reference for the whole
            // vector; the choice between them is not made here.
            for (int c = 0; c < 4; ++c)
                to.color[c] = {from.constantColor.channels[c].value, from.constantColor.channels[c].property};
            to.colorVectorProperty = from.constantColor.reference;
            to.hasConstantColor = from.hasConstantColor;
            to.usesLightmapMatrix = from.usesLightmapMatrix;
        }
        pass->SetCombiners(stages.data(), int(stages.size()));
    }
    return pass;
}

// Does not return null, which is why BuildSubShader appends the result without a test.
Pass* BuildGrabPass(const ParserGrabPass& node)
{
    Pass* pass = VANTU_NEW(Pass, kMemShader, Pass::kKindGrab);
    pass->SetName(ToString(node.name));
    CopyTags(node.tags, pass->GetTags());
    // A grab pass without a texture name keeps the pass's initial setting; interning the empty
    // string would give it a name.
    if (!node.textureName.empty())
        pass->SetGrabTextureName(FastPropertyName::Intern(node.textureName.c_str()));
    return pass;
}
}  // namespace Shadrel
