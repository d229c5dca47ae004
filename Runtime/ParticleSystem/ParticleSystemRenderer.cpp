/*
 * Draws a particle system, together with the systems below it that have no renderer of their own,
 * as camera-space billboards or as copies of cached meshes. A draw has two halves: PrepareDraw
 * reads the camera, transforms and settings on the calling thread, then ComputeDraw turns that
 * snapshot into colours, sizes and sheet positions, gathering and sorting particles where needed.
 * Render does this for one renderer, while RenderBatch plans a whole list first so that workers
 * can compute later batches while earlier ones are drawn. Both finish the pending particle update
 * before they touch particle arrays, because sorting may reorder a system's own particles in
 * place. Mesh particles use a small cache of meshes and triangle indices, which is rebuilt after
 * loading and cleared slot by slot when a mesh is deleted.
 */
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/TriangleStrip.h"
#include "Runtime/GfxDevice/ChannelVertexDeclaration.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleGeometry.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemRunState.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Turns a depth or an age into an integer sort key. Values less than 1/40000 (0.000025) apart can
// share a key, and beyond about 53687 the key saturates in SortKey.
constexpr float kSortKeyScale = 40000.0f;
// Four vertices per particle; RenderBatch multiplies a particle offset by this to find a
// renderer's byte position in the shared chunk.
constexpr size_t kBillboardBytes = sizeof(ParticleBillboardVertex) * 4;

ParticleSystem* SystemOf(Vantu::GameObject* gameObject)
{
    return gameObject != nullptr
               ? static_cast<ParticleSystem*>(gameObject->GetComponentExactClassID(ClassID(ParticleSystem)))
               : nullptr;
}

bool HasParticleRenderer(Vantu::GameObject* gameObject)
{
    return gameObject != nullptr && gameObject->GetComponentExactClassID(ClassID(ParticleSystemRenderer)) != nullptr;
}

// The system and the systems below it without a renderer; a child with its
// own renderer is skipped together with everything below it.
void CollectDrawnSystems(ParticleSystem& system, dynamic_array<ParticleSystem*>& out)
{
    // The starting system is added without a renderer test, so the list is never empty and its
    // first entry is the system being drawn.
    out.push_back(&system);
    Vantu::GameObject* own = system.GetGameObject();
    Transform* root = own != nullptr ? own->GetTransform() : nullptr;
    if (root == nullptr)
        return;
    dynamic_array<Transform*> work(kMemTempAlloc);
    // Children are pushed last to first, so the stack pops them in sibling order and the list
    // comes out parent before child. The gathered particles follow this order.
    for (int i = root->GetChildrenCount() - 1; i >= 0; i--)
        work.push_back(&root->GetChild(i));
    while (work.size() != 0)
    {
        Transform* transform = work.back();
        work.pop_back();
        Vantu::GameObject* gameObject = transform->GetGameObject();
        // Skipping here, before the children are pushed, is what drops the whole subtree.
        if (HasParticleRenderer(gameObject))
            continue;
        if (ParticleSystem* found = SystemOf(gameObject))
            out.push_back(found);
        for (int i = transform->GetChildrenCount() - 1; i >= 0; i--)
            work.push_back(&transform->GetChild(i));
    }
}

// Built from position and rotation alone, so the transform's scale does not reach the particles
// through this matrix. Without a game object or transform it is the identity.
Matrix4x4f SystemMatrix(ParticleSystem& system)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    Vantu::GameObject* gameObject = system.GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return matrix;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    matrix.SetTR(position, rotation);
    return matrix;
}

// A mesh's channels as mesh particles read them; a texture set counts only
// in float components.
constexpr uint32_t kMaxMeshBatchVertices = 65536;

// The result borrows pointers into the mesh's vertex data and the cached index list, so it is
// valid only while both stay unchanged. DrawMeshParticles builds it afresh for each draw.
ParticleMeshSource MakeMeshSource(Mesh& mesh, const dynamic_array<uint16_t>& indices)
{
    ParticleMeshSource source;
    VertexData& vertices = const_cast<VertexData&>(mesh.GetVertexData());
    auto channel = [&vertices](int index, int format, int minimumDimension)
    {
        ParticleMeshSource::Channel out;
        const ChannelInfo& info = vertices.GetChannel(index);
        uint8_t* data = vertices.GetChannelDataPtr(index);
        // A channel in another format or with too few components is treated like an absent one,
        // since its bytes could not be read as the expected type.
        if (data != nullptr && info.format == format && info.dimension >= minimumDimension)
        {
            out.data = data;
            out.stride = vertices.GetChannelStride(index);
        }
        return out;
    };
    source.positions = channel(kShaderChannelVertex, kChannelFormatFloat, 3);
    source.normals = channel(kShaderChannelNormal, kChannelFormatFloat, 3);
    source.tangents = channel(kShaderChannelTangent, kChannelFormatFloat, 4);
    source.colors = channel(kShaderChannelColor, kChannelFormatColor, 4);
    for (int set = 0; set < ParticleMeshSource::kMaxTexCoordSets; set++)
    {
        source.texCoords[set] = channel(kShaderChannelTexCoord0 + set, kChannelFormatFloat, 1);
        source.texCoordDimensions[set] =
            source.texCoords[set].data != nullptr ? vertices.GetChannel(kShaderChannelTexCoord0 + set).dimension : 0;
    }
    source.vertexCount = vertices.GetVertexCount();
    source.indices = indices.data();
    source.indexCount = (uint32_t)indices.size();
    // A mesh edited since it was cached may have lost vertices its cached
    // indices name, or grown past what a batch takes; without positions it
    // has nothing to place. Such a mesh draws nothing.
    bool usable = source.positions.data != nullptr && source.vertexCount <= kMaxMeshBatchVertices;
    for (uint32_t k = 0; usable && k < source.indexCount; k++)
        usable = indices[k] < source.vertexCount;
    // Zero indices make the batching loops pass over the mesh, yet it keeps its place in the
    // random choice. Particles that pick it stay invisible and do not move to another mesh.
    if (!usable)
        source.vertexCount = source.indexCount = 0;
    return source;
}

// A batch takes particles while it holds at most this many indices before
// the next one, and at most 65536 vertices with it.
constexpr uint32_t kMeshBatchIndicesBefore = 31999;

