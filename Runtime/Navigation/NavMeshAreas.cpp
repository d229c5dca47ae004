/*
 * Keeps the fixed table of area names and costs and moves it in and out of storage. Transfer works
 * on a temporary list rather than on the table, since a stored list may have another length, and
 * copies back only what was really read. Agents reach the costs through GetNavMeshAreas and
 * GetAreaCost.
 */
#include "Runtime/Navigation/NavMeshAreas.h"

#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// One stored entry of the table.
struct NavMeshAreaData
{
    static const char* GetTypeString() { return "NavMeshAreaData"; }
    std::string name;
    // An entry stored without a cost counts as 1.
    float cost = 1.0f;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(name, "name");
        // Names vary in length, so padding is needed before the float.
        transfer.Align();
        transfer.Transfer(cost, "cost");
    }
};
}  // namespace

// Only the costs need a value here; the names start empty until Reset or loading fills them.
NavMeshAreas::NavMeshAreas(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    for (Area& area : m_Areas)
        area.cost = 1.0f;
}

NavMeshAreas::~NavMeshAreas() {}

void NavMeshAreas::Reset()
{
    Super::Reset();
    // Names past the built-in three are the project's and stay.
    m_Areas[0].name = "Walkable";
    m_Areas[1].name = "Not Walkable";
    m_Areas[2].name = "Jump";
    // Jump, index 2, costs 2, twice as much as the others.
    for (int i = 0; i < kAreaCount; ++i)
        m_Areas[i].cost = i == 2 ? 2.0f : 1.0f;
}

float NavMeshAreas::GetAreaCost(unsigned index) const
{
    // The index is unsigned, so one comparison also catches a negative int: -1 arrives as
    // 4294967295.
    VANTU_FAIL_IF(index >= (unsigned)kAreaCount, 0.0f, "Index out of bounds");
    return m_Areas[index].cost;
}

template <class TransferFunction>
void NavMeshAreas::Transfer(TransferFunction& transfer)
{
    // The manager part stores nothing.
    transfer.SetVersion(2);
    std::vector<NavMeshAreaData> areas(kAreaCount);
    for (int i = 0; i < kAreaCount; ++i)
    {
        areas[i].name = m_Areas[i].name;
        areas[i].cost = m_Areas[i].cost;
    }
    transfer.Transfer(areas, "areas", 0x800);
    if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> ||
                  std::is_same_v<TransferFunction, SwappedReadTransfer> ||
                  std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // A stored table of another length fills the entries it has; the
        // rest keep their values and extra stored entries are dropped.
        if (transfer.DidReadLastProperty())
        {
            // With 40 stored entries 32 are copied; with 20, areas 20 to 31 keep what they had.
            const size_t count = areas.size() < (size_t)kAreaCount ? areas.size() : (size_t)kAreaCount;
            for (size_t i = 0; i < count; ++i)
            {
                m_Areas[i].name = areas[i].name;
                m_Areas[i].cost = areas[i].cost;
            }
        }
    }
    // Older data named area 0 "Default".
    if (m_Areas[0].name == "Default")
        m_Areas[0].name = "Walkable";
}

// The lookup takes the class ID as well as the slot, which is what the cast relies on.
NavMeshAreas* GetNavMeshAreas()
{
    return static_cast<NavMeshAreas*>(GetManagerSlotOfClass(kNavMeshAreasSlot, ClassID(NavMeshAreas)));
}

VANTU_INSTANTIATE_TRANSFER(NavMeshAreas)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(NavMeshAreas)

VANTU_IMPLEMENT_OBJECT_CLASS(NavMeshAreas, "NavMeshAreas")
