#pragma once

// An object class for the tests of serialized files while the engine's own
// asset classes are still being built: while installed, class id 49
// (TextAsset) produces a SerializeTestAsset. Its stored record, with file
// references in place of instance ids, is what the test writer stores.

#include <string>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/TransferOptions.h"

class TypeTree;

// A reference as a file stores it; it has the stored layout of PPtr<Object>.
struct SerializeTestReference
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;

    static const char* GetTypeString() { return "PPtr<Object>"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID", 1);
        transfer.Transfer(m_PathID, "m_PathID", 1);
    }
};

// The fields, with the reference type as a parameter so that the object and
// its stored record share one body.
template <class Reference>
struct SerializeTestAssetData
{
    std::string m_Name;
    int32_t m_Value = 0;
    float m_Scale = 1.5f;
    uint8_t m_Flag = 0;
    Reference m_Other;
    std::vector<int32_t> m_Numbers;

    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Align();
        transfer.Transfer(m_Other, "m_Other", MetaFlag::Dependency);
        transfer.Transfer(m_Numbers, "m_Numbers");
    }
};

typedef SerializeTestAssetData<SerializeTestReference> SerializeTestAssetRecord;

class SerializeTestAsset : public Object
{
public:
    static constexpr int kClassID = ClassID(TextAsset);

    SerializeTestAsset(MemLabelIdentifier label, ObjectCreationMode mode);

    int GetClassID() const override { return kClassID; }
    const char* GetName() const override { return data.m_Name.c_str(); }
    void Reset() override;
    void OnAfterLoad(int mode) override;
    void OnAfterLoadThreaded() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    SerializeTestAssetData<PPtr<Object>> data;
    int afterLoadCount = 0;
    int afterLoadMode = -1;
    int threadedAfterLoadCount = 0;
    // Whether m_Other was found live when this object's after-load hook ran.
    bool otherWasLiveAtAfterLoad = false;
    // The transfer kind of the last read: "stream", "swapped" or "safe".
    const char* readKind = "";

    // Called at the end of every read of an object's data, on the reading
    // thread (a test's stand-in for a class body that does more than read).
    static void (*s_DuringRead)(SerializeTestAsset& asset);
    // Called at the end of every after-load step, on the main thread.
    static void (*s_AfterLoad)(SerializeTestAsset& asset);
    // Counts every read, from any thread.
    static int s_ReadCount;
};

// Points class id 49 at SerializeTestAsset; the uninstall restores the
// engine's factory.
void InstallSerializeTestClasses();
void UninstallSerializeTestClasses();

// The stored layout of SerializeTestAsset ("Base" of type "TextAsset").
void GenerateSerializeTestAssetTree(TypeTree& tree);