// Runs for a deleted mesh that lists this renderer among its users; RebuildMeshCache makes that
// link.
void HandleCachedMeshDeleted(Object* receiver, int, MessageData& data)
{
    static_cast<ParticleSystemRenderer*>(receiver)->ForgetMesh(static_cast<Mesh*>(data.GetData<Object*>()));
}

// NaN gets key 0, because std::sort needs a consistent order. The negated comparison below catches
// NaN along with values that are too small.
int SortKey(float value)
{
    // Out-of-range values saturate instead of overflowing the conversion.
    if (!(value > (float)INT_MIN))
        return value != value ? 0 : INT_MIN;
    // As a float INT_MAX rounds up to 2147483648, so whatever is strictly below it fits an int. A
    // depth of 60000 scales to 2400000000 and ends up as INT_MAX.
    if (!(value < (float)INT_MAX))
        return INT_MAX;
    return (int)value;
}

// The draw's colours, sizes and sheet positions for particles [first, end)
// with the modules of the system they came from.
void ComputePerDraw(ParticleSystem& system, const ParticleArrays& particles, ColorRGBA32* colors, float* sizes,
                    float* sheet, size_t first, size_t end)
{
    // The modules work on these copies, so the values stored with the particles are not changed by
    // drawing.
    for (size_t i = first; i < end; i++)
    {
        colors[i] = particles.color[i];
        sizes[i] = particles.size[i];
    }
    // The colour modules share one array and so do the size modules, so the by-speed module
    // receives what the one before it left there.
    if (system.GetColorModule().enabled)
        system.GetColorModule().Apply(particles, colors, first, end);
    if (system.GetColorBySpeedModule().enabled)
        system.GetColorBySpeedModule().Apply(particles, colors, first, end);
    if (system.GetSizeModule().enabled)
        system.GetSizeModule().Apply(particles, sizes, first, end);
    if (system.GetSizeBySpeedModule().enabled)
        system.GetSizeBySpeedModule().Apply(particles, sizes, first, end);
    // A null sheet means that none of the systems in this draw has its UV module enabled.
    if (sheet == nullptr)
        return;
    // In a gathered draw another system may have asked for the sheet. This system's range must
    // then still be filled, because the array was allocated uninitialized.
    if (system.GetUVModule().enabled)
        system.GetUVModule().Apply(particles, sheet, first, end);
    else
        std::fill(sheet + first, sheet + end, 0.0f);
}

VertexDeclaration* BillboardDeclaration(const ChannelAssigns& channels)
{
    // The static is constructed on the first call and reused afterwards; the pass's channel mask
    // selects the declaration. The result is null when the format or the module interface is
    // missing.
    static ChannelVertexDeclaration s_Declaration(kParticleBillboardChannelMask);
    IChannelVertexFormats* formats = GetModuleInterface<IChannelVertexFormats>();
    MeshVertexFormat* format = s_Declaration.Get();
    return format != nullptr && formats != nullptr ? formats->GetVertexDeclaration(format, channels.channelMask)
                                                   : nullptr;
}

// Draws the released chunk in camera space: the vertices already are.
void DrawCameraSpaceChunk(GfxDevice& device, const ChannelAssigns& channels, const float view[16])
{
    // With an identity view the camera transform is not applied a second time. The caller's view
    // is put back afterwards, as later draws on the device depend on it.
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity.GetPtr());
    device.GetDynamicVBO().DrawChunk(channels, BillboardDeclaration(channels));
    device.SetViewMatrix(view);
}
}  // namespace

namespace
{
// One renderer's place in a batch.
struct ParticleBatchNode
{
    // The renderer is kept beside its system because settings and warnings belong to the renderer,
    // while the count is taken once during planning and fixes the node's share of the chunk.
    ParticleSystemRenderer* renderer;
    ParticleSystem* system;
    size_t count;
};
}  // namespace

// What one draw takes from the main thread: the camera, the transforms and
// the systems drawn with it. The per-draw arrays and the vertices made from
// it need nothing else, so a batch makes them on the workers.
struct PreparedParticleDraw
{
    ParticleSystem* system = nullptr;
    // The particle count at planning time. The arrays and the chunk space are sized by it, so
    // ComputeDraw may end with fewer particles but never with more.
    size_t count = 0;
    int sortMode = 0;
    bool meshMode = false;
    bool anySheet = false;
    // Set when child systems contribute particles, so that the draw works on a merged copy instead
    // of the system's own arrays.
    bool gather = false;
    BillboardConstants constants;
    // Kept so that the device's view can be restored after a chunk has been drawn with the
    // identity view.
    float view[16];
    // Places particles that move with their system in a draw that is not gathered. It stays the
    // identity for gathered draws, whose particles are moved to world space one system at a time.
    Matrix4x4f model;
    dynamic_array<ParticleSystem*> systems{kMemTempAlloc};
    // Each gathered system's transform, where it moves with it.
    dynamic_array<Matrix4x4f> matrices{kMemTempAlloc};
    // Where a batch wants the vertices.
    ParticleBillboardVertex* out = nullptr;
};

namespace
{
// The draw's colours, sizes and sheet positions, and the particles they go
// with: the system's own or the gathered block.
struct DrawArrays
{
    // The default label suits arrays that are made and freed on one thread. RenderBatch passes
    // another label for arrays that a worker fills and the calling thread frees.
    explicit DrawArrays(MemLabelIdentifier label = kMemTempAlloc) : colors(label), sizes(label), sheet(label) {}

