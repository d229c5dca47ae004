#pragma once

// The global-illumination kit: precomputed radiosity systems, probe sets and
// cube maps, solved on the CPU from lights, an environment and per-texel
// albedo and emission. The kit stands alone (no engine types); the engine
// gives it a thread group, a GPU-texture allocator and streams.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace GIKit
{
// ---------------------------------------------------------------- memory

class IAllocator
{
public:
    virtual ~IAllocator() {}
    // null when the memory cannot be had; align is a power of two.
    virtual void* Allocate(size_t size, size_t align, const char* text) = 0;
    virtual void Free(void* pointer) = 0;
};

// Memory from the C library.
class AnsiAllocator final : public IAllocator
{
public:
    void* Allocate(size_t size, size_t align, const char* text) override;
    void Free(void* pointer) override;
};

// Every allocation of the kit goes through the installed allocator; with
// none installed the kit has no memory and every allocation fails.
void SetAllocator(IAllocator* allocator);
IAllocator* GetAllocator();
void* Allocate(size_t size, size_t align, const char* text);
void Free(void* pointer);

template <class T>
struct KitAllocator
{
    typedef T value_type;
    KitAllocator() = default;
    template <class U>
    KitAllocator(const KitAllocator<U>&)
    {
    }
    T* allocate(size_t count);
    void deallocate(T* pointer, size_t) { Free(pointer); }
    template <class U>
    bool operator==(const KitAllocator<U>&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const KitAllocator<U>&) const
    {
        return false;
    }
};
template <class T>
using Vector = std::vector<T, KitAllocator<T>>;

// ---------------------------------------------------------------- ids

struct Guid
{
    uint32_t a = 0, b = 0, c = 0, d = 0;
    bool operator==(const Guid& o) const { return a == o.a && b == o.b && c == o.c && d == o.d; }
    bool operator!=(const Guid& o) const { return !(*this == o); }
    bool operator<(const Guid& o) const
    {
        if (a != o.a)
            return a < o.a;
        if (b != o.b)
            return b < o.b;
        if (c != o.c)
            return c < o.c;
        return d < o.d;
    }
    bool IsZero() const { return (a | b | c | d) == 0; }
};
static_assert(sizeof(Guid) == 16, "a GUID is the 16 bytes of its object's identifier");
// 32 lower-case hex digits of the four words, each written high digit first.
void GuidToText(const Guid& guid, char out[33]);

// ---------------------------------------------------------------- data objects

// One data block of a kit object as the data files carry it: two words and
// a buffer of length bytes (none when length is 0).
struct DataBlock
{
    void* data = nullptr;
    int32_t length = 0;
    uint16_t wordA = 0;
    uint16_t wordB = 0;
};
// Frees the block's buffer and empties it.
void FreeBlock(DataBlock& block);

// The container of every versioned data file: magic, version, header, blocks.
enum
{
    kDataFileMagic = 0x31494756,  // "VGI1"
    kDataFileVersion = 1,
};

// A sample of a system: one covered texel of its input texture.
struct InputSample
{
    float position[3];
    float area;
    float normal[3];
    // Low 24 bits: the texel's index in the input texture (y x width + x).
    uint32_t texel;
};
static_assert(sizeof(InputSample) == 32, "samples are stored as 32-byte records");

// One entry of a compressed row: a column and its weight.
struct RowEntry
{
    int32_t column;
    float weight;
};

// Input workspace: the system's samples and their form factors.
//   block 0: InputSample records
//   block 3: int32 rowStart[samples + 1], then RowEntry form factors (row i
//            holds what sample i sees of the system's other samples)
//   blocks 1, 2, 4, 5: not used by this kit (written empty)
struct InputWorkspace
{
    Guid guid;
    DataBlock blocks[6];
    enum
    {
        kHeaderBytes = 16,
        kBlockCount = 6,
        kSampleBlock = 0,
        kFormFactorBlock = 3
    };
};

// Visibility: per sample, the cosine-weighted share of its hemisphere that
// sees the sky through each cube face (+X, -X, +Y, -Y, +Z, -Z).
//   int32 sampleCount, 12 bytes zero, then sampleCount x 6 floats.
// The data file holds it as a uint32 length and the bytes.
struct VisibilityData
{
    int32_t length;  // bytes after this header
    int32_t reserved[3];
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};
static_assert(sizeof(VisibilityData) == 16, "the visibility bytes start 16 bytes in, aligned");
VisibilityData* CreateVisibilityData(int32_t length);
void DestroyVisibilityData(VisibilityData* data);

// System core: the system's sizes and its output gather.
//   block 0: int32 gatherStart[outputWidth x outputHeight + 1], then RowEntry
//            (sample, weight) entries per output texel
//   blocks 1, 2: not used by this kit (written empty)
struct SystemCoreHeader
{
    Guid guid;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t inputWidth = 0;
    int32_t inputHeight = 0;
    int32_t environmentResolution = 0;
    int32_t sampleCount = 0;
    int32_t reserved[2] = {};
};
static_assert(sizeof(SystemCoreHeader) == 48, "the system-core header is 48 bytes");
struct SystemCore
{
    SystemCoreHeader header;
    DataBlock blocks[3];
    enum
    {
        kHeaderBytes = 48,
        kBlockCount = 3
    };
};

// Albedo workspace: which texels belong to which renderer instance, for
// the emission update.
//   block 0: uint32 per input texel: index into block 1, or 0xffffffff
//   block 1: the instance hashes, 16 bytes each
//   block 0's two words are the input texture's width and height.
struct AlbedoWorkspace
{
    Guid guid;
    DataBlock blocks[2];
    enum
    {
        kHeaderBytes = 16,
        kBlockCount = 2
    };
};

// Probe-set core.
//   block 0: float position[3] per probe
//   block 1: per probe, per cube face, 4 floats: the sky's L1 weights
//   block 2: int32 gatherStart[probes + 1]
//   block 3: ProbeGatherEntry records
//   block 4: the Guids of the systems the entries name
struct ProbeSetCoreHeader
{
    Guid guid;
    int32_t probeCount = 0;
    int32_t environmentResolution = 0;
    int32_t reserved[26] = {};
};
static_assert(sizeof(ProbeSetCoreHeader) == 128, "the probe-set header is 128 bytes");
struct ProbeGatherEntry
{
    int32_t system;  // index into block 4
    int32_t sample;
    float weights[4];  // L0, then x, y, z
};
struct ProbeSetCore
{
    ProbeSetCoreHeader header;
    DataBlock blocks[5];
    enum
    {
        kHeaderBytes = 128,
        kBlockCount = 5
    };
};

// Cube-map core (no data file carries one).
//   block 0: per face texel (6 x resolution^2) the sky visibility, a float
struct CubeMapCoreHeader
{
    Guid guid;
    int32_t faceResolution = 0;
    int32_t environmentResolution = 0;
    int32_t reserved[2] = {};
};
struct CubeMapCore
{
    CubeMapCoreHeader header;
    DataBlock blocks[2];
    enum
    {
        kBlockCount = 2
    };
};

// Frees an object and its blocks (null does nothing).
void DestroyInputWorkspace(InputWorkspace* object);
void DestroySystemCore(SystemCore* object);
void DestroyAlbedoWorkspace(AlbedoWorkspace* object);
void DestroyProbeSetCore(ProbeSetCore* object);
void DestroyCubeMapCore(CubeMapCore* object);

// The kit's byte-order fix-up: the data is little-endian, as the kit reads
// it, so with no conversion requested it only checks the object's blocks.
// false when a block's contents contradict the header (counts, indices).
bool EndianFixup(InputWorkspace& object, bool convert);
bool EndianFixup(SystemCore& object, bool convert);
bool EndianFixup(AlbedoWorkspace& object, bool convert);
bool EndianFixup(ProbeSetCore& object, bool convert);
bool EndianFixup(VisibilityData& object, bool convert);

// Read from the objects.
int32_t GetSampleCount(const InputWorkspace& workspace);
// false when index is out of range.
bool GetSampleDescription(const InputWorkspace& workspace, int32_t index, InputSample& out);
// The value of sample index in a buffer filled by CopyInputLighting.
bool GetSampleValue(const float* buffer, int32_t bufferSamples, int32_t index, float rgb[3]);

// Emission update: writes a linear colour as RGBA bytes into every texel of
// the target (inputWidth x inputHeight) that belongs to the instance.
size_t GetEmissionUpdateScratchSize(const AlbedoWorkspace& workspace);
bool UpdateEmission(const AlbedoWorkspace& workspace, const uint8_t instanceHash[16], const float linearColor[3],
                    uint8_t* target, int32_t width, int32_t height);

// ---------------------------------------------------------------- inputs

// The light falloff over normalised distance: words 2 to 14 hold the
// attenuation at the normalised distances of kFalloffDistances, beyond the
// last it falls linearly to 0 at the range.
struct FalloffTable
{
    FalloffTable();
    uint32_t words[16];
    float Evaluate(float normalisedDistance) const;
};
static_assert(sizeof(FalloffTable) == 64, "the falloff table is 64 bytes");
extern const float kFalloffDistances[13];

// A light as the engine hands it to the kit.
struct InputLight
{
    int32_t type;  // spot 0, point 1, directional 2, -1 none
    uint8_t enabled;
    uint8_t reserved0[11];
    float position[4];
    float direction[4];  // where a spot or directional light points
    float reserved1[8];
    float color[4];  // linear
    int32_t reserved2;
    float range;
    float spotAngle;       // full cone, radians
    float spotInnerAngle;  // full cone of full strength, radians
    uint8_t reserved3[24];
    const FalloffTable* falloff;
};
static_assert(sizeof(InputLight) == 144, "the light record is 144 bytes");
static_assert(offsetof(InputLight, position) == 16 && offsetof(InputLight, direction) == 32 &&
                  offsetof(InputLight, color) == 80 && offsetof(InputLight, range) == 100 &&
                  offsetof(InputLight, spotAngle) == 104 && offsetof(InputLight, spotInnerAngle) == 108 &&
                  offsetof(InputLight, falloff) == 136,
              "light record offsets");
enum
{
    kLightSpot = 0,
    kLightPoint = 1,
    kLightDirectional = 2
};

// Albedo and emission of a system: RGBA32 buffers at input-texture size.
struct SystemAlbedoData
{
    uint64_t reserved;
    const uint8_t* albedo;
    const uint8_t* emission;
    // The largest albedo in percent: no surface reflects more.
    float maxAlbedoPercent;
};

struct UpdateManagerWorkerProperties
{
    int32_t iterationsPerUpdate = 1;
    float indirectOutputScale = 1.0f;
    float bounceScale = 0.9f;
    float reserved0 = 0.75f;
    float temporalCoherenceThreshold = 1.0f;
    float reserved1 = 0.0625f;
    float reserved2 = 1.0f;
    uint8_t reserved3[6] = {0, 0, 1, 1, 1, 0};
};

struct CopyInputLightingBufferInfo
{
    Guid system;
    float* buffer;  // 4 floats per sample
    int32_t bufferSamples;
    int32_t* samplesWritten;
};

// ---------------------------------------------------------------- engine interfaces

class IReleasable
{
public:
    virtual void Release() = 0;

protected:
    virtual ~IReleasable() {}
};

class Worker;
class IStop
{
public:
    virtual ~IStop() {}
    virtual bool ShouldStop() const = 0;
};
// What a thread group runs: repeat TaskStep(worker, argument) while it
// returns 1 and the stop object (when there is one) does not stop.
struct TaskRecord
{
    Worker* worker;
    const IStop* stop;
    uint64_t argument;
};
static_assert(sizeof(TaskRecord) == 24, "a task record is 24 bytes");
int TaskStep(Worker* worker, uint64_t argument);
// Runs a task record to its end on the calling thread.
void RunTask(const TaskRecord& task);

class IThreadGroup : public IReleasable
{
public:
    virtual void Launch() = 0;
    virtual void Shutdown() = 0;
    virtual int GetThreadCount() const = 0;
    // Hands tasks[i] to worker i for every worker and returns when all finished.
    virtual void ExecuteTasks(const TaskRecord* tasks) = 0;
};

class IGpuTextureUpdater
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTextureUpdater() {}
    virtual uint8_t* GetFacePointer(int face) = 0;
    virtual int GetRowBytes() const = 0;
    virtual int GetSliceCount() const { return -1; }
    virtual int GetMipCount() const = 0;
    virtual void Upload() = 0;
    virtual void BeginWrite() {}
    virtual void EndWrite() {}
    virtual void Invalidate() {}
    virtual bool HasId(int id) const = 0;
};

