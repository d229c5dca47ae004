/*
 * Checks the stored layout and the memory offsets that TypeTreeTransfer records for small fixture
 * types. Generate runs a plain struct through the transfer under a root node, Describe flattens
 * the resulting tree into text, and the tests compare that text with the expected lines. Further
 * checks look up nodes by dotted path to compare offsets, names and whole trees. The script test
 * goes through GenerateTypeTree instead, with a component whose fields partly live in a static
 * block and a fake interface that reports where that block lies.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/IScriptInstanceMemory.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Strings/CommonString.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Two one-byte fields and an Align() before a four-byte one, so that the stored size (6) and the
// size in memory (8) differ.
struct Flags
{
    bool a = false;
    bool b = false;
    int32_t c = 0;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(a, "a");
        t.Transfer(b, "b");
        t.Align();
        t.Transfer(c, "c");
    }
};

struct Point
{
    float x = 0, y = 0;
    static const char* GetTypeString() { return "Point"; }
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(x, "x");
        t.Transfer(y, "y");
    }
};

struct Shapes
{
    std::string m_Name;
    dynamic_array<Point> m_Points{kMemTempAlloc};
    PPtr<Object> m_Target;
    Point m_Origin;
    int32_t m_Hidden = 0;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(m_Name, "m_Name");
        t.Align();
        t.Transfer(m_Points, "m_Points");
        t.Transfer(m_Target, "m_Target");
        t.Transfer(m_Origin, "m_Origin");
        // The flag 0x1000 ties the node's index to the options: -1 under
        // TransferOption::Unindexed, a normal running number without it.
        t.Transfer(m_Hidden, "m_Hidden", 0x1000);
    }
};

// Keyed containers, a bare pair, and typeless data followed by one more field.
struct Associations
{
    std::map<int32_t, float> m_Weights;
    std::set<int16_t> m_Ids;
    std::pair<int32_t, uint8_t> m_Pair{0, 0};
    uint32_t m_BlobSize = 0;
    int32_t m_After = 0;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(m_Weights, "m_Weights");
        t.Transfer(m_Ids, "m_Ids");
        t.Transfer(m_Pair, "m_Pair");
        t.TransferTypelessDataHeader(m_BlobSize, "m_Blob");
        // No bytes are needed, since generating a tree records the layout and not the content.
        t.TransferTypelessData(0, nullptr);
        t.Transfer(m_After, "m_After");
    }
};

// Fields of a script component that live in its script instance, a block of
// its own away from the component.
struct ScriptFields
{
    int32_t m_Speed = 0;
    float m_Range = 0;
};
// The component transfers these fields and FakeScriptInstances reports this block's range. Both
// must name the same block, or the field addresses would fall outside the reported range and get
// no offset.
ScriptFields s_ScriptFields;

class ScriptedComponent : public Object
{
public:
    ScriptedComponent() : Object(kMemBaseObject) {}
    // Returns a member instead of a constant so that a test can turn the same object into a class
    // without a script instance.
    int GetClassID() const override { return m_ClassID; }
    // Opens and closes the root node itself, which Generate does on behalf of the plain structs.
    void VirtualTransferTypeTree(TypeTreeTransfer& t) override
    {
        t.BeginTransfer("Base", "ScriptBehaviour", this, 0);
        t.Transfer(m_Enabled, "m_Enabled");
        t.Align();
        // This address lies outside the component, so no offset from the component's start can
        // describe it.
        t.Transfer(s_ScriptFields.m_Speed, "m_Speed");
        t.Transfer(s_ScriptFields.m_Range, "m_Range");
        t.EndTransfer();
    }
    int m_ClassID = ClassID(ScriptBehaviour);
    uint8_t m_Enabled = 1;
};

class FakeScriptInstances : public IScriptInstanceMemory
{
public:
    // Gives the same range for whichever object asks, and remembers the asker so that a test can
    // tell whether, and for which object, the call was made.
    bool GetScriptInstanceRange(const Object& behaviour, const void** base, int32_t* size) override
    {
        m_Asked = &behaviour;
        *base = &s_ScriptFields;
        *size = (int32_t)sizeof(s_ScriptFields);
        return true;
    }
    const Object* m_Asked = nullptr;
};

// The object's address and sizeof(T) give the transfer the memory range that offsets are measured
// in. A value transferred from outside that range, such as a temporary, gets the offset -1.
template <class T>
void Generate(T& object, TypeTree& tree, uint32_t options = 0)
{
    // Lets a test generate into the same tree again without keeping nodes from the previous run.
    tree.Reset();
    TypeTreeTransfer transfer(tree, options, &object, (int32_t)sizeof(T));
    transfer.BeginTransfer("Base", "Fixture", &object, 0);
    object.Transfer(transfer);
    transfer.EndTransfer();
}

// Each node as "level name:type size index flags".
std::string Describe(const TypeTree& tree)
{
    std::string out;
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        const TypeTreeNode& n = it.GetNode();
        // snprintf cuts a longer line short and its newline with it, so fixture names have to stay
        // well below this size.
        char line[160];
        // Flags print as hexadecimal without a prefix: 4000 in the expected text is 0x4000.
        snprintf(line, sizeof(line), "%d %s:%s %d %d %x%s\n", n.m_Level, it.GetFieldName(), it.GetTypeName(),
                 n.m_ByteSize, n.m_Index, n.m_MetaFlag, n.m_IsArray ? " array" : "");
        out += line;
    }
    return out;
}
}  // namespace

TEST(SerializeTypeTree, AlignedFieldsCountNoPadding)
{
    Flags flags;
    TypeTree tree;
    Generate(flags, tree);
    // 1 + 1 + 4 gives 6; the two bytes of alignment before c are in no size. The Align() call
    // shows up as 4000 on b, the field before it, and as 8000 on the parent.
    EXPECT_EQ(Describe(tree),
              "0 Base:Fixture 6 0 8000\n"
              "1 a:bool 1 1 0\n"
              "1 b:bool 1 2 4000\n"
              "1 c:int 4 3 0\n");
    // The offset is the place in memory, padding included: c is at 4 although the fields before it
    // take up 2 bytes.
    EXPECT_EQ(tree.GetByteOffset(tree.Root().FindByPath("c")), (int32_t)offsetof(Flags, c));
}

TEST(SerializeTypeTree, ShapesOfStringsArraysReferencesAndStructures)
{
    Shapes shapes;
    TypeTree tree;
    Generate(shapes, tree, TransferOption::Unindexed);
    // A size of -1 means the size varies, and it spreads to the parents: the string makes the root
    // -1 too. Fixed sizes add up, as in 4 + 4 = 8 for Point and 4 + 8 = 12 for the reference.
    // m_Name carries c000 because it is followed by Align() (4000) and also holds an aligned Array
    // node (8000).
    EXPECT_EQ(Describe(tree),
              "0 Base:Fixture -1 0 8000\n"
              "1 m_Name:string -1 1 c000\n"
              "2 Array:Array -1 2 4000 array\n"
              "3 size:int 4 3 0\n"
              "3 data:char 1 4 0\n"
              "1 m_Points:vector -1 5 0\n"
              "2 Array:Array -1 6 0 array\n"
              "3 size:int 4 7 0\n"
              "3 data:Point 8 8 0\n"
              "4 x:float 4 9 0\n"
              "4 y:float 4 10 0\n"
              "1 m_Target:PPtr<Object> 12 11 0\n"
              "2 m_FileID:int 4 12 1\n"
              "2 m_PathID:SInt64 8 13 1\n"
              "1 m_Origin:Point 8 14 0\n"
              "2 x:float 4 15 0\n"
              "2 y:float 4 16 0\n"
              "1 m_Hidden:int 4 -1 1000\n");
    // Common names live in the shared buffer; other names are stored once each.
    EXPECT_EQ(std::string(tree.GetStringBuffer().data(), tree.GetStringBuffer().size()),
              std::string("Fixture\0m_Points\0Point\0x\0y\0m_Target\0m_FileID\0m_PathID\0m_Origin\0m_Hidden\0", 72));
    // EXPECT_EQ on C strings compares addresses, so this passes only if the node uses the shared
    // string itself and not an equal copy.
    EXPECT_EQ(tree.Root().FindByPath("m_Name").GetTypeName(), CommonString::kString);

    TypeTreeIterator root = tree.Root();
    // Offsets count from the start of the whole object, not from the parent node.
    EXPECT_EQ(root.FindByPath("m_Origin.y").GetByteOffset(), (int32_t)(offsetof(Shapes, m_Origin) + sizeof(float)));
    // A path part has to match a full name; the beginning of one finds nothing.
    EXPECT_TRUE(root.FindByPath("m_Origi").IsNull());
    EXPECT_TRUE(root.FindByPath("m_Origin.z").IsNull());
    // Temporaries (reference parts, array elements) record no offset.
    EXPECT_EQ(root.FindByPath("m_Target.m_FileID").GetByteOffset(), -1);
    EXPECT_EQ(root.FindByPath("m_Points.Array.data").GetByteOffset(), -1);

    Generate(shapes, tree, 0);
    // Without Unindexed the field takes the number after m_Origin.y, which is 16.
    EXPECT_EQ(root.FindByPath("m_Hidden").GetNode().m_Index, 17);
}

TEST(SerializeTypeTree, TreesEqualComparesLayoutOnly)
{
    Shapes shapes;
    TypeTree a, b;
    Generate(shapes, a, TransferOption::Unindexed);
    Generate(shapes, b, 0);
    // The trees differ in the index of m_Hidden, -1 in one and 17 in the other, so the index does
    // not count.
    EXPECT_TRUE(TreesEqual(a.Root(), b.Root()));

    // Meta-flag bits other than AlignAfter do not count; AlignAfter does.
    b.GetNode(b.Root().FindByPath("m_Origin")).m_MetaFlag |= 0x200000;
    EXPECT_TRUE(TreesEqual(a.Root(), b.Root()));
    b.GetNode(b.Root().FindByPath("m_Origin")).m_MetaFlag |= MetaFlag::AlignAfter;
    EXPECT_FALSE(TreesEqual(a.Root(), b.Root()));

    Flags flags;
    Generate(flags, b);
    EXPECT_FALSE(TreesEqual(a.Root(), b.Root()));
    TypeTree c;
    Generate(flags, c);
    // Both trees come from the same struct, which leaves the version as the one difference that
    // can make them unequal.
    c.GetNode(c.Root().FindByPath("c")).m_Version = 2;
    EXPECT_FALSE(TreesEqual(b.Root(), c.Root()));
}

TEST(SerializeTypeTree, NamesEqualUsesPointersOnlyForCommonNames)
{
    // The same text at another address, so a match with the common name has to come from comparing
    // characters.
    std::string copy = "int";
    EXPECT_TRUE(NamesEqual(nullptr, nullptr));
    EXPECT_FALSE(NamesEqual(CommonString::kInt, nullptr));
    EXPECT_TRUE(NamesEqual(CommonString::kInt, copy.c_str()));
    EXPECT_FALSE(NamesEqual(CommonString::kInt, CommonString::kFloat));
    EXPECT_TRUE(NamesEqual("Fixture", std::string("Fixture").c_str()));
}

TEST(SerializeTypeTree, MapsSetsPairsAndTypelessDataShapes)
{
    Associations associations;
    TypeTree tree;
    Generate(associations, tree);
    // Stored pairs have no padding: m_Pair is 4 + 1 = 5. The blob is itself the array node, with
    // no Array child as in a vector, and gets 4000 although the fixture never calls Align().
    EXPECT_EQ(Describe(tree),
              "0 Base:Fixture -1 0 8000\n"
              "1 m_Weights:map -1 1 0\n"
              "2 Array:Array -1 2 0 array\n"
              "3 size:int 4 3 0\n"
              "3 data:pair 8 4 0\n"
              "4 first:int 4 5 0\n"
              "4 second:float 4 6 0\n"
              "1 m_Ids:set -1 7 0\n"
              "2 Array:Array -1 8 0 array\n"
              "3 size:int 4 9 0\n"
              "3 data:SInt16 2 10 0\n"
              "1 m_Pair:pair 5 11 0\n"
              "2 first:int 4 12 0\n"
              "2 second:UInt8 1 13 0\n"
              "1 m_Blob:TypelessData -1 14 4000 array\n"
              "2 size:int 4 15 0\n"
              "2 data:UInt8 1 16 0\n"
              "1 m_After:int 4 17 0\n");
    // Measured on the live object, which avoids assuming where the library places second inside
    // the pair.
    EXPECT_EQ(tree.Root().FindByPath("m_Pair.second").GetByteOffset(),
              (int32_t)((const uint8_t*)&associations.m_Pair.second - (const uint8_t*)&associations));
    EXPECT_EQ(tree.Root().FindByPath("m_Weights").GetTypeName(), CommonString::kMap);
    EXPECT_EQ(tree.Root().FindByPath("m_Ids").GetTypeName(), CommonString::kSet);
}

TEST(SerializeTypeTree, ScriptFieldsRecordOffsetsIntoTheScriptInstance)
{
    ScriptedComponent component;
    TypeTree tree;
    // Without the script runtime the script's fields record nothing.
    GenerateTypeTree(component, tree, 0);
    EXPECT_EQ(tree.Root().FindByPath("m_Speed").GetByteOffset(), -1);

    FakeScriptInstances scripts;
    // Declared after scripts, so it is destroyed first and the registration ends while the fake
    // still exists.
    ScopedModuleInterface<IScriptInstanceMemory> registered(&scripts);
    GenerateTypeTree(component, tree, 0);
    EXPECT_EQ(scripts.m_Asked, &component);
    // The top bit marks an offset into the script instance and the other bits hold the distance
    // from its start: 0 for m_Speed, 4 for m_Range. As int32_t both are negative, yet distinct
    // from -1.
    EXPECT_EQ(tree.Root().FindByPath("m_Speed").GetByteOffset(), (int32_t)0x80000000);
    EXPECT_EQ(tree.Root().FindByPath("m_Range").GetByteOffset(), (int32_t)(0x80000000 | 4));

    // Only a script component has a script instance.
    scripts.m_Asked = nullptr;
    // The interface stays registered, so the class ID alone accounts for the different result.
    component.m_ClassID = ClassID(Behaviour);
    GenerateTypeTree(component, tree, 0);
    EXPECT_EQ(scripts.m_Asked, nullptr);
    EXPECT_EQ(tree.Root().FindByPath("m_Speed").GetByteOffset(), -1);
}