    dynamic_array<ColorRGBA32> colors;
    dynamic_array<float> sizes;
    dynamic_array<float> sheet;
    ParticleArrays gathered;
    // Points either at the system's own particles or at the gathered member of this same object.
    // The object must therefore stay where it is once ComputeDraw has run.
    ParticleArrays* source = nullptr;
    size_t count = 0;
};

// Fills the arrays from a prepared draw without consulting the device, the camera or a transform,
// which is what lets it run on a worker. It may sort the system's own particles in place, so two
// draws of one system must not run at the same time.
void ComputeDraw(PreparedParticleDraw& draw, DrawArrays& arrays)
{
    size_t count = draw.count;
    BillboardConstants& constants = draw.constants;
    ParticleSystem& system = *draw.system;
    const bool meshMode = draw.meshMode;
    // Sized by the planned count and left uninitialized; ComputePerDraw writes the entries before
    // they are read.
    arrays.colors.resize_uninitialized(count);
    arrays.sizes.resize_uninitialized(count);
    if (draw.anySheet)
        arrays.sheet.resize_uninitialized(count);
    float* sheetData = draw.anySheet ? arrays.sheet.data() : nullptr;
    ParticleArrays& gathered = arrays.gathered;
    ParticleArrays* source = &system.GetParticles();
    if (draw.gather)
    {
        gathered.Resize(0);
        gathered.SetUsesAxisOfRotation(meshMode);
        for (size_t k = 0; k < draw.systems.size(); k++)
        {
            ParticleSystem* drawn = draw.systems[k];
            const size_t first = gathered.GetCount();
            gathered.Append(drawn->GetParticles(), meshMode, false);
            // The colour and size arrays hold no more than the planned count. With 100 planned, 70
            // from the first system and 40 now in the second, the second covers 70 to 100 and not
            // 70 to 110.
            const size_t end = std::min(gathered.GetCount(), count);
            if (drawn->GetMainSettings().moveWithTransform)
            {
                const Matrix4x4f& matrix = draw.matrices[k];
                for (size_t i = first; i < end; i++)
                {
                    // Positions take the full matrix, while velocities and axes are directions and
                    // take its rotation only. Afterwards the particles of all systems share world
                    // space and can be sorted together.
                    gathered.position[i] = TransformByMatrix(matrix, gathered.position[i]);
                    gathered.velocity[i] = RotateByMatrix(matrix, gathered.velocity[i]);
                    gathered.animatedVelocity[i] = RotateByMatrix(matrix, gathered.animatedVelocity[i]);
                    if (meshMode)
                        gathered.axisOfRotation[i] = RotateByMatrix(matrix, gathered.axisOfRotation[i]);
                }
            }
            // Must run before the sort. Each system's modules apply to one contiguous range, and
            // sorting mixes the ranges.
            ComputePerDraw(*drawn, gathered, arrays.colors.data(), arrays.sizes.data(), sheetData, first, end);
        }
        // Particles that arrived since the count was taken are left out.
        if (gathered.GetCount() > count)
            gathered.Resize(count);
        count = gathered.GetCount();
        source = &gathered;
        // Colours, sizes and sheet positions already exist here, so they are handed over to be
        // swapped along with their particles.
        if (draw.sortMode != 0)
            SortParticles(draw.sortMode, constants.view, gathered, arrays.colors.data(), arrays.sizes.data(),
                          sheetData);
        // Gathered particles are already in world space, so the view alone takes them to camera
        // space.
        constants.modelView = constants.view;
    }
    else
    {
        constants.modelView = constants.view;
        // View times model: the particles go from the system's space through world space to camera
        // space.
        constants.modelView.MultiplyInPlace(draw.model);
        // The system may hold fewer particles now than when the count was taken.
        count = std::min(count, source->GetCount());
        // This reorders the system's own particles. The per-draw arrays are computed afterwards in
        // the new order, so there is nothing to swap along and null is passed.
        if (draw.sortMode != 0)
            SortParticles(draw.sortMode, constants.modelView, *source, nullptr, nullptr, nullptr);
        ComputePerDraw(system, *source, arrays.colors.data(), arrays.sizes.data(), sheetData, 0, count);
    }
    arrays.source = source;
    arrays.count = count;
}

// Any thread: the arrays live on the calling thread's temporary stack.
void WriteDraw(PreparedParticleDraw& draw)
{
    DrawArrays arrays;
    ComputeDraw(draw, arrays);
    // The output must have room for draw.count billboards; writing starts at the first particle of
    // this draw.
    WriteBillboards(draw.constants, *arrays.source, arrays.colors.data(), arrays.sizes.data(),
                    draw.anySheet ? arrays.sheet.data() : nullptr, draw.out, 0, arrays.count);
}

// A draw whose arrays a worker makes while earlier batches are drawn.
struct AheadDraw
{
    // Both pointers are borrowed. The draw and its arrays have to outlive the two jobs that use
    // them, which RenderBatch ensures by waiting on the fences.
    PreparedParticleDraw* draw;
    DrawArrays* arrays;
};

void ComputeAheadJob(void* userData, uint32_t index)
{
    // Each index touches its own draw and arrays, so the jobs need no locking as long as no system
    // appears in two draws.
    AheadDraw& ahead = static_cast<AheadDraw*>(userData)[index];
    ComputeDraw(*ahead.draw, *ahead.arrays);
}

void WriteAheadJob(void* userData, uint32_t index)
{
    AheadDraw& ahead = static_cast<AheadDraw*>(userData)[index];
    // Reads what ComputeAheadJob produced, so that batch's compute fence must have been waited for
    // and draw.out must be set.
    const DrawArrays& arrays = *ahead.arrays;
    WriteBillboards(ahead.draw->constants, *arrays.source, arrays.colors.data(), arrays.sizes.data(),
                    ahead.draw->anySheet ? arrays.sheet.data() : nullptr, ahead.draw->out, 0, arrays.count);
}
}  // namespace