class IGpuTexture
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTexture() {}
    virtual IGpuTextureUpdater* GetUpdater() = 0;
};

class IGpuTextureAllocator
{
public:
    virtual ~IGpuTextureAllocator() {}
    virtual IGpuTexture* Create2DTexture(int, int) { return nullptr; }
    virtual IGpuTexture* Create3DTexture(int, int, int) { return nullptr; }
    virtual IGpuTexture* CreateCubeMapTexture(int size, int cubeMapId) = 0;
    virtual IGpuTexture* CreateArrayTexture(int, int, int) { return nullptr; }
};

// A stream the data files are read through.
class IStream
{
public:
    virtual ~IStream() {}
    virtual size_t Write(const void* source, size_t elementSize, size_t count) = 0;
    // Returns the whole elements read.
    virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
    virtual int64_t GetPosition() const = 0;
    virtual bool SetPosition(int64_t position) = 0;
    virtual bool IsEof() const = 0;
    virtual bool IsOk() const = 0;
    // The stream's whole length in bytes, so that a reader can refuse a
    // length that the rest of the stream cannot hold.
    virtual int64_t GetLength() const = 0;
};

// ---------------------------------------------------------------- objects in the update manager

class UpdateManager;

class BaseSystem
{
public:
    virtual ~BaseSystem();
    const Guid& GetGuid() const { return m_Core->header.guid; }
    const SystemCore& GetCore() const { return *m_Core; }
    const InputWorkspace& GetInputWorkspace() const { return *m_Workspace; }
    const Guid& GetEnvironmentId() const { return m_EnvironmentId; }
    int32_t GetUpdateCounter() const { return m_UpdateCounter; }
    // Taken with an atomic exchange: true once after each write of an output.
    bool ExchangeOutputUpdated(int index) { return m_OutputUpdated[index & 1].exchange(0) != 0; }

protected:
    BaseSystem(const SystemCore& core, const InputWorkspace& workspace, const VisibilityData& visibility);

