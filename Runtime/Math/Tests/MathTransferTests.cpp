/*
 * Pins the serialized form of gradients and animation curves, byte by byte and as type trees.
 * Objects are written to a byte vector, checked at fixed offsets and read back, in one test after
 * the stored values have been byte-swapped and in another after the counts have been made invalid.
 * The type tree tests run the same Transfer method through a TypeTreeTransfer, which records
 * names, types, versions and sizes. A change to field order, width or version therefore fails here
 * before it reaches stored data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
// Copies the bytes because a cast pointer could be misaligned. The value is in host byte order,
// and the caller must already have checked the size.
uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, &bytes[offset], 4);
    return v;
}

uint16_t ReadU16(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint16_t v;
    std::memcpy(&v, &bytes[offset], 2);
    return v;
}

// Key 1 and the alpha key count stay at their defaults, which later tests rely on. The times 40000
// and 65535 exceed the signed 16-bit range, so a signed read would show.
Gradient MakeGradient()
{
    Gradient gradient;
    gradient.SetNumColorKeys(3);
    gradient.SetKey(0, ColorRGBA32(1, 2, 3, 4));
    gradient.SetKey(2, ColorRGBA32(5, 6, 7, 8));
    gradient.SetColorTime(1, 1000);
    gradient.SetColorTime(2, 65535);
    gradient.SetAlphaTime(1, 40000);
    return gradient;
}

TEST(MathTransfer, GradientLayoutIs68BytesAndReadsBack)
{
    Gradient gradient = MakeGradient();
    std::vector<uint8_t> bytes = SerializeWrite(gradient);
    // Eight 4-byte colours, eight 2-byte colour times at 32, eight alpha times at 48, two count
    // bytes at 64 and two padding bytes: 32 + 16 + 16 + 2 + 2 = 68.
    ASSERT_EQ(bytes.size(), 68u);
    EXPECT_EQ(ReadU32(bytes, 0), ColorRGBA32(1, 2, 3, 4).GetUInt32());
    EXPECT_EQ(ReadU32(bytes, 8), ColorRGBA32(5, 6, 7, 8).GetUInt32());
    EXPECT_EQ(ReadU16(bytes, 32 + 2), 1000);
    EXPECT_EQ(ReadU16(bytes, 32 + 4), 65535);
    EXPECT_EQ(ReadU16(bytes, 48 + 2), 40000);
    EXPECT_EQ(bytes[64], 3);
    EXPECT_EQ(bytes[65], 2);

    Gradient read;
    EXPECT_EQ(SerializeRead<StreamReadTransfer>(read, bytes), 68u);
    // Writing the copy again compares all fields at once, including those without a check of their
    // own.
    EXPECT_EQ(SerializeWrite(read), bytes);
}

TEST(MathTransfer, GradientTypeTreeNamesEveryField)
{
    Gradient gradient;
    TypeTree tree;
    tree.Reset();
    TypeTreeTransfer transfer(tree, 0, &gradient, (int32_t)sizeof(gradient));
    // The root node has to be open before Transfer adds the fields beneath it, and closed before
    // the tree is walked.
    transfer.BeginTransfer("Base", Gradient::GetTypeString(), &gradient, 0);
    gradient.Transfer(transfer);
    transfer.EndTransfer();

    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.GetTypeName(), "GradientNEW");
    // The two padding bytes are an alignment after the last count, not a field.
    EXPECT_NE(root.FindByPath("m_NumAlphaKeys").GetNode().m_MetaFlag & MetaFlag::AlignAfter, 0u);
    struct Field
    {
        const char* path;
        const char* type;
        int version;
        int size;
    };
    // Samples the first and last of the numbered fields. The single 4-byte rgba child is why a
    // swapped read must reverse a colour as a whole.
    const Field fields[] = {
        {"key0", "ColorRGBA", 2, 4},       {"key7", "ColorRGBA", 2, 4}, {"key3.rgba", "unsigned int", 1, 4},
        {"ctime0", "UInt16", 1, 2},        {"atime7", "UInt16", 1, 2},  {"m_NumColorKeys", "UInt8", 1, 1},
        {"m_NumAlphaKeys", "UInt8", 1, 1},
    };
    for (const Field& field : fields)
    {
        TypeTreeIterator node = root.FindByPath(field.path);
        ASSERT_FALSE(node.IsNull()) << field.path;
        EXPECT_STREQ(node.GetTypeName(), field.type) << field.path;
        EXPECT_EQ(node.GetNode().m_Version, field.version) << field.path;
        EXPECT_EQ(node.GetNode().m_ByteSize, field.size) << field.path;
    }
}

TEST(MathTransfer, SwappedReadReversesEachPackedColourAsOneInteger)
{
    Gradient gradient = MakeGradient();
    std::vector<uint8_t> bytes = SerializeWrite(gradient);
    // Byte-reverse every stored value: eight 4-byte keys, then sixteen 2-byte times.
    for (size_t offset = 0; offset < 32; offset += 4)
        std::reverse(bytes.begin() + offset, bytes.begin() + offset + 4);
    // The time 1000 is 0x03E8 and would read as 59395 if left unswapped. The counts from byte 64
    // on are single bytes and need no reversal.
    for (size_t offset = 32; offset < 64; offset += 2)
        std::swap(bytes[offset], bytes[offset + 1]);

    Gradient read;
    SerializeRead<SwappedReadTransfer>(read, bytes);
    EXPECT_EQ(read.GetKey(0), ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(read.GetKey(2), ColorRGBA32(5, 6, 7, 8));
    EXPECT_EQ(read.GetColorTime(1), 1000);
    EXPECT_EQ(read.GetAlphaTime(1), 40000);
    EXPECT_EQ(read.GetNumColorKeys(), 3);
}

TEST(MathTransfer, GradientReadWithOneColourKeyIsRepaired)
{
    Gradient gradient = MakeGradient();
    std::vector<uint8_t> bytes = SerializeWrite(gradient);
    // One colour key is below the minimum of two that the read restores, and 250 is cut to 8. The
    // repaired gradient spans the full time range, so the stored time 1000 of key 1 becomes 65535.
    bytes[64] = 1;    // m_NumColorKeys
    bytes[65] = 250;  // m_NumAlphaKeys beyond the eight keys

    Gradient read;
    SerializeRead<StreamReadTransfer>(read, bytes);
    EXPECT_EQ(read.GetNumColorKeys(), 2);
    EXPECT_EQ(read.GetKey(1), ColorRGBA32(1, 2, 3, 255));  // key0's colour, key1's own alpha
    EXPECT_EQ(read.GetColorTime(0), 0);
    EXPECT_EQ(read.GetColorTime(1), 65535);
    EXPECT_EQ(read.GetNumAlphaKeys(), 8);
}

TEST(MathTransfer, CurveLayoutAndReadInvalidatesCaches)
{
    Keyframe keys[] = {Keyframe(0, 1), Keyframe(2, 3)};
    keys[0].outSlope = 0.5f;
    AnimationCurve curve;
    curve.Assign(keys, keys + 2);
    curve.SetPostInfinity(kCurveWrapRepeat);
    std::vector<uint8_t> bytes = SerializeWrite(curve);
    // A 4-byte key count, 16 bytes per key and two 4-byte wrap modes make 44. The wrap modes
    // therefore start at 4 + 32 = 36.
    ASSERT_EQ(bytes.size(), 4u + 2 * 16 + 4 + 4);
    EXPECT_EQ(ReadU32(bytes, 0), 2u);
    // Four floats per key, starting with time and value; the 0.5 set as outSlope comes fourth.
    const float expected[] = {0, 1, 0, 0.5f, 2, 3, 0, 0};
    for (int i = 0; i < 8; i++)
    {
        float value;
        std::memcpy(&value, &bytes[4 + 4 * i], 4);
        EXPECT_EQ(value, expected[i]) << i;
    }
    // Never set on this curve, so this also pins the default.
    EXPECT_EQ(ReadU32(bytes, 36), (uint32_t)kCurveWrapClamp);
    EXPECT_EQ(ReadU32(bytes, 40), (uint32_t)kCurveWrapRepeat);

    // A curve that has cached a segment of other keys reads the stored ones.
    AnimationCurve read;
    Keyframe other[] = {Keyframe(0, 9), Keyframe(10, 9)};
    read.Assign(other, other + 2);
    // Both evaluation calls run before the read so that each can fill its cache. Time 1 lies
    // inside both curves, so a stale segment would still answer 9 afterwards.
    EXPECT_EQ(read.Evaluate(1.0f), 9.0f);
    EXPECT_EQ(read.EvaluateClamp(1.0f), 9.0f);
    SerializeRead<StreamReadTransfer>(read, bytes);
    ASSERT_EQ(read.GetKeyCount(), 2);
    EXPECT_EQ(read.GetPostInfinity(), kCurveWrapRepeat);
    EXPECT_NEAR(read.Evaluate(1.0f), curve.Evaluate(1.0f), 1e-6f);
    EXPECT_NEAR(read.EvaluateClamp(1.0f), curve.Evaluate(1.0f), 1e-6f);
}
TEST(MathTransfer, CurveTypeTreeIsVersion2WithFlaggedFields)
{
    AnimationCurve curve;
    TypeTree tree;
    tree.Reset();
    TypeTreeTransfer transfer(tree, 0, &curve, (int32_t)sizeof(curve));
    transfer.BeginTransfer("Base", AnimationCurve::GetTypeString(), &curve, 0);
    curve.Transfer(transfer);
    transfer.EndTransfer();
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.GetTypeName(), "AnimationCurve");
    EXPECT_EQ(root.GetNode().m_Version, 2);
    for (const char* field : {"m_Curve", "m_PreInfinity", "m_PostInfinity"})
    {
        TypeTreeIterator node = root.FindByPath(field);
        ASSERT_FALSE(node.IsNull()) << field;
        // Masked to one bit, so other flags on these fields may change freely.
        EXPECT_EQ(node.GetNode().m_MetaFlag & 0x1u, 0x1u) << field;
    }
}

}  // namespace
