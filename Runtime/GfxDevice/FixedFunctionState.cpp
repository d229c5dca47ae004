#include "Runtime/GfxDevice/FixedFunctionState.h"

#include "Runtime/Logging/LogAssert.h"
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
