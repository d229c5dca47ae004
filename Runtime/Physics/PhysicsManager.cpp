/*
 * Starts and stops the physics kit, owns its one scene, and holds the manager whose stored
 * settings configure that scene. InitializePhysics builds foundation, physics, scene, cooking and
 * the raycast interface in that order, and CleanupPhysics first releases what depends on the kit,
 * then the kit itself. These functions and the manager share the state in g_Kit, where a null
 * pointer means the part does not exist. The manager receives the scene's simulation events and
 * must be detached before a scene goes. For a pair of shapes, the scene's filter asks the
 * manager's layer matrix and the two colliders whether they collide.
 */
#include "Runtime/Physics/PhysicsManager.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/ClothScene.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsKitRaycast.h"
#include "Runtime/Physics/PhysicsStepRecords.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Every kit block is 16-byte aligned and labelled as physics memory.
class PhysicsKitAllocator final : public PhysicsKitAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char* file, int line) override
    {
        return AllocateWithLabel(size, 16, kMemPhysics, kAllocateOptionNone, file, line);
    }
    void deallocate(void* block) override { FreeWithLabel(block, kMemPhysics); }
};

// The kit's debug warnings and performance hints are dropped; its own
// notices are printed and then raised as errors; the rest are errors at the
// kit's file and line.
class ErrorStream final : public PhysicsKitErrorCallback
{
public:
    void reportError(int code, const char* message, const char* file, int line) override
    {
        if (code == eDEBUG_WARNING || code == ePERF_WARNING)
            return;
        if (code == eDEBUG_INFO)
        {
            LogString(message);
            ErrorString(message);
            return;
        }
        LogMessage(message, 0, file, line, kLogModeError, 0);
    }
};

// Where the kit would hand its tasks: it reports the job system's workers,
// but the library behind the kit solves on the thread that steps it.
class PhysicsKitJobDispatcher final : public PhysicsKitCpuDispatcher
{
public:
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned number.
    uint32_t getWorkerCount() const override { return (uint32_t)std::max(0, (int)GetJobWorkerCount()); }
};

// The allocator, error stream and dispatcher stay through CleanupPhysics and serve the next start.
// The other members are cleared there, and a foundation that is not null marks the kit as started.
struct PhysicsKitState
{
    PhysicsKitJobDispatcher* dispatcher = nullptr;
    PhysicsKitAllocator* allocator = nullptr;
    ErrorStream* errors = nullptr;
    PhysicsKitFoundation* foundation = nullptr;
    PhysicsKitPhysics* physics = nullptr;
    PhysicsKitScene* scene = nullptr;
    // They belong to the physics rather than to a scene: a recreated scene finds them here and
    // only sets their values again.
    PhysicsKitMaterial* sceneMaterials[2] = {nullptr, nullptr};
    PhysicsKitRaycast* raycast = nullptr;
};
PhysicsKitState g_Kit;

// The list is complete before the first action runs, so an action does not disturb the search.
void ForEachPhysicMaterial(void (*action)(PhysicMaterial&))
{
    std::vector<Object*> materials;
    Object::FindAllDerivedObjects(ClassID(PhysicMaterial), &materials, false);
    for (Object* material : materials)
        action(*static_cast<PhysicMaterial*>(material));
}

template <class TransferFunction>
constexpr bool kReads = ObjectPointerTransferDetail::kIsReading<TransferFunction>;
}  // namespace

// Null while no scene exists. RecreateSceneIfEmpty replaces the scene, so fetch the pointer anew
// instead of keeping it.
PhysicsKitScene* GetPhysicsScene()
{
    return g_Kit.scene;
}

PhysicsKitPhysics* GetPxPhysics()
{
    return g_Kit.physics;
}

PhysicsKitFoundation* GetPhysicsFoundation()
{
    return g_Kit.foundation;
}

PhysicsManager* GetPhysicsManagerPtr()
{
    return static_cast<PhysicsManager*>(GetManagerSlotOfClass(kPhysicsManagerSlot, ClassID(PhysicsManager)));
}

// Does not check for a missing manager; use GetPhysicsManagerPtr where there may be none.
PhysicsManager& GetPhysicsManager()
{
    return *GetPhysicsManagerPtr();
}

