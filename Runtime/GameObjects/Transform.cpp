/*
 * A transform stores its pose relative to its father, and world-space results come from combining
 * poses up the m_Father links. The local-to-world matrix and its scale kind are cached on first
 * request, while most other queries walk the fathers each time. Ordinary setters store the pose
 * and then call SendTransformChanged, on which cached matrices depend; the variants without
 * notification leave that to their caller. Each change of the local scale must be followed by
 * UpdateScaleKind, because the matrix code skips scaling when the kind says there is none.
 * Serialization writes the links directly, so loading and repair must break father cycles and make
 * father and child lists agree again.
 */
#include "Runtime/GameObjects/Transform.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/TransformHierarchyWalk.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"

namespace
{
// This is an absolute difference between axes, not a ratio, so it is relatively stricter for large
// scales and looser for small ones.
const float kScaleKindTolerance = 1e-4f;
const float kReciprocalScaleEpsilon = 1e-5f;
const float kDegreesToRadians = 0.017453294f;

// This holds for unit quaternions only. With q = (0, 0.6, 0, 0.8) and v = (1, 0, 0), t is (0, 0,
// -1.2) and the result is (1, 0, 0) + (0, 0, -0.96) + (-0.72, 0, 0) = (0.28, 0, -0.96).
inline Vector3f RotateVectorByQuaternion(const Quaternionf& q, const Vector3f& v)
{
    // v + 2w (u x v) + 2 u x (u x v), u being the vector part.
    Vector3f u(q.x, q.y, q.z);
    Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

inline Quaternionf NormalizeSafe(const Quaternionf& q)
{
    float length = Magnitude(q);
    // The negated test also catches a NaN length, which a plain "less than" would let through to
    // the division.
    if (!(length >= 1e-5f))
        return Quaternionf::Identity();
    return q / length;
}

// A scale of 1e-5 or less in size has no usable inverse and maps to 0, so flattened axes yield
// zero coordinates instead of infinite or huge ones.
inline float ReciprocalScale(float scale)
{
    return std::fabs(scale) > kReciprocalScaleEpsilon ? 1.0f / scale : 0.0f;
}

inline Vector3f ReciprocalScale(const Vector3f& scale)
{
    return Vector3f(ReciprocalScale(scale.x), ReciprocalScale(scale.y), ReciprocalScale(scale.z));
}

// The scale is ignored when the kind says there is none, so the kind must match the scale passed
// with it. An axis of 1.00005, for example, leaves no trace in the matrix.
inline void LocalMatrix(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale, int kind,
                        Matrix4x4f& matrix)
{
    if (kind != kNoScaleTransform)
        matrix.SetTRS(position, rotation, scale);
    else
        matrix.SetTR(position, rotation);
}

// Scaling the columns puts the scale on the right of the rotation, so a vector is scaled along the
// local axes first and rotated afterwards.
inline Matrix3x3f RotationAndScale(const Quaternionf& rotation, const Vector3f& scale)
{
    Matrix3x3f matrix;
    QuaternionToMatrix3x3(rotation, matrix);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            matrix.Get(row, column) *= scale[column];
    return matrix;
}

// The inverse of one transform's local pose: inverse translation-rotation,
// premultiplied by the reciprocal scales when the transform is scaled.
inline void InverseLocalMatrix(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale, int kind,
                               Matrix4x4f& matrix)
{
    matrix.SetTRInverse(position, rotation);
    if (kind == kNoScaleTransform)
        return;
    Vector3f reciprocal = ReciprocalScale(scale);
    // All four columns are scaled, because the undone scale applies after the undone translation
    // and so affects the last column too. A flattened axis gives a row of zeros, in which case the
    // matrix is not a true inverse.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            matrix.Get(row, column) *= reciprocal[row];
}

inline bool IsFiniteBits(float value)
{
    return std::isfinite(value);
}
}  // namespace

// The scale is zero until Reset, a setter or a read supplies one, and the kind starts at 0 without
// being derived from it. All three changes begin as pending.
Transform::Transform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_LocalRotation(Quaternionf::Identity()),
      m_LocalPosition(0.0f, 0.0f, 0.0f),
      m_LocalScale(0.0f, 0.0f, 0.0f),
      m_LocalScaleKind(0),
      m_CachedScaleKind(0),
      m_ChangeInterest(0),
      m_PendingChanges(kPositionChanged | kRotationChanged | kScaleChanged),
      m_HasCachedWorldMatrix(false),
      m_Children(label),
      m_Father(nullptr)
{
    m_CachedWorldMatrix.SetIdentity();
    TransformHierarchy::CountLiveTransform(1);
}

Transform::~Transform()
{
    // A transform made later at the same address is another one.
    ChangeTransformPaths();
    // This balances the constructor's count.
    TransformHierarchy::CountLiveTransform(-1);
}

// The fields are written directly and not through the setters, so the kind and the cached flag are
// brought up to date by hand. The change is reported only when there is a game object.
void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::Identity();
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    UpdateScaleKind();
    m_HasCachedWorldMatrix = false;
    if (GetGameObject() != nullptr)
        SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

void Transform::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Parent links read from a file may form a cycle; every walk up the
    // hierarchy relies on there being none.
    BreakParentCycle();
    // Cycles are broken in every mode, but only the default mode goes on to refresh the derived
    // state and report a change.
    if (mode != kAfterLoadDefault)
        return;
    // The matrices are dropped and the kind derived before the change is reported, so anything
    // that reacts by asking for the world pose gets the loaded one.
    InvalidateWorldMatrices();
    UpdateScaleKind();
    SendTransformChanged(kChangedByTransformSystem | kPositionChanged | kRotationChanged | kScaleChanged);
}

