/*
 * Keeps a terrain's tree prototypes and placed trees, and derives from each prototype a record
 * with the material copies and sizes that drawing needs. RefreshPrototypes rebuilds the records
 * through Prototype::Set, which checks the prefab and calls SetMaterial for the slots of a
 * one-mesh tree. Records and stored prototypes share their indices, so a tree's index is valid for
 * both lists. The records own their material copies through raw pointers, so Cleanup has to run
 * before a record is reset or dropped. ValidateTrees brings the placed trees in line with the
 * prototypes before users are told of a change.
 */
#include "Runtime/Terrain/TreeDatabase.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
// Hidden and never saved: the copies are the record's own.
constexpr int kHideAndDontSave = 61;

// The format must hold exactly one %s, which takes the prefab's name. The warning is logged
// against the prefab's instance ID.
void WarnAboutPrefab(const char* format, const Vantu::GameObject& prefab)
{
    LogMessage(Format(format, prefab.GetName()), 0, __FILE__, __LINE__, kLogModeWarning, prefab.GetInstanceID());
}
}  // namespace

// The plain members have no initialisers in the class, so Reset gives them their first values.
TreeDatabase::Prototype::Prototype()
    : halfOverCutoff(kMemTerrain), materials(kMemTerrain), materialColors(kMemTerrain), billboardMaterials(kMemTerrain)
{
    Reset();
}

void TreeDatabase::Prototype::Reset()
{
    prefab = 0;
    kind = kTreePrototypeInvalid;
    lodGroup = 0;
    billboardRenderer = 0;
    mesh = 0;
    halfOverCutoff.clear();
    materials.clear();
    materialColors.clear();
    billboardMaterials.clear();
    treeHeight = 1.0f;
    treeTop = 1.0f;
    treeWidth = 1.0f;
    aspect = 1.0f;
    bounds.m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    bounds.m_Extent = Vector3f(0.0f, 0.0f, 0.0f);
    bendFactor = 0.0f;
}

// The entries are set to null but the arrays keep their length, so a later call finds no pointer
// to a destroyed copy.
void TreeDatabase::Prototype::Cleanup()
{
    for (Vantu::Material*& material : billboardMaterials)
    {
        DestroySingleObject(material);
        material = nullptr;
    }
    for (Vantu::Material*& material : materials)
    {
        DestroySingleObject(material);
        material = nullptr;
    }
}

// The result does not depend on the prefab: if it does not resolve, the lists are judged the same
// way but without a warning.
bool ValidateTreeMaterials(const std::vector<PPtr<Vantu::Material>>& materials, PPtr<Vantu::GameObject> prefab)
{
    const Vantu::GameObject* object = prefab;
    if (materials.empty())
    {
        if (object != nullptr)
            WarnAboutPrefab("The tree %s couldn't be instanced because it has no material.", *object);
        return false;
    }
    for (const PPtr<Vantu::Material>& material : materials)
    {
        if ((Vantu::Material*)material == nullptr)
        {
            if (object != nullptr)
                WarnAboutPrefab("The tree %s couldn't be instanced because one of the materials is missing.", *object);
            return false;
        }
    }
    return true;
}

// Fills one slot of the four parallel arrays, which Set must have sized before. An index outside
// them is ignored and returns true, so the caller gives no shader warning for it.
bool TreeDatabase::Prototype::SetMaterial(int index, const Vantu::Material& source)
{
    if (index < 0 || (size_t)index >= materials.size())
        return true;
    Vantu::Material& material = const_cast<Vantu::Material&>(source);
    const int32_t colorID = FastPropertyName::Intern("_Color");
    const int32_t cutoffID = FastPropertyName::Intern("_Cutoff");
    const ColorRGBAf color = material.HasProperty(colorID) ? material.GetColor(colorID) : ColorRGBAf(1, 1, 1, 1);
    materialColors[(size_t)index] = color;
    // Half divided by the cutoff: a cutoff of 0.25 gives 2 and one of 0.5 gives 1, which is also
    // the value for a material without the property.
    const float half = material.HasProperty(cutoffID) ? 0.5f / material.GetFloat(cutoffID) : 1.0f;
    halfOverCutoff[(size_t)index] = half;
    // The slot's former copy is destroyed before its pointer is overwritten, since no one else
    // holds it. The billboard copy below is treated the same way.
    DestroySingleObject(materials[(size_t)index]);
    materials[(size_t)index] = Vantu::Material::CreateMaterialCopy(source, kHideAndDontSave);
    DestroySingleObject(billboardMaterials[(size_t)index]);
    Vantu::Material* billboard = Vantu::Material::CreateMaterialCopy(source, kHideAndDontSave);
    billboardMaterials[(size_t)index] = billboard;
    Shader* shader = billboard != nullptr ? billboard->GetShader() : nullptr;
    Shader* billboardShader = shader != nullptr ? shader->GetDependency("BillboardShader") : nullptr;
    // Both copies stay in the slot on this path, the billboard one still with the source's shader.
    // Set takes the false as a reason to warn and goes on with the prototype.
    if (billboardShader == nullptr)
        return false;
    billboard->SetShader(billboardShader);
    billboard->SetColor(colorID, color);
    billboard->SetFloat(FastPropertyName::Intern("_HalfOverCutoff"), half);
    Matrix4x4f identity;
    identity.SetIdentity();
    billboard->SetMatrix(FastPropertyName::Intern("_TreeBendMatrix"), identity);
    return true;
}

