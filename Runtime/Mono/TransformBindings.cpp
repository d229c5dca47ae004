// The internal calls behind the scripting API's transforms and rect
// transforms. Value types cross by address in the managed layout, which is
// the engine's own.

#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

using UI::RectTransform;

// Pattern of the getters that fill an address: self is resolved to the native transform, and if
// that gives null the caller's value stays untouched. The script side therefore has to pass
// initialised storage if it reads the value afterwards.
static void Transform_INTERNAL_get_position(ScriptingObject* self, Vector3f* value)
{
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        *value = transform->GetPosition();
}
// The text names the managed method that this function serves. It has to match the script side's
// declaration in namespace, class and method name, since the binding is made by name and the
// compiler does not check it.
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_get_position", Transform_INTERNAL_get_position)

static void Transform_INTERNAL_set_position(ScriptingObject* self, const Vector3f* value)
{
    // Pattern of the setters: without a native transform the call does nothing. The value's
    // address is not tested, so the script side must pass a real one.
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        transform->SetPosition(*value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_set_position", Transform_INTERNAL_set_position)

static void Transform_INTERNAL_get_localPosition(ScriptingObject* self, Vector3f* value)
{
    // Relative to the parent, where INTERNAL_get_position reads the world position.
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        *value = transform->GetLocalPosition();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_get_localPosition", Transform_INTERNAL_get_localPosition)

static void Transform_INTERNAL_set_localPosition(ScriptingObject* self, const Vector3f* value)
{
    // Stores the position in the parent's space; the same vector given to the world setter puts a
    // transform under a moved parent elsewhere.
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        transform->SetLocalPosition(*value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_set_localPosition", Transform_INTERNAL_set_localPosition)

static void Transform_INTERNAL_get_rotation(ScriptingObject* self, Quaternionf* value)
{
    // World rotation; the local one has its own pair of calls below.
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        *value = transform->GetRotation();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_get_rotation", Transform_INTERNAL_get_rotation)

static void Transform_INTERNAL_set_rotation(ScriptingObject* self, const Quaternionf* value)
{
    // A script can pass any four numbers, not just a unit quaternion, so the value goes through
    // the Safe setter. INTERNAL_set_localRotation does the same, and the two should stay alike.
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        transform->SetRotationSafe(*value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_set_rotation", Transform_INTERNAL_set_rotation)

static void Transform_INTERNAL_get_localRotation(ScriptingObject* self, Quaternionf* value)
{
    // Rotation relative to the parent, copied out, so later turns of the transform do not change
    // the script's value.
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        *value = transform->GetLocalRotation();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_get_localRotation", Transform_INTERNAL_get_localRotation)

static void Transform_INTERNAL_set_localRotation(ScriptingObject* self, const Quaternionf* value)
{
    // Uses the Safe setter for the same reason as the world rotation.
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        transform->SetLocalRotationSafe(*value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_set_localRotation", Transform_INTERNAL_set_localRotation)

static void Transform_INTERNAL_get_localScale(ScriptingObject* self, Vector3f* value)
{
    // Scale is exchanged in the parent's space, for reading here and for writing in the setter
    // below.
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        *value = transform->GetLocalScale();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_get_localScale", Transform_INTERNAL_get_localScale)

static void Transform_INTERNAL_set_localScale(ScriptingObject* self, const Vector3f* value)
{
    // The components are handed on unchecked, so zero and negative scales reach the transform as
    // the script gave them.
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        transform->SetLocalScale(*value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_set_localScale", Transform_INTERNAL_set_localScale)

static ScriptingObject* Transform_get_parentInternal(ScriptingObject* self)
{
    Transform* transform = ScriptingReceiver<Transform>(self);
    // The parent pointer is passed on untested, so ScriptingWrapperFor has to accept null for a
    // transform without a parent.
    return transform != nullptr ? ScriptingWrapperFor(transform->GetParent()) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::get_parentInternal", Transform_get_parentInternal)

static void Transform_set_parentInternal(ScriptingObject* self, ScriptingObject* parent)
{
    // Assigning the parent acts like SetParent with worldPositionStays set to true. The parent is
    // resolved as an optional argument, unlike self, because a script may give none to detach the
    // transform.
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        transform->SetParent(ScriptingOptionalArgument<Transform>(parent), true);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::set_parentInternal", Transform_set_parentInternal)

static void Transform_SetParent(ScriptingObject* self, ScriptingObject* parent, bool worldPositionStays)
{
    // The flag chooses what survives the move. Take a child at world (5, 0, 0) that gets an
    // unrotated, unscaled parent at (2, 0, 0): with true it stays there and its local position
    // becomes (3, 0, 0); with false it keeps its local position, so one that was (5, 0, 0) ends at
    // world (7, 0, 0).
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        transform->SetParent(ScriptingOptionalArgument<Transform>(parent), worldPositionStays);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::SetParent", Transform_SetParent)

static void Transform_INTERNAL_get_worldToLocalMatrix(ScriptingObject* self, Matrix4x4f* value)
{
    // The matrix is copied into the caller's storage. A script that keeps it holds a snapshot,
    // which goes stale when the transform or one of its parents moves.
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        *value = transform->GetWorldToLocalMatrix();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_get_worldToLocalMatrix",
                             Transform_INTERNAL_get_worldToLocalMatrix)

static void Transform_INTERNAL_get_localToWorldMatrix(ScriptingObject* self, Matrix4x4f* value)
{
    // Opposite mapping to INTERNAL_get_worldToLocalMatrix, and likewise a copy taken at the time
    // of the call.
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        *value = transform->GetLocalToWorldMatrix();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_get_localToWorldMatrix",
                             Transform_INTERNAL_get_localToWorldMatrix)

static Vector3f Transform_INTERNAL_CALL_TransformDirection(ScriptingObject* self, const Vector3f* direction)
{
    // This call and the three after it return the vector by value instead of filling an address,
    // so the managed declarations must return a vector too; changing one side alone breaks the
    // call. Since something must be returned, a missing transform gives the zero vector.
    Transform* transform = ScriptingReceiver<Transform>(self);
    return transform != nullptr ? transform->TransformDirection(*direction) : Vector3f(0.0f, 0.0f, 0.0f);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_CALL_TransformDirection",
                             Transform_INTERNAL_CALL_TransformDirection)

static Vector3f Transform_INTERNAL_CALL_InverseTransformDirection(ScriptingObject* self, const Vector3f* direction)
{
    // Takes a world direction back into the transform's own space, the reverse of the call above.
    Transform* transform = ScriptingReceiver<Transform>(self);
    return transform != nullptr ? transform->InverseTransformDirection(*direction) : Vector3f(0.0f, 0.0f, 0.0f);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_CALL_InverseTransformDirection",
                             Transform_INTERNAL_CALL_InverseTransformDirection)

static Vector3f Transform_INTERNAL_CALL_TransformPoint(ScriptingObject* self, const Vector3f* position)
{
    // Unlike a direction, a point is also moved by the transform's position. With a transform at
    // (10, 0, 0) that has no rotation or scale, the point (1, 0, 0) becomes (11, 0, 0), while the
    // direction (1, 0, 0) stays as it is.
    Transform* transform = ScriptingReceiver<Transform>(self);
    return transform != nullptr ? transform->TransformPoint(*position) : Vector3f(0.0f, 0.0f, 0.0f);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_CALL_TransformPoint",
                             Transform_INTERNAL_CALL_TransformPoint)

static Vector3f Transform_INTERNAL_CALL_InverseTransformPoint(ScriptingObject* self, const Vector3f* position)
{
    // Reverse of TransformPoint: with the same transform at (10, 0, 0), the world point (11, 0, 0)
    // gives (1, 0, 0).
    Transform* transform = ScriptingReceiver<Transform>(self);
    return transform != nullptr ? transform->InverseTransformPoint(*position) : Vector3f(0.0f, 0.0f, 0.0f);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::INTERNAL_CALL_InverseTransformPoint",
                             Transform_INTERNAL_CALL_InverseTransformPoint)

static ScriptingObject* Transform_get_root(ScriptingObject* self)
{
    Transform* transform = ScriptingReceiver<Transform>(self);
    // GetRoot returns a reference, so unlike the parent there is no null to pass on once self has
    // been resolved.
    return transform != nullptr ? ScriptingWrapperFor(&transform->GetRoot()) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::get_root", Transform_get_root)

static int32_t Transform_get_childCount(ScriptingObject* self)
{
    Transform* transform = ScriptingReceiver<Transform>(self);
    // Zero for a missing transform, so a script's loop over the children ends at once.
    return transform != nullptr ? transform->GetChildrenCount() : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::get_childCount", Transform_get_childCount)

static ScriptingObject* Transform_GetChild(ScriptingObject* self, int32_t index)
{
    Transform* transform = ScriptingReceiver<Transform>(self);
    if (transform == nullptr)
        return nullptr;
    // Valid indices run from 0 to the count minus one: with three children 2 passes, while 3 and
    // -1 raise the exception. Without children no index is valid.
    if (index < 0 || index >= transform->GetChildrenCount())
    {
        RaiseVantuException("Transform child out of bounds");
        // Keeps the bad index from reaching the native GetChild if control comes back after the
        // raise.
        return nullptr;
    }
    return ScriptingWrapperFor(&transform->GetChild(index));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::GetChild", Transform_GetChild)

static void Transform_SetAsFirstSibling(ScriptingObject* self)
{
    // Changes the order among the parent's children, and with it the index under which GetChild
    // finds this and other siblings. Scripts should not rely on indices they read before.
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        transform->SetAsFirstSibling();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::SetAsFirstSibling", Transform_SetAsFirstSibling)

static void Transform_SetAsLastSibling(ScriptingObject* self)
{
    // Counterpart at the end of the order; the same warning about indices read earlier applies.
    if (Transform* transform = ScriptingReceiver<Transform>(self))
        transform->SetAsLastSibling();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::SetAsLastSibling", Transform_SetAsLastSibling)

static ScriptingObject* Transform_Find(ScriptingObject* self, ScriptingStringRef name)
{
    Transform* transform = ScriptingReceiver<Transform>(self);
    if (transform == nullptr)
        return nullptr;
    // The converted string is a temporary that lives until the end of this full expression, so its
    // characters stay valid throughout the lookup. The result is passed on untested, so a name
    // without a match also relies on ScriptingWrapperFor accepting null.
    return ScriptingWrapperFor(transform->FindRelativeTransformWithPath(name.ToUTF8().c_str(), false));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Transform::Find", Transform_Find)

// Rect transforms.

static void RectTransform_INTERNAL_get_rect(ScriptingObject* self, Rectf* value)
{
    // Self is resolved as a RectTransform here and in the calls below, not as a plain Transform.
    // The rectangle has a getter but no setter; scripts change it through the anchors, the size
    // delta and the pivot.
    if (RectTransform* transform = ScriptingReceiver<RectTransform>(self))
        *value = transform->GetRect();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectTransform::INTERNAL_get_rect", RectTransform_INTERNAL_get_rect)

static void RectTransform_INTERNAL_get_anchorMin(ScriptingObject* self, Vector2f* value)
{
    // Anchors are fractions of the parent's rectangle: (0, 0) is its lower left corner and (1, 1)
    // its upper right.
    if (RectTransform* transform = ScriptingReceiver<RectTransform>(self))
        *value = transform->GetAnchorMin();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectTransform::INTERNAL_get_anchorMin", RectTransform_INTERNAL_get_anchorMin)

static void RectTransform_INTERNAL_set_anchorMin(ScriptingObject* self, const Vector2f* value)
{
    // Neither the range nor the order against the maximum anchor is checked here; the value goes
    // on as given.
    if (RectTransform* transform = ScriptingReceiver<RectTransform>(self))
        transform->SetAnchorMin(*value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectTransform::INTERNAL_set_anchorMin", RectTransform_INTERNAL_set_anchorMin)

static void RectTransform_INTERNAL_get_anchorMax(ScriptingObject* self, Vector2f* value)
{
    if (RectTransform* transform = ScriptingReceiver<RectTransform>(self))
        *value = transform->GetAnchorMax();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectTransform::INTERNAL_get_anchorMax", RectTransform_INTERNAL_get_anchorMax)

static void RectTransform_INTERNAL_set_anchorMax(ScriptingObject* self, const Vector2f* value)
{
    // Set apart from the minimum, so a script that moves both anchors makes two calls, and the
    // transform holds a mix of old and new between them.
    if (RectTransform* transform = ScriptingReceiver<RectTransform>(self))
        transform->SetAnchorMax(*value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectTransform::INTERNAL_set_anchorMax", RectTransform_INTERNAL_set_anchorMax)

static void RectTransform_INTERNAL_get_anchoredPosition(ScriptingObject* self, Vector2f* value)
{
    // Position of the pivot relative to the anchors, not to the parent's origin as the local
    // position is.
    if (RectTransform* transform = ScriptingReceiver<RectTransform>(self))
        *value = transform->GetAnchoredPosition();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectTransform::INTERNAL_get_anchoredPosition",
                             RectTransform_INTERNAL_get_anchoredPosition)

static void RectTransform_INTERNAL_set_anchoredPosition(ScriptingObject* self, const Vector2f* value)
{
    // Changing the anchors or the pivot changes what this value is measured from, so scripts
    // usually set those first.
    if (RectTransform* transform = ScriptingReceiver<RectTransform>(self))
        transform->SetAnchoredPosition(*value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectTransform::INTERNAL_set_anchoredPosition",
                             RectTransform_INTERNAL_set_anchoredPosition)

static void RectTransform_INTERNAL_get_sizeDelta(ScriptingObject* self, Vector2f* value)
{
    // A size relative to the anchors, not the full size. With a parent 200 wide and anchors at
    // 0.25 and 0.75 they lie 100 apart, so a delta of 20 makes a width of 120.
    if (RectTransform* transform = ScriptingReceiver<RectTransform>(self))
        *value = transform->GetSizeDelta();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectTransform::INTERNAL_get_sizeDelta", RectTransform_INTERNAL_get_sizeDelta)

static void RectTransform_INTERNAL_set_sizeDelta(ScriptingObject* self, const Vector2f* value)
{
    // Negative values are passed on too: they make the rectangle smaller than the distance between
    // its anchors.
    if (RectTransform* transform = ScriptingReceiver<RectTransform>(self))
        transform->SetSizeDelta(*value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectTransform::INTERNAL_set_sizeDelta", RectTransform_INTERNAL_set_sizeDelta)

static void RectTransform_INTERNAL_get_pivot(ScriptingObject* self, Vector2f* value)
{
    // The pivot is a fraction of the transform's own rectangle, where the anchors are fractions of
    // the parent's; (0.5, 0.5) is the centre.
    if (RectTransform* transform = ScriptingReceiver<RectTransform>(self))
        *value = transform->GetPivot();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectTransform::INTERNAL_get_pivot", RectTransform_INTERNAL_get_pivot)

static void RectTransform_INTERNAL_set_pivot(ScriptingObject* self, const Vector2f* value)
{
    // Passed on without a range check, so a pivot outside the rectangle, such as (-1, 0.5),
    // reaches the transform unchanged.
    if (RectTransform* transform = ScriptingReceiver<RectTransform>(self))
        transform->SetPivot(*value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectTransform::INTERNAL_set_pivot", RectTransform_INTERNAL_set_pivot)
