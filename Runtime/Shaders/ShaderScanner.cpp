/*
 * Cuts shader text into tokens for the grammar, one LexNextToken call at a time. LexBeginText
 * copies the text into a buffer the scanner owns and LexEndText frees it; in between, each call
 * moves the position on through ScanOne, which skips blanks, comments and directives. What a word
 * means depends on scanner.state: a keyword found in the hashed table may switch the state, and a
 * closing brace or a later word switches it back. Errors go to the optional error list with the
 * current line, and token text comes from the optional string allocator.
 */
#include "Runtime/Shaders/ShaderScanner.h"

#include <cfloat>
#include <climits>
#include <cstring>
#include <string>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Strings/StringUtility.h"
#include "ShaderGrammar.h"

namespace Shadrel
{
namespace
{
// The scanner states as single bits, so that one keyword entry can name several states in which it
// is active. Find turns the current state into the same kind of bit and tests it against the
// entry.
enum StateBits
{
    kMain = 1 << ScanMain,
    kTexture = 1 << ScanTexture,
    kFog = 1 << ScanFog,
    kStencil = 1 << ScanStencil,
    kTexGen = 1 << ScanTexGen,
    kBind = 1 << ScanBind,
    kCompare = 1 << ScanCompare,
    kColorMask = 1 << ScanColorMask,
    // The structural and render-state words are active in these.
    kMainLike = kMain | kTexGen | kBind | kCompare | kColorMask,
    // Property and parameter words must stay known after a word such as SetTexture or 2D has
    // switched the state, since that state normally lasts until a closing brace.
    kMainAndTexture = kMain | kTexture,
};

// Not a state: ReturnKeyword tests for it before assigning, so scanner.state never takes this
// value from the table.
const int kUnchanged = -1;

// The text must be lower case, because Find compares it with the lower-cased word. The states and
// nextState of all rows form the state machine: in "ZTest LEqual", ztest moves to ScanCompare,
// where lequal is active, yields 4 and moves back to ScanMain.
struct Keyword
{
    const char* text;
    int token;
    // Handed on as value.integer, which tells apart rows with the same token: front and back are
    // both TOK_FACE, with 1 and 2.
    int32_t value;
    // A set of StateBits, whereas nextState is a plain scanner state or kUnchanged.
    int states;
    int nextState;
};

// Where one word means different things in different states, the entries do
// not overlap in their states, so the table's order only matters within a state.
const Keyword kKeywords[] = {
    {"properties", TOK_PROPERTIES, 0, kMainLike, kUnchanged},
    {"range", TOK_RANGE, 0, kMainLike | kFog, kUnchanged},
    {"bindchannels", TOK_BINDCHANNELS, 0, kMainLike, kUnchanged},
    {"tags", TOK_TAGS, 0, kMainLike, kUnchanged},
    {"lod", TOK_LOD, 0, kMainLike, kUnchanged},
    {"shader", TOK_SHADER, 0, kMainLike, kUnchanged},
    {"subshader", TOK_SUBSHADER, 0, kMainLike, kUnchanged},
    {"category", TOK_CATEGORY, 0, kMainLike, kUnchanged},
    {"fallback", TOK_FALLBACK, 0, kMainLike, kUnchanged},
    {"dependency", TOK_DEPENDENCY, 0, kMainLike, kUnchanged},
    {"customeditor", TOK_CUSTOMEDITOR, 0, kMainLike, kUnchanged},
    {"separatespecular", TOK_SEPARATESPECULAR, 0, kMainLike, kUnchanged},
    {"offset", TOK_OFFSET, 0, kMainLike, kUnchanged},
    {"name", TOK_NAME, 0, kMainLike, kUnchanged},
    {"zwrite", TOK_ZWRITE, 0, kMainLike, kUnchanged},
    {"alphatomask", TOK_ALPHATOMASK, 0, kMainLike, kUnchanged},
    {"cull", TOK_CULL, 0, kMainLike, kUnchanged},
    {"material", TOK_MATERIAL, 0, kMainLike, kUnchanged},
    {"ambient", TOK_AMBIENT, 0, kMainLike, kUnchanged},
    {"diffuse", TOK_DIFFUSE, 0, kMainLike, kUnchanged},
    {"specular", TOK_SPECULAR, 0, kMainLike, kUnchanged},
    {"emission", TOK_EMISSION, 0, kMainLike, kUnchanged},
    {"shininess", TOK_SHININESS, 0, kMainLike, kUnchanged},
    {"lighting", TOK_LIGHTING, 0, kMainLike, kUnchanged},
    {"gpuprogramid", TOK_GPUPROGRAMID, 0, kMainLike, kUnchanged},
    {"color", TOK_COLOR, 0, (kMainLike & ~kBind) | kFog, kUnchanged},
    {"on", TOK_ON, 0, kMainLike, kUnchanged},
    {"true", TOK_ON, 0, kMainLike, kUnchanged},
    {"off", TOK_OFF, 0, kMainLike, kUnchanged},
    {"false", TOK_OFF, 0, kMainLike, kUnchanged},
    {"bind", TOK_BIND, 0, kMainLike, ScanBind},
    {"ztest", TOK_ZTEST, 0, kMainLike, ScanCompare},
    {"alphatest", TOK_ALPHATEST, 0, kMainLike, ScanCompare},
    {"fog", TOK_FOG, 0, kMainLike, ScanFog},
    {"stencil", TOK_STENCIL, 0, kMainLike, ScanStencil},
    {"colormask", TOK_COLORMASK, 0, kMainLike, ScanColorMask},
    {"colormaterial", TOK_COLORMATERIAL, 0, kMainLike, ScanColorMaterial},
    {"blend", TOK_BLEND, 0, kMainLike, ScanMain},
    {"blendop", TOK_BLENDOP, 0, kMainLike, ScanMain},
    {"pass", TOK_PASS, 0, kMainLike, ScanMain},
    {"grabpass", TOK_GRABPASS, 0, kMainLike, ScanMain},
    {"usepass", TOK_USEPASS, 0, kMainLike, ScanMain},
    {"program", TOK_PROGRAM, 0, kMainLike, ScanMain},
    {"subprogram", TOK_SUBPROGRAM, 0, kMainLike, ScanMain},
    {"front", TOK_FACE, 1, kMainLike, kUnchanged},
    {"back", TOK_FACE, 2, kMainLike, kUnchanged},
    {"zero", TOK_BLEND_FACTOR, 0, kMainLike, kUnchanged},
    {"one", TOK_BLEND_FACTOR, 1, kMainLike, kUnchanged},
    {"dstcolor", TOK_BLEND_FACTOR, 2, kMainLike, kUnchanged},
    {"srccolor", TOK_BLEND_FACTOR, 3, kMainLike, kUnchanged},
    {"oneminusdstcolor", TOK_BLEND_FACTOR, 4, kMainLike, kUnchanged},
    {"srcalpha", TOK_BLEND_FACTOR, 5, kMainLike, kUnchanged},
    {"oneminussrccolor", TOK_BLEND_FACTOR, 6, kMainLike, kUnchanged},
    {"dstalpha", TOK_BLEND_FACTOR, 7, kMainLike, kUnchanged},
    {"oneminusdstalpha", TOK_BLEND_FACTOR, 8, kMainLike, kUnchanged},
    {"srcalphasaturate", TOK_BLEND_FACTOR, 9, kMainLike, kUnchanged},
    {"oneminussrcalpha", TOK_BLEND_FACTOR, 10, kMainLike, kUnchanged},
    // The constant factors are accepted and stand for one or zero.
    {"constantcolor", TOK_BLEND_FACTOR, 1, kMainLike, kUnchanged},
    {"oneminusconstantcolor", TOK_BLEND_FACTOR, 0, kMainLike, kUnchanged},
    {"constantalpha", TOK_BLEND_FACTOR, 1, kMainLike, kUnchanged},
    {"oneminusconstantalpha", TOK_BLEND_FACTOR, 0, kMainLike, kUnchanged},
    {"add", TOK_BLEND_OP, 0, kMainLike, kUnchanged},
    {"sub", TOK_BLEND_OP, 1, kMainLike, kUnchanged},
    {"revsub", TOK_BLEND_OP, 2, kMainLike, kUnchanged},
    {"min", TOK_BLEND_OP, 3, kMainLike, kUnchanged},
    {"max", TOK_BLEND_OP, 4, kMainLike, kUnchanged},
    {"logicalclear", TOK_BLEND_OP, 5, kMainLike, kUnchanged},
    {"logicalset", TOK_BLEND_OP, 6, kMainLike, kUnchanged},
    {"logicalcopy", TOK_BLEND_OP, 7, kMainLike, kUnchanged},
    {"logicalcopyinverted", TOK_BLEND_OP, 8, kMainLike, kUnchanged},
    {"logicalnoop", TOK_BLEND_OP, 9, kMainLike, kUnchanged},
    {"logicalinvert", TOK_BLEND_OP, 10, kMainLike, kUnchanged},
    {"logicaland", TOK_BLEND_OP, 11, kMainLike, kUnchanged},
    {"logicalnand", TOK_BLEND_OP, 12, kMainLike, kUnchanged},
    {"logicalor", TOK_BLEND_OP, 13, kMainLike, kUnchanged},
    {"logicalnor", TOK_BLEND_OP, 14, kMainLike, kUnchanged},
    {"logicalxor", TOK_BLEND_OP, 15, kMainLike, kUnchanged},
    {"logicalequiv", TOK_BLEND_OP, 16, kMainLike, kUnchanged},
    {"logicalandreverse", TOK_BLEND_OP, 17, kMainLike, kUnchanged},
    {"logicalandinverted", TOK_BLEND_OP, 18, kMainLike, kUnchanged},
    {"logicalorreverse", TOK_BLEND_OP, 19, kMainLike, kUnchanged},
    {"logicalorinverted", TOK_BLEND_OP, 20, kMainLike, kUnchanged},

    {"settexture", TOK_SETTEXTURE, 0, kMainAndTexture, ScanTexture},
    {"2d", TOK_TEXTURE_DIM, 2, kMainAndTexture, ScanTexture},
    {"3d", TOK_TEXTURE_DIM, 3, kMainAndTexture, ScanTexture},
    {"cube", TOK_TEXTURE_DIM, 4, kMainAndTexture, ScanTexture},
    {"rect", TOK_TEXTURE_DIM, 2, kMainAndTexture, ScanTexture},
    {"any", TOK_TEXTURE_DIM, 5, kMainAndTexture, ScanTexture},
    {"float", TOK_FLOAT, 0, kMainAndTexture, kUnchanged},
    {"int", TOK_FLOAT, 0, kMainAndTexture, kUnchanged},
    {"vector", TOK_VECTOR, 0, kMainAndTexture, kUnchanged},
    {"matrix", TOK_MATRIX, 0, kMainAndTexture, kUnchanged},
    {"matrixhalf", TOK_MATRIXHALF, 0, kMainAndTexture, kUnchanged},
    {"keywords", TOK_KEYWORDS, 0, kMainAndTexture, kUnchanged},
    {"constbuffer", TOK_CONSTBUFFER, 0, kMainAndTexture, kUnchanged},
    {"bindcb", TOK_BINDCB, 0, kMainAndTexture, kUnchanged},
    {"setbuffer", TOK_SETBUFFER, 0, kMainAndTexture, kUnchanged},
    {"vectorint", TOK_VECTORINT, 0, kMainAndTexture, kUnchanged},
    {"scalarint", TOK_SCALARINT, 0, kMainAndTexture, kUnchanged},
    {"vectorbool", TOK_VECTORBOOL, 0, kMainAndTexture, kUnchanged},
    {"scalarbool", TOK_SCALARBOOL, 0, kMainAndTexture, kUnchanged},
    {"vectorhalf", TOK_VECTORHALF, 0, kMainAndTexture, kUnchanged},
    {"scalarhalf", TOK_SCALARHALF, 0, kMainAndTexture, kUnchanged},
    {"vectorshort", TOK_VECTORSHORT, 0, kMainAndTexture, kUnchanged},
    {"scalarshort", TOK_SCALARSHORT, 0, kMainAndTexture, kUnchanged},

    {"bind", TOK_BIND, 0, kTexture, kUnchanged},
    {"constantcolor", TOK_CONSTANTCOLOR, 0, kTexture, kUnchanged},
    {"combine", TOK_COMBINE, 0, kTexture, kUnchanged},
    {"quad", TOK_QUAD, 0, kTexture, kUnchanged},
    {"double", TOK_DOUBLE, 0, kTexture, kUnchanged},
    {"lerp", TOK_LERP, 0, kTexture, kUnchanged},
    {"dot3", TOK_DOT3, 0, kTexture, kUnchanged},
    {"dot3rgba", TOK_DOT3RGBA, 0, kTexture, kUnchanged},
    {"lightmapmode", TOK_LIGHTMAPMODE, 0, kTexture, kUnchanged},
    {"one", TOK_COMBINER_ONE, 0, kTexture, kUnchanged},
    {"texgen", TOK_TEXGEN, 0, kTexture, ScanTexGen},
    {"previous", TOK_COMBINER_SOURCE, 0, kTexture, kUnchanged},
    {"texture", TOK_COMBINER_SOURCE, 1, kTexture, kUnchanged},
    {"constant", TOK_COMBINER_SOURCE, 2, kTexture, kUnchanged},
    {"primary", TOK_COMBINER_SOURCE, 3, kTexture, kUnchanged},
    {"previous alpha", TOK_COMBINER_SOURCE, 4, kTexture, kUnchanged},
    {"texture alpha", TOK_COMBINER_SOURCE, 5, kTexture, kUnchanged},
    {"constant alpha", TOK_COMBINER_SOURCE, 6, kTexture, kUnchanged},
    {"primary alpha", TOK_COMBINER_SOURCE, 7, kTexture, kUnchanged},

    {"mode", TOK_MODE, 0, kFog, kUnchanged},
    {"density", TOK_DENSITY, 0, kFog, kUnchanged},
    {"off", TOK_FOG_MODE, 0, kFog, kUnchanged},
    {"linear", TOK_FOG_MODE, 1, kFog, kUnchanged},
    {"exp", TOK_FOG_MODE, 2, kFog, kUnchanged},
    {"exp2", TOK_FOG_MODE, 3, kFog, kUnchanged},
    {"global", TOK_FOG_MODE, -1, kFog, kUnchanged},

    {"ref", TOK_REF, 0, kStencil, kUnchanged},
    {"readmask", TOK_READMASK, 0, kStencil, kUnchanged},
    {"writemask", TOK_WRITEMASK, 0, kStencil, kUnchanged},
    {"comp", TOK_COMP, 0, kStencil, kUnchanged},
    {"compfront", TOK_COMPFRONT, 0, kStencil, kUnchanged},
    {"compback", TOK_COMPBACK, 0, kStencil, kUnchanged},
    {"passfront", TOK_PASSFRONT, 0, kStencil, kUnchanged},
    {"failfront", TOK_FAILFRONT, 0, kStencil, kUnchanged},
    {"zfailfront", TOK_ZFAILFRONT, 0, kStencil, kUnchanged},
    {"passback", TOK_PASSBACK, 0, kStencil, kUnchanged},
    {"failback", TOK_FAILBACK, 0, kStencil, kUnchanged},
    {"zfailback", TOK_ZFAILBACK, 0, kStencil, kUnchanged},
    {"pass", TOK_STENCIL_PASS, 0, kStencil, kUnchanged},
    {"fail", TOK_STENCIL_FAIL, 0, kStencil, kUnchanged},
    {"zfail", TOK_STENCIL_ZFAIL, 0, kStencil, kUnchanged},
    {"keep", TOK_STENCIL_OP, 0, kStencil, kUnchanged},
    {"zero", TOK_STENCIL_OP, 1, kStencil, kUnchanged},
    {"replace", TOK_STENCIL_OP, 2, kStencil, kUnchanged},
    {"incrsat", TOK_STENCIL_OP, 3, kStencil, kUnchanged},
    {"decrsat", TOK_STENCIL_OP, 4, kStencil, kUnchanged},
    {"invert", TOK_STENCIL_OP, 5, kStencil, kUnchanged},
    {"incrwrap", TOK_STENCIL_OP, 6, kStencil, kUnchanged},
    {"decrwrap", TOK_STENCIL_OP, 7, kStencil, kUnchanged},

    {"spheremap", TOK_TEXGEN_MODE, 0, kTexGen, ScanTexture},
    {"eyelinear", TOK_TEXGEN_MODE, 0, kTexGen, ScanTexture},
    {"cubereflect", TOK_TEXGEN_MODE, 0, kTexGen, ScanTexture},
    {"cubenormal", TOK_TEXGEN_MODE, 0, kTexGen, ScanTexture},
    {"objectlinear", TOK_TEXGEN_MODE, 0, kTexGen, ScanTexture},

    {"vertex", TOK_CHANNEL, 0, kBind, ScanMain},
    {"color", TOK_CHANNEL, 1, kBind, ScanMain},
    {"color0", TOK_CHANNEL, 1, kBind, ScanMain},
    {"normal", TOK_CHANNEL, 2, kBind, ScanMain},
    {"texcoord", TOK_CHANNEL, 3, kBind, ScanMain},
    {"texcoord0", TOK_CHANNEL, 4, kBind, ScanMain},
    {"texcoord1", TOK_CHANNEL, 5, kBind, ScanMain},
    {"texcoord2", TOK_CHANNEL, 6, kBind, ScanMain},
    {"texcoord3", TOK_CHANNEL, 7, kBind, ScanMain},
    {"texcoord4", TOK_CHANNEL, 8, kBind, ScanMain},
    {"texcoord5", TOK_CHANNEL, 9, kBind, ScanMain},
    {"texcoord6", TOK_CHANNEL, 10, kBind, ScanMain},
    {"texcoord7", TOK_CHANNEL, 11, kBind, ScanMain},
    {"attr0", TOK_CHANNEL, 12, kBind, ScanMain},
    {"attr1", TOK_CHANNEL, 13, kBind, ScanMain},
    {"attr2", TOK_CHANNEL, 14, kBind, ScanMain},
    {"attr3", TOK_CHANNEL, 15, kBind, ScanMain},
    {"attr4", TOK_CHANNEL, 16, kBind, ScanMain},
    {"attr5", TOK_CHANNEL, 17, kBind, ScanMain},
    {"attr6", TOK_CHANNEL, 18, kBind, ScanMain},
    {"attr7", TOK_CHANNEL, 19, kBind, ScanMain},
    {"attr8", TOK_CHANNEL, 20, kBind, ScanMain},
    {"attr9", TOK_CHANNEL, 21, kBind, ScanMain},
    {"attr10", TOK_CHANNEL, 22, kBind, ScanMain},
    {"attr11", TOK_CHANNEL, 23, kBind, ScanMain},
    {"attr12", TOK_CHANNEL, 24, kBind, ScanMain},
    {"attr13", TOK_CHANNEL, 25, kBind, ScanMain},
    {"attr14", TOK_CHANNEL, 26, kBind, ScanMain},
    {"attr15", TOK_CHANNEL, 27, kBind, ScanMain},

    {"never", TOK_COMPARE, 1, kCompare, ScanMain},
    {"less", TOK_COMPARE, 2, kCompare, ScanMain},
    {"equal", TOK_COMPARE, 3, kCompare, ScanMain},
    {"lequal", TOK_COMPARE, 4, kCompare, ScanMain},
    {"greater", TOK_COMPARE, 5, kCompare, ScanMain},
    {"notequal", TOK_COMPARE, 6, kCompare, ScanMain},
    {"gequal", TOK_COMPARE, 7, kCompare, ScanMain},
    {"always", TOK_COMPARE, 8, kCompare, ScanMain},
    // Inside a stencil block the comparisons keep the state.
    {"never", TOK_COMPARE, 1, kStencil, kUnchanged},
    {"less", TOK_COMPARE, 2, kStencil, kUnchanged},
    {"equal", TOK_COMPARE, 3, kStencil, kUnchanged},
    {"lequal", TOK_COMPARE, 4, kStencil, kUnchanged},
    {"greater", TOK_COMPARE, 5, kStencil, kUnchanged},
    {"notequal", TOK_COMPARE, 6, kStencil, kUnchanged},
    {"gequal", TOK_COMPARE, 7, kStencil, kUnchanged},
    {"always", TOK_COMPARE, 8, kStencil, kUnchanged},
};

// This count must stay below KeywordTable::kSize, because the probe loops stop only at a free
// slot.
const size_t kKeywordCount = sizeof(kKeywords) / sizeof(kKeywords[0]);
// No keyword is longer than this; a longer word is always an identifier.
const size_t kLongestKeyword = 24;

inline unsigned char Lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}
inline bool IsLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
// '#' may start a word, so directives are read by the same loop as keywords and names and are told
// apart afterwards.
inline bool IsIdentifierStart(unsigned char c)
{
    return IsLetter(c) || c == '_' || c == '#';
}
inline bool IsIdentifierChar(unsigned char c)
{
    return IsIdentifierStart(c) || IsDigit(c);
}
// What may follow the first character between square brackets, as in [Name(a, 1.5)]. A minus sign
// or a quote is outside the set and keeps ScanOne from reading the text as one bracketed token.
inline bool IsBracketedChar(unsigned char c)
{
    return IsIdentifierChar(c) || c == ' ' || c == '(' || c == ')' || c == ',' || c == '.';
}
// One bit per channel with red highest, so RGB gives 8 + 4 + 2 = 14 and A gives 1. '0' belongs to
// a mask but adds no bit; -1 marks a character that ends the mask.
inline int ColorMaskBit(unsigned char c)
{
    switch (c)
    {
        case '0':
            return 0;
        case 'R':
        case 'r':
            return 8;
        case 'G':
        case 'g':
            return 4;
        case 'B':
        case 'b':
            return 2;
        case 'A':
        case 'a':
            return 1;
        default:
            return -1;
    }
}

// Unsigned arithmetic wraps, so the result is defined for any length. The table's constructor and
// ScanOne must feed the same lower-case bytes through this step from the same seed, or lookups
// would miss.
inline uint32_t HashStep(uint32_t hash, unsigned char c)
{
    return (hash ^ c) * 16777619u;
}
const uint32_t kHashSeed = 2166136261u;

// The keywords by hash of their lower-case text: open addressing, entries
// are indices into kKeywords plus one (0 = empty). Several entries with the
// same text sit in the probe sequence one after another.
class KeywordTable
{
public:
    enum
    {
        // Must be a power of two: both the first slot and the wrap of the probe are taken with the
        // mask kSize - 1.
        kSize = 1024
    };
    // Inserts in the order of kKeywords, and a taken slot sends an entry on to the next one. Of
    // two rows with the same text the earlier is therefore met first, which is why it wins when
    // both are active in a state.
    KeywordTable()
    {
        for (size_t i = 0; i < kKeywordCount; ++i)
        {
            uint32_t hash = kHashSeed;
            for (const char* c = kKeywords[i].text; *c != 0; ++c)
                hash = HashStep(hash, (unsigned char)*c);
            size_t slot = hash & (kSize - 1);
            while (m_Slots[slot] != 0)
                slot = (slot + 1) & (kSize - 1);
            m_Slots[slot] = uint16_t(i + 1);
        }
    }
    // The entry for the lower-cased word that is active in the state, or null.
    const Keyword* Find(uint32_t hash, const char* lowerWord, size_t length, int state) const
    {
        const int stateBit = 1 << state;
        // Entries with this hash all lie before the first empty slot, so that slot ends the
        // search. A row that is inactive in the state is passed over: in ScanTexture, "one" skips
        // the blend factor and goes on to TOK_COMBINER_ONE.
        for (size_t slot = hash & (kSize - 1); m_Slots[slot] != 0; slot = (slot + 1) & (kSize - 1))
        {
            const Keyword& keyword = kKeywords[m_Slots[slot] - 1];
            // strncmp alone would accept the start of a longer keyword, so the next character must
            // be the terminator. Reading it stays inside the text, because the characters before
            // it have just matched and none of them is zero.
            if ((keyword.states & stateBit) != 0 && std::strncmp(keyword.text, lowerWord, length) == 0 &&
                keyword.text[length] == 0)
                return &keyword;
        }
        return nullptr;
    }

private:
    uint16_t m_Slots[kSize] = {};
};

// Built on the first call and only read afterwards. A function-local static is initialized once
// even when several threads arrive together, so they can share the table.
const KeywordTable& Keywords()
{
    static const KeywordTable table;
    return table;
}

// Tests whether lowerText stands at this position; what follows it is not looked at. lowerText
// must already be lower case, since only the source side is folded.
bool MatchesLower(const char* at, const char* end, const char* lowerText)
{
    for (; *lowerText != 0; ++at, ++lowerText)
    {
        if (at >= end || Lower((unsigned char)*at) != (unsigned char)*lowerText)
            return false;
    }
    return true;
}

// Adds one to the line count without ever overflowing it.
inline void NextLine(ShaderScanner& scanner)
{
    if (scanner.line < INT_MAX)
        ++scanner.line;
}

// At a CR or LF: skips one line break ("\r\n" and "\n\r" are one) and counts it.
inline const char* SkipLineBreak(ShaderScanner& scanner, const char* at)
{
    const char first = *at++;
    // Comparing with the first character tells one break from two: "\r\n" is taken whole, while
    // "\n\n" leaves the second LF for the next call, so blank lines are counted.
    if (at < scanner.end && (*at == '\r' || *at == '\n') && *at != first)
        ++at;
    NextLine(scanner);
    return at;
}

// "#line": blanks are ignored, up to 255 digits are collected, and the first
// other character (consumed) ends it. A value beyond the line counter's range
// stays at its largest value.
int ScanLineDirective(ShaderScanner& scanner, const char* at)
{
    int64_t value = 0;
    int digits = 0;
    for (;;)
    {
        // Reaching the end of the text here is an error even after digits, and the 0 returned ends
        // the token stream.
        if (at >= scanner.end)
        {
            scanner.position = at;
            ReportParseError(scanner, "EOF in #LINE directive");
            return 0;
        }
        const unsigned char c = (unsigned char)*at++;
        if (c == ' ' || c == '\t')
            continue;
        if (!IsDigit(c) || digits == 255)
            break;
        ++digits;
        value = value * 10 + (c - '0');
        // Clamping after each digit keeps the value at INT_MAX or below, so the next
        // multiplication by ten fits easily in 64 bits even with 255 digits.
        if (value > INT_MAX)
            value = INT_MAX;
    }
    scanner.line = int32_t(value);
    scanner.position = at;
    return -1;
}

// Records the rest of the line as an error or a warning, and scanning goes on after it. An empty
// message, or one that reaches the end of the text without a line break, is a parse error and ends
// the input.
int ScanMessageDirective(ShaderScanner& scanner, const char* at, bool warning)
{
    const char* const notTerminated = warning ? "#warning not terminated" : "#error not terminated";
    while (at < scanner.end && (*at == ' ' || *at == '\t'))
        ++at;
    const char* begin = at;
    while (at < scanner.end && *at != '\r' && *at != '\n')
        ++at;
    if (at == begin || at >= scanner.end)
    {
        scanner.position = at;
        ReportParseError(scanner, notTerminated);
        return 0;
    }
    if (scanner.errors != nullptr)
        scanner.errors->Add(std::string(begin, at - begin), scanner.line, warning, false);
    // The line break is left unread for ScanOne to count, so the line number advances only after
    // the message was recorded.
    scanner.position = at;
    return -1;
}

// Block comments nest: each opening raises the depth, and scanning resumes when it is back at
// zero. With one comment inside another the depth goes 1, 2, 1, 0. The caller has already stepped
// past the first opening.
int ScanBlockComment(ShaderScanner& scanner, const char* at)
{
    int depth = 1;
    for (;;)
    {
        // A zero byte counts as the end of the text here, even before the end of the buffer.
        if (at >= scanner.end || *at == 0)
        {
            scanner.position = at;
            ReportParseError(scanner, "Block comment not closed (EOF in comment)");
            return 0;
        }
        const char c = *at;
        if (c == '/' && at + 1 < scanner.end && at[1] == '*')
        {
            ++depth;
            at += 2;
        }
        else if (c == '*' && at + 1 < scanner.end && at[1] == '/')
        {
            at += 2;
            // Tested before the shared slash is considered, so a star right after the outermost
            // closing is left as ordinary text.
            if (--depth == 0)
                break;
            // "*/*" closes one level and opens the next: the slash is shared.
            if (at < scanner.end && *at == '*')
            {
                ++depth;
                ++at;
            }
        }
        else if (c == '\r' || c == '\n')
            at = SkipLineBreak(scanner, at);
        else
            ++at;
    }
    scanner.position = at;
    return -1;
}

// The length of a number at `at`, or 0.
size_t NumberLength(const char* at, const char* end)
{
    // Takes an optional minus sign, then digits with an optional fraction, or a point followed by
    // a digit. "5." has length 2 and "-.5" has length 3, while "-" or "." alone gives 0 and ends
    // up as a single-character token.
    const char* p = at;
    if (p < end && *p == '-')
        ++p;
    const char* digits = p;
    while (p < end && IsDigit(*p))
        ++p;
    if (p > digits)
    {
        if (p < end && *p == '.')
        {
            ++p;
            while (p < end && IsDigit(*p))
                ++p;
        }
        return p - at;
    }
    if (p < end && *p == '.' && p + 1 < end && IsDigit(p[1]))
    {
        p += 2;
        while (p < end && IsDigit(*p))
            ++p;
        return p - at;
    }
    return 0;
}

// Measures how many leading characters can belong to a colour mask and combines their bits, so
// order and repeats do not matter. Callers compare the length with that of the whole word: "RGB"
// passes with 3 of 3, but "Red" stops after 1 of 3 and becomes an identifier.
size_t ColorMaskLength(const char* at, const char* end, int* bits)
{
    const char* p = at;
    int mask = 0;
    for (; p < end; ++p)
    {
        const int bit = ColorMaskBit((unsigned char)*p);
        if (bit < 0)
            break;
        mask |= bit;
    }
    *bits = mask;
    return p - at;
}

// Moves past the word and makes the state switch that decides how the next word is read. `after`
// is given separately because a match may cover two words, as in "texture alpha".
int ReturnKeyword(ShaderScanner& scanner, const Keyword& keyword, const char* after)
{
    scanner.position = after;
    scanner.value.integer = keyword.value;
    if (keyword.nextState != kUnchanged)
        scanner.state = keyword.nextState;
    return keyword.token;
}

// begin and length select the text without its quotes or brackets, while after lies beyond them.
// The copy can be given back with FreeTokenText on the same scanner.
int ReturnText(ShaderScanner& scanner, int token, const char* begin, size_t length, const char* after)
{
    scanner.value.text = CopyTokenText(scanner, begin, length);
    scanner.position = after;
    return token;
}

// Searches forward from the current position until one of the two words matches, whatever stands
// before it. A match yields 1 or 2 and returns the state to ScanMain; reaching the end of the text
// returns 0.
int ScanColorMaterialWords(ShaderScanner& scanner)
{
    const char* at = scanner.position;
    for (; at < scanner.end; ++at)
    {
        if (MatchesLower(at, scanner.end, "emission"))
        {
            // The length of the matched word, 8 here and 17 below; it must change together with
            // the literal.
            scanner.position = at + 8;
            scanner.value.integer = 1;
            scanner.state = ScanMain;
            return TOK_COLOR_MATERIAL_MODE;
        }
        if (MatchesLower(at, scanner.end, "ambientanddiffuse"))
        {
            scanner.position = at + 17;
            scanner.value.integer = 2;
            scanner.state = ScanMain;
            return TOK_COLOR_MATERIAL_MODE;
        }
    }
    scanner.position = at;
    return 0;
}

// One match at the current position: a token code, or -1 when what matched is
// skipped and scanning goes on.
int ScanOne(ShaderScanner& scanner)
{
    // A branch that does not complete its match leaves the scanner untouched and falls through. An
    // unfinished number, bracket or string therefore ends as a single-character token at the
    // bottom.
    const char* at = scanner.position;
    const char* const end = scanner.end;
    if (at >= end)
        return 0;
    const unsigned char c = (unsigned char)*at;

    if (c == ' ' || c == '\t')
    {
        do
            ++at;
        while (at < end && (*at == ' ' || *at == '\t'));
        scanner.position = at;
        return -1;
    }
    if (c == '\r' || c == '\n')
    {
        scanner.position = SkipLineBreak(scanner, at);
        return -1;
    }
    if (IsIdentifierStart(c))
    {
        // The identifier rule takes the whole word, so a keyword wins only
        // when it is the whole word (or, in a texture block, a source word
        // followed by exactly one blank and "alpha").
        char lower[kLongestKeyword + 1];
        uint32_t hash = kHashSeed;
        const char* p = at;
        while (p < end && IsIdentifierChar((unsigned char)*p))
        {
            const unsigned char l = Lower((unsigned char)*p);
            // The loop walks to the end of a word of any length to measure it, but stores and
            // hashes only the first 24 characters. Longer words are never looked up, so the
            // shortened copy does no harm.
            if (size_t(p - at) < kLongestKeyword)
            {
                lower[p - at] = char(l);
                hash = HashStep(hash, l);
            }
            ++p;
        }
        const size_t length = p - at;
        const int state = scanner.state;
        // Leaves room for the second word and the terminator: 18 + 6 + 1 = 25. The pair is tried
        // first because the first word would match by itself: "texture alpha" gives 5, while
        // "texture" gives 1 and would leave alpha behind as an identifier.
        if (length <= kLongestKeyword - 6)
        {
            lower[length] = 0;
            if (state == ScanTexture && MatchesLower(p, end, " alpha"))
            {
                char withAlpha[kLongestKeyword + 1];
                std::memcpy(withAlpha, lower, length);
                // Seven bytes, so that the terminator is copied too.
                std::memcpy(withAlpha + length, " alpha", 7);
                // The hash works byte by byte, so going on from the first word's hash gives the
                // same result as hashing the table's "texture alpha" in one go.
                uint32_t alphaHash = hash;
                for (const char* a = " alpha"; *a != 0; ++a)
                    alphaHash = HashStep(alphaHash, (unsigned char)*a);
                if (const Keyword* keyword = Keywords().Find(alphaHash, withAlpha, length + 6, state))
                    return ReturnKeyword(scanner, *keyword, p + 6);
            }
        }
        // The state picks the meaning here: "Off" is TOK_OFF in ScanMain but TOK_FOG_MODE with
        // value 0 in a fog block.
        if (length <= kLongestKeyword)
        {
            lower[length] = 0;
            if (const Keyword* keyword = Keywords().Find(hash, lower, length, state))
                return ReturnKeyword(scanner, *keyword, p);
        }
        // Keywords have been tried already, so the word is a mask or a name. After the mask the
        // state returns to ScanMain, where a word such as "a" is an identifier again.
        if (state == ScanColorMask)
        {
            int bits;
            if (ColorMaskLength(at, end, &bits) == length)
            {
                scanner.position = p;
                scanner.value.integer = bits;
                scanner.state = ScanMain;
                return TOK_COLOR_MASK_BITS;
            }
        }
        // The comparison uses the lower-cased copy, so "#LINE" works too. Checking the length
        // first ensures that the copy holds the bytes compared. Another word that starts with '#'
        // is returned as an identifier.
        if (c == '#')
        {
            if (length == 5 && std::memcmp(lower, "#line", 5) == 0)
                return ScanLineDirective(scanner, p);
            if (length == 8 && std::memcmp(lower, "#warning", 8) == 0)
                return ScanMessageDirective(scanner, p, true);
            if (length == 6 && std::memcmp(lower, "#error", 6) == 0)
                return ScanMessageDirective(scanner, p, false);
        }
        return ReturnText(scanner, TOK_IDENTIFIER, at, length, p);
    }
    if (IsDigit(c) || c == '-' || c == '.')
    {
        // A digit cannot start a word, so 2D and 3D are picked out here, before NumberLength would
        // take the digit alone. The value is the digit itself, and the state becomes ScanTexture
        // as it does for Cube.
        if ((c == '2' || c == '3') && at + 1 < end && Lower((unsigned char)at[1]) == 'd' &&
            (scanner.state == ScanMain || scanner.state == ScanTexture))
        {
            scanner.position = at + 2;
            scanner.value.integer = c - '0';
            scanner.state = ScanTexture;
            return TOK_TEXTURE_DIM;
        }
        const size_t length = NumberLength(at, end);
        // A leading 0 may be a mask or the start of a number; the longer reading wins and a tie
        // goes to the mask. "0" is 1 against 1 and gives empty bits, while "0.5" is 1 against 3
        // and stays a number.
        if (scanner.state == ScanColorMask && c == '0')
        {
            int bits;
            const size_t maskLength = ColorMaskLength(at, end, &bits);
            if (maskLength >= length)
            {
                scanner.position = at + maskLength;
                scanner.value.integer = bits;
                scanner.state = ScanMain;
                return TOK_COLOR_MASK_BITS;
            }
        }
        if (length != 0)
        {
            // The conversion is given no length and relies on the zero bytes that LexBeginText
            // puts after the text.
            scanner.value.number = StringToFloat(at, nullptr);
            scanner.position = at + length;
            return TOK_NUMBER;
        }
    }
    // "[Name]" yields Name without the brackets. If a character outside the set comes before the
    // closing bracket, '[' is returned alone and the rest is scanned as usual.
    if (c == '[' && at + 1 < end && IsIdentifierStart((unsigned char)at[1]))
    {
        const char* p = at + 2;
        while (p < end && IsBracketedChar((unsigned char)*p))
            ++p;
        if (p < end && *p == ']')
            return ReturnText(scanner, TOK_BRACKETED, at + 1, p - at - 1, p + 1);
    }
    if (c == '"')
    {
        // The next quote ends the string, as there are no escape sequences, and the string may
        // span lines. Without a closing quote, the opening one becomes a token by itself.
        const char* close = static_cast<const char*>(std::memchr(at + 1, '"', end - at - 1));
        if (close != nullptr)
        {
            // Line feeds inside the string are counted here, because this text never passes
            // through SkipLineBreak. The loop jumps from one to the next, and "\r\n" adds one.
            for (const char* p = at + 1; p < close; ++p)
            {
                p = static_cast<const char*>(std::memchr(p, '\n', close - p));
                if (p == nullptr)
                    break;
                NextLine(scanner);
            }
            return ReturnText(scanner, TOK_STRING, at + 1, close - at - 1, close + 1);
        }
    }
    if (c == '/' && at + 1 < end)
    {
        if (at[1] == '/')
        {
            at += 2;
            while (at < end && *at != '\r' && *at != '\n')
                ++at;
            // Stops in front of the line break, which the next ScanOne call skips and counts.
            scanner.position = at;
            return -1;
        }
        if (at[1] == '*')
            return ScanBlockComment(scanner, at + 2);
    }
    // A closing brace ends the state its block ran in. After a property such as 2D = "white" {} it
    // undoes the ScanTexture that 2D had set, so the next property starts in ScanMain. Braces are
    // not paired: the first closing one is enough.
    if (c == '}' && (scanner.state == ScanTexture || scanner.state == ScanFog || scanner.state == ScanStencil))
        scanner.state = ScanMain;
    scanner.position = at + 1;
    // A character is its own token code. A zero byte inside the text thus yields 0, the same as
    // the end of the input.
    return c;
}
}  // namespace

