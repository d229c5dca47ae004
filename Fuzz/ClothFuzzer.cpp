// A cloth's stored settings, coefficients and collider references come in
// serialized files. Each input is read as a cloth through the three reading
// kinds with the physics kit running; applying the settings must leave every
// value in its range, and the cloth must write back.
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysicsManager.h"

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

void CheckCloth(Vantu::Cloth& cloth)
{
    cloth.ApplySettings();
    const float stretch = cloth.GetStretchingStiffness();
    if (!(stretch >= 0.0f && stretch <= 1.0f) && stretch == stretch)
        __builtin_trap();
    if (cloth.GetSolverFrequency() < 1 || cloth.GetDamping() > 1.0f || cloth.GetFriction() > 1.0f ||
        cloth.GetSleepThreshold() < 0.0f || cloth.GetCollisionMassScale() < 0.0f)
        __builtin_trap();
    // Without a game object there is nothing to build: the attempt reports and stops.
    cloth.InitCloth();
    if (cloth.GetKitCloth() != nullptr)
        __builtin_trap();
    WriteFuzzObject(cloth);
}

std::vector<uint8_t> Seed(bool filled)
{
    Vantu::Cloth* cloth = NewFuzzObject<Vantu::Cloth>();
    if (filled)
    {
        cloth->GetCoefficients().assign(4, ClothConstrainCoefficients{0.0f, 0.5f});
        cloth->GetCapsuleColliders().resize(1);
        cloth->GetSphereColliders().resize(2);
        cloth->SetRandomAcceleration(Vector3f(1.0f, 2.0f, 3.0f));
    }
    std::vector<uint8_t> bytes = WriteFuzzObject(*cloth);
    DeleteFuzzObject(cloth);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    StartPhysics();
    const std::vector<uint8_t> plain = Seed(false), filled = Seed(true);
    VantuFuzzWriteSeed(folder, "cloth0", plain.data(), plain.size());
    VantuFuzzWriteSeed(folder, "cloth1", filled.data(), filled.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartPhysics();
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<Vantu::Cloth>(bytes, CheckCloth);
    return 0;
}