// ---- start and stop ----

void InitializePhysics()
{
    if (g_Kit.foundation != nullptr)
        return;
    // The stored "m_BounceTreshold" is read as "m_BounceThreshold" through the
    // serializer's built-in rename table.
    if (g_Kit.allocator == nullptr)
    {
        // Made before the foundation, which takes the allocator and the error stream by reference,
        // so both must outlive it.
        g_Kit.allocator = VANTU_NEW(PhysicsKitAllocator, kMemPhysics);
        g_Kit.errors = VANTU_NEW(ErrorStream, kMemPhysics);
        g_Kit.dispatcher = VANTU_NEW(PhysicsKitJobDispatcher, kMemPhysics);
    }
    g_Kit.foundation = PhysicsKitCreateFoundation(*g_Kit.allocator, *g_Kit.errors);
    if (g_Kit.foundation == nullptr)
    {
        ErrorString("Couldn't load physics");
        return;
    }
    g_Kit.physics = PhysicsKitCreatePhysics(*g_Kit.foundation, PhysicsKitTolerancesScale());
    if (g_Kit.physics == nullptr)
    {
        ErrorString("Couldn't load physics");
        return;
    }
    // A failure here is only reported; the scene and the cooking are still set up.
    if (!PhysicsKitInitExtensions(*g_Kit.physics))
        ErrorString("PhysicsKitInitExtensions failed!");
    // The first scene has no adaptive force whatever the manager's setting; RecreateSceneIfEmpty
    // is where that setting is applied.
    CreatePhysicsScene(false);
    CreatePhysicsCooking();
    if (g_Kit.raycast == nullptr)
    {
        g_Kit.raycast = VANTU_NEW(PhysicsKitRaycast, kMemPhysics);
        SetRaycastInterface(g_Kit.raycast);
    }
}

// Each stage checks for its own part, so this also works after a start that stopped halfway. The
// order matters: cloths, meshes and materials let go of their kit objects while the physics and
// the foundation still exist.
void CleanupPhysics()
{
    // Cloths hold kit cloths of the scene; they go with the kit.
    std::vector<Object*> cloths;
    Object::FindAllDerivedObjects(ClassID(Cloth), &cloths, false);
    for (Object* cloth : cloths)
        static_cast<Vantu::Cloth*>(cloth)->ReleaseCloth();
    ReleaseClothScene();
    if (g_Kit.raycast != nullptr)
    {
        // Another implementation may have been registered since; only our own is taken out, and
        // before it is deleted, so that the registry does not keep a dangling pointer.
        if (GetRaycastInterface() == g_Kit.raycast)
            SetRaycastInterface(nullptr);
        VANTU_DELETE(g_Kit.raycast, kMemPhysics);
        g_Kit.raycast = nullptr;
    }
    // Kit meshes hold blocks of the kit's allocator: none may outlive it.
    std::vector<Object*> meshes;
    Object::FindAllDerivedObjects(ClassID(Mesh), &meshes, false);
    for (Object* mesh : meshes)
        static_cast<Mesh*>(mesh)->ReleaseCollisionShapes();
    ReleasePhysicsCooking();
    if (g_Kit.physics != nullptr)
    {
        ForEachPhysicMaterial([](PhysicMaterial& material) { material.ReleaseKitMaterial(); });
        // DestroyPhysicsScene still fetches results; with no receiver set, that cannot call into
        // the manager.
        if (g_Kit.scene != nullptr)
            g_Kit.scene->setSimulationEventCallback(nullptr);
        DestroyPhysicsScene();
        PhysicsKitCloseExtensions();
        g_Kit.physics->release();
        g_Kit.physics = nullptr;
        // Both came from the physics just released. Null makes the next CreatePhysicsScene create
        // new ones.
        g_Kit.sceneMaterials[0] = g_Kit.sceneMaterials[1] = nullptr;
    }
    if (g_Kit.foundation != nullptr)
    {
        g_Kit.foundation->release();
        g_Kit.foundation = nullptr;
    }
}

