/*
 * Skins vertices on the GPU by drawing them as points through a generated vertex shader and
 * capturing its outputs into the destination vertex buffer. A pose update packs the bone matrices
 * into whichever storage fits their number: a uniform array, a uniform buffer or a texture. A
 * skinning request then finds or builds the program for that storage, capacity, bone count and
 * channel set, and queues a job. The jobs run at the next request that asks for a flush, and they
 * take the bones from the pose only then. The program cache, job queue and fragment shader are
 * process-wide and unlocked, so calls belong on the thread that holds the GL context.
 */
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinning.h"

#include <map>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
enum : uint32_t
{
    kPositionBit = 1u << kShaderChannelVertex,
    kNormalBit = 1u << kShaderChannelNormal,
    kTangentBit = 1u << kShaderChannelTangent,
    // Write, invalidate the whole buffer, unsynchronized.
    kPoseMapAccess = 0x2A,
    // Three rows of four floats. The shader's array sizes, the texture width and the 48 bytes per
    // bone in the uniform block test all rest on this number.
    kFloatsPerBone = 12,
    kLogSize = 512,
};

// The bone channels of the skin data stream borrow two texture-coordinate
// channels.
const int kBoneIndexChannel = 4;
const int kBoneWeightChannel = 5;

// Components come four to a vector, ten vectors are held back for other uses, and a bone takes
// three. With 1024 components that is 256 vectors, 246 after the reserve, so a limit of 82. The
// comparison is strict and signed: 80 bones fit, 88 do not, and a very small component count gives
// a negative limit that refuses even capacity 0.
bool UniformArrayCanHandle(uint32_t capacity)
{
    int limit = (GetGraphicsCapsGLES().maxVertexUniformComponents / 4 - 10) / 3;
    return int64_t(capacity) < limit;
}

// A bone is 12 floats, or 48 bytes. A 16384-byte block holds 341 bones, so the largest capacity in
// steps of eight that passes is 336.
bool UniformBufferCanHandle(uint32_t capacity)
{
    const GraphicsCapsGLES& gles = GetGraphicsCapsGLES();
    return gles.hasUniformBuffers != 0 && int64_t(gles.maxUniformBlockSize / 48) >= int64_t(capacity);
}

// The bone texture has one row per bone, so its height is what the size limit bounds.
bool TextureCanHandle(uint32_t capacity)
{
    return int64_t(GetGraphicsCaps().maxTextureSize) >= int64_t(capacity);
}

// The skinning code binds GL objects behind the device's back: the caches
// that stand for that GL state must not answer for it afterwards.
void ForgetTextureBoundOnActiveUnit()
{
    TextureUnitsGLES& units = GetDeviceTextureUnitsGLES();
    if (units.activeUnit >= 0 && units.activeUnit < TextureUnitsGLES::kUnitCount)
        units.units[units.activeUnit].boundName = -1;
}

// Bones past the updated count read zeros until written.
void ResizeZeroed(dynamic_array<float>& floats, size_t count)
{
    // Only the newly added tail is cleared. Floats already present keep their values, and
    // shrinking clears nothing.
    size_t old = floats.size();
    floats.resize_uninitialized(count);
    for (size_t i = old; i < count; ++i)
        floats[i] = 0.0f;
}

// Owns its two GL names until DeleteTransformFeedbackPrograms. The last field depends on the
// storage kind: a uniform location for the array and the texture, but a block index for the
// uniform buffer, whose Bind ignores it.
struct ProgramEntry
{
    uint32_t program;
    uint32_t vertexShader;
    int32_t bonesLocation;
};

// One queued draw. The stream source is copied, but the buffers, the pose and the program entry
// are plain pointers, so they have to stay valid until the queue is flushed. The pose removes its
// own jobs when it is destroyed; the buffers get no such help here.
struct SkinJob
{
    VertexStreamSource source;
    const ProgramEntry* program;
    VertexBufferGLES* destination;
    TransformFeedbackSkinPoseBuffer* pose;
    VertexBuffer* skinData;
    int vertexCount;
    int bonesPerVertex;
    uint32_t channelMask;
};

