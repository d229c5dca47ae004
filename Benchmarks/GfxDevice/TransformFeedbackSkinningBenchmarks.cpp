// Skinning a mesh on the GPU once a frame: 20,000 vertices (position,
// normal, tangent) with four bone influences each over 64 bones, captured by
// transform feedback. The engine's pose update and skinning call against the
// same work written by hand in OpenGL ES 3.0: a pose uploaded as a uniform
// array, one program, one vertex array, one captured draw. Both sides wait for
// the GPU each frame and read back the same vertices before timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/Tests/SkinningTestRandom.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Skins one generated mesh through the engine's device and through hand-written GL, and times one
// of the two. MeasureSkinning sets the order: build the mesh, fetch both sides, compare their
// captured vertices, and only then run the timed loop with a glFinish per frame. Each side is set
// up once and kept in a static, so its buffers outlive the mesh they were filled from; the fixed
// random seed gives later meshes the same contents. Both sides work in one GL context, which is
// why the device's state is invalidated around the raw calls.
const int kSkinVertices = 20000;
const int kSkinBones = 64;
const int kFloatsPerVertex = 10;  // position, normal, tangent
const uint32_t kSkinChannels = (1u << 0) | (1u << 1) | (1u << 7);

// The mesh, its four-bone skin (four weights, then four indices) and a pose.
struct SkinMesh
{
    std::vector<float> vertices;
    // 32 bytes a vertex: four float weights at offset 0, four 32-bit indices at offset 16. The
    // peer's attribute pointers rely on this layout.
    std::vector<uint8_t> skin;
    std::vector<float> bones;  // column-major 4x4 matrices

    SkinMesh()
    {
        // The seed must stay fixed: the vertex buffers come from the first mesh, while every run
        // builds a new one and takes its bones from there.
        SkinningTestRandom random = {5};
        for (int v = 0; v < kSkinVertices; ++v)
        {
            // The first three values, the position, get the wider spread. Normals and tangents are
            // left at arbitrary length, as the peer's shader normalizes its results.
            for (int i = 0; i < 9; ++i)
                vertices.push_back(random.Next() * (i < 3 ? 4.0f : 1.0f));
            vertices.push_back(v % 2 == 0 ? 1.0f : -1.0f);
            float weights[4];
            int32_t indices[4];
            float total = 0.0f;
            for (int i = 0; i < 4; ++i)
            {
                weights[i] = random.Next() + 1.5f;
                total += weights[i];
                // The four influences are 13 apart modulo 64, so they are always distinct bones:
                // vertex 10 gets 6, 19, 32 and 45.
                indices[i] = (v * 7 + i * 13) % kSkinBones;
            }
            // Weights that sum to 1 keep the blend of affine matrices affine, with a bottom row of
            // 0, 0, 0, 1.
            for (float& w : weights)
                w /= total;
            const uint8_t* w = reinterpret_cast<const uint8_t*>(weights);
            const uint8_t* n = reinterpret_cast<const uint8_t*>(indices);
            skin.insert(skin.end(), w, w + sizeof(weights));
            skin.insert(skin.end(), n, n + sizeof(indices));
        }
        bones.assign((size_t)kSkinBones * 16, 0.0f);
        for (int b = 0; b < kSkinBones; ++b)
        {
            float* m = &bones[(size_t)b * 16];
            // A disturbed identity in the upper 3x3. Elements 3, 7 and 11 keep the zero from
            // assign, so with m[15] at 1 the bottom row is constant and the peer can leave it out
            // of its upload.
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 3; ++row)
                    m[column * 4 + row] = (row == column ? 1.0f : 0.0f) + 0.3f * random.Next();
            for (int row = 0; row < 3; ++row)
                m[12 + row] = 2.0f * random.Next();
            m[15] = 1.0f;
        }
    }
};

// ---- the engine's side ----

struct EngineSkinning
{
    GfxDeviceGLES30* device = nullptr;
    VertexBuffer* source = nullptr;
    VertexBuffer* skin = nullptr;
    VertexBuffer* destination = nullptr;
    GPUSkinPoseBuffer* pose = nullptr;
    VertexStreamSource stream;