// Neighbouring axes are compared, so x and z may differ by up to twice the tolerance and still
// count as equal. Equal negative axes are three mirrorings, an odd number, and are classed as
// non-uniform with the odd bit. Otherwise the sign of the product decides: (-1, -1, 1) gives +1
// and no odd bit, (-1, 1, 1) gives -1 and sets it. A zero axis makes the product zero and never
// counts as odd.
void Transform::UpdateScaleKind()
{
    float x = m_LocalScale.x, y = m_LocalScale.y, z = m_LocalScale.z;
    if (std::fabs(x - y) <= kScaleKindTolerance && std::fabs(y - z) <= kScaleKindTolerance)
    {
        if (std::fabs(x - 1.0f) <= kScaleKindTolerance)
            m_LocalScaleKind = kNoScaleTransform;
        else if (x < 0.0f)
            m_LocalScaleKind = kNonUniformScaleTransform | kOddNegativeScaleTransform;
        else
            m_LocalScaleKind = kUniformScaleTransform;
    }
    else
        m_LocalScaleKind =
            x * y * z < 0.0f ? kNonUniformScaleTransform | kOddNegativeScaleTransform : kNonUniformScaleTransform;
}

// ---- local pose ----

void Transform::SetLocalPosition(const Vector3f& position)
{
    // An unchanged value returns before the notification, so repeated sets cost no message and
    // leave the cached matrices in use.
    if (position == m_LocalPosition)
        return;
    m_LocalPosition = position;
    SendTransformChanged(kPositionChanged);
}

// The rotation is stored as given. The walks use the conjugate as the inverse, which is right only
// for unit length, so callers without a unit quaternion need the safe variant.
void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (rotation == m_LocalRotation)
        return;
    m_LocalRotation = rotation;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalRotationSafe(const Quaternionf& rotation)
{
    SetLocalRotation(NormalizeSafe(rotation));
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    SetLocalRotationSafe(EulerToQuaternion(degrees * kDegreesToRadians));
}