    friend class UpdateManager;
    friend class CpuUpdateManager;
    const SystemCore* m_Core;
    const InputWorkspace* m_Workspace;
    const VisibilityData* m_Visibility;
    Guid m_EnvironmentId;
    int32_t m_UpdateCounter = -1;
    bool m_InputsChanged = true;
    bool m_Settled = false;
    bool m_SolvedThisUpdate = false;
    std::atomic<int> m_OutputUpdated[2];
};

// A system solved on the CPU. Its outputs are outputWidth x outputHeight
// texels of 4 bytes: output 0 the indirect irradiance as RGBM (decoded value
// = 5 x alpha x rgb, linear), output 1 the dominant incoming direction
// (xyz x 0.5 + 0.5 as bytes; alpha 255 where light arrives, else 0).
class CpuSystem : public BaseSystem
{
public:
    CpuSystem(const SystemCore& core, const InputWorkspace& workspace, const VisibilityData& visibility);
    ~CpuSystem() override;

    // Where output index goes; the base keeps its own buffers.
    virtual uint8_t* GetOutputPixels(int index, int& rowBytes);
    // Called on a worker after an output was written.
    virtual void OnOutputWritten(int index);

    // The per-sample state of the last solve (r, g, b per sample).
    const Vector<float>& GetRadiosity() const { return m_Radiosity; }

private:
    friend class UpdateManager;
    friend class CpuUpdateManager;
    Vector<uint8_t> m_Output[2];
    SystemAlbedoData m_Albedo = {};
    Vector<float> m_Reflectance;    // rgb per sample
    Vector<float> m_DirectInput;    // emission + reflected direct light, rgb per sample
    Vector<float> m_InputLighting;  // direct light + emission, rgb per sample
    Vector<float> m_Sky;            // sky irradiance, rgb per sample
    Vector<float> m_Radiosity;      // rgb per sample
    Vector<float> m_Indirect;       // rgb per output texel, last written
};

