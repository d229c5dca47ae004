/*
 * Walks managed object graphs and counts the objects reported for a filter class. A walk begins
 * with the filter, a batch size and a callback, takes one or more starting points, and is closed
 * with ScriptingLivenessEnd; the tests read their tally only after that. What was visited is
 * remembered across the roots of one walk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLiveness.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
struct Reported
{
    // A multiset, so that an object reported twice raises the size and does not go unnoticed.
    std::multiset<ScriptingObject*> objects;
    int batches = 0;
};

// Runs once per batch, so it adds to the tally and must not reset it. userData is the pointer
// given to ScriptingLivenessBegin.
void Report(ScriptingObject** objects, int count, void* userData)
{
    Reported& reported = *static_cast<Reported*>(userData);
    reported.batches++;
    for (int i = 0; i < count; ++i)
        reported.objects.insert(objects[i]);
}

// Reads a pointer straight out of object memory, so the named field has to hold a reference.
ScriptingObject* FieldObject(ScriptingObject* object, const char* name)
{
    ScriptingField* field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(object), name);
    ScriptingObject* value;
    std::memcpy(&value, reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), sizeof(value));
    return value;
}

TEST(MonoScriptingLiveness, WalksACyclicGraphOnceThroughFieldsArraysAndStructs)
{
    ScriptingObject* root = ScriptingInvocation(FixtureMethod("Roots", "MakeGraph")).InvokeNoOut();
    ASSERT_NE(root, nullptr);

    for (int batch : {1, 2, 100})
    {
        Reported reported;
        ScriptingLivenessState* state = ScriptingLivenessBegin(FixtureClass("Marker"), batch, Report, &reported);
        ScriptingLivenessFromRoot(root, state);
        // A second root inside the visited graph reports nothing new.
        ScriptingLivenessFromRoot(FieldObject(root, "next"), state);
        ScriptingLivenessEnd(state);
        EXPECT_EQ(reported.objects.size(), 4u) << batch;
        // Each object once.
        EXPECT_EQ(std::set<ScriptingObject*>(reported.objects.begin(), reported.objects.end()).size(), 4u);
        EXPECT_TRUE(reported.objects.count(FieldObject(root, "payload")));
        // Four divided by the batch size, rounded up: 4, 2 and 1 calls for the sizes 1, 2 and 100.
        EXPECT_EQ(reported.batches, (4 + batch - 1) / batch) << batch;
    }

    // A filter that matches the nodes finds every node of the cycle.
    Reported nodes;
    ScriptingLivenessState* state = ScriptingLivenessBegin(FixtureClass("Node"), 64, Report, &nodes);
    ScriptingLivenessFromRoot(root, state);
    ScriptingLivenessEnd(state);
    EXPECT_EQ(nodes.objects.size(), 5u);
}

TEST(MonoScriptingLiveness, StartsFromTheStaticsOfTheScriptImages)
{
    // The statics are the only starting points of this walk, so they have to be filled first.
    ScriptingInvocation(FixtureMethod("Roots", "SetStatics")).InvokeNoOut();
    Reported reported;
    ScriptingLivenessState* state = ScriptingLivenessBegin(FixtureClass("Marker"), 16, Report, &reported);
    ScriptingLivenessFromStatics(state);
    ScriptingLivenessEnd(state);
    // Four behind Roots.root and one in Roots.single.
    EXPECT_EQ(reported.objects.size(), 5u);

    Reported none;
    state = ScriptingLivenessBegin(FixtureClass("Marker"), 16, Report, &none);
    // A null root is accepted. With nothing found the callback does not run at all, not even with
    // a count of 0.
    ScriptingLivenessFromRoot(nullptr, state);
    ScriptingLivenessEnd(state);
    EXPECT_EQ(none.batches, 0);
}
}  // namespace