// A new scale is reported as a change of position and rotation too, so a listener to any one of
// the three is told.
void Transform::SetLocalScale(const Vector3f& scale)
{
    if (scale == m_LocalScale)
        return;
    m_LocalScale = scale;
    UpdateScaleKind();
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    // Normalizing before the comparison lets a scaled form of the stored rotation count as
    // unchanged: (0, 1.2, 0, 1.6) has length 2 and becomes (0, 0.6, 0, 0.8).
    Quaternionf normalized = NormalizeSafe(rotation);
    if (normalized == m_LocalRotation && position == m_LocalPosition && scale == m_LocalScale)
        return;
    m_LocalRotation = normalized;
    m_LocalPosition = position;
    // The comparison has to come before the scale is overwritten, as it decides whether a scale
    // change is reported.
    if (scale == m_LocalScale)
    {
        // The kind can be out of step even with an equal scale: a newly constructed transform
        // holds scale 0 with kind 0, while this call classes it as uniform.
        UpdateScaleKind();
        SendTransformChanged(kPositionChanged | kRotationChanged);
        return;
    }
    m_LocalScale = scale;
    UpdateScaleKind();
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

// Only the fields are copied. No change is sent and no cached matrix is dropped, so the caller
// must see to both. The kind comes along because it belongs to the scale.
void Transform::CopyLocalTRS(const Transform& other)
{
    m_LocalRotation = other.m_LocalRotation;
    m_LocalPosition = other.m_LocalPosition;
    m_LocalScale = other.m_LocalScale;
    m_LocalScaleKind = other.m_LocalScaleKind;
}

// ---- world pose ----

Vector3f Transform::GetPosition() const
{
    // A root's position is its local one, returned straight from the object:
    // the sum below comes back through a stack copy whose halves the return
    // register cannot take without a stall.
    if (m_Father == nullptr)
        return m_LocalPosition;
    // Each step scales, rotates and then translates. Under a father at (1, 2, 3) with rotation (0,
    // 0.6, 0, 0.8) and scale 2, a local (1, 0, 0) becomes (2, 0, 0), then (0.56, 0, -1.92), then
    // (1.56, 2, 1.08).
    Vector3f position = m_LocalPosition;
    // As in the other walks, the budget can end the loop before the root is reached. The result
    // then covers only the ancestors passed so far.
    TransformHierarchy::AncestorBudget budget(*this);
    for (const Transform* ancestor = m_Father; ancestor != nullptr && budget.Step(); ancestor = ancestor->m_Father)
        position = RotateVectorByQuaternion(ancestor->m_LocalRotation, Scale(position, ancestor->m_LocalScale)) +
                   ancestor->m_LocalPosition;
    return position;
}

// Scales play no part here, so a mirrored ancestor leaves no mark on the quaternion. A caller that
// needs to know about mirroring must ask for the scale kind as well.
Quaternionf Transform::GetRotation() const
{
    Quaternionf rotation = m_LocalRotation;
    TransformHierarchy::AncestorBudget budget(*this);
    for (const Transform* ancestor = m_Father; ancestor != nullptr && budget.Step(); ancestor = ancestor->m_Father)
        rotation = ancestor->m_LocalRotation * rotation;
    return rotation;
}

// One step up the fathers: a pose in the ancestor's space taken into the
// space of the ancestor's father.
static inline void ApplyAncestorPose(const Transform& ancestor, Vector3f& worldPosition, Quaternionf& worldRotation)
{
    const Quaternionf rotation = ancestor.GetLocalRotation();
    worldPosition = RotateVectorByQuaternion(rotation, Scale(worldPosition, ancestor.GetLocalScale())) +
                    ancestor.GetLocalPosition();
    worldRotation = rotation * worldRotation;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    // Summed in locals and stored once: the caller's pose may lie in any
    // object, so a sum kept in it would be stored and loaded again at every
    // ancestor. The walk below takes the same steps and gathers the scale
    // kinds too.
    Vector3f worldPosition = m_LocalPosition;
    Quaternionf worldRotation = m_LocalRotation;
    TransformHierarchy::AncestorBudget budget(*this);
    for (const Transform* ancestor = m_Father; ancestor != nullptr && budget.Step(); ancestor = ancestor->m_Father)
    {
        ApplyAncestorPose(*ancestor, worldPosition, worldRotation);
    }
    position = worldPosition;
    rotation = worldRotation;
}

int Transform::GetPositionRotationAndKind(Vector3f& position, Quaternionf& rotation) const
{
    Vector3f worldPosition = m_LocalPosition;
    Quaternionf worldRotation = m_LocalRotation;
    int kinds = m_LocalScaleKind;
    // The kinds are joined by OR, which cannot tell one mirroring from two, so the odd bit is
    // tracked separately by XOR. For a father and child both scaled (-1, 1, 1), the kinds stay 6
    // while the parity goes 4 ^ 4 = 0, and the combined kind is 2.
    int parity = m_LocalScaleKind & kOddNegativeScaleTransform;
    TransformHierarchy::AncestorBudget budget(*this);
    for (const Transform* ancestor = m_Father; ancestor != nullptr && budget.Step(); ancestor = ancestor->m_Father)
    {
        ApplyAncestorPose(*ancestor, worldPosition, worldRotation);
        kinds |= ancestor->m_LocalScaleKind;
        parity ^= ancestor->m_LocalScaleKind & kOddNegativeScaleTransform;
    }
    position = worldPosition;
    rotation = worldRotation;
    return CombineScaleKinds(kinds, parity);
}

// Below a father with a flattened axis the position along that axis cannot be reached: the inverse
// returns 0 for it.
void Transform::SetPosition(const Vector3f& position)
{
    SetLocalPosition(m_Father != nullptr ? m_Father->InverseTransformPoint(position) : position);
}

// World rotation is the father's times the local one, so multiplying by the father's conjugate
// from the left leaves the local part.
void Transform::SetRotation(const Quaternionf& rotation)
{
    SetLocalRotation(m_Father != nullptr ? Conjugate(m_Father->GetRotation()) * rotation : rotation);
}

void Transform::SetRotationSafe(const Quaternionf& rotation)
{
    // Normalizing the finished product also removes error gathered along the fathers. A zero input
    // stays zero through the product and becomes the local identity.
    SetLocalRotation(NormalizeSafe(m_Father != nullptr ? Conjugate(m_Father->GetRotation()) * rotation : rotation));
}

// Both parts are stored before the single notification, so no one sees the new position with the
// old rotation. It is sent even when nothing differs.
void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationWithoutNotification(position, rotation);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

// Neither a notification nor a cache reset happens here. Until the caller does one of them, a
// cached local-to-world matrix still shows the old pose.
void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    if (m_Father != nullptr)
    {
        m_LocalPosition = m_Father->InverseTransformPoint(position);
        m_LocalRotation = NormalizeSafe(Conjugate(m_Father->GetRotation()) * rotation);
    }
    else
    {
        m_LocalPosition = position;
        m_LocalRotation = NormalizeSafe(rotation);
    }
}

