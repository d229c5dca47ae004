/*
 * Holds the class records and the per-class callbacks that create them, in two globals made and
 * freed separately. Callbacks are collected first; InitializeAllClasses then runs the register
 * callbacks, which come back through Object::RegisterClass into the registry, and derives the
 * matrix from the finished records. The registry's storage has to exist by then, or nothing is
 * registered. Object's static class functions forward to the same registry and give the answer for
 * an unknown class while there is none.
 */
#include "Runtime/BaseClasses/ClassRegistry.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace ClassRegistryDetail
{
// Points into the registry's own matrix, so it is set only after the matrix is built and is null
// again before the registry is freed.
const uint32_t* g_DerivationWords = nullptr;
}

namespace
{
ClassRegistry* g_ClassRegistry = nullptr;
ClassCallbacksTable* g_ClassCallbacks = nullptr;
}  // namespace

ClassRegistry::ClassRegistry(MemLabelIdentifier label) : m_ClassCount(0), m_Derivation(label), m_Registered(label) {}

// The first registration of an id wins. The base is looked up here once, so a base registered
// later is never linked in; this is why bases must come first.
void ClassRegistry::RegisterClass(int classID, int baseClassID, const char* name, int instanceSize,
                                  ObjectFactoryFunction factory, bool isAbstract)
{
    if (classID < 0 || classID >= kClassIDCount || m_Classes.find(classID) != m_Classes.end())
        return;
    ClassRecord record;
    record.base = FindClassRecord(baseClassID);
    record.factory = factory;
    record.classID = classID;
    record.name = name;
    record.instanceSize = instanceSize;
    record.isAbstract = isAbstract;
    // A std::map node keeps its address when others are inserted, so both the id array and the
    // base pointers of derived records may hold it.
    ClassRecord& stored = m_Classes.emplace(classID, record).first->second;
    m_RecordsByID[classID] = &stored;
    m_Names[stored.name] = classID;
}

// Row is the derived id, column the base id. With 301 ids, class 2 deriving from class 1 sets bit
// 2 * 301 + 1 = 603. Records made after this call are missing from the matrix until it is built
// again.
void ClassRegistry::BuildDerivationMatrix()
{
    m_ClassCount = kClassIDCount;
    m_Derivation.resize((size_t)kClassIDCount * kClassIDCount);
    m_Registered.resize(kClassIDCount);
    for (ClassMap::const_iterator i = m_Classes.begin(); i != m_Classes.end(); ++i)
    {
        int derived = i->first;
        m_Registered.set((size_t)derived);
        // A class derives from itself and from every record on its base chain.
        for (const ClassRecord* base = &i->second; base != nullptr; base = base->base)
            m_Derivation.set((size_t)derived * kClassIDCount + (size_t)base->classID);
    }
}

const ClassRecord* ClassRegistry::FindClassRecord(int classID) const
{
    // The unsigned cast turns a negative id into a huge one, so one comparison rejects both ends;
    // base id -1 yields null this way.
    return (unsigned)classID < (unsigned)kClassIDCount ? m_RecordsByID[classID] : nullptr;
}

bool ClassRegistry::IsDerivedFrom(int derivedClassID, int baseClassID) const
{
    // Both ids need the check: derived 2 with base 301 would give bit 903, which is row 3, column
    // 0, the answer for another pair.
    if ((unsigned)derivedClassID >= (unsigned)kClassIDCount || (unsigned)baseClassID >= (unsigned)kClassIDCount)
        return false;
    return m_Derivation.test((size_t)derivedClassID * kClassIDCount + (size_t)baseClassID);
}

// Appends in ascending id order without clearing output. A registered base class is in its own
// result, unless it is abstract and only non-abstract classes are wanted.
void ClassRegistry::FindAllDerivedClasses(int baseClassID, std::vector<int>* output, bool onlyNonAbstract) const
{
    for (ClassMap::const_iterator i = m_Classes.begin(); i != m_Classes.end(); ++i)
    {
        if (!IsDerivedFrom(i->first, baseClassID))
            continue;
        if (onlyNonAbstract && i->second.isAbstract)
            continue;
        output->push_back(i->first);
    }
}

int ClassRegistry::StringToClassID(const char* name) const
{
    // NameLess hands the key to strcmp, which must not get null.
    if (name == nullptr)
        return -1;
    NameMap::const_iterator found = m_Names.find(name);
    return found != m_Names.end() ? found->second : -1;
}

const char* ClassRegistry::ClassIDToString(int classID) const
{
    const ClassRecord* record = FindClassRecord(classID);
    return record != nullptr ? record->name : "";
}

// 0 is the answer for an unknown id and for a class without a base, so it does not prove that a
// base with id 0 exists.
int ClassRegistry::GetSuperClassID(int classID) const
{
    const ClassRecord* record = FindClassRecord(classID);
    return record != nullptr && record->base != nullptr ? record->base->classID : 0;
}

