/* The shader description language: an LALR(1) grammar whose actions build the
   parse tree. Render state written in a Category, SubShader or Pass block lands
   in the ParserState on top of the context's state stack; entering a block
   pushes a copy of the enclosing state, so a pass inherits everything set
   around it, and each pass node is a snapshot of the state at its closing
   brace. The parser is pure: all it touches lives in the ShaderParseContext. */

%code requires {
#include <cstdint>
#include "Runtime/Shaders/ShaderParseTree.h"
namespace Shadrel
{
struct ShaderParseContext;
struct ParserVector
{
    float v[4];
};
typedef ParserList<ParserString> ParserTextList;
typedef ParserList<ParserProperty> ParserPropertyList;
typedef ParserList<ParserBasePass*> ParserPassList;
typedef ParserList<ParserTextureStage> ParserStageList;
}
}

%code top {
#include <cmath>
#include <climits>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
}

%{
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/PlatformFilter.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderParser.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Strings/StringUtility.h"

// The parser stack starts at 200 entries and doubles up to 10000; beyond that
// the parse ends with "memory exhausted". Its memory is the shader's.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYMALLOC ShaderGrammarAllocate
#define YYFREE ShaderGrammarFree
static void* ShaderGrammarAllocate(size_t size)
{
    return VANTU_MALLOC(kMemShader, size);
}
static void ShaderGrammarFree(void* p)
{
    VANTU_FREE(kMemShader, p);
}

using namespace Shadrel;
%}

%define api.pure full
%define api.prefix {ShaderGrammar}
%define api.token.prefix {TOK_}
%param {Shadrel::ShaderParseContext& context}
%expect 0
%token-table

%union {
    int32_t integer;
    float number;
    char* text;
    bool flag;
    uint32_t combiner;
    Shadrel::ParserValue value;
    Shadrel::ParserColor* color;
    Shadrel::ParserVector* vector;
    Shadrel::ParserTextList* texts;
    Shadrel::ParserPropertyList* properties;
    Shadrel::ParserProperty* property;
    Shadrel::ParserPassList* passes;
    Shadrel::ParserBasePass* pass;
    Shadrel::ParserGrabPass* grab;
    Shadrel::ParserTagMap* tags;
    VertexChannelBindings* bindings;
    Shadrel::ParserTextureStage* stage;
    Shadrel::ParserStageList* stages;
    Shadrel::ParserProgram* program;
    Shadrel::ParserSubProgram* subprogram;
    Shadrel::ParserState* state;
}

%{
static int ShaderGrammarlex(SHADERGRAMMARSTYPE* value, ShaderParseContext& context);
static void ShaderGrammarerror(ShaderParseContext& context, const char* message);
static void FreeText(ShaderParseContext& context, char* text);
static ParserString TakeText(ShaderParseContext& context, char* text);
static int32_t PropertyID(ShaderParseContext& context, char* text);
static int32_t TruncateToInt(float value);
static void AddWarning(ShaderParseContext& context, const std::string& message);
static void AddError(ShaderParseContext& context, const std::string& message);
static void BindChannel(VertexChannelBindings& bindings, int source, int target);
static void BindChecked(ShaderParseContext& context, VertexChannelBindings& bindings, char* name, int target);
static void BindUnchecked(ShaderParseContext& context, VertexChannelBindings& bindings, char* name, int target);
static ParserProperty* NewProperty(ShaderParseContext& context, int32_t type);
static void AppendProperty(ShaderParseContext& context, ParserPropertyList* list, ParserTextList* attributes,
                           char* name, char* description, ParserProperty* property);
static void AddTags(const ParserTagMap& from, ParserTagMap& to);
static void AddValueParameter(ShaderParseContext& context, ParserSubProgram* record, int32_t type, float index,
                              char* name, int32_t columns);
static void AddMatrixParameter(ShaderParseContext& context, ParserSubProgram* record, int32_t type, float index,
                               char* name, int32_t rows);
static void AddTextureParameter(ShaderParseContext& context, ParserSubProgram* record, int32_t textureIndex,
                                char* name, int32_t dimension, int32_t samplerIndex);
static void SetProgram(ShaderParseContext& context, char* kindText, ParserProgram* program);
static void ToUpperAscii(ParserString& text);
%}

%token END 0 "end of file"
%token PROPERTIES RANGE BINDCHANNELS TAGS LOD SHADER SUBSHADER CATEGORY FALLBACK DEPENDENCY CUSTOMEDITOR
%token SEPARATESPECULAR OFFSET NAME ZWRITE ALPHATOMASK CULL MATERIAL AMBIENT DIFFUSE SPECULAR EMISSION
%token SHININESS LIGHTING GPUPROGRAMID COLOR ON OFF
%token BIND ZTEST ALPHATEST FOG STENCIL COLORMASK COLORMATERIAL BLEND BLENDOP PASS GRABPASS USEPASS PROGRAM
%token SUBPROGRAM
%token SETTEXTURE FLOAT VECTOR MATRIX MATRIXHALF KEYWORDS CONSTBUFFER BINDCB SETBUFFER VECTORINT SCALARINT
%token VECTORBOOL SCALARBOOL VECTORHALF SCALARHALF VECTORSHORT SCALARSHORT
%token CONSTANTCOLOR COMBINE QUAD DOUBLE LERP DOT3 DOT3RGBA LIGHTMAPMODE COMBINER_ONE TEXGEN
%token MODE DENSITY
%token REF READMASK WRITEMASK COMP COMPFRONT COMPBACK PASSFRONT FAILFRONT ZFAILFRONT PASSBACK FAILBACK ZFAILBACK
%token STENCIL_PASS STENCIL_FAIL STENCIL_ZFAIL
%token <integer> FACE BLEND_FACTOR BLEND_OP COMPARE STENCIL_OP FOG_MODE CHANNEL TEXTURE_DIM TEXGEN_MODE
%token <integer> COMBINER_SOURCE COLOR_MASK_BITS COLOR_MATERIAL_MODE
%token <text> IDENTIFIER STRING BRACKETED
%token <number> NUMBER