void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    m_LocalPosition = m_Father != nullptr ? m_Father->InverseTransformPoint(position) : position;
}

// Unlike the combined variant above, this does not normalize the product, so the rotation passed
// in should have unit length. The caller owes the notification here too.
void Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    m_LocalRotation = m_Father != nullptr ? Conjugate(m_Father->GetRotation()) * rotation : rotation;
}

// Moving a transform shifts all its points by the same offset, so the gap between the target and
// the point's current place is added to the position. With the transform at the origin, local
// point (1, 0, 0) and target (10, 0, 0), the gap of 9 gives position (9, 0, 0).
Vector3f Transform::ComputePositionForLocalPoint(const Vector3f& worldPoint, const Vector3f& localPoint) const
{
    return worldPoint - TransformPoint(localPoint) + GetPosition();
}

// Only the position changes; the rotation and scale decide where the local point lies and stay as
// they are.
void Transform::MoveLocalPointTo(const Vector3f& worldPoint, const Vector3f& localPoint)
{
    SetPosition(ComputePositionForLocalPoint(worldPoint, localPoint));
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    // father's result * own rotation * own scale, built from the bottom up.
    Matrix3x3f result = RotationAndScale(m_LocalRotation, m_LocalScale);
    TransformHierarchy::AncestorBudget budget(*this);
    for (const Transform* ancestor = m_Father; ancestor != nullptr && budget.Step(); ancestor = ancestor->m_Father)
    {
        Matrix3x3f above = RotationAndScale(ancestor->m_LocalRotation, ancestor->m_LocalScale);
        // The ancestor stays on the left. If it is scaled unevenly and a transform below is
        // rotated, the product contains shear, which no rotation and axis scale can express.
        result = above.MultiplyInPlace(result);
    }
    return result;
}

// Taking the world rotation out from the left leaves the scale, as R^-1 * (R * S) = S. With shear
// in the chain the result also has entries off the diagonal.
Matrix3x3f Transform::GetWorldScale() const
{
    Matrix3x3f inverseRotation;
    QuaternionToMatrix3x3(Conjugate(GetRotation()), inverseRotation);
    return inverseRotation.MultiplyInPlace(GetWorldRotationAndScale());
}

