/*
 * Builds GLSL ES programs from engine shader text, lists their uniforms as engine parameters and
 * later uploads values from a byte stream. Construction splits the text into vertex and fragment
 * sources, loads a cached program binary or compiles and links, then makes the program current,
 * reads its uniforms and sizes the uniform cache. ApplyParameters walks the stream in the order of
 * those parameter lists, so whoever writes the stream must follow the same order. s_CurrentProgram
 * shadows the GL program binding, so code that changes the binding by other means has to reset it.
 * All GL work needs a current context.
 */
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
enum
{
    kNameBufferSize = 1024,
    kInfoLogSize = 4096,
    // Keeps the largest element index to two digits, which the suffix length in
    // FillGlslProgramParameters relies on.
    kMaxArraySize = 99,
    // A cache file larger than this is not a program binary of ours.
    kMaxCacheFileSize = 64 * 1024 * 1024,
};

// Ties a GLSL attribute name to its fixed GL location, to the engine channel that feeds it and to
// the input slot recorded in the channel bindings.
struct AttributeRow
{
    const char* attribute;
    int location;  // -1: never bound
    const char* channel;
    int input;
};

// Each row's position equals its input number, and the unused row keeps that true for input 3.
// From input 4 on, the location is the input minus one, a relation the tangent binding in
// BindGlslAttributes uses as well.
const AttributeRow kAttributeRows[] = {
    {"_glesVertex", 0, "Vertex", 0},
    {"_glesColor", 1, "Color", 1},
    {"_glesNormal", 2, "Normal", 2},
    {"_gles_unused__", -1, nullptr, 3},
    {"_glesMultiTexCoord0", 3, "TexCoord", 4},
    {"_glesMultiTexCoord1", 4, "TexCoord1", 5},
    {"_glesMultiTexCoord2", 5, "TexCoord2", 6},
    {"_glesMultiTexCoord3", 6, "TexCoord3", 7},
    {"_glesMultiTexCoord4", 7, "TexCoord4", 8},
    {"_glesMultiTexCoord5", 8, "TexCoord5", 9},
    {"_glesMultiTexCoord6", 9, "TexCoord6", 10},
    {"_glesMultiTexCoord7", 10, "TexCoord7", 11},
};

struct BuiltinNameRow
{
    const char* glName;
    const char* engineName;
};

// Names are compared whole, so the order of rows does not matter. A gl_ name missing from this
// table is left out of the parameters by FillGlslProgramParameters.
const BuiltinNameRow kBuiltinNames[] = {
    {"gl_ProjectionMatrix", "glstate_matrix_projection"},
    {"gl_NormalMatrix", "_glesNormalMatrix"},
    {"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp"},
    {"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0"},
    {"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0"},
    {"gl_ModelViewMatrix", "glstate_matrix_modelview0"},
    {"_glesLightSource[0].diffuse", "vantu_LightColor0"},
    {"_glesLightSource[1].diffuse", "vantu_LightColor1"},
    {"_glesLightSource[2].diffuse", "vantu_LightColor2"},
    {"_glesLightSource[3].diffuse", "vantu_LightColor3"},
    {"_glesLightSource[0].position", "vantu_LightPosition0"},
    {"_glesLightSource[1].position", "vantu_LightPosition1"},
    {"_glesLightSource[2].position", "vantu_LightPosition2"},
    {"_glesLightSource[3].position", "vantu_LightPosition3"},
    {"_glesLightSource[0].spotDirection", "vantu_SpotDirection0"},
    {"_glesLightSource[1].spotDirection", "vantu_SpotDirection1"},
    {"_glesLightSource[2].spotDirection", "vantu_SpotDirection2"},
    {"_glesLightSource[3].spotDirection", "vantu_SpotDirection3"},
    {"_glesLightSource[0].atten", "vantu_LightAtten0"},
    {"_glesLightSource[1].atten", "vantu_LightAtten1"},
    {"_glesLightSource[2].atten", "vantu_LightAtten2"},
    {"_glesLightSource[3].atten", "vantu_LightAtten3"},
    {"_glesLightModel.ambient", "glstate_lightmodel_ambient"},
};

// The last program passed to glUseProgram through UseGlesProgram, or 0 when nothing is known to be
// bound.
uint32_t s_CurrentProgram = 0;

const char* ShaderNameForMessages(const CreateGpuProgramOutput& output)
{
    return output.shaderName.empty() ? "<unknown>" : output.shaderName.c_str();
}

// Counts matches that do not overlap, since the search resumes after each one. The word must not
// be empty, or the search would never advance.
int CountOccurrences(const std::string& text, const char* word)
{
    int count = 0;
    size_t length = std::strlen(word);
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + length))
        ++count;
    return count;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Returns false when the file cannot be opened, measured or read in full. An empty file counts as
