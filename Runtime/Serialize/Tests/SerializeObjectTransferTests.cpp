/*
 * Sends one named object through stream writing, then reads it back by the native, the
 * byte-swapped and the layout-driven path. The bytes of the write feed the native and the safe
 * read, and the type tree generated from the written object tells the safe read how they are laid
 * out.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

TEST(SerializeObjectTransfer, NamedObjectStoresItsNameInEveryKind)
{
    EnsureEngineClassesInitialized();
    NamedObject* written = MakeLiveObject<NamedObject>();
    NamedObject* read = MakeLiveObject<NamedObject>();
    written->SetName("abc");

    BlockMemoryCacheWriter cacher(kMemTempAlloc);
    StreamWriteTransfer write(0);
    write.GetCachedWriter().Init(&cacher);
    written->VirtualTransferStreamWrite(write);
    // The position is taken before Complete and gives the number of bytes to copy out of the block
    // cache.
    uint64_t length = write.GetCachedWriter().GetPosition();
    write.GetCachedWriter().Complete();
    std::vector<uint8_t> bytes(length);
    MemoryCacherReadBlocks(cacher.GetBlocks(), length, BlockMemoryCacheWriter::kBlockSize)
        .DirectRead(bytes.data(), 0, length);
    // A 4-byte length, three letters and one byte of padding to a multiple of 4 make 8 bytes.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 0}));

    SerializeTestBytes native(bytes, 4);
    StreamReadTransfer streamRead(0, kMemTempAlloc);
    streamRead.GetCachedReader().Init(native.Cacher(), 0, bytes.size());
    read->VirtualTransferStreamRead(streamRead);
    EXPECT_EQ(streamRead.GetCachedReader().End(), 8u);
    EXPECT_STREQ(read->GetName(), "abc");

    // The same layout with a big-endian length of 2 and two padding bytes. The different name also
    // ensures that the safe read below has to change it back to "abc".
    SerializeTestBytes swapped({0, 0, 0, 2, 'x', 'y', 0, 0}, 4);
    SwappedReadTransfer swappedRead(0, kMemTempAlloc);
    swappedRead.GetCachedReader().Init(swapped.Cacher(), 0, 8);
    read->VirtualTransferSwappedRead(swappedRead);
    EXPECT_EQ(swappedRead.GetCachedReader().End(), 8u);
    EXPECT_STREQ(read->GetName(), "xy");

    TypeTree tree;
    GenerateTypeTree(*written, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.GetFieldName(), "Base");
    EXPECT_STREQ(root.GetTypeName(), "NamedObject");
    // The name has no fixed length, so neither has the object: its size is stored as -1.
    EXPECT_EQ(root.GetNode().m_ByteSize, -1);
    TypeTreeIterator name = root.FindByPath("m_Name");
    ASSERT_FALSE(name.IsNull());
    EXPECT_STREQ(name.GetTypeName(), "string");
    EXPECT_EQ(name.GetNode().m_MetaFlag, (uint32_t)(MetaFlag::AlignAfter | MetaFlag::ChildAligns));

    SafeReadTransfer safeRead(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    safeRead.GetCachedReader().Init(native.Cacher(), 0, bytes.size());
    read->VirtualTransferSafeRead(safeRead);
    safeRead.GetCachedReader().End();
    EXPECT_STREQ(read->GetName(), "abc");

    DestroySingleObject(written);
    DestroySingleObject(read);
}