// Only the diagonal is kept, so shear is lost. The values are exact, up to rounding, when every
// ancestor is unscaled or uniformly scaled.
Vector3f Transform::GetWorldScaleLossy() const
{
    Matrix3x3f scale = GetWorldScale();
    return Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
}

// ---- points and directions ----

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    // The same steps as in GetPosition, but starting from a point in this transform's own space,
    // so the point (0, 0, 0) gives the position itself.
    Vector3f result = RotateVectorByQuaternion(m_LocalRotation, Scale(point, m_LocalScale)) + m_LocalPosition;
    TransformHierarchy::AncestorBudget budget(*this);
    for (const Transform* ancestor = m_Father; ancestor != nullptr && budget.Step(); ancestor = ancestor->m_Father)
        result = RotateVectorByQuaternion(ancestor->m_LocalRotation, Scale(result, ancestor->m_LocalScale)) +
                 ancestor->m_LocalPosition;
    return result;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    // The root's inverse applies first, this transform's last.
    TransformHierarchy::AncestorChain chain(*this);
    Vector3f result = point;
    // The test runs before the decrement, so index 0, this transform, is still visited and the
    // unsigned index never wraps inside the body.
    for (size_t i = chain.Size(); i-- > 0;)
    {
        const Transform& t = chain[i];
        // The forward order is undone backwards: translation, then rotation, then scale. Dividing
        // by the scale before rotating back would stretch the wrong axes.
        result = RotateVectorByQuaternion(Conjugate(t.m_LocalRotation), result - t.m_LocalPosition);
        if (t.m_LocalScaleKind != kNoScaleTransform)
            result = Scale(result, ReciprocalScale(t.m_LocalScale));
    }
    return result;
}

// Directions ignore position and scale, so the length is kept.
Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuaternion(GetRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuaternion(Conjugate(GetRotation()), direction);
}

// ---- matrices ----

int Transform::GetLocalToWorldMatrixAndKind(Matrix4x4f& matrix) const
{
    // Although const, this query fills caches: after a miss it writes the matrix and kind of up to
    // 31 chained transforms and of one ancestor above them.
    if (m_HasCachedWorldMatrix)
    {
        matrix = m_CachedWorldMatrix;
        return m_CachedScaleKind;
    }

    // This transform and its uncached ancestors, at most 31 of them.
    enum
    {
        kMaxChain = 31
    };
    const Transform* chain[kMaxChain];
    int count = 0;
    const Transform* walk = this;
    for (;;)
    {
        chain[count++] = walk;
        const Transform* father = walk->m_Father;
        // The chain ends at the root, below a cached father, or when the array is full. Only the
        // last case leaves an uncached transform above it.
        if (father == nullptr || father->m_HasCachedWorldMatrix || count == kMaxChain)
            break;
        walk = father;
    }
    const Transform* above = chain[count - 1]->m_Father;
    // For a cold chain of 40 the array holds levels 39 down to 9, so level 8 is computed here on
    // its own.
    if (above != nullptr && !above->m_HasCachedWorldMatrix)
        above->ComputeAncestorMatrix();

    int kinds = 0;
    int parity = 0;
    // A cached kind already sums up everything above it, so its bits and its odd bit are enough to
    // start from.
    if (above != nullptr)
    {
        kinds = above->m_CachedScaleKind;
        parity = above->m_CachedScaleKind & kOddNegativeScaleTransform;
    }
    // Going from the topmost entry down means that each father's cached matrix is ready before its
    // child multiplies by it.
    for (int i = count - 1; i >= 0; --i)
    {
        const Transform& t = *chain[i];
        Matrix4x4f local;
        LocalMatrix(t.m_LocalPosition, t.m_LocalRotation, t.m_LocalScale, t.m_LocalScaleKind, local);
        // The father is the chain's next entry or the cached one above it.
        if (t.m_Father != nullptr)
            MultiplyAffineMatrices(t.m_Father->m_CachedWorldMatrix, local, t.m_CachedWorldMatrix);
        else
            t.m_CachedWorldMatrix = local;
        kinds |= t.m_LocalScaleKind;
        parity ^= t.m_LocalScaleKind & kOddNegativeScaleTransform;
        t.m_CachedScaleKind = (uint8_t)CombineScaleKinds(kinds, parity);
        // The flag is raised after the matrix and kind are stored, since it vouches for both.
        t.m_HasCachedWorldMatrix = true;
    }
    matrix = m_CachedWorldMatrix;
    return m_CachedScaleKind;
}

