#pragma once

// The bake settings a nav-mesh world is created with, in their stored order.
struct NavMeshParams
{
    float tileSize;        // edge of a square tile along world x and z
    float walkableHeight;  // kept for the owner
    float walkableRadius;  // with walkableClimb: the reach of an off-mesh link's ends
    float walkableClimb;
    float cellSize;  // vertical tolerance when polygons are matched across tile borders

    static const char* GetTypeString() { return "NavMeshParams"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