// Mode 1 sorts by camera-space z, lowest first; mode 2 puts the youngest particles first and mode
// 3 the oldest. Any other mode leaves the order alone. The optional arrays are permuted in step
// with the particles, and particles with equal keys may end up in either order.
void SortParticles(int sortMode, const Matrix4x4f& sortMatrix, ParticleArrays& particles, ColorRGBA32* colors,
                   float* sizes, float* sheet)
{
    const size_t count = particles.GetCount();
    if (sortMode < 1 || sortMode > 3 || count < 2)
        return;
    struct Pair
    {
        uint32_t index;
        int key;
    };
    dynamic_array<Pair> pairs(kMemTempAlloc);
    pairs.resize_uninitialized(count);
    // The third row of the matrix gives camera-space z. Its translation is left out because it
    // adds the same amount to every particle and cannot change the order.
    const Vector3f depth(sortMatrix.Get(2, 0), sortMatrix.Get(2, 1), sortMatrix.Get(2, 2));
    for (size_t i = 0; i < count; i++)
    {
        // Lifetime counts down, so a particle that started with 5 and has 3 left is 2 old. Its key
        // is 80000 in mode 2 and -80000 in mode 3.
        const float age = particles.startLifetime[i] - particles.lifetime[i];
        const float value = sortMode == 1   ? Dot(depth, particles.position[i]) * kSortKeyScale
                            : sortMode == 2 ? age * kSortKeyScale
                                            : age * -kSortKeyScale;
        // The original index travels with the key, so only these small pairs are sorted and the
        // particle arrays are moved once, afterwards.
        pairs[i] = {(uint32_t)i, SortKey(value)};
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.key < b.key; });
    // Position k takes the particle pairs[k] names, following each cycle of
    // the permutation with swaps.
    dynamic_array<uint8_t> placed(kMemTempAlloc);
    placed.resize_uninitialized(count);
    std::fill(placed.begin(), placed.end(), 0);
    // With source indices 2, 0, 1 and particles a, b, c, swapping 0 with 2 gives c, b, a, then
    // swapping 2 with 1 gives c, a, b. The next source is the start, so the cycle is closed. A
    // cycle of n particles takes n - 1 swaps.
    for (size_t start = 0; start < count; start++)
    {
        if (placed[start])
            continue;
        size_t at = start;
        while (true)
        {
            placed[at] = 1;
            const size_t from = pairs[at].index;
            // The particle first displaced from the start has been carried along by the swaps and
            // already sits at this last position.
            if (from == start)
                break;
            particles.SwapParticles(at, from);
            if (colors != nullptr)
                std::swap(colors[at], colors[from]);
            if (sizes != nullptr)
                std::swap(sizes[at], sizes[from]);
            if (sheet != nullptr)
                std::swap(sheet[at], sheet[from]);
            at = from;
        }
    }
}

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererParticleSystem),
      m_MeshUsers{ObjectUserNode(this), ObjectUserNode(this), ObjectUserNode(this), ObjectUserNode(this)}
{
    // Out of the scene until a registration finds a system to draw.
    SetVisibleCapable(false);
}

void ParticleSystemRenderer::InitializeClass()
{
    // Without this handler a deleted mesh would leave its pointer in the cache, and the next mesh
    // draw would follow it.
    RegisterMessageHandler(ClassID(ParticleSystemRenderer), kOnDidModifyMeshDelete, HandleCachedMeshDeleted,
                           ClassID(Mesh));
}

void ParticleSystemRenderer::CleanupBeforeDestroy()
{
    for (int i = 0; i < kMaxMeshes; i++)
    {
        // The nodes are members of this renderer but are linked into the meshes' user lists. They
        // are taken out before the base teardown so that no mesh keeps a link to a destroyed
        // renderer.
        m_MeshUsers[i].Clear();
        m_MeshCache[i] = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

void ParticleSystemRenderer::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // The cache depends on the mesh references that loading fills in, so it can be built only now.
    RebuildMeshCache();
}

void ParticleSystemRenderer::UpdateSceneRegistration()
{
    if (GetSystem() != nullptr)
    {
        // The constructor switched this off. It is switched on before the base registration runs,
        // so that call already works with the new state.
        if (!GetVisibleCapable())
            SetVisibleCapable(true);
        SetDirty();
    }
    Super::UpdateSceneRegistration();
}

// Fills the cache without gaps from the front, skipping references that cannot be used. With
// usable meshes in slots 0 and 2 only, they land in cache slots 0 and 1. Cache positions therefore
// need not match the serialized slots.
void ParticleSystemRenderer::RebuildMeshCache()
{
    for (int i = 0; i < kMaxMeshes; i++)
    {
        // The old links are dropped first, since a node may still belong to a mesh that is no
        // longer referenced.
        m_MeshCache[i] = nullptr;
        m_MeshUsers[i].Clear();
        m_MeshIndices[i].clear();
    }
    int cached = 0;
    for (int j = 0; j < kMaxMeshes; j++)
    {
        Mesh* mesh = m_Meshes[j];
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
            continue;
        if (mesh->GetVertexCount() > kMaxCachedMeshVertices)
            continue;
        const SubMesh& subMesh = mesh->GetSubMesh(0);
        const uint16_t* source = mesh->GetSubMeshIndexData(0);
        // Stays empty for topologies other than triangles and strips, or when there is no index
        // data. Such a mesh is still cached and takes part in the random choice, but draws
        // nothing.
        dynamic_array<uint16_t> indices;
        if (source != nullptr && subMesh.topology == kPrimitiveTriangles)
            indices.assign(source, source + subMesh.indexCount);
        else if (source != nullptr && subMesh.topology == kPrimitiveTriangleStrip)
        {
            // Strips are expanded because all meshes in a chunk are drawn as one triangle list. A
            // strip of four distinct indices makes two triangles and so needs six entries.
            indices.resize_uninitialized(CountTrianglesInStrip(source, subMesh.indexCount) * 3);
            StripToTriangles(source, subMesh.indexCount, indices.data());
        }
        // Tested after expansion, since a strip can grow to nearly three times its stored length.
        if (indices.size() > kMaxCachedMeshIndices)
            continue;
        m_MeshCache[cached] = mesh;
        m_MeshIndices[cached].swap(indices);
        bool linked = false;
        // The same mesh may be assigned to several slots. It is linked once only, because one
        // deletion message is enough: ForgetMesh clears all slots that hold the mesh.
        for (int k = 0; k < cached; k++)
            linked = linked || m_MeshUsers[k].GetList() == &mesh->GetObjectUsers();
        if (!linked)
            mesh->GetObjectUsers().AddUser(m_MeshUsers[cached]);
        cached++;
    }
}

// Leaves holes instead of moving the later slots down; DrawMeshParticles skips them. The loop does
// not stop at the first match because a mesh can sit in more than one slot.
void ParticleSystemRenderer::ForgetMesh(const Mesh* mesh)
{
    for (int i = 0; i < kMaxMeshes; i++)
    {
        if (m_MeshCache[i] != mesh)
            continue;
        m_MeshCache[i] = nullptr;
        m_MeshUsers[i].Clear();
        m_MeshIndices[i].clear();
    }
}

template <class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The strings are the names under which the values are stored, so renaming one would cut the
    // link to data already saved.
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_SortingFudge, "m_SortingFudge");
    transfer.Transfer(m_NormalDirection, "m_NormalDirection");
    transfer.Transfer(m_SortMode, "m_SortMode");
    // The first slot is stored without a number, the others with 1 to 3.
    transfer.Transfer(m_Meshes[0], "m_Mesh");
    transfer.Transfer(m_Meshes[1], "m_Mesh1");
    transfer.Transfer(m_Meshes[2], "m_Mesh2");
    transfer.Transfer(m_Meshes[3], "m_Mesh3");
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also
    // becomes zero.
    if (!(m_MaxParticleSize >= 0.0f))
        m_MaxParticleSize = 0.0f;
    // Clamps to the range 0 to 1. NaN fails the first test and becomes 0.
    m_NormalDirection = m_NormalDirection > 0.0f ? (m_NormalDirection < 1.0f ? m_NormalDirection : 1.0f) : 0.0f;
}