// Only this transform's matrix is stored; the ancestors passed on the way stay uncached. A cached
// transform can therefore sit below uncached ones, and code that drops matrices down the hierarchy
// must not stop at an uncached transform.
void Transform::ComputeAncestorMatrix() const
{
    Matrix4x4f result;
    LocalMatrix(m_LocalPosition, m_LocalRotation, m_LocalScale, m_LocalScaleKind, result);
    int kinds = m_LocalScaleKind;
    int parity = m_LocalScaleKind & kOddNegativeScaleTransform;
    TransformHierarchy::AncestorBudget budget(*this);
    for (const Transform* ancestor = m_Father; ancestor != nullptr && budget.Step(); ancestor = ancestor->m_Father)
    {
        if (ancestor->m_HasCachedWorldMatrix)
        {
            // The cached matrix covers this ancestor and all those above it, so one product
            // finishes the walk. The output is also an input, so the multiplication has to allow
            // that.
            MultiplyAffineMatrices(ancestor->m_CachedWorldMatrix, result, result);
            kinds |= ancestor->m_CachedScaleKind;
            parity ^= ancestor->m_CachedScaleKind & kOddNegativeScaleTransform;
            break;
        }
        Matrix4x4f local;
        LocalMatrix(ancestor->m_LocalPosition, ancestor->m_LocalRotation, ancestor->m_LocalScale,
                    ancestor->m_LocalScaleKind, local);
        MultiplyAffineMatrices(local, result, result);
        kinds |= ancestor->m_LocalScaleKind;
        parity ^= ancestor->m_LocalScaleKind & kOddNegativeScaleTransform;
    }
    // The result is built in a local and copied at the end, with the flag last, as in the query
    // above.
    m_CachedWorldMatrix = result;
    m_CachedScaleKind = (uint8_t)CombineScaleKinds(kinds, parity);
    m_HasCachedWorldMatrix = true;
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f matrix;
    GetLocalToWorldMatrixAndKind(matrix);
    return matrix;
}

// This is rebuilt on every call at a cost that grows with depth. Each local inverse uses zero for
// a flattened axis, so the result is then finite but no true inverse.
Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    // Own inverse * father's world-to-local, and so on up to the root.
    Matrix4x4f result;
    InverseLocalMatrix(m_LocalPosition, m_LocalRotation, m_LocalScale, m_LocalScaleKind, result);
    TransformHierarchy::AncestorBudget budget(*this);
    for (const Transform* ancestor = m_Father; ancestor != nullptr && budget.Step(); ancestor = ancestor->m_Father)
    {
        Matrix4x4f inverse;
        InverseLocalMatrix(ancestor->m_LocalPosition, ancestor->m_LocalRotation, ancestor->m_LocalScale,
                           ancestor->m_LocalScaleKind, inverse);
        MultiplyAffineMatrices(result, inverse, result);
    }
    return result;
}

// Without scale this is not the local-to-world matrix, but it can be inverted exactly by
// SetTRInverse, on which the method below and the scale matrix rely.
Matrix4x4f Transform::GetWorldRigidMatrix() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    return matrix;
}

Matrix4x4f Transform::GetInverseWorldRigidMatrix() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTRInverse(position, rotation);
    return matrix;
}

int Transform::GetWorldScaleMatrix(Matrix4x4f& matrix) const
{
    Matrix4x4f localToWorld;
    int kind = GetLocalToWorldMatrixAndKind(localToWorld);
    // With no scale on the chain the identity is written outright, which avoids the rounding left
    // by multiplying a matrix with its inverse.
    if ((kind & (kUniformScaleTransform | kNonUniformScaleTransform)) == 0)
    {
        matrix.SetIdentity();
        return kind;
    }
    MultiplyAffineMatrices(GetInverseWorldRigidMatrix(), localToWorld, matrix);
    // Both factors carry the same world position, so the translation cancels but for rounding.
    // Writing zeros makes it exact.
    matrix[12] = 0.0f;
    matrix[13] = 0.0f;
    matrix[14] = 0.0f;
    return kind;
}

