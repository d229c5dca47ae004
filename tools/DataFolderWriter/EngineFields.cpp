/*
 * Maps a component class and a field name to a small function that stores a plain value in a live
 * component. FindEngineField picks the row; its caller reads the row's type, checks the JSON value
 * against it, fills the matching one of number, vector and flag, and calls the row's setter with
 * all three. A setter ignores the arguments it has no use for, and some clamp what they get: a
 * light's intensity of 12 is stored as 8. The table is constant and lives as long as the program,
 * so a returned row may be kept.
 */
#include "tools/DataFolderWriter/EngineFields.h"

#include <algorithm>

#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Terrain/Terrain.h"

namespace ContentWriter
{
namespace
{
// An unchecked downcast: static_cast does not look at the object's real class, and a wrong pairing
// is undefined behaviour. The setters may rely on it because FindEngineField returns a row only
// for a component that derives from the row's className. So the T inside a setter must be the
// class its own row names, or a base of it; a row copied with a new className but the old T would
// still compile.
template <class T>
T& As(Object& object)
{
    return static_cast<T&>(object);
}

// One line a field.
const EngineField kEngineFields[] = {
    {"CharacterController", "radius", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<CharacterController>(o).SetRadius(n); }},
    {"CharacterController", "height", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<CharacterController>(o).SetHeight(n); }},
    {"CharacterController", "center", EngineFieldType::kVector,
     [](Object& o, float, const Vector3f& v, bool) { As<CharacterController>(o).SetCenter(v); }},
    {"CharacterController", "slopeLimit", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<CharacterController>(o).SetSlopeLimit(n); }},
    {"CharacterController", "stepOffset", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<CharacterController>(o).SetStepOffset(n); }},
    {"BoxCollider", "size", EngineFieldType::kVector,
     [](Object& o, float, const Vector3f& v, bool) { As<BoxCollider>(o).SetSize(v); }},
    {"BoxCollider", "center", EngineFieldType::kVector,
     [](Object& o, float, const Vector3f& v, bool) { As<BoxCollider>(o).SetCenter(v); }},
    {"SphereCollider", "radius", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<SphereCollider>(o).SetRadius(n); }},
    {"SphereCollider", "center", EngineFieldType::kVector,
     [](Object& o, float, const Vector3f& v, bool) { As<SphereCollider>(o).SetCenter(v); }},
    {"CapsuleCollider", "radius", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<CapsuleCollider>(o).SetRadius(n); }},
    {"CapsuleCollider", "height", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<CapsuleCollider>(o).SetHeight(n); }},
    {"CapsuleCollider", "center", EngineFieldType::kVector,
     [](Object& o, float, const Vector3f& v, bool) { As<CapsuleCollider>(o).SetCenter(v); }},
    {"Collider", "isTrigger", EngineFieldType::kBoolean,
     [](Object& o, float, const Vector3f&, bool b) { As<Collider>(o).SetIsTrigger(b); }},
    {"Rigidbody", "mass", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<Rigidbody>(o).SetMass(n); }},
    {"Rigidbody", "drag", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<Rigidbody>(o).SetDrag(n); }},
    {"Rigidbody", "isKinematic", EngineFieldType::kBoolean,
     [](Object& o, float, const Vector3f&, bool b) { As<Rigidbody>(o).SetIsKinematic(b); }},
    {"Rigidbody", "useGravity", EngineFieldType::kBoolean,
     [](Object& o, float, const Vector3f&, bool b) { As<Rigidbody>(o).SetUseGravity(b); }},
    {"Camera", "fieldOfView", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<Camera>(o).SetFieldOfView(n); }},
    {"WheelCollider", "radius", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<WheelCollider>(o).SetRadius(n); }},
    {"WheelCollider", "suspensionDistance", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<WheelCollider>(o).SetSuspensionDistance(n); }},
    {"WheelCollider", "center", EngineFieldType::kVector,
     [](Object& o, float, const Vector3f& v, bool) { As<WheelCollider>(o).SetCenter(v); }},
    {"AudioSource", "loop", EngineFieldType::kBoolean,
     [](Object& o, float, const Vector3f&, bool b) { As<AudioSource>(o).SetLoop(b); }},
    {"AudioSource", "volume", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<AudioSource>(o).SetVolume(n); }},
    // How far a terrain draws its details (grass) and its trees as meshes.
    {"Terrain", "detailObjectDistance", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<Terrain>(o).m_DetailObjectDistance = n; }},
    {"Terrain", "treeBillboardDistance", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<Terrain>(o).m_TreeBillboardDistance = n; }},
    // Lights: 0 spot, 1 directional, 2 point; shadows 0 none, 1 hard, 2 soft.
    {"Light", "type", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<Light>(o).SetType(std::clamp((int)n, 0, 2)); }},
    {"Light", "color", EngineFieldType::kVector,
     [](Object& o, float, const Vector3f& v, bool) { As<Light>(o).SetColor(ColorRGBAf(v.x, v.y, v.z, 1.0f)); }},
    {"Light", "intensity", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<Light>(o).SetIntensity(std::clamp(n, 0.0f, 8.0f)); }},
    {"Light", "range", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<Light>(o).SetRange(std::max(n, 0.0f)); }},
    {"Light", "shadows", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<Light>(o).GetShadows().m_Type = std::clamp((int)n, 0, 2); }},
    {"Light", "shadowStrength", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool)
     { As<Light>(o).GetShadows().m_Strength = std::clamp(n, 0.0f, 1.0f); }},
    {"Renderer", "castShadows", EngineFieldType::kBoolean,
     [](Object& o, float, const Vector3f&, bool b) { As<Renderer>(o).SetCastShadows(b ? 1 : 0); }},
    {"Renderer", "receiveShadows", EngineFieldType::kBoolean,
     [](Object& o, float, const Vector3f&, bool b) { As<Renderer>(o).SetReceiveShadows(b); }},
    // A scene's network views are matched across peers by these ids.
    {"NetworkView", "sceneViewID", EngineFieldType::kCount,
     [](Object& o, float n, const Vector3f&, bool)
     { As<NetworkView>(o).SetViewID(NetworkViewID::SceneID((uint32_t)n)); }},
};
}  // namespace

// Searches by name and class together, since several classes share a field name: "radius" has rows
// for four of them, and the component's own class decides between them. A row also serves classes
// derived from the one it names, so a field of a base class such as Collider or Renderer needs one
// row and not one for each derived class.
const EngineField* FindEngineField(Object& component, const std::string& name)
{
    // Stays null when no row fits, which the caller turns into its "unknown field" message.
    const EngineField* known = nullptr;
    // The scan runs to the end and does not stop at the first hit, so of two rows that both fit
    // the lower one is returned. If a derived class ever needs its own setter for a field its base
    // class also lists, its row has to stand below the base's.
    for (const EngineField& entry : kEngineFields)
    {
        // The name is compared first, exactly and with case: "Mass" is not found on a Rigidbody,
        // "mass" is. The class name is looked up and tested only for rows whose name already fits.
        if (name == entry.name && component.IsDerivedFromClassID(Object::StringToClassID(entry.className)))
            known = &entry;
    }
    return known;
}
}  // namespace ContentWriter
