/*
 * Checks how a ComputeShader is stored, read back, loaded onto a device and refused when its data
 * is bad. Fill builds one known set of variants that every test starts from. The storage tests
 * turn it into bytes and read those into other objects, while the loading tests call OnAfterLoad
 * and compare the calls logged by ComputeRecordingDevice with the expected sequence. That device
 * numbers its handles, so the logs also show which object was released.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Hands out numbered programs and buffers and logs what is made and released.
class ComputeRecordingDevice : public RecordingGfxDevice
{
public:
    explicit ComputeRecordingDevice(GfxRenderer renderer) : RecordingGfxDevice(renderer) {}
    ComputeProgramHandle* CreateComputeProgram(const uint8_t* code, size_t size) override
    {
        Log("CreateComputeProgram " + std::string(reinterpret_cast<const char*>(code), size));
        // Programs and buffers draw from one counter, and it is incremented first, so no handle is
        // null. A load of two programs and three buffers uses five numbers: 1 and 2 for the
        // programs, 3 to 5 for the buffers.
        return reinterpret_cast<ComputeProgramHandle*>(uintptr_t(++m_Next));
    }
    void DestroyComputeProgram(ComputeProgramHandle** program) override
    {
        Log(Format("DestroyComputeProgram %d", (int)reinterpret_cast<uintptr_t>(*program)));
        *program = nullptr;
    }
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle** handles) override
    {
        std::string line = Format("CreateComputeConstantBuffers %d", count);
        for (int i = 0; i < count; ++i)
        {
            line += Format(" %u", sizes[i]);
            handles[i] = reinterpret_cast<ConstantBufferHandle*>(uintptr_t(++m_Next));
        }
        Log(line);
    }
    void DestroyComputeConstantBuffers(int count, ConstantBufferHandle**) override
    {
        Log(Format("DestroyComputeConstantBuffers %d", count));
    }

private:
    int m_Next = 0;
};

ComputeShaderResource Resource(const char* name, int bindPoint)
{
    ComputeShaderResource resource;
    resource.name.id.Init(name);
    resource.bindPoint = bindPoint;
    return resource;
}

ComputeShaderCB Buffer(const char* name, int byteSize)
{
    ComputeShaderCB buffer;
    buffer.name.id.Init(name);
    buffer.byteSize = byteSize;
    ComputeShaderParam param;
    param.name.id.Init("_Param");
    // The values differ from zero so that a field lost or swapped in storage shows up when the
    // bytes are compared.
    param.type = 1, param.offset = 4, param.arraySize = 2, param.rowCount = 1, param.colCount = 4;
    buffer.params.push_back(param);
    return buffer;
}

ComputeShaderKernel Kernel(const char* name, const char* code)
{
    ComputeShaderKernel kernel;
    kernel.name.id.Init(name);
    kernel.code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + strlen(code));
    return kernel;
}

// One variant for each OpenGL ES kind; the 3.0 one has two kernels and
// three constant buffers.
void Fill(ComputeShader& shader)
{
    shader.SetName("Blur");
    ComputeShader::Variants& variants = shader.GetVariants();
    variants.clear();
    ComputeShaderVariant gles20;
    gles20.targetRenderer = kGfxRendererOpenGLES20;
    gles20.kernels.push_back(Kernel("Old", "old code"));
    variants.push_back(gles20);

    ComputeShaderVariant gles30;
    gles30.targetRenderer = kGfxRendererOpenGLES30;
    gles30.constantBuffers = {Buffer("Small", 16), Buffer("Middle", 32), Buffer("Large", 64)};
    ComputeShaderKernel first = Kernel("First", "abcde");
    // Listed in another order than the variant's constant buffers, with one name that matches none
    // and without "Middle". Bind points therefore have to be matched by name, not by position.
    first.cbs = {Resource("Large", 7), Resource("Missing", 9), Resource("Small", 2)};
    first.textures = {Resource("_MainTex", 3), Resource("_Second", 4)};
    first.builtinSamplers.push_back({3, 5});
    first.inBuffers = {Resource("In", 1)};
    first.outBuffers = {Resource("Out", 6), Resource("Out2", 8)};
    gles30.kernels.push_back(first);
    gles30.kernels.push_back(Kernel("Second", "xy"));
    variants.push_back(gles30);

    // A copy of the complete 3.0 variant, reduced to one kernel with different code, so a log
    // entry reveals which of the two was chosen.
    ComputeShaderVariant level1 = gles30;
    level1.targetLevel = 1;
    level1.kernels.resize(1);
    level1.kernels[0].code.assign(reinterpret_cast<const uint8_t*>("lvl1"),
                                  reinterpret_cast<const uint8_t*>("lvl1") + 4);
    // The final order is 2.0, then 3.0 at level 1, then 3.0 at level 0, which is why the tests use
    // index 2 for the complete variant. A lookup that compared only the renderer would meet the
    // level 1 variant first.
    variants.insert(variants.begin() + 1, level1);
}

class ShadersComputeShader : public ::testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    // Runs before the members are destroyed, so no device is set by the time m_Made goes away. The
    // tests that load a shader destroy it in their own body, while a device is still current.
    void TearDown() override { SetGfxDevice(nullptr); }

    ComputeRecordingDevice m_Device{kGfxRendererOpenGLES30};
    MadeObjects m_Made;
};

TEST_F(ShadersComputeShader, StoredFormRoundTripsByteForByte)
{
    ComputeShader* shader = m_Made.Make<ComputeShader>();
    Fill(*shader);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*shader);
    // The name, the variant count, then the first variant's renderer, level
    // and kernel count.
    ASSERT_GE(bytes.size(), 24u);
    // The stored name takes bytes 0 to 7: a four-byte length of 4, then "Blur". Entries 2 to 5 of
    // this array are compared with the 16 bytes from offset 8, which gives the minimum of 24
    // above.
    const int32_t head[] = {4, 0, 3, kGfxRendererOpenGLES20, 0, 1};
    EXPECT_EQ('B', bytes[4]);
    EXPECT_EQ(0, std::memcmp(&bytes[8], &head[2], 16));

    // Kind 0 reads with the plain stream reader, kind 1 with the safe reader. Both must rebuild
    // the same object.
    for (int kind = 0; kind < 2; ++kind)
    {
        ComputeShader* read = m_Made.Make<ComputeShader>();
        if (kind == 0)
            ReadObjectBytes<StreamReadTransfer>(*read, bytes);
        else
            SafeReadObjectBytes(*read, *shader, bytes);
        EXPECT_STREQ("Blur", read->GetName());
        ASSERT_EQ(3u, read->GetVariants().size()) << kind;
        const ComputeShaderKernel& kernel = read->GetVariants()[2].kernels[0];
        EXPECT_STREQ("First", FastPropertyName::GetName(kernel.name.id.index));
        EXPECT_EQ(5u, kernel.code.size());
        EXPECT_EQ(5, kernel.builtinSamplers[0].bindPoint);
        // Writing the object again covers every stored field, including those not checked one by
        // one above.
        EXPECT_EQ(bytes, WriteObjectBytes(*read)) << kind;
    }
}

TEST_F(ShadersComputeShader, LoadingPicksTheRunningRenderersVariantAndLaysOutItsBuffers)
{
    ComputeShader* shader = m_Made.Make<ComputeShader>();
    Fill(*shader);
    shader->OnAfterLoad(0);
    // Nothing was made before: the release step releases no buffers.
    EXPECT_EQ((std::vector<std::string>{"DestroyComputeConstantBuffers 0", "CreateComputeProgram abcde",
                                        "CreateComputeProgram xy", "CreateComputeConstantBuffers 3 16 32 64"}),
              m_Device.calls);
    ASSERT_EQ(2, shader->GetKernelCount());
    const ComputeShaderKernelState& state = shader->GetKernelStates()[0];
    EXPECT_EQ(1, (int)reinterpret_cast<uintptr_t>(state.program));
    // Buffer 0 (Small) at 2, buffer 2 (Large) at 7; "Missing" names none.
    EXPECT_EQ(2, state.cbBindPoints[0]);
    // "Middle" exists in the variant, but this kernel does not name it, so its slot stays unbound.
    EXPECT_EQ(-1, state.cbBindPoints[1]);
    EXPECT_EQ(7, state.cbBindPoints[2]);
    for (int i = 3; i < kMaxComputeResources; ++i)
        EXPECT_EQ(-1, state.cbBindPoints[i]);
    EXPECT_EQ(3, state.texBindPoints[0]);
    EXPECT_EQ(4, state.texBindPoints[1]);
    // Both numbers of the pair {3, 5} share one value: 3 in the upper 16 bits and the bind point 5
    // in the lower, 196613 in total.
    EXPECT_EQ(3u * 65536u + 5u, state.builtinSamplers[0]);
    EXPECT_EQ(1, state.inBufferBindPoints[0]);
    EXPECT_EQ(8, state.outBufferBindPoints[1]);
    EXPECT_EQ(0u, state.textures[0]);
    EXPECT_EQ(0u, state.outBufferSecondIDs[1]);
    // The second kernel lists no constant buffers, so nothing from the first may carry over into
    // its slots.
    for (int i = 0; i < kMaxComputeResources; ++i)
        EXPECT_EQ(-1, shader->GetKernelStates()[1].cbBindPoints[i]);

    // The buffers lie one after another in a single block: 16 + 32 + 64 = 112 bytes, starting at
    // 0, 16 and 48.
    EXPECT_EQ(112, shader->GetConstantBufferDataSize());
    EXPECT_EQ(0, shader->GetConstantBufferOffsets()[0]);
    EXPECT_EQ(16, shader->GetConstantBufferOffsets()[1]);
    EXPECT_EQ(48, shader->GetConstantBufferOffsets()[2]);
    EXPECT_EQ(64, shader->GetConstantBufferSizes()[2]);
    for (int i = 0; i < 112; ++i)
        ASSERT_EQ(0, shader->GetConstantBufferData()[i]);
    EXPECT_NE(nullptr, shader->GetConstantBufferHandles()[2]);
    // Slots beyond the variant's three buffers stay null.
    EXPECT_EQ(nullptr, shader->GetConstantBufferHandles()[3]);

    // A second load releases the first set before it makes the next.
    m_Device.calls.clear();
    shader->OnAfterLoad(0);
    EXPECT_EQ((std::vector<std::string>{"DestroyComputeProgram 1", "DestroyComputeProgram 2",
                                        "DestroyComputeConstantBuffers 3", "CreateComputeProgram abcde",
                                        "CreateComputeProgram xy", "CreateComputeConstantBuffers 3 16 32 64"}),
              m_Device.calls);
    EXPECT_EQ(2, shader->GetKernelCount());

    m_Device.calls.clear();
    m_Made.Destroy(shader);
    // The first load used handles 1 to 5, so the second one's programs are 6 and 7. Seeing 1 and 2
    // here would mean that stale handles had been kept.
    EXPECT_EQ((std::vector<std::string>{"DestroyComputeProgram 6", "DestroyComputeProgram 7",
                                        "DestroyComputeConstantBuffers 3"}),
              m_Device.calls);
}

TEST_F(ShadersComputeShader, ARendererWithoutAVariantGetsAnEmptyOne)
{
    ComputeRecordingDevice metal(kGfxRendererMetal);
    SetGfxDevice(&metal);
    ComputeShader* shader = m_Made.Make<ComputeShader>();
    Fill(*shader);
    shader->OnAfterLoad(0);
    EXPECT_EQ(0, shader->GetKernelCount());
    EXPECT_EQ(0, shader->GetConstantBufferDataSize());
    ASSERT_EQ(4u, shader->GetVariants().size());
    EXPECT_EQ(kGfxRendererMetal, shader->GetVariants()[3].targetRenderer);
    EXPECT_EQ(0, shader->GetVariants()[3].targetLevel);
    // With nothing to make, the two constant buffer calls still reach the device, with a count of
    // 0.
    EXPECT_EQ((std::vector<std::string>{"DestroyComputeConstantBuffers 0", "CreateComputeConstantBuffers 0"}),
              metal.calls);
    // Asking again finds the appended one.
    EXPECT_EQ(&shader->GetVariants()[3], &shader->FindOrAddVariant(ComputeShader::kRunningRenderer, 0));
    // Destroying a loaded shader calls the current device, so this comes before the switch back
    // and while the local device still exists.
    m_Made.Destroy(shader);
    SetGfxDevice(&m_Device);
}

TEST_F(ShadersComputeShader, DataBeyondTheRecordsLimitsOrDamagedIsRefusedAndTheShaderKept)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because none of the lambdas below captures anything.
        void (*damage)(ComputeShaderVariant&);
        const char* message;
    };
    const Case cases[] = {
        {"17 constant buffers", [](ComputeShaderVariant& v) { v.constantBuffers.resize(17); },
         "a variant has 17 constant buffers, at most 16 are supported"},
        {"17 textures", [](ComputeShaderVariant& v) { v.kernels[0].textures.resize(17); },
         "a kernel has 17 textures, at most 16 are supported"},
        {"17 samplers", [](ComputeShaderVariant& v) { v.kernels[1].builtinSamplers.resize(17); },
         "a kernel has 17 built-in samplers, at most 16 are supported"},
        {"17 input buffers", [](ComputeShaderVariant& v) { v.kernels[0].inBuffers.resize(17); },
         "a kernel has 17 input buffers, at most 16 are supported"},
        {"17 output buffers", [](ComputeShaderVariant& v) { v.kernels[0].outBuffers.resize(17); },
         "a kernel has 17 output buffers, at most 16 are supported"},
        {"negative size", [](ComputeShaderVariant& v) { v.constantBuffers[1].byteSize = -16; },
         "a constant buffer has the size -16"},
        {"one 2 GiB buffer",
         [](ComputeShaderVariant& v)
         {
             // With a single buffer left, no sum of sizes can overflow, so the refusal has to come
             // from the size of the buffer itself.
             v.constantBuffers.resize(1);
             v.constantBuffers[0].byteSize = INT32_MAX;
         },
         "a constant buffer has the size 2147483647"},
        {"64 KiB and 16 bytes", [](ComputeShaderVariant& v) { v.constantBuffers[0].byteSize = 65552; },
         "a constant buffer has the size 65552"},
    };
    for (const Case& c : cases)
    {
        ComputeShader* source = m_Made.Make<ComputeShader>();
        Fill(*source);
        // The damage goes into the last variant, so the reader has already taken in two good ones
        // when it meets the bad data.
        c.damage(source->GetVariants()[2]);
        const std::vector<uint8_t> bytes = WriteObjectBytes(*source);

        ComputeShader* shader = m_Made.Make<ComputeShader>();
        Fill(*shader);
        // The message must name the stored object, 'Blur', while the target keeps its own name.
        // This shows that nothing, not even the name, is applied before the data is accepted.
        shader->SetName("Kept");
        ConsoleCapture console;
        ReadObjectBytes<StreamReadTransfer>(*shader, bytes);
        EXPECT_NE(std::string::npos, console.Text().find("The ComputeShader 'Blur' holds data it cannot use (" +
                                                         std::string(c.message) + ") and was not loaded."))
            << c.what << ": " << console.Text();
        EXPECT_STREQ("Kept", shader->GetName()) << c.what;
        // These three values are ones that some of the cases change: the number of buffers, the
        // size of the second and the number of textures. Finding Fill's values shows that the old
        // variants were kept.
        EXPECT_EQ(3u, shader->GetVariants()[2].constantBuffers.size()) << c.what;
        EXPECT_EQ(32, shader->GetVariants()[2].constantBuffers[1].byteSize) << c.what;
        EXPECT_EQ(2u, shader->GetVariants()[2].kernels[0].textures.size()) << c.what;
    }

    // A buffer as large as a device binds is read.
    ComputeShader* largest = m_Made.Make<ComputeShader>();
    Fill(*largest);
    // Exactly 64 KiB is the upper limit and still valid; the case above with 65552 is 16 bytes
    // over it.
    largest->GetVariants()[2].constantBuffers[0].byteSize = 65536;
    ComputeShader* read = m_Made.Make<ComputeShader>();
    {
        ConsoleCapture console;
        ReadObjectBytes<StreamReadTransfer>(*read, WriteObjectBytes(*largest));
        EXPECT_EQ("", console.Text());
    }
    ASSERT_EQ(3u, read->GetVariants().size());
    EXPECT_EQ(65536, read->GetVariants()[2].constantBuffers[0].byteSize);

    // A count past the end of the data and a cut-off file.
    ComputeShader* source = m_Made.Make<ComputeShader>();
    Fill(*source);
    std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    std::vector<uint8_t> hugeCount = bytes;
    // Offset 8 holds the variant count, after the name's length and its four characters. The new
    // count of 1073741824 is far more than the data can contain.
    PutWord(hugeCount, 8, 0x40000000);
    const std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 9);
    const std::vector<uint8_t>* damagedCases[] = {&hugeCount, &truncated};
    for (const std::vector<uint8_t>* damaged : damagedCases)
    {
        ComputeShader* shader = m_Made.Make<ComputeShader>();
        ConsoleCapture console;
        ReadObjectBytes<StreamReadTransfer>(*shader, *damaged);
        EXPECT_NE(std::string::npos, console.Text().find("(the data ends early or is damaged) and was not loaded."))
            << console.Text();
        // These targets were never filled, so a failed read must leave them without variants
        // instead of with a partly read list.
        EXPECT_TRUE(shader->GetVariants().empty());
    }
}
}  // namespace