// ---- hierarchy queries ----

bool Transform::IsChildOf(const Transform& other) const
{
    // A transform counts as a child of itself.
    if (this == &other)
        return true;
    TransformHierarchy::AncestorBudget budget(*this);
    for (const Transform* ancestor = m_Father; ancestor != nullptr && budget.Step(); ancestor = ancestor->m_Father)
    {
        if (ancestor == &other)
            return true;
    }
    return false;
}

// A transform without a father is its own root.
Transform& Transform::GetRoot()
{
    Transform* root = this;
    TransformHierarchy::AncestorBudget budget(*this);
    while (root->m_Father != nullptr && budget.Step())
        root = root->m_Father;
    return *root;
}

// This counts the fathers passed, so a root has depth 0.
int Transform::GetDepth() const
{
    int depth = 0;
    TransformHierarchy::AncestorBudget budget(*this);
    for (const Transform* ancestor = m_Father; ancestor != nullptr && budget.Step(); ancestor = ancestor->m_Father)
        ++depth;
    return depth;
}

// ---- serialization ----

template <class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    QuaternionfField rotation{m_LocalRotation};
    Vector3fField position{m_LocalPosition};
    Vector3fField scale{m_LocalScale};
    // The order and names of these calls are the stored layout: rotation, position, scale,
    // children, father. Moving one changes the bytes and the type tree.
    transfer.Transfer(rotation, "m_LocalRotation", 0x800);
    transfer.Transfer(position, "m_LocalPosition", 0x800);
    transfer.Transfer(scale, "m_LocalScale", 0x800);
    // The kind is not stored, so after a read it has to be derived from the new scale.
    if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
        UpdateScaleKind();
    // Instantiation rebuilds the links itself.
    if ((transfer.GetOptions() & TransferOption::CloneLinks) == 0)
    {
        TransferObjectPointerArray(transfer, m_Children, "m_Children", 0x10041);
        TransferObjectPointer(transfer, m_Father, "m_Father", 0x10001);
        if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
        {
            // The read sets m_Father without going through SetParent. The new link must be noted
            // here, or BreakParentCycle could trust an earlier finding that the chain ends.
            ChangeTransformPaths();
            NoteFatherLinked();
        }
    }
}

VANTU_INSTANTIATE_TRANSFER(Transform)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Transform)

// ---- repair after loading ----

void Transform::CheckConsistency()
{
    Super::CheckConsistency();

    // All ten floats of the pose are checked one by one, so a single bad value does not cost the
    // others.
    float* values[10] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                         &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x,
                         &m_LocalScale.y,    &m_LocalScale.z};
    for (float* value : values)
    {
        if (!IsFiniteBits(*value))
            *value = 0.0f;
    }
    // Zeroing comes first so that good components survive: (NaN, 0, 0, 2) becomes (0, 0, 0, 2) and
    // then (0, 0, 0, 1). If all four are zero, the identity results.
    m_LocalRotation = NormalizeSafe(m_LocalRotation);
    UpdateScaleKind();

    ChangeTransformPaths();
    BreakParentCycle();
    // Breaking a cycle may have cleared the father, so it is tested only now. A father that does
    // not list this transform gets it appended at the end.
    if (m_Father != nullptr && m_Father->FindChildEntry(this) == -1)
        m_Father->m_Children.push_back(this);

    // The index advances only past entries that stay, because an erase moves the next entry into
    // the current place.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ErrorStringObject("CheckConsistency: Transform child can't be loaded", GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        // The child's own father link wins. Only the entry here goes, and the child is left
        // untouched.
        if (child->m_Father != this)
        {
            ErrorStringObject("CheckConsistency: Transform child has another parent", child->GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        bool removed = false;
        // The first entry is kept, which preserves the child's place among its siblings. Later
        // copies are erased, with one message for each child however many there were.
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
            else
                ++j;
        }
        if (removed)
            ErrorStringObject(
                "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous "
                "links from parent",
                child->GetInstanceID());
        ++i;
    }
}