%type <value> value blend_factor blend_op compare face stencil_op color_mask switch
%type <flag> on_off
%type <color> color
%type <vector> vector
%type <texts> attributes keyword_texts
%type <properties> properties property_list
%type <property> property_type
%type <passes> pass_list
%type <pass> pass
%type <grab> grab_body
%type <tags> tag_list
%type <bindings> bind_list
%type <stage> texture_stage stage_body
%type <stages> texture_stages
%type <program> subprogram_list
%type <subprogram> subprogram_body
%type <state> state_list material_list fog_list stencil_list
%type <combiner> combiner
%type <integer> source scale operation

%destructor { FreeText(context, $$); } <text>
%destructor { context.arena->Delete($$); } <color> <vector> <texts> <properties> <property> <grab> <tags>
%destructor { context.arena->Delete($$); } <bindings> <stage> <stages> <program> <subprogram> <pass>
%destructor {
    if ($$ != nullptr)
    {
        for (ParserBasePass* pass : *$$)
            context.arena->Delete(pass);
    }
    context.arena->Delete($$);
} <passes>

%%

shader_file
    : SHADER STRING
        {
            context.shaderName = TakeText(context, $2);
            $2 = nullptr;
            context.root->name = context.shaderName;
        }
      '{' properties
        {
            if ($5 != nullptr)
            {
                context.root->properties = std::move(*$5);
                context.arena->Delete($5);
                $5 = nullptr;
            }
        }
      shader_body '}'
    ;

shader_body
    : %empty
    | shader_body category
    | shader_body subshader
    | shader_body fallback
    | shader_body custom_editor
    ;

category
    : CATEGORY '{' { PushParserState(context); } state_list shader_body '}' { PopParserState(context); }
    ;

subshader
    : SUBSHADER '{' { PushParserState(context); } pass_list '}'
        {
            ParserSubShader* subShader = context.arena->New<ParserSubShader>();
            subShader->passes = std::move(*$4);
            context.arena->Delete($4);
            const ParserState& top = *context.stateStack.back();
            subShader->tags = top.tags;
            subShader->lod = top.lod;
            PopParserState(context);
            context.root->subShaders.push_back(subShader);
        }
    ;

fallback
    : FALLBACK STRING { context.root->fallbackName = TakeText(context, $2); }
    | FALLBACK STRING ',' NUMBER { context.root->fallbackName = TakeText(context, $2); }
    | FALLBACK OFF { context.root->fallbackOff = true; }
    | DEPENDENCY STRING '=' STRING
        {
            ParserDependency dependency;
            dependency.name = TakeText(context, $2);
            dependency.shaderName = TakeText(context, $4);
            context.root->dependencies.push_back(std::move(dependency));
        }
    ;

custom_editor
    : CUSTOMEDITOR STRING { context.root->customEditorName = TakeText(context, $2); }
    ;

pass_list
    : state_list pass
        {
            $$ = context.arena->New<ParserPassList>();
            $$->push_back($2);
        }
    | pass_list state_list pass { $$ = $1; $$->push_back($3); }
    ;

pass
    : PASS '{'
        {
            PushParserState(context);
            for (ParserProgram*& slot : context.programSlots)
            {
                context.arena->Delete(slot);
                slot = nullptr;
            }
        }
      state_list texture_stages '}'
        {
            ParserPass* pass = context.arena->New<ParserPass>();
            const ParserState& top = *context.stateStack.back();
            pass->name = top.name;
            pass->state = top.state;
            pass->tags = top.tags;
            pass->lod = top.lod;
            for (int kind = 0; kind < kParserProgramSlots; ++kind)
            {
                pass->programs[kind] = context.programSlots[kind];
                context.programSlots[kind] = nullptr;
            }
            pass->stages = std::move(*$5);
            context.arena->Delete($5);
            PopParserState(context);
            $$ = pass;
        }
    | GRABPASS '{' grab_body '}' { $$ = $3; }
    | USEPASS STRING
        {
            ParserUsePass* pass = context.arena->New<ParserUsePass>();
            pass->reference = TakeText(context, $2);
            $$ = pass;
        }
    ;

grab_body
    : %empty { $$ = context.arena->New<ParserGrabPass>(); }
    | grab_body TAGS '{' tag_list '}'
        {
            $$ = $1;
            AddTags(*$4, $$->tags);
            context.arena->Delete($4);
        }
    | grab_body NAME STRING
        {
            $$ = $1;
            $$->name = TakeText(context, $3);
            ToUpperAscii($$->name);
        }
    | grab_body STRING { $$ = $1; $$->textureName = TakeText(context, $2); }
    ;

properties
    : %empty { $$ = nullptr; }
    | PROPERTIES '{' property_list '}' { $$ = $3; }
    ;