// Jobs hold pointers to the values of this map. That works because a std::map never moves its
// elements on insertion; a container that relocates them would leave queued jobs dangling.
typedef std::map<uint64_t, ProgramEntry, std::less<uint64_t>,
                 stl_allocator<std::pair<const uint64_t, ProgramEntry>, kMemGfxDevice, 16>>
    ProgramMap;
// Keyed by GL program name, so jobs that share a program run one after another and switch programs
// less. Jobs with equal keys keep the order they were queued in, but the order across programs is
// not the order of the requests.
typedef std::multimap<uint32_t, SkinJob, std::less<uint32_t>,
                      stl_allocator<std::pair<const uint32_t, SkinJob>, kMemGfxDevice, 16>>
    JobQueue;

ProgramMap& Programs()
{
    static ProgramMap s_Programs;
    return s_Programs;
}

JobQueue& Jobs()
{
    static JobQueue s_Jobs;
    return s_Jobs;
}

// The flag is separate from the name so that a failed attempt is remembered too and is not
// repeated for each program.
struct SharedFragmentShader
{
    uint32_t name = 0;
    bool attempted = false;
};

SharedFragmentShader& FragmentShader()
{
    static SharedFragmentShader s_Shader;
    return s_Shader;
}

const char kFragmentSource[] =
    "#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, "
    "1.0); }\n";

// Returns false after logging the compiler's message and leaves the shader object alive, so
// deleting it is up to the caller.
bool CompileShader(uint32_t shader, const char* source, int length, const char* failureFormat)
{
    GLint sourceLength = length;
    gGles.glShaderSource(shader, 1, &source, &sourceLength);
    gGles.glCompileShader(shader);
    GLint status = 0;
    gGles.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    // Zero-filled so that it is a valid empty string even if the driver writes no log.
    char log[kLogSize] = {};
    gGles.glGetShaderInfoLog(shader, kLogSize, nullptr, log);
    PrintConsole(failureFormat, log);
    return false;
}

// OpenGL ES needs a fragment shader to link a program, even though nothing is rasterized here, so
// one trivial shader is shared by all skinning programs. If it fails to compile, its name is still
// returned and the programs that use it then fail at the link step.
uint32_t EnsureFragmentShader()
{
    SharedFragmentShader& shared = FragmentShader();
    if (shared.attempted)
        return shared.name;
    shared.attempted = true;
    shared.name = gGles.glCreateShader(GL_FRAGMENT_SHADER);
    CompileShader(shared.name, kFragmentSource, int(sizeof(kFragmentSource) - 1),
                  "ERROR: Unable to compile Transform Feedback fragment shader!\n Error log:\n%s");
    return shared.name;
}

// Null when the program does not compile or link: nothing is stored, so a
// later call tries again.
const ProgramEntry* BuildProgram(uint64_t key, uint32_t capacity, uint32_t methodKind, int bonesPerVertex,
                                 uint32_t channelMask)
{
    uint32_t fragmentShader = EnsureFragmentShader();
    uint32_t program = gGles.glCreateProgram();
    uint32_t vertexShader = gGles.glCreateShader(GL_VERTEX_SHADER);
    std::string source = GenerateTransformFeedbackVertexShader(capacity, methodKind, bonesPerVertex, channelMask);
    if (!CompileShader(vertexShader, source.c_str(), int(source.size()),
                       "ERROR: Unable to compile Transform Feedback vertex shader!\n Error log:\n%s"))
    {
        gGles.glDeleteShader(vertexShader);
        gGles.glDeleteProgram(program);
        return nullptr;
    }
    gGles.glAttachShader(program, vertexShader);
    gGles.glAttachShader(program, fragmentShader);

    // The capture is interleaved in exactly this order. With all three channels a vertex takes 12
    // + 12 + 16 = 40 bytes, with the normal at 12 and the tangent at 24, the same offsets
    // MakeSkinningDeclaration uses for the source stream.
    const char* varyings[3];
    int varyingCount = 0;
    if (channelMask & kPositionBit)
        varyings[varyingCount++] = "out_pos";
    if (channelMask & kNormalBit)
        varyings[varyingCount++] = "out_normal";
    if (channelMask & kTangentBit)
        varyings[varyingCount++] = "out_tangent";
    // The list of captured outputs takes effect only at link time, so it has to be set before
    // glLinkProgram.
    gGles.transformFeedbackVaryings(program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
    gGles.glLinkProgram(program);
    GLint status = 0;
    gGles.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != 1)
    {
        char log[kLogSize] = {};
        gGles.glGetProgramInfoLog(program, kLogSize, nullptr, log);
        PrintConsole("ERROR: Unable to link Transform Feedback shader! Error: \n%s", log);
        gGles.glDeleteShader(vertexShader);
        gGles.glDeleteProgram(program);
        return nullptr;
    }

    int32_t location;
    if (methodKind == kTFMethodUniformBuffer)
    {
        // Block binding 0 is the indexed point where UniformBufferTFMethod::Bind puts the bone
        // buffer.
        GLuint index = gGles.getUniformBlockIndex(program, "MtxBlock");
        gGles.uniformBlockBinding(program, index, 0);
        location = int32_t(index);
    }
    else if (methodKind == kTFMethodTexture)
    {
        location = gGles.glGetUniformLocation(program, "bones");
        // glUniform1i writes to the current program, so this one has to be made current first. The
        // sampler reads unit 0, the unit that TextureTFMethod::Bind selects.
        UseGlesProgram(program);
        gGles.glUniform1i(location, 0);
    }
    else
    {
        location = gGles.glGetUniformLocation(program, "bones");
    }
    ProgramEntry entry = {program, vertexShader, location};
    return &Programs().insert(std::make_pair(key, entry)).first->second;
}

