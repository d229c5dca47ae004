/*
 * Translates built-in shader parameter names to integer indices and back, separately for vectors,
 * matrices, textures and program matrices. A name's position in its table is its index, so the
 * name getters read the tables directly, while the finders search lists that join a table with its
 * aliases. Those lists sit in one heap object shared between threads, built by the first find or
 * an explicit init call and published through an atomic pointer. Releasing drops the object, and a
 * later find builds it again.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"

// Order matters here: inserting a name shifts the index of every later one, including those
// BuiltinVectorAliases writes out as numbers. The numbers between the groups give the index of the
// entry that follows, so vantu_SHAr is 61. The declared count must match the list, since a
// shortfall would leave null names at the end, which the strcmp in FillList cannot take.
const char* const BuiltinVectorNames[kBuiltinVectorCount] = {
    "vantu_LightColor0",
    "vantu_LightColor1",
    "vantu_LightColor2",
    "vantu_LightColor3",
    "vantu_LightColor4",
    "vantu_LightColor5",
    "vantu_LightColor6",
    "vantu_LightColor7",
    "vantu_LightPosition0",
    "vantu_LightPosition1",
    "vantu_LightPosition2",
    "vantu_LightPosition3",
    "vantu_LightPosition4",
    "vantu_LightPosition5",
    "vantu_LightPosition6",
    "vantu_LightPosition7",
    "vantu_SpotDirection0",
    "vantu_SpotDirection1",
    "vantu_SpotDirection2",
    "vantu_SpotDirection3",
    "vantu_SpotDirection4",
    "vantu_SpotDirection5",
    "vantu_SpotDirection6",
    "vantu_SpotDirection7",
    "vantu_LightAtten0",
    "vantu_LightAtten1",
    "vantu_LightAtten2",
    "vantu_LightAtten3",
    "vantu_LightAtten4",
    "vantu_LightAtten5",
    "vantu_LightAtten6",
    "vantu_LightAtten7",
    // 32
    "glstate_lightmodel_ambient",
    "_WorldSpaceLightPos0",
    "_LightColor0",
    "_WorldSpaceCameraPos",
    "_ProjectionParams",
    "_ScreenParams",
    "_ZBufferParams",
    "vantu_OrthoParams",
    "_LightPositionRange",
    "vantu_Ambient",
    "vantu_LightmapFade",
    "_ShadowOffsets0",
    "_ShadowOffsets1",
    "_ShadowOffsets2",
    "_ShadowOffsets3",
    "_LightShadowData",
    "vantu_LightShadowBias",
    "_LightSplitsNear",
    "_LightSplitsFar",
    "vantu_ShadowSplitSpheres0",
    "vantu_ShadowSplitSpheres1",
    "vantu_ShadowSplitSpheres2",
    "vantu_ShadowSplitSpheres3",
    "vantu_ShadowSplitSqRadii",
    "vantu_ShadowCascadeScales",
    "vantu_ShadowFadeCenterAndType",
    "vantu_LODFade",
    "vantu_LightmapST",
    "vantu_DynamicLightmapST",
    // 61
    "vantu_SHAr",
    "vantu_SHAg",
    "vantu_SHAb",
    "vantu_SHBr",
    "vantu_SHBg",
    "vantu_SHBb",
    "vantu_SHC",
    // 68
    "_Time",
    "_SinTime",
    "_CosTime",
    "_PiTime",
    "vantu_DeltaTime",
    // 73
    "vantu_4LightPosX0",
    "vantu_4LightPosY0",
    "vantu_4LightPosZ0",
    "vantu_4LightAtten0",
    // 77
    "vantu_FogStart",
    "vantu_FogEnd",
    "vantu_FogDensity",
    "vantu_FogColor",
    "vantu_FogParams",
    // 82
    "vantu_ColorSpaceGrey",
    "vantu_ColorSpaceDouble",
    "vantu_ColorSpaceLuminance",
    "vantu_LightGammaCorrectionConsts",
    "vantu_NPOTScale",
    // 87
    "vantu_CameraWorldClipPlanes0",
    "vantu_CameraWorldClipPlanes1",
    "vantu_CameraWorldClipPlanes2",
    "vantu_CameraWorldClipPlanes3",
    "vantu_CameraWorldClipPlanes4",
    "vantu_CameraWorldClipPlanes5",
    // 93
    "vantu_AmbientSky",
    "vantu_AmbientEquator",
    "vantu_AmbientGround",
    "vantu_ColorSpaceDielectricSpec",
    // 97
    "_PlanarReflection0",
    "_PlanarReflection1",
    "_PlanarReflection2",
    "_PlanarReflectionTangent0",
    "_PlanarReflectionTangent1",
    "_PlanarReflectionTangent2",
    "_PlanarReflectionBiTangent0",
    "_PlanarReflectionBiTangent1",
    "_PlanarReflectionBiTangent2",
    // 106
    "white_TexelSize",
    "black_TexelSize",
    "red_TexelSize",
    "gray_TexelSize",
    "grey_TexelSize",
    "grayscaleRamp_TexelSize",
    "greyscaleRamp_TexelSize",
    "bump_TexelSize",
    "blackCube_TexelSize",
    "lightmap_TexelSize",
    "vantu_Lightmap_TexelSize",
    "vantu_LightmapInd_TexelSize",
    "vantu_DynamicLightmap_TexelSize",
    "vantu_DynamicLightmapDirectionality_TexelSize",
    "_LightTextureB0_TexelSize",
    "_GUIClipTexture_TexelSize",
    "_DitherMaskLOD_TexelSize",
    "_DitherMaskLOD2D_TexelSize",
    "vantu_RandomRotation16_TexelSize",
    "vantu_NHxRoughness_TexelSize",
    "vantu_SpecCube_TexelSize",
    // 127
    "white_HDR",
    "black_HDR",
    "red_HDR",
    "gray_HDR",
    "grey_HDR",
    "grayscaleRamp_HDR",
    "greyscaleRamp_HDR",
    "bump_HDR",
    "blackCube_HDR",
    "lightmap_HDR",
    "vantu_Lightmap_HDR",
    "vantu_LightmapInd_HDR",
    "vantu_DynamicLightmap_HDR",
    "vantu_DynamicLightmapDirectionality_HDR",
    "_LightTextureB0_HDR",
    "_GUIClipTexture_HDR",
    "_DitherMaskLOD_HDR",
    "_DitherMaskLOD2D_HDR",
    "vantu_RandomRotation16_HDR",
    "vantu_NHxRoughness_HDR",
    "vantu_SpecCube0_HDR",
    // 148
    "vantu_SpecCube0_BoxMax",
    "vantu_SpecCube0_BoxMin",
    "vantu_SpecCube0_ProbePosition",
    "vantu_SpecCube1_HDR",
    "vantu_SpecCube1_BoxMax",
    "vantu_SpecCube1_BoxMin",
    "vantu_SpecCube1_ProbePosition",
    // 155
    "_glesFFColor",
    "_glesTextureEnvColor0",
    "_glesTextureEnvColor1",
    "_glesTextureEnvColor2",
    "_glesTextureEnvColor3",
    "_glesTextureST0",
    "_glesTextureST1",
    "_glesTextureST2",
    "_glesTextureST3",
    "_glesFrontMaterial.emission",
    "_glesFrontMaterial.ambient",
    "_glesFrontMaterial.diffuse",
    "_glesFrontMaterial.specular",
    "_glesFrontMaterial.shininess",
    "_glesAlphaTestReference",
    "_glesFogColor",
    "_glesFogParams",
    "_glesLightColor0",
    "_glesLightColor1",
    "_glesLightColor2",
    "_glesLightColor3",
    "_glesLightColor4",
    "_glesLightColor5",
    "_glesLightColor6",
    "_glesLightColor7",
};

// The four _World2Shadow entries hold indices 5 to 8, which BuiltinMatrixAliases repeats as plain
// numbers. Adding or removing a name before them means changing those numbers too.
const char* const BuiltinMatrixNames[kBuiltinMatrixCount] = {
    "vantu_MatrixV",
    "glstate_matrix_projection",
    "vantu_MatrixVP",
    "_WorldToCamera",
    "_CameraToWorld",
    "_World2Shadow",
    "_World2Shadow1",
    "_World2Shadow2",
    "_World2Shadow3",
    "vantu_LightmapMatrix",
    "_Projector",
    "_ProjectorDistance",
    "_ProjectorClip",
    "_GUIClipTextureMatrix",
    "_LightMatrix0",
    "vantu_CameraProjection",
    "vantu_CameraInvProjection",
};

// Texture indices do not run parallel to the _TexelSize and _HDR groups of the vector table.
// _DitherMaskLOD is texture 15, but its _TexelSize is vector 122, not 106 + 15, so each must be
// looked up by its own name. The two spellings gray and grey are separate entries, 3 and 4.
const char* const BuiltinTextureNames[kBuiltinTextureCount] = {
    "white",
    "black",
    "red",
    "gray",
    "grey",
    "grayscaleRamp",
    "greyscaleRamp",
    "bump",
    "blackCube",
    "lightmap",
    "vantu_Lightmap",
    "vantu_LightmapInd",
    "vantu_DynamicLightmap",
    "vantu_DynamicDirectionality",
    "vantu_DynamicNormal",
    "_DitherMaskLOD",
    "_DitherMaskLOD2D",
    "vantu_RandomRotation16",
    "vantu_NHxRoughness",
    "vantu_SpecCube0",
    "vantu_SpecCube1",
    "_PlanarReflectionTex0",
    "_PlanarReflectionTex1",
    "_PlanarReflectionTex2",
};

// Indices start again at 0 in each table, so one means nothing without its kind: 2 is
// _Object2World here but vantu_MatrixVP among the matrices.
const char* const BuiltinProgramMatrixNames[kBuiltinProgramMatrixCount] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0",           "_Object2World",
    "_World2Object",      "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
    "_glesNormalMatrix",
};

// Second names for the first four lights, each pointing at an index in BuiltinVectorNames. The
// light groups there are eight long, so positions start at 8, spot directions at 16 and
// attenuations at 24: glstate_light2_position is 8 + 2 = 10, the same index as
// vantu_LightPosition2.
const BuiltinParamAlias BuiltinVectorAliases[kBuiltinVectorAliasCount] = {
    {"glstate_light0_diffuse", 0},        {"glstate_light1_diffuse", 1},        {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3},        {"glstate_light0_position", 8},       {"glstate_light1_position", 9},
    {"glstate_light2_position", 10},      {"glstate_light3_position", 11},      {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25},   {"glstate_light2_attenuation", 26},   {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
    {"glstate_light3_spotDirection", 19},
};

// Several aliases may share an index: vantu_World2Shadow and vantu_World2Shadow0 both give 5, the
// entry named _World2Shadow.
const BuiltinParamAlias BuiltinMatrixAliases[kBuiltinMatrixAliasCount] = {
    {"vantu_World2Shadow", 5},  {"vantu_World2Shadow0", 5}, {"vantu_World2Shadow1", 6},
    {"vantu_World2Shadow2", 7}, {"vantu_World2Shadow3", 8},
};

namespace
{
typedef std::vector<BuiltinParamAlias> LookupList;

// One searchable list per kind, filled completely before other threads can see the object and not
// modified afterwards.
struct BuiltinLookup
{
    LookupList programMatrices;
    LookupList vectors;
    LookupList matrices;
    LookupList textures;
};

// Null until the first build and again after a release. Readers take no lock, so a non-null value
// must mean that all four lists are complete.
BuiltinLookup* s_Lookup = nullptr;

// A function-local static is constructed on first use, and thread-safely, so the mutex is ready
// even if a find runs during static initialization.
Mutex& LookupMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

// Each entry carries its index, because sorting by name loses the table position it came from.
// Aliases keep the index they were given, so they lead to the same parameter as the main name.
void FillList(LookupList& list, const char* const* names, int count, const BuiltinParamAlias* aliases, int aliasCount)
{
    list.reserve(count + aliasCount);
    for (int i = 0; i < count; ++i)
        list.push_back({names[i], i});
    for (int i = 0; i < aliasCount; ++i)
        list.push_back(aliases[i]);
    std::sort(list.begin(), list.end(),
              [](const BuiltinParamAlias& a, const BuiltinParamAlias& b) { return std::strcmp(a.name, b.name) < 0; });
}

// The match is exact and case-sensitive. On a null or unknown name the result is false and *index
// keeps its old value, so callers must test the result before using it.
bool FindInList(const LookupList& list, const char* name, int* index)
{
    if (name == nullptr)
        return false;
    for (const BuiltinParamAlias& entry : list)
    {
        if (std::strcmp(entry.name, name) == 0)
        {
            *index = entry.index;
            return true;
        }
    }
    return false;
}

// Builds the lists if needed, so finders work without a prior init call. The reference stays valid
// only until ReleaseBuiltinParamLookup.
const BuiltinLookup& GetLookup()
{
    InitBuiltinParamLookup();
    return *s_Lookup;
}
}  // namespace

void InitBuiltinParamLookup()
{
    // Interning may run on the loading thread while the main thread does, so
    // the one-time build is guarded; afterwards the lists are only read.
    if (AtomicLoad<kAtomicAcquire>(&s_Lookup) != nullptr)
        return;
    ScopedMutexLock lock(LookupMutex());
    // Another thread may have finished the build while this one waited for the mutex. Without this
    // second test it would build again and leak the first object.
    if (s_Lookup != nullptr)
        return;
    // Filled through a local pointer, so that threads testing s_Lookup without the mutex still see
    // null and wait for it instead of reading half-built lists.
    BuiltinLookup* lookup = new BuiltinLookup();
    FillList(lookup->programMatrices, BuiltinProgramMatrixNames, kBuiltinProgramMatrixCount, nullptr, 0);
    FillList(lookup->vectors, BuiltinVectorNames, kBuiltinVectorCount, BuiltinVectorAliases, kBuiltinVectorAliasCount);
    FillList(lookup->matrices, BuiltinMatrixNames, kBuiltinMatrixCount, BuiltinMatrixAliases, kBuiltinMatrixAliasCount);
    FillList(lookup->textures, BuiltinTextureNames, kBuiltinTextureCount, nullptr, 0);
    // Must stay last: the release store pairs with the acquire load above, so a thread that sees
    // the pointer also sees the filled lists.
    AtomicStore<kAtomicRelease>(&s_Lookup, lookup);
}

// The mutex keeps this apart from a build, but finders read the lists without it. Call this only
// when no find is running. Calling it twice, or before any build, does no harm.
void ReleaseBuiltinParamLookup()
{
    ScopedMutexLock lock(LookupMutex());
    delete s_Lookup;
    AtomicStore<kAtomicRelease>(&s_Lookup, (BuiltinLookup*)nullptr);
}

// GetLookup runs before the name is examined, so even a null name triggers the build. The same
// holds for the other finders.
bool FindBuiltinProgramMatrix(const char* name, int* index)
{
    return FindInList(GetLookup().programMatrices, name, index);
}
bool FindBuiltinVector(const char* name, int* index)
{
    return FindInList(GetLookup().vectors, name, index);
}
bool FindBuiltinMatrix(const char* name, int* index)
{
    return FindInList(GetLookup().matrices, name, index);
}
bool FindBuiltinTexture(const char* name, int* index)
{
    return FindInList(GetLookup().textures, name, index);
}

// Needs neither the lists nor the mutex, since it reads the constant table. An index outside the
// table, negative ones included, gives null.
const char* GetBuiltinProgramMatrixName(int index)
{
    return index >= 0 && index < kBuiltinProgramMatrixCount ? BuiltinProgramMatrixNames[index] : nullptr;
}
// Returns the table's name, never an alias: finding glstate_light0_position gives 8, and 8 gives
// back vantu_LightPosition0.
const char* GetBuiltinVectorName(int index)
{
    return index >= 0 && index < kBuiltinVectorCount ? BuiltinVectorNames[index] : nullptr;
}
const char* GetBuiltinMatrixName(int index)
{
    return index >= 0 && index < kBuiltinMatrixCount ? BuiltinMatrixNames[index] : nullptr;
}
const char* GetBuiltinTextureName(int index)
{
    return index >= 0 && index < kBuiltinTextureCount ? BuiltinTextureNames[index] : nullptr;
}