property_list
    : %empty { $$ = context.arena->New<ParserPropertyList>(); }
    | property_list attributes IDENTIFIER '(' STRING ',' property_type
        {
            $$ = $1;
            AppendProperty(context, $$, $2, $3, $5, $7);
        }
    ;

property_type
    : COLOR ')' '=' vector
        {
            $$ = NewProperty(context, kParserPropertyColor);
            std::memcpy($$->value, $4->v, sizeof($$->value));
            context.arena->Delete($4);
        }
    | FLOAT ')' '=' vector
        {
            $$ = NewProperty(context, kParserPropertyVector);
            std::memcpy($$->value, $4->v, sizeof($$->value));
            context.arena->Delete($4);
        }
    | VECTOR ')' '=' vector
        {
            $$ = NewProperty(context, kParserPropertyVector);
            std::memcpy($$->value, $4->v, sizeof($$->value));
            context.arena->Delete($4);
        }
    | FLOAT ')' '=' NUMBER
        {
            $$ = NewProperty(context, kParserPropertyFloat);
            $$->value[0] = $4;
        }
    | RANGE '(' NUMBER ',' NUMBER ')' ')' '=' NUMBER
        {
            $$ = NewProperty(context, kParserPropertyRange);
            $$->value[0] = $9;
            $$->value[1] = $3;
            $$->value[2] = $5;
        }
    | TEXTURE_DIM ')' '=' STRING
        {
            $$ = NewProperty(context, kParserPropertyTexture);
            $$->defaultTextureName = TakeText(context, $4);
            $$->textureDimension = $1;
        }
    | TEXTURE_DIM ')' '=' STRING '{' texture_options '}'
        {
            $$ = NewProperty(context, kParserPropertyTexture);
            $$->defaultTextureName = TakeText(context, $4);
            $$->textureDimension = $1;
        }
    ;

attributes
    : %empty { $$ = context.arena->New<ParserTextList>(); }
    | attributes BRACKETED { $$ = $1; $$->push_back(TakeText(context, $2)); }
    ;

texture_options
    : %empty
    | texture_options TEXTURE_DIM
    | texture_options TEXGEN TEXGEN_MODE { AddWarning(context, "Fixed function TexGen used; it doesn't do anything now"); }
    | texture_options MATRIX BRACKETED
        {
            AddWarning(context, Format("Fixed function texture matrix '%s' used; they don't do anything now", $3));
            FreeText(context, $3);
        }
    | texture_options LIGHTMAPMODE
    ;

bind_list
    : BIND STRING ',' CHANNEL
        {
            $$ = context.arena->New<VertexChannelBindings>();
            BindChecked(context, *$$, $2, $4);
        }
    | bind_list BIND STRING ',' CHANNEL { $$ = $1; BindChecked(context, *$$, $3, $5); }
    ;

tag_list
    : %empty { $$ = context.arena->New<ParserTagMap>(); }
    | tag_list IDENTIFIER '=' IDENTIFIER
        {
            $$ = $1;
            (*$$)[ShaderTag::GetOrCreate($2)] = ShaderTag::GetOrCreate($4);
            FreeText(context, $4);
            FreeText(context, $2);
        }
    | tag_list STRING '=' STRING
        {
            $$ = $1;
            (*$$)[ShaderTag::GetOrCreate($2)] = ShaderTag::GetOrCreate($4);
            FreeText(context, $4);
            FreeText(context, $2);
        }
    ;