// Scans a private copy, so the caller's text need not outlive this call. Ending the previous scan
// first releases its buffer, which lets one scanner take several texts in turn. The errors and
// strings pointers are left as they were set.
void LexBeginText(ShaderScanner& scanner, const char* text, size_t length)
{
    LexEndText(scanner);
    scanner.buffer = static_cast<char*>(VANTU_MALLOC(kMemShader, length + 2));
    if (length != 0)
        std::memcpy(scanner.buffer, text, length);
    // end points at the first of these zero bytes, so reads that rely on a terminator stop there
    // instead of running past the buffer.
    scanner.buffer[length] = 0;
    scanner.buffer[length + 1] = 0;
    scanner.position = scanner.buffer;
    scanner.end = scanner.buffer + length;
    scanner.line = 1;
    scanner.state = ScanMain;
}

// Skipped matches give -1 and keep the loop going. A result of 0 means the end of the text, but
// also an unfinished comment or directive. Without a buffer, as after LexEndText, the result is 0
// as well.
int LexNextToken(ShaderScanner& scanner)
{
    if (scanner.buffer == nullptr)
        return 0;
    // The colormaterial keyword sets this state, which sends the very next call to the word search
    // instead of the normal rules.
    if (scanner.state == ScanColorMaterial)
        return ScanColorMaterialWords(scanner);
    for (;;)
    {
        const int token = ScanOne(scanner);
        if (token >= 0)
            return token;
        if (scanner.state == ScanColorMaterial)
            return ScanColorMaterialWords(scanner);
    }
}