// The source stream's layout, then the skin data stream's (by bones per
// vertex).
VertexDeclarationGLES MakeSkinningDeclaration(int bonesPerVertex, uint32_t channelMask)
{
    VertexChannelLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    if (channelMask & kNormalBit)
        layout.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
    // The tangent follows the normal when there is one, at 12 + 12 = 24, and otherwise comes right
    // after the position at 12.
    if (channelMask & kTangentBit)
        layout.channels[kShaderChannelTangent] = {0, uint8_t((channelMask & kNormalBit) ? 24 : 12), kChannelFormatFloat,
                                                  4};
    // Weights come before indices in the skin data. Two bones give 8 bytes of weights, then
    // indices at 8; four bones give 16 bytes of weights, then indices at 16. A single bone has an
    // index and no weight.
    if (bonesPerVertex == 2)
    {
        layout.channels[kBoneIndexChannel] = {1, 8, kChannelFormatUInt32, 2};
        layout.channels[kBoneWeightChannel] = {1, 0, kChannelFormatFloat, 2};
    }
    else if (bonesPerVertex == 4)
    {
        layout.channels[kBoneIndexChannel] = {1, 16, kChannelFormatUInt32, 4};
        layout.channels[kBoneWeightChannel] = {1, 0, kChannelFormatFloat, 4};
    }
    else
    {
        layout.channels[kBoneIndexChannel] = {1, 0, kChannelFormatUInt32, 1};
    }
    return VertexDeclarationGLES(layout);
}

// Expects rasterizer discard to be on already; the flush loop sets it once around all jobs.
void RunJob(GfxDevice& device, const SkinJob& job)
{
    VertexBufferGLES* destination = job.destination;
    destination->EnsureDataBuffer(destination->m_Size);
    DataBufferGLES* captured = destination->GetDataBuffer();
    gGles.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, captured->GetName());

    // The program has to be current before the method binds, because the uniform array method
    // writes its bones into the current program.
    UseGlesProgram(job.program->program);
    TFMethod* method = job.pose->GetMethod();
    method->Bind(job.program->bonesLocation);

    ChannelAssigns assigns;
    assigns.Reset();
    assigns.Bind(kShaderChannelVertex, 0);
    if (job.channelMask & kNormalBit)
        assigns.Bind(kShaderChannelNormal, 2);
    if (job.channelMask & kTangentBit)
        assigns.Bind(kShaderChannelTangent, 4);
    assigns.Bind(kBoneIndexChannel, 5);
    // The shader for a single bone declares no weight input, so there is nothing to assign.
    if (job.bonesPerVertex >= 2)
        assigns.Bind(kBoneWeightChannel, 6);

    VertexDeclarationGLES declaration = MakeSkinningDeclaration(job.bonesPerVertex, job.channelMask);
    VertexStreamSource streams[2];
    // The order matches the stream numbers in the declaration: 0 for the source vertices, 1 for
    // the skin data.
    streams[0] = job.source;
    streams[1].buffer = job.skinData;
    streams[1].stride = uint32_t(SkinStrideForBonesPerVertex(job.bonesPerVertex));
    SetupVertexAttributesGLES(device, assigns, &declaration, streams, 2, 0);

    // Points make the capture one to one: each source vertex is written once and in order, so an
    // index buffer made for the source mesh also fits the result.
    gGles.beginTransformFeedback(GL_POINTS);
    gGles.glDrawArrays(GL_POINTS, 0, job.vertexCount);
    gGles.endTransformFeedback();

    method->AfterDraw();
    captured->MarkUpdated();
}
}  // namespace