void CreatePhysicsScene(bool adaptiveForce)
{
    if (g_Kit.physics == nullptr)
        return;
    PhysicsKitSceneDesc desc;
    // Gravity and bounce threshold are starting values, equal to the manager's own defaults;
    // OnAfterLoad puts the manager's settings over them.
    desc.gravity = {0.0f, -9.81f, 0.0f};
    desc.filterShader = PhysicsFilterShader;
    desc.flags = adaptiveForce ? (eENABLE_CCD_SCENE | eADAPTIVE_FORCE) : eENABLE_CCD_SCENE;
    desc.bounceThresholdVelocity = 2.0f;
    desc.cpuDispatcher = g_Kit.dispatcher;
    g_Kit.scene = g_Kit.physics->createScene(desc);
    g_Kit.scene->setGravity({0.0f, -9.81f, 0.0f});
    // The first material is what shapes without a material of their own
    // use; the second slides and bounces without loss.
    for (int i = 0; i < 2; ++i)
        if (g_Kit.sceneMaterials[i] == nullptr)
            g_Kit.sceneMaterials[i] = g_Kit.physics->createMaterial(0.0f, 0.0f, 0.0f);
    // Runs for each new scene, also when the material already existed. When a scene is recreated,
    // the manager's OnAfterLoad runs ApplyDefaultMaterial after this.
    if (PhysicsKitMaterial* first = g_Kit.sceneMaterials[0])
    {
        first->setStaticFriction(1.0f);
        first->setDynamicFriction(1.0f);
        first->setRestitution(0.01f);
    }
    if (PhysicsKitMaterial* second = g_Kit.sceneMaterials[1])
    {
        second->setStaticFriction(0.0f);
        second->setDynamicFriction(0.0f);
        second->setRestitution(1.0f);
        second->setDisableFriction(true);
    }
    CreateControllerManager();
}

void DestroyPhysicsScene()
{
    if (g_Kit.scene == nullptr)
        return;
    // Any outstanding step is finished before what it works on is released.
    g_Kit.scene->fetchResults(true);
    // The controllers' capsules are actors of the scene: they go first.
    ReleaseControllerManager();
    ReleaseVehicleStage();
    g_Kit.scene->release();
    g_Kit.scene = nullptr;
}

// Swaps the scene for a new one so that the adaptive force setting, passed only at creation, takes
// effect. A scene that still has actors is left as it is, since they would be lost with it.
void PhysicsManager::RecreateSceneIfEmpty()
{
    PhysicsKitScene* scene = g_Kit.scene;
    if (scene == nullptr)
        return;
    scene->fetchResults(true);
    if (scene->getNbActors(1 | 2) > 0)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    ForEachPhysicMaterial([](PhysicMaterial& material) { material.ReleaseKitMaterial(); });
    scene->setSimulationEventCallback(nullptr);
    DestroyPhysicsScene();
    CreatePhysicsScene(manager != nullptr && manager->m_EnableAdaptiveForce);
    // The local pointer still names the released scene, so the new one is read from g_Kit.
    if (manager != nullptr)
        g_Kit.scene->setSimulationEventCallback(manager);
    // Materials load again before the manager, whose OnAfterLoad applies the default material and
    // restores the gravity and bounce threshold that CreatePhysicsScene set to fixed values.
    ForEachPhysicMaterial([](PhysicMaterial& material) { material.OnAfterLoad(kAfterLoadDefault); });
    if (manager != nullptr)
        manager->OnAfterLoad(kAfterLoadDefault);
}

// ---- the filter ----

