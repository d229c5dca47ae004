/*
 * Answers which component classes need, exclude or may repeat each other, from three constant rule
 * lists that are expanded once into a table indexed by class id. The first query builds the table
 * through GetTable, and EnterRule spreads each rule over the derived classes registered at that
 * moment. Later queries are plain array or bit lookups. The cleanup callback frees the table, so
 * references handed out by the queries must not be kept beyond it.
 */
#include "Runtime/GameObjects/ComponentRequirements.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_bitset.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
struct RequirementTable
{
    // The arrays are default constructed as members of a C array, so their memory label has to be
    // set one by one before anything is inserted.
    RequirementTable() : multiple(kMemBaseObject)
    {
        for (int i = 0; i < kClassIDCount; ++i)
        {
            required[i].set_memory_label(kMemBaseObject);
            conflicting[i].set_memory_label(kMemBaseObject);
        }
        multiple.resize(kClassIDCount);
    }

    dynamic_array<int> required[kClassIDCount];
    dynamic_array<int> conflicting[kClassIDCount];
    dynamic_bitset multiple;
};

RequirementTable* g_Table = nullptr;

// Stands for every pairing of its two lists: {Joint, ConstantForce} with {Rigidbody} gives two
// entries, one for each class on the left.
struct Rule
{
    std::initializer_list<int> classes;
    std::initializer_list<int> others;
};

const Rule kRequirements[] = {
    {{ClassID(Renderer),
      ClassID(MeshFilter),
      ClassID(ParticleAnimator),
      ClassID(EllipsoidParticleEmitter),
      ClassID(WorldParticleCollider),
      ClassID(ParticleSystem),
      ClassID(ParticleSystemRenderer),
      ClassID(Camera),
      ClassID(Light),
      ClassID(SpriteRenderer),
      ClassID(Rigidbody),
      ClassID(Rigidbody2D),
      ClassID(Collider2D),
      ClassID(Joint2D),
      ClassID(GUIElement),
      ClassID(AudioSource),
      ClassID(AudioListener),
      ClassID(AudioReverbZone),
      ClassID(TextMesh),
      ClassID(Collider),
      ClassID(Halo),
      ClassID(Cloth)},
     {ClassID(Transform)}},
    {{ClassID(Joint2D), ClassID(ConstantForce2D)}, {ClassID(Rigidbody2D)}},
    {{ClassID(AudioLowPassFilter), ClassID(AudioEchoFilter), ClassID(AudioDistortionFilter), ClassID(AudioReverbFilter),
      ClassID(AudioHighPassFilter), ClassID(AudioChorusFilter)},
     {ClassID(AudioBehaviour)}},
    {{ClassID(TextMesh)}, {ClassID(MeshRenderer)}},
    {{ClassID(Joint), ClassID(ConstantForce)}, {ClassID(Rigidbody)}},
    {{ClassID(FlareLayer), ClassID(GUILayer)}, {ClassID(Camera)}},
    {{ClassID(Canvas)}, {ClassID(RectTransform)}},
    {{ClassID(Cloth)}, {ClassID(SkinnedMeshRenderer)}},
};

// Rules are not mirrored when they are entered. Two classes that exclude each other whichever
// comes first need a rule on each side, as MeshFilter and TextMesh have.
const Rule kConflicts[] = {
    {{ClassID(MeshFilter)}, {ClassID(TextMesh), ClassID(SpriteRenderer)}},
    {{ClassID(TextMesh)}, {ClassID(MeshFilter)}},
    {{ClassID(MeshRenderer)}, {ClassID(SpriteRenderer)}},
    {{ClassID(SpriteRenderer)}, {ClassID(MeshFilter), ClassID(MeshRenderer)}},
    {{ClassID(Rigidbody), ClassID(Collider), ClassID(Joint), ClassID(ConstantForce)},
     {ClassID(Rigidbody2D), ClassID(Collider2D), ClassID(Joint2D)}},
    {{ClassID(Rigidbody2D), ClassID(Collider2D), ClassID(Joint2D)},
     {ClassID(Rigidbody), ClassID(Collider), ClassID(Joint), ClassID(ConstantForce)}},
    {{ClassID(PhysicsUpdateBehaviour2D)}, {ClassID(Rigidbody), ClassID(Collider), ClassID(Joint)}},
    {{ClassID(Effector2D)}, {ClassID(Rigidbody), ClassID(Collider), ClassID(Effector2D)}},
};

