#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Navigation/NavMeshParams.h"

class NavMeshData;

// Nav-mesh assets for the tests, fuzz seeds and benchmarks, made from grid
// tiles with the engine's own writers.

// tileSize 8, walkableHeight 2, walkableRadius 0.5, walkableClimb 0.5, cellSize 0.3.
NavMeshParams NavTestBakeSettings();

// side x side grid tiles of cells x cells quads from tile (0, 0), the
// settings above, one height mesh and one off-mesh link across tile (0, 0).
void FillNavMeshDataGrid(NavMeshData& data, int side, int cells, bool extras = true);

// The asset's stored bytes as the stream writer lays them out, and the same
// record as a big-endian file holds it (every value and the tiles' words
// reversed).
std::vector<uint8_t> WriteNavMeshDataBytes(NavMeshData& data);
std::vector<uint8_t> WriteNavMeshDataBigEndian(const NavMeshData& data);