state_list
    : %empty { $$ = context.stateStack.back(); }
    | state_list LOD NUMBER { $$ = $1; $$->lod = TruncateToInt($3); }
    | state_list NAME STRING
        {
            $$ = $1;
            $$->name = TakeText(context, $3);
            ToUpperAscii($$->name);
        }
    | state_list TAGS '{' tag_list '}'
        {
            $$ = $1;
            AddTags(*$4, $$->tags);
            context.arena->Delete($4);
        }
    | state_list BINDCHANNELS '{' bind_list '}'
        {
            $$ = $1;
            for (int target = 0; target < VertexChannelBindings::kMaxInputs; ++target)
            {
                const uint8_t source = $4->channelForInput[target];
                if (source != VertexChannelBindings::kUnbound)
                    BindChannel($$->state.channelBindings, source, target);
            }
            context.arena->Delete($4);
        }
    | state_list MATERIAL '{' material_list '}'
        {
            $$ = $1;
            const ParserRenderState& from = $4->state;
            ParserRenderState& to = $$->state;
            to.ambient = from.ambient;
            to.diffuse = from.diffuse;
            to.specular = from.specular;
            to.emission = from.emission;
            to.shininess = from.shininess;
            PopParserState(context);
        }
    | state_list FOG '{' fog_list '}'
        {
            $$ = $1;
            const ParserRenderState& from = $4->state;
            ParserRenderState& to = $$->state;
            to.fogStart = from.fogStart;
            to.fogEnd = from.fogEnd;
            to.fogDensity = from.fogDensity;
            to.fogColor = from.fogColor;
            to.fogMode = from.fogMode;
            PopParserState(context);
        }
    | state_list STENCIL '{' stencil_list '}'
        {
            $$ = $1;
            const ParserRenderState& from = $4->state;
            ParserRenderState& to = $$->state;
            to.stencilPass = from.stencilPass;
            to.stencilFail = from.stencilFail;
            to.stencilZFail = from.stencilZFail;
            to.stencilCompare = from.stencilCompare;
            to.frontPass = from.frontPass;
            to.frontFail = from.frontFail;
            to.frontZFail = from.frontZFail;
            to.frontCompare = from.frontCompare;
            to.backPass = from.backPass;
            to.backFail = from.backFail;
            to.backZFail = from.backZFail;
            to.backCompare = from.backCompare;
            to.stencilReadMask = from.stencilReadMask;
            to.stencilWriteMask = from.stencilWriteMask;
            to.stencilReference = from.stencilReference;
            PopParserState(context);
        }
    | state_list COLOR color { $$ = $1; $$->state.constantColor = *$3; context.arena->Delete($3); }
    | state_list LIGHTING on_off { $$ = $1; $$->state.lighting = $3; }
    | state_list ALPHATOMASK switch { $$ = $1; $$->state.alphaToMask = $3; }
    | state_list ZTEST compare { $$ = $1; $$->state.zTest = $3; }
    | state_list ZTEST ON { $$ = $1; $$->state.zTest = MakeParserValue(4); }
    | state_list ZTEST OFF { $$ = $1; $$->state.zTest = MakeParserValue(0); }
    | state_list ZWRITE switch { $$ = $1; $$->state.zWrite = $3; }
    | state_list COLORMATERIAL COLOR_MATERIAL_MODE { $$ = $1; $$->state.colorMaterialMode = $3; }
    | state_list COLORMASK color_mask { $$ = $1; $$->state.colorMask = $3; }
    | state_list ALPHATEST compare value
        {
            $$ = $1;
            $$->state.alphaTestFunction = $3;
            $$->state.alphaTestReference = $4;
        }
    | state_list ALPHATEST ON value
        {
            $$ = $1;
            $$->state.alphaTestFunction = MakeParserValue(4);
            $$->state.alphaTestReference = $4;
        }
    | state_list ALPHATEST OFF { $$ = $1; $$->state.alphaTestFunction = MakeParserValue(0); }
    | state_list CULL face { $$ = $1; $$->state.cull = $3; }
    | state_list CULL OFF { $$ = $1; $$->state.cull = MakeParserValue(0); }
    | state_list BLEND blend_factor blend_factor ',' blend_factor blend_factor
        {
            $$ = $1;
            $$->state.blendSourceColor = $3;
            $$->state.blendDestinationColor = $4;
            $$->state.blendSourceAlpha = $6;
            $$->state.blendDestinationAlpha = $7;
        }
    | state_list BLEND blend_factor blend_factor
        {
            $$ = $1;
            $$->state.blendSourceColor = $$->state.blendSourceAlpha = $3;
            $$->state.blendDestinationColor = $$->state.blendDestinationAlpha = $4;
        }
    | state_list BLEND OFF
        {
            $$ = $1;
            $$->state.blendSourceColor = $$->state.blendSourceAlpha = MakeParserValue(1);
            $$->state.blendDestinationColor = $$->state.blendDestinationAlpha = MakeParserValue(0);
        }
    | state_list BLENDOP blend_op ',' blend_op
        {
            $$ = $1;
            $$->state.blendOperationColor = $3;
            $$->state.blendOperationAlpha = $5;
        }
    | state_list BLENDOP blend_op
        {
            $$ = $1;
            $$->state.blendOperationColor = $$->state.blendOperationAlpha = $3;
        }
    | state_list SEPARATESPECULAR on_off { $$ = $1; $$->state.separateSpecular = $3; }
    | state_list OFFSET value ',' value
        {
            $$ = $1;
            $$->state.offsetFactor = $3;
            $$->state.offsetUnits = $5;
        }
    | state_list GPUPROGRAMID NUMBER { $$ = $1; $$->state.gpuProgramID = TruncateToInt($3); }
    | state_list PROGRAM STRING '{' subprogram_list '}' { $$ = $1; SetProgram(context, $3, $5); }
    ;

material_list
    : %empty { PushParserState(context); $$ = context.stateStack.back(); }
    | material_list AMBIENT color { $$ = $1; $$->state.ambient = *$3; context.arena->Delete($3); }
    | material_list DIFFUSE color { $$ = $1; $$->state.diffuse = *$3; context.arena->Delete($3); }
    | material_list SPECULAR color { $$ = $1; $$->state.specular = *$3; context.arena->Delete($3); }
    | material_list EMISSION color { $$ = $1; $$->state.emission = *$3; context.arena->Delete($3); }
    | material_list SHININESS value { $$ = $1; $$->state.shininess = $3; }
    ;

fog_list
    : %empty { PushParserState(context); $$ = context.stateStack.back(); }
    | fog_list COLOR color { $$ = $1; $$->state.fogColor = *$3; context.arena->Delete($3); }
    | fog_list MODE FOG_MODE { $$ = $1; $$->state.fogMode = $3; }
    | fog_list DENSITY value { $$ = $1; $$->state.fogDensity = $3; }
    | fog_list RANGE value ',' value
        {
            $$ = $1;
            $$->state.fogStart = $3;
            $$->state.fogEnd = $5;
        }
    ;