class BaseProbeSet
{
public:
    BaseProbeSet(const ProbeSetCore& core, int outputOrder, float* output);
    const Guid& GetGuid() const { return m_Core->header.guid; }
    bool ExchangeOutputUpdated() { return m_OutputUpdated.exchange(0) != 0; }
    int GetOutputOrder() const { return m_OutputOrder; }

private:
    friend class UpdateManager;
    friend class CpuUpdateManager;
    const ProbeSetCore* m_Core;
    int m_OutputOrder;
    float* m_Output;  // 12 floats per probe: per channel r, g, b the L0, x, y, z terms
    Guid m_EnvironmentId;
    int32_t m_UpdateCounter = -1;
    bool m_Dirty = true;
    std::atomic<int> m_OutputUpdated{0};
};

class BaseCubeMap
{
public:
    BaseCubeMap(const CubeMapCore& core, const float transform[16], IGpuTexture* texture);
    ~BaseCubeMap();
    const Guid& GetGuid() const { return m_Core->header.guid; }
    IGpuTexture* GetGpuTexture() const { return m_Texture; }

private:
    friend class UpdateManager;
    friend class CpuUpdateManager;
    const CubeMapCore* m_Core;
    float m_Transform[16];
    IGpuTexture* m_Texture;
    Guid m_EnvironmentId;
    int32_t m_UpdateCounter = -1;
    bool m_Dirty = true;
};
extern const float kDefaultTransform[16];