void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    m_RenderMode = 0;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_NormalDirection = 1.0f;
    m_SortMode = 0;
    // Assigning empty references makes a reset renderer start with no meshes chosen.
    for (PPtr<Mesh>& mesh : m_Meshes)
        mesh = PPtr<Mesh>();
    SetLocalAABB(AABB::zero);
}

ParticleSystem* ParticleSystemRenderer::GetSystem() const
{
    // Looked up on each call and not stored, so a system that is added or removed later is noticed
    // without any bookkeeping.
    return SystemOf(GetGameObject());
}

size_t ParticleSystemRenderer::CountDrawnParticles() const
{
    ParticleSystem* system = GetSystem();
    if (system == nullptr)
        return 0;
    // Uses the same walk as PrepareDraw, so the total covers exactly the systems that a draw would
    // collect. PrepareDraw relies on this when it compares the total with the system's own count.
    dynamic_array<ParticleSystem*> systems(kMemTempAlloc);
    CollectDrawnSystems(*system, systems);
    size_t total = 0;
    for (ParticleSystem* drawn : systems)
        total += drawn->GetParticleCount();
    return total;
}

void ParticleSystemRenderer::BecameVisible()
{
    Super::BecameVisible();
    if (ParticleSystem* system = GetSystem())
        system->Uncull();
}

void ParticleSystemRenderer::BecameInvisible()
{
    Super::BecameInvisible();
    ParticleSystem* system = GetSystem();
    // A renderer that has left the scene does not cull its system, and neither does one whose
    // system is already culled or is not in procedural mode.
    if (system != nullptr && IsInScene() && !system->GetRunState().culled && system->IsProceduralMode())
        system->Cull();
}

void ParticleSystemRenderer::Render(int, const ChannelAssigns& channels)
{
    // The update may still be writing the particle arrays; counting and sorting have to wait for
    // it.
    ParticleSystem::CompletePendingUpdate();
    ParticleSystem* system = GetSystem();
    if (system == nullptr)
        return;
    const size_t count = CountDrawnParticles();
    if (count > 0)
        DrawParticles(*system, channels, nullptr, count);
}

void ParticleSystemRenderer::DrawBatched(const BatchEntry* entries, int count, bool, const ChannelAssigns& channels)
{
    std::vector<ParticleSystemRenderer*> renderers;
    // A negative count reserves nothing, and the loop below then does not run either.
    renderers.reserve((size_t)(count > 0 ? count : 0));
    // The cast assumes that each entry holds a particle system renderer. Their order is kept,
    // since it decides the draw order.
    for (int i = 0; i < count; i++)
        renderers.push_back(static_cast<ParticleSystemRenderer*>(entries[i].renderer));
    RenderBatch(renderers.data(), (int)renderers.size(), channels);
}