stencil_list
    : %empty { PushParserState(context); $$ = context.stateStack.back(); }
    | stencil_list REF value { $$ = $1; $$->state.stencilReference = $3; }
    | stencil_list READMASK value { $$ = $1; $$->state.stencilReadMask = $3; }
    | stencil_list WRITEMASK value { $$ = $1; $$->state.stencilWriteMask = $3; }
    | stencil_list COMP compare { $$ = $1; $$->state.stencilCompare = $3; }
    | stencil_list STENCIL_PASS stencil_op { $$ = $1; $$->state.stencilPass = $3; }
    | stencil_list STENCIL_FAIL stencil_op { $$ = $1; $$->state.stencilFail = $3; }
    | stencil_list STENCIL_ZFAIL stencil_op { $$ = $1; $$->state.stencilZFail = $3; }
    | stencil_list COMPFRONT compare { $$ = $1; $$->state.frontCompare = $3; }
    | stencil_list PASSFRONT stencil_op { $$ = $1; $$->state.frontPass = $3; }
    | stencil_list FAILFRONT stencil_op { $$ = $1; $$->state.frontFail = $3; }
    | stencil_list ZFAILFRONT stencil_op { $$ = $1; $$->state.frontZFail = $3; }
    | stencil_list COMPBACK compare { $$ = $1; $$->state.backCompare = $3; }
    | stencil_list PASSBACK stencil_op { $$ = $1; $$->state.backPass = $3; }
    | stencil_list FAILBACK stencil_op { $$ = $1; $$->state.backFail = $3; }
    | stencil_list ZFAILBACK stencil_op { $$ = $1; $$->state.backZFail = $3; }
    ;

texture_stages
    : %empty { $$ = context.arena->New<ParserStageList>(); }
    | texture_stages texture_stage { $$ = $1; $$->push_back(*$2); context.arena->Delete($2); }
    ;

texture_stage
    : SETTEXTURE BRACKETED
        {
            $$ = context.arena->New<ParserTextureStage>();
            $$->texture = PropertyID(context, $2);
        }
    | SETTEXTURE BRACKETED '{' stage_body '}'
        {
            $$ = $4;
            $$->texture = PropertyID(context, $2);
        }
    ;

stage_body
    : %empty { $$ = context.arena->New<ParserTextureStage>(); }
    | stage_body CONSTANTCOLOR color
        {
            $$ = $1;
            $$->constantColor = *$3;
            $$->hasConstantColor = true;
            context.arena->Delete($3);
        }
    | stage_body COMBINE combiner { $$ = $1; $$->colorCombiner = $$->alphaCombiner = $3; }
    | stage_body COMBINE combiner ',' combiner
        {
            // The second combiner works on alpha: bit 2 of both sources picks
            // their alpha variants.
            $$ = $1;
            $$->colorCombiner = $3;
            $$->alphaCombiner = $5 | 0x40004u;
        }
    | stage_body MATRIX BRACKETED
        {
            $$ = $1;
            if (std::strcmp($3, "vantu_LightmapMatrix") == 0)
                $$->usesLightmapMatrix = true;
            else
                AddWarning(context, Format("Fixed function texture matrix '%s' used; they don't do anything now", $3));
            FreeText(context, $3);
        }
    ;

combiner
    : source operation source scale { $$ = MakeCombiner($4, $1, $2, $3); }
    | source scale { $$ = MakeCombiner($2, $1, 0, 0); }
    | source '*' source scale { $$ = MakeCombiner($4, $1, 1, $3); }
    | source '*' source '+' source scale { $$ = MakeCombiner($6, $1, 0xA0 | $3, $5); }
    | source '*' source '+' '-' source scale
        {
            $$ = MakeCombiner($7, $1, 0xA0 | $3, $6);
            AddWarning(context, "Support for SetTexture combiner *+- has been removed");
        }
    | source '*' source '-' source scale
        {
            $$ = MakeCombiner($6, $1, 0xA0 | $3, $5);
            AddWarning(context, "Support for SetTexture combiner *- has been removed");
        }
    ;

source
    : COMBINER_SOURCE { $$ = $1; }
    | COMBINER_ONE '-' COMBINER_SOURCE { $$ = $3 | 8; }
    ;

scale
    : %empty { $$ = 1; }
    | DOUBLE { $$ = 2; }
    | QUAD { $$ = 4; }
    ;

operation
    : '+' { $$ = 2; }
    | '+' '-' { $$ = 2; AddWarning(context, "Support for SetTexture combiner +- has been removed"); }
    | '-' { $$ = 4; }
    | DOT3 { $$ = 2; AddWarning(context, "Support for SetTexture combiner dot3 has been removed"); }
    | DOT3RGBA { $$ = 2; AddWarning(context, "Support for SetTexture combiner dot3rgba has been removed"); }
    | LERP '(' COMBINER_SOURCE ')' { $$ = 0x80 | $3; }
    ;

subprogram_list
    : %empty { $$ = context.arena->New<ParserProgram>(); }
    | subprogram_list SUBPROGRAM STRING '{'
        {
            context.skipSubProgram = IsOtherPlatform(context.renderer, $3);
            FreeText(context, $3);
            $3 = nullptr;
        }
      subprogram_body '}'
        {
            $$ = $1;
            if ($6 != nullptr)
                $$->subPrograms.push_back($6);
            context.skipSubProgram = false;
        }
    | subprogram_list SUBPROGRAM '{' subprogram_body '}'
        {
            $$ = $1;
            context.skipSubProgram = false;
            if ($4 != nullptr)
                $$->subPrograms.push_back($4);
        }
    ;