// The kind stays invalid until the prefab's materials and LODs have passed their checks, so a
// failed call leaves a record that is not drawn. The prefab id may be set by then;
// RefreshPrototypes resets such a record.
bool TreeDatabase::Prototype::Set(PPtr<Vantu::GameObject> prefabReference, const TerrainData* owner, float bend)
{
    kind = kTreePrototypeInvalid;
    const int ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    Vantu::GameObject* object = prefabReference;
    if (object == nullptr)
    {
        ErrorStringObject("A tree couldn't be loaded because the prefab is missing.", ownerID);
        return false;
    }
    if (!object->IsPersistent())
    {
        ErrorStringObject(Format("Tree '%s' couldn't be selected because it is not an asset.", object->GetName()),
                          ownerID);
        return false;
    }
    prefab = object->GetInstanceID();
    MeshFilter* filter = static_cast<MeshFilter*>(object->GetComponentDerivedFrom(ClassID(MeshFilter)));
    Renderer* renderer = static_cast<Renderer*>(object->GetComponentDerivedFrom(ClassID(Renderer)));
    LODGroup* group = static_cast<LODGroup*>(object->GetComponentDerivedFrom(ClassID(LODGroup)));
    Mesh* meshObject = filter != nullptr ? (Mesh*)filter->GetMeshPPtr() : nullptr;
    // A mesh and renderer found on the prefab itself win over a LOD group, which is looked at when
    // one of the two is missing.
    if (meshObject != nullptr && renderer != nullptr)
    {
        const std::vector<PPtr<Vantu::Material>>& list = renderer->GetMaterials();
        if (!ValidateTreeMaterials(list, prefabReference))
            return false;
        kind = kTreePrototypeLegacy;
        mesh = meshObject->GetInstanceID();
        const size_t count = list.size();
        // The arrays get their full size before the loop, because SetMaterial skips slots that do
        // not exist yet. The null entries mark slots without a copy.
        halfOverCutoff.ResizeFilled(count, 1.0f);
        materials.ResizeFilled(count, nullptr);
        materialColors.ResizeFilled(count, ColorRGBAf(1, 1, 1, 1));
        billboardMaterials.ResizeFilled(count, nullptr);
        for (size_t i = 0; i < count; ++i)
            if (!SetMaterial((int)i, *(Vantu::Material*)list[i]))
                WarnAboutPrefab(
                    "The tree %s must use the Trees/Billboarded shader. Otherwise billboarding/lighting "
                    "will not work correctly.",
                    *object);
        bounds = meshObject->GetBounds();
    }
    else if (group == nullptr)
    {
        WarnAboutPrefab("The tree %s couldn't be instanced because the prefab contains no valid mesh renderer.",
                        *object);
        return false;
    }
    else
    {
        int32_t billboard = 0;
        const std::vector<LOD>& lods = group->GetLODs();
        for (size_t i = 0; i < lods.size(); ++i)
        {
            for (const LODRenderer& entry : lods[i].renderers)
            {
                Renderer* lodRenderer = entry.renderer;
                if (lodRenderer != nullptr && lodRenderer->IsDerivedFromClassID(ClassID(MeshRenderer)))
                {
                    if (!ValidateTreeMaterials(lodRenderer->GetMaterials(), prefabReference))
                        return false;
                }
                else if (lodRenderer != nullptr && lodRenderer->IsDerivedFromClassID(ClassID(BillboardRenderer)))
                {
                    // With three LODs a billboard passes at i = 2 alone. If the last LOD lists
                    // several billboards, the last one met is kept.
                    if (i + 1 != lods.size())
                    {
                        WarnAboutPrefab(
                            "The tree %s couldn't be instanced because billboard can only appear as the "
                            "last LOD.",
                            *object);
                        return false;
                    }
                    billboard = lodRenderer->GetInstanceID();
                }
                else
                {
                    WarnAboutPrefab(
                        "The tree %s couldn't be instanced because one of its LODs contains renderer of "
                        "type other than MeshRenderer and BillboardRenderer.",
                        *object);
                    return false;
                }
            }
        }
        kind = kTreePrototypeLOD;
        lodGroup = group->GetInstanceID();
        billboardRenderer = billboard;
        const MinMaxAABB box = CalculateLODGroupLocalBounds(*group);
        if (box.IsEmpty())
        {
            bounds.m_Center = Vector3f(0.0f, 0.0f, 0.0f);
            bounds.m_Extent = Vector3f(0.0f, 0.0f, 0.0f);
        }
        else
        {
            bounds.m_Center = (box.m_Min + box.m_Max) * 0.5f;
            bounds.m_Extent = (box.m_Max - box.m_Min) * 0.5f;
        }
    }
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    treeTop = c.y + e.y;
    treeHeight = 2.0f * e.y;
    // The width is measured from the prefab's vertical axis and not from the box centre, so that a
    // lopsided tree still fits. Centre x 1 with extent 1 reaches out to 2, and if z reaches no
    // farther the width is 1.9 * 2 = 3.8. For centre y 3 and extent 3, top and height are both 6.
    treeWidth = 1.9f * std::max(std::max(std::fabs(c.x - e.x), std::fabs(c.x + e.x)),
                                std::max(std::fabs(c.z - e.z), std::fabs(c.z + e.z)));
    aspect = treeWidth / treeHeight;
    bendFactor = bend;
    return true;
}