// success and is turned down later by ParseProgramBinaryCacheFile.
bool ReadWholeFile(const std::string& path, dynamic_array<uint8_t>& contents)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bool ok = false;
    if (std::fseek(file, 0, SEEK_END) == 0)
    {
        long length = std::ftell(file);
        // The length is checked before memory is allocated, so an oversized file costs nothing but
        // the seek. ftell reports failure as -1, which the first test catches.
        if (length >= 0 && length <= kMaxCacheFileSize && std::fseek(file, 0, SEEK_SET) == 0)
        {
            contents.resize_uninitialized(size_t(length));
            ok = length == 0 || std::fread(contents.data(), 1, size_t(length), file) == size_t(length);
        }
    }
    std::fclose(file);
    return ok;
}

// Written under a name of this process first and renamed over the cache
// name, so a reader never sees half a file.
void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size)
{
    // The process id keeps two processes that store the same program from writing into one
    // temporary file.
    std::string temporary = path + ".tmp" + std::to_string(getpid());
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return;
    bool ok = std::fwrite(data, 1, size, file) == size;
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // too, because buffered data may reach the disk only at that point.
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0)
        std::remove(temporary.c_str());
}

// Type 0 is float; 1 (int) and 2 (bool) both go through the integer uniform calls, which GL
// accepts for bool uniforms.
bool IsIntegerKind(int type)
{
    return type != 0;
}

// Matrices go straight to GL on each call, without passing through the uniform cache.
void SendMatrix(const GpuProgramParameters::ValueParameter& param, const float* matrix)
{
    if (param.rowCount == 3 && param.columnCount == 3)
    {
        // The upper-left 3x3 of the stored column-major 4x4.
        float reduced[9] = {matrix[0], matrix[1], matrix[2], matrix[4], matrix[5],
                            matrix[6], matrix[8], matrix[9], matrix[10]};
        gGles.glUniformMatrix3fv(param.index, 1, GL_FALSE, reduced);
    }
    else
    {
        // Any shape other than 3x3 is sent as 4x4, so the matrix must point to 16 floats.
        gGles.glUniformMatrix4fv(param.index, 1, GL_FALSE, matrix);
    }
}
}  // namespace

// Returns a pointer to a string literal, which the caller must not free, or null when the name is
// not in the table.
const char* TranslateGlslBuiltinName(const char* glName)
{
    for (const BuiltinNameRow& row : kBuiltinNames)
    {
        if (std::strcmp(row.glName, glName) == 0)
            return row.engineName;
    }
    return nullptr;
}

int32_t GetFFTransformPropertyId()
{
    // The id lasts as long as the name registry it came from: an engine
    // started again in this process interns the name anew. The generation
    // (plus one, so that 0 means nothing kept) and the id share one word, so
    // whichever thread owns the context never reads one without the other.
    static uint64_t s_Kept = 0;
    const uint64_t current = uint64_t(FastPropertyName::GetGeneration()) + 1;
    const uint64_t kept = AtomicLoad<kAtomicAcquire>(&s_Kept);
    if ((kept >> 32) == current)
        return int32_t(uint32_t(kept));
    const int32_t id = FastPropertyName::Intern("_ffTransform");
    // The cast through uint32_t stops a negative id from spreading its sign bits into the
    // generation half. Generation 0 with id 5 is stored as 0x0000000100000005.
    AtomicStore<kAtomicRelease>(&s_Kept, current << 32 | uint32_t(id));
    return id;
}

// Skips the GL call when the program is already bound. That holds only while every change of
// program goes through here or is followed by ResetGlesProgramCache.
void UseGlesProgram(uint32_t program)
{
    if (s_CurrentProgram == program)
        return;
    gGles.glUseProgram(program);
    s_CurrentProgram = program;
}

void ResetGlesProgramCache()
{
    s_CurrentProgram = 0;
}

uint32_t GetCurrentGlesProgram()
{
    return s_CurrentProgram;
}

// ES fragment shaders have no default precision for float, so one is declared ahead of the first
// real code. It has to follow the leading directives, because #version must come first and
// #extension must precede other tokens. With "#version 300 es\nvoid main()" the scan stops at
// index 16, just before "void".
std::string InsertFragmentPrecision(const std::string& source, bool highPrecision)
{
    size_t at = 0;
    const size_t length = source.size();
    while (at < length)
    {
        if (IsBlank(source[at]))
        {
            ++at;
        }
        else if (source[at] == '#')
        {
            // Stops at the line end without consuming it; the blank branch takes the newline on
            // the next pass.
            while (at < length && source[at] != '\n' && source[at] != '\r')
                ++at;
        }
        else
        {
            break;
        }
    }
    std::string result = source.substr(0, at);
    result += highPrecision ? "precision highp float;\n" : "precision mediump float;\n";
    result.append(source, at, std::string::npos);
    return result;
}

