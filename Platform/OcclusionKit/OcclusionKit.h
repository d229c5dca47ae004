#pragma once

// The occlusion kit: a precomputed visibility data set (static objects, cells
// grouped into clusters with a potentially-visible set per cluster, portals
// between clusters and solid occluder boxes) and the queries a camera runs on
// it. The kit never allocates: every block it works in is handed to it by the
// caller, sized by the constants and functions below. Plain standard types
// only; all records are little-endian 32-bit words.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OcclusionKit
{
struct Box
{
    float min[3];
    float max[3];
};

// Query and load results. Only kStatusOutsideCells has a meaning callers
// rely on: the camera is in no cell and must fall back to frustum culling.
enum Status
{
    kStatusOK = 0,
    kStatusBadInput = 1,
    kStatusDeprecated = 2,
    kStatusDamaged = 3,
    kStatusOutsideCells = 5,
};

const uint32_t kDataSetMagic = 0x44434F56u;  // "VOCD"
const uint32_t kDataSetVersion = 3;
const uint32_t kDataSetHeaderSize = 64;
// Header flag: the set was written but its content must not be used.
const uint32_t kDataSetFlagInvalid = 1;
// The work area's queue and bit sets bound the cluster count.
const uint32_t kMaxClusters = 8192;
const uint32_t kMaxObjects = 1u << 22;

const int kOcclusionBufferResolution = 128;
const size_t kOcclusionBufferSize = 67584;
const size_t kQueryWorkAreaSize = 102400;
const size_t kShadowCasterBufferSize = 40960;

// Query flags: test objects against the occluders' depth buffer.
const uint32_t kQueryUseOccluders = 2;

// The stored records, in file order after the header.
struct ObjectRecord
{
    Box box;
    uint32_t userIndex;
};
struct CellRecord
{
    Box box;
    uint32_t cluster;
};
// A cluster's home objects are entries [objectStart, objectStart + objectCount)
// of the cluster object list; its box holds its cells and home objects.
struct ClusterRecord
{
    Box box;
    uint32_t objectStart;
    uint32_t objectCount;
};
// A portal's user index follows the object user indices. A record with
// kLinkUserIndex is no door but an always-open link between clusters that
// touch where the bake found the view blocked (or thought it was).
const uint32_t kLinkUserIndex = 0xFFFFFFFFu;
struct PortalRecord
{
    Box box;
    uint32_t clusters[2];
    uint32_t userIndex;
};

// What a writer needs: objects that lie in exactly one cluster are listed
// under it, the rest (several clusters or none) in `spanning`, each object
// once in all.
struct DataSetDescription
{
    std::vector<ObjectRecord> objects;
    std::vector<CellRecord> cells;
    std::vector<ClusterRecord> clusters;
    std::vector<uint32_t> clusterObjects;
    std::vector<uint32_t> spanning;
    // For each entry of `spanning`, the clusters whose cells it meets: a query
    // tests it only when it reached one of them. An empty or missing list
    // (the object lies outside every cell) is always tested.
    std::vector<std::vector<uint32_t>> spanningClusters;
    // For each cluster, the occluders that meet its cells, then one more list:
    // the occluders outside every cell. A query draws only the occluders of
    // the clusters it reached and the outside ones; left empty, every
    // occluder counts as outside.
    std::vector<std::vector<uint32_t>> clusterOccluders;
    // clusters.size() rows of (clusters.size() + 31) / 32 words: bit b of row
    // a says cluster a may see cluster b with every door open; the second
    // set, with every door closed.
    std::vector<uint32_t> visibleClusters;
    std::vector<uint32_t> visibleClustersDoorsClosed;
    std::vector<PortalRecord> portals;
    std::vector<Box> occluders;
    uint32_t version = kDataSetVersion;
    uint32_t flags = 0;
};

std::vector<uint8_t> WriteDataSet(const DataSetDescription& description);

struct DataSet;

// The block a loaded set needs for `size` stored bytes: 0 when the header
// cannot be read or claims more than the bytes hold.
size_t GetLoadedDataSetSize(const uint8_t* bytes, size_t size);
// Checks every count, offset and index against the bytes and each other and
// places the loaded set in `memory` (GetLoadedDataSetSize bytes, aligned to
// 16). Null with the status and a reason on failure; nothing is read past
// the bytes.
DataSet* LoadDataSet(void* memory, const uint8_t* bytes, size_t size, Status& status, std::string& error);

uint32_t GetDataSetSize(const DataSet& data);
bool IsDataSetValid(const DataSet& data);
const uint8_t* GetDataSetBytes(const DataSet& data);
uint32_t GetObjectCount(const DataSet& data);
uint32_t GetObjectUserIndex(const DataSet& data, uint32_t object);
const Box& GetObjectBox(const DataSet& data, uint32_t object);
uint32_t GetClusterCount(const DataSet& data);
uint32_t GetPortalCount(const DataSet& data);
uint32_t GetPortalUserIndex(const DataSet& data, uint32_t portal);
// One byte per portal: 1 open, 0 closed.
size_t GetPortalStateSize(const DataSet& data);
void SetPortalState(const DataSet& data, uint8_t* states, uint32_t portal, bool open);

// A camera for the query: the world-to-clip matrix (column-major, clip
// depth -1 to 1), its position and up to four extra planes (a x + b y +
// c z + d >= 0 inside).
struct Camera
{
    float worldToClip[16];
    float position[3];
    float extraPlanes[4][4];
    int extraPlaneCount = 0;
};

// One query's result: the visible static objects, the reached clusters and
// the occluders' depth buffer. The caller owns the three blocks.
struct Visibility
{
    int32_t* objects = nullptr;
    int32_t objectCount = 0;
    int32_t objectCapacity = 0;
    int32_t* clusters = nullptr;
    int32_t clusterCount = 0;
    int32_t clusterCapacity = 0;
    void* occlusionBuffer = nullptr;
};

// A query over a set and its portal states (null: every portal open), in a
// work area of kQueryWorkAreaSize bytes.
struct Query
{
    const DataSet* data = nullptr;
    const uint8_t* portalStates = nullptr;
    void* workArea = nullptr;
};

// Clears the buffer to "nothing occludes".
void InitOcclusionBuffer(void* buffer);
// Finds the camera's cell, floods through the clusters its cluster may see
// over open portals inside the frustum, fills the depth buffer and writes
// job `jobIndex` of `jobCount`'s share of the visible objects.
Status QueryPortalVisibility(const Query& query, uint32_t flags, Visibility& visibility, const Camera& camera,
                             int jobIndex, int jobCount);
// Whether a box may be seen through the buffer (off-screen boxes may not).
bool IsBoxVisible(const void* occlusionBuffer, const Box& box);
// Combines `other` into `buffer`: a point hidden in the result is hidden in both.
void CombineOcclusionBuffers(void* buffer, const void* other);
// Whether a light's box can touch what the reached clusters hold.
bool IsLightVisible(const Query& query, const Visibility& visibility, const Box& lightBox);

void InitShadowCasterBuffer(void* buffer);
// Records where shadows can fall for a directional light shining along
// `lightDirection`: the reached clusters, the visible static objects and the
// given receiver boxes (pairs of min and max points).
Status QueryShadowCasterVisibility(const Query& query, void* casterBuffer, const Visibility& visibility,
                                   const float lightDirection[3], const float (*receiverPoints)[3],
                                   int receiverBoxCount);
// Whether a caster's box swept along the light can reach what the buffer holds.
bool IsShadowCasterVisible(const void* casterBuffer, const Box& casterBox);
}  // namespace OcclusionKit
