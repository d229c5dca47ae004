/*
 * Gives the manager tests a hand-driven clock, byte-level reads and writes of objects, and a
 * manager table of their own. ManualRealClock installs a function that returns one file-wide time
 * value, so a time manager created while it lives measures its frames from that value.
 * LoadTimeSettings builds on ReadObjectBytes, and ManagerTableScope saves state in its constructor
 * and puts it back in its destructor.
 */
#include "Runtime/Managers/Tests/ManagersTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// Shared by every ManualRealClock, because the clock hook is a plain function pointer and carries
// no object; constructing a second one moves the first one's time too.
double g_ManualNow = 0;

double ManualNow()
{
    return g_ManualNow;
}
}  // namespace

ManualRealClock::ManualRealClock(double start)
{
    g_ManualNow = start;
    SetTimeManagerClock(ManualNow);
}

ManualRealClock::~ManualRealClock()
{
    SetTimeManagerClock(nullptr);
}

void ManualRealClock::Advance(double seconds)
{
    g_ManualNow += seconds;
}

double ManualRealClock::Now() const
{
    return g_ManualNow;
}

std::vector<uint8_t> WriteObjectBytes(Object& object)
{
    BlockMemoryCacheWriter cacher(kMemTempAlloc);
    StreamWriteTransfer transfer(0);
    transfer.GetCachedWriter().Init(&cacher);
    object.VirtualTransferStreamWrite(transfer);
    // The position is taken before Complete ends the writer; a length of 0 skips the block read
    // and returns an empty vector.
    uint64_t length = transfer.GetCachedWriter().GetPosition();
    transfer.GetCachedWriter().Complete();
    std::vector<uint8_t> bytes(length);
    if (length > 0)
        MemoryCacherReadBlocks(cacher.GetBlocks(), length, BlockMemoryCacheWriter::kBlockSize)
            .DirectRead(bytes.data(), 0, length);
    return bytes;
}

void ReadObjectBytes(Object& object, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 8);
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    object.VirtualTransferStreamRead(transfer);
    transfer.GetCachedReader().End();
}

void LoadTimeSettings(TimeManager& time, float fixedTimestep, float maximumTimestep, float timeScale)
{
    const float values[3] = {fixedTimestep, maximumTimestep, timeScale};
    std::vector<uint8_t> bytes(sizeof(values));
    std::memcpy(bytes.data(), values, sizeof(values));
    ReadObjectBytes(time, bytes);
    // Must precede OnAfterLoad, which divides by the fixed step: a stored 0 becomes 0.0001 here
    // first.
    time.CheckConsistency();
    time.OnAfterLoad(0);
}

ManagerTableScope::ManagerTableScope()
{
    EnsureEngineClassesInitialized();
    InitializeManagerClassIDs();
    m_Saved = GetManagerTable();
    for (int slot = 0; slot < kManagerCount; ++slot)
        SetManagerSlot(slot, nullptr);
    Object::FindAllDerivedObjectIDs(ClassID(GameManager), &m_ManagersBefore, true);
}

ManagerTableScope::~ManagerTableScope()
{
    std::vector<int> managers;
    Object::FindAllDerivedObjectIDs(ClassID(GameManager), &managers, true);
    for (int id : managers)
    {
        // binary_search needs the constructor's ids in ascending order; an id found there predates
        // the scope and is left alive.
        if (!std::binary_search(m_ManagersBefore.begin(), m_ManagersBefore.end(), id))
            DestroyObjectByInstanceID(id);
    }
    GetManagerTable() = m_Saved;
}
