/*
 * Builds small prefabs in memory, gives one of them to a TerrainData's tree database as its single
 * tree prototype and checks the record that comes out. A test makes shaders, materials and prefabs
 * with the fixture's helpers, starts a log recorder where messages matter, and calls Refresh,
 * which returns the database's own record. The tests cover how a prefab is classified and what is
 * logged, which sizes and material values are taken over, and when the material copies are
 * destroyed. The fixture's two object lists decide what TearDown destroys, so a test that destroys
 * a listed object itself must unlist it first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderPassTestSupport.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
const char* const kPrograms = ShaderPassTesting::kWhiteProgramsGLES3;

// The properties go inside the Properties block. The extra text lands after the SubShader but
// still inside the shader's braces, which is where a Dependency line has to stand. Both may be
// empty.
std::string ShaderText(const char* name, const char* properties, const char* extra)
{
    return std::string("Shader \"") + name + "\" { Properties { " + properties + " } SubShader { Pass { " + kPrograms +
           " } } " + extra + " }";
}

using TreeDevice = ShaderPassTesting::CombinerProgramDevice;

class TerrainTreeDatabase : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        // The shader system and the device are in place before the first shader text is applied.
        // TearDown takes them away again once the objects are gone.
        Shadrel::InitializeShaderSystem();
        SetGfxDevice(&m_Device);
        GetShaderGlobalState().keywordWordCount = 2;
        m_Data = Make<TerrainData>();
        m_Billboard = Make<Shader>();
        // MakeShader puts this shader in the dependency list of what it makes, so it must exist
        // before the two calls below. A failed ASSERT here ends SetUp, and GoogleTest then skips
        // the test body.
        ASSERT_TRUE(m_Billboard->SetScriptTextAndApply(
            ShaderText("Tests/Tree Billboard", "_Color (\"Tint\", Color) = (1,1,1,1)", "")));
        // The tint's green is 0.25, unlike its other channels and unlike white, so green alone
        // shows whether the shader's own colour was used. The plain shader below has neither
        // properties nor a Dependency line.
        m_TreeShader = MakeShader("_Color (\"Tint\", Color) = (0.5,0.25,1,1) _Cutoff (\"Cut\", Range(0,1)) = 0.25",
                                  "Dependency \"BillboardShader\" = \"Tests/Tree Billboard\"");
        m_PlainShader = MakeShader("", "");
    }
    // The database's material copies go first, while the TerrainData and the shaders still exist.
    // The made objects follow, newest first, so materials go before the shaders from SetUp, and
    // then the game objects. The shader system and the device outlast them all.
    void TearDown() override
    {
        m_Data->GetTreeDatabase().Cleanup();
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroySingleObject(*it);
        for (Vantu::GameObject* object : m_Objects)
            DestroyObjectHighLevel(object, true);
        Shader::ShutdownShaderSystem();
        SetGfxDevice(nullptr);
        DestroyShaderGlobalState();
    }
    // Lists the new object for TearDown. Creation order matters, because TearDown walks the list
    // backwards.
    template <class T>
    T* Make()
    {
        T* object = MakeLiveObject<T>();
        m_Made.push_back(object);
        return object;
    }
    Shader* MakeShader(const char* properties, const char* dependency)
    {
        // The counter is static, so names stay unique across the tests of one run: "Tests/Tree 1",
        // "Tests/Tree 2" and so on.
        static int count = 0;
        const std::string name = "Tests/Tree " + std::to_string(++count);
        Shader* shader = Make<Shader>();
        shader->SetShaderIsBaked(true);
        // The list is the same for the plain shader, whose text names no dependency. The tests
        // still expect that one to have no billboard shader, so the entry in the list is not
        // enough without the Dependency line.
        shader->GetDependencies() = {PPtr<Shader>(m_Billboard)};
        EXPECT_TRUE(shader->SetScriptTextAndApply(ShaderText(name.c_str(), properties, dependency)));
        return shader;
    }
    Vantu::Material* MakeMaterial(Shader* shader)
    {
        Vantu::Material* material = Make<Vantu::Material>();
        material->SetShader(shader);
        return material;
    }
    // A prefab asset named after what it shows.
    Vantu::GameObject* MakePrefab(const char* name, bool persistent = true)
    {
        Vantu::GameObject* object = CreateGameObject(name, nullptr);
        // The persistent flag is what makes the object count as an asset. With false it is refused
        // as a prototype, which the "scene" case relies on.
        object->SetIsPersistent(persistent);
        m_Objects.push_back(object);
        return object;
    }
    template <class T>
    T* Add(Vantu::GameObject& object)
    {
        // The cast is unchecked; it holds because the component is created from T's own class ID.
        return static_cast<T*>(AddComponent(object, T::kClassID, nullptr, nullptr));
    }
    Mesh* MakeMesh()
    {
        Mesh* mesh = Make<Mesh>();
        // Centre and extent give a box from 0 to 10 in y, -2 to 2 in x and -1 to 1 in z. The sizes
        // expected of the mesh tree follow from these numbers.
        mesh->SetBounds(AABB{Vector3f(0.0f, 5.0f, 0.0f), Vector3f(2.0f, 5.0f, 1.0f)});
        return mesh;
    }
    // A mesh tree: a mesh filter with a mesh and a mesh renderer with these materials.
    Vantu::GameObject* MakeMeshTree(const char* name, std::vector<Vantu::Material*> materials)
    {
        Vantu::GameObject* prefab = MakePrefab(name);
        Add<MeshFilter>(*prefab)->SetMeshPPtr(MakeMesh());
        MeshRenderer* renderer = Add<MeshRenderer>(*prefab);
        // An empty list leaves the renderer with no material slots, as in "bare". A null entry
        // leaves a slot without a material, as in "holed".
        renderer->SetMaterialCount((int)materials.size());
        for (size_t i = 0; i < materials.size(); ++i)
            renderer->SetMaterial(materials[i], (int)i);
        return prefab;
    }
    // A LOD tree: one child per entry of kinds ("mesh", "billboard", "sprite", "none") per LOD.
    Vantu::GameObject* MakeLODTree(const char* name, std::vector<std::vector<const char*>> lods)
    {
        Vantu::GameObject* prefab = MakePrefab(name);
        LODGroup* group = Add<LODGroup>(*prefab);
        std::vector<LOD> levels(lods.size());
        for (size_t i = 0; i < lods.size(); ++i)
            for (const char* kind : lods[i])
            {
                // The holder is not parented to the prefab; the LOD's renderer list is the sole
                // link between them. It goes through MakePrefab so that TearDown destroys it as
                // well.
                Vantu::GameObject* holder = MakePrefab(kind);
                // Stays null for "none", which matches no branch below, so the LOD gets an entry
                // with an empty renderer reference.
                Renderer* renderer = nullptr;
                if (std::string(kind) == "mesh")
                {
                    MeshRenderer* mesh = Add<MeshRenderer>(*holder);
                    mesh->SetMaterialCount(1);
                    mesh->SetMaterial(MakeMaterial(m_TreeShader), 0);
                    renderer = mesh;
                }
                else if (std::string(kind) == "billboard")
                    renderer = Add<BillboardRenderer>(*holder);
                else if (std::string(kind) == "sprite")
                    renderer = Add<SpriteRenderer>(*holder);
                levels[i].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer)});
            }
        group->GetLODs() = levels;
        return prefab;
    }

    // Replaces the whole prototype list with this one prefab, which may be null. The result refers
    // into the database, so use it before the next refresh or cleanup.
    const TreeDatabase::Prototype& Refresh(PPtr<Vantu::GameObject> prefab)
    {
        TreeDatabase& trees = m_Data->GetTreeDatabase();
        TreePrototype prototype;
        prototype.prefab = prefab;
        // Not zero, so that a record holding this value can be told from an invalid one, whose
        // bend factor is expected to be 0.
        prototype.bendFactor = 0.75f;
        trees.GetTreePrototypes().clear();
        trees.GetTreePrototypes().push_back(prototype);
        trees.RefreshPrototypes();
        // Index 0 exists for a refused prefab too: the database keeps a record of the invalid kind
        // instead of leaving it out.
        return trees.GetPrototypes()[0];
    }

    TreeDevice m_Device;
    TerrainData* m_Data = nullptr;
    Shader* m_Billboard = nullptr;
    Shader* m_TreeShader = nullptr;
    Shader* m_PlainShader = nullptr;
    // Objects from Make in creation order, destroyed by TearDown with DestroySingleObject. Game
    // objects are kept apart in m_Objects because they need the high-level destroy, which takes
    // their components along.
    std::vector<Object*> m_Made;
    std::vector<Vantu::GameObject*> m_Objects;
};

// The first line of every error and warning, with E or W and the context's
// role: "asset", "prefab" or its id.
std::string Logged(const LogEntryRecorder& log, int assetID, int prefabID)
{
    std::string text;
    for (const LogEntryRecorder::Entry& entry : log.Entries())
    {
        // Plain log messages are skipped, so an empty result means no error and no warning, not an
        // empty log.
        if ((entry.mode & (kLogModeError | kLogModeWarning)) == 0)
            continue;
        const std::string context = entry.instanceID == assetID    ? "asset"
                                    : entry.instanceID == prefabID ? "prefab"
                                                                   : std::to_string(entry.instanceID);
        // Without a line break, find returns npos and substr keeps the whole text. One entry might
        // read "W The tree bare couldn't be instanced because it has no material. @prefab;".
        text += ((entry.mode & kLogModeError) != 0 ? "E " : "W ") + entry.text.substr(0, entry.text.find('\n')) + " @" +
                context + ";";
    }
    return text;
}
}  // namespace

TEST_F(TerrainTreeDatabase, PrototypeKindsFollowWhatThePrefabHolds)
{
    // The name in what is the trace label and also picks the prefab to build in the loop below. An
    // empty logged demands that the refresh gives no error or warning.
    struct Case
    {
        const char* what;
        int kind;
        const char* logged;
    };
    const Case cases[] = {
        {"missing", kTreePrototypeInvalid, "E A tree couldn't be loaded because the prefab is missing. @asset;"},
        {"scene", kTreePrototypeInvalid, "E Tree 'scene' couldn't be selected because it is not an asset. @asset;"},
        {"bare", kTreePrototypeInvalid, "W The tree bare couldn't be instanced because it has no material. @prefab;"},
        {"holed", kTreePrototypeInvalid,
         "W The tree holed couldn't be instanced because one of the materials is missing. @prefab;"},
        {"unrendered", kTreePrototypeInvalid,
         "W The tree unrendered couldn't be instanced because the prefab contains no valid mesh renderer. @prefab;"},
        {"early billboard", kTreePrototypeInvalid,
         "W The tree early billboard couldn't be instanced because billboard can only appear as the last LOD. "
         "@prefab;"},
        {"sprite", kTreePrototypeInvalid,
         "W The tree sprite couldn't be instanced because one of its LODs contains renderer of type other than "
         "MeshRenderer and BillboardRenderer. @prefab;"},
        {"empty entry", kTreePrototypeInvalid,
         "W The tree empty entry couldn't be instanced because one of its LODs contains renderer of type other than "
         "MeshRenderer and BillboardRenderer. @prefab;"},
        {"mesh with group", kTreePrototypeLegacy, ""},
        {"lod", kTreePrototypeLOD, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        // "missing" has no branch of its own, so its prefab stays null and the refresh sees an
        // empty reference.
        Vantu::GameObject* prefab = nullptr;
        if (what == "scene")
            prefab = MakePrefab("scene", false);
        else if (what == "bare")
            prefab = MakeMeshTree("bare", {});
        else if (what == "holed")
            prefab = MakeMeshTree("holed", {MakeMaterial(m_TreeShader), nullptr});
        else if (what == "unrendered")
        {
            prefab = MakePrefab("unrendered");
            // A mesh filter with a mesh but no mesh renderer beside it.
            Add<MeshFilter>(*prefab)->SetMeshPPtr(MakeMesh());
        }
        else if (what == "early billboard")
            prefab = MakeLODTree("early billboard", {{"mesh"}, {"billboard"}, {"mesh"}});
        else if (what == "sprite")
            prefab = MakeLODTree("sprite", {{"mesh", "sprite"}});
        else if (what == "empty entry")
            prefab = MakeLODTree("empty entry", {{"mesh"}, {"none"}});
        else if (what == "mesh with group")
        {
            prefab = MakeMeshTree("mesh with group", {MakeMaterial(m_TreeShader)});
            // The group gets no LODs. Its mere presence must not turn a valid mesh tree into a LOD
            // tree, so the kind stays legacy.
            Add<LODGroup>(*prefab);
        }
        else if (what == "lod")
            prefab = MakeLODTree("lod", {{"mesh", "mesh"}, {"mesh"}, {"billboard"}});
        // Started after the prefab is built, so messages from building it cannot reach the
        // comparison.
        LogEntryRecorder log;
        const TreeDatabase::Prototype& record = Refresh(prefab);
        EXPECT_EQ(record.kind, c.kind);
        // A missing prefab has no instance ID, so -1 is passed. The error for that case is
        // expected on the asset, which Logged compares first.
        EXPECT_EQ(Logged(log, m_Data->GetInstanceID(), prefab != nullptr ? prefab->GetInstanceID() : -1), c.logged);
        // The one mesh tree that passes has a single material. LOD trees are expected to hold no
        // material copies in their record, and neither do refused ones.
        EXPECT_EQ(record.materials.size(), c.kind == kTreePrototypeLegacy ? 1u : 0u);
        // A refused prefab leaves neutral values: no prefab ID, height 1 instead of 0, and bend
        // factor 0 although Refresh asked for 0.75.
        if (c.kind == kTreePrototypeInvalid)
        {
            EXPECT_EQ(record.prefab, 0);
            EXPECT_EQ(record.treeHeight, 1.0f);
            EXPECT_EQ(record.bendFactor, 0.0f);
        }
        if (c.kind == kTreePrototypeLOD)
        {
            LODGroup* group = static_cast<LODGroup*>(prefab->GetComponentExactClassID(ClassID(LODGroup)));
            EXPECT_EQ(record.lodGroup, group->GetInstanceID());
            // The "lod" case has its billboard as the first renderer of the third and last LOD,
            // hence the indices 2 and 0.
            EXPECT_EQ(record.billboardRenderer, group->GetLODs()[2].renderers[0].renderer.GetInstanceID());
        }
    }
}

TEST_F(TerrainTreeDatabase, AMeshTreeTakesItsSizesAndMaterialValues)
{
    Vantu::Material* cut = MakeMaterial(m_TreeShader);
    // Set on the material itself, against the shader's default of 0.25. The material made next
    // uses the plain shader and has no such property.
    cut->SetFloat(FastPropertyName::Intern("_Cutoff"), 0.5f);
    Vantu::Material* plain = MakeMaterial(m_PlainShader);
    Vantu::GameObject* prefab = MakeMeshTree("oak", {cut, plain});
    LogEntryRecorder log;
    const TreeDatabase::Prototype& record = Refresh(prefab);
    ASSERT_EQ(record.kind, kTreePrototypeLegacy);
    // Centre (0, 5, 0), extent (2, 5, 1).
    EXPECT_FLOAT_EQ(record.treeHeight, 10.0f);
    // The top is centre plus extent in y, 5 + 5 = 10. The aspect below is width over height, 3.8 /
    // 10 = 0.38.
    EXPECT_FLOAT_EQ(record.treeTop, 10.0f);
    EXPECT_FLOAT_EQ(record.treeWidth, 3.8f);
    EXPECT_FLOAT_EQ(record.aspect, 0.38f);
    EXPECT_EQ(record.bendFactor, 0.75f);
    EXPECT_EQ(record.prefab, prefab->GetInstanceID());
    // With "_Cutoff" 0.5 the value is 1, without it 1; "_Color" or white.
    EXPECT_EQ(record.halfOverCutoff[0], 1.0f);
    EXPECT_EQ(record.halfOverCutoff[1], 1.0f);
    // Green is 0.25 from the tree shader's default tint. The plain shader has no "_Color", so its
    // entry is white with green 1.
    EXPECT_EQ(record.materialColors[0].g, 0.25f);
    EXPECT_EQ(record.materialColors[1].g, 1.0f);
    // The second material's shader has no billboard shader: a warning, and
    // its billboard copy keeps the shader; the record stays.
    EXPECT_EQ(Logged(log, m_Data->GetInstanceID(), prefab->GetInstanceID()),
              "W The tree oak must use the Trees/Billboarded shader. Otherwise billboarding/lighting will not work "
              "correctly. @prefab;");
    EXPECT_EQ(record.billboardMaterials[0]->GetShader(), m_Billboard);
    EXPECT_EQ(record.billboardMaterials[1]->GetShader(), m_PlainShader);
    EXPECT_EQ(record.materials[0]->GetShader(), m_TreeShader);
    EXPECT_EQ(record.materials[0]->GetHideFlags(), 61);
    EXPECT_EQ(record.billboardMaterials[0]->GetFloat(FastPropertyName::Intern("_HalfOverCutoff")), 1.0f);
    // The record holds a copy, not the prefab's material, so what the database sets on it leaves
    // the source alone.
    EXPECT_NE(record.materials[0], cut);
}

TEST_F(TerrainTreeDatabase, RefreshingDestroysTheCopiesItReplaces)
{
    Vantu::GameObject* prefab = MakeMeshTree("pine", {MakeMaterial(m_TreeShader), MakeMaterial(m_TreeShader)});
    // Counts the live Material objects of the whole process, so it has to be read as a difference
    // from an earlier count.
    auto liveMaterials = []
    {
        std::vector<Object*> found;
        Object::FindAllDerivedObjects(ClassID(Material), &found, false);
        return found.size();
    };
    const size_t before = liveMaterials();
    Refresh(prefab);
    // Two material slots, each with a mesh copy and a billboard copy, make 2 x 2 = 4 new
    // materials.
    EXPECT_EQ(liveMaterials(), before + 4);
    m_Data->GetTreeDatabase().RefreshPrototypes();
    // The second refresh makes four new copies as well. If the old ones were kept, the count would
    // be before + 8.
    EXPECT_EQ(liveMaterials(), before + 4);
    m_Data->GetTreeDatabase().Cleanup();
    EXPECT_EQ(liveMaterials(), before);
    // The asset's own destruction destroys them too.
    Refresh(prefab);
    EXPECT_EQ(liveMaterials(), before + 4);
    // Taken off the list first, or TearDown would destroy the same object a second time.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), m_Data));
    DestroySingleObject(m_Data);
    // TearDown calls Cleanup through m_Data, so it needs a live TerrainData again.
    m_Data = Make<TerrainData>();
    EXPECT_EQ(liveMaterials(), before);
}
