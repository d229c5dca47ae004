// The 3D physics' stored settings, materials, primitive colliders, character
// controllers and wheel colliders come in serialized files: every value and
// the layer matrix's row count are outside input. Each input is read as each
// of the seven classes through the three reading kinds with the physics kit
// running; whatever was read, the settings must stay in their bounds, the
// matrix must answer for every layer pair, and every object must write back.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/WheelCollider.h"

namespace
{
void StartPhysics()
{
    static bool started = false;
    if (!started)
    {
        started = true;
        InitializePhysics();
    }
}

void CheckManager(PhysicsManager& manager)
{
    if (manager.GetSolverIterationCount() < 1 || manager.GetSolverIterationCount() > 100 ||
        !(manager.GetDefaultContactOffset() > 0.0f))
        __builtin_trap();
    for (int a = 0; a < PhysicsManager::kLayerCount; ++a)
        for (int b = 0; b < PhysicsManager::kLayerCount; ++b)
            manager.IsLayerCollisionIgnored(a, b);
    manager.OnAfterLoad(0);
    WriteFuzzObject(manager);
}

void CheckMaterial(PhysicMaterial& material)
{
    material.OnAfterLoad(0);
    PhysicsKitMaterial* kit = material.GetKitMaterial();
    if (kit != nullptr && !(kit->getRestitution() >= 0.0f && kit->getRestitution() <= 1.0f))
        __builtin_trap();
    material.ReleaseKitMaterial();
    WriteFuzzObject(material);
}

void CheckCapsule(CapsuleCollider& capsule)
{
    if (capsule.GetAxis() < 0 || capsule.GetAxis() > 2)
        __builtin_trap();
    capsule.GetScaledDimensions(Vector3f(1, 1, 1));
    WriteFuzzObject(capsule);
}

template <class T>
void CheckWrites(T& object)
{
    WriteFuzzObject(object);
}

template <class T>
std::vector<uint8_t> SeedOf()
{
    T* object = NewFuzzObject<T>();
    std::vector<uint8_t> bytes = WriteFuzzObject(*object);
    DeleteFuzzObject(object);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    StartPhysics();
    const std::vector<uint8_t> seeds[] = {SeedOf<PhysicsManager>(), SeedOf<PhysicMaterial>(), SeedOf<BoxCollider>(),
                                          SeedOf<SphereCollider>(), SeedOf<CapsuleCollider>(),
                                          SeedOf<CharacterController>(), SeedOf<WheelCollider>()};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "physics" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartPhysics();
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<PhysicsManager>(bytes, CheckManager);
    ReadFuzzObjectEveryWay<PhysicMaterial>(bytes, CheckMaterial);
    ReadFuzzObjectEveryWay<BoxCollider>(bytes, CheckWrites<BoxCollider>);
    ReadFuzzObjectEveryWay<SphereCollider>(bytes, CheckWrites<SphereCollider>);
    ReadFuzzObjectEveryWay<CapsuleCollider>(bytes, CheckCapsule);
    ReadFuzzObjectEveryWay<CharacterController>(bytes, CheckWrites<CharacterController>);
    ReadFuzzObjectEveryWay<WheelCollider>(bytes, CheckWrites<WheelCollider>);
    return 0;
}