void ParticleSystemRenderer::RenderBatch(ParticleSystemRenderer* const* renderers, int count,
                                         const ChannelAssigns& channels)
{
    ParticleSystem::CompletePendingUpdate();
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Every batch is planned before the first is drawn, so the workers can
    // make the colours, sizes and sheet positions of the later ones while the
    // earlier ones are drawn.
    struct Batch
    {
        // Nodes [first, end) make up the batch, and total is the sum of their particle counts.
        size_t first;
        size_t end;
        size_t total;
    };
    std::vector<ParticleBatchNode> nodes;
    std::vector<Batch> batches;
    size_t total = 0;
    size_t first = 0;
    for (int i = 0; i < count; i++)
    {
        ParticleSystemRenderer* renderer = renderers[i];
        ParticleSystem* system = renderer != nullptr ? renderer->GetSystem() : nullptr;
        if (system == nullptr)
            continue;
        const size_t particles = renderer->CountDrawnParticles();
        // A batch closes before it would reach the limit. If the limit were 1000, counts of 600,
        // 300 and 200 would give one batch of 900 and one of 200. The size test keeps an oversized
        // first renderer from closing an empty batch; it becomes a batch by itself.
        if (total + particles >= kBatchParticleLimit && nodes.size() > first)
        {
            batches.push_back({first, nodes.size(), total});
            first = nodes.size();
            total = 0;
        }
        nodes.push_back({renderer, system, particles});
        total += particles;
    }
    if (nodes.size() > first)
        batches.push_back({first, nodes.size(), total});

    // A large system alone draws in chunks of its own; the rest share one.
    auto sharesChunk = [](const Batch& batch)
    { return batch.total > 0 && !(batch.end - batch.first == 1 && batch.total >= kBatchParticleLimit); };
    // Sized once and not resized afterwards, because the jobs hold pointers to its elements.
    std::vector<PreparedParticleDraw> draws(nodes.size());
    std::vector<size_t> offsets(nodes.size(), 0);
    std::vector<uint8_t> prepared(nodes.size(), 0);
    std::vector<ParticleSystem*> drawnSystems;
    for (const Batch& batch : batches)
    {
        if (!sharesChunk(batch))
        {
            // Such a system is drawn by DrawParticles on this thread, but that draw may sort it in
            // place too, so it counts in the search for repeated systems.
            dynamic_array<ParticleSystem*> own(kMemTempAlloc);
            CollectDrawnSystems(*nodes[batch.first].system, own);
            drawnSystems.insert(drawnSystems.end(), own.begin(), own.end());
            continue;
        }
        size_t offset = 0;
        for (size_t k = batch.first; k < batch.end; k++)
        {
            const ParticleBatchNode& node = nodes[k];
            if (node.count == 0)
                continue;
            // Offsets are counted in particles. Counts of 10, 0 and 5 put the first renderer at 0
            // and the third at 10.
            offsets[k] = offset;
            offset += node.count;
            if (node.renderer->m_RenderMode != kParticleRenderMesh &&
                node.renderer->PrepareDraw(*node.system, node.count, draws[k]))
            {
                prepared[k] = 1;
                drawnSystems.insert(drawnSystems.end(), draws[k].systems.begin(), draws[k].systems.end());
            }
        }
    }
    // A system drawn twice (a renderer listed twice) is sorted in place by
    // each draw in turn, so such a run is made here in order.
    std::sort(drawnSystems.begin(), drawnSystems.end());
    // Sorting has put equal pointers side by side, so adjacent_find detects any repeat. Workers
    // are used only when there is a scheduler and no two draws could reorder the same particles at
    // once.
    const bool ahead =
        GetJobScheduler() != nullptr && std::adjacent_find(drawnSystems.begin(), drawnSystems.end()) == drawnSystems.end();
    // Made on one thread and freed on another: not the temporary stack.
    std::vector<std::unique_ptr<DrawArrays>> arrays(nodes.size());
    // The jobs receive a pointer to each inner vector's storage, so a vector is filled completely
    // before its job is scheduled and is not changed afterwards.
    std::vector<std::vector<AheadDraw>> aheadDraws(batches.size());
    // One fence per batch lets drawing wait for just the batch it needs while later ones are still
    // being computed.
    std::vector<JobFence> computed(batches.size());
    if (ahead)
        for (size_t b = 0; b < batches.size(); b++)
        {
            for (size_t k = batches[b].first; k < batches[b].end; k++)
                if (prepared[k])
                {
                    arrays[k] = std::make_unique<DrawArrays>(kMemParticles);
                    aheadDraws[b].push_back({&draws[k], arrays[k].get()});
                }
            ScheduleJobForEach(computed[b], &ComputeAheadJob, aheadDraws[b].data(), (uint32_t)aheadDraws[b].size(),
                               nullptr, kScheduleJobNoDefaultDependency);
        }

    for (size_t b = 0; b < batches.size(); b++)
    {
        const Batch& batch = batches[b];
        const ParticleBatchNode& lead = nodes[batch.first];
        // A batch is drawn with a single set of material properties, the ones of its first
        // renderer.
        if (const MaterialPropertyBlock* block = static_cast<const BaseRenderer*>(lead.renderer)->GetCustomProperties())
            device->SetMaterialProperties(*block);
        if (!sharesChunk(batch))
        {
            // Passing no shared memory makes DrawParticles request its own chunks and split the
            // system across them.
            if (batch.total > 0)
                lead.renderer->DrawParticles(*lead.system, channels, nullptr, batch.total);
            continue;
        }
        DynamicVBO& vbo = device->GetDynamicVBO();
        void* vertices = nullptr;
        uint16_t* indices = nullptr;
        // Four vertices per particle and no indices, as the chunk is drawn as quads.
        const uint32_t vertexCount = (uint32_t)(batch.total * 4);
        if (!vbo.GetChunk(sizeof(ParticleBillboardVertex), vertexCount, 0, kPrimitiveQuads, &vertices, &indices))
        {
            // Only this batch is given up; the loop goes on to the next one.
            lead.renderer->ReportRefusedChunk();
            continue;
        }
        // The chunk's address is known only now, so the output pointers are filled in here, before
        // any vertices are written.
        for (size_t k = batch.first; k < batch.end; k++)
            draws[k].out = reinterpret_cast<ParticleBillboardVertex*>(static_cast<uint8_t*>(vertices) +
                                                                      offsets[k] * kBillboardBytes);
        if (ahead)
        {
            // Each renderer's vertices go to their own part of the chunk.
            SyncJobFence(computed[b]);
            // Scheduled only after the compute fence, because these jobs read the finished arrays.
            JobFence written;
            ScheduleJobForEach(written, &WriteAheadJob, aheadDraws[b].data(), (uint32_t)aheadDraws[b].size(), nullptr,
                               kScheduleJobDirect | kScheduleJobNoDefaultDependency);
            // All vertices must be in place before the chunk is released and drawn.
            SyncJobFence(written);
        }
        else
            for (size_t k = batch.first; k < batch.end; k++)
                if (prepared[k])
                    WriteDraw(draws[k]);
        vbo.ReleaseChunk(vertexCount, 0);
        float view[16];
        // Copied, because drawing the chunk changes the device's view matrix and needs the old
        // values to restore it.
        std::copy(device->GetViewMatrix(), device->GetViewMatrix() + 16, view);
        DrawCameraSpaceChunk(*device, channels, view);
        // Two triangles per particle: a batch of 100 particles counts as 200 triangles and 400
        // vertices. A lone renderer saved no draw call and is not counted.
        if (batch.end - batch.first >= 2)
            device->AddBatchingStats((int)(batch.total * 2), (int)vertexCount, (int)(batch.end - batch.first));
    }
    // The arrays of a refused batch may still be in the making.
    for (JobFence& fence : computed)
        SyncJobFence(fence);
}

