/*
 * Checks GPU skinning through transform feedback against the engine's CPU skinning, on a real GLES
 * 3.0 device over a headless context. A seeded scene supplies vertices, skin data and a pose; the
 * fixture uploads them, asks the device to skin into a destination prefilled with a marker value,
 * maps the result back and compares it float by float. The tests steer which bone method is picked
 * by overwriting the global caps, which the fixture saves before the test body and restores
 * afterwards. Some tests also swap entries in the global GL table or run a second device behind a
 * render thread, and both put the shared state back before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/SkinningTestRandom.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinning.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ThreadedResources.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Skinning.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Channel bits of the mask given to SkinOnGPU. They aren't contiguous: position with normal is 3,
// position with tangent is 129, and all three make 131, the numbers that appear in failure
// messages.
const uint32_t kPosition = 1u << 0;
const uint32_t kNormal = 1u << 1;
const uint32_t kTangent = 1u << 7;

// Vertices, their skin in each form, and a pose; the CPU skinning of the
// engine gives the expected output.
struct SkinScene
{
    int vertexCount;
    std::vector<float> vertices;  // packed position, normal, tangent (10 floats)
    // Bytes per vertex differ by form: skin1 holds one int32 bone index (4 bytes) and no weight,
    // skin2 two float weights then two indices (16), skin4 four weights then four indices (32).
    std::vector<uint8_t> skin1, skin2, skin4;
    // Elements 12 to 14 of each matrix are the translation. The size of this vector also gives
    // SkinOnCpu its bone count.
    std::vector<float> bones;  // column-major 4x4 matrices

    // Needs a boneCount of at least 1, since indices are taken modulo it. The seed fixes the
    // vertices and weights, and seed + 1 the pose.
    SkinScene(int count, int boneCount, uint32_t seed) : vertexCount(count)
    {
        SkinningTestRandom random = {seed};
        for (int v = 0; v < count; ++v)
        {
            // Positions are spread four times wider than the six normal and tangent components.
            // Those directions aren't unit length, which is why the comparison normalises them
            // later.
            for (int i = 0; i < 9; ++i)
                vertices.push_back(random.Next() * (i < 3 ? 4.0f : 1.0f));
            // The tangent's fourth float is a sign, alternating by vertex so that losing or
            // blending it would show.
            vertices.push_back(v % 2 == 0 ? 1.0f : -1.0f);
            int32_t index[4];
            float weight[4];
            float total = 0.0f;
            for (int i = 0; i < 4; ++i)
            {
                // The added 1000 keeps the value from going negative while Next() is at least -1;
                // converting a negative float to an unsigned integer is undefined.
                index[i] = int32_t(uint32_t(random.Next() * 1000.0f + 1000.0f)) % boneCount;
                weight[i] = random.Next() + 1.5f;
                total += weight[i];
            }
            // Some vertices leave their later influences unused.
            if (v % 3 == 0)
            {
                // The weight must leave the total before it is zeroed, or the remaining three
                // would no longer sum to 1 after the division.
                total -= weight[3];
                weight[3] = 0.0f;
            }
            for (float& w : weight)
                w /= total;
            // The two-bone form drops influences 2 and 3, so its weights are scaled again to sum
            // to 1: 0.4 and 0.1 become 0.8 and 0.2.
            float pair = weight[0] + weight[1];
            float weight2[2] = {weight[0] / pair, weight[1] / pair};
            Append(skin1, &index[0], 4);
            Append(skin2, weight2, 8);
            Append(skin2, index, 8);
            Append(skin4, weight, 16);
            Append(skin4, index, 16);
        }
        SetPose(boneCount, seed + 1);
    }

    // Replaces the whole pose and leaves the vertices and their bone indices alone. A new
    // boneCount must therefore be no smaller than the one the scene was built with, or some
    // indices would point past the matrices.
    void SetPose(int boneCount, uint32_t seed)
    {
        SkinningTestRandom random = {seed};
        bones.assign(size_t(boneCount) * 16, 0.0f);
        for (int b = 0; b < boneCount; ++b)
        {
            float* m = &bones[size_t(b) * 16];
            // Identity plus a random offset, so the matrices shear and scale as well as rotate.
            // The bottom row stays 0, 0, 0, 1: the assign above cleared it and only m[15] is set.
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 3; ++row)
                    m[column * 4 + row] = (row == column ? 1.0f : 0.0f) + 0.5f * random.Next();
            for (int row = 0; row < 3; ++row)
                m[12 + row] = 3.0f * random.Next();
            m[15] = 1.0f;
        }
    }

    static void Append(std::vector<uint8_t>& bytes, const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }

    const std::vector<uint8_t>& Skin(int bonesPerVertex) const
    {
        // Any count other than 1 or 2 gets the four-bone data.
        return bonesPerVertex == 1 ? skin1 : bonesPerVertex == 2 ? skin2 : skin4;
    }

    // The engine's CPU skinning of the packed vertices.
    std::vector<float> SkinOnCpu(int bonesPerVertex) const
    {
        int boneCount = int(bones.size() / 16);
        std::vector<float> output(vertices.size(), 0.0f);
        // The info has its own matrix storage, filled by the copy below, but only borrows the
        // influence and vertex pointers. These belong to the scene and to output, which outlive
        // the call.
        SkinningInfo* info = SkinningInfo::Create(boneCount, 0);
        std::memcpy(const_cast<Matrix4x4f*>(info->boneMatrices), bones.data(), bones.size() * sizeof(float));
        info->bonesPerVertex = bonesPerVertex;
        info->influences = Skin(bonesPerVertex).data();
        info->boneCount = boneCount;
        info->inVertices = vertices.data();
        info->outVertices = output.data();
        // Offsets in bytes for the packed 10-float vertex: position at 0, normal at 12, tangent at
        // 24, next vertex at 40. The CPU path skins all three channels whatever mask the GPU run
        // uses; ExpectMatchesCpu picks out the ones it needs.
        info->inStride = info->outStride = 40;
        info->normalOffset = 12;
        info->tangentOffset = 24;
        info->hasNormals = info->hasTangents = true;
        info->vertexCount = vertexCount;
        ApplyCpuSkinning(*info);
        SkinningInfo::Release(info);
        return output;
    }

    // The source stream for a mask: position, then normal and tangent as
    // present.
    std::vector<float> Source(uint32_t mask) const
    {
        std::vector<float> out;
        for (int v = 0; v < vertexCount; ++v)
        {
            // The input is always 10 floats apart, while the output shrinks with the mask: with
            // position and tangent only, the tangent moves from float 6 to float 3.
            const float* in = &vertices[size_t(v) * 10];
            out.insert(out.end(), in, in + 3);
            if (mask & kNormal)
                out.insert(out.end(), in + 3, in + 6);
            if (mask & kTangent)
                out.insert(out.end(), in + 6, in + 10);
        }
        return out;
    }
};

int FloatsPerVertex(uint32_t mask)
{
    // Position is counted even if its bit is missing. Position alone gives 3 floats, with normal
    // 6, with tangent 7, with both 10.
    return 3 + ((mask & kNormal) ? 3 : 0) + ((mask & kTangent) ? 4 : 0);
}

// Owns the device and everything made through MakeBuffer and MakePose. Tests may change the caps
// freely, because TearDown writes back the values SetUp recorded.
class openglesTransformFeedbackSkinning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown still runs after a skip. It copes because m_Device is then null and both lists
        // are empty, so neither delete loop touches the device.
        if (!VantuTesting::MakeHeadlessGlesContextCurrent())
            GTEST_SKIP() << "no surfaceless EGL context";
        // Device creation prints the context's strings: not what these tests read.
        ConsoleCapture quiet;
        m_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(m_Device, nullptr);
        m_Device->BeginFrame();
        GraphicsCapsGLES& gles = GetGraphicsCapsGLES();
        // The caps are process-wide, so a limit lowered by one test would otherwise change the
        // method picked in the next.
        m_SavedUniformComponents = gles.maxVertexUniformComponents;
        m_SavedUniformBuffers = gles.hasUniformBuffers;
        m_SavedBlockSize = gles.maxUniformBlockSize;
        m_SavedTextureSize = GetGraphicsCaps().maxTextureSize;
    }
    void TearDown() override
    {
        // Buffers and poses go first, as deleting them needs the device that made them.
        for (VertexBuffer* buffer : m_Buffers)
            m_Device->DeleteVertexBuffer(buffer);
        for (GPUSkinPoseBuffer* pose : m_Poses)
            m_Device->DeleteGPUSkinPoseBuffer(pose);
        if (m_Device != nullptr)
        {
            GraphicsCapsGLES& gles = GetGraphicsCapsGLES();
            gles.maxVertexUniformComponents = m_SavedUniformComponents;
            gles.hasUniformBuffers = m_SavedUniformBuffers;
            gles.maxUniformBlockSize = m_SavedBlockSize;
            GetGraphicsCaps().maxTextureSize = m_SavedTextureSize;
            VANTU_DELETE(m_Device, kMemGfxDevice);
        }
    }

    // Caps that leave only the given method (the first match wins).
    static void ForceMethod(TFMethodKind kind)
    {
        // Only takes abilities away, so within one test the methods have to be forced in the order
        // uniform array, uniform buffer, texture. Going back to an earlier one needs the caps
        // restored.
        GraphicsCapsGLES& gles = GetGraphicsCapsGLES();
        if (kind != kTFMethodUniformArray)
            gles.maxVertexUniformComponents = 0;
        if (kind == kTFMethodTexture)
            gles.hasUniformBuffers = 0;
    }

    // The fixture keeps the buffer until TearDown and deletes it there, so a test must not delete
    // it itself.
    VertexBuffer* MakeBuffer(int usage, const void* data, size_t size)
    {
        VertexBuffer* buffer = m_Device->CreateVertexBuffer();
        m_Device->UpdateVertexBuffer(buffer, usage, 0, size, data, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    GPUSkinPoseBuffer* MakePose()
    {
        GPUSkinPoseBuffer* pose = m_Device->CreateGPUSkinPoseBuffer();
        // A non-fatal check, because the fatal ASSERT macros can only be used in functions that
        // return void.
        EXPECT_NE(pose, nullptr);
        m_Poses.push_back(pose);
        return pose;
    }

    // Takes a buffer of the GLES device itself, since the cast would be wrong for a client's
    // proxy. The context must be current on the calling thread.
    static std::vector<float> ReadBack(VertexBuffer* buffer)
    {
        DataBufferGLES* data = static_cast<VertexBufferGLES*>(buffer)->GetDataBuffer();
        std::vector<float> floats(size_t(buffer->m_Size) / 4);
        // The copy-read target is used so that the vertex and transform feedback bindings stay as
        // the device left them. Mapping without the unsynchronized bit makes GL finish pending
        // writes to the buffer first, so no explicit wait is needed.
        gGles.glBindBuffer(GL_COPY_READ_BUFFER, data->GetName());
        const void* mapped = gGles.mapBufferRange(GL_COPY_READ_BUFFER, 0, GLsizeiptr(buffer->m_Size), GL_MAP_READ_BIT);
        EXPECT_NE(mapped, nullptr);
        if (mapped != nullptr)
            std::memcpy(floats.data(), mapped, floats.size() * 4);
        gGles.unmapBuffer(GL_COPY_READ_BUFFER);
        gGles.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return floats;
    }

    // A destination filled with a marker value, so untouched bytes show.
    VertexBuffer* MakeDestination(const SkinScene& scene, uint32_t mask)
    {
        // Sized exactly for the output: 53 vertices with all channels make 530 floats, or 2120
        // bytes. ExpectMatchesCpu checks this size before comparing.
        std::vector<float> marker(size_t(scene.vertexCount * FloatsPerVertex(mask)), -1234.5f);
        return MakeBuffer(3, marker.data(), marker.size() * 4);
    }

    // Skins the scene on the GPU into destination; flush runs the queue.
    void Skin(const SkinScene& scene, GPUSkinPoseBuffer* pose, VertexBuffer* destination, int bonesPerVertex,
              uint32_t mask, bool flush)
    {
        std::vector<float> source = scene.Source(mask);
        VertexStreamSource stream;
        // Source and skin buffers stay in m_Buffers until TearDown, so a job queued with flush off
        // still finds them when a later call runs it.
        stream.buffer = MakeBuffer(0, source.data(), source.size() * 4);
        stream.stride = uint32_t(FloatsPerVertex(mask) * 4);
        const std::vector<uint8_t>& skin = scene.Skin(bonesPerVertex);
        VertexBuffer* skinData = MakeBuffer(0, skin.data(), skin.size());
        m_Device->SkinOnGPU(&stream, skinData, pose, destination, scene.vertexCount, bonesPerVertex, mask,
                            flush ? 1u : 0u);
    }

    // Works in place on three floats. Called on a tangent, it leaves the sign in the fourth float
    // untouched.
    static void Normalize(float* v)
    {
        float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
    }

    // The GPU's output against the CPU skinning: positions as they are,
    // normals and tangent directions normalised (the shader normalises them).
    static void ExpectMatchesCpu(const SkinScene& scene, const std::vector<float>& gpu, int bonesPerVertex,
                                 uint32_t mask, const std::string& what)
    {
        // The assertion on the size ends only this helper, not the test that called it. The CPU
        // result is a local copy, so normalising it in place changes nothing in the scene.
        std::vector<float> cpu = scene.SkinOnCpu(bonesPerVertex);
        int stride = FloatsPerVertex(mask);
        ASSERT_EQ(gpu.size(), size_t(scene.vertexCount * stride)) << what;
        int mismatches = 0;
        // The limit is checked between vertices, so the one that reaches it is still finished: 4
        // earlier mismatches and a vertex with 10 wrong floats give 14 failures at most.
        for (int v = 0; v < scene.vertexCount && mismatches < 5; ++v)
        {
            float* expected = &cpu[size_t(v) * 10];
            Normalize(expected + 3);
            Normalize(expected + 6);
            // Repacks the CPU's fixed 10 floats into the layout the mask gives the GPU output, so
            // both can be walked with the same index.
            std::vector<float> want(expected, expected + 3);
            if (mask & kNormal)
                want.insert(want.end(), expected + 3, expected + 6);
            if (mask & kTangent)
                want.insert(want.end(), expected + 6, expected + 10);
            for (int i = 0; i < stride; ++i)
            {
                float got = gpu[size_t(v * stride + i)];
                // The tolerance is absolute up to magnitude 1 and relative above it: 0.0001 for an
                // expected 0.5, but 0.0008 for an expected 8.
                if (std::fabs(got - want[size_t(i)]) > 1e-4f * std::max(1.0f, std::fabs(want[size_t(i)])))
                {
                    ADD_FAILURE() << what << ": vertex " << v << " float " << i << " is " << got << ", CPU gives "
                                  << want[size_t(i)];
                    ++mismatches;
                }
            }
        }
    }

    // Stays null when SetUp skips the test or the device can't be created.
    GfxDeviceGLES30* m_Device = nullptr;
    std::vector<VertexBuffer*> m_Buffers;
    std::vector<GPUSkinPoseBuffer*> m_Poses;
    int32_t m_SavedUniformComponents = 0;
    uint8_t m_SavedUniformBuffers = 0;
    int32_t m_SavedBlockSize = 0;
    int32_t m_SavedTextureSize = 0;
};

// Runs 3 methods with 3 bone counts and 3 masks, 27 skinnings of 53 vertices each.
TEST_F(openglesTransformFeedbackSkinning, EachBoneMethodMatchesCpuSkinning)
{
    const TFMethodKind methods[] = {kTFMethodUniformArray, kTFMethodUniformBuffer, kTFMethodTexture};
    const int boneCounts[] = {1, 2, 4};
    // Position only; all three; tangent without normal (tangent at offset 12).
    const uint32_t masks[] = {kPosition, kPosition | kNormal | kTangent, kPosition | kTangent};
    // The order of the list matters, because ForceMethod never gives back a cap it has lowered.
    for (TFMethodKind method : methods)
    {
        ForceMethod(method);
        SkinScene scene(53, 11, 77u + uint32_t(method));
        GPUSkinPoseBuffer* pose = MakePose();
        m_Device->UpdateSkinPoseBuffer(pose, scene.bones.data(), 11);
        // 11 bones round up to 16. The check on the kind then proves that the forced method is the
        // one in use; without it, a fallback to another method could pass unnoticed.
        ASSERT_EQ(pose->GetBoneCapacity(), 16);
        ASSERT_EQ(static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod()->GetKind(), method);
        for (int bonesPerVertex : boneCounts)
            for (uint32_t mask : masks)
            {
                // A pose is updated before each skinning, as every frame does:
                // the texture method reads a fresh texture each time.
                m_Device->UpdateSkinPoseBuffer(pose, scene.bones.data(), 11);
                VertexBuffer* destination = MakeDestination(scene, mask);
                // Captures whatever building the program and skinning print, so a shader warning
                // fails the test even when the output is right.
                ConsoleCapture console;
                Skin(scene, pose, destination, bonesPerVertex, mask, true);
                EXPECT_EQ(console.Text(), "");
                ExpectMatchesCpu(scene, ReadBack(destination), bonesPerVertex, mask,
                                 "method " + std::to_string(method) + ", " + std::to_string(bonesPerVertex) +
                                     " bones, mask " + std::to_string(mask));
            }
    }
}

TEST_F(openglesTransformFeedbackSkinning, CapacityRoundsUpToEightAndPicksTheFirstMethodThatFits)
{
    // One row: the bones asked for and two limits go in, the rounded capacity and the chosen
    // method come out.
    struct Case
    {
        int bones;
        int32_t uniformComponents;
        int32_t blockSize;
        int capacity;
        TFMethodKind method;
    };
    // The rounded capacity decides, not the bone count. 81 bones would fit the array's 82, but
    // they round up to 88 and move to the uniform buffer; likewise 337 is below 341, yet its
    // capacity of 344 needs the texture.
    const Case cases[] = {
        {9, 1024, 16384, 16, kTFMethodUniformArray},
        {8, 1024, 16384, 8, kTFMethodUniformArray},
        // (1024 / 4 - 10) / 3 = 82 bones fit the uniform array.
        {80, 1024, 16384, 80, kTFMethodUniformArray},
        {81, 1024, 16384, 88, kTFMethodUniformBuffer},
        // 16384 / 48 = 341 bones fit one uniform block.
        {336, 1024, 16384, 336, kTFMethodUniformBuffer},
        {337, 1024, 16384, 344, kTFMethodTexture},
    };
    // Big enough for the largest count used below. The values don't matter, as this test draws
    // nothing.
    std::vector<float> bones(344 * 16, 0.0f);
    for (const Case& c : cases)
    {
        GraphicsCapsGLES& gles = GetGraphicsCapsGLES();
        gles.maxVertexUniformComponents = c.uniformComponents;
        gles.maxUniformBlockSize = c.blockSize;
        gles.hasUniformBuffers = 1;
        // Each case needs a new pose, because an existing one holds on to its method while that
        // still fits and would hide the choice.
        GPUSkinPoseBuffer* pose = MakePose();
        m_Device->UpdateSkinPoseBuffer(pose, bones.data(), c.bones);
        EXPECT_EQ(pose->GetBoneCapacity(), c.capacity) << c.bones;
        EXPECT_EQ(static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod()->GetKind(), c.method) << c.bones;
    }

    // A method stays while it can handle the new capacity, and gives way when
    // it cannot.
    GetGraphicsCapsGLES().maxVertexUniformComponents = 1024;
    GPUSkinPoseBuffer* pose = MakePose();
    // 100 bones round up to 104, above the array's 82 and below the block's 341. The block size is
    // still the 16384 set by the last case.
    m_Device->UpdateSkinPoseBuffer(pose, bones.data(), 100);
    TFMethod* first = static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod();
    ASSERT_EQ(first->GetKind(), kTFMethodUniformBuffer);
    // A capacity of 16 would fit the uniform array, which a new pose would get. Comparing pointers
    // shows that the same method object was kept, not merely one of the same kind.
    m_Device->UpdateSkinPoseBuffer(pose, bones.data(), 10);
    EXPECT_EQ(static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod(), first);
    // 340 rounds up to 344, just past the 341 that fit a block, so the method has to be replaced.
    m_Device->UpdateSkinPoseBuffer(pose, bones.data(), 340);
    EXPECT_EQ(static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod()->GetKind(), kTFMethodTexture);
}

// Each bone texture is exactly as tall as the capacity it was last written
// with: a texture left taller by a larger pose would put the shader's row
// lookups on the wrong bones.
TEST_F(openglesTransformFeedbackSkinning, TextureMethodFollowsCapacityDownAndUp)
{
    ForceMethod(kTFMethodTexture);
    const uint32_t mask = kPosition | kNormal | kTangent;
    // 20 bones (capacity 24), then 9 (16) through all three textures and
    // once more, then 30 (32).
    const int rounds[] = {20, 9, 9, 9, 9, 30, 30};
    GPUSkinPoseBuffer* pose = MakePose();
    // Built with 9 bones, the smallest count in the rounds, so every vertex index stays valid as
    // the pose grows and shrinks.
    SkinScene scene(41, 9, 5u);
    int round = 0;
    for (int boneCount : rounds)
    {
        // Each round gets its own seed. Reading a texture left from an earlier round would then
        // give other matrices and fail the comparison.
        scene.SetPose(boneCount, 100u + uint32_t(round));
        m_Device->UpdateSkinPoseBuffer(pose, scene.bones.data(), boneCount);
        const TextureTFMethod* method =
            static_cast<const TextureTFMethod*>(static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod());
        ASSERT_EQ(method->GetKind(), kTFMethodTexture);
        // The current texture's height must be 24 for 20 bones, 16 for 9 and 32 for 30.
        EXPECT_EQ(method->GetAllocatedHeight(method->GetCurrentIndex()), pose->GetBoneCapacity()) << round;
        VertexBuffer* destination = MakeDestination(scene, mask);
        Skin(scene, pose, destination, 4, mask, true);
        ExpectMatchesCpu(scene, ReadBack(destination), 4, mask, "round " + std::to_string(round));
        ++round;
    }
}

// GL entries the next tests replace for a while: the draws are counted (with
// the program each ran), and the captured outputs can be named wrongly so
// that the link fails for real.
PFNGLDRAWARRAYSPROC s_RealDrawArrays = nullptr;
PFNGLTRANSFORMFEEDBACKVARYINGSPROC s_RealVaryings = nullptr;
// One program name per draw, in draw order. It outlives ReplacedEntries and is cleared when the
// next one is built.
std::vector<uint32_t> s_DrawPrograms;

void GL_APIENTRY CountingDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    // Noted before the real call, while the program of this draw is current. The draw itself still
    // happens, so the output can be checked too.
    s_DrawPrograms.push_back(GetCurrentGlesProgram());
    s_RealDrawArrays(mode, first, count);
}

void GL_APIENTRY MisnamedVaryings(GLuint program, GLsizei, const GLchar* const*, GLenum mode)
{
    // GL refuses to link a program when a captured name is not an output of its vertex shader. The
    // caller's own names and count are dropped; only the program and mode pass through.
    const char* wrong[] = {"out_missing"};
    s_RealVaryings(program, 1, wrong, mode);
}

// Swaps the global entries for the length of a scope, so they come back even when a failed
// assertion leaves the test early. Only one may exist at a time: a second would save
// CountingDrawArrays as the real entry, and that function would then call itself without end.
struct ReplacedEntries
{
    explicit ReplacedEntries(bool breakLink)
    {
        // Counts start from zero for each scope, whatever earlier tests drew.
        s_DrawPrograms.clear();
        s_RealDrawArrays = gGles.glDrawArrays;
        s_RealVaryings = gGles.transformFeedbackVaryings;
        gGles.glDrawArrays = &CountingDrawArrays;
        if (breakLink)
            gGles.transformFeedbackVaryings = &MisnamedVaryings;
    }
    ~ReplacedEntries()
    {
        gGles.glDrawArrays = s_RealDrawArrays;
        gGles.transformFeedbackVaryings = s_RealVaryings;
    }
};

TEST_F(openglesTransformFeedbackSkinning, ProgramThatFailsToLinkQueuesNothingAndIsTriedAgain)
{
    const uint32_t mask = kPosition | kNormal;
    SkinScene scene(17, 4, 9u);
    GPUSkinPoseBuffer* pose = MakePose();
    m_Device->UpdateSkinPoseBuffer(pose, scene.bones.data(), 4);
    // A job that builds fine waits in the queue meanwhile.
    VertexBuffer* waiting = MakeDestination(scene, mask);
    // Uses one bone per vertex, so its program is not the two-bone one that is made to fail below.
    // This call comes before the entries are replaced.
    Skin(scene, pose, waiting, 1, mask, false);
    ASSERT_EQ(GetQueuedTransformFeedbackJobCount(), 1u);

    VertexBuffer* failed = MakeDestination(scene, mask);
    {
        ReplacedEntries entries(true);
        ConsoleCapture console;
        Skin(scene, pose, failed, 2, mask, true);
        // Only the start of the message is compared, because the text after it is the driver's own
        // link log.
        EXPECT_EQ(console.Text().rfind("ERROR: Unable to link Transform Feedback shader! Error: \n", 0), 0u)
            << console.Text();
        // The single draw is the job that was waiting: the flush still runs the queue, and the
        // failed call adds nothing to it.
        EXPECT_EQ(s_DrawPrograms.size(), 1u);
    }
    EXPECT_EQ(GetQueuedTransformFeedbackJobCount(), 0u);
    ExpectMatchesCpu(scene, ReadBack(waiting), 1, mask, "queued job");
    // The marker must still fill the whole destination, which shows that nothing was captured into
    // it.
    for (float value : ReadBack(failed))
        ASSERT_EQ(value, -1234.5f);

    // Nothing was stored for the key: with the entry restored it builds.
    Skin(scene, pose, failed, 2, mask, true);
    ExpectMatchesCpu(scene, ReadBack(failed), 2, mask, "second try");
}

TEST_F(openglesTransformFeedbackSkinning, QueuedJobsRunAtTheFlushGroupedByProgram)
{
    const uint32_t mask = kPosition | kNormal | kTangent;
    SkinScene scene(23, 6, 31u);
    GPUSkinPoseBuffer* pose = MakePose();
    m_Device->UpdateSkinPoseBuffer(pose, scene.bones.data(), 6);
    VertexBuffer* destinations[3] = {MakeDestination(scene, mask), MakeDestination(scene, mask),
                                     MakeDestination(scene, mask)};
    // The one-bone job sits between the two four-bone jobs, so running them in call order would
    // switch programs twice and fail the checks below.
    const int bonesPerVertex[3] = {4, 1, 4};
    ReplacedEntries entries(false);
    for (int i = 0; i < 3; ++i)
    {
        // Only the last call flushes. Until then no draw may be seen, and after it all three.
        Skin(scene, pose, destinations[i], bonesPerVertex[i], mask, i == 2);
        EXPECT_EQ(s_DrawPrograms.size(), i == 2 ? 3u : 0u) << "after call " << i;
    }
    ASSERT_EQ(s_DrawPrograms.size(), 3u);
    // The two four-bone jobs share a program and run one after the other.
    EXPECT_TRUE(s_DrawPrograms[0] == s_DrawPrograms[1] || s_DrawPrograms[1] == s_DrawPrograms[2]);
    // Grouped runs are 4, 4, 1 or 1, 4, 4, so the first and last programs differ. The ungrouped
    // order 4, 1, 4 would have the same program at both ends.
    EXPECT_NE(s_DrawPrograms[0], s_DrawPrograms[2]);
    for (int i = 0; i < 3; ++i)
        ExpectMatchesCpu(scene, ReadBack(destinations[i]), bonesPerVertex[i], mask, "job " + std::to_string(i));
}

bool MakeTestContextCurrent()
{
    return VantuTesting::MakeHeadlessGlesContextCurrent();
}

GfxDevice* MakeQuietGles30()
{
    // The capture ends when the function returns, so only the device's creation is silenced.
    ConsoleCapture quiet;
    return CreateGfxDeviceGLES30();
}

// The same skinning through a device client whose render thread drives a
// second device on the test's context: the command must hand the render
// thread the real buffers behind every proxy, or the output differs.
TEST_F(openglesTransformFeedbackSkinning, ThreadedClientSkinsAsTheDeviceItself)
{
    const uint32_t mask = kPosition | kNormal | kTangent;
    const int bonesPerVertex = 4;
    SkinScene scene(41, 7, 505u);
    GPUSkinPoseBuffer* pose = MakePose();
    m_Device->UpdateSkinPoseBuffer(pose, scene.bones.data(), 7);
    VertexBuffer* direct = MakeDestination(scene, mask);
    Skin(scene, pose, direct, bonesPerVertex, mask, true);
    // The direct result is checked against the CPU first, so the threaded run isn't measured
    // against a wrong reference.
    const std::vector<float> expected = ReadBack(direct);
    ExpectMatchesCpu(scene, expected, bonesPerVertex, mask, "direct");

    // The render thread takes the context through the device's callbacks.
    GLESContextCallbacks callbacks = {nullptr, &MakeTestContextCurrent, &VantuTesting::ClearCurrentGlesContext, nullptr};
    // The registry, the real device and the factory are shared by the whole process. Their changes
    // come before the client is created, since its render thread needs the callbacks and the
    // factory to bring up its device.
    GLESContextCallbacks* savedCallbacks = GetModuleInterface<GLESContextCallbacks>();
    SetModuleInterface<GLESContextCallbacks>(&callbacks);
    GfxDevice* savedReal = GetRealGfxDevice();
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES30, &MakeQuietGles30);
    GfxDeviceClient* client =
        static_cast<GfxDeviceClient*>(CreateClientGfxDevice(kGfxRendererOpenGLES30, kGfxCreateRenderThread));
    ASSERT_NE(client, nullptr);

    // Kept apart from m_Buffers, because these are the client's proxies and TearDown would hand
    // them to m_Device.
    std::vector<VertexBuffer*> buffers;
    auto makeBuffer = [&](int usage, const void* data, size_t size)
    {
        VertexBuffer* buffer = client->CreateVertexBuffer();
        client->UpdateVertexBuffer(buffer, usage, 0, size, data, 0);
        buffers.push_back(buffer);
        return buffer;
    };
    const std::vector<float> source = scene.Source(mask);
    VertexStreamSource stream;
    stream.buffer = makeBuffer(0, source.data(), source.size() * 4);
    stream.stride = uint32_t(FloatsPerVertex(mask) * 4);
    const std::vector<uint8_t>& skin = scene.Skin(bonesPerVertex);
    VertexBuffer* weights = makeBuffer(0, skin.data(), skin.size());
    std::vector<float> marker(expected.size(), -1234.5f);
    VertexBuffer* destination = makeBuffer(3, marker.data(), marker.size() * 4);
    GPUSkinPoseBuffer* threadedPose = client->CreateGPUSkinPoseBuffer();
    client->UpdateSkinPoseBuffer(threadedPose, scene.bones.data(), 7);
    client->SkinOnGPU(&stream, weights, threadedPose, destination, scene.vertexCount, bonesPerVertex, mask, 1);

    // Taking the device back waits for the render thread and moves the
    // context here for the read.
    ASSERT_TRUE(client->AcquireThreadOwnership());
    // Looked up only after ownership is taken, when the render thread has carried out the queued
    // commands. ReadBack needs this real buffer, not the proxy.
    VertexBuffer* real = static_cast<ThreadedVertexBuffer*>(destination)->real;
    ASSERT_NE(real, nullptr);
    // Compared without a tolerance: both runs feed the same data through the same GL
    // implementation, so any difference means a wrong buffer or pose.
    EXPECT_EQ(ReadBack(real), expected);

    for (VertexBuffer* buffer : buffers)
        client->DeleteVertexBuffer(buffer);
    client->DeleteGPUSkinPoseBuffer(threadedPose);
    // The client's worker destroys the real device with it.
    VANTU_DELETE(client, kMemGfxDevice);
    SetRealGfxDevice(savedReal);
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES30, nullptr);
    SetGfxThreadingMode(0);
    // callbacks is a local variable, so the registry must stop pointing at it before the test
    // returns.
    SetModuleInterface<GLESContextCallbacks>(savedCallbacks);
    // TearDown makes GL calls through m_Device, so the context has to be current on this thread
    // again when the body ends.
    ASSERT_TRUE(VantuTesting::MakeHeadlessGlesContextCurrent());
}
}  // namespace
