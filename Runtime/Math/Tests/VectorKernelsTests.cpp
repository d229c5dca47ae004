/*
 * Checks the fast vector kernels and matrix operations against their plain counterparts, byte for
 * byte, and pins a few results that can be worked out by hand. Inputs mostly sit in GuardedBytes,
 * so that reading past the end faults, while kernel outputs mostly go to a pair of CheckedOutput
 * buffers whose trailing canaries reveal writes that run too far. Each randomised test draws from
 * one generator with a fixed seed, so the order of its fill calls decides which values each buffer
 * gets. The hand-worked tests use exact floats, or a small tolerance where a rotation rounds.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/VectorKernels.h"

namespace
{
// Bytes that end exactly where an inaccessible page begins: reading one byte
// past the end faults. Test-only memory straight from the system, since the
// guard page needs page-granular protection.
class GuardedBytes
{
public:
    // Rounds size up to whole pages, adds one guard page and places the data flush against it.
    // With 4096-byte pages, size 100 gives m_Total = 8192 and m_Data = m_Base + 3996. Size 0 maps
    // the guard page alone, so data() must then not be dereferenced.
    explicit GuardedBytes(size_t size)
    {
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        m_Total = (size + page - 1) / page * page + page;
        m_Base =
            static_cast<uint8_t*>(mmap(nullptr, m_Total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(m_Base, MAP_FAILED);
        EXPECT_EQ(mprotect(m_Base + m_Total - page, page, PROT_NONE), 0);
        m_Data = m_Base + m_Total - page - size;
    }
    // m_Total includes the guard page, so one call releases both parts.
    ~GuardedBytes() { munmap(m_Base, m_Total); }
    // A copy would unmap the same range a second time.
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    uint8_t* data() { return m_Data; }

private:
    // munmap needs this start of the mapping; m_Data equals it only when size is a whole number of
    // pages.
    uint8_t* m_Base;
    uint8_t* m_Data;
    size_t m_Total;
};

const uint8_t kCanary = 0xCD;
// Several 16-byte registers wide, so a store that starts at the last element and overshoots still
// lands inside the vector.
const size_t kCanarySize = 64;

// An output area followed by canary bytes that must survive the kernel.
struct CheckedOutput
{
    // Inside the initialisers, size is the parameter, so it does not matter that bytes is declared
    // before the member size. The output area gets the canary value too, so bytes that neither
    // kernel writes compare equal in SameBytes.
    explicit CheckedOutput(size_t size) : bytes(size + kCanarySize, kCanary), size(size) {}
    uint8_t* data() { return bytes.data(); }
    bool CanariesIntact() const
    {
        for (size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kCanary)
                return false;
        return true;
    }
    // Compares bits rather than float values: 0.0f and -0.0f differ here, while two NaNs with the
    // same bits match.
    bool SameBytes(const CheckedOutput& other) const
    {
        return size == other.size && std::memcmp(bytes.data(), other.bytes.data(), size) == 0;
    }
    std::vector<uint8_t> bytes;
    size_t size;
};

// Copies each float with memcpy, so p needs no alignment. A tail of fewer than 4 bytes would stay
// as it was.
void FillFloats(uint8_t* p, size_t bytes, std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    for (size_t i = 0; i + 4 <= bytes; i += 4)
    {
        float f = value(random);
        std::memcpy(p + i, &f, 4);
    }
}

// All 16 entries are random, the bottom row included, so the matrix is generally not affine and
// kernels must agree on which entries they ignore.
Matrix4x4f RandomMatrix(std::mt19937& random)
{
    Matrix4x4f m;
    FillFloats(reinterpret_cast<uint8_t*>(m.m_Data), sizeof(m.m_Data), random);
    return m;
}

// Keep these at 1 or more: the strided test computes (size_t)(count - 1) * stride, which wraps to
// a huge size for 0. A count of 1 runs only the exact-size code for the last vertex.
const int kVertexCounts[] = {1, 2, 3, 4, 5, 7, 33};
// Every count around the vertex transform's four-at-a-time step, and one long
// enough to run it many times before the rest.
const int kVertexTransformCounts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 33};

// Runs every mix of channel group, extra bytes, padding and count. Group 0 with no extra and no
// padding has a 12-byte stride, the case the fast kernel handles four positions at a time: 33
// vertices make 8 groups and one left over.
TEST(MathVectorKernels, VertexTransformMembersMatchPlainLoopsAndStayInBounds)
{
    std::mt19937 random(1234);
    for (int group = 0; group < kVertexTransformChannelGroups; ++group)
        for (int extra = 0; extra <= 20; extra += 4)
            for (int padding : {0, 8})
                for (int count : kVertexTransformCounts)
                {
                    // The input ends at a page end, so its start is only 4-byte
                    // aligned for most sizes; the output starts off 16 too.
                    const int outOffset = (count % 2) * 4;
                    SCOPED_TRACE(testing::Message() << "group " << group << " extra " << extra << " padding " << padding
                                                    << " count " << count);
                    // Vertex layout: position, normal from group 1 up, extra bytes, then the
                    // tangent in group 2. For group 2, extra 8 and padding 8, the extra starts at
                    // 24, the tangent at 32, used is 48 and stride 56.
                    const int extraOffset = group >= 1 ? 24 : 12;
                    const int tangentOffset = extraOffset + extra;
                    const int used = tangentOffset + (group == 2 ? 16 : 0);
                    const int stride = used + padding;
                    // The last vertex's padding is left out, so reading it faults: three vertices
                    // of the layout above take 2 * 56 + 48 = 160 bytes. Zero needs its own case
                    // because (size_t)(count - 1) would wrap.
                    const size_t inputSize = count > 0 ? (size_t)(count - 1) * stride + used : 0;
                    GuardedBytes input(inputSize);
                    FillFloats(input.data(), inputSize, random);
                    const Matrix4x4f matrix = RandomMatrix(random);

                    // Output vertices are packed without padding. The outOffset bytes in front
                    // keep their fill value unless a kernel writes before its start, which
                    // SameBytes would show if only one of them did.
                    const size_t outputSize = (size_t)count * used + outOffset;
                    CheckedOutput fast(outputSize), plain(outputSize);
                    int index = VertexTransformKernelIndex(group, extra);
                    const uint8_t* begin = input.data();
                    // With padding this lies 8 bytes beyond the start of the guard page. The fast
                    // kernel uses it only to work out the count, rounding the distance up to whole
                    // strides, and does not read there.
                    const uint8_t* end = begin + (size_t)count * stride;
                    // The extra and tangent pointers address the first vertex and advance by the
                    // same stride as the position. For groups without a tangent, or extra 0, the
                    // fast kernel leaves them unread.
                    VertexTransformKernel[index](begin, end, begin + extraOffset, matrix, fast.data() + outOffset,
                                                 stride, begin + tangentOffset);
                    VertexTransformKernelPlain[index](begin, end, begin + extraOffset, matrix, plain.data() + outOffset,
                                                      stride, begin + tangentOffset);
                    EXPECT_TRUE(fast.SameBytes(plain));
                    EXPECT_TRUE(fast.CanariesIntact());
                    EXPECT_TRUE(plain.CanariesIntact());
                }
}

TEST(MathVectorKernels, VertexTransformWithNormalAndEightExtraBytesPacksPositionNormalExtra)
{
    // A 40-byte vertex: position, normal, 8 extra bytes at offset 24, 8 unused.
    uint8_t vertex[40] = {};
    const float position[3] = {1.0f, 2.0f, 3.0f};
    const float normal[3] = {0.0f, 1.0f, 0.0f};
    const uint8_t extra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(vertex, position, 12);
    std::memcpy(vertex + 12, normal, 12);
    std::memcpy(vertex + 24, extra, 8);

    Matrix4x4f m;
    // The angle is in radians and only the nearest float to a quarter turn, so its cosine is not
    // exactly zero; hence the tolerances below.
    m.SetTRS(Vector3f(10.0f, 20.0f, 30.0f), EulerToQuaternion(Vector3f(0.0f, 0.0f, 1.5707964f)),
             Vector3f(1.0f, 1.0f, 1.0f));

    for (const VertexTransformKernelFunction* table : {VertexTransformKernel, VertexTransformKernelPlain})
    {
        CheckedOutput out(32);
        // Entry 8 is group 1 with 8 extra bytes: six entries per group, one per 4 extra bytes, so
        // 1 * 6 + 8 / 4. Group 1 has no tangent, so its pointer may be null.
        table[8](vertex, vertex + 40, vertex + 24, m, out.data(), 40, nullptr);
        // Position (1, 2, 3) turns to (-2, 1, 3) and, with the translation added, becomes (8, 21,
        // 33).
        float result[6];
        std::memcpy(result, out.data(), 24);
        // A quarter turn about Z takes +X to +Y and +Y to -X.
        EXPECT_NEAR(result[0], 10.0f - 2.0f, 1e-5f);
        EXPECT_NEAR(result[1], 20.0f + 1.0f, 1e-5f);
        EXPECT_NEAR(result[2], 33.0f, 1e-5f);
        // The normal (0, 1, 0) turns to (-1, 0, 0) and must not pick up the translation.
        EXPECT_NEAR(result[3], -1.0f, 1e-6f);
        EXPECT_NEAR(result[4], 0.0f, 1e-6f);
        EXPECT_NEAR(result[5], 0.0f, 1e-6f);
        EXPECT_EQ(std::memcmp(out.data() + 24, extra, 8), 0);
        EXPECT_TRUE(out.CanariesIntact());
    }
}

// The w of a tangent must come through unchanged, while its xyz go through the matrix like a
// direction.
TEST(MathVectorKernels, VertexTransformKeepsTangentW)
{
    const float vertex[10] = {0, 0, 0, 0, 0, 1, 1, 0, 0, -1};  // position, normal, tangent (w = -1)
    Matrix4x4f m;
    m.SetScale(Vector3f(2.0f, 3.0f, 4.0f));
    for (const VertexTransformKernelFunction* table : {VertexTransformKernel, VertexTransformKernelPlain})
    {
        float out[10];
        // The vertex is a float array, so vertex + 10 is 40 bytes on, one stride, and vertex + 6
        // is the tangent. With extra 0 the extra pointer may be null.
        table[VertexTransformKernelIndex(2, 0)](vertex, vertex + 10, nullptr, m, out, 40, vertex + 6);
        EXPECT_EQ(out[6], 2.0f);
        EXPECT_EQ(out[9], -1.0f);
        // The normal's z becomes 1 * 4: normals are multiplied by the matrix itself, neither by an
        // inverse transpose nor renormalised.
        EXPECT_EQ(out[5], 4.0f);
    }
}

TEST(MathVectorKernels, SpriteMembersMatchPlainLoopsAndWriteMatrixConstants)
{
    std::mt19937 random(99);
    // Bytes per output vertex: 12 position + 4 colour + 8 UV = 24, then 12 more for a normal and
    // 16 more for a tangent.
    const int outSizes[kSpriteVertexKernelCount] = {24, 36, 52};
    for (int member = 0; member < kSpriteVertexKernelCount; ++member)
        for (int count : kVertexCounts)
        {
            SCOPED_TRACE(testing::Message() << "member " << member << " count " << count);
            // An input vertex is a 12-byte position followed by an 8-byte UV. Loading position
            // plus one UV float as 16 bytes therefore stays inside even the last vertex.
            GuardedBytes input((size_t)count * 20);
            FillFloats(input.data(), (size_t)count * 20, random);
            const Matrix4x4f m = RandomMatrix(random);
            const uint32_t color = 0xFF8040C0u;
            CheckedOutput fast((size_t)count * outSizes[member]), plain((size_t)count * outSizes[member]);
            const uint8_t* end = input.data() + (size_t)count * 20;
            SpriteVertexKernel[member](input.data(), end, m, fast.data(), color);
            SpriteVertexKernelPlain[member](input.data(), end, m, plain.data(), color);
            EXPECT_TRUE(fast.SameBytes(plain));
            EXPECT_TRUE(fast.CanariesIntact());
            EXPECT_TRUE(plain.CanariesIntact());

            // Colour, UV and, when present, the constant normal and tangent.
            for (int v = 0; v < count; ++v)
            {
                // Only the fast output is inspected, since SameBytes has already compared it with
                // the plain one.
                const uint8_t* out = fast.data() + (size_t)v * outSizes[member];
                const uint8_t* in = input.data() + (size_t)v * 20;
                // The colour follows the position directly, or the normal when there is one; the
                // UV comes right after it.
                int colorOffset = member == kSpriteVertexPosition ? 12 : 24;
                uint32_t storedColor;
                std::memcpy(&storedColor, out + colorOffset, 4);
                EXPECT_EQ(storedColor, color);
                EXPECT_EQ(std::memcmp(out + colorOffset + 4, in + 12, 8), 0);
                if (member >= kSpriteVertexPositionNormal)
                {
                    float normal[3];
                    std::memcpy(normal, out + 12, 12);
                    // The normal is the matrix's third column negated, and the tangent below is
                    // its first column. Both are copied without normalising, so exact comparison
                    // holds even for a random matrix.
                    EXPECT_EQ(normal[0], -m.Get(0, 2));
                    EXPECT_EQ(normal[1], -m.Get(1, 2));
                    EXPECT_EQ(normal[2], -m.Get(2, 2));
                }
                if (member == kSpriteVertexPositionNormalTangent)
                {
                    float tangent[4];
                    std::memcpy(tangent, out + 36, 16);
                    EXPECT_EQ(tangent[0], m.Get(0, 0));
                    EXPECT_EQ(tangent[1], m.Get(1, 0));
                    EXPECT_EQ(tangent[2], m.Get(2, 0));
                    EXPECT_EQ(tangent[3], -1.0f);
                }
            }
        }
}

// Position 12 bytes, normal 12 more, tangent with w 16 more. Skinning keeps this layout, so the
// result sizes both input and output.
int VertexSize(int channels)
{
    return channels == kSkinChannelsPosition ? 12 : channels == kSkinChannelsPositionNormal ? 24 : 40;
}

// One bone is a bare 4-byte index without a weight. Two or four bones store a 4-byte weight and a
// 4-byte index each.
int InfluenceSize(int bones)
{
    return bones == 1 ? 4 : bones == 2 ? 16 : 32;
}

// Influence records with valid indices and random weights.
void FillInfluences(uint8_t* p, int bonesPerVertex, int count, int boneCount, std::mt19937& random)
{
    // Both bounds are inclusive, so boneCount must be at least 1.
    std::uniform_int_distribution<int32_t> index(0, boneCount - 1);
    // The weights of a vertex are not scaled to add up to 1; comparing two paths does not need
    // that.
    std::uniform_real_distribution<float> weight(0.0f, 1.0f);
    for (int v = 0; v < count; ++v)
    {
        uint8_t* record = p + (size_t)v * InfluenceSize(bonesPerVertex);
        if (bonesPerVertex == 1)
        {
            int32_t i = index(random);
            std::memcpy(record, &i, 4);
            continue;
        }
        for (int k = 0; k < bonesPerVertex; ++k)
        {
            float w = weight(random);
            int32_t i = index(random);
            std::memcpy(record + 4 * k, &w, 4);
            // The indices start after all the weights: with four bones, index 2 sits at 16 + 8 =
            // 24.
            std::memcpy(record + 4 * bonesPerVertex + 4 * k, &i, 4);
        }
    }
}

TEST(MathVectorKernels, SkinMembersMatchPlainLoopsAndStayInBounds)
{
    std::mt19937 random(7);
    const int boneCount = 5;
    // The bone array ends at a guard page as well, and so do the vertices and influences below,
    // each in its own mapping, so an overrun in one cannot land unnoticed in another.
    GuardedBytes bones(sizeof(Matrix4x4f) * boneCount);
    FillFloats(bones.data(), sizeof(Matrix4x4f) * boneCount, random);
    const Matrix4x4f* boneMatrices = reinterpret_cast<const Matrix4x4f*>(bones.data());

    for (int bonesPerVertex : {1, 2, 4})
        for (int channels = 0; channels < 3; ++channels)
            for (int count : kVertexCounts)
            {
                SCOPED_TRACE(testing::Message()
                             << "bones " << bonesPerVertex << " channels " << channels << " count " << count);
                const size_t vertexBytes = (size_t)count * VertexSize(channels);
                const size_t influenceBytes = (size_t)count * InfluenceSize(bonesPerVertex);
                GuardedBytes input(vertexBytes), influences(influenceBytes);
                FillFloats(input.data(), vertexBytes, random);
                FillInfluences(influences.data(), bonesPerVertex, count, boneCount, random);

                // The table holds three channel layouts per bone count, in the order 1, 2, 4; two
                // bones with a normal is entry 4.
                int index = SkinVertexKernelIndex(bonesPerVertex, channels);
                CheckedOutput fast(vertexBytes), plain(vertexBytes);
                const uint8_t* end = input.data() + vertexBytes;
                SkinVertexKernel[index](boneMatrices, boneCount, input.data(), end, influences.data(), fast.data());
                SkinVertexKernelPlain[index](boneMatrices, boneCount, input.data(), end, influences.data(),
                                             plain.data());
                EXPECT_TRUE(fast.SameBytes(plain));
                EXPECT_TRUE(fast.CanariesIntact());
                EXPECT_TRUE(plain.CanariesIntact());
            }
}

// Half of the identity plus half of a translation by 2 along X is a translation by 1. The position
// (1, 2, 3) must become (2, 2, 3) and the normal must stay put, and these halves are exact in
// floats.
TEST(MathVectorKernels, TwoBoneHalfWeightsAverageTheBones)
{
    Matrix4x4f bones[2];
    bones[0].SetIdentity();
    bones[1].SetTranslate(Vector3f(2.0f, 0.0f, 0.0f));
    BoneInfluence2 influence = {{0.5f, 0.5f}, {0, 1}};
    const float vertex[6] = {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 1.0f};
    for (const SkinVertexKernelFunction* table : {SkinVertexKernel, SkinVertexKernelPlain})
    {
        float out[6];
        table[SkinVertexKernelIndex(2, kSkinChannelsPositionNormal)](bones, 2, vertex, vertex + 6, &influence, out);
        const float expected[6] = {2.0f, 2.0f, 3.0f, 0.0f, 0.0f, 1.0f};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(out[i], expected[i]) << i;
    }
}

// A bad index keeps its weight but blends the identity instead of a bone. Dropping the term
// instead would pull the vertex towards the origin.
TEST(MathVectorKernels, BoneIndicesOutsideTheBoneArrayBlendTheIdentity)
{
    // The bones end at a guard page: reading past them would fault.
    const int boneCount = 2;
    GuardedBytes boneBytes(sizeof(Matrix4x4f) * boneCount);
    Matrix4x4f* bones = reinterpret_cast<Matrix4x4f*>(boneBytes.data());
    bones[0].SetTranslate(Vector3f(4.0f, 0.0f, 0.0f));
    bones[1].SetTranslate(Vector3f(0.0f, 8.0f, 0.0f));

    // Covers the first index past the end and a negative one, mixed with two valid ones.
    const BoneInfluence4 influence4 = {{0.25f, 0.25f, 0.25f, 0.25f}, {0, 2, -1, 1}};
    const BoneInfluence2 influence2 = {{0.5f, 0.5f}, {1000000, 1}};
    const BoneInfluence1 influence1 = {boneCount};
    const float vertex[3] = {1.0f, 1.0f, 1.0f};
    // The influence is untyped because its record type depends on the number of bones.
    struct Case
    {
        int bones;
        const void* influence;
        float expected[3];
    };
    // In the second case the huge index stands for the identity, so y is 0.5 * 1 + 0.5 * (1 + 8) =
    // 5. The single out-of-range bone leaves the vertex as it was.
    const Case cases[] = {
        {4, &influence4, {2.0f, 3.0f, 1.0f}},  // 0.25 * (T(4,0,0) + I + I + T(0,8,0))
        {2, &influence2, {1.0f, 5.0f, 1.0f}},
        {1, &influence1, {1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases)
        for (const SkinVertexKernelFunction* table : {SkinVertexKernel, SkinVertexKernelPlain})
        {
            float out[3];
            table[SkinVertexKernelIndex(c.bones, kSkinChannelsPosition)](bones, boneCount, vertex, vertex + 3,
                                                                         c.influence, out);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(out[i], c.expected[i]) << "bones " << c.bones << " component " << i;
        }

    // No bones at all: every index is out of range.
    float out[3];
    // A null bone array is acceptable with a count of 0, because the range check picks the
    // identity before the array is touched.
    SkinVertexKernel[SkinVertexKernelIndex(1, kSkinChannelsPosition)](nullptr, 0, vertex, vertex + 3, &influence1, out);
    EXPECT_EQ(out[0], 1.0f);
}

TEST(MathVectorKernels, MatrixOperationsMatchPlainPaths)
{
    std::mt19937 random(42);
    const int count = 9;
    std::vector<Matrix4x4f> a(count), b(count);
    for (int i = 0; i < count; ++i)
    {
        a[i] = RandomMatrix(random);
        b[i] = RandomMatrix(random);
    }
    const Matrix4x4f base = RandomMatrix(random);

    std::vector<Matrix4x4f> fast(count), plain(count);
    MultiplyMatrixArray4x4(a.data(), b.data(), fast.data(), count);
    MultiplyMatrixArray4x4Plain(a.data(), b.data(), plain.data(), count);
    EXPECT_EQ(std::memcmp(fast.data(), plain.data(), sizeof(Matrix4x4f) * count), 0);

    // The product is grouped as (base * a[i]) * b[i]. Float multiplication is not associative, so
    // another grouping could change the last bits and fail the comparison.
    MultiplyBaseMatrixArrays4x4(base, a.data(), b.data(), fast.data(), count);
    MultiplyBaseMatrixArrays4x4Plain(base, a.data(), b.data(), plain.data(), count);
    EXPECT_EQ(std::memcmp(fast.data(), plain.data(), sizeof(Matrix4x4f) * count), 0);

    for (int i = 0; i < count; ++i)
    {
        Matrix4x4f f, p;
        MultiplyMatrices4x4(a[i], b[i], f);
        MultiplyMatrices4x4Plain(a[i], b[i], p);
        EXPECT_EQ(std::memcmp(&f, &p, sizeof(f)), 0);
        TransposeMatrix4x4(a[i], f);
        TransposeMatrix4x4Plain(a[i], p);
        EXPECT_EQ(std::memcmp(&f, &p, sizeof(f)), 0);
    }
}

// The output may be either operand because the fast multiply loads both inputs completely before
// its first store. Storing column by column while still reading would break this.
TEST(MathVectorKernels, MultiplyMatricesMayWriteOverAnInput)
{
    std::mt19937 random(5);
    Matrix4x4f a = RandomMatrix(random), b = RandomMatrix(random), expected;
    // The reference goes to a separate matrix, so it does not depend on overlap working.
    MultiplyMatrices4x4Plain(a, b, expected);
    Matrix4x4f left = a, right = b;
    MultiplyMatrices4x4(left, b, left);
    MultiplyMatrices4x4(a, right, right);
    EXPECT_EQ(std::memcmp(&left, &expected, sizeof(expected)), 0);
    EXPECT_EQ(std::memcmp(&right, &expected, sizeof(expected)), 0);
}

TEST(MathVectorKernels, InverseMatchesPlainPathIncludingPivotingAndSingularCases)
{
    std::mt19937 random(11);
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < 50; ++i)
        matrices.push_back(RandomMatrix(random));
    // Zero leading entries force every pivot swap; zero columns and duplicate
    // rows are singular; zeros in the identity half exercise the skipped
    // entries.
    Matrix4x4f m;
    m.SetIdentity();
    // Together the two swaps exchange rows 0 and 1 of the identity, which puts a zero at the first
    // pivot.
    std::swap(m.m_Data[0], m.m_Data[1]);
    std::swap(m.m_Data[4], m.m_Data[5]);
    matrices.push_back(m);
    // Reverses the row order: the 1 needed as first pivot starts in the bottom row and has to be
    // swapped up three times.
    const float permutation[16] = {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    std::memcpy(m.m_Data, permutation, sizeof(permutation));
    matrices.push_back(m);
    m = RandomMatrix(random);
    // A column of zeros stays exactly zero through elimination, so the third pivot fails.
    for (int r = 0; r < 4; ++r)
        m.Get(r, 2) = 0.0f;
    matrices.push_back(m);
    m = RandomMatrix(random);
    // Equal rows go through equal steps until one becomes the pivot; the factor for the other is
    // then 1 and it cancels to zeros.
    for (int c = 0; c < 4; ++c)
        m.Get(3, c) = m.Get(1, c);
    matrices.push_back(m);
    m.SetPerspective(60.0f, 1.5f, 0.1f, 100.0f);
    matrices.push_back(m);

    // The index in a failure message identifies the input: 0 to 49 are random, 50 swaps two rows,
    // 51 reverses them, 52 has the zero column, 53 the duplicate rows and 54 the perspective.
    for (size_t i = 0; i < matrices.size(); ++i)
    {
        Matrix4x4f fast, plain;
        bool fastResult = InvertMatrix4x4Full(matrices[i], fast);
        bool plainResult = InvertMatrix4x4FullPlain(matrices[i], plain);
        EXPECT_EQ(fastResult, plainResult) << i;
        // The outputs are compared for singular inputs too, since the fast path then fills its
        // result with zeros and the plain one must match.
        EXPECT_EQ(std::memcmp(&fast, &plain, sizeof(fast)), 0) << i;
    }
}

TEST(MathVectorKernels, StridedTransformsMatchPlainPathsAndLeaveInterleavedDataAlone)
{
    std::mt19937 random(3);
    for (int count : kVertexCounts)
    {
        const int inStride = 16, outStride = 20;
        // The input stops right after the last vector, without its 4 bytes of filler: three
        // vectors take 2 * 16 + 12 = 44 bytes. Reading the last one as four floats would fault.
        const size_t inputSize = (size_t)(count - 1) * inStride + 12;
        GuardedBytes input(inputSize);
        FillFloats(input.data(), inputSize, random);
        const Matrix4x4f m = RandomMatrix(random);
        for (bool points : {true, false})
        {
            // The output stride leaves 8 bytes of other data between elements.
            CheckedOutput fast((size_t)(count - 1) * outStride + 12), plain((size_t)(count - 1) * outStride + 12);
            if (points)
            {
                TransformPointsByMatrix(m, input.data(), inStride, fast.data(), outStride, count);
                TransformPointsByMatrixPlain(m, input.data(), inStride, plain.data(), outStride, count);
            }
            else
            {
                TransformDirectionsByMatrix(m, input.data(), inStride, fast.data(), outStride, count);
                TransformDirectionsByMatrixPlain(m, input.data(), inStride, plain.data(), outStride, count);
            }
            EXPECT_TRUE(fast.SameBytes(plain));
            EXPECT_TRUE(fast.CanariesIntact());
            // The last element has no gap after it; the canaries cover that spot. For three
            // elements the gaps are bytes 12 to 19 and 32 to 39.
            for (int v = 0; v + 1 < count; ++v)
                for (int k = 12; k < outStride; ++k)
                    EXPECT_EQ(fast.bytes[(size_t)v * outStride + k], kCanary);
        }
    }
}

// Working in place relies on loading each vector before storing it and on storing exactly 12
// bytes. A 16-byte store would overwrite the x of the next point before it is read.
TEST(MathVectorKernels, TransformPointsInPlace)
{
    Vector3f points[3] = {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)};
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 1, 1));
    TransformPointsByMatrix(m, points, 12, points, 12, 3);
    EXPECT_EQ(points[0], Vector3f(2, 3, 4));
    EXPECT_EQ(points[1], Vector3f(5, 6, 7));
    EXPECT_EQ(points[2], Vector3f(8, 9, 10));
}
}  // namespace
