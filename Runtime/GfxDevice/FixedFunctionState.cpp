#include "Runtime/GfxDevice/FixedFunctionState.h"

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
const char* const kTargetNames[3] = {"", ".rgb", ".a"};
const char* const kAlphaSwizzles[3] = {".aaaa", ".aaa", ".a"};
const char* const kColorSwizzles[3] = {".rgba", ".rgb", ".a"};
}  // namespace

void WriteFixedFunctionCombinerArgument(std::ostringstream& out, const CombinerSyntax& syntax, int stage,
                                        int targetType, int operand, int source)
{
    out << "(";
    if (operand == 2 || operand == 3)
        out << syntax.oneMinus;
    switch (source)
    {
        case 0:
            out << "prev";
            break;
        case 1:
            out << "texture";
            break;
        case 2:
            out << syntax.constantColor << stage;
            break;
        case 3:
            out << syntax.primaryColor;
            break;
        default:
            PrintConsole("Error: Unsupported combiner source %d\n", source);
            out << syntax.missingSource;
            break;
    }
    out << ")";
    if (operand == 1 || operand == 3)
        out << kAlphaSwizzles[targetType];
    else if (operand == 0 || operand == 2)
        out << kColorSwizzles[targetType];
}

void WriteFixedFunctionCombiner(std::ostringstream& out, const CombinerSyntax& syntax, int stage, uint32_t combiner,
                                int target)
{
    const DecodedCombiner c = DecodeCombinerWord(combiner);
    out << "        color" << kTargetNames[target] << " = ";
    auto arg = [&](int i, int type)
    { WriteFixedFunctionCombinerArgument(out, syntax, stage, type, c.operands[i], c.sources[i]); };
    switch (c.operation)
    {
        case 0:
            arg(0, target);
            break;
        case 1:
            arg(0, target);
            out << " * ";
            arg(1, target);
            break;
        case 2:
        case 4:
            out << "(";
            arg(0, target);
            out << (c.operation == 2 ? " + " : " - ");
            arg(1, target);
            out << ")";
            break;
        case 5:
            // The third argument of a lerp always reads alpha.
            out << "mix(";
            arg(1, target);
            out << ", ";
            arg(0, target);
            out << ", ";
            arg(2, 2);
            out << ")";
            break;
        case 8:
            out << "(";
            arg(0, target);
            out << " * ";
            arg(2, target);
            out << " + ";
            arg(1, target);
            out << ")";
            break;
        default:
            ErrorString(FormatString("Error: Unknown combiner operation %d\n", c.operation));
            out << syntax.typeNames[target] << "(1.0)";
            break;
    }
    if (c.scale != 1)
        out << " * float(" << c.scale << ".0)";
    out << ";\n";
}

void ResolveTextureCombinerStages(const TextureCombinerDescription* stages, int count,
                                  const Shadrel::PropertySheet* sheet, const Shadrel::PropertySheet* globals,
                                  uint8_t* block, GfxPatchRecorder* recorder, uint32_t blockOffset, bool* missing)
{
    if (count <= 0)
        return;
    std::memset(block, 0, size_t(count) * 48);
    Shadrel::TextureBinding* bindings = reinterpret_cast<Shadrel::TextureBinding*>(block);
    float(*scaleOffsets)[4] = reinterpret_cast<float(*)[4]>(block + size_t(count) * 16);
    float(*colors)[4] = scaleOffsets + count;
    const uint32_t scaleOffsetsAt = blockOffset + uint32_t(count) * 16;
    const uint32_t colorsAt = scaleOffsetsAt + uint32_t(count) * 16;
    const int resolved = count < 4 ? count : 4;
    for (int i = 0; i < resolved; ++i)
    {
        const TextureCombinerDescription& stage = stages[i];
        int kind = 0;
        const Shadrel::TexEnv* env = Shadrel::PropertySheet::FindTextureSource(sheet, globals, stage.textureProperty,
                                                                               Shadrel::kTexDimAny, &kind);
        if (recorder != nullptr)
        {
            if (kind == Shadrel::kSourceGlobal || kind == Shadrel::kSourceBuiltin)
                recorder->Add(GfxPatchRecorder::kPatchTexture, stage.textureProperty, env, blockOffset + 16 * i);
            else if (kind == Shadrel::kSourceZeroDefault && missing != nullptr)
                *missing = true;
        }
        scaleOffsets[i][0] = 1.0f;
        scaleOffsets[i][1] = 1.0f;
        if (env != nullptr)
        {
            // A slot without a texture binds the default of its declared
            // dimension, as the slot's own binding would.
            TextureID id = env->effectiveTextureID;
            int dimension = env->dimension;
            if (id == 0)
            {
                id = Shadrel::GetDefaultTextureIDForDimensionSlot(env->declaredDimension);
                if (dimension == Shadrel::kTexDimNone || dimension == Shadrel::kTexDimAny)
                    dimension = Shadrel::kTexDim2D;
            }
            bindings[i].textureID = id;
            bindings[i].mipBias = env->mipBias;
            bindings[i].flags = uint8_t(dimension & 0x0F);
            scaleOffsets[i][0] = env->scale[0] * env->uvScale[0];
            scaleOffsets[i][1] = env->scale[1] * env->uvScale[1];
            scaleOffsets[i][2] = env->offset[0];
            scaleOffsets[i][3] = env->offset[1];
        }
        if (stage.colorVectorProperty != -1)
        {
            if (recorder != nullptr)
            {
                const Vector4f v = recorder->RecordVector(sheet, globals, stage.colorVectorProperty, colorsAt + 16 * i);
                std::memcpy(colors[i], &v, sizeof(colors[i]));
            }
            else
                std::memcpy(colors[i],
                            Shadrel::PropertySheet::FindVectorSource(sheet, globals, stage.colorVectorProperty, &kind),
                            sizeof(colors[i]));
            continue;
        }
        for (int c = 0; c < 4; ++c)
        {
            const TextureCombinerDescription::ColorComponent& component = stage.color[c];
            if (component.floatProperty == -1)
                colors[i][c] = component.value;
            else if (recorder != nullptr)
                colors[i][c] =
                    recorder->RecordFloat(sheet, globals, component.floatProperty, colorsAt + 16 * i + 4 * c);
            else
                colors[i][c] = *Shadrel::PropertySheet::FindFloatSource(sheet, globals, component.floatProperty, &kind);
        }
    }
}