// Cube faces +X, -X, +Y, -Y, +Z, -Z; rows top to bottom.
void CubeFaceTexelDirection(int face, int x, int y, int resolution, float direction[3]);
// The face a direction falls on (its largest axis).
int CubeFaceOfDirection(const float direction[3]);
void CubeDirectionToFaceTexel(const float direction[3], int resolution, int& face, int& x, int& y);

// One bounce of the solve over compressed rows: for each sample i
//   next_i = base_i + scale x reflectance_i x sum_j (weight_ij x current_j)
// with rgb triples; gathered_i receives the sum.
void BounceIteration(int32_t samples, const int32_t* rowStart, const RowEntry* entries, const float* current,
                     const float* base, const float* reflectance, float scale, float* next, float* gathered);

// ---------------------------------------------------------------- update managers

// What the engine hands the update manager's constructor.
struct UpdateManagerProperties
{
    IGpuTextureAllocator* m_GpuTextureAllocator = nullptr;
    void* m_Reserved0 = nullptr;
    int32_t m_IrradianceOutputFormat = 6;
    int32_t m_CubemapOutputFormat = 6;
    int32_t m_OutputFormatByteOrder = 1;
    int32_t m_SolveType = 1;
    int32_t m_Reserved1 = 4;
    int32_t m_Reserved2 = 0;
    int32_t m_FixedInputLightingWorkspaceSize = 0;
    void* m_StatsProfile = nullptr;
    // The manager takes the group and releases it when it goes away.
    IThreadGroup* m_ThreadGroup = nullptr;
    void* m_Limiter = nullptr;
    void* m_ThreadCreationCommand = nullptr;
    int64_t m_WorkerThreadAffinity = -1;
    int32_t m_Reserved3 = 0;
    uint8_t m_EntireProbeSetSolver = 0;
};
static_assert(sizeof(UpdateManagerProperties) == 96, "the properties record is 96 bytes");

struct EnvironmentState
{
    int32_t resolution = 0;
    Vector<float> texels;  // rgba, 6 faces
    float faceAverage[6][3] = {};
};

class IUpdateManager
{
public:
    virtual ~IUpdateManager() {}
    virtual void Release() = 0;
};

class BaseUpdateManager : public IUpdateManager
{
public:
    void Release() override;
};

class UpdateManager : public BaseUpdateManager
{
public:
    ~UpdateManager() override;

    // Commands run at once on the calling thread: the queue is always empty.
    void FlushCommands() {}
    void ProcessDeferredReleases() {}

    bool HasSystem(const Guid& guid) const { return m_Systems.count(guid) != 0; }
    bool HasProbeSet(const Guid& guid) const { return m_ProbeSets.count(guid) != 0; }
    bool HasCubeMap(const Guid& guid) const { return m_CubeMaps.count(guid) != 0; }
    CpuSystem* FindSystem(const Guid& guid) const;

    // null when the data do not fit together or memory is short. The data
    // stay the caller's and must outlive the object.
    CpuSystem* AllocateSystem(const SystemCore& core, const InputWorkspace& workspace,
                              const VisibilityData& visibility);
    BaseProbeSet* AllocateProbeSet(const ProbeSetCore& core, int outputOrder, float* output);
    BaseCubeMap* AllocateCubeMap(const CubeMapCore& core, const float transform[16]);
    // Frees an object that was allocated and not added (or refused).
    void ReleaseSystem(CpuSystem* system);
    void ReleaseProbeSet(BaseProbeSet* probeSet);
    void ReleaseCubeMap(BaseCubeMap* cubeMap);