// The renderer and version strings are part of the key because a program binary is valid only for
// the driver that made it. A changed driver string therefore leads to a different file name.
std::string GetProgramBinaryCachePath(const std::string& vertexSource, const std::string& fragmentSource)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    std::string key;
    key.reserve(vertexSource.size() + fragmentSource.size() + 256);
    // Lengths keep the fields apart: no two different inputs join into one key.
    for (const std::string* part : {&caps.rendererString, &caps.versionString, &vertexSource, &fragmentSource})
    {
        key += std::to_string(part->size());
        key += ':';
        key += *part;
    }
    // The hash is appended directly to the folder string, with no separator added.
    return std::string(GetProgramBinaryCacheFolder()) + Sha1Hex(key.data(), key.size());
}

// Splits a cache file into a 4-byte GL binary format and the binary after it. The binary pointer
// refers into data, so data must stay alive while it is used. On false the outputs are left
// untouched.
bool ParseProgramBinaryCacheFile(const uint8_t* data, size_t size, uint32_t* format, const uint8_t** binary,
                                 size_t* binarySize)
{
    // A file of 4 bytes or fewer holds no binary, and the upper limit keeps the size within the
    // signed GLsizei that glProgramBinary takes.
    if (data == nullptr || size <= 4 || size > size_t(INT32_MAX))
        return false;
    std::memcpy(format, data, 4);
    *binary = data + 4;
    *binarySize = size - 4;
    return true;
}

// Sizes the cache from the highest location of a single, non-array vector. Matrices and arrays are
// left out because they are not sent through Set. Call it after the parameters are filled; calling
// it again first releases the old storage.
void UniformCacheGLES::Create(const GpuProgramParameters& params, int minimumLocationA, int minimumLocationB)
{
    Destroy();
    int highest = -1;
    for (const GpuProgramParameters::ValueParameter& param : params.m_ValueParams)
    {
        if (param.rowCount == 1 && param.arraySize == 1 && !param.isMatrix)
            highest = std::max(highest, int(param.index));
    }
    // Locations count from zero, hence the plus one: a highest location of 7 gives 8 entries. With
    // no vectors and both minimums at -1 the count is 0 and nothing is allocated.
    m_Count = std::max({highest, minimumLocationA, minimumLocationB}) + 1;
    if (m_Count <= 0)
    {
        m_Count = 0;
        return;
    }
    // The values, then one byte per location that says a value was sent: a
    // first value must reach GL whatever its bits, all ones included.
    size_t bytes = size_t(m_Count) * 16 + size_t(m_Count);
    // One block holds both parts. For 8 locations that is 128 bytes of values followed by 8 flag
    // bytes, 136 in all.
    m_Entries = static_cast<uint32_t*>(VANTU_MALLOC_ALIGNED(kMemShader, bytes, 16));
    std::memset(m_Entries, 0xFF, size_t(m_Count) * 16);
    // These flags decide whether a value was sent, not the 0xFF fill of the entries, so they must
    // start at zero.
    std::memset(m_Entries + size_t(m_Count) * 4, 0, size_t(m_Count));
}

// Leaves null and zero behind, so it can be called repeatedly or before Create.
void UniformCacheGLES::Destroy()
{
    if (m_Entries != nullptr)
        VANTU_FREE(kMemShader, m_Entries);
    m_Entries = nullptr;
    m_Count = 0;
}

// Sends a uniform only when its bits differ from the last value sent to that location. The owning
// program must be current, because glUniform calls act on the current program while the cache
// belongs to one program.
void UniformCacheGLES::Set(int components, bool isInteger, int location, const float value[4])
{
    if (location < 0 || components < 1 || components > 4)
        return;
    // A location beyond the cache is still sent, only without the comparison, so a cache that is
    // too small costs speed and not correctness.
    if (location < m_Count)
    {
        uint32_t* entry = m_Entries + size_t(location) * 4;
        uint8_t& sent = reinterpret_cast<uint8_t*>(m_Entries + size_t(m_Count) * 4)[location];
        // Only the components in use are compared, and bit by bit, so 0.0 and -0.0 count as
        // different while an identical NaN counts as unchanged.
        if (sent != 0 && std::memcmp(entry, value, size_t(components) * 4) == 0)
            return;
        std::memcpy(entry, value, size_t(components) * 4);
        sent = 1;
    }
    if (isInteger)
    {
        // Conversion truncates toward zero, so 2.9 is sent as 2. The cache keeps the original
        // float bits, so a change from 2.9 to 2.5 is sent again although the integer is the same.
        GLint converted[4] = {GLint(value[0]), GLint(value[1]), GLint(value[2]), GLint(value[3])};
        switch (components)
        {
            case 1:
                gGles.glUniform1iv(location, 1, converted);
                break;
            case 2:
                gGles.glUniform2iv(location, 1, converted);
                break;
            case 3:
                gGles.glUniform3iv(location, 1, converted);
                break;
            default:
                gGles.glUniform4iv(location, 1, converted);
                break;
        }
        return;
    }
    switch (components)
    {
        case 1:
            gGles.glUniform1fv(location, 1, value);
            break;
        case 2:
            gGles.glUniform2fv(location, 1, value);
            break;
        case 3:
            gGles.glUniform3fv(location, 1, value);
            break;
        default:
            gGles.glUniform4fv(location, 1, value);
            break;
    }
}