    void Skin(const SkinMesh& mesh)
    {
        // The pose is uploaded on each call although it never changes, which matches the uniform
        // upload in the peer's Skin.
        device->UpdateSkinPoseBuffer(pose, mesh.bones.data(), kSkinBones);
        device->SkinOnGPU(&stream, skin, pose, destination, kSkinVertices, 4, kSkinChannels, 1u);
    }
};

// Only the first successful call reads the mesh; later calls return the same engine with its
// buffers as they are. Callers must expect null, for instance when there is no context.
EngineSkinning* MakeEngineSkinning(const SkinMesh& mesh)
{
    static EngineSkinning* s_Engine = nullptr;
    if (s_Engine != nullptr || !MakeGlesContext())
        return s_Engine;
    GfxDeviceGLES30* device = CreateGfxDeviceGLES30();
    if (device == nullptr)
        return nullptr;
    device->BeginFrame();
    EngineSkinning* engine = new EngineSkinning();
    engine->device = device;
    auto make = [device](int usage, const void* data, size_t size)
    {
        VertexBuffer* buffer = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(buffer, usage, 0, size, data, 0);
        return buffer;
    };
    engine->source = make(0, mesh.vertices.data(), mesh.vertices.size() * 4);
    engine->skin = make(0, mesh.skin.data(), mesh.skin.size());
    // The destination has the source's layout and size, 200,000 floats, so that the results can be
    // compared float by float.
    std::vector<float> cleared(mesh.vertices.size(), 0.0f);
    engine->destination = make(3, cleared.data(), cleared.size() * 4);
    engine->pose = device->CreateGPUSkinPoseBuffer();
    if (engine->pose == nullptr)
        return nullptr;
    engine->stream.buffer = engine->source;
    engine->stream.stride = kFloatsPerVertex * 4;
    s_Engine = engine;
    return engine;
}

// Returns an empty vector when the buffer cannot be mapped, which the caller notices by the size.
// The copy-read target is used because binding to it leaves the vertex array and the array buffer
// binding alone.
std::vector<float> ReadBuffer(GLuint name, size_t floats)
{
    std::vector<float> out(floats);
    glBindBuffer(GL_COPY_READ_BUFFER, name);
    const void* mapped = glMapBufferRange(GL_COPY_READ_BUFFER, 0, GLsizeiptr(floats * 4), GL_MAP_READ_BIT);
    if (mapped != nullptr)
        std::memcpy(out.data(), mapped, floats * 4);
    else
        out.clear();
    glUnmapBuffer(GL_COPY_READ_BUFFER);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return out;
}

// ---- the hand-written side ----

const char kPeerVertexShader[] =
    "#version 300 es\n"
    "layout(location=0) in vec3 in_vertex;\n"
    "layout(location=1) in vec3 in_normal;\n"
    "layout(location=2) in vec4 in_tangent;\n"
    "layout(location=3) in ivec4 in_bones;\n"
    "layout(location=4) in vec4 in_weights;\n"
    "uniform vec4 bones[192];\n"
    "out vec3 out_pos;\n"
    "out vec3 out_normal;\n"
    "out vec4 out_tangent;\n"
    "mat4 Bone(int i) { return mat4(bones[i * 3], bones[i * 3 + 1], bones[i * 3 + 2], vec4(0.0, 0.0, 0.0, 1.0)); }\n"
    "void main() {\n"
    "  mat4 m = Bone(in_bones.x) * in_weights.x + Bone(in_bones.y) * in_weights.y +\n"
    "           Bone(in_bones.z) * in_weights.z + Bone(in_bones.w) * in_weights.w;\n"
    "  out_pos = (vec4(in_vertex, 1.0) * m).xyz;\n"
    "  gl_Position = vec4(out_pos, 1.0);\n"
    "  out_normal = normalize((vec4(in_normal, 0.0) * m).xyz);\n"
    "  out_tangent = vec4(normalize((vec4(in_tangent.xyz, 0.0) * m).xyz), in_tangent.w);\n"
    "}\n";

// Rasterization is discarded, so this never shades a pixel, but an OpenGL ES program does not link
// without a fragment shader.
const char kPeerFragmentShader[] =
    "#version 300 es\nprecision lowp float;\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n";

