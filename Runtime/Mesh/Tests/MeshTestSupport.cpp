/*
 * Supplies the mesh tests with live meshes, a temporary graphics device and a record of the change
 * messages a mesh renderer receives. A static object registers the initializer, which registers
 * the class callback that installs the recording handlers. ScopedMesh and ScopedMeshTestDevice
 * both make sure the engine classes are initialized before they do anything that needs them.
 */
#include "Runtime/Mesh/Tests/MeshTestSupport.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

// One list for the whole process that is not emptied here, so events of earlier tests stay in it
// until a caller clears it.
std::vector<std::string>& MeshUserEvents()
{
    static std::vector<std::string> events;
    return events;
}

namespace
{
// The mesh renderer also records the change messages in the mesh tests, and
// then does what its own handlers do. The handlers join the message table
// through a class id no engine class uses.
const int kMeshTestCallbackClassID = 297;

void RegisterMeshTestHandlers()
{
    RegisterMessageHandler(
        ClassID(MeshRenderer), kOnDidModifyMesh,
        [](Object* receiver, int, MessageData&)
        {
            MeshUserEvents().push_back("mesh");
            static_cast<MeshRenderer*>(receiver)->SetTransformDirty();
        },
        0);
    RegisterMessageHandler(
        ClassID(MeshRenderer), kOnDidModifyMeshBounds,
        [](Object* receiver, int, MessageData&)
        {
            MeshUserEvents().push_back("bounds");
            static_cast<MeshRenderer*>(receiver)->SetTransformDirty();
        },
        0);
}

void InitializeMeshTestSupport()
{
    RegisterClassCallbacks(kMeshTestCallbackClassID, nullptr, RegisterMeshTestHandlers, nullptr, nullptr);
}

// Nothing else here calls InitializeMeshTestSupport, so without this object the handlers would not
// be installed.
RegisterRuntimeInitializeAndCleanup s_MeshTestSupportRegistration(InitializeMeshTestSupport, nullptr);
}  // namespace

ScopedMesh::ScopedMesh()
{
    EnsureEngineClassesInitialized();
    mesh = MakeLiveObject<Mesh>();
}

ScopedMesh::~ScopedMesh()
{
    // The fixture owns the mesh, so a test must not destroy it as well.
    DestroySingleObject(mesh);
}

void FillNumberedPositions(Mesh& mesh, uint32_t vertexCount)
{
    std::vector<Vector3f> positions(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
        positions[i] = Vector3f(float(i), float(2 * i), float(3 * i));
    mesh.SetVertices(positions.data(), vertexCount);
}

// The old channel mask is saved in the initializer list, before the body overwrites it. The device
// is used by address and must outlive this object.
ScopedMeshTestDevice::ScopedMeshTestDevice(GfxDevice& device)
    : m_SavedDefaultChannels(GetGraphicsCaps().alwaysPresentVertexChannels)
{
    EnsureEngineClassesInitialized();
    SetGfxDevice(&device);
    GetGraphicsCaps().alwaysPresentVertexChannels = kColor;
}

ScopedMeshTestDevice::~ScopedMeshTestDevice()
{
    GetGraphicsCaps().alwaysPresentVertexChannels = m_SavedDefaultChannels;
    SetGfxDevice(nullptr);
}