// Kind 0 reads a program log, 1 a vertex shader log, and other values a fragment shader log.
// Returns whether there was a log to print, which says nothing about success; the source is
// printed only when given.
bool PrintGlslInfoLog(uint32_t object, int kind, const char* source)
{
    char log[kInfoLogSize];
    GLsizei length = 0;
    log[0] = '\0';
    if (kind == 0)
        gGles.glGetProgramInfoLog(object, kInfoLogSize, &length, log);
    else
        gGles.glGetShaderInfoLog(object, kInfoLogSize, &length, log);
    if (length < 1)
        return false;
    // The index is clamped to the last byte, so a length at or above the buffer size still ends
    // inside the buffer.
    log[std::min(int(length), kInfoLogSize - 1)] = '\0';
    if (source != nullptr)
    {
        PrintConsole("-------- failed compiling %s:\n", kind == 1 ? "vertex program" : "fragment shader");
        PrintConsoleLines(source, 1023);
    }
    PrintConsole("-------- GLSL error: %s\n\n", log);
    return true;
}

// Takes the source as a null-terminated string, since no length array is passed. The driver's log
// is printed only on failure, so warnings from a successful compile are not shown.
bool CompileGlslShader(uint32_t shader, int kind, const char* source)
{
    gGles.glShaderSource(shader, 1, &source, nullptr);
    gGles.glCompileShader(shader);
    GLint status = 0;
    gGles.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != 0)
        return true;
    PrintGlslInfoLog(shader, kind, source);
    return false;
}

// Attribute locations must be bound before this call, because glBindAttribLocation takes effect
// only at the next link. The shaders stay attached and remain the caller's to delete.
bool LinkGlslProgram(uint32_t program, uint32_t vertexShader, uint32_t fragmentShader)
{
    if (program == 0 || vertexShader == 0 || fragmentShader == 0)
        return false;
    gGles.glAttachShader(program, vertexShader);
    gGles.glAttachShader(program, fragmentShader);
    gGles.glLinkProgram(program);
    GLint status = 0;
    gGles.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != 0)
        return true;
    PrintGlslInfoLog(program, 0, nullptr);
    return false;
}

// Looks for attribute names in the source text, binds those it finds to their fixed locations and
// records which engine channel feeds each input. It finds plain substrings, so a name that appears
// only in a comment counts as well.
bool BindGlslAttributes(const std::string& vertexSource, VertexChannelBindings& bindings, uint32_t program)
{
    const int maxAttributes = GetGraphicsCapsGLES().maxVertexAttribs;
    for (const AttributeRow& row : kAttributeRows)
    {
        if (row.location < 0 || vertexSource.find(row.attribute) == std::string::npos)
            continue;
        // On a device with 8 attributes, _glesMultiTexCoord5 at location 8 is the first row to
        // fail here. Rows handled before it stay bound.
        if (row.location >= maxAttributes)
        {
            ErrorString("Shader uses too many vertex attributes for this platform");
            return false;
        }
        gGles.glBindAttribLocation(program, GLuint(row.location), row.attribute);
        int channel = GetShaderChannelFromName(row.channel);
        if (channel >= 0)
            bindings.Bind(uint32_t(channel), row.input);
    }
    // Tangents have no slot of their own, so they take a free texture coordinate input. Two
    // occurrences are required, so a single mention of the word claims no input.
    if (CountOccurrences(vertexSource, "TANGENT") >= 2)
    {
        for (int input = 6; input <= 10; ++input)
        {
            // With inputs 4 and 5 used for the first two texture coordinates, input 6 is free and
            // the tangent goes to location 5, the place of _glesMultiTexCoord2. If inputs 6 to 10
            // are all taken, no tangent is bound.
            if (bindings.channelForInput[input] != VertexChannelBindings::kUnbound &&
                (bindings.inputMask & (1u << input)) != 0)
                continue;
            bindings.Bind(kShaderChannelTangent, input);
            gGles.glBindAttribLocation(program, GLuint(input - 1), "_glesTANGENT");
            break;
        }
    }
    return true;
}