// Uniform array.
UniformTFMethod::UniformTFMethod() : TFMethod(kTFMethodUniformArray), m_Floats(kMemGfxDevice) {}

float* UniformTFMethod::GetWriteBuffer(int floatCount)
{
    // The size is kept exact, not merely large enough, because Bind works out how many vectors to
    // send from it.
    if (m_Floats.size() != size_t(floatCount))
        ResizeZeroed(m_Floats, size_t(floatCount));
    return m_Floats.data();
}

// Uniform values belong to the program, and poses with the same key share a program, so the bones
// are sent again for each job. For 80 bones that is 960 floats, or 240 vectors.
void UniformTFMethod::Bind(int location)
{
    gGles.glUniform4fv(location, GLsizei(m_Floats.size() / 4), m_Floats.data());
}

bool UniformTFMethod::CanHandle(uint32_t boneCapacity) const
{
    return UniformArrayCanHandle(boneCapacity);
}

// Uniform buffer: a fresh pooled buffer per update, so an upload never waits
// for a skinning draw that still reads the previous one.
UniformBufferTFMethod::~UniformBufferTFMethod()
{
    if (m_Buffer != nullptr)
        GetDataBufferPoolGLES().Release(m_Buffer);
}

// The returned pointer is mapped memory, valid only until Upload unmaps it. Each call hands the
// previous buffer back to the pool. The size is in bytes: 8 bones are 96 floats, so 384 bytes.
float* UniformBufferTFMethod::GetWriteBuffer(int floatCount)
{
    DataBufferPoolGLES& pool = GetDataBufferPoolGLES();
    if (m_Buffer != nullptr)
        pool.Release(m_Buffer);
    int size = floatCount * 4;
    m_Buffer = pool.Acquire(size, kDataBufferDynamicUniform);
    return static_cast<float*>(m_Buffer->Map(0, size, kPoseMapAccess));
}

void UniformBufferTFMethod::Upload()
{
    if (m_Buffer != nullptr)
        m_Buffer->Unmap();
}

void UniformBufferTFMethod::Bind(int)
{
    gGles.bindBufferBase(GL_UNIFORM_BUFFER, 0, m_Buffer != nullptr ? m_Buffer->GetName() : 0);
}

void UniformBufferTFMethod::AfterDraw()
{
    if (m_Buffer != nullptr)
        m_Buffer->MarkUsed();
}

bool UniformBufferTFMethod::CanHandle(uint32_t boneCapacity) const
{
    return UniformBufferCanHandle(boneCapacity);
}

// Texture: three textures in turn, so an upload never writes the texture the
// previous skinning draw read.
TextureTFMethod::TextureTFMethod() : TFMethod(kTFMethodTexture), m_Floats(kMemGfxDevice)
{
    // Only the names are made here; storage comes with the first Upload. Both constructor and
    // destructor call GL and need a current context.
    gGles.glGenTextures(kTextureCount, m_Textures);
}

TextureTFMethod::~TextureTFMethod()
{
    gGles.glDeleteTextures(kTextureCount, m_Textures);
}

float* TextureTFMethod::GetWriteBuffer(int floatCount)
{
    // One row per bone: 960 floats make 80 rows of three RGBA texels.
    m_Rows = floatCount / kFloatsPerBone;
    // The array only grows. Floats left over from a larger capacity do no harm, as Upload reads
    // just m_Rows rows.
    if (m_Floats.size() < size_t(floatCount))
        ResizeZeroed(m_Floats, size_t(floatCount));
    return m_Floats.data();
}