// The pointers are cleared after freeing, so a later LexNextToken finds no buffer and returns 0.
// Texts made by CopyTokenText are separate allocations and are not released here.
void LexEndText(ShaderScanner& scanner)
{
    VANTU_FREE(kMemShader, scanner.buffer);
    scanner.buffer = nullptr;
    scanner.position = scanner.end = nullptr;
}

// Only records the message with the current line. It does not stop the scan, so a scanning
// function that wants to end the input returns 0 itself. Without an error list the message is
// dropped.
void ReportParseError(ShaderScanner& scanner, const char* message)
{
    if (scanner.errors != nullptr)
        scanner.errors->Add(std::string("Parse error: ") + message, scanner.line, false, false);
}

// Gives the text a terminator and a life independent of the scan buffer. The extra byte means that
// even an empty text gets a block of its own.
char* CopyTokenText(ShaderScanner& scanner, const char* text, size_t length)
{
    char* copy = scanner.strings != nullptr ? static_cast<char*>(scanner.strings->Allocate(length + 1, 16))
                                            : static_cast<char*>(VANTU_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// Picks the allocator by the same test as CopyTokenText, so scanner.strings must not change
// between the copy and this call. Null is accepted and ignored.
void FreeTokenText(ShaderScanner& scanner, char* text)
{
    if (text == nullptr)
        return;
    if (scanner.strings != nullptr)
        scanner.strings->Deallocate(text);
    else
        VANTU_FREE(kMemShader, text);
}
}  // namespace Shadrel