struct PeerSkinning
{
    GLuint program = 0;
    GLint bonesLocation = -1;
    GLuint vertexArray = 0;
    GLuint buffers[3] = {};  // source, skin, captured
    // 64 bones of 12 floats fill the shader's 192 vec4 uniforms exactly. The storage is reused
    // from frame to frame.
    std::vector<float> rows = std::vector<float>((size_t)kSkinBones * 12);

    void Skin(const SkinMesh& mesh)
    {
        // Three rows of each bone's matrix, as the shader reads them.
        for (int b = 0; b < kSkinBones; ++b)
        {
            const float* m = &mesh.bones[(size_t)b * 16];
            float* row = &rows[(size_t)b * 12];
            // Turns column-major storage into rows: row 1 gathers m[1], m[5], m[9] and m[13], the
            // last being the y translation. The shader makes these rows the columns of its mat4
            // and puts the vector on the left, so each output component is the dot product with
            // one row.
            for (int r = 0; r < 3; ++r)
            {
                row[r * 4 + 0] = m[r];
                row[r * 4 + 1] = m[4 + r];
                row[r * 4 + 2] = m[8 + r];
                row[r * 4 + 3] = m[12 + r];
            }
        }
        glEnable(GL_RASTERIZER_DISCARD);
        glUseProgram(program);
        glUniform4fv(bonesLocation, kSkinBones * 3, rows.data());
        glBindVertexArray(vertexArray);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[2]);
        // The mode has to match the draw's. With points each vertex is captured once and in order,
        // so output vertex i belongs to source vertex i.
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(GL_POINTS, 0, kSkinVertices);
        glEndTransformFeedback();
        // Releases the captured buffer from the feedback binding before other code clears or reads
        // it.
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
        glBindVertexArray(0);
        glDisable(GL_RASTERIZER_DISCARD);
    }
};

// Returns 0 on a compile error, which no valid shader object has as its name.
GLuint CompilePeerShader(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE ? shader : 0;
}

PeerSkinning* MakePeerSkinning(const SkinMesh& mesh)
{
    static PeerSkinning* s_Peer = nullptr;
    if (s_Peer != nullptr || !MakeGlesContext())
        return s_Peer;
    GLuint vertexShader = CompilePeerShader(GL_VERTEX_SHADER, kPeerVertexShader);
    GLuint fragmentShader = CompilePeerShader(GL_FRAGMENT_SHADER, kPeerFragmentShader);
    if (vertexShader == 0 || fragmentShader == 0)
        return nullptr;
    PeerSkinning* peer = new PeerSkinning();
    peer->program = glCreateProgram();
    glAttachShader(peer->program, vertexShader);
    glAttachShader(peer->program, fragmentShader);
    const char* varyings[3] = {"out_pos", "out_normal", "out_tangent"};
    // Must come before the link, which is when the list takes effect. Interleaved in this order
    // the outputs take 3 + 3 + 4 = 10 floats, the same layout as a source vertex.
    glTransformFeedbackVaryings(peer->program, 3, varyings, GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(peer->program);
    GLint linked = 0;
    glGetProgramiv(peer->program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
        return nullptr;
    peer->bonesLocation = glGetUniformLocation(peer->program, "bones");

    glGenBuffers(3, peer->buffers);
    glBindBuffer(GL_ARRAY_BUFFER, peer->buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * 4), mesh.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, peer->buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.skin.size()), mesh.skin.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, peer->buffers[2]);
    // Only reserves storage; ClearBuffer fills it before the first capture.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * 4), nullptr, GL_DYNAMIC_COPY);

    glGenVertexArrays(1, &peer->vertexArray);
    glBindVertexArray(peer->vertexArray);
    const GLsizei stride = kFloatsPerVertex * 4;
    // The vertex array records, for each attribute, the buffer bound at the moment of the pointer
    // call. The source must therefore be bound for attributes 0 to 2 and the skin for 3 and 4.
    glBindBuffer(GL_ARRAY_BUFFER, peer->buffers[0]);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (const void*)0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (const void*)12);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, (const void*)24);
    glBindBuffer(GL_ARRAY_BUFFER, peer->buffers[1]);
    glEnableVertexAttribArray(3);
    // The integer variant is needed for the shader's ivec4; glVertexAttribPointer would convert
    // the indices to floats.
    glVertexAttribIPointer(3, 4, GL_INT, 32, (const void*)16);
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, 32, (const void*)0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    s_Peer = peer;
    return peer;
}

