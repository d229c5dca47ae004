/*
 * Checks how a command buffer's byte stream is laid out, validated and executed, with no graphics
 * device set. Tests record commands, in some cases copy the stream out, change chosen bytes and
 * set it back, then execute it and look at the global property sheet and the console. Two kinds of
 * trouble are kept apart: a damaged command ends the run with one error, while a target that
 * cannot be found is skipped with a warning and the run goes on. The last test leaves the streams
 * and follows the buffer's reference count, which decides when its temporaries return to the pool.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Runs without a device: value commands still apply, drawing and target
// commands find nothing to do.
class CameraCommandBufferStreams : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        m_SavedDevice = GetGfxDevice();
        SetGfxDevice(nullptr);
        // Errors and warnings are logged once per text, and the registry outlives a test; a text
        // logged earlier would otherwise stay silent here and the search for it would fail.
        ClearLogOnceRegistry();
        m_Buffer = RenderingCommandBuffer::Create("Damaged");
    }
    void TearDown() override
    {
        m_Buffer->Release();
        SetGfxDevice(m_SavedDevice);
    }
    float GlobalFloat(const char* name)
    {
        const float* value = GetShaderGlobalState().globalProperties.FindFloat(FastPropertyName::Intern(name));
        // -1 stands for a name that was never set, which keeps it apart from the 0 and the
        // positive values the tests store.
        return value != nullptr ? *value : -1.0f;
    }
    // A copy rather than a view, so that the bytes can be edited and resized before they go back
    // through SetStream.
    std::vector<uint8_t> Stream() const
    {
        return std::vector<uint8_t>(m_Buffer->GetStream(), m_Buffer->GetStream() + m_Buffer->GetStreamSize());
    }

    GfxDevice* m_SavedDevice = nullptr;
    RenderingCommandBuffer* m_Buffer = nullptr;
};

// Overwrites four bytes in place and does not grow the vector, so at + 4 must not exceed its size.
// memcpy is used because the bytes need not be aligned for an int.
void Put32(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}
}  // namespace

TEST_F(CameraCommandBufferStreams, ValueCommandsSetTheGlobalSheet)
{
    const int32_t vectorID = FastPropertyName::Intern("_CommandVector");
    const int32_t matrixID = FastPropertyName::Intern("_CommandMatrix");
    const float vector[4] = {1, 2, 3, 4};
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 3) = 7.0f;
    m_Buffer->SetGlobalFloat(FastPropertyName::Intern("_CommandFloat"), 0.25f);
    m_Buffer->SetGlobalVector(vectorID, vector);
    m_Buffer->SetGlobalMatrix(matrixID, matrix);
    // Each command is a 4-byte id and its payload, here a 4-byte name and the value: 4 + 4 for the
    // float, 4 + 16 for the vector and 4 + 64 for the matrix. With the ids that makes 108 bytes.
    EXPECT_EQ(m_Buffer->GetStreamSize(), size_t(4 + 8 + 4 + 20 + 4 + 68));

    ConsoleCapture console;
    ExecuteCommandBuffer(*m_Buffer, GetShaderGlobalState());
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(GlobalFloat("_CommandFloat"), 0.25f);
    const Vector4f* stored = GetShaderGlobalState().globalProperties.FindVector(vectorID);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->w, 4.0f);
    const ShaderMatrix* storedMatrix = GetShaderGlobalState().globalProperties.FindMatrix(matrixID);
    ASSERT_NE(storedMatrix, nullptr);
    // Stored column by column, so row 0, column 3 is element 12.
    EXPECT_EQ(storedMatrix->m[12], 7.0f);
}

// Each damaged stream: the commands before the damage ran, the error names
// the damaged command and the one before it, nothing after it ran, and a
// second run says nothing more.
TEST_F(CameraCommandBufferStreams, DamagedCommandsStopTheBufferWithOneError)
{
    const int32_t before = FastPropertyName::Intern("_BeforeDamage");
    const int32_t after = FastPropertyName::Intern("_AfterDamage");
    enum Damage
    {
        kUnknownFirst,
        kUnknownAfterFloat,
        kNegativeID,
        kTruncatedPayload,
        kTrailingBytes,
        kNegativePropertyCount,
        kNegativeValueCount,
        kValuesPastTheStream,
        kRecordPastItsValues,
        kRecordNegativeElements,
        kRecordNegativeFirstValue,
        kMultiCountNine,
        kMultiCountNegative,
    };
    struct Case
    {
        Damage damage;
        const char* error;
        bool beforeRuns;
    };
    // The same "Unknown" text is used for a known command whose payload does not hold up, so 9, 1
    // and 3 below are valid ids with bad contents. The previous command is 8, the float recorded
    // first; when the very first command is bad, its own id is given as the previous one.
    const Case cases[] = {
        {kUnknownFirst, "Unknown RenderingCommandBuffer command: 12 (previous command: 12) in Damaged", false},
        {kUnknownAfterFloat, "Unknown RenderingCommandBuffer command: 99 (previous command: 8) in Damaged", true},
        {kNegativeID, "Unknown RenderingCommandBuffer command: -1 (previous command: 8) in Damaged", true},
        {kTruncatedPayload, "Unknown RenderingCommandBuffer command: 9 (previous command: 8) in Damaged", true},
        {kTrailingBytes, "Unknown RenderingCommandBuffer command: 2 (previous command: 8) in Damaged", true},
        {kNegativePropertyCount, "Unknown RenderingCommandBuffer command: 1 (previous command: 8) in Damaged", true},
        {kNegativeValueCount, "Unknown RenderingCommandBuffer command: 1 (previous command: 8) in Damaged", true},
        {kValuesPastTheStream, "Unknown RenderingCommandBuffer command: 1 (previous command: 8) in Damaged", true},
        {kRecordPastItsValues, "Unknown RenderingCommandBuffer command: 1 (previous command: 8) in Damaged", true},
        {kRecordNegativeElements, "Unknown RenderingCommandBuffer command: 1 (previous command: 8) in Damaged", true},
        {kRecordNegativeFirstValue, "Unknown RenderingCommandBuffer command: 1 (previous command: 8) in Damaged", true},
        {kMultiCountNine, "Unknown RenderingCommandBuffer command: 3 (previous command: 8) in Damaged", true},
        {kMultiCountNegative, "Unknown RenderingCommandBuffer command: 3 (previous command: 8) in Damaged", true},
    };
    // Gives DrawMesh two property records, four values for the vector and one for the float, so
    // five values in total. The offsets and limits used below rest on these counts.
    MaterialPropertyBlock block(kMemTempAlloc);
    const float tint[4] = {1, 0, 0, 1};
    block.AddVector(FastPropertyName::Intern("_Tint"), tint);
    block.AddFloat(FastPropertyName::Intern("_Scale"), 2.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        // Several cases expect the same text, so without this only the first of them would log it.
        ClearLogOnceRegistry();
        // Global values outlive a run; both start at 0 so that a 1 can only come from this case.
        GetShaderGlobalState().globalProperties.SetFloat(before, 0.0f);
        GetShaderGlobalState().globalProperties.SetFloat(after, 0.0f);
        m_Buffer->ClearCommands();
        if (c.damage != kUnknownFirst)
            m_Buffer->SetGlobalFloat(before, 1.0f);
        // This is 0 when the first command is the bad one and 12 otherwise, after the id, name and
        // value of one float command.
        const size_t damagedAt = m_Buffer->GetStreamSize();
        // First a well-formed command is recorded, then the second switch spoils its bytes. This
        // way the rest of the command stays as the recorder writes it and one thing at a time is
        // wrong.
        switch (c.damage)
        {
            case kUnknownFirst:
            case kUnknownAfterFloat:
            case kNegativeID:
                m_Buffer->SetGlobalFloat(after, 1.0f);
                break;
            case kTruncatedPayload:
            {
                const float value[4] = {1, 1, 1, 1};
                m_Buffer->SetGlobalVector(after, value);
                break;
            }
            case kTrailingBytes:
                break;
            case kMultiCountNine:
            case kMultiCountNegative:
            {
                const RenderTargetIdentifier colors[1] = {RenderTargetIdentifier::FromBuiltin(1)};
                m_Buffer->SetRenderTargetMulti(1, colors, RenderTargetIdentifier::FromBuiltin(1));
                break;
            }
            default:
                // The null mesh and material do not matter: with no device nothing is drawn, and
                // the case is about the records that follow the fixed payload.
                m_Buffer->DrawMesh(identity, nullptr, nullptr, 0, -1, &block);
                break;
        }
        std::vector<uint8_t> bytes = Stream();
        // Skips the damaged command's own id, so the offsets below count from the start of its
        // payload.
        const size_t payload = damagedAt + 4;
        switch (c.damage)
        {
            case kUnknownFirst:
                Put32(bytes, damagedAt, 12);
                break;
            case kUnknownAfterFloat:
                Put32(bytes, damagedAt, 99);
                break;
            case kNegativeID:
                Put32(bytes, damagedAt, -1);
                break;
            case kTruncatedPayload:
                // Cuts the last of the vector's four values, leaving 20 of the command's 24 bytes.
                bytes.resize(bytes.size() - 4);
                break;
            case kTrailingBytes:
                // Two bytes are too few for an id. The error still gives 2, the value they hold
                // with the low byte first.
                bytes.push_back(2);
                bytes.push_back(0);
                break;
            case kNegativePropertyCount:
                // In a DrawMesh payload the property count is at byte 76 and the value count at
                // byte 80. The records start at byte 84 and take 16 bytes each, with the element
                // count at 8 and the index of the first value at 12.
                Put32(bytes, payload + 76, -1);
                break;
            case kNegativeValueCount:
                Put32(bytes, payload + 80, -5);
                break;
            case kValuesPastTheStream:
                // At four bytes each this would be 0xFFFFFFFC bytes, far more than the stream
                // holds. In signed 32-bit arithmetic the same product wraps to -4, so this also
                // covers a size check that overflows.
                Put32(bytes, payload + 80, 0x3FFFFFFF);
                break;
            case kRecordPastItsValues:
                // The vector's four values from index 3 of 5.
                Put32(bytes, payload + 84 + 12, 3);
                break;
            case kRecordNegativeElements:
                Put32(bytes, payload + 84 + 8, -1);
                break;
            case kRecordNegativeFirstValue:
                // Hits the second record, so a check that stops after the first record would miss
                // it.
                Put32(bytes, payload + 84 + 16 + 12, -1);
                break;
            case kMultiCountNine:
                // The target count is the first integer of the payload; one colour was recorded.
                Put32(bytes, payload, 9);
                break;
            case kMultiCountNegative:
                Put32(bytes, payload, -1);
                break;
        }
        // A command after the damaged one must never run.
        const size_t tail = bytes.size();
        // These two cases depend on the stream ending early. Twelve more bytes would fill the gap
        // in the vector or complete the short id, and the damage would be a different one.
        if (c.damage != kTrailingBytes && c.damage != kTruncatedPayload)
        {
            bytes.resize(tail + 12);
            Put32(bytes, tail, kRenderCommandSetGlobalFloat);
            Put32(bytes, tail + 4, after);
            const float one = 1.0f;
            std::memcpy(bytes.data() + tail + 8, &one, 4);
        }
        m_Buffer->SetStream(bytes.data(), bytes.size());

        ConsoleCapture console;
        ExecuteCommandBuffer(*m_Buffer, GetShaderGlobalState());
        // The second run meets the same damage again and must add nothing to the console.
        ExecuteCommandBuffer(*m_Buffer, GetShaderGlobalState());
        const std::string text = console.Text();
        EXPECT_NE(text.find(c.error), std::string::npos) << text;
        // The first and the last match are at the same place only if the text occurs once.
        EXPECT_EQ(text.find(c.error), text.rfind(c.error)) << "the error is logged once";
        EXPECT_EQ(GlobalFloat("_BeforeDamage"), c.beforeRuns ? 1.0f : 0.0f);
        EXPECT_EQ(GlobalFloat("_AfterDamage"), 0.0f);
    }
}

TEST_F(CameraCommandBufferStreams, DrawMeshRecordsOnlyFollowWhenBothCountsAreSet)
{
    // A value count without records is a plain 84-byte command: the next
    // command starts right after it.
    Matrix4x4f identity;
    identity.SetIdentity();
    m_Buffer->DrawMesh(identity, nullptr, nullptr, 0, -1, nullptr);
    std::vector<uint8_t> bytes = Stream();
    // Without a block the command is its id and the fixed payload, 4 + 84 = 88 bytes, with both
    // counts at 0.
    EXPECT_EQ(bytes.size(), size_t(4 + kDrawMeshPayloadSize));
    // Sets the value count to 5 and leaves the property count at 0. A reader that went by the
    // value count alone would take the float command after it for record data.
    Put32(bytes, 4 + 80, 5);
    m_Buffer->SetStream(bytes.data(), bytes.size());
    // Recording goes on at the end of the stream that was set, so this command starts at byte 88.
    m_Buffer->SetGlobalFloat(FastPropertyName::Intern("_AfterMesh"), 3.0f);

    ConsoleCapture console;
    ExecuteCommandBuffer(*m_Buffer, GetShaderGlobalState());
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(GlobalFloat("_AfterMesh"), 3.0f);
}

TEST_F(CameraCommandBufferStreams, UnresolvedTargetsWarnOncePerTextAndAreSkipped)
{
    const int32_t missing = FastPropertyName::Intern("_NeverTaken");
    // The name is interned but no command takes a temporary under it, so the lookup at execution
    // finds nothing.
    m_Buffer->SetRenderTarget(RenderTargetIdentifier::FromTemporary(missing));
    m_Buffer->SetRenderTarget(RenderTargetIdentifier::FromBuiltin(3));
    m_Buffer->SetGlobalTexture(FastPropertyName::Intern("_Any"), RenderTargetIdentifier::FromBuiltin(9));
    // Repeats the command before it exactly; its warning has the same text and must not be logged
    // again.
    m_Buffer->SetGlobalTexture(FastPropertyName::Intern("_Any"), RenderTargetIdentifier::FromBuiltin(9));
    m_Buffer->SetGlobalFloat(FastPropertyName::Intern("_AfterSkips"), 5.0f);

    ConsoleCapture console;
    ExecuteCommandBuffer(*m_Buffer, GetShaderGlobalState());
    const std::string text = console.Text();
    const char* warnings[] = {
        "CommandBuffer: temporary render texture _NeverTaken not found while executing Damaged (SetRenderTarget)",
        "CommandBuffer: built-in render texture type 3 not found while executing Damaged (SetRenderTarget)",
        "CommandBuffer: built-in render texture type 9 not found while executing Damaged (SetGlobalTexture)",
    };
    for (const char* warning : warnings)
    {
        EXPECT_NE(text.find(warning), std::string::npos) << text;
        EXPECT_EQ(text.find(warning), text.rfind(warning)) << warning;
    }
    EXPECT_EQ(GlobalFloat("_AfterSkips"), 5.0f) << "a skipped command does not stop the buffer";
}

TEST(CameraCommandBuffer, LastReleaseReturnsTheTemporariesToThePool)
{
    EnsureEngineClassesInitialized();
    const bool ownPool = GetRenderTexturePool() == nullptr;
    // The pool may already exist from elsewhere in the process. It is made here only when there is
    // none, and then removed at the end, so a shared pool is left in place.
    if (ownPool)
        CreateRenderTexturePool();
    RenderTexturePool& pool = *GetRenderTexturePool();
    // Checks below are relative to this count, as other code may hold textures from the same pool.
    const size_t taken = pool.GetTakenCount();
    const int32_t name = FastPropertyName::Intern("_Held");

    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create("Held");
    buffer->GetTemporaryRT(name, 8, 8, kRTFormatARGB32, kDepthFormatNone, 0, 0, 1);
    buffer->GetTemporaryRT(name, 8, 8, kRTFormatARGB32, kDepthFormatNone, 0, 0, 1);
    // Recording alone takes nothing; the two textures come from the pool during this call.
    ExecuteCommandBuffer(*buffer, GetShaderGlobalState());
    ASSERT_EQ(buffer->GetTemporaries().size(), 2u) << "the same name twice keeps both";
    EXPECT_EQ(pool.GetTakenCount(), taken + 2);

    Camera* camera = MakeLiveObject<Camera>();
    // Each event the buffer is added to holds a reference of its own, so two events and the test's
    // reference from Create make 3.
    EXPECT_TRUE(camera->AddCommandBuffer(kCameraEventAfterEverything, buffer));
    EXPECT_TRUE(camera->AddCommandBuffer(kCameraEventBeforeSkybox, buffer));
    {
        ConsoleCapture console;
        // Valid events run from 0 to kCameraEventCount - 1. The count itself, 21, is the first
        // value too high; it and -1 are refused, and the reference count of 3 below shows that
        // neither took a reference.
        EXPECT_FALSE(camera->AddCommandBuffer(kCameraEventCount, buffer));
        EXPECT_FALSE(camera->AddCommandBuffer(-1, buffer));
        EXPECT_NE(console.Text().find("Cannot add a command buffer to camera event 21"), std::string::npos);
    }
    EXPECT_EQ(buffer->GetReferenceCount(), 3);
    camera->RemoveCommandBuffer(kCameraEventBeforeSkybox, buffer);
    EXPECT_EQ(camera->GetCommandBufferCount(kCameraEventBeforeSkybox), 0);
    EXPECT_EQ(buffer->GetReferenceCount(), 2);
    // Drops the test's reference, 2 to 1. The buffer lives on through the event that is left, so
    // its temporaries must stay taken.
    buffer->Release();
    EXPECT_EQ(pool.GetTakenCount(), taken + 2) << "the camera still holds the buffer";
    // Destroying the camera drops its last reference.
    DestroySingleObject(camera);
    // With the last reference gone the buffer gave back both textures, although no release command
    // was ever recorded.
    EXPECT_EQ(pool.GetTakenCount(), taken);
    if (ownPool)
    {
        pool.DestroyAllBuffers();
        DestroyRenderTexturePool();
    }
}
