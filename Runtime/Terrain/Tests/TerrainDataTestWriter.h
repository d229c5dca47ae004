#pragma once

#include <cstdint>
#include <vector>

class Heightmap;
class TerrainData;

// Terrain assets for the tests, fuzz seeds and benchmarks, filled from
// analytic surfaces and written with the engine's own writers.

// A surface over the terrain: u, v from 0 to 1, the result a fraction of the
// full height (0 to 1).
typedef float (*TerrainTestSurface)(float u, float v);

// 16 * 2^levels + 1 samples per side from the surface (sample = the nearest
// of surface * 32766), every patch's height range from the samples and as
// error the patch's level + 1.
void FillTerrainTestHeights(Heightmap& heightmap, int levels, TerrainTestSurface surface);

// An asset of every stored record: a heightmap of the given levels over a
// gentle hill, scale (2, 600, 2); splatLayers splat layers and alpha maps
// (no textures); detailSide x detailSide detail patches over detailLayers
// layers; trees instances over 3 prototypes (no prefabs), positions,
// sizes and colours from a fixed sequence.
void FillTerrainTestAsset(TerrainData& data, int levels, int splatLayers, int detailSide, int detailSamples,
                          int detailLayers, int trees);

// The asset's stream bytes as the stream writer lays them out, and the same
// record as a big-endian file holds it (numbers reversed, bytes and packed
// colours as they are), written field by field from the asset's values.
std::vector<uint8_t> WriteTerrainDataBytes(TerrainData& data);
std::vector<uint8_t> WriteTerrainDataBigEndian(const TerrainData& data);
