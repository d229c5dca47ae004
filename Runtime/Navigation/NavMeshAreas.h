#pragma once

#include <string>

#include "Runtime/Managers/GlobalGameManager.h"

// The project's 32 navigation areas: a name and a traversal cost for every
// area index a polygon or off-mesh link can carry. Agents copy the costs when
// they join the crowd; the names are only stored.
class NavMeshAreas : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(NavMeshAreas, GlobalGameManager, NavMeshAreas)

public:
    enum
    {
        kAreaCount = 32,
    };
    struct Area
    {
        std::string name;
        float cost;
    };

    NavMeshAreas(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshAreas() override;

    void Reset() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // 0 with an error for an index of 32 or more.
    float GetAreaCost(unsigned index) const;
    const Area& GetArea(int index) const { return m_Areas[index]; }
    void SetArea(int index, const char* name, float cost)
    {
        m_Areas[index].name = name;
        m_Areas[index].cost = cost;
    }

private:
    Area m_Areas[kAreaCount];
};

// The manager in table slot 15, or null.
NavMeshAreas* GetNavMeshAreas();