void TextureTFMethod::Upload()
{
    gGles.glBindTexture(GL_TEXTURE_2D, m_Textures[m_Current]);
    ForgetTextureBoundOnActiveUnit();
    // The shader finds bone i at row (i + 0.5) / capacity, so the texture must
    // be exactly as tall as the capacity: a taller one left from a larger
    // capacity would put every lookup on the wrong row.
    if (m_Heights[m_Current] == m_Rows)
    {
        gGles.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, m_Rows, GL_RGBA, GL_FLOAT, m_Floats.data());
    }
    else
    {
        // Nearest filtering is required, not a preference: 32-bit float textures are not
        // filterable in core OpenGL ES 3.0, and the default minification filter expects mipmaps.
        // Either would leave the texture incomplete and the bones unreadable.
        gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gGles.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 3, m_Rows, 0, GL_RGBA, GL_FLOAT, m_Floats.data());
    }
    // The height is tracked per texture, so after a capacity change each of them gets new storage
    // at its own next upload.
    m_Heights[m_Current] = m_Rows;
}

void TextureTFMethod::Bind(int)
{
    TextureUnitsGLES& units = GetDeviceTextureUnitsGLES();
    // The sampler is fixed to unit 0. The cached unit is updated along with the GL call, since
    // later code relies on it to know which unit is active.
    if (units.activeUnit != 0)
    {
        gGles.glActiveTexture(GL_TEXTURE0);
        units.activeUnit = 0;
    }
    gGles.glBindTexture(GL_TEXTURE_2D, m_Textures[m_Current]);
    ForgetTextureBoundOnActiveUnit();
}

void TextureTFMethod::AfterDraw()
{
    gGles.glBindTexture(GL_TEXTURE_2D, 0);
    ForgetTextureBoundOnActiveUnit();
    m_Current = (m_Current + 1) % kTextureCount;
}

bool TextureTFMethod::CanHandle(uint32_t boneCapacity) const
{
    return TextureCanHandle(boneCapacity);
}

// Pose buffer.
TransformFeedbackSkinPoseBuffer::~TransformFeedbackSkinPoseBuffer()
{
    // Queued jobs must not outlive the bones they read.
    JobQueue& jobs = Jobs();
    // Erasing returns the next iterator, so the walk goes on safely past removed jobs.
    for (JobQueue::iterator it = jobs.begin(); it != jobs.end();)
        it = it->second.pose == this ? jobs.erase(it) : std::next(it);
    if (m_Method != nullptr)
        VANTU_DELETE(m_Method, kMemGfxDevice);
}

// Negative counts, or a missing array with a positive count, leave the pose as it was. A count of
// zero is accepted and still creates a method, which is what makes the pose usable for skinning.
void TransformFeedbackSkinPoseBuffer::Update(const float* boneMatrices, int count)
{
    if (count < 0 || (count > 0 && boneMatrices == nullptr))
        return;
    // Rounds up to a multiple of eight: 1 gives 8, 13 gives 16, 16 stays 16. The capacity is
    // compiled into the shader and is part of the program key, so without the rounding each
    // different bone count would need its own program.
    uint32_t capacity = (uint32_t(count) + 7u) & ~7u;
    // A method is replaced only when it cannot hold the new capacity. A pose that shrinks keeps
    // its current kind, even if an earlier choice in the list below would fit again.
    if (capacity != m_BoneCapacity && m_Method != nullptr && !m_Method->CanHandle(capacity))
    {
        VANTU_DELETE(m_Method, kMemGfxDevice);
        m_Method = nullptr;
    }
    m_BoneCapacity = capacity;
    if (m_Method == nullptr)
    {
        // The order is the preference. With 1024 uniform components and 16384-byte blocks, 80
        // bones use the array, 88 the uniform buffer and 344 the texture.
        if (UniformArrayCanHandle(capacity))
            m_Method = VANTU_NEW(UniformTFMethod, kMemGfxDevice);
        else if (UniformBufferCanHandle(capacity))
            m_Method = VANTU_NEW(UniformBufferTFMethod, kMemGfxDevice);
        else
            m_Method = VANTU_NEW(TextureTFMethod, kMemGfxDevice);
    }
    float* out = m_Method->GetWriteBuffer(int(capacity) * kFloatsPerBone);
    // Only the given bones are written. The slots between the count and the capacity are padding,
    // so the skin data must not index them.
    if (out != nullptr)
    {
        // The first three rows of each column-major matrix, row by row.
        for (int bone = 0; bone < count; ++bone)
        {
            // Row 0 becomes m[0], m[4], m[8], m[12], which puts the x translation in the fourth
            // float. The matrix's last row is dropped, and the shader puts 0, 0, 0, 1 in its
            // place.
            const float* m = boneMatrices + bone * 16;
            float* row = out + bone * kFloatsPerBone;
            for (int r = 0; r < 3; ++r)
            {
                row[r * 4 + 0] = m[r];
                row[r * 4 + 1] = m[4 + r];
                row[r * 4 + 2] = m[8 + r];
                row[r * 4 + 3] = m[12 + r];
            }
        }
    }
    m_Method->Upload();
}