subprogram_body
    : %empty { $$ = context.skipSubProgram ? nullptr : context.arena->New<ParserSubProgram>(); }
    | subprogram_body STRING
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->programText = TakeText(context, $2);
            else
                FreeText(context, $2);
        }
    | subprogram_body BIND STRING CHANNEL
        {
            $$ = $1;
            if ($$ != nullptr)
                BindUnchecked(context, $$->channelBindings, $3, $4);
            else
                FreeText(context, $3);
        }
    | subprogram_body FLOAT NUMBER BRACKETED { $$ = $1; AddValueParameter(context, $$, 0, $3, $4, 1); }
    | subprogram_body VECTOR NUMBER BRACKETED { $$ = $1; AddValueParameter(context, $$, 0, $3, $4, 4); }
    | subprogram_body VECTOR NUMBER BRACKETED NUMBER
        {
            $$ = $1;
            AddValueParameter(context, $$, 0, $3, $4, TruncateToInt($5));
        }
    | subprogram_body SCALARINT NUMBER BRACKETED { $$ = $1; AddValueParameter(context, $$, 1, $3, $4, 1); }
    | subprogram_body VECTORINT NUMBER BRACKETED NUMBER
        {
            $$ = $1;
            AddValueParameter(context, $$, 1, $3, $4, TruncateToInt($5));
        }
    | subprogram_body SCALARBOOL NUMBER BRACKETED { $$ = $1; AddValueParameter(context, $$, 2, $3, $4, 1); }
    | subprogram_body VECTORBOOL NUMBER BRACKETED NUMBER
        {
            $$ = $1;
            AddValueParameter(context, $$, 2, $3, $4, TruncateToInt($5));
        }
    | subprogram_body SCALARHALF NUMBER BRACKETED { $$ = $1; AddValueParameter(context, $$, 3, $3, $4, 1); }
    | subprogram_body VECTORHALF NUMBER BRACKETED NUMBER
        {
            $$ = $1;
            AddValueParameter(context, $$, 3, $3, $4, TruncateToInt($5));
        }
    | subprogram_body SCALARSHORT NUMBER BRACKETED { $$ = $1; AddValueParameter(context, $$, 4, $3, $4, 1); }
    | subprogram_body VECTORSHORT NUMBER BRACKETED NUMBER
        {
            $$ = $1;
            AddValueParameter(context, $$, 4, $3, $4, TruncateToInt($5));
        }
    | subprogram_body MATRIX NUMBER BRACKETED { $$ = $1; AddMatrixParameter(context, $$, 0, $3, $4, 4); }
    | subprogram_body MATRIX NUMBER BRACKETED NUMBER
        {
            $$ = $1;
            AddMatrixParameter(context, $$, 0, $3, $4, TruncateToInt($5));
        }
    | subprogram_body MATRIXHALF NUMBER BRACKETED { $$ = $1; AddMatrixParameter(context, $$, 3, $3, $4, 4); }
    | subprogram_body MATRIXHALF NUMBER BRACKETED NUMBER
        {
            $$ = $1;
            AddMatrixParameter(context, $$, 3, $3, $4, TruncateToInt($5));
        }
    | subprogram_body SETTEXTURE NUMBER BRACKETED TEXTURE_DIM NUMBER
        {
            $$ = $1;
            AddTextureParameter(context, $$, TruncateToInt($3), $4, $5, TruncateToInt($6));
        }
    | subprogram_body SETTEXTURE NUMBER BRACKETED TEXTURE_DIM
        {
            $$ = $1;
            AddTextureParameter(context, $$, TruncateToInt($3), $4, $5, TruncateToInt($3));
        }
    | subprogram_body SETTEXTURE BRACKETED TEXTURE_DIM
        {
            $$ = $1;
            const int32_t index = $$ != nullptr ? int32_t($$->textureParams.size()) : 0;
            AddTextureParameter(context, $$, index, $3, $4, index);
        }
    | subprogram_body KEYWORDS '{' keyword_texts '}'
        {
            $$ = $1;
            if ($$ != nullptr)
            {
                ShaderKeywordSet keywords;
                for (const ParserString& text : *$4)
                    keywords.Enable(ShaderKeywordRegistry::GetOrCreate(text.c_str()));
                $$->keywords[0] = keywords.words[0];
                $$->keywords[1] = keywords.words[1];
            }
            context.arena->Delete($4);
        }
    | subprogram_body CONSTBUFFER STRING NUMBER
        {
            $$ = $1;
            if ($$ != nullptr)
            {
                ParserSubProgram::ConstantBuffer buffer;
                buffer.name = TakeText(context, $3);
                buffer.size = TruncateToInt($4);
                $$->constantBuffers.push_back(std::move(buffer));
            }
            else
                FreeText(context, $3);
        }
    | subprogram_body BINDCB STRING NUMBER
        {
            $$ = $1;
            if ($$ != nullptr)
            {
                ParserSubProgram::ConstantBufferBinding binding;
                binding.name = TakeText(context, $3);
                binding.index = TruncateToInt($4);
                $$->constantBufferBindings.push_back(std::move(binding));
            }
            else
                FreeText(context, $3);
        }
    | subprogram_body SETBUFFER NUMBER BRACKETED
        {
            $$ = $1;
            if ($$ != nullptr)
            {
                ParserSubProgram::BufferParam buffer;
                buffer.name = TakeText(context, $4);
                buffer.index = TruncateToInt($3);
                $$->bufferParams.push_back(std::move(buffer));
            }
            else
                FreeText(context, $4);
        }
    ;

