// Agents, obstacles and off-mesh links come in scenes and bundles: every
// stored value is outside input. Each input is read as each of the three
// components through the three reading kinds (and the safe read in the
// other byte order). After the load clamps, the agent's crowd parameters and
// the obstacle's shape stay within their bounds, the obstacle's frame step
// and the link's rebuild run without faulting, and writing back works.
#include <cmath>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/OffMeshLink.h"

namespace
{
void CheckAgent(NavMeshAgent& agent)
{
    agent.CheckConsistency();
    if (agent.GetAvoidancePriority() < 0 || agent.GetAvoidancePriority() > 99)
        __builtin_trap();
    const AgentMotionParams params = agent.BuildMotionParams();
    if (!(params.radius >= 0.00001f) || !(params.height >= 0.00001f) || params.obstacleAvoidanceType > 4)
        __builtin_trap();
    if (agent.ApplyCrowdResult(0.1f) != 0)
        __builtin_trap();
    WriteFuzzObject(agent);
}

void CheckObstacle(NavMeshObstacle& obstacle)
{
    obstacle.FitToBounds(nullptr, nullptr);
    obstacle.CheckConsistency();
    const Vector3f extents = obstacle.GetExtents();
    if (!(extents.x >= 0.00001f) || !(extents.y >= 0.00001f) || !(extents.z >= 0.00001f))
        __builtin_trap();
    if (obstacle.GetShape() != NavMeshObstacle::kBox && obstacle.GetShape() != NavMeshObstacle::kCapsule)
        __builtin_trap();
    obstacle.UpdateState(0.1f);
    obstacle.GetScaledExtents();
    WriteFuzzObject(obstacle);
}

void CheckLink(OffMeshLink& link)
{
    link.UpdatePositions();
    link.Rebuild();
    if (link.GetLinkReference() != 0)
        __builtin_trap();
    WriteFuzzObject(link);
}

template <class T, class Configure>
std::vector<uint8_t> SeedOf(Configure configure)
{
    T* component = NewFuzzObject<T>();
    component->Reset();
    configure(*component);
    std::vector<uint8_t> bytes = WriteFuzzObject(*component);
    DeleteFuzzObject(component);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {
        SeedOf<NavMeshAgent>([](NavMeshAgent& agent) { agent.SetAvoidancePriority(20); }),
        SeedOf<NavMeshAgent>([](NavMeshAgent& agent) { agent.SetObstacleAvoidanceType(0); }),
        SeedOf<NavMeshObstacle>([](NavMeshObstacle& obstacle) { obstacle.SetShape(NavMeshObstacle::kCapsule); }),
        SeedOf<NavMeshObstacle>([](NavMeshObstacle& obstacle) { obstacle.SetCarving(true); }),
        SeedOf<OffMeshLink>([](OffMeshLink& link) { link.SetAreaIndex(3); }),
    };
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "navcomponent" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<NavMeshAgent>(bytes, CheckAgent);
    FuzzSafeReadObject<NavMeshAgent>(bytes, FuzzTreeOf<NavMeshAgent>(), TransferOption::SwapBytes, CheckAgent);
    ReadFuzzObjectEveryWay<NavMeshObstacle>(bytes, CheckObstacle);
    FuzzSafeReadObject<NavMeshObstacle>(bytes, FuzzTreeOf<NavMeshObstacle>(), TransferOption::SwapBytes, CheckObstacle);
    ReadFuzzObjectEveryWay<OffMeshLink>(bytes, CheckLink);
    FuzzSafeReadObject<OffMeshLink>(bytes, FuzzTreeOf<OffMeshLink>(), TransferOption::SwapBytes, CheckLink);
    return 0;
}
