#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_bitset.h"
#include "Runtime/Containers/stl_allocator.h"

// A registered class. Records are never moved once made, so a derived class
// can point at its base's record.
struct ClassRecord
{
    // Null for Object, and for a class whose base id had no record when the
    // class was registered.
    const ClassRecord* base;
    // Null for Object; abstract classes have one that yields nothing.
    ObjectFactoryFunction factory;
    int classID;
    // Static text: the registry keys its name map by this pointer's text.
    const char* name;
    int instanceSize;
    bool isAbstract;
};

// The class records with the name map, the derivation matrix and the set of
// registered ids. The engine has one (GetClassRegistry); tests build their own.
class ClassRegistry
{
public:
    explicit ClassRegistry(MemLabelIdentifier label);
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // Nothing happens when the id has a record already. The base is the
    // record of baseClassID when it has one (Object registers with base -1).
    // Ids outside 0-300 cannot be registered.
    void RegisterClass(int classID, int baseClassID, const char* name, int instanceSize, ObjectFactoryFunction factory,
                       bool isAbstract);
    // Sizes the matrix for class ids 0-300 and fills it from the base chains
    // of the records made so far.
    void BuildDerivationMatrix();

    const ClassRecord* FindClassRecord(int classID) const;
    bool IsRegistered(int classID) const { return classID >= 0 && m_Registered.test((size_t)classID); }
    bool IsDerivedFrom(int derivedClassID, int baseClassID) const;
    void FindAllDerivedClasses(int baseClassID, std::vector<int>* output, bool onlyNonAbstract) const;
    int StringToClassID(const char* name) const;
    const char* ClassIDToString(int classID) const;
    int GetSuperClassID(int classID) const;

    size_t GetRecordCount() const { return m_Classes.size(); }
    int GetClassCount() const { return m_ClassCount; }
    const uint32_t* GetDerivationWords() const { return m_Derivation.words(); }

private:
    struct NameLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    typedef std::map<int, ClassRecord, std::less<int>, stl_allocator<std::pair<const int, ClassRecord>, kMemBaseObject>>
        ClassMap;
    typedef std::map<const char*, int, NameLess, stl_allocator<std::pair<const char* const, int>, kMemBaseObject>>
        NameMap;

    ClassMap m_Classes;
    // The records of m_Classes by id: every object produced looks its class up.
    const ClassRecord* m_RecordsByID[kClassIDCount] = {};
    NameMap m_Names;
    int m_ClassCount;
    dynamic_bitset m_Derivation;
    dynamic_bitset m_Registered;
};

// The four callbacks a class leaves in the build-generated class list.
struct ClassCallbacks
{
    ClassRegisterFunction registerClass;
    ClassRegisterFunction initialize;
    ClassRegisterFunction postInitialize;
    ClassRegisterFunction cleanup;
};

// The callbacks by class id, in the order the start-up sequence runs them.
class ClassCallbacksTable
{
public:
    // Stores the callbacks under the id (any may be null). An id that has a
    // callback already reports "ClassID: %d is already registered. ClassID's
    // have to be unique" and takes the new set all the same.
    void Register(int classID, ClassRegisterFunction registerClass, ClassRegisterFunction initialize,
                  ClassRegisterFunction postInitialize, ClassRegisterFunction cleanup);
    bool IsEmpty() const { return m_Callbacks.empty(); }
    // Runs one kind of callback of every id that has it, ascending ids.
    void CallRegister() const { Call(&ClassCallbacks::registerClass); }
    void CallInitialize() const { Call(&ClassCallbacks::initialize); }
    void CallPostInitialize() const { Call(&ClassCallbacks::postInitialize); }
    void CallCleanup() const { Call(&ClassCallbacks::cleanup); }
    void Clear();
    const ClassCallbacks* Find(int classID) const;

private:
    void Call(ClassRegisterFunction ClassCallbacks::*which) const;

    std::vector<ClassCallbacks, stl_allocator<ClassCallbacks, kMemBaseObject>> m_Callbacks;
};

// The engine's registry, made by the object module's start-up hook.
ClassRegistry& GetClassRegistry();

// The build-generated class list stores each class's callbacks through this.
void RegisterClassCallbacks(int classID, ClassRegisterFunction registerClass, ClassRegisterFunction initialize,
                            ClassRegisterFunction postInitialize, ClassRegisterFunction cleanup);
// Once, after RegisterAllClasses: runs the register callbacks (records are made
// base-first) and builds the derivation matrix. Nothing happens when no
// callbacks were registered.
void InitializeAllClasses();
void CallInitializeClassCallbacks();
void CallPostInitializeClassCallbacks();
// Runs the clean-up callbacks, then frees the callbacks table.
void CleanupAllClasses();

// The object module's start-up and clean-up hooks make and free the registry.
void InitializeClassRegistryStorage();
void CleanupClassRegistryStorage();