void Transform::BreakParentCycle()
{
    // The walk up stops at the root, at a chain already found to end since
    // the last father was linked, or at a transform this walk passed before:
    // the first transform of a cycle met on the way up from here.
    const uint64_t generation = AtomicLoad<kAtomicAcquire>(&TransformHierarchy::g_FatherLinkGeneration);
    // Each walk marks transforms with a number of its own, so marks from earlier walks need no
    // clearing.
    const uint64_t walk = AtomicAdd(&TransformHierarchy::g_CycleWalk, 1);
    Transform* entry = nullptr;
    for (Transform* t = this; t != nullptr && t->m_AcyclicGeneration != generation; t = t->m_Father)
    {
        // Suppose A's father is B, B's is C and C's is B again. Starting from A, the walk marks A,
        // B and C and then meets B, so B is cut from C and becomes the root while A keeps its
        // father.
        if (t->m_CycleWalk == walk)
        {
            entry = t;
            break;
        }
        t->m_CycleWalk = walk;
    }
    if (entry != nullptr)
    {
        ErrorStringObject("Transform parent links form a cycle. The transform was detached from its parent.",
                          entry->GetInstanceID());
        // The father's list is fixed while the link still leads to it; clearing the link first
        // would lose the father.
        entry->m_Father->RemoveChild(entry);
        entry->m_Father = nullptr;
        entry->m_HasCachedWorldMatrix = false;
    }
    // The chain from here now ends (a cut link keeps that true): the checks
    // of the transforms below stop where it starts.
    for (Transform* t = this; t != nullptr && t->m_AcyclicGeneration != generation; t = t->m_Father)
        t->m_AcyclicGeneration = generation;
}

// This hands over the transform's place in the hierarchy: afterwards it has no father and no
// children. The target takes the father only if it has none of its own, and takes the pose only on
// request.
void Transform::MergeTransformInto(Transform& target, bool withPose)
{
    ChangeTransformPaths();
    target.m_ChangeInterest = m_ChangeInterest;
    if (Transform* father = m_Father)
    {
        m_Father = nullptr;
        if (target.m_Father == nullptr)
        {
            // Replacing the entry where it stands keeps the target at the same place among its
            // siblings.
            int index = father->FindChildEntry(this);
            if (index != -1)
                father->m_Children[(size_t)index] = &target;
            else
                father->m_Children.push_back(&target);
            target.m_Father = father;
            NoteFatherLinked();
        }
        else
            father->RemoveChild(this);
    }
    for (Transform* child : m_Children)
    {
        // Skipping the target keeps it from becoming its own father, and skipping children it
        // already lists avoids double entries.
        if (child == nullptr || child == &target || target.FindChildEntry(child) != -1)
            continue;
        child->m_Father = &target;
        NoteFatherLinked();
        target.m_Children.push_back(child);
    }
    // The list is emptied without touching the children, whose father links already point to the
    // target.
    m_Children.clear();

    if (withPose)
    {
        target.m_LocalPosition = m_LocalPosition;
        target.SetAnchoredPosition(Vector2f(m_LocalPosition.x, m_LocalPosition.y));
        target.m_LocalRotation = m_LocalRotation;
        target.m_LocalScale = m_LocalScale;
        // The pose fields are written without a notification, so the changes are recorded as
        // pending instead.
        target.m_PendingChanges |= kPositionChanged | kRotationChanged | kScaleChanged;
        target.UpdateScaleKind();
    }
    // The children's cached matrices were made under the merged transform.
    target.InvalidateWorldMatrices();
}

// ---- change interest ----

uint32_t Transform::GetSupportedMessages()
{
    // Interest depends on the game object: the bit is set only if that will handle the message,
    // and without a game object it is 0.
    Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->WillHandleMessage(kOnTransformChanged) ? kSupportsTransformChanged : 0;
}

void Transform::SupportedMessagesDidChange(uint32_t mask)
{
    // Masking comes before the narrowing cast, so just the one bit is kept and other messages in
    // the mask have no effect.
    m_ChangeInterest = (uint8_t)(mask & kSupportsTransformChanged);
}

VANTU_IMPLEMENT_OBJECT_CLASS(Transform, "Transform")

VANTU_CORE_CLASS_REGISTRATION(Transform)
{
    RegisterClassCallbacks(ClassID(Transform), &Transform::RegisterClassRecord, nullptr, nullptr, nullptr);
}
