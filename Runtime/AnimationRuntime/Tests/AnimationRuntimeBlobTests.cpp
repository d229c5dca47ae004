/*
 * Checks the memory and data layer beneath the animation runtime: allocators, relative pointers,
 * the binary writer with its size counter, name hashes and value arrays. A blob is built in place
 * or written block by block, and the tests then read it back at fixed byte positions or from a
 * copy at another address. The size counter has to follow the same alignment rules as the writer.
 * Value arrays are built in two steps, first a constant that describes the slots and then the
 * storage made from it, both from a chained allocator that owns the memory. The name tables are
 * built before they are searched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/AnimationRuntime/Blob.h"
#include "Runtime/AnimationRuntime/BlobWriteTransfer.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/HumanNames.h"
#include "Runtime/AnimationRuntime/NamedIds.h"
#include "Runtime/AnimationRuntime/ValueArray.h"

using namespace Kinemot;
using namespace Kinemot::memory;

// Follows the block count and the tail block through ordinary, oversized and reserved requests.
// Nothing is allocated until the first request.
TEST(AnimationRuntimeChainedAllocator, GrowsByBlocksAndReservations)
{
    ChainedAllocator allocator(256);
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    void* a = allocator.Allocate(16, 16);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    EXPECT_EQ(allocator.GetTailCapacity(), 256u);
    EXPECT_EQ((uintptr_t)a % 16, 0u);
    // Larger than a block: one block just large enough.
    void* big = allocator.Allocate(1000, 16);
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
    // 1000 + 16 - 1: room for the worst padding that a 16-byte alignment can need.
    EXPECT_EQ(allocator.GetTailCapacity(), 1015u);
    EXPECT_EQ((uintptr_t)big % 16, 0u);
    // The big block is full: the next small one opens an ordinary block.
    allocator.Allocate(16, 4);
    EXPECT_EQ(allocator.GetBlockCount(), 3u);
    EXPECT_EQ(allocator.GetTailCapacity(), 256u);

    // Reserving nothing leaves the chain alone.
    allocator.Reserve(0);
    EXPECT_EQ(allocator.GetBlockCount(), 3u);
    allocator.Reserve(100);
    EXPECT_EQ(allocator.GetTailCapacity(), 256u);
    // The two reservations together take the count from 3 to 5. The small one leaves a tail of the
    // ordinary 256 bytes, while one beyond the block size gets exactly what it asked for.
    allocator.Reserve(5000);
    EXPECT_EQ(allocator.GetBlockCount(), 5u);
    EXPECT_EQ(allocator.GetTailRemaining(), 5000u);

    allocator.ReleaseAll();
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    // A reservation on an empty chain is exactly its size; more appends blocks.
    allocator.Reserve(40);
    EXPECT_EQ(allocator.GetTailCapacity(), 40u);
    // The first 32 bytes fit into the 40 reserved. Only 8 are left then, so the second request
    // opens an ordinary block.
    allocator.Allocate(32, 4);
    allocator.Allocate(32, 4);
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
    EXPECT_EQ(allocator.GetTailCapacity(), 256u);
}

TEST(AnimationRuntimeInPlaceAllocator, AlignsAndRefusesOverflow)
{
    // The buffer itself must be aligned, or the 16-byte request below would not land at offset 16.
    alignas(16) uint8_t buffer[64];
    InPlaceAllocator allocator(buffer, sizeof(buffer));
    void* a = allocator.Allocate(3, 1);
    void* b = allocator.Allocate(16, 16);
    EXPECT_EQ(a, buffer);
    EXPECT_EQ(b, buffer + 16);
    // b ends at byte 32, which leaves 32 bytes, so 33 are refused with null. The refusal takes
    // nothing: the next 32 still fit and fill the buffer to the last byte.
    EXPECT_EQ(allocator.Allocate(33, 4), nullptr);
    EXPECT_NE(allocator.Allocate(32, 4), nullptr);
    EXPECT_EQ(allocator.Allocate(1, 1), nullptr);
}

namespace
{
// A small record in the style of the runtime blobs: a count, an array of that length and a pointer
// that stays unset.
struct Pair
{
    uint32_t count = 0;
    OffsetPtr<float> values;
    OffsetPtr<xform> transform;
};
}  // namespace

// The pointers hold offsets, so a blob can be moved with memcpy and used at its new address
// without any fixing up.
TEST(AnimationRuntimeOffsetPtr, CopiedBlobResolvesToItsOwnRecords)
{
    alignas(16) uint8_t blob[256] = {};
    InPlaceAllocator allocator(blob, sizeof(blob));
    // The record and its array come from the same buffer, because an offset survives a copy only
    // if both ends move together.
    Pair* pair = allocator.Construct<Pair>();
    float* values = allocator.ConstructArray<float>(3);
    values[0] = 1, values[1] = 2, values[2] = 3;
    pair->count = 3;
    pair->values.Set(values);
    EXPECT_TRUE(pair->transform.IsNull());
    EXPECT_EQ(pair->transform.Get(), nullptr);

    alignas(16) uint8_t copy[256];
    std::memcpy(copy, blob, sizeof(blob));
    // Wiping the source means that a pointer still leading there would read 0 instead of 3.
    std::memset(blob, 0, sizeof(blob));
    Pair* moved = reinterpret_cast<Pair*>(copy);
    ASSERT_EQ(moved->count, 3u);
    EXPECT_GE((uint8_t*)moved->values.Get(), copy);
    EXPECT_LT((uint8_t*)moved->values.Get(), copy + sizeof(copy));
    EXPECT_EQ(moved->values[2], 3.0f);
}

// Writes one block and two arrays in both byte orders, then checks every position by hand. The
// 64-byte block holds the integer at 0, twelve bytes of padding, then t at 16, q at 32 and s at
// 48.
TEST(AnimationRuntimeBlobWriter, XformsSitOnSixteenByteBoundariesAndArraysGetTheirOwnBlock)
{
    xform x;
    x.t = {1, 2, 3, 0};
    x.q = {0, 0.6f, 0, 0.8f};
    x.s = {2, 2, 2, 1};
    const uint32_t kValues[] = {7, 8, 9};
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        dynamic_array<uint8_t> output(kMemTempAlloc);
        BlobWriter writer(output, swap ? BlobWriter::kSwapEndianess : 0, -2);
        writer.Push(64, nullptr, 16);
        writer.TransferBasic((uint32_t)5);
        BlobWrite(writer, x);
        // 4 bytes, 12 of padding and three vectors of 16 fill the block exactly before it is
        // popped.
        EXPECT_EQ(writer.GetPendingBlock().written, 64u);
        writer.Pop();
        BlobWriteArrayElements(writer, kValues, 0);
        ASSERT_EQ(output.size(), 64u);  // an empty array writes nothing
        output.push_back(0xee);         // the array block starts 4-aligned after it
        BlobWriteArrayElements(writer, kValues, 3);
        // 65 bytes are rounded up to 68, and three 4-byte values end at 80.
        ASSERT_EQ(output.size(), 80u);

        // Reads a 32-bit value and undoes the swap, so that the same expectations serve both byte
        // orders. The memcpy calls avoid reading the bytes through a pointer of another type.
        auto word = [&](size_t position)
        {
            uint8_t b[4];
            std::memcpy(b, &output[position], 4);
            if (swap)
                std::swap(b[0], b[3]), std::swap(b[1], b[2]);
            uint32_t v;
            std::memcpy(&v, b, 4);
            return v;
        };
        auto number = [&](size_t position)
        {
            uint32_t v = word(position);
            float f;
            std::memcpy(&f, &v, 4);
            return f;
        };
        EXPECT_EQ(word(0), 5u);
        // Padding must be written as zeros, not left with whatever was in memory.
        for (size_t gap = 4; gap < 16; ++gap)
            EXPECT_EQ(output[gap], 0);
        EXPECT_EQ(number(16), 1.0f);
        EXPECT_EQ(number(24), 3.0f);
        EXPECT_EQ(number(36), 0.6f);
        EXPECT_EQ(number(44), 0.8f);
        EXPECT_EQ(number(48), 2.0f);
        EXPECT_EQ(number(60), 1.0f);
        EXPECT_EQ(word(68), 7u);
        EXPECT_EQ(word(76), 9u);
    }
}

// The counter has to reach the 64 bytes the writer needs for the same integer and xform: 4,
// rounded up to 16, plus 3 * 16.
TEST(AnimationRuntimeBlobSize, XformCountsThreeAlignedMembersAndTheSkipFlagDropsOne)
{
    BlobSizeTransfer counter;
    counter.AddMember(4, 4);
    BlobSizeCount(counter, xform());
    EXPECT_EQ(counter.GetSize(), 64u);

    // The flag applies to one member and clears itself, so it has to be set again before each
    // member to be dropped.
    counter.SetSkipNext();
    counter.AddMember(4, 4);
    EXPECT_FALSE(counter.GetSkipNext());
    EXPECT_EQ(counter.GetSize(), 64u);

    counter.AddMember(1, 1);
    counter.SetSkipNext();
    BlobSizeCount(counter, xform());
    EXPECT_EQ(counter.GetSize(), 65u + 15u + 32u);  // q and s only, each realigned
}

TEST(AnimationRuntimeNames, CurveTableAndNamedIds)
{
    BuildCurveNameTable();
    // The standard check value of CRC-32 for these nine digits.
    EXPECT_EQ(ComputeCRC32("123456789"), 0xCBF43926u);
    // Long enough for whole eight-byte steps and a tail; fed in two parts
    // split anywhere, the steps fall on other bytes and must agree.
    const char fox[] = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(ComputeCRC32(fox), 0x414FA339u);
    // UpdateCRC32 works on the raw running value, so the chain starts from all ones and is
    // inverted only once, at the end. The splits at 0 and at 43 also cover an empty first and an
    // empty second part.
    for (size_t split = 0; split <= sizeof(fox) - 1; ++split)
        EXPECT_EQ(~UpdateCRC32(UpdateCRC32(0xFFFFFFFFu, fox, split), fox + split, sizeof(fox) - 1 - split), 0x414FA339u)
            << split;
    EXPECT_EQ(CurveIndexFromID(ComputeCRC32("MotionT.x")), 0);
    EXPECT_EQ(CurveIndexFromID(ComputeCRC32("no such curve")), -1);
    EXPECT_STREQ(GetCurveName(41), "RightHandQ.w");
    EXPECT_STREQ(GetCurveName(42), "Spine Front-Back");
    EXPECT_STREQ(GetCurveName(94), "LeftHand.Thumb.1 Stretched");
    EXPECT_STREQ(GetCurveName(133), "RightHand.Little.3 Stretched");
    EXPECT_STREQ(GetCurveName(14), "LeftFootT.x");
    // Each name must lead back to its own index, which would fail if two names shared a hash.
    for (int i = 0; i < kCurveNameCount; ++i)
        EXPECT_EQ(CurveIndexFromID(ComputeCRC32(GetCurveName(i))), i) << GetCurveName(i);
    const CurveNamePair* pairs = GetCurveNamePairs();
    // Strictly ascending, so there are no duplicate ids either.
    for (int i = 1; i < kCurveNameCount; ++i)
        EXPECT_LT(pairs[i - 1].id, pairs[i].id);

    EXPECT_EQ(GetNamedId(0), ComputeCRC32("T"));
    EXPECT_EQ(GetNamedId(43), ComputeCRC32("GravityWeight"));
    EXPECT_EQ(GetNamedId(102), ComputeCRC32("DynamicCurve"));
    EXPECT_EQ(GetNamedIdTable(), GetNamedIdTable());

    BuildHumanTraitNames();
    EXPECT_STREQ(GetHumanTraitBoneName(24), "Left Thumb Proximal");
    EXPECT_STREQ(GetHumanTraitBoneName(53), "Right Little Distal");
    EXPECT_STREQ(GetHumanTraitMuscleName(53), "Left Thumb Spread");
    EXPECT_STREQ(GetHumanTraitMuscleName(91), "Right Little 3 Stretched");
    char name[32];
    // Names 24 to 53 are thirty finger bones, fifteen a hand. Counted from 0, index 15 is one past
    // the last, and only the side prefix is written.
    HumanBoneNameWithFinger(name, sizeof(name), 15, true);
    EXPECT_STREQ(name, "Left ");
}

TEST(AnimationRuntimeValueArray, CreateBuildAndFind)
{
    ChainedAllocator allocator(1024);
    // A new constant numbers its slots in order and leaves the ids at 0 for the caller to fill in.
    ValueArrayConstant* constant = CreateValueArrayConstant(1, 3, allocator);
    ASSERT_EQ(constant->m_Count, 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(constant->m_ValueArray[i].m_Type, 1u);
        EXPECT_EQ(constant->m_ValueArray[i].m_Index, i);
        EXPECT_EQ(constant->m_ValueArray[i].m_ID, 0u);
    }
    EXPECT_TRUE(CreateValueArrayConstant(1, 0, allocator)->m_ValueArray.IsNull());

    // Types 2 and 5 get no slot; bools and triggers share one section.
    const uint32_t kTypes[] = {2, 4, 9, 5, 7, 3, 1, 8, 6};
    ValueArrayConstant* mixed = CreateValueArrayConstant(0, 9, allocator);
    for (uint32_t i = 0; i < 9; ++i)
    {
        mixed->m_ValueArray[i].m_Type = kTypes[i];
        mixed->m_ValueArray[i].m_ID = 100 + i % 4;
    }
    // Nine entries yield only seven slots: two bools and one each of int, float, position,
    // quaternion and scale. Quaternions start as identity and scales as one, not as zeros.
    ValueArray* values = BuildValueArray(*mixed, allocator);
    EXPECT_EQ(values->m_BoolCount, 2u);
    EXPECT_EQ(values->m_IntCount, 1u);
    EXPECT_EQ(values->m_FloatCount, 1u);
    EXPECT_EQ(values->m_PositionCount, 1u);
    EXPECT_EQ(values->m_QuaternionCount, 1u);
    EXPECT_EQ(values->m_ScaleCount, 1u);
    EXPECT_EQ(values->m_QuaternionValues[0].w, 1.0f);
    EXPECT_EQ(values->m_ScaleValues[0].x, 1.0f);
    // The ids repeat every four entries, so 101 belongs to entries 1 and 5, and the first one is
    // returned. An unknown id and a null constant both give -1.
    EXPECT_EQ(FindValueIndex(mixed, 101), 1);
    EXPECT_EQ(FindValueIndex(mixed, 99), -1);
    EXPECT_EQ(FindValueIndex(nullptr, 101), -1);
}

namespace
{
// One slot of each blended type.
struct BlendFixture
{
    // Owns every array below, which is why the raw pointers are never deleted. It is declared
    // first so that it exists before the constructor body uses it.
    ChainedAllocator allocator{4096};
    ValueArrayConstant* constant;
    ValueArray* defaults;
    ValueArray* a;
    ValueArray* b;
    ValueArray* out;
    ValueArrayMask* mask;
    BlendFixture()
    {
        constant = CreateValueArrayConstant(0, 5, allocator);
        const uint32_t kTypes[] = {kFloatType, kIntType, kPositionType, kQuaternionType, kScaleType};
        for (uint32_t i = 0; i < 5; ++i)
        {
            constant->m_ValueArray[i].m_Type = kTypes[i];
            // Each type has its own section, so every slot is the first of its kind. The numbering
            // from creation would run from 0 to 4 across the types.
            constant->m_ValueArray[i].m_Index = 0;
        }
        defaults = BuildValueArray(*constant, allocator);
        a = BuildValueArray(*constant, allocator);
        b = BuildValueArray(*constant, allocator);
        out = BuildValueArray(*constant, allocator);
        mask = BuildValueArrayMask(*constant, allocator);
        MaskSetAll(*mask, true);
        defaults->m_FloatValues[0] = 8;
        defaults->m_IntValues[0] = 9;
        a->m_FloatValues[0] = 2, b->m_FloatValues[0] = 4;
        a->m_IntValues[0] = 1, b->m_IntValues[0] = 2;
        a->m_PositionValues[0] = {1, 0, 0, 0};
        // The negated identity is the same rotation as the identity that a holds, so a blend must
        // bring the signs together before adding.
        b->m_QuaternionValues[0] = {0, 0, 0, -1};
    }
};
}  // namespace

TEST(AnimationRuntimeValueArray, WeightedAndLayerBlends)
{
    struct Case
    {
        float wa, wb;
        bool withDefaults;
        float expectedFloat;
        int32_t expectedInt;
    };
    // Floats are a plain weighted sum: 0.1 * 2 + 0.15 * 4 = 0.8, not divided by the total. With
    // defaults, 0.25 * 2 + 0.75 * 8 = 6.5. An int can't be mixed, so the input with the larger
    // weight supplies it, and the default's 9 is not taken even at three quarters.
    const Case kCases[] = {
        {1, 0, false, 2, 1},        // one input of weight 1
        {0.5f, 0.5f, false, 3, 1},  // equal weights: the first input's int
        {0.25f, 0, true, 6.5f, 1},  // three quarters of the default added
        {0.1f, 0.15f, false, 0.8f, 2},
    };
    for (const Case& c : kCases)
    {
        BlendFixture f;
        const ValueArray* inputs[] = {f.a, f.b};
        const float weights[] = {c.wa, c.wb};
        WeightedValueBlend(c.withDefaults ? f.defaults : nullptr, *f.out, inputs, weights, 2, *f.mask);
        EXPECT_NEAR(f.out->m_FloatValues[0], c.expectedFloat, 1e-5f);
        EXPECT_EQ(f.out->m_IntValues[0], c.expectedInt);
        // At equal weights, a sum without matched signs would cancel to zero. Either sign of w is
        // the same rotation.
        EXPECT_NEAR(std::fabs(f.out->m_QuaternionValues[0].w), 1.0f, 1e-5f);
    }

    // A slot no lower layer wrote blends from its default, then is no longer pending.
    BlendFixture f;
    ValueArrayMask* pending = BuildValueArrayMask(*f.constant, f.allocator);
    MaskSetAll(*pending, true);
    // A leftover value that must not show up in the result, since the slot is still marked as
    // pending.
    f.out->m_FloatValues[0] = 100;
    LayerValueBlend(*f.defaults, *f.a, *f.mask, false, *f.out, *pending, 0.3f);
    EXPECT_NEAR(f.out->m_FloatValues[0], 8 + 0.3f * (2 - 8), 1e-5f);
    EXPECT_EQ(pending->m_FloatValues[0], 0);
    // Weight exactly 0.5 keeps the base int.
    EXPECT_EQ(f.out->m_IntValues[0], 9);
    // The additive form puts 0.5 * 2 on top of the 6.2 left by the previous blend and ignores the
    // default, because the slot is no longer pending.
    LayerValueBlend(*f.defaults, *f.a, *f.mask, true, *f.out, *pending, 0.5f);
    EXPECT_NEAR(f.out->m_FloatValues[0], 0.5f * 2 + 6.2f, 1e-5f);
    EXPECT_EQ(f.out->m_IntValues[0], 9);

    // The full mask becomes an empty one, so the copy below, which skips masked slots, now brings
    // a's 2 over b's 4.
    MaskInvert(*f.mask);
    EXPECT_EQ(f.mask->m_FloatValues[0], 0);
    CopyWhereUnmasked(*f.a, *f.b, *f.mask);
    EXPECT_EQ(f.b->m_FloatValues[0], 2.0f);
}
