/*
 * Checks the labelled memory manager through its public calls: which allocator serves a label, how
 * a block finds its owner again when it is freed or reallocated under another label, what an
 * out-of-memory report contains, and how operator new and delete reach the manager. Tests on the
 * process-wide manager share its allocators with the rest of the running program, so they compare
 * allocation counts with values read at their start, not with zero. The activation test builds a
 * manager of its own, because it needs the states before InitializeAllocators and after
 * ReleaseAllocators.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/MemoryLog.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/TestAllocators.h"

namespace
{
LabelledMemoryManager& Manager()
{
    return GetLabelledMemoryManager();
}

// Looks the owner up by address and not by label, so it shows where a block really came from even
// when a request was served elsewhere. Returning std::string makes EXPECT_EQ against a literal
// compare text instead of pointers.
std::string OwnerName(const void* p)
{
    BaseAllocator* owner = Manager().GetAllocatorContainingPtr(p);
    return owner != nullptr ? owner->GetName() : "none";
}

}  // namespace

TEST(MemoryLabels, VariablesHoldTheirOwnNumberAndNamesFollowTheTable)
{
    struct Case
    {
        MemLabelIdentifier variable;
        int number;
        const char* name;
    };
    const Case cases[] = {
        {kMemDefault, 0, "Default"},
        {kMemNewDelete, 2, "NewDelete"},
        {kMemManager, 6, "Manager"},
        {kMemTexture, 13, "Texture"},
        {kMemMonoCode, 41, "MonoCode"},
        {kMemBaseObject, 42, "BaseObject"},
        {kMemWebCam, 48, "WebCam"},
        {kMemCulling, 52, "Culling"},
        {kMemUtility, 62, "Utility"},
        {kMemCADImporter, 88, "CADImporter"},
        {kMemTempAlloc, 89, "TempAlloc"},
        {kMemTempJobAlloc, 90, "TempJobAlloc"},
        {kMemTempOverflow, 91, "TempOverflow"},
        {kMemGIS, 100, "GIS"},
        {kMemInvalidAlloc, 101, "InvalidAlloc"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.number, c.variable) << c.name;
        EXPECT_STREQ(c.name, GetMemoryLabelName(c.number));
    }
    // Numbers past 101, the last named label, share one text, both directly behind the table and
    // far beyond it, so a custom label's number can be passed here.
    EXPECT_STREQ("Custom", GetMemoryLabelName(102));
    EXPECT_STREQ("Custom", GetMemoryLabelName(4000));
}

TEST(MemoryManager, RoutesEachLabelToItsAllocator)
{
    struct Case
    {
        MemLabelIdentifier label;
        const char* allocator;
        // A property of the label, not of the allocator: kMemTempOverflow and kMemDefault both
        // lead to ALLOC_DEFAULT, yet the first is temporary and the second is not.
        bool temporary;
    };
    const Case cases[] = {
        {kMemDefault, "ALLOC_DEFAULT", false},
        {kMemNewDelete, "IOS new_delete", false},
        {kMemDynamicGeometry, "ALLOC_GFX", false},
        {kMemBatchedGeometry, "ALLOC_GFX", false},
        {kMemTexture, "ALLOC_GFX", false},
        {kMemShader, "ALLOC_DEFAULT", false},
        {kMemBaseObject, "ALLOC_GAMEOBJECT", false},
        {kMemProfiler, "ALLOC_PROFILER", false},
        {kMemMemoryProfilerString, "ALLOC_PROFILER", false},
        {kMemCulling, "ALLOC_DEFAULT", false},
        {kMemTempAlloc, "ALLOC_TEMP_THREAD", true},
        {kMemTempJobAlloc, "ALLOC_TEMP_JOB", true},
        {kMemTempOverflow, "ALLOC_DEFAULT", true},
        {kMemInvalidAlloc, "ALLOC_DEFAULT", false},
    };
    // Without activation the labels lead to the fallback pools, and each name compared below would
    // differ for that one reason.
    ASSERT_TRUE(Manager().IsActive());
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.allocator, Manager().GetAllocator(c.label)->GetName()) << GetMemoryLabelName(c.label);
        EXPECT_EQ(c.temporary, Manager().IsTemporaryLabel(c.label)) << GetMemoryLabelName(c.label);
    }
    // The owned allocators in creation order, as the overview lists them.
    const char* owned[] = {"ALLOC_DEFAULT",    "ALLOC_TEMP_JOB", "IOS new_delete",
                           "ALLOC_GAMEOBJECT", "ALLOC_GFX",      "ALLOC_PROFILER"};
    // An ASSERT, so that the loop below does not index past the owned allocators when there are
    // fewer. ALLOC_TEMP_THREAD serves a label above but is not one of these six.
    ASSERT_EQ(6, Manager().GetOwnedAllocatorCount());
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(owned[i], Manager().GetOwnedAllocator(i)->GetName());
}

TEST(MemoryManager, ZeroSizedRequestsGetUsableBlocks)
{
    void* p = AllocateWithLabel(0, 1, kMemDefault, kAllocateOptionNone, "", __LINE__);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, (uintptr_t)p % 16);
    // A request for 0 bytes is recorded as 1 byte, and its alignment of 1 becomes 16.
    EXPECT_EQ(1u, Manager().GetAllocator(kMemDefault)->GetPtrSize(p));
    FreeWithLabel(p, kMemDefault);

    void* q = ::operator new(0);
    EXPECT_EQ("IOS new_delete", OwnerName(q));
    // Operator new has its own minimum: an empty request is recorded as 4 bytes, where the
    // labelled call above gives 1.
    EXPECT_EQ(4u, Manager().GetAllocator(kMemNewDelete)->GetPtrSize(q));
    ::operator delete(q);
}

TEST(MemoryManager, AlignmentBecomesAMultipleOfSixteen)
{
    const int alignments[] = {1, 8, 16, 17, 32, 64, 4096};
    for (int align : alignments)
    {
        void* p = AllocateWithLabel(24, align, kMemDefault, kAllocateOptionNone, "", __LINE__);
        ASSERT_NE(nullptr, p);
        // The expected alignment is at least 16 and otherwise the next multiple of 16: 1 and 8
        // become 16, 17 becomes 32, and 32, 64 and 4096 stay as they are.
        EXPECT_EQ(0u, (uintptr_t)p % (align < 16 ? 16 : (align == 17 ? 32 : align))) << align;
        FreeWithLabel(p, kMemDefault);
    }
}

TEST(MemoryManager, ReallocateOfNullAllocatesAndToZeroFrees)
{
    BaseAllocator* allocator = Manager().GetAllocator(kMemDefault);
    // The default allocator already holds blocks of the running program, so only the change
    // against this count says something about the calls below.
    int before = allocator->GetNumberOfAllocations();
    void* p = ReallocateWithLabel(nullptr, 40, 16, kMemDefault, kAllocateOptionNone, "", __LINE__);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(before + 1, allocator->GetNumberOfAllocations());
    EXPECT_EQ(nullptr, ReallocateWithLabel(p, 0, 16, kMemDefault, kAllocateOptionNone, "", __LINE__));
    EXPECT_EQ(before, allocator->GetNumberOfAllocations());
    // The default allocator stops claiming a block as soon as it is freed, unlike the new/delete
    // allocator, which still claims a block while a thread keeps it. Only the address is passed
    // here; the test does not read the freed memory.
    EXPECT_FALSE(allocator->Contains(p));
}

TEST(MemoryManager, ReallocateUnderAnotherLabelMovesTheBlock)
{
    BaseAllocator* defaults = Manager().GetAllocator(kMemDefault);
    BaseAllocator* objects = Manager().GetAllocator(kMemBaseObject);
    int defaultCount = defaults->GetNumberOfAllocations();
    int objectCount = objects->GetNumberOfAllocations();

    char* p = static_cast<char*>(AllocateWithLabel(64, 16, kMemDefault, kAllocateOptionNone, "", __LINE__));
    for (int i = 0; i < 64; ++i)
        p[i] = (char)i;
    // The new label belongs to a different allocator, so the block has to move although it
    // shrinks. The first 32 of the 64 bytes come along, and the old block is freed, which brings
    // the default allocator's count back to its start value.
    char* q = static_cast<char*>(ReallocateWithLabel(p, 32, 16, kMemBaseObject, kAllocateOptionNone, "", __LINE__));
    ASSERT_NE(nullptr, q);
    EXPECT_EQ("ALLOC_GAMEOBJECT", OwnerName(q));
    EXPECT_EQ(32u, objects->GetPtrSize(q));
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ((char)i, q[i]);
    EXPECT_EQ(defaultCount, defaults->GetNumberOfAllocations());
    EXPECT_EQ(objectCount + 1, objects->GetNumberOfAllocations());

    // Freed under a label whose allocator does not own it: found through its owner.
    FreeWithLabel(q, kMemDefault);
    EXPECT_EQ(objectCount, objects->GetNumberOfAllocations());
}

TEST(MemoryManager, TempAllocOnAThreadWithoutStackIsServedAsDefault)
{
    void* p = nullptr;
    std::string owner;
    // A std::thread does not pass through ThreadInitialize, so s_CurrentStack is null on it and
    // TLSAllocator::Allocate returns null. The manager then has to serve the request from the
    // default allocator instead of failing it.
    std::thread foreign(
        [&]
        {
            p = AllocateWithLabel(100, 16, kMemTempAlloc, kAllocateOptionNone, "", __LINE__);
            owner = OwnerName(p);
            // The same label is used for the free although the block belongs to ALLOC_DEFAULT:
            // with no stack on this thread TLSAllocator::TryDeallocate returns false, and the
            // block must be released through its real owner.
            FreeWithLabel(p, kMemTempAlloc);
        });
    foreign.join();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ("ALLOC_DEFAULT", owner);
}

TEST(MemoryManager, OutOfMemoryIsReportedWithLabelLineAndOverview)
{
    ExhaustedAllocator exhausted;
    MemLabelIdentifier label = Manager().RegisterCustomAllocator(&exhausted);
    // Custom labels are numbered from the end of the built-in ones, so they cannot take the number
    // of a built-in label.
    ASSERT_GE(label, kMemLabelBuiltinCount);

    ConsoleCapture console;
    EXPECT_EQ(nullptr, AllocateWithLabel(100, 16, label, kAllocateOptionReturnNullIfOutOfMemory, "", 55));
    EXPECT_EQ("", console.Text()) << "a request that may fail is quiet";

    // Alignment 8 is asked for here and 16 is expected in the report, which prints the value after
    // rounding. The 77 is passed in place of __LINE__ so that the expected text does not depend on
    // where this call stands.
    EXPECT_EQ(nullptr, AllocateWithLabel(100, 8, label, kAllocateOptionNone, "", 77));
    std::string text = console.Text();
    const std::string report =
        "Could not allocate memory: System out of memory!\n"
        "Trying to allocate: 100B with 16 alignment. MemoryLabel: Custom\n"
        "Allocation happend at: Line:77 in \n"
        "Memory overview\n\n"
        "[ ALLOC_DEFAULT ] used: ";
    // Once on the console, once through the log with its own line.
    size_t first = text.find(report);
    // Has to stop the test on failure: the next search starts at first + 1, and with npos that sum
    // wraps to 0, so one copy of the report could pass as the second.
    ASSERT_NE(std::string::npos, first) << text;
    EXPECT_NE(std::string::npos, text.find(report, first + 1)) << text;
    EXPECT_NE(std::string::npos, text.find("[ ALLOC_PROFILER ] used: ")) << text;
    EXPECT_NE(std::string::npos, text.find("(Filename:  Line: 963)")) << text;
    // The allocator is a local object, so its label must be given up before the test returns and
    // destroys it.
    Manager().UnregisterCustomAllocator(label);

    // The report names built-in labels by their text.
    ConsoleCapture second;
    // Calling the report directly checks a built-in label without having to exhaust the allocator
    // behind it.
    Manager().ReportOutOfMemory(1 << 20, 32, kMemTempJobAlloc, 12, "");
    EXPECT_NE(std::string::npos, second.Text().find("MemoryLabel: TempJobAlloc\n"));
}

TEST(MemoryManager, ReportsGoToStandardErrorWithoutTheLoggingArea)
{
    // Kept so that the interface can be registered again below; without that, later tests would
    // find no log.
    IMemoryLog* registered = GetModuleInterface<IMemoryLog>();
    ASSERT_NE(nullptr, registered) << "the logging area registers itself when the runtime starts";

    SetModuleInterface<IMemoryLog>(nullptr);
    ConsoleCapture console;
    testing::internal::CaptureStderr();
    MemoryLogError("an allocator error", 19);
    MemoryLogOutOfMemory("out of memory", 963);
    MemoryPrintConsole("a console line");
    std::string written = testing::internal::GetCapturedStderr();
    SetModuleInterface<IMemoryLog>(registered);

    // On this path each message gets one newline, and the line numbers 19 and 963 are not printed.
    EXPECT_EQ("an allocator error\nout of memory\na console line\n", written);
    EXPECT_EQ("", console.Text());

    MemoryLogError("through the console again", 19);
    EXPECT_NE(std::string::npos, console.Text().find("through the console again")) << console.Text();
}

TEST(MemoryManager, CustomLabelWithoutAllocatorIsServedAsDefault)
{
    ExhaustedAllocator exhausted;
    MemLabelIdentifier label = Manager().RegisterCustomAllocator(&exhausted);
    // The label keeps its number after this call but has no allocator behind it. Using it must
    // lead to the default allocator and not to the local object registered before.
    Manager().UnregisterCustomAllocator(label);
    void* p = AllocateWithLabel(10, 16, label, kAllocateOptionNone, "", __LINE__);
    EXPECT_EQ("ALLOC_DEFAULT", OwnerName(p));
    FreeWithLabel(p, label);
}

TEST(MemoryManager, BeforeActivationEverythingComesFromTheFallbackPools)
{
    // A manager of its own, as the process has before its first ThreadInitialize.
    std::unique_ptr<LabelledMemoryManager> manager(new LabelledMemoryManager());
    ASSERT_FALSE(manager->IsActive());
    BaseAllocator* fallback = manager->GetFallbackAllocator();
    EXPECT_STREQ("ALLOC_FALLBACK", fallback->GetName());

    void* early[3];
    // These three labels lead to three different allocators once the manager is active, so finding
    // all their blocks in the fallback shows that the label plays no part before activation.
    MemLabelIdentifier labels[3] = {kMemTexture, kMemTempAlloc, kMemBaseObject};
    for (int i = 0; i < 3; ++i)
    {
        early[i] = manager->Allocate(100, 16, labels[i], kAllocateOptionNone, "", __LINE__);
        ASSERT_TRUE(fallback->Contains(early[i]));
    }
    // An exact count is possible here because nothing else uses this manager.
    EXPECT_EQ(3, fallback->GetNumberOfAllocations());

    // Activation changes where new requests go but does not move existing blocks: the three early
    // ones stay with the fallback until they are freed.
    manager->InitializeAllocators();
    ASSERT_TRUE(manager->IsActive());
    void* late = manager->Allocate(100, 16, kMemTexture, kAllocateOptionNone, "", __LINE__);
    EXPECT_STREQ("ALLOC_GFX", manager->GetAllocatorContainingPtr(late)->GetName());

    // Blocks from before activation are freed through their owner, under any label.
    manager->Deallocate(early[0], kMemTempAlloc);
    manager->Deallocate(early[1], kMemDefault);
    manager->Deallocate(early[2], kMemBaseObject);
    EXPECT_EQ(0, fallback->GetNumberOfAllocations());
    manager->Deallocate(late, kMemTexture);

    // Called once no block from this manager is live any more. Afterwards the labels lead back to
    // the fallback, as the loop below checks for each built-in one.
    manager->ReleaseAllocators();
    EXPECT_FALSE(manager->IsActive());
    for (MemLabelIdentifier label = 0; label < kMemLabelBuiltinCount; ++label)
        EXPECT_EQ(fallback, manager->GetAllocator(label)) << GetMemoryLabelName(label);
}

TEST(MemoryManager, NewAndDeleteOnForeignThreadsGoThroughTheManager)
{
    size_t calls = GetNewDeleteCallCount();
    size_t foreign = GetNewDeleteForeignThreadCallCount();
    std::string owner;
    std::thread thread(
        [&]
        {
            std::unique_ptr<int[]> values(new int[1000]);
            // The owner is looked up while the array is live; the unique_ptr deletes it at the end
            // of this body, still on the foreign thread.
            owner = OwnerName(values.get());
        });
    thread.join();
    EXPECT_EQ("IOS new_delete", owner);
    // Only a lower bound, since other code in the process may call new and delete between the two
    // readings.
    EXPECT_GT(GetNewDeleteCallCount(), calls);
    EXPECT_GT(GetNewDeleteForeignThreadCallCount(), foreign);

    // A block the system heap handed out directly is not the new/delete allocator's.
    void* raw = malloc(64);
    EXPECT_FALSE(Manager().GetAllocator(kMemNewDelete)->Contains(raw));
    free(raw);
}

// A small block freed on a thread is kept for that thread's next request of
// its size class: it stays the new/delete allocator's while kept (so a later
// free of it is still recognised), carries the size of each new request, and
// goes back to the system when its thread ends.
TEST(MemoryManager, NewDeleteKeepsFreedSmallBlocksPerThreadUntilTheThreadEnds)
{
    BaseAllocator* newDelete = Manager().GetAllocator(kMemNewDelete);
    void* first = nullptr;
    void* second = nullptr;
    size_t secondSize = 0;
    bool ownedWhileKept = false;
    std::thread thread(
        [&]
        {
            first = ::operator new(488);
            ::operator delete(first);
            ownedWhileKept = newDelete->Contains(first);
            // 488 and 481 bytes fall into one size class, so the block just freed is handed out
            // again, and its recorded size must change from 488 to 481.
            second = ::operator new(481);
            secondSize = newDelete->GetPtrSize(second);
            // A size of another class is not served from this block.
            void* other = ::operator new(200);
            EXPECT_NE(other, first);
            ::operator delete(other);
            ::operator delete(second);
        });
    thread.join();
    EXPECT_TRUE(ownedWhileKept);
    EXPECT_EQ(first, second);
    EXPECT_EQ(481u, secondSize);
    // Checked after join, because the thread gives its kept blocks back when it ends. Only the
    // address is looked up.
    EXPECT_FALSE(newDelete->Contains(second)) << "the ended thread's blocks went back to the system";
}

// A block deleted on another thread than the one that made it is kept by the
// deleting thread. A second delete of a kept block changes nothing: the
// thread's next two requests of that class still get two different blocks.
TEST(MemoryManager, NewDeleteKeepsBlocksFreedOnAnotherThreadAndIgnoresASecondDelete)
{
    BaseAllocator* newDelete = Manager().GetAllocator(kMemNewDelete);
    void* made = ::operator new(100);
    void* reused = nullptr;
    void* next = nullptr;
    std::thread thread(
        [&]
        {
            newDelete->Deallocate(made);
            // If this second call put the block on the thread's list again, the two requests below
            // would both receive it. Sizes 97, 100 and 112 share a class, so both requests look at
            // the same list.
            newDelete->Deallocate(made);
            reused = ::operator new(97);
            next = ::operator new(112);
            ::operator delete(next);
            ::operator delete(reused);
        });
    thread.join();
    EXPECT_EQ(made, reused);
    EXPECT_NE(reused, next);
}

// A thread that moves from one new/delete allocator to another forgets what
// it learnt of the first one's record: the second refuses the first's blocks.
TEST(MemoryManager, NewDeleteAllocatorsRefuseEachOthersBlocksOnOneThread)
{
    IphoneNewLabelAllocator first;
    IphoneNewLabelAllocator second;
    void* kept = first.Allocate(64, 16);
    void* live = first.Allocate(64, 16);
    // Makes this thread work with the first allocator's record before it turns to the second one,
    // which must not answer from that record.
    first.Deallocate(kept);
    EXPECT_FALSE(second.TryDeallocate(live));
    // The refusal above must leave the block untouched, and the first allocator must still
    // recognise it after the thread has used the second.
    EXPECT_TRUE(first.TryDeallocate(live));
}