uint32_t PhysicsFilterShader(uint32_t attributes0, PhysicsKitFilterData filterData0, uint32_t attributes1,
                             PhysicsKitFilterData filterData1, uint32_t& pairFlags)
{
    // The manager may be missing; then no layer pair counts as ignored. A suppressed pair returns
    // before pairFlags is written.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const bool ignoredLayers =
        manager != nullptr && manager->IsLayerCollisionIgnored(filterData0.word0 & 0xFF, filterData1.word0 & 0xFF);
    const bool ignoredPair = PhysicsManager::IsColliderPairIgnored(filterData0, filterData1);
    if ((filterData0.word2 & 16) != 0 || ignoredLayers || ignoredPair || (filterData1.word2 & 16) != 0)
        return eSUPPRESS;
    // The low byte of word0 is the layer, the 16 bits above it are pair flags, and the pair gets
    // those of both sides. For example, 0x405 and 0x208 combine to 0x60D, which gives flags 0x6
    // with the layers shifted out.
    uint32_t flags = ((filterData0.word0 | filterData1.word0) >> 8) & 0xFFFF;
    if (((attributes0 | attributes1) & eFILTER_TRIGGER) != 0)
        flags |= eNOTIFY_TOUCH_FOUND | eNOTIFY_TOUCH_LOST;
    else
        flags |= eSOLVE_CONTACT | eDETECT_DISCRETE_CONTACT;
    // A bit on one side must meet the bit two places higher on the other. With word2 of 1 and 4, 4
    // >> 2 is 1 and the pair gets continuous detection; with 1 on both sides nothing matches.
    // Testing both directions makes the order of the shapes irrelevant.
    if ((((filterData0.word2 & (filterData1.word2 >> 2)) | (filterData1.word2 & (filterData0.word2 >> 2))) & 0x3FF3) !=
        0)
        flags |= eSOLVE_CONTACT | eDETECT_CCD_CONTACT;
    pairFlags = flags;
    return eKEEP;
}

// A set bit means the layers collide. If row 3 is 0xFFFFFFDF, bit 5 is clear and layer 3 ignores
// layer 5. Only layerA's row is read, so the matrix must be symmetric for the order not to matter.
// Layers out of range report an error and count as colliding.
bool PhysicsManager::IsLayerCollisionIgnored(int layerA, int layerB) const
{
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "layer numbers must be between 0 and %d", kLayerCount - 1);
        ErrorString(text);
        return false;
    }
    // A loaded matrix may have fewer rows than there are layers; a missing row ignores nothing.
    if ((size_t)layerA >= m_LayerCollisionMatrix.size())
        return false;
    return (m_LayerCollisionMatrix[(size_t)layerA] & (1u << layerB)) == 0;
}

// word1 is the collider's instance ID, with 0 for none, and word3 the generation of its shape. The
// ID may by now name nothing or another kind of object, and a differing generation means the data
// came from another shape of the collider; each case gives null.
Collider* PhysicsManager::ResolveFilterCollider(const ColliderFilterData& data)
{
    if (data.word1 == 0)
        return nullptr;
    Object* object = Object::IDToPointer((int)data.word1);
    if (object == nullptr || !object->IsDerivedFromClassID(ClassID(Collider)))
        return nullptr;
    Collider* collider = static_cast<Collider*>(object);
    return collider->GetShapeGeneration() == data.word3 ? collider : nullptr;
}

bool PhysicsManager::IsColliderPairIgnored(const ColliderFilterData& a, const ColliderFilterData& b)
{
    // Spares the two object lookups when either side has no collider.
    if (a.word1 == 0 || b.word1 == 0)
        return false;
    Collider* first = ResolveFilterCollider(a);
    Collider* second = ResolveFilterCollider(b);
    return first != nullptr && second != nullptr && first->IsIgnoringCollisionWith(second);
}

// ---- the manager ----

PhysicsManager::PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Gravity(0.0f, -9.81f, 0.0f),
      m_BounceThreshold(2.0f),
      m_SleepThreshold(0.005f),
      m_DefaultContactOffset(0.01f),
      m_SolverIterationCount(6),
      m_RaycastsHitTriggers(true),
      m_EnableAdaptiveForce(false),
      m_LayerCollisionMatrix(kLayerCount, 0xFFFFFFFFu),
      m_CachedDefaultMaterial(nullptr),
      m_TransformChangedDelivered(true),
      m_RigidbodyClassPresent(false),
      m_SimulatedTime(0.0),
      m_RaycastTouches(kQueryBufferSize),
      m_OverlapTouches(kQueryBufferSize),
      m_Lists(VANTU_NEW(BodyLists, kMemPhysics)),
      m_RigidbodyTransformChangedDelivered(true)
{
    m_RaycastHits.reserve(kQueryBufferSize);
    m_OverlapColliders.reserve(kQueryBufferSize);
    // Without the kit the manager only holds its settings.
    if (g_Kit.physics == nullptr)
        return;
    ApplyDefaultMaterial();
    AttachToScene();
    Object::FindAllDerivedClasses(ClassID(Collider), &m_ColliderClassIDs, true);
    m_RigidbodyClassPresent = Object::FindClassRecord(54) != nullptr;
}