// These ids are set as they stand and not spread to derived classes, so each concrete class that
// may repeat is listed itself.
const int kMultipleInclusion[] = {
    ClassID(SpringJoint2D),     ClassID(DistanceJoint2D), ClassID(HingeJoint2D),
    ClassID(SliderJoint2D),     ClassID(WheelJoint2D),    ClassID(ConstantForce2D),
    ClassID(HingeJoint),        ClassID(FixedJoint),      ClassID(CharacterJoint),
    ClassID(ConfigurableJoint), ClassID(SpringJoint),     ClassID(AudioSource),
    ClassID(OffMeshLink),       ClassID(Skybox),          ClassID(ScriptBehaviour),
    ClassID(NetworkView),       ClassID(BoxCollider),     ClassID(SphereCollider),
    ClassID(CapsuleCollider),   ClassID(MeshCollider),    ClassID(CircleCollider2D),
    ClassID(BoxCollider2D),     ClassID(EdgeCollider2D),  ClassID(PolygonCollider2D),
};

// Keeps the set sorted and free of duplicates: adding 23 to {4, 33} finds the position of 33 and
// gives {4, 23, 33}. The same id can arrive twice when a class is listed beside one of its bases.
void InsertSorted(dynamic_array<int>& set, int classID)
{
    int* position = std::lower_bound(set.begin(), set.end(), classID);
    if (position != set.end() && *position == classID)
        return;
    set.insert(position, &classID, &classID + 1);
}

// The rule holds for the class and for every class derived from it that is
// registered now (abstract ones included).
void EnterRule(dynamic_array<int>* sets, int classID, int other)
{
    if (other == -1)
        return;
    std::vector<int> derived;
    Object::FindAllDerivedClasses(classID, &derived, false);
    // The class itself must get the rule whether or not the search reports it among its derived
    // classes.
    if (std::find(derived.begin(), derived.end(), classID) == derived.end())
        derived.push_back(classID);
    for (int id : derived)
    {
        // The cast turns a negative id into a huge unsigned number, so one comparison rejects both
        // ends of the range.
        if ((unsigned)id < (unsigned)kClassIDCount)
            InsertSorted(sets[id], other);
    }
}

// A class registered after the first call gets no inherited rules, because the table is not
// extended once it exists.
RequirementTable& GetTable()
{
    if (g_Table != nullptr)
        return *g_Table;
    g_Table = VANTU_NEW(RequirementTable, kMemBaseObject);
    for (const Rule& rule : kRequirements)
        for (int classID : rule.classes)
            for (int other : rule.others)
                EnterRule(g_Table->required, classID, other);
    for (const Rule& rule : kConflicts)
        for (int classID : rule.classes)
            for (int other : rule.others)
                EnterRule(g_Table->conflicting, classID, other);
    for (int classID : kMultipleInclusion)
        g_Table->multiple.set((size_t)classID);
    return *g_Table;
}

void CleanupRequirementTable()
{
    if (g_Table == nullptr)
        return;
    VANTU_DELETE(g_Table, kMemBaseObject);
    // Cleared so that a second cleanup does nothing and a later query builds a new table instead
    // of using freed memory.
    g_Table = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RequirementTableRegistration(nullptr, CleanupRequirementTable);
}  // namespace

namespace
{
// The queries return references, so an id out of range needs an empty array that outlives the
// call.
const dynamic_array<int>& NoClasses()
{
    static const dynamic_array<int> none;
    return none;
}
}  // namespace

const dynamic_array<int>& GetRequiredComponentClasses(int classID)
{
    if ((unsigned)classID >= (unsigned)kClassIDCount)
        return NoClasses();
    return GetTable().required[classID];
}

const dynamic_array<int>& GetConflictingComponents(int classID)
{
    if ((unsigned)classID >= (unsigned)kClassIDCount)
        return NoClasses();
    return GetTable().conflicting[classID];
}

bool AllowsMultipleInclusion(int classID)
{
    if ((unsigned)classID >= (unsigned)kClassIDCount)
        return false;
    return GetTable().multiple.test((size_t)classID);
}