    // The manager owns what it accepted; false (nothing taken) for a GUID
    // already present.
    bool AddSystem(CpuSystem* system);
    bool AddProbeSet(BaseProbeSet* probeSet);
    bool AddCubeMap(BaseCubeMap* cubeMap);
    void RemoveSystem(const Guid& guid);
    void RemoveProbeSet(const Guid& guid);
    void RemoveCubeMap(const Guid& guid);

    void AddOrUpdateLight(const Guid& guid, const InputLight& light);
    void RemoveLight(const Guid& guid);

    void SetSystemEnvironment(const Guid& system, const Guid& environment);
    void SetProbeSetEnvironment(const Guid& probeSet, const Guid& environment);
    void SetCubeMapEnvironment(const Guid& cubeMap, const Guid& environment);
    void SetSystemAlbedoData(const Guid& system, const SystemAlbedoData& data);

    // texels: 6 x resolution^2 x rgba floats, face after face.
    bool UpdateEnvironment(const Guid& id, int resolution, const float* texels);
    void RemoveEnvironment(const Guid& id);

    bool SetWorkerProperties(const UpdateManagerWorkerProperties& properties);
    const UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_Properties; }
    // Every object starts its solve from nothing at the next update.
    void MarkAllForFullUpdate();
    // -1 makes every object solve at the next update.
    void SetUpdateCounters(int32_t counter);

    bool CopyInputLighting(const CopyInputLightingBufferInfo& info) const;

    // One update: solves what changed or has not settled.
    virtual void Update() = 0;

    // How many objects wrote output in the last update.
    int GetLastWrittenCount() const { return m_LastWritten.load(); }

protected:
    explicit UpdateManager(const UpdateManagerProperties& properties);
    // The system factory.
    virtual CpuSystem* CreateSystem(const SystemCore& core, const InputWorkspace& workspace,
                                    const VisibilityData& visibility);

    friend class Worker;
    UpdateManagerProperties m_Creation;
    UpdateManagerWorkerProperties m_Properties;
    std::map<Guid, CpuSystem*, std::less<Guid>, KitAllocator<std::pair<const Guid, CpuSystem*>>> m_Systems;
    std::map<Guid, BaseProbeSet*, std::less<Guid>, KitAllocator<std::pair<const Guid, BaseProbeSet*>>> m_ProbeSets;
    std::map<Guid, BaseCubeMap*, std::less<Guid>, KitAllocator<std::pair<const Guid, BaseCubeMap*>>> m_CubeMaps;
    std::map<Guid, InputLight, std::less<Guid>, KitAllocator<std::pair<const Guid, InputLight>>> m_Lights;
    std::map<Guid, EnvironmentState, std::less<Guid>, KitAllocator<std::pair<const Guid, EnvironmentState>>>
        m_Environments;
    std::atomic<int> m_LastWritten{0};
};

class CpuUpdateManagerCommon : public UpdateManager
{
protected:
    using UpdateManager::UpdateManager;
};

class CpuUpdateManager : public CpuUpdateManagerCommon
{
public:
    void Update() override;

protected:
    using CpuUpdateManagerCommon::CpuUpdateManagerCommon;
    // Runs the work items of a phase; the base runs them on the calling thread.
    virtual void RunPhase(Worker& worker);

    friend class Worker;
    void SolveSystem(CpuSystem& system);
    void SolveProbeSet(BaseProbeSet& probeSet);
    void SolveCubeMap(BaseCubeMap& cubeMap);
    const EnvironmentState* FindEnvironment(const Guid& id) const;
};

// Splits each update into fixed slices (one object each) and hands one task
// per worker of the thread group. Objects are solved independently, so the
// results do not depend on the worker count.
class MultithreadCpuUpdateManager : public CpuUpdateManager
{
public:
    explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
    ~MultithreadCpuUpdateManager() override;
    IThreadGroup* GetThreadGroup() const { return m_Creation.m_ThreadGroup; }

protected:
    void RunPhase(Worker& worker) override;
};

// A manager built by the kit itself (the tests' and tools' entry point).
MultithreadCpuUpdateManager* CreateUpdateManager(const UpdateManagerProperties& properties);

template <class T>
T* KitAllocator<T>::allocate(size_t count)
{
    void* p = Allocate(count * sizeof(T), alignof(T) < 16 ? 16 : alignof(T), "GIKit");
    if (!p)
        throw std::bad_alloc();
    return static_cast<T*>(p);
}
}  // namespace GIKit