void ClassCallbacksTable::Register(int classID, ClassRegisterFunction registerClass, ClassRegisterFunction initialize,
                                   ClassRegisterFunction postInitialize, ClassRegisterFunction cleanup)
{
    if (classID < 0 || classID >= kClassIDCount)
        return;
    // Ids index the vector directly: registering id 5 in an empty table makes six entries, and the
    // gaps hold four nulls that Call skips. Growth can move the entries, so the reference below is
    // taken afterwards.
    if ((size_t)classID >= m_Callbacks.size())
        m_Callbacks.resize((size_t)classID + 1, ClassCallbacks{nullptr, nullptr, nullptr, nullptr});
    ClassCallbacks& entry = m_Callbacks[(size_t)classID];
    // An entry with four null callbacks looks like a gap, so registering over it reports nothing.
    if (entry.registerClass != nullptr || entry.initialize != nullptr || entry.postInitialize != nullptr ||
        entry.cleanup != nullptr)
    {
        ErrorString(Format("ClassID: %d is already registered. ClassID's have to be unique", classID));
    }
    entry = ClassCallbacks{registerClass, initialize, postInitialize, cleanup};
}

void ClassCallbacksTable::Clear()
{
    // Clearing alone keeps the capacity; the shrink asks for the memory back.
    m_Callbacks.clear();
    m_Callbacks.shrink_to_fit();
}

// A gap gives a non-null pointer to four null callbacks. The pointer lasts only until the table
// grows or is cleared.
const ClassCallbacks* ClassCallbacksTable::Find(int classID) const
{
    if (classID < 0 || (size_t)classID >= m_Callbacks.size())
        return nullptr;
    return &m_Callbacks[(size_t)classID];
}

void ClassCallbacksTable::Call(ClassRegisterFunction ClassCallbacks::*which) const
{
    // By index: a callback may not register classes, but the vector is read
    // afresh each step all the same.
    for (size_t i = 0; i < m_Callbacks.size(); ++i)
    {
        if (ClassRegisterFunction callback = m_Callbacks[i].*which)
            callback();
    }
}

// Valid only between InitializeClassRegistryStorage and CleanupClassRegistryStorage, since the
// pointer is dereferenced unchecked.
ClassRegistry& GetClassRegistry()
{
    return *g_ClassRegistry;
}

void InitializeClassRegistryStorage()
{
    if (g_ClassRegistry == nullptr)
        g_ClassRegistry = VANTU_NEW(ClassRegistry, kMemBaseObject, kMemBaseObject);
}

void CleanupClassRegistryStorage()
{
    ClassRegistryDetail::g_DerivationWords = nullptr;
    VANTU_DELETE(g_ClassRegistry, kMemBaseObject);
    g_ClassRegistry = nullptr;
}

void RegisterClassCallbacks(int classID, ClassRegisterFunction registerClass, ClassRegisterFunction initialize,
                            ClassRegisterFunction postInitialize, ClassRegisterFunction cleanup)
{
    // The first registration makes the table, so callbacks can be stored before the registry
    // exists.
    if (g_ClassCallbacks == nullptr)
        g_ClassCallbacks = VANTU_NEW(ClassCallbacksTable, kMemBaseObject);
    g_ClassCallbacks->Register(classID, registerClass, initialize, postInitialize, cleanup);
}

void InitializeAllClasses()
{
    if (g_ClassCallbacks == nullptr || g_ClassCallbacks->IsEmpty() || g_ClassRegistry == nullptr)
        return;
    // The order matters: the matrix is filled from the records the callbacks make, and its words
    // are read after the resize that may move them.
    g_ClassCallbacks->CallRegister();
    g_ClassRegistry->BuildDerivationMatrix();
    ClassRegistryDetail::g_DerivationWords = g_ClassRegistry->GetDerivationWords();
}

// These run by ascending id alone, not base-first, so a callback cannot count on its base's having
// run.
void CallInitializeClassCallbacks()
{
    if (g_ClassCallbacks != nullptr)
        g_ClassCallbacks->CallInitialize();
}

void CallPostInitializeClassCallbacks()
{
    if (g_ClassCallbacks != nullptr)
        g_ClassCallbacks->CallPostInitialize();
}

void CleanupAllClasses()
{
    if (g_ClassCallbacks == nullptr)
        return;
    // The callbacks live in the table, so it is freed after they run. The class records stay until
    // CleanupClassRegistryStorage.
    g_ClassCallbacks->CallCleanup();
    VANTU_DELETE(g_ClassCallbacks, kMemBaseObject);
    g_ClassCallbacks = nullptr;
}

// The registry's side of Object's class functions.
void Object::RegisterClass(int classID, int baseClassID, const char* name, int instanceSize,
                           ObjectFactoryFunction factory, bool isAbstract)
{
    // Without a registry the registration is dropped, not kept for later.
    if (g_ClassRegistry != nullptr)
        g_ClassRegistry->RegisterClass(classID, baseClassID, name, instanceSize, factory, isAbstract);
}

const ClassRecord* Object::FindClassRecord(int classID)
{
    return g_ClassRegistry != nullptr ? g_ClassRegistry->FindClassRecord(classID) : nullptr;
}

void Object::FindAllDerivedClasses(int baseClassID, std::vector<int>* output, bool onlyNonAbstract)
{
    if (g_ClassRegistry != nullptr)
        g_ClassRegistry->FindAllDerivedClasses(baseClassID, output, onlyNonAbstract);
}

int Object::StringToClassID(const char* name)
{
    return g_ClassRegistry != nullptr ? g_ClassRegistry->StringToClassID(name) : -1;
}

const char* Object::ClassIDToString(int classID)
{
    return g_ClassRegistry != nullptr ? g_ClassRegistry->ClassIDToString(classID) : "";
}

int Object::GetSuperClassID(int classID)
{
    return g_ClassRegistry != nullptr ? g_ClassRegistry->GetSuperClassID(classID) : 0;
}
