/*
 * Builds native collision records by hand, converts them with ConvertCollisionToScript and
 * compares the managed result with what each side should see. The fixture supplies three real
 * components, because shapes come back both as wrappers and as instance IDs. Read copies the
 * managed fields out of raw object memory into a plain SeenCollision, so the tests never handle
 * managed types themselves. The record's flipped field selects the side whose view is produced.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingCollision.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Startup/PhysicsCollision.h"

namespace
{
struct Vector
{
    float x, y, z;
    // Exact float equality is enough: the test values are small whole numbers, and a zero negated
    // to -0 still equals 0.
    bool operator==(const Vector& o) const { return x == o.x && y == o.y && z == o.z; }
};

// Byte image of one element of the managed contact array: 12 + 12 + 4 + 4 = 32 bytes without
// padding. Read uses this size as the element stride, so order and sizes have to follow the
// managed struct.
struct Contact
{
    Vector point, normal;
    int32_t thisID, otherID;
};

// The four fields of a managed Collision, read back by name.
struct SeenCollision
{
    Vector relativeVelocity;
    Object* rigidbody;
    Object* collider;
    // Kept apart from contacts, because a null array and an empty one both leave the vector empty.
    bool contactsNull;
    std::vector<Contact> contacts;
};

// Copies sizeof(T) bytes from the object's start plus the field's offset, so T must be as large as
// the managed field. A name that is not found fails the test but still returns a zeroed value, and
// the caller goes on.
template <class T>
T ReadField(ScriptingObject* object, const char* name)
{
    ScriptingField* field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(object), name);
    EXPECT_NE(field, nullptr) << name;
    T value{};
    if (field != nullptr)
        std::memcpy(&value, reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), sizeof(T));
    return value;
}

Object* NativeOf(ScriptingObject* wrapper)
{
    return wrapper != nullptr ? GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
}

SeenCollision Read(ScriptingObject* collision)
{
    SeenCollision seen;
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(collision)), "Collision");
    seen.relativeVelocity = ReadField<Vector>(collision, "m_RelativeVelocity");
    seen.rigidbody = NativeOf(ReadField<ScriptingObject*>(collision, "m_Rigidbody"));
    seen.collider = NativeOf(ReadField<ScriptingObject*>(collision, "m_Collider"));
    ScriptingArray* contacts = ReadField<ScriptingArray*>(collision, "m_Contacts");
    seen.contactsNull = contacts == nullptr;
    for (uint32_t i = 0; contacts != nullptr && i < GetScriptingArrayLength(contacts); ++i)
    {
        Contact contact;
        std::memcpy(&contact, ScriptingArrayElementAddress(contacts, i, sizeof(Contact)), sizeof(Contact));
        seen.contacts.push_back(contact);
    }
    return seen;
}

// Gives null when the produced object is no component; SetUp turns that into a failure.
Vantu::Component* Make(const char* className)
{
    Object* object = Object::Produce(Object::StringToClassID(className), 0, kMemBaseObject, kCreateObjectDefault);
    return dynamic_cast<Vantu::Component*>(object);
}

class MonoScriptingCollision : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Make looks classes up by name, so the engine classes have to be registered first.
        EnsureEngineClassesInitialized();
        ASSERT_TRUE(StartSharedScriptingRuntime());
        body0 = Make("Rigidbody");
        collider0 = Make("SphereCollider");
        collider1 = Make("BoxCollider");
        ASSERT_NE(body0, nullptr);
        ASSERT_NE(collider0, nullptr);
        ASSERT_NE(collider1, nullptr);
    }
    void TearDown() override
    {
        // Runs even when an assertion in SetUp failed, so some of the pointers may still be null.
        for (Vantu::Component* component : {body0, collider0, collider1})
            if (component != nullptr)
                DestroySingleObject(component);
    }

    Vantu::Component* body0 = nullptr;
    Vantu::Component* collider0 = nullptr;
    Vantu::Component* collider1 = nullptr;
};
}  // namespace

TEST_F(MonoScriptingCollision, EachSideSeesTheOther)
{
    // The nodes are built back to front: first needs the address of second, and second gets its
    // back link once first exists.
    PhysicsContact second = {nullptr, nullptr, {collider0, nullptr}, {4, 5, 6}, {0, 0, 1}, 0.5f};
    PhysicsContact first = {&second, nullptr, {collider0, collider1}, {1, 2, 3}, {0, 1, 0}, 0.0f};
    second.previous = &first;
    // Side 1 has no rigidbody.
    PhysicsCollision record = {7, 0, {body0, nullptr}, {collider0, collider1}, {1, -2, 3}, &first, 2};
    const int id0 = collider0->GetInstanceID(), id1 = collider1->GetInstanceID();

    const SeenCollision bySide0 = Read(ConvertCollisionToScript(record));
    // Side 0 gets the velocity negated, (1, -2, 3) to (-1, 2, -3), the other side's body and
    // collider, and the normals as stored.
    EXPECT_EQ(bySide0.relativeVelocity, (Vector{-1, 2, -3}));
    EXPECT_EQ(bySide0.rigidbody, nullptr);
    EXPECT_EQ(bySide0.collider, collider1);
    ASSERT_EQ(bySide0.contacts.size(), 2u);
    EXPECT_EQ(bySide0.contacts[0].point, (Vector{1, 2, 3}));
    EXPECT_EQ(bySide0.contacts[0].normal, (Vector{0, 1, 0}));
    EXPECT_EQ(bySide0.contacts[0].thisID, id0);
    EXPECT_EQ(bySide0.contacts[0].otherID, id1);
    EXPECT_EQ(bySide0.contacts[1].point, (Vector{4, 5, 6}));
    EXPECT_EQ(bySide0.contacts[1].thisID, id0);
    EXPECT_EQ(bySide0.contacts[1].otherID, 0);  // the removed shape

    // The same record seen from side 1: the velocity stays as stored, the normals turn round and
    // the two IDs change places, while the points remain.
    record.flipped = 1;
    const SeenCollision bySide1 = Read(ConvertCollisionToScript(record));
    EXPECT_EQ(bySide1.relativeVelocity, (Vector{1, -2, 3}));
    EXPECT_EQ(bySide1.rigidbody, body0);
    EXPECT_EQ(bySide1.collider, collider0);
    ASSERT_EQ(bySide1.contacts.size(), 2u);
    EXPECT_EQ(bySide1.contacts[0].point, (Vector{1, 2, 3}));
    EXPECT_EQ(bySide1.contacts[0].normal, (Vector{0, -1, 0}));
    EXPECT_EQ(bySide1.contacts[0].thisID, id1);
    EXPECT_EQ(bySide1.contacts[0].otherID, id0);
    EXPECT_EQ(bySide1.contacts[1].normal, (Vector{0, 0, -1}));
    EXPECT_EQ(bySide1.contacts[1].thisID, 0);
    EXPECT_EQ(bySide1.contacts[1].otherID, id0);

    // The record itself is not changed.
    EXPECT_EQ(first.normal[1], 1.0f);
    EXPECT_EQ(record.relativeVelocity[0], 1.0f);
}

TEST_F(MonoScriptingCollision, NoContactsGiveAnEmptyArray)
{
    // A null list with a count of 0 must still give scripts an array object, so that they can loop
    // over it without a null test.
    PhysicsCollision record = {0, 0, {nullptr, nullptr}, {collider0, collider1}, {0, 0, 0}, nullptr, 0};
    const SeenCollision seen = Read(ConvertCollisionToScript(record));
    EXPECT_FALSE(seen.contactsNull);
    EXPECT_TRUE(seen.contacts.empty());
    EXPECT_EQ(seen.rigidbody, nullptr);
    EXPECT_EQ(seen.collider, collider1);
}