// Reads the active uniform blocks and uniforms of a linked program into params. The program must
// be current when registerTextures is set, because sampler units are assigned with glUniform1i.
void FillGlslProgramParameters(uint32_t program, GpuProgramParameters& params, GpuProgramParameters::NamesSet* names,
                               bool registerTextures)
{
    char name[kNameBufferSize];
    if (GetGraphicsCapsGLES().hasUniformBuffers && gGles.getActiveUniformBlockName != nullptr &&
        gGles.getActiveUniformBlockiv != nullptr && gGles.uniformBlockBinding != nullptr)
    {
        GLint blockCount = 0;
        gGles.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
        params.m_ConstantBuffers.clear();
        params.m_ConstantBuffers.reserve(size_t(std::max(blockCount, 0)));
        for (GLint block = 0; block < blockCount; ++block)
        {
            GLsizei length = 0;
            name[0] = '\0';
            gGles.getActiveUniformBlockName(program, GLuint(block), kNameBufferSize, &length, name);
            name[kNameBufferSize - 1] = '\0';
            GLint size = 0;
            gGles.getActiveUniformBlockiv(program, GLuint(block), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            params.AddConstantBuffer(name, size);
            // Each block is bound to the binding point that equals its own index, so block 2 reads
            // from binding point 2.
            gGles.uniformBlockBinding(program, GLuint(block), GLuint(block));
        }
    }

    GLint uniformCount = 0;
    gGles.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    for (GLint i = 0; i < uniformCount; ++i)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        name[0] = '\0';
        gGles.glGetActiveUniform(program, GLuint(i), kNameBufferSize, &length, &arraySize, &type, name);
        name[kNameBufferSize - 1] = '\0';
        length = GLsizei(std::strlen(name));
        // The two fog uniforms are left out of the parameters, so the value stream holds nothing
        // for them.
        if (std::strcmp(name, "_vantu_FogParams") == 0 || std::strcmp(name, "_vantu_FogColor") == 0)
            continue;
        const char* translated = TranslateGlslBuiltinName(name);
        std::string registered = translated != nullptr ? translated : name;
        // Tested after translation, so gl_ModelViewMatrix is kept under its engine name while a
        // gl_ name without a table row is dropped.
        if (registered.compare(0, 3, "gl_") == 0)
            continue;

        int location = gGles.glGetUniformLocation(program, name);
        int block = -1;
        // GL gives members of uniform blocks no location. For them the byte offset within the
        // block takes the place of the location, together with the index of the block.
        if (location == -1 && gGles.getActiveUniformsiv != nullptr)
        {
            GLuint index = GLuint(i);
            GLint offset = -1;
            GLint blockIndex = -1;
            gGles.getActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            gGles.getActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
            location = offset;
            block = blockIndex;
        }

        bool endsWithFirst = false;
        bool isArray = IsArrayUniformName(name, uint32_t(length), arraySize, &endsWithFirst);
        size_t baseLength = size_t(length);
        if (isArray)
        {
            if (arraySize >= 100)
            {
                ErrorString("GLSL: array sizes larger than 99 not supported");
                arraySize = kMaxArraySize;
            }
            // GL reports an array by its first element. Removing the three characters of "[0]"
            // from "_Weights[0]" leaves "_Weights", and the element is registered as "_Weights0";
            // a translated name is kept as it is.
            if (endsWithFirst)
            {
                baseLength = size_t(length) - 3;
                if (translated == nullptr)
                    registered = std::string(name, baseLength) + "0";
            }
        }

        int columns = 0;
        int rows = 1;
        int kind = 0;
        bool isMatrix = false;
        int samplerDimension = 0;
        // Sets columns for value types or samplerDimension for samplers. A type not listed sets
        // neither, and the uniform is then skipped without a message.
        switch (type)
        {
            case GL_FLOAT:
                columns = 1;
                break;
            case GL_FLOAT_VEC2:
                columns = 2;
                break;
            case GL_FLOAT_VEC3:
                columns = 3;
                break;
            case GL_FLOAT_VEC4:
                columns = 4;
                break;
            case GL_INT:
                columns = 1;
                kind = 1;
                break;
            case GL_INT_VEC2:
                columns = 2;
                kind = 1;
                break;
            case GL_INT_VEC3:
                columns = 3;
                kind = 1;
                break;
            case GL_INT_VEC4:
                columns = 4;
                kind = 1;
                break;
            case GL_BOOL:
                columns = 1;
                kind = 2;
                break;
            case GL_BOOL_VEC2:
                columns = 2;
                kind = 2;
                break;
            case GL_BOOL_VEC3:
                columns = 3;
                kind = 2;
                break;
            case GL_BOOL_VEC4:
                columns = 4;
                kind = 2;
                break;
            case GL_FLOAT_MAT3:
                rows = columns = 3;
                isMatrix = true;
                break;
            case GL_FLOAT_MAT4:
                rows = columns = 4;
                isMatrix = true;
                break;
            case GL_SAMPLER_2D:
            case GL_SAMPLER_2D_SHADOW:
                samplerDimension = 2;
                break;
            case GL_SAMPLER_3D:
                samplerDimension = 3;
                break;
            case GL_SAMPLER_CUBE:
            case GL_SAMPLER_CUBE_SHADOW:
                samplerDimension = 4;
                break;
            default:
                break;
        }

        if (samplerDimension != 0)
        {
            if (!registerTextures)
                continue;
            // Units are handed out in the order samplers are met: the first gets 0, the next 1.
            // The unit is stored in the program here, and ApplyParameters later binds each texture
            // to the same number.
            int unit = int(params.m_TextureParams.size());
            gGles.glUniform1i(location, unit);
            params.AddTextureParam(unit, -1, registered.c_str(), samplerDimension, names);
            continue;
        }
        if (columns == 0)
            continue;

        // A single value, or an array with one element, becomes one parameter. Longer arrays are
        // split into one parameter per element below.
        if (!isArray || arraySize < 2)
        {
            if (isMatrix)
                params.AddMatrixParam(location, kind, registered.c_str(), rows, columns, block, names);
            else
                params.AddVectorParam(location, kind, columns, registered.c_str(), block, names);
            continue;
        }

        // "[", the last index's digits, "]" and the terminator after the base.
        size_t suffix = arraySize > 10 ? 5 : 4;
        // For 10 elements the longest suffix is "[9]" plus the terminator, 4 bytes; for 11 or more
        // it is "[10]" plus the terminator, 5 bytes.
        if (baseLength + suffix > size_t(kNameBufferSize))
        {
            ErrorString(Format("GLSL: uniform array name too long for its elements: %.64s...", name));
            continue;
        }
        // Copied out before the loop, which rewrites the end of the name buffer for each element.
        std::string base(name, baseLength);
        for (int element = 0; element < arraySize; ++element)
        {
            std::snprintf(name + baseLength, kNameBufferSize - baseLength, "[%d]", element);
            // Each element is looked up by name, since the parameter for "_Weights1" needs the
            // location of "_Weights[1]".
            int elementLocation = gGles.glGetUniformLocation(program, name);
            std::string elementName = base + std::to_string(element);
            if (isMatrix)
                params.AddMatrixParam(elementLocation, kind, elementName.c_str(), rows, columns, block, names);
            else
                params.AddVectorParam(elementLocation, kind, columns, elementName.c_str(), block, names);
        }
    }
}