keyword_texts
    : %empty { $$ = context.arena->New<ParserTextList>(); }
    | keyword_texts STRING { $$ = $1; $$->push_back(TakeText(context, $2)); }
    ;

value
    : NUMBER { $$ = MakeParserValue($1); }
    | BRACKETED { $$ = MakeParserValue(0, PropertyID(context, $1)); }
    ;

blend_factor
    : BRACKETED { $$ = MakeParserValue(0, PropertyID(context, $1)); }
    | BLEND_FACTOR { $$ = MakeParserValue(float($1)); }
    ;

blend_op
    : BRACKETED { $$ = MakeParserValue(0, PropertyID(context, $1)); }
    | BLEND_OP { $$ = MakeParserValue(float($1)); }
    ;

compare
    : BRACKETED { $$ = MakeParserValue(0, PropertyID(context, $1)); }
    | COMPARE { $$ = MakeParserValue(float($1)); }
    ;

stencil_op
    : BRACKETED { $$ = MakeParserValue(0, PropertyID(context, $1)); }
    | STENCIL_OP { $$ = MakeParserValue(float($1)); }
    ;

face
    : BRACKETED { $$ = MakeParserValue(0, PropertyID(context, $1)); }
    | FACE { $$ = MakeParserValue(float($1)); }
    ;

color_mask
    : BRACKETED { $$ = MakeParserValue(0, PropertyID(context, $1)); }
    | COLOR_MASK_BITS { $$ = MakeParserValue(float($1)); }
    | OFF { $$ = MakeParserValue(0); }
    ;

switch
    : BRACKETED { $$ = MakeParserValue(0, PropertyID(context, $1)); }
    | ON { $$ = MakeParserValue(1); }
    | OFF { $$ = MakeParserValue(0); }
    ;

on_off
    : ON { $$ = true; }
    | OFF { $$ = false; }
    ;

color
    : '(' value ',' value ',' value ',' value ')'
        {
            $$ = context.arena->New<ParserColor>();
            $$->channels[0] = $2;
            $$->channels[1] = $4;
            $$->channels[2] = $6;
            $$->channels[3] = $8;
            $$->reference = -1;
        }
    | '(' value ',' value ',' value ')'
        {
            $$ = context.arena->New<ParserColor>();
            $$->channels[0] = $2;
            $$->channels[1] = $4;
            $$->channels[2] = $6;
            $$->channels[3] = MakeParserValue(1);
            $$->reference = -1;
        }
    | BRACKETED
        {
            $$ = context.arena->New<ParserColor>();
            *$$ = MakeParserColor(0, 0, 0, 0);
            $$->reference = PropertyID(context, $1);
        }
    ;

vector
    : '(' NUMBER ',' NUMBER ',' NUMBER ',' NUMBER ')'
        {
            $$ = context.arena->New<ParserVector>();
            $$->v[0] = $2;
            $$->v[1] = $4;
            $$->v[2] = $6;
            $$->v[3] = $8;
        }
    | '(' NUMBER ',' NUMBER ',' NUMBER ')'
        {
            $$ = context.arena->New<ParserVector>();
            $$->v[0] = $2;
            $$->v[1] = $4;
            $$->v[2] = $6;
            $$->v[3] = 1;
        }
    ;

%%

static int ShaderGrammarlex(SHADERGRAMMARSTYPE* value, ShaderParseContext& context)
{
    const int token = LexNextToken(context.scanner);
    switch (token)
    {
    case TOK_NUMBER: value->number = context.scanner.value.number; break;
    case TOK_IDENTIFIER:
    case TOK_STRING:
    case TOK_BRACKETED: value->text = context.scanner.value.text; break;
    default: value->integer = context.scanner.value.integer; break;
    }
    return token;
}

static void ShaderGrammarerror(ShaderParseContext& context, const char* message)
{
    ++context.errorCount;
    ReportParseError(context, message);
}

static void FreeText(ShaderParseContext& context, char* text)
{
    FreeTokenText(context.scanner, text);
}

static ParserString TakeText(ShaderParseContext& context, char* text)
{
    ParserString result(text != nullptr ? text : "");
    FreeText(context, text);
    return result;
}

static void ToUpperAscii(ParserString& text)
{
    for (char& c : text)
    {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
}

static int32_t PropertyID(ShaderParseContext& context, char* text)
{
    const int32_t id = FastPropertyName::Intern(text);
    FreeText(context, text);
    return id;
}

// Numbers of the text may be anything a float holds; integers taken from
// them are truncated toward zero and kept inside the 32-bit range.
static int32_t TruncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return int32_t(value);
}

static void AddWarning(ShaderParseContext& context, const std::string& message)
{
    if (context.errors != nullptr)
        context.errors->Add(message, context.scanner.line, true, false);
}

static void AddError(ShaderParseContext& context, const std::string& message)
{
    if (context.errors != nullptr)
        context.errors->Add(message, context.scanner.line, false, false);
}

static void BindChannel(VertexChannelBindings& bindings, int source, int target)
{
    bindings.channelForInput[target] = uint8_t(source);
    bindings.inputMask |= 1u << target;
    bindings.channelMask |= 1u << (source & 31);
}