uint64_t TransformFeedbackProgramKey(uint32_t boneCapacity, uint32_t methodKind, int bonesPerVertex,
                                     uint32_t channelMask)
{
    // The mask starts at bit 0, the bones per vertex at 16, the method kind at 19 and the capacity
    // at 25. The parts are added, so each has to stay inside its field or two variants could share
    // a key: four bones reach bit 18, while eight would land on bit 19, the lowest bit of the
    // kind.
    return (uint64_t(uint32_t(bonesPerVertex)) << 16) + uint64_t(channelMask) + (uint64_t(boneCapacity) << 25) +
           (uint64_t(methodKind) << 19);
}

// The text depends on nothing but the arguments, and these are the same four values that form the
// program key. Anything new that changes the shader has to go into the key as well, or the cache
// would return the wrong program.
std::string GenerateTransformFeedbackVertexShader(uint32_t boneCapacity, uint32_t methodKind, int bonesPerVertex,
                                                  uint32_t channelMask)
{
    bool normal = (channelMask & kNormalBit) != 0;
    bool tangent = (channelMask & kTangentBit) != 0;
    std::string s;
    s += "#version 300 es\n\nconst int max_bone_count = ";
    s += std::to_string(boneCapacity);
    s += ";\nconst highp float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst highp float half_texel = "
         "0.5 * max_bone_count_inv; \nlayout(location=0) in vec3 in_vertex;\n";
    if (normal)
        s += "layout(location=2) in vec3 in_normal;\n";
    if (tangent)
        s += "layout(location=3) in vec4 in_tangent;\n";
    if (bonesPerVertex == 2)
        s += "layout(location=4) in ivec2 in_boneIndices;\nlayout(location=5) in vec2  in_boneWeights;\n";
    else if (bonesPerVertex == 4)
        s += "layout(location=4) in ivec4 in_boneIndices;\nlayout(location=5) in vec4  in_boneWeights;\n";
    else
        s += "layout(location=4) in int in_boneIndices;\n";
    // Declared whatever the mask says, because gl_Position is computed from it.
    s += "out vec3 out_pos;\n";
    if (normal)
        s += "out vec3 out_normal;\n";
    if (tangent)
        s += "out vec4 out_tangent;\n";
    s += "\n";
    if (methodKind == kTFMethodUniformBuffer)
        s += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n";
    else if (methodKind == kTFMethodTexture)
        // A vertex shader's samplers default to low precision, and drivers
        // that honour it return the bones as half floats: the skinned
        // vertices would be off by a part in two thousand.
        s += "uniform highp sampler2D bones;\n";
    else
        s += "uniform vec4 bones[max_bone_count*3];\n";
    // Loads the three stored rows as the columns of a mat4, a transposed bone matrix. In the
    // texture, 0.166, 0.5 and 0.833 are the centres of the three texels across, and half_texel
    // moves down to the row's centre: bone 3 of 8 is read at 3/8 + 1/16 = 0.4375.
    s += "#define GET_MATRIX(idx) ";
    if (methodKind == kTFMethodUniformBuffer)
        s += "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    else if (methodKind == kTFMethodTexture)
        s += "mat4(textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    else
        s += "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    s += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        // The first weight is applied untested, and later bones are fetched only when their weight
        // is above zero. Nothing normalizes the weights, so they have to add up to 1: with
        // identity bones, 0.5 and 0.25 would shrink the position to 0.75 of its size.
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n"
             "\tif(in_boneWeights[1] > 0.0)\n"
             "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bonesPerVertex == 4)
            s += "\tif(in_boneWeights[2] > 0.0)\n"
                 "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n "
                 "\tif(in_boneWeights[3] > 0.0)\n"
                 "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
    }
    else
    {
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    }
    // The vector stands on the left because the matrix is transposed; each output component is
    // then the dot product with one stored row.
    s += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 keeps the translation out of directions. It also stays 0 through the product, so
    // normalizing the vec4 gives the length of xyz alone.
    if (normal)
        s += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
    if (tangent)
        s += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, "
             "in_tangent.w);\n";
    s += "}\n";
    return s;
}

