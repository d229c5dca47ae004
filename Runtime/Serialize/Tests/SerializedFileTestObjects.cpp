/*
 * Puts a test factory into the engine's TextAsset class record, so that objects produced through
 * that record are SerializeTestAsset, and gives that class a body for each transfer kind. The
 * three reading kinds meet in ReadBody, which notes the kind, reads the fields, counts the read
 * and then runs the test's hook; writing and remapping go straight to the shared field body. The
 * after-load overrides record what they saw, for tests to check. Install has to run before the
 * objects are produced, and uninstall puts the saved factory back.
 */
#include "Runtime/Serialize/Tests/SerializedFileTestObjects.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Threads/AtomicOps.h"

void (*SerializeTestAsset::s_DuringRead)(SerializeTestAsset& asset) = nullptr;
void (*SerializeTestAsset::s_AfterLoad)(SerializeTestAsset& asset) = nullptr;
int SerializeTestAsset::s_ReadCount = 0;

namespace
{
ObjectFactoryFunction g_EngineFactory = nullptr;
bool g_Installed = false;

Object* ProduceSerializeTestAsset(MemLabelIdentifier label, ObjectCreationMode mode)
{
    return ConstructObjectWithLabel<SerializeTestAsset>(label, mode);
}

template <class Transfer>
void ReadBody(SerializeTestAsset& asset, Transfer& transfer, const char* kind)
{
    asset.readKind = kind;
    asset.data.Transfer(transfer);
    // Reads may run on several threads at once, so the count is added atomically. Relaxed order
    // keeps the count exact but orders no other data around it.
    AtomicAdd<kAtomicRelaxed>(&SerializeTestAsset::s_ReadCount, 1);
    if (SerializeTestAsset::s_DuringRead != nullptr)
        SerializeTestAsset::s_DuringRead(asset);
}
}  // namespace

SerializeTestAsset::SerializeTestAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}

void SerializeTestAsset::Reset()
{
    data = SerializeTestAssetData<PPtr<Object>>();
}

void SerializeTestAsset::OnAfterLoad(int mode)
{
    // The counters and the flag are set before the hook runs, so a hook sees the current call
    // already recorded.
    ++afterLoadCount;
    afterLoadMode = mode;
    otherWasLiveAtAfterLoad = Object::IDToPointer(data.m_Other.GetInstanceID()) != nullptr;
    if (s_AfterLoad != nullptr)
        s_AfterLoad(*this);
}

void SerializeTestAsset::OnAfterLoadThreaded()
{
    ++threadedAfterLoadCount;
}

void SerializeTestAsset::VirtualTransferStreamWrite(StreamWriteTransfer& transfer)
{
    data.Transfer(transfer);
}
void SerializeTestAsset::VirtualTransferStreamRead(StreamReadTransfer& transfer)
{
    ReadBody(*this, transfer, "stream");
}
void SerializeTestAsset::VirtualTransferRemapPPtrs(RemapPPtrTransfer& transfer)
{
    data.Transfer(transfer);
}
void SerializeTestAsset::VirtualTransferTypeTree(TypeTreeTransfer& transfer)
{
    transfer.BeginTransfer("Base", GetClassName(), this, 0);
    data.Transfer(transfer);
    transfer.EndTransfer();
}
void SerializeTestAsset::VirtualTransferSwappedRead(SwappedReadTransfer& transfer)
{
    ReadBody(*this, transfer, "swapped");
}
void SerializeTestAsset::VirtualTransferSafeRead(SafeReadTransfer& transfer)
{
    // The root is opened under "Base", the same name the type-tree side gives it, and the fields
    // are read inside it.
    transfer.BeginTransfer("Base", GetClassName(), nullptr, false);
    ReadBody(*this, transfer, "safe");
    transfer.EndTransfer();
}

void InstallSerializeTestClasses()
{
    EnsureEngineClassesInitialized();
    // A second install would save the test factory as the engine's own, and the uninstall could
    // then no longer restore the real one.
    if (g_Installed)
        return;
    // The record belongs to the registry, which never moves it; only its
    // factory is borrowed for the tests.
    ClassRecord* record = const_cast<ClassRecord*>(Object::FindClassRecord(ClassID(TextAsset)));
    g_EngineFactory = record->factory;
    record->factory = ProduceSerializeTestAsset;
    g_Installed = true;
}

void UninstallSerializeTestClasses()
{
    if (!g_Installed)
        return;
    ClassRecord* record = const_cast<ClassRecord*>(Object::FindClassRecord(ClassID(TextAsset)));
    record->factory = g_EngineFactory;
    g_Installed = false;
}

void GenerateSerializeTestAssetTree(TypeTree& tree)
{
    // A default record is enough to describe the layout: its reference type reports itself as
    // PPtr<Object>, so no engine object has to be created.
    SerializeTestAssetRecord record;
    tree.Reset();
    TypeTreeTransfer transfer(tree, 0, &record, (int32_t)sizeof(record));
    transfer.BeginTransfer("Base", "TextAsset", &record, 0);
    record.Transfer(transfer);
    transfer.EndTransfer();
}