TreeDatabase::TreeDatabase(TerrainData* owner)
    : m_Owner(owner), m_TreePrototypes(kMemTerrain), m_TreeInstances(kMemTerrain)
{
}

TreeDatabase::~TreeDatabase()
{
    // The asset's clean-up destroyed the copies; a database that never had
    // one (read beside an asset) destroys its own.
    Cleanup();
}

// The run-time records are left as they were, so they go on describing the former prototypes until
// RefreshPrototypes runs.
void TreeDatabase::CopyStoredLists(const TreeDatabase& other)
{
    m_TreePrototypes = other.m_TreePrototypes;
    m_TreeInstances = other.m_TreeInstances;
}

void TreeDatabase::SwapStoredLists(TreeDatabase& other)
{
    m_TreePrototypes.swap(other.m_TreePrototypes);
    m_TreeInstances.swap(other.m_TreeInstances);
}

// A prototype that cannot be drawn still gets a record, an invalid one, so that the ones after it
// keep their index.
void TreeDatabase::RefreshPrototypes()
{
    // Reached at every load of the asset: the copies of the old records
    // would otherwise live on, hidden, until shutdown.
    Cleanup();
    m_Prototypes.clear();
    m_Prototypes.resize(m_TreePrototypes.size());
    for (size_t i = 0; i < m_TreePrototypes.size(); ++i)
    {
        Prototype& record = m_Prototypes[i];
        if (!record.Set(m_TreePrototypes[i].prefab, m_Owner, m_TreePrototypes[i].bendFactor))
        {
            // Cleanup comes first because Reset empties the pointer arrays without destroying what
            // they point to.
            record.Cleanup();
            record.Reset();
        }
    }
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(kRebuildAll);
}

void TreeDatabase::Cleanup()
{
    for (Prototype& record : m_Prototypes)
        record.Cleanup();
}

// Packs the good trees towards the front in one pass. With two prototypes and the indices 0, 5, 1,
// 5, -1, the trees with 0 and 1 stay and the errors name -1 and 5 once each.
void TreeDatabase::ValidateTrees()
{
    const int32_t prototypeCount = (int32_t)m_TreePrototypes.size();
    dynamic_array<int32_t> bad(kMemTempAlloc);
    size_t kept = 0;
    for (size_t i = 0; i < m_TreeInstances.size(); ++i)
    {
        TreeInstance& instance = m_TreeInstances[i];
        // NaN compares false both ways; it is put at 0 like a position below the terrain.
        // Two selects the compiler makes without branches.
        for (int axis = 0; axis < 3; ++axis)
        {
            // A value of 1.4 becomes 1, and -0.2 passes the first step unchanged and becomes 0 in
            // the second.
            float& value = instance.position[axis];
            const float below = value > 1.0f ? 1.0f : value;
            value = below >= 0.0f ? below : 0.0f;
        }
        if (instance.index < 0 || instance.index >= prototypeCount)
        {
            bad.push_back(instance.index);
            continue;
        }
        // Until the first removal every instance stays where it is.
        if (kept != i)
            m_TreeInstances[kept] = instance;
        ++kept;
    }
    m_TreeInstances.resize_uninitialized(kept);
    std::sort(bad.begin(), bad.end());
    // Unique drops equal neighbours and nothing else, hence the sort before it.
    int32_t* last = std::unique(bad.begin(), bad.end());
    for (const int32_t* index = bad.begin(); index != last; ++index)
        ErrorStringObject(Format("Tree removed: invalid prototype %d", *index),
                          m_Owner != nullptr ? m_Owner->GetInstanceID() : 0);
}

void TreeDatabase::UpdateTreeInstances()
{
    // Validation comes before the notice, so users that rebuild on it find no tree with an index
    // outside the prototypes.
    ValidateTrees();
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(kTreeInstancesChanged);
}
