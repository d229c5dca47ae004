/*
 * Ties the shapes of a collider to a physics body and keeps them in step with the scene. A shape
 * class's Create asks GetBodyAndMatrix where its shapes go and passes them to CreateFixtures,
 * which makes the fixtures and remembers the matrix and body scale they were built with.
 * TransformChanged compares that memory with the present state and goes through RecreateCollider,
 * which destroys and creates again, only when they differ. Fixtures, contact records and the
 * body's mass change together, so fixtures should be removed through DestroyFixtures alone.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// Bits of the mask that TransformChanged receives.
const int kPositionBit = 1;
const int kRotationBit = 2;
const int kScaleBit = 8;
const int kParentBit = 32;

Matrix4x4f RotationMatrixAboutZ(float angle)
{
    Matrix4x4f matrix;
    matrix.SetTR(Vector3f(0.0f, 0.0f, 0.0f), RotationAboutZ(angle));
    return matrix;
}

// The local scale of the transform of the rigid body owning the body; the
// ground body has none.
Vector3f BodyScale(const b2Body* body)
{
    Rigidbody2D* owner = Box2DAdapter::GetBodyOwner(body);
    Vantu::GameObject* gameObject = owner != nullptr ? owner->GetGameObject() : nullptr;
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
}

bool IsUsableRigidbody(Rigidbody2D* body, Rigidbody2D* leaveOut)
{
    if (body == nullptr || body == leaveOut)
        return false;
    Vantu::GameObject* gameObject = body->GetGameObject();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

Rigidbody2D* GetOwnRigidbody(Vantu::GameObject& gameObject)
{
    // The look-up is for the exact class, which is what makes the static cast valid.
    return static_cast<Rigidbody2D*>(gameObject.GetComponentExactClassID(ClassID(Rigidbody2D)));
}
}  // namespace

Collider2D::Collider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_IsTrigger(false),
      m_UsedByEffector(false),
      m_Offset(0.0f, 0.0f),
      m_BodyScale(1.0f, 1.0f, 1.0f),
      m_Effector(nullptr)
{
    // The same value DestroyFixtures leaves behind: identity stands for having no fixtures.
    m_ShapeMatrix.SetIdentity();
}

Collider2D::~Collider2D() {}

bool Collider2D::IsGameObjectActive() const
{
    Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

void Collider2D::Reset()
{
    // m_Effector is not reset with the settings, as it mirrors a component of the game object and
    // is kept by the look-up and the message handlers.
    Super::Reset();
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Offset = Vector2f(0.0f, 0.0f);
    m_IsTrigger = false;
    m_UsedByEffector = false;
}

void Collider2D::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if (!IsGameObjectActive())
        return;
    // Bit 16 differs from the other cases in that contacts survive the rebuild, so a pair that
    // still touches goes on staying instead of entering again.
    if (mode == kAfterLoadDefault || (mode & 4) != 0 || (mode & 16) != 0)
        RecreateCollider((mode & 16) != 0, nullptr);
    SetEffectorFromGameObject();
}

void Collider2D::CleanupBeforeDestroy()
{
    // A fixture must never outlive the collider its user data names, even
    // when the component goes without being deactivated first.
    DestroyFixtures(false);
    Super::CleanupBeforeDestroy();
}

void Collider2D::Deactivate(int mode)
{
    Super::Deactivate(mode);
    DestroyFixtures(false);
    // Destroying the fixtures only marks the records dead. This erases them and cancels queued
    // messages, so none keeps naming the collider.
    GetCollisionListener2D().RemoveColliderContacts(*this);
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RemoveIgnoredPairs(*this);
}

void Collider2D::AddToManager()
{
    // Create appends to m_Fixtures, so running it over fixtures that loading already made would
    // double them.
    if (m_Fixtures.empty())
        Create(nullptr);
}

void Collider2D::RemoveFromManager()
{
    DestroyFixtures(false);
}

void Collider2D::CreateFixtures(const Matrix4x4f& shapeMatrix, const Box2DAdapter::ShapeDefinition* shapes,
                                int shapeCount, b2Body* body)
{
    if (!IsGameObjectActive() || !GetEnabled() || body == nullptr || shapes == nullptr)
        return;
    Box2DAdapter::FixtureSettings settings;
    settings.friction = PhysicsMaterial2D::kDefaultFriction;
    settings.restitution = PhysicsMaterial2D::kDefaultBounciness;
    PhysicsMaterial2D* material = m_Material;
    // The collider's own material comes first, then the default one of the settings; the constants
    // above hold only when both are null.
    if (material == nullptr)
    {
        Physics2DSettings* physicsSettings = GetPhysics2DSettingsPtr();
        if (physicsSettings != nullptr)
            material = physicsSettings->GetDefaultMaterial();
    }
    if (material != nullptr)
    {
        settings.friction = material->GetFriction();
        settings.restitution = material->GetBounciness();
    }
    settings.density = 1.0f;
    settings.sensor = m_IsTrigger;
    // The contact listener and filter find their way from a fixture back to its collider through
    // this.
    settings.owner = this;
    for (int i = 0; i < shapeCount; ++i)
    {
        // A shape that yields no fixture is skipped and the rest are still made, so the fixture
        // count may be lower than shapeCount.
        if (b2Fixture* fixture = Box2DAdapter::CreateFixture(body, shapes[i], settings))
            m_Fixtures.push_back(fixture);
    }
    // The baseline for TransformChanged. It has to describe what the fixtures were built with, or
    // later moves would be missed or cause needless rebuilds.
    m_ShapeMatrix = shapeMatrix;
    m_BodyScale = BodyScale(body);
    UpdateBodyMass(body);
}

b2Body* Collider2D::GetBodyAndMatrix(Rigidbody2D* leaveOut, Matrix4x4f& matrix) const
{
    // There are three outcomes, tried in order: the body on the same object, the nearest
    // ancestor's body, then the ground body. A rigid body without a b2Body is passed over here.
    Vantu::GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
    {
        matrix.SetIdentity();
        return GetStaticGroundBody();
    }
    const Matrix4x4f local = transform->GetLocalToWorldMatrix();

    Rigidbody2D* own = GetOwnRigidbody(*gameObject);
    if (IsUsableRigidbody(own, leaveOut) && own->GetBody() != nullptr)
    {
        // The body already carries the object's position and its turn about z, so both are taken
        // out and scale and shear remain. An object at (5, 0), turned by 90 degrees and scaled by
        // 2, gives a plain scale of 2, wherever it moves.
        Matrix4x4f withoutTranslation = local;
        withoutTranslation.Get(0, 3) = 0.0f;
        withoutTranslation.Get(1, 3) = 0.0f;
        withoutTranslation.Get(2, 3) = 0.0f;
        MultiplyMatrices4x4(RotationMatrixAboutZ(-RotationAngle2D(transform->GetRotation())), withoutTranslation,
                            matrix);
        return own->GetBody();
    }
    for (Transform* parent = transform->GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        Vantu::GameObject* parentObject = parent->GetGameObject();
        if (parentObject == nullptr)
            continue;
        Rigidbody2D* body = GetOwnRigidbody(*parentObject);
        if (!IsUsableRigidbody(body, leaveOut) || body->GetBody() == nullptr)
            continue;
        Vector3f position;
        Quaternionf rotation;
        parent->GetPositionAndRotation(position, rotation);
        Matrix4x4f bodyFrame;
        // The body's frame has position and rotation but no scale, so the ancestor's scale stays
        // in the matrix. With the body at (10, 0) under a scale of 3 and a child at local (1, 0),
        // the child is at (13, 0) in the world and (3, 0) in the body's space, still scaled by 3.
        bodyFrame.SetTRInverse(position, RotationAboutZ(RotationAngle2D(rotation)));
        MultiplyMatrices4x4(bodyFrame, local, matrix);
        return body->GetBody();
    }
    // With no rigid body to follow, the shapes are built straight from the world matrix, so any
    // move of the object changes it.
    matrix = local;
    return GetStaticGroundBody();
}

void Collider2D::RecreateCollider(bool keepContacts, Rigidbody2D* leaveOut)
{
    if (!IsGameObjectActive())
    {
        DestroyFixtures(false);
        return;
    }
    // Contacts are kept only if new fixtures follow. A disabled collider gets none, so its
    // contacts die here.
    DestroyFixtures(GetEnabled() && keepContacts);
    if (GetEnabled())
        Create(leaveOut);
}

void Collider2D::DestroyFixtures(bool keepContacts)
{
    if (!m_Fixtures.empty())
    {
        // Has to come before the fixtures go: ending a contact turns a live pair's record into an
        // exit or erases it, but leaves a recreated one as it is. BeginContact then resumes such a
        // record as staying, and if the pair does not touch again the next report sends an exit.
        GetCollisionListener2D().SetColliderContactsState(
            *this, keepContacts ? CollisionListener2D::kRecreated : CollisionListener2D::kDead);
        // Read while the first fixture still exists, because the mass update below needs the body
        // after all of them are gone.
        b2Body* body = Box2DAdapter::GetFixtureBody(m_Fixtures.front());
        // Newest first: the body's list holds them newest first, so each is
        // found at its head.
        for (auto it = m_Fixtures.rbegin(); it != m_Fixtures.rend(); ++it)
            Box2DAdapter::DestroyFixture(*it);
        m_Fixtures.clear();
        UpdateBodyMass(body);
    }
    m_ShapeMatrix.SetIdentity();
}

void Collider2D::UpdateBodyMass(b2Body* body)
{
    // The ground body has no owner, so nothing is updated for it.
    if (Rigidbody2D* owner = Box2DAdapter::GetBodyOwner(body))
        owner->UpdateMassData();
}

Rigidbody2D* Collider2D::GetAttachedRigidbody() const
{
    return m_Fixtures.empty() ? nullptr : Box2DAdapter::GetBodyOwner(Box2DAdapter::GetFixtureBody(m_Fixtures.front()));
}

b2Body* Collider2D::GetBody() const
{
    return m_Fixtures.empty() ? nullptr : Box2DAdapter::GetFixtureBody(m_Fixtures.front());
}

bool Collider2D::OverlapPoint(Vector2f worldPoint) const
{
    if (!IsGameObjectActive())
        return false;
    for (b2Fixture* fixture : m_Fixtures)
        if (Box2DAdapter::TestPoint(fixture, worldPoint))
            return true;
    return false;
}

void Collider2D::TransformChanged(int mask)
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (!IsAddedToManager() || (manager != nullptr && !manager->IsTransformMessageEnabled()))
        return;
    // A new parent can bring another body while the relative matrix stays equal, which the
    // comparison below would not notice since it never looks at the body itself.
    if ((mask & kParentBit) != 0 && GetAttachedRigidbody() != FindRigidbody2DInParents(GetGameObject(), nullptr))
    {
        RecreateCollider(true, nullptr);
        return;
    }
    Matrix4x4f matrix;
    b2Body* body = GetBodyAndMatrix(nullptr, matrix);
    const Vector3f scale = BodyScale(body);
    const Vector3f scaleChange = scale - m_BodyScale;
    // A squared length of 1e-10 is a change of 0.00001, the same tolerance as for the matrix
    // elements. A collider moving along with its body keeps its matrix and returns without a
    // rebuild. A NaN fails the comparison and counts as a change.
    bool fits = Dot(scaleChange, scaleChange) <= 1e-10f;
    for (int i = 0; i < 16 && fits; ++i)
        fits = std::fabs(matrix[i] - m_ShapeMatrix[i]) <= 0.00001f;
    if (fits)
        return;
    if ((mask & (kScaleBit | kPositionBit | kRotationBit)) != 0)
        RecreateCollider(true, nullptr);
}

void Collider2D::LayersChanged()
{
    // No layer is stored in the fixtures; the contact filter reads it from the game objects. A new
    // layer therefore needs the pairs filtered again, not new fixtures.
    for (b2Fixture* fixture : m_Fixtures)
        Box2DAdapter::Refilter(fixture);
}

void Collider2D::SetEffectorFromGameObject()
{
    Vantu::GameObject* gameObject = GetGameObject();
    // Finds an effector that was there before loading; the component messages registered in
    // InitializeClass track later changes.
    m_Effector = gameObject != nullptr
                     ? static_cast<Effector2D*>(gameObject->GetComponentDerivedFrom(ClassID(Effector2D)))
                     : nullptr;
}

template <class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
    // Pads after the two flags, so that the offset starts on an aligned position in the stored
    // data. The order of these calls is part of the format.
    transfer.Align();
    Vector2fField offset{m_Offset};
    transfer.Transfer(offset, "m_Offset");
}

void Collider2D::InitializeClass()
{
    // The handlers are registered for the base class, so each receiver is cast to Collider2D and
    // no shape class is named.
    RegisterMessageHandler(
        ClassID(Collider2D), kOnTransformChanged,
        [](Object* receiver, int, MessageData& data)
        { static_cast<Collider2D*>(receiver)->TransformChanged(data.GetData<int>()); },
        MessageIdentifier::kIntParameter);
    RegisterMessageHandler(
        ClassID(Collider2D), kOnLayersChanged,
        [](Object* receiver, int, MessageData&) { static_cast<Collider2D*>(receiver)->LayersChanged(); },
        MessageIdentifier::kNoParameter);
    RegisterMessageHandler(
        ClassID(Collider2D), kOnDidAddComponent,
        [](Object* receiver, int, MessageData& data)
        {
            Object* added = data.GetData<Object*>();
            // The message comes for any component, hence the class test. A newly added effector
            // replaces the one held before.
            if (added != nullptr && added->IsDerivedFromClassID(ClassID(Effector2D)))
                static_cast<Collider2D*>(receiver)->m_Effector = static_cast<Effector2D*>(added);
        },
        ClassID(Component));
    RegisterMessageHandler(
        ClassID(Collider2D), kOnDidRemoveComponent,
        [](Object* receiver, int, MessageData& data)
        {
            Collider2D& collider = *static_cast<Collider2D*>(receiver);
            Object* removed = data.GetData<Object*>();
            if (collider.m_Effector != nullptr && removed != nullptr &&
                removed->IsDerivedFromClassID(ClassID(Effector2D)))
                collider.m_Effector = nullptr;
        },
        ClassID(Component));
}

Rigidbody2D* FindRigidbody2DInParents(Vantu::GameObject* gameObject, Rigidbody2D* leaveOut)
{
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    for (; transform != nullptr; transform = transform->GetParent())
    {
        Vantu::GameObject* owner = transform->GetGameObject();
        if (owner == nullptr)
            continue;
        Rigidbody2D* body = GetOwnRigidbody(*owner);
        // The walk starts at the object itself and goes up, so with rigid bodies on both parent
        // and grandparent the parent's is returned.
        if (IsUsableRigidbody(body, leaveOut))
            return body;
    }
    return nullptr;
}

VANTU_INSTANTIATE_TRANSFER(Collider2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Collider2D)

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Collider2D, "Collider2D")