PhysicsManager::~PhysicsManager()
{
    ReleaseStepRecords();
    // A manager freed without its clean-up leaves no event receiver behind.
    if (g_Kit.scene != nullptr && g_Kit.scene->getSimulationEventCallback() == this)
        g_Kit.scene->setSimulationEventCallback(nullptr);
}

void PhysicsManager::AttachToScene()
{
    if (g_Kit.scene != nullptr)
        g_Kit.scene->setSimulationEventCallback(this);
}

void PhysicsManager::CleanupBeforeDestroy()
{
    // A manager made later may have taken over the events; its registration must stay.
    if (g_Kit.scene != nullptr && g_Kit.scene->getSimulationEventCallback() == this)
        g_Kit.scene->setSimulationEventCallback(nullptr);
    Super::CleanupBeforeDestroy();
}

void PhysicsManager::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if (g_Kit.scene == nullptr)
        return;
    g_Kit.scene->setGravity({m_Gravity.x, m_Gravity.y, m_Gravity.z});
    g_Kit.scene->setBounceThresholdVelocity(m_BounceThreshold);
    // The default material is shared by the whole kit, so only the registered manager may change
    // it.
    if (GetPhysicsManagerPtr() == this)
        ApplyDefaultMaterial();
}

void PhysicsManager::Reset()
{
    Super::Reset();
    if (g_Kit.physics == nullptr)
        return;
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_BounceThreshold = 2.0f;
    // Only missing rows are added, colliding with everything; existing rows keep their bits.
    if (m_LayerCollisionMatrix.size() < kLayerCount)
        m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
    m_SolverIterationCount = 6;
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (g_Kit.physics == nullptr)
        return;
    // Written as a negation so that a NaN is refused too. A refused value leaves the old offset in
    // place.
    if (!(offset > 0.0f))
    {
        ErrorString("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = offset;
}

// An assigned material writes its own values to the kit's default; without one, material 0 gets
// friction 0.6 and no bounce.
void PhysicsManager::ApplyDefaultMaterial()
{
    m_CachedDefaultMaterial = m_DefaultMaterial;
    PhysicsKitMaterial* first = g_Kit.physics != nullptr ? g_Kit.physics->getMaterial(0) : nullptr;
    if (m_CachedDefaultMaterial != nullptr)
    {
        m_CachedDefaultMaterial->ApplyToDefaultMaterial();
        return;
    }
    if (first == nullptr)
        return;
    first->setDynamicFriction(0.6f);
    first->setStaticFriction(0.6f);
    first->setRestitution(0.0f);
}

// The order of the calls and the name strings define the stored form, so both branches must list
// the same fields in the same order.
template <class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Vector3fField gravity{m_Gravity};
    transfer.Transfer(gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
    if constexpr (kReads<TransferFunction>)
    {
        // Read into locals so that stored values are checked before they replace the settings: an
        // iteration count of 0 becomes 1 and 250 becomes 100. The locals start from the current
        // values, so a field the reader does not touch keeps its setting. Without the kit, all
        // three are read but not kept.
        float sleepThreshold = m_SleepThreshold;
        float contactOffset = m_DefaultContactOffset;
        int iterations = m_SolverIterationCount;
        transfer.Transfer(sleepThreshold, "m_SleepThreshold");
        transfer.Transfer(contactOffset, "m_DefaultContactOffset");
        transfer.Transfer(iterations, "m_SolverIterationCount");
        if (g_Kit.physics != nullptr)
        {
            m_SleepThreshold = sleepThreshold;
            m_SolverIterationCount = std::max(1, std::min(100, iterations));
        }
        SetDefaultContactOffset(contactOffset);
    }
    else
    {
        transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
        transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
        transfer.Transfer(m_SolverIterationCount, "m_SolverIterationCount");
    }
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    // Restores the alignment after the two bools, ahead of the matrix; reading and writing must
    // both do it here.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(PhysicsManager)
VANTU_IMPLEMENT_OBJECT_CLASS(PhysicsManager, "PhysicsManager")