// The buffer must already have room for this many floats, since glBufferSubData cannot enlarge it.
void ClearBuffer(GLuint name, size_t floats)
{
    const std::vector<float> zeros(floats, 0.0f);
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(floats * 4), zeros.data());
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

// Both sides skin the mesh once and must give the same vertices (to the
// rounding of two compiled shaders) before either is timed. The captured
// buffers are cleared first: the same pair's earlier runs left the right
// vertices in them.
bool CheckSameSkinning(benchmark::State& state, EngineSkinning* engine, PeerSkinning* peer, const SkinMesh& mesh)
{
    if (engine == nullptr || peer == nullptr)
    {
        state.SkipWithError("no OpenGL ES context or no transform feedback");
        return false;
    }
    const GLuint ourBuffer = static_cast<VertexBufferGLES*>(engine->destination)->GetDataBuffer()->GetName();
    ClearBuffer(ourBuffer, mesh.vertices.size());
    ClearBuffer(peer->buffers[2], mesh.vertices.size());
    // The raw clears, and any peer frames timed in an earlier run, changed GL state without the
    // device's knowledge.
    engine->device->InvalidateState();
    engine->Skin(mesh);
    glFinish();
    std::vector<float> ours = ReadBuffer(ourBuffer, mesh.vertices.size());
    peer->Skin(mesh);
    glFinish();
    std::vector<float> theirs = ReadBuffer(peer->buffers[2], mesh.vertices.size());
    // The peer has just changed the program, the vertex array and buffer bindings, so the device
    // must not rely on what it remembers when its own side is timed next.
    engine->device->InvalidateState();
    if (ours.size() != mesh.vertices.size() || theirs.size() != ours.size())
    {
        state.SkipWithError("a skinned buffer could not be read");
        return false;
    }
    // The tolerance is relative above 1 and absolute below: 0.0004 around 4.0, 0.0001 around 0.01.
    // Writing the test as a negated <= makes a NaN on either side count as a disagreement.
    for (size_t i = 0; i < ours.size(); ++i)
        if (!(std::fabs(ours[i] - theirs[i]) <= 1e-4f * std::max(1.0f, std::fabs(theirs[i]))))
        {
            state.SkipWithError("the two skinnings disagree");
            return false;
        }
    // Two sides that captured nothing would agree on the cleared buffers.
    if (std::all_of(theirs.begin(), theirs.end(), [](float v) { return v == 0.0f; }))
    {
        state.SkipWithError("neither side captured any vertex");
        return false;
    }
    return true;
}

void SetVertexCounts(benchmark::State& state)
{
    state.SetItemsProcessed((int64_t)state.iterations() * kSkinVertices);
}

// Both sides skin the same mesh after their outputs were compared; skin
// picks the side that is timed.
template <class Skin>
void MeasureSkinning(benchmark::State& state, Skin skin)
{
    // Both sides are built and checked whichever one is timed, so a failure on either skips both
    // benchmarks.
    const SkinMesh mesh;
    EngineSkinning* engine = MakeEngineSkinning(mesh);
    PeerSkinning* peer = MakePeerSkinning(mesh);
    if (!CheckSameSkinning(state, engine, peer, mesh))
        return;
    for (auto _ : state)
    {
        skin(*engine, *peer, mesh);
        // Waiting inside the loop charges each frame with its own GPU work, not just with the cost
        // of issuing the calls.
        glFinish();
    }
    SetVertexCounts(state);
}

void TransformFeedbackSkinning_Ours(benchmark::State& state)
{
    MeasureSkinning(state, [](EngineSkinning& engine, PeerSkinning&, const SkinMesh& mesh) { engine.Skin(mesh); });
}
BENCHMARK(TransformFeedbackSkinning_Ours)->Unit(benchmark::kMicrosecond);

void TransformFeedbackSkinning_Peer(benchmark::State& state)
{
    MeasureSkinning(state, [](EngineSkinning&, PeerSkinning& peer, const SkinMesh& mesh) { peer.Skin(mesh); });
}
BENCHMARK(TransformFeedbackSkinning_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