// The cast is unchecked: the pose has to be a TransformFeedbackSkinPoseBuffer. A null pose is
// ignored.
void UpdateTransformFeedbackSkinPose(GPUSkinPoseBuffer* pose, const float* boneMatrices, int count)
{
    if (pose != nullptr)
        static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->Update(boneMatrices, count);
}

// Queuing and flushing are independent. A request that cannot be queued, for example one with no
// vertices or a null pose, still runs the waiting jobs when flush is set. Callers with several
// meshes can thus queue them all and flush with the last.
void SkinOnGPUTransformFeedback(GfxDevice& device, const VertexStreamSource& source, VertexBuffer* skinData,
                                GPUSkinPoseBuffer* pose, VertexBuffer* destination, int vertexCount, int bonesPerVertex,
                                uint32_t channelMask, bool flush)
{
    TransformFeedbackSkinPoseBuffer* poseBuffer = static_cast<TransformFeedbackSkinPoseBuffer*>(pose);
    // A pose never updated has no method to hand its bones over.
    if (poseBuffer != nullptr && poseBuffer->GetMethod() != nullptr && destination != nullptr && vertexCount > 0)
    {
        uint32_t capacity = uint32_t(poseBuffer->GetBoneCapacity());
        uint32_t kind = poseBuffer->GetMethod()->GetKind();
        uint64_t key = TransformFeedbackProgramKey(capacity, kind, bonesPerVertex, channelMask);
        ProgramMap::iterator found = Programs().find(key);
        const ProgramEntry* entry =
            found != Programs().end() ? &found->second : BuildProgram(key, capacity, kind, bonesPerVertex, channelMask);
        // A program that failed to build skins nothing: its job would draw
        // with no program at all.
        if (entry != nullptr)
        {
            SkinJob job = {source,         entry,      static_cast<VertexBufferGLES*>(destination),
                           poseBuffer,     skinData,   vertexCount,
                           bonesPerVertex, channelMask};
            Jobs().insert(std::make_pair(entry->program, job));
        }
    }
    if (!flush)
        return;

    JobQueue& jobs = Jobs();
    if (jobs.empty())
        return;
    // With discard on, the points end after the vertex stage and no framebuffer is touched. It has
    // to be turned off again below, or all later drawing would vanish.
    gGles.glEnable(GL_RASTERIZER_DISCARD);
    for (const JobQueue::value_type& job : jobs)
        RunJob(device, job.second);
    jobs.clear();
    gGles.glDisable(GL_RASTERIZER_DISCARD);
    // Detaches what the jobs bound. The captured buffers will be read as vertex data next, and GL
    // does not allow a buffer to be a feedback target and a vertex source at once.
    gGles.bindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
    gGles.bindVertexArray(0);
    gGles.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    gGles.bindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    // The indexed binds above also moved the general bind points; the call
    // filter must see them at 0 too, or it would skip a later real bind.
    gGles.glBindBuffer(GL_UNIFORM_BUFFER, 0);
    gGles.glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
}

size_t GetQueuedTransformFeedbackJobCount()
{
    return Jobs().size();
}

void DeleteTransformFeedbackPrograms()
{
    // The jobs go first, as they point into the program map that is emptied below.
    Jobs().clear();
    for (const ProgramMap::value_type& entry : Programs())
    {
        gGles.glDeleteProgram(entry.second.program);
        gGles.glDeleteShader(entry.second.vertexShader);
    }
    Programs().clear();
    SharedFragmentShader& fragment = FragmentShader();
    if (fragment.name != 0)
        gGles.glDeleteShader(fragment.name);
    // Also clears the attempted flag, so the next program build compiles a new fragment shader.
    fragment = SharedFragmentShader();
}