void ParticleSystemRenderer::ReportRefusedChunk()
{
    // Limits the warning to one per renderer, since a full buffer could otherwise log again on
    // each draw.
    if (m_ReportedRefusedChunk)
        return;
    m_ReportedRefusedChunk = true;
    LogMessage("Particle system renderer could not get vertex buffer space; particles are not drawn this frame.", 0,
               __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
}

// Must run on the main thread, as it reads the device, the camera and transforms. It returns false
// when there is nothing to draw, and the caller must then not use the draw.
bool ParticleSystemRenderer::PrepareDraw(ParticleSystem& system, size_t count, PreparedParticleDraw& draw) const
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || count == 0)
        return false;
    // Render modes past mesh mode write nothing.
    if (m_RenderMode < kParticleRenderBillboard || m_RenderMode > kParticleRenderMesh)
        return false;
    draw.system = &system;
    draw.count = count;
    draw.meshMode = m_RenderMode == kParticleRenderMesh;
    draw.sortMode = m_SortMode;
    std::copy(device->GetViewMatrix(), device->GetViewMatrix() + 16, draw.view);
    BillboardConstants& constants = draw.constants;
    std::copy(draw.view, draw.view + 16, constants.view.GetPtr());
    constants.renderMode = m_RenderMode;
    constants.maxParticleSize = m_MaxParticleSize;
    constants.cameraVelocityScale = m_CameraVelocityScale;
    constants.velocityScale = m_VelocityScale;
    constants.lengthScale = m_LengthScale;
    constants.normalDirection = m_NormalDirection;
    // Stands when there is no current camera to measure the viewport with.
    constants.viewportWorldWidth = FLT_MAX;
    if (Camera* camera = GetRenderManager().GetCurrentCamera())
    {
        constants.orthographic = camera->GetOrthographic();
        constants.nearPlane = camera->GetNear();
        constants.cameraVelocity = camera->GetVelocity();
        // The distance between the left and right edges at half height on the near plane gives the
        // viewport's width in world units.
        const Vector3f left = camera->ViewportToWorldPoint(Vector3f(0.0f, 0.5f, constants.nearPlane));
        const Vector3f right = camera->ViewportToWorldPoint(Vector3f(1.0f, 0.5f, constants.nearPlane));
        constants.viewportWorldWidth = Magnitude(right - left);
    }
    // The tile counts come from the system being drawn and apply to the whole draw, gathered
    // children included.
    UVModule& uv = system.GetUVModule();
    if (uv.enabled)
        uv.GetTiles(constants.tilesX, constants.tilesY);

    CollectDrawnSystems(system, draw.systems);
    // The axes must exist before ComputeDraw reads or gathers them, which may happen on another
    // thread.
    if (draw.meshMode)
        for (ParticleSystem* drawn : draw.systems)
            drawn->EnsureAxisOfRotation();
    draw.anySheet = false;
    for (ParticleSystem* drawn : draw.systems)
        draw.anySheet = draw.anySheet || drawn->GetUVModule().enabled;
    // With 30 particles of its own and a total of 50, children supply the other 20 and the draw
    // gathers. If the children are empty both numbers are 30 and the system's own arrays are used
    // without copying.
    draw.gather = count > system.GetParticleCount();
    draw.model.SetIdentity();
    if (draw.gather)
    {
        draw.matrices.resize_uninitialized(draw.systems.size());
        for (size_t k = 0; k < draw.systems.size(); k++)
        {
            // Captured here so that ComputeDraw need not touch a transform. A system that does not
            // move with its transform already has world-space particles.
            if (draw.systems[k]->GetMainSettings().moveWithTransform)
                draw.matrices[k] = SystemMatrix(*draw.systems[k]);
            else
                draw.matrices[k].SetIdentity();
        }
    }
    else if (system.GetMainSettings().moveWithTransform)
        draw.model = SystemMatrix(system);
    return true;
}