// Takes values from a byte stream when a cursor is given, and otherwise from the built-in shader
// values. With a cursor, *cursor is left just past the last value read, so the caller can go on
// with the data that follows. The program must be current.
void ApplyGlslProgramParameters(UniformCacheGLES& cache, const GpuProgramParameters& params,
                                const BuiltinShaderValues* builtins, const uint8_t** cursor)
{
    for (const GpuProgramParameters::ValueParameter& param : params.m_ValueParams)
    {
        const bool asMatrix = param.isMatrix || param.arraySize != 1;
        const float* value = nullptr;
        float inPlace[16];
        if (cursor != nullptr)
        {
            const uint8_t* at = *cursor;
            if (asMatrix)
            {
                uint32_t count;
                // A matrix is stored as a 32-bit count and that many floats, 68 bytes for 16
                // floats. At most 16 are copied, but the cursor passes all of them so the next
                // value is found. memcpy is used because the stream need not be aligned.
                std::memcpy(&count, at, 4);
                std::memcpy(inPlace, at + 4, std::min<size_t>(count, 16) * 4);
                *cursor = at + (size_t(count) + 1) * 4;
            }
            else
            {
                // A vector takes four floats in the stream, however many components the uniform
                // has.
                std::memcpy(inPlace, at, 16);
                *cursor = at + 16;
            }
            value = inPlace;
        }
        else if (builtins != nullptr)
        {
            uint32_t id = uint32_t(param.nameId);
            uint32_t index = id & kBuiltinIndexMask;
            // The name id carries a tag that tells matrix from vector and an index into that
            // table. An id with another tag, or an index out of range, leaves value null, and the
            // uniform keeps what it holds.
            if (asMatrix && (id & kBuiltinTagMask) == kBuiltinMatrixTag && index < kBuiltinMatrixCount)
                value = builtins->matrices[index];
            else if (!asMatrix && (id & kBuiltinTagMask) == kBuiltinVectorTag && index < kBuiltinVectorCount)
                value = &builtins->vectors[index].x;
        }
        if (value == nullptr)
            continue;
        if (asMatrix)
            SendMatrix(param, value);
        else
            cache.Set(param.columnCount, IsIntegerKind(param.type), param.index, value);
    }
}

