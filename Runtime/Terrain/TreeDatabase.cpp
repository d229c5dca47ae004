#include "Runtime/Terrain/TreeDatabase.h"

#include <algorithm>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Terrain/TerrainData.h"

TreeDatabase::TreeDatabase(TerrainData* owner)
    : m_Owner(owner), m_TreePrototypes(kMemTerrain), m_TreeInstances(kMemTerrain)
{
}

void TreeDatabase::ValidateTrees()
{
    const int32_t prototypeCount = (int32_t)m_TreePrototypes.size();
    dynamic_array<int32_t> reported(kMemTempAlloc);
    size_t kept = 0;
    for (size_t i = 0; i < m_TreeInstances.size(); ++i)
    {
        TreeInstance instance = m_TreeInstances[i];
        if (instance.index < 0 || instance.index >= prototypeCount)
        {
            if (std::find(reported.begin(), reported.end(), instance.index) == reported.end())
            {
                reported.push_back(instance.index);
                ErrorStringObject(Format("Tree removed: invalid prototype %d", instance.index),
                                  m_Owner != nullptr ? m_Owner->GetInstanceID() : 0);
            }
            continue;
        }
        // NaN compares false both ways; it is put at 0 like a position below the terrain.
        for (int axis = 0; axis < 3; ++axis)
        {
            float& value = instance.position[axis];
            value = value > 1.0f ? 1.0f : (value >= 0.0f ? value : 0.0f);
        }
        m_TreeInstances[kept++] = instance;
    }
    m_TreeInstances.resize_uninitialized(kept);
}

void TreeDatabase::UpdateTreeInstances()
{
    ValidateTrees();
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(kTreeInstancesChanged);
}
