#pragma once

#include <cstdint>

// The shader parameters whose values the device keeps itself. A property id
// tagged in its top two bits names one of them by its index (vector 01,
// matrix 10, texture 11), so lookups need no search by name.
enum
{
    kBuiltinVectorCount = 180,
    kBuiltinMatrixCount = 17,
    kBuiltinTextureCount = 24,
    kBuiltinProgramMatrixCount = 7,
    kBuiltinVectorAliasCount = 16,
    kBuiltinMatrixAliasCount = 5,
};

enum : uint32_t
{
    kBuiltinTagMask = 0xC0000000u,
    kBuiltinIndexMask = 0x3FFFFFFFu,
    kBuiltinVectorTag = 0x40000000u,
    kBuiltinMatrixTag = 0x80000000u,
    kBuiltinTextureTag = 0xC0000000u,
};

// Indices of the vectors and matrices the device's own setters write.
enum BuiltinVectorParam
{
    kShaderVecLightColor0 = 0,
    kShaderVecLightPosition0 = 8,
    kShaderVecSpotDirection0 = 16,
    kShaderVecLightAtten0 = 24,
    kShaderVecProjectionParams = 36,
    kShaderVecLODFade = 58,
    kShaderVecLightmapST = 59,
    kShaderVecFogStart = 77,
    kShaderVecFogEnd = 78,
    kShaderVecFogDensity = 79,
    kShaderVecFogColor = 80,
    kShaderVecFogParams = 81,
};

enum BuiltinMatrixParam
{
    kShaderMatView = 0,
    kShaderMatProj = 1,
    kShaderMatViewProj = 2,
    kShaderMatLightmapMatrix = 9,
};

enum BuiltinProgramMatrixParam
{
    kShaderInstanceMatMVP = 0,
    kShaderInstanceMatMV = 1,
    kShaderInstanceMatM = 2,
    kShaderInstanceMatInvM = 3,
    kShaderInstanceMatTransMV = 4,
    kShaderInstanceMatInvTransMV = 5,
    kShaderInstanceMatNormalMatrix = 6,
};

extern const char* const BuiltinVectorNames[kBuiltinVectorCount];
extern const char* const BuiltinMatrixNames[kBuiltinMatrixCount];
extern const char* const BuiltinTextureNames[kBuiltinTextureCount];
extern const char* const BuiltinProgramMatrixNames[kBuiltinProgramMatrixCount];

struct BuiltinParamAlias
{
    const char* name;
    int index;
};
extern const BuiltinParamAlias BuiltinVectorAliases[kBuiltinVectorAliasCount];
extern const BuiltinParamAlias BuiltinMatrixAliases[kBuiltinMatrixAliasCount];

// Builds the four sorted lookup lists once; the property-name interning calls
// it on first use. Release frees them; a later Init builds them again.
void InitBuiltinParamLookup();
void ReleaseBuiltinParamLookup();

bool FindBuiltinProgramMatrix(const char* name, int* index);
bool FindBuiltinVector(const char* name, int* index);
bool FindBuiltinMatrix(const char* name, int* index);
bool FindBuiltinTexture(const char* name, int* index);

// The table's own name at an index; null outside the table.
const char* GetBuiltinProgramMatrixName(int index);
const char* GetBuiltinVectorName(int index);
const char* GetBuiltinMatrixName(int index);
const char* GetBuiltinTextureName(int index);

// Per bound program: where each of the seven per-draw matrices goes.
struct BuiltinShaderParamIndices
{
    struct MatrixParamData
    {
        int32_t location = -1;
        int16_t rowCount = 0;
        int16_t columnCount = 0;
        int32_t constantBufferKey = 0;
    };
    MatrixParamData mat[kBuiltinProgramMatrixCount];
};