void ParticleSystemRenderer::DrawParticles(ParticleSystem& system, const ChannelAssigns& channels, void* shared,
                                           size_t count)
{
    // Shared memory is laid out for billboard vertices, which mesh particles do not use.
    if (shared != nullptr && m_RenderMode == kParticleRenderMesh)
        return;
    PreparedParticleDraw draw;
    if (!PrepareDraw(system, count, draw))
        return;
    if (shared != nullptr)
    {
        draw.out = static_cast<ParticleBillboardVertex*>(shared);
        WriteDraw(draw);
        return;
    }
    DrawArrays arrays;
    ComputeDraw(draw, arrays);
    // From here on the count is what ComputeDraw really delivered, which can be less than was
    // planned.
    count = arrays.count;
    if (draw.meshMode)
    {
        DrawMeshParticles(channels, *arrays.source, arrays.colors.data(), arrays.sizes.data(), count, draw.model,
                          draw.view);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    float* sheetData = draw.anySheet ? arrays.sheet.data() : nullptr;
    DynamicVBO& vbo = device->GetDynamicVBO();
    for (size_t drawn = 0; drawn < count;)
    {
        // The last chunk takes whatever remains, so one arrays block serves several chunks, each
        // starting at the drawn offset.
        const size_t n = std::min(count - drawn, kMaxBillboardsPerChunk);
        void* vertices = nullptr;
        uint16_t* indices = nullptr;
        if (!vbo.GetChunk(sizeof(ParticleBillboardVertex), (uint32_t)(n * 4), 0, kPrimitiveQuads, &vertices, &indices))
        {
            // Asking again would never end while the buffer stays full: the
            // rest waits for the next frame.
            ReportRefusedChunk();
            return;
        }
        WriteBillboards(draw.constants, *arrays.source, arrays.colors.data(), arrays.sizes.data(), sheetData,
                        static_cast<ParticleBillboardVertex*>(vertices), drawn, n);
        // The chunk is released before it is drawn, and the draw uses the chunk released last.
        // Each piece is therefore drawn before the next is requested.
        vbo.ReleaseChunk((uint32_t)(n * 4), 0);
        DrawCameraSpaceChunk(*device, channels, draw.view);
        drawn += n;
    }
}

// Copies one cached mesh per particle into shared chunks. Vertices are written in the particles'
// own space and the model matrix is applied by the device, unlike billboards, which arrive in
// camera space.
void ParticleSystemRenderer::DrawMeshParticles(const ChannelAssigns& channels, const ParticleArrays& particles,
                                               const ColorRGBA32* colors, const float* sizes, size_t count,
                                               const Matrix4x4f& model, const float view[16])
{
    GfxDevice* device = GetGfxDevice();
    ParticleMeshSource meshes[kMaxMeshes];
    int meshCount = 0;
    // A deleted mesh leaves a hole: the choice runs over the filled slots.
    for (int slot = 0; slot < kMaxMeshes; slot++)
        if (m_MeshCache[slot] != nullptr)
            meshes[meshCount++] = MakeMeshSource(*m_MeshCache[slot], m_MeshIndices[slot]);
    // Returning on an empty cache also protects the mesh choice below, which divides by the number
    // of meshes.
    if (device == nullptr || meshCount == 0 || count == 0)
        return;

    const uint32_t pass = channels.channelMask;
    MeshParticleFormat format;
    format.normalTangentMask = MeshParticleNormalTangentMask(pass);
    for (int set = 0; set < ParticleMeshSource::kMaxTexCoordSets; set++)
    {
        // Texture sets start at bit 3 of the pass mask, so set 0 is 8 and set 1 is 16.
        if ((pass & (8u << set)) == 0)
            continue;
        // The count reaches up to the highest set that the pass asks for and some mesh has. If
        // that is set 2 alone, the count is 3 and sets 0 and 1 take up space too.
        for (int m = 0; m < meshCount; m++)
            if (meshes[m].texCoords[set].data != nullptr)
                format.texCoordCount = set + 1;
    }
    ChannelFormat formats[kShaderChannelCount];
    for (int c = 0; c < kShaderChannelCount; c++)
        formats[c] = DefaultChannelFormats[c];
    for (int set = 0; set < format.texCoordCount; set++)
    {
        int dimension = 0;
        // All meshes share one vertex layout, so a set gets the width of the widest mesh.
        if ((pass & (8u << set)) != 0)
            for (int m = 0; m < meshCount; m++)
                dimension = std::max(dimension, meshes[m].texCoordDimensions[set]);
        // A set below the highest asked for that no mesh gives is written as
        // zeros in the default width.
        format.texCoordDimensions[set] = dimension > 0 ? dimension : 2;
        formats[kShaderChannelTexCoord0 + set] = {kChannelFormatFloat, (uint8_t)format.texCoordDimensions[set]};
    }
    const uint32_t vertexMask = MeshParticleVertexMask(format.normalTangentMask, format.texCoordCount);
    ChannelInfo layout[kShaderChannelCount] = {};
    // The layout and stride follow what is written per vertex, while the declaration below is
    // requested for the channels of the pass.
    format.stride = BuildVertexChannelInfos(vertexMask, formats, layout);
    MeshVertexFormat* vertexFormat = GetMeshVertexFormatCache().GetOrCreate(layout);
    VertexDeclaration* declaration =
        vertexFormat != nullptr ? vertexFormat->GetVertexDeclaration(pass, nullptr) : nullptr;

    auto meshOf = [&](size_t i) -> const ParticleMeshSource&
    {
        // The value comes from the particle's seed, so the counting loop and the writing loop pick
        // the same mesh, and the pick stays the same between frames while the set of meshes does.
        const float v = ParticleRandomValue(particles.randomSeed[i], kRandomOffsetMeshChoice, 1);
        int chosen = 0;
        // Splits 0 to 1 into equal parts, where a value on a border goes to the lower one. With
        // four meshes 0.5 picks index 1, whose part runs from 0.25 to 0.5. Index 0 is kept if no
        // part matches.
        for (int j = 0; j < meshCount; j++)
            if ((float)j / (float)meshCount <= v && v <= (float)(j + 1) / (float)meshCount)
            {
                chosen = j;
                break;
            }
        return meshes[chosen];
    };
    // The axes are used only if the array covers all the particles drawn.
    const bool hasAxes = particles.UsesAxisOfRotation() && particles.axisOfRotation.size() >= count;

    DynamicVBO& vbo = device->GetDynamicVBO();
    for (size_t next = 0; next < count;)
    {
        uint32_t vertexTotal = 0;
        uint32_t indexTotal = 0;
        size_t end = next;
        for (; end < count; end++)
        {
            const ParticleMeshSource& mesh = meshOf(end);
            // Tested before a mesh is added: a batch holding 31999 indices still takes one more,
            // one holding 32000 does not. The vertex limit keeps the largest index at 65535, which
            // fits 16 bits. A single mesh always fits an empty batch, so the loop makes progress.
            if (indexTotal > kMeshBatchIndicesBefore || vertexTotal + mesh.vertexCount > kMaxMeshBatchVertices)
                break;
            if (mesh.indexCount == 0)
                continue;
            vertexTotal += mesh.vertexCount;
            indexTotal += mesh.indexCount;
        }
        // The particles from next to end all chose meshes that draw nothing, so no chunk is
        // requested for them.
        if (indexTotal == 0)
        {
            next = end;
            continue;
        }
        void* vertices = nullptr;
        uint16_t* indices = nullptr;
        if (!vbo.GetChunk(format.stride, vertexTotal, indexTotal, kPrimitiveTriangles, &vertices, &indices))
        {
            // The rest of the particles wait for the next frame.
            ReportRefusedChunk();
            return;
        }
        uint8_t* out = static_cast<uint8_t*>(vertices);
        uint32_t base = 0;
        for (size_t i = next; i < end; i++)
        {
            const ParticleMeshSource& mesh = meshOf(i);
            if (mesh.indexCount == 0)
                continue;
            Vector3f axis = hasAxes ? particles.axisOfRotation[i] : Vector3f(0.0f, 1.0f, 0.0f);
            const float length = Magnitude(axis);
            // A near-zero axis cannot be normalized and falls back to the y axis.
            axis = length > 1e-5f ? axis / length : Vector3f(0.0f, 1.0f, 0.0f);
            // A quaternion takes half the angle, in radians. Half a turn about y has a half angle
            // of pi/2 and gives (0, 1, 0, 0).
            const float half = particles.rotation[i] * 0.5f;
            const float sine = std::sin(half);
            const Quaternionf rotation(axis.x * sine, axis.y * sine, axis.z * sine, std::cos(half));
            Matrix4x4f placement;
            placement.SetTR(particles.position[i], rotation);
            Matrix4x4f scaled = placement;
            // Only the upper 3x3 part is scaled by the particle's size; the position in the fourth
            // column stays as it is.
            for (int column = 0; column < 3; column++)
                for (int row = 0; row < 3; row++)
                    scaled.Get(row, column) *= sizes[i];
            // The return value is the number of bytes written, which moves the output on to the
            // next particle's vertices.
            out += WriteMeshVertices(format, mesh, placement, scaled, colors[i], out);
            // Indices are shifted by the vertices already in the chunk: after a first mesh of 24
            // vertices, index 0 of the second becomes 24.
            for (uint32_t k = 0; k < mesh.indexCount; k++)
                *indices++ = (uint16_t)(mesh.indices[k] + base);
            base += mesh.vertexCount;
        }
        vbo.ReleaseChunk(vertexTotal, indexTotal);
        device->SetViewMatrix(view);
        // For gathered particles the model is the identity, because they are already in world
        // space.
        device->SetWorldMatrix(model.GetPtr());
        vbo.DrawChunk(channels, declaration);
        // Continues with the particle that did not fit, which becomes the first candidate of the
        // next batch.
        next = end;
    }
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ParticleSystemRenderer)

VANTU_IMPLEMENT_OBJECT_CLASS(ParticleSystemRenderer, "ParticleSystemRenderer")