static void BindChecked(ShaderParseContext& context, VertexChannelBindings& bindings, char* name, int target)
{
    const int source = GetShaderChannelFromName(name);
    FreeText(context, name);
    const bool accepted = (target >= 12 && target <= 27) || (source == 0 && target == 0) ||
                          (source == 1 && target == 2) || (source == 2 && target == 1) ||
                          (source >= 3 && source <= 7 && target >= 3 && target <= 11);
    if (!accepted)
    {
        if (context.errors != nullptr)
            context.errors->Add(Format("Invalid channel binding (%d to %d)", source, target), 0, false, false);
        return;
    }
    BindChannel(bindings, source, target);
}

static void BindUnchecked(ShaderParseContext& context, VertexChannelBindings& bindings, char* name, int target)
{
    const int source = GetShaderChannelFromName(name);
    FreeText(context, name);
    if (target >= 0 && target < VertexChannelBindings::kMaxInputs)
        BindChannel(bindings, source, target);
}

static ParserProperty* NewProperty(ShaderParseContext& context, int32_t type)
{
    ParserProperty* property = context.arena->New<ParserProperty>();
    property->type = type;
    return property;
}

static void AppendProperty(ShaderParseContext& context, ParserPropertyList* list, ParserTextList* attributes,
                           char* name, char* description, ParserProperty* property)
{
    static const struct
    {
        const char* name;
        const char* alias;
        uint32_t flag;
    } kAttributes[] = {
        {"HideInInspector", nullptr, kParserPropertyHideInInspector},
        {"PerRendererData", nullptr, kParserPropertyPerRendererData},
        {"NoScaleOffset", nullptr, kParserPropertyNoScaleOffset},
        {"Normal", nullptr, kParserPropertyNormal},
        {"HDR", nullptr, kParserPropertyHDR},
        {"Gamma", "sRGB", kParserPropertyGamma},
    };
    property->name = TakeText(context, name);
    property->description = TakeText(context, description);
    for (const ParserString& attribute : *attributes)
    {
        bool recognised = false;
        for (const auto& known : kAttributes)
        {
            if (CompareCaseInsensitive(attribute.c_str(), known.name) == 0 ||
                (known.alias != nullptr && CompareCaseInsensitive(attribute.c_str(), known.alias) == 0))
            {
                property->flags |= known.flag;
                recognised = true;
                break;
            }
        }
        if (!recognised)
            property->attributes.push_back(attribute);
    }
    context.arena->Delete(attributes);
    list->push_back(std::move(*property));
    context.arena->Delete(property);
}

// Keys already present keep their values: tags set around a block win over
// the same tags set inside it.
static void AddTags(const ParserTagMap& from, ParserTagMap& to)
{
    for (const auto& tag : from)
        to.insert(tag);
}

static void AddValueParameter(ShaderParseContext& context, ParserSubProgram* record, int32_t type, float index,
                              char* name, int32_t columns)
{
    if (record == nullptr)
    {
        FreeText(context, name);
        return;
    }
    ParserSubProgram::ValueParam param;
    param.name = TakeText(context, name);
    param.type = type;
    param.index = TruncateToInt(index);
    param.columns = columns;
    if (!record->constantBuffers.empty())
        record->constantBuffers.back().valueParams.push_back(std::move(param));
    else
        record->valueParams.push_back(std::move(param));
}

static void AddMatrixParameter(ShaderParseContext& context, ParserSubProgram* record, int32_t type, float index,
                               char* name, int32_t rows)
{
    if (record == nullptr)
    {
        FreeText(context, name);
        return;
    }
    ParserSubProgram::MatrixParam param;
    param.name = TakeText(context, name);
    param.type = type;
    param.index = TruncateToInt(index);
    param.rows = rows;
    if (!record->constantBuffers.empty())
        record->constantBuffers.back().matrixParams.push_back(std::move(param));
    else
        record->matrixParams.push_back(std::move(param));
}

static void AddTextureParameter(ShaderParseContext& context, ParserSubProgram* record, int32_t textureIndex,
                                char* name, int32_t dimension, int32_t samplerIndex)
{
    if (record == nullptr)
    {
        FreeText(context, name);
        return;
    }
    ParserSubProgram::TextureParam param;
    param.name = TakeText(context, name);
    param.textureIndex = textureIndex;
    param.samplerIndex = samplerIndex;
    param.dimension = dimension;
    record->textureParams.push_back(std::move(param));
}

static void SetProgram(ShaderParseContext& context, char* kindText, ParserProgram* program)
{
    static const char* const kKinds[kParserProgramSlots] = {nullptr, "vp", "fp", "gp", "hp", "dp"};
    int kind = 0;
    for (int i = 1; i < kParserProgramSlots; ++i)
    {
        if (std::strcmp(kindText, kKinds[i]) == 0)
            kind = i;
    }
    if (kind == 0)
    {
        AddError(context, "Shader program had errors");
        context.arena->Delete(program);
    }
    else
    {
        if (context.programSlots[kind] != nullptr)
        {
            AddError(context, Format("Shader program of type '%s' already exists", kindText));
            context.arena->Delete(context.programSlots[kind]);
        }
        context.programSlots[kind] = program;
    }
    FreeText(context, kindText);
}

namespace Shadrel
{
int ParseTokens(ShaderParseContext& context)
{
    return ShaderGrammarparse(context);
}

const char* GetShaderTokenName(int token)
{
    return yysymbol_name(YYTRANSLATE(token));
}
}  // namespace Shadrel