// Check m_NotSupported after construction, since failure is not reported in another way. It is set
// before any GL work and cleared only as the last step, so each early return after that leaves the
// program unsupported. Empty text creates no GL program at all.
GlslGpuProgramGLES::GlslGpuProgramGLES(const std::string& text, CreateGpuProgramOutput& output)
    : m_Program(0), m_VertexShader(0), m_FragmentShader(0)
{
    m_ProgramKind = kProgramKindGLSL;
    if (text.empty())
        return;
    m_NotSupported = true;
    m_Program = gGles.glCreateProgram();
    m_ProgramKind = kProgramKindGLSL;

    std::string rest;
    // The vertex block is cut out first and the fragment block from what remains. The text left
    // over is common to both stages and goes in front of each.
    std::string vertexBlocks = ExtractShaderBlock("VERTEX", text, &rest);
    std::string common;
    std::string fragmentBlocks = ExtractShaderBlock("FRAGMENT", rest, &common);
    std::string vertexSource = common + vertexBlocks;
    std::string fragmentSource = common + fragmentBlocks;

    VertexChannelBindings& bindings = output.CreateChannelBindings();
    if (!CompileAndLink(vertexSource, fragmentSource, bindings))
    {
        PrintConsole("Note: Creation of internal variant of shader '%s' failed.\n", ShaderNameForMessages(output));
        return;
    }

    // The program must be current before its parameters are filled, because that step assigns the
    // sampler units.
    UseGlesProgram(m_Program);
    GpuProgramParameters& params = output.CreateParams();
    FillGlslProgramParameters(m_Program, params, nullptr, true);
    if (GfxDevice* device = GetRealGfxDevice())
    {
        for (const GpuProgramParameters::ConstantBuffer& block : params.m_ConstantBuffers)
            device->CreateConstantBuffer(block.nameId, block.size);
    }
    params.MakeReady();
    // Created after the link and the parameter list, since it needs the final locations. The two
    // -1 arguments ask for no minimum size.
    m_UniformCache.Create(params, -1, -1);

    if (int(params.m_TextureParams.size()) > GetGraphicsCaps().maxTexImageUnits)
    {
        PrintConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                     ShaderNameForMessages(output));
        return;
    }
    m_NotSupported = false;
}

// Needs the GL context that owns the objects. After a cache hit no shader objects exist, so their
// zero names are skipped.
GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    if (m_VertexShader != 0)
        gGles.glDeleteShader(m_VertexShader);
    if (m_FragmentShader != 0)
        gGles.glDeleteShader(m_FragmentShader);
    if (m_Program != 0)
    {
        // GL may give the same name to a later program. Without this reset UseGlesProgram would
        // take that new program for the bound one and skip the call.
        if (s_CurrentProgram == m_Program)
            s_CurrentProgram = 0;
        gGles.glDeleteProgram(m_Program);
    }
    m_UniformCache.Destroy();
}

// Tries the cached binary first and compiles from source whenever any step of that fails. Returns
// true only with a linked program, whichever way it came about.
bool GlslGpuProgramGLES::CompileAndLink(const std::string& vertexSource, const std::string& fragmentSource,
                                        VertexChannelBindings& bindings)
{
    const GraphicsCapsGLES& capsGLES = GetGraphicsCapsGLES();
    const bool useCache =
        capsGLES.useProgramBinaryCache && gGles.programBinary != nullptr && gGles.getProgramBinary != nullptr;
    std::string cachePath;
    if (useCache)
    {
        cachePath = GetProgramBinaryCachePath(vertexSource, fragmentSource);
        dynamic_array<uint8_t> contents(kMemShader);
        uint32_t format = 0;
        const uint8_t* binary = nullptr;
        size_t binarySize = 0;
        // BindGlslAttributes runs on this path too, because it fills the engine's channel
        // bindings, which the program binary does not carry.
        if (ReadWholeFile(cachePath, contents) &&
            ParseProgramBinaryCacheFile(contents.data(), contents.size(), &format, &binary, &binarySize) &&
            BindGlslAttributes(vertexSource, bindings, m_Program))
        {
            gGles.programBinary(m_Program, format, binary, GLsizei(binarySize));
            GLint linked = 0;
            // A driver may refuse a binary, for example after an update. The link status shows
            // that, and the code goes on to compile the source.
            gGles.glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
            if (linked != 0)
                return true;
        }
    }

    // This is a plain text search, so the names also count inside comments or unused code. It runs
    // only when the device has no vertex texture units.
    if (capsGLES.maxVertexTextureUnits == 0 &&
        (vertexSource.find("texture2D") != std::string::npos || vertexSource.find("tex2D") != std::string::npos))
    {
        ErrorString("GLES20: vprog textures are used, but not supported.\n");
        return false;
    }

    m_VertexShader = gGles.glCreateShader(GL_VERTEX_SHADER);
    BindGlslAttributes(vertexSource, bindings, m_Program);
    if (!CompileGlslShader(m_VertexShader, 1, vertexSource.c_str()))
        return false;

    m_FragmentShader = gGles.glCreateShader(GL_FRAGMENT_SHADER);
    // The precision line is added after the cache key was made. A change to the inserted text
    // alone would therefore still find the old binaries.
    std::string fragmentText = InsertFragmentPrecision(fragmentSource, capsGLES.useHighpInFragment != 0);
    if (!CompileGlslShader(m_FragmentShader, 2, fragmentText.c_str()))
        return false;

    if (!LinkGlslProgram(m_Program, m_VertexShader, m_FragmentShader))
        return false;

    if (useCache)
    {
        GLint length = 0;
        gGles.glGetProgramiv(m_Program, GL_PROGRAM_BINARY_LENGTH, &length);
        if (length > 0)
        {
            dynamic_array<uint8_t> contents(kMemShader);
            // The extra 4 bytes at the front hold the binary format, in the layout
            // ParseProgramBinaryCacheFile expects.
            contents.resize_uninitialized(size_t(length) + 4);
            GLenum format = 0;
            GLsizei written = 0;
            gGles.getProgramBinary(m_Program, length, &written, &format, contents.data() + 4);
            uint32_t word = format;
            std::memcpy(contents.data(), &word, 4);
            if (written > 0 && written <= length)
                WriteWholeFile(cachePath, contents.data(), size_t(written) + 4);
        }
    }
    return true;
}

// The stream holds the plain uniforms first, then the uniform-block members, then the textures.
// Each part must be walked in full, since nothing marks where the next one begins.
void GlslGpuProgramGLES::ApplyParameters(const GpuProgramParameters& params, const uint8_t* values)
{
    if (m_Program == 0)
        return;
    UseGlesProgram(m_Program);
    // Without values (a selection that writes none) the uniforms keep what
    // they hold.
    if (values == nullptr)
        return;
    const uint8_t* cursor = values;
    ApplyGlslProgramParameters(m_UniformCache, params, nullptr, &cursor);
    // Values of uniform-block members follow in the stream; the constant
    // buffers carry them, so they are stepped over here.
    for (const GpuProgramParameters::ConstantBuffer& block : params.m_ConstantBuffers)
    {
        for (const GpuProgramParameters::ValueParameter& param : block.valueParams)
        {
            // Sizes must be worked out exactly as the values were written, or each later read
            // starts at the wrong byte.
            if (param.isMatrix || param.arraySize > 1)
            {
                uint32_t count;
                std::memcpy(&count, cursor, 4);
                cursor += (size_t(count) + 1) * 4;
            }
            else
            {
                cursor += 16;
            }
        }
    }
    GfxDevice* device = GetRealGfxDevice();
    for (const GpuProgramParameters::TextureParameter& param : params.m_TextureParams)
    {
        uint64_t textureId;
        float mipBias;
        // Each texture record is 16 bytes: an 8-byte id, a 4-byte mip bias and one byte whose low
        // four bits are the dimension. A byte of 0x14 gives dimension 4; the last three bytes are
        // not read.
        std::memcpy(&textureId, cursor, 8);
        std::memcpy(&mipBias, cursor + 8, 4);
        int dimension = cursor[12] & 0x0F;
        cursor += 16;
        // Without a device the record is still consumed, but nothing is bound.
        if (device != nullptr)
            device->SetTexture(kShaderFragment, param.index, param.index, TextureID(textureId), dimension, mipBias);
    }
}

namespace
{
// The caller receives an object even when compilation failed and has to look at its support flag.
// It is allocated under kMemGfxDevice.
GpuProgram* CreateGlslGpuProgram(const std::string& source, CreateGpuProgramOutput& output)
{
    return VANTU_NEW(GlslGpuProgramGLES, kMemGfxDevice, source, output);
}
}  // namespace

// ES 2 and ES 3 share one factory; the differences between them are decided at run time from
// capability flags and entry points.
void RegisterGlslGpuProgramFactory()
{
    SetGpuProgramFactory(kGfxRendererOpenGLES20, CreateGlslGpuProgram);
    SetGpuProgramFactory(kGfxRendererOpenGLES30, CreateGlslGpuProgram);
}
