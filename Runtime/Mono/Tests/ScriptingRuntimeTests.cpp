/*
 * Checks the embedded Mono runtime from start-up and memory layout through lookups, strings,
 * wrappers and exceptions to assembly loading. The runtime is shared by the whole process: a
 * listener starts it before a test whose suite name has the right prefix, so a new suite needs
 * that prefix or has to call StartSharedScriptingRuntime itself. Most checks call managed fixture
 * methods or read managed memory and compare the result with native expectations. A test that
 * alters shared settings restores them before it ends.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <mono/jit/jit.h>
#include <mono/metadata/object.h>
#include <unistd.h>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/LogPreprocessHook.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
// The runtime starts once per process and cannot be restarted, so it starts
// for the first "MonoScripting" test that runs, and only then: tests of other
// areas that run before it, in the same process or without it, stay free of
// it. It is not shut down at the end (that takes seconds and changes nothing a
// test checks).
class SharedScriptingRuntimeStarter : public testing::EmptyTestEventListener
{
public:
    // A failure here belongs to the test about to run, which then does not.
    void OnTestStart(const testing::TestInfo& test) override
    {
        // Compares 13 characters, the length of the prefix. The parameterized suite qualifies as
        // well, because its full name starts with the instantiation name, MonoScriptingFindMethod.
        if (std::strncmp(test.test_suite_name(), "MonoScripting", 13) == 0)
        {
            // Reached before each matching test and not just the first, so it relies on
            // StartSharedScriptingRuntime returning true when the runtime is already up.
            ASSERT_TRUE(StartSharedScriptingRuntime());
        }
    }
};

void AddSharedScriptingRuntimeStarter()
{
    // The test framework owns its listeners.
    testing::UnitTest::GetInstance()->listeners().Append(new SharedScriptingRuntimeStarter);
}

// A static object, so the starter is registered before main runs. No cleanup function is passed,
// as the framework deletes the listener itself.
RegisterRuntimeInitializeAndCleanup s_StarterRegistration(AddSharedScriptingRuntimeStarter, nullptr);

TEST(MonoScriptingRuntime, LayoutMatchesAndAForcedMismatchIsNamed)
{
    ScriptingMemoryLayout measured = MeasureScriptingMemoryLayout(GetScriptManager().GetCommonClasses().engineObject);
    EXPECT_EQ(DescribeScriptingLayoutMismatch(measured, GetExpectedScriptingMemoryLayout()), "");
    // A 64-bit Mono object starts with two pointers, 16 bytes. The 4-byte instance ID follows at
    // 16, and alignment moves the 8-byte cached pointer from 20 to 24.
    EXPECT_EQ(measured.wrapperInstanceIDOffset, 16);
    EXPECT_EQ(measured.wrapperCachedPtrOffset, 24);

    // Two values of a copy are falsified. The description must then hold exactly two lines, one
    // for each value that differs, with the measured number before the expected one.
    ScriptingMemoryLayout expected = GetExpectedScriptingMemoryLayout();
    expected.arrayHeaderSize = 24;
    expected.wrapperCachedPtrOffset = 20;
    EXPECT_EQ(DescribeScriptingLayoutMismatch(measured, expected),
              "The managed array header size is 32, the engine expects 24.\n"
              "The managed VantuEngine.Object m_CachedPtr offset is 24, the engine expects 20.\n");

    // Before the engine assembly is open the wrapper fields are not compared.
    ScriptingMemoryLayout early = MeasureScriptingMemoryLayout(nullptr);
    // -1 marks an offset that was not measured.
    EXPECT_EQ(early.wrapperInstanceIDOffset, -1);
    EXPECT_EQ(DescribeScriptingLayoutMismatch(early, GetExpectedScriptingMemoryLayout()), "");
}

TEST(MonoScriptingRuntime, StartsOnceAndUsesTheInvariantCulture)
{
    ScriptingObject* text = ScriptingInvocation(FixtureMethod("Calls", "DefaultThreadCulture")).InvokeNoOut();
    EXPECT_EQ(ScriptingStringToUTF8(text), "[][]");
    ScriptingInvocation format(FixtureMethod("Calls", "FormatNumber"));
    // The double is handed over by its address through AddStruct, which serves plain value types
    // as well as structs.
    double value = 1234.5;
    format.arguments.AddStruct(&value);
    // A culture with a decimal comma would give 1234,5, so the point shows that formatting does
    // not follow the machine's settings.
    EXPECT_EQ(ScriptingStringToUTF8(format.InvokeNoOut()), "1234.5");

    LogEntryRecorder log;
    // A second start has to fail with a single log entry and leave the running runtime as it is.
    EXPECT_FALSE(InitializeScriptingRuntime());
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].text.find("The script runtime can only be started once per process."),
              std::string::npos);
    EXPECT_TRUE(IsScriptingRuntimeRunning());
}

// Filled in by the worker thread and checked once it has exited. Each default is the wrong answer,
// so a step that did not run fails its check.
struct AttachSteps
{
    bool attachedAtStart = true;
    bool attachedAfterAttach = false;
    bool sameThreadOnSecondAttach = false;
    bool attachedAfterDetach = true;
};

// The order of the steps matters. The second attach has to find the thread attached and return the
// same object, and a single detach then ends the attachment: attaching is not counted.
void* AttachFromThread(void* data)
{
    AttachSteps& steps = *static_cast<AttachSteps*>(data);
    steps.attachedAtStart = GetCurrentScriptingThread() != nullptr;
    ScriptingThread* thread = AttachCurrentThreadToScripting(GetScriptingDomain());
    steps.attachedAfterAttach = thread != nullptr && GetCurrentScriptingThread() == thread;
    steps.sameThreadOnSecondAttach = AttachCurrentThreadToScripting(GetScriptingDomain()) == thread;
    DetachScriptingThread(thread);
    steps.attachedAfterDetach = GetCurrentScriptingThread() != nullptr;
    return nullptr;
}

TEST(MonoScriptingRuntime, ThreadsAttachAndDetach)
{
    EXPECT_NE(GetCurrentScriptingThread(), nullptr);
    // The test thread is attached already, and attaching it again returns what it has.
    EXPECT_EQ(AttachCurrentThreadToScripting(GetScriptingDomain()), GetCurrentScriptingThread());

    AttachSteps steps;
    Thread thread;
    thread.Run(AttachFromThread, &steps);
    thread.WaitForExit();
    EXPECT_FALSE(steps.attachedAtStart);
    EXPECT_TRUE(steps.attachedAfterAttach);
    EXPECT_TRUE(steps.sameThreadOnSecondAttach);
    EXPECT_FALSE(steps.attachedAfterDetach);
}

struct FindCase
{
    const char* name;
    // -1 accepts any number of parameters; 0 or more asks for exactly that many.
    int argumentCount;
    // With 0, static and instance methods are both considered, and base classes are searched too.
    int flags;
    // Null: no method found.
    const char* declaringClass;
    int parameters;
    bool isInstance;
};

class MonoScriptingFindMethod : public testing::TestWithParam<FindCase>
{
};

TEST_P(MonoScriptingFindMethod, FollowsTheSearchFlags)
{
    const FindCase& c = GetParam();
    ScriptingMethod method = ScriptingClassFindMethod(FixtureClass("Lookup"), c.name, c.argumentCount, c.flags);
    // In rows that expect no method, the columns after the class name have no meaning, so the
    // check ends here.
    if (c.declaringClass == nullptr)
    {
        EXPECT_TRUE(method.IsNull());
        return;
    }
    ASSERT_FALSE(method.IsNull());
    EXPECT_STREQ(ScriptingClassGetName(ScriptingMethodGetClass(method.method)), c.declaringClass);
    EXPECT_EQ(ScriptingMethodGetArgumentCount(method.method), c.parameters);
    EXPECT_EQ(ScriptingMethodIsInstance(method.method), c.isInstance);
    // Checked for each method found, because an open generic definition cannot be invoked.
    EXPECT_FALSE(ScriptingMethodIsGenericDefinition(method.method));
}

// Mixed exists twice in Lookup, first as a static method with one parameter and then as an
// instance method with none, so count and flags decide which one is found. The rows for OnlyInBase
// and StaticInBase show when the search climbs to LookupBase.
INSTANTIATE_TEST_SUITE_P(
    MonoScriptingFindMethod, MonoScriptingFindMethod,
    testing::Values(FindCase{"Mixed", -1, 0, "Lookup", 1, false},  // the first of that name
                    FindCase{"Mixed", -1, kScriptingInstanceMethodsOnly, "Lookup", 0, true},
                    FindCase{"Mixed", -1, kScriptingStaticMethodsOnly, "Lookup", 1, false},
                    FindCase{"Mixed", -1, kScriptingMethodsWithoutParameters, "Lookup", 0, true},
                    FindCase{"Mixed", 0, 0, "Lookup", 0, true}, FindCase{"Mixed", 2, 0, nullptr, 0, false},
                    FindCase{"OnlyInBase", -1, 0, "LookupBase", 0, true},
                    FindCase{"OnlyInBase", -1, kScriptingSearchThisClassOnly, nullptr, 0, false},
                    FindCase{"StaticInBase", -1, kScriptingInstanceMethodsOnly, nullptr, 0, false},
                    FindCase{"StaticInBase", -1, kScriptingStaticMethodsOnly, "LookupBase", 0, false},
                    FindCase{"Shadowed", 1, 0, "Lookup", 1, true},
                    // The open generic Generic<T> comes first and is skipped.
                    FindCase{"Generic", -1, 0, "Lookup", 1, true}, FindCase{"Missing", -1, 0, nullptr, 0, false}));

TEST(MonoScriptingClasses, LookupsGoThroughTheScriptManager)
{
    ScriptManager& manager = GetScriptManager();
    // The class is found although no assembly has the given name, so the namespace and class name
    // are what decide.
    ScriptingClass* lookup = GetScriptingClass("ignored.dll", "Fixtures", "Lookup");
    ASSERT_NE(lookup, nullptr);
    EXPECT_STREQ(ScriptingClassGetAssemblyName(lookup), "ScriptTestFixtures");
    // The fixture image has index 1, after the engine assembly at 0. The core library is not in
    // the manager's list, which gives -1.
    EXPECT_EQ(manager.GetImageIndex(ScriptingClassGetImage(lookup)), 1);
    EXPECT_EQ(manager.GetImageIndex(GetCorlibImage()), -1);
    // The core library first.
    EXPECT_EQ(ScriptingClassGetImage(GetScriptingClass("", "System", "String")), GetCorlibImage());
    EXPECT_EQ(GetScriptingClass("", "Fixtures", "NoSuchClass"), nullptr);

    EXPECT_NE(GetEngineScriptingClass("StackTraceUtility", false), nullptr);
    EXPECT_TRUE(ScriptingClassIsSubclassOf(lookup, ScriptingClassGetParent(lookup)));
    EXPECT_FALSE(ScriptingClassIsSubclassOf(ScriptingClassGetParent(lookup), lookup));
    // In metadata, a backtick and a number after the name give the count of type parameters, here
    // one.
    EXPECT_TRUE(ScriptingClassIsGeneric(FixtureClass("GenericScript`1")));
    EXPECT_FALSE(ScriptingClassIsGeneric(lookup));
    EXPECT_TRUE(ScriptingClassIsAbstract(FixtureClass("AbstractScript")));
    EXPECT_TRUE(ScriptingClassIsInterface(FixtureClass("IScript")));
    EXPECT_TRUE(ScriptingClassIsValueType(FixtureClass("Point")));

    LogEntryRecorder log;
    // The second argument set to true silences the report. Both calls return null, so a caller has
    // to test the result in either case.
    EXPECT_EQ(GetEngineScriptingClass("NoSuchClass", true), nullptr);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(GetEngineScriptingClass("NoSuchClass", false), nullptr);
    ASSERT_EQ(log.Entries().size(), 1u) << log.Describe();
    EXPECT_EQ(log.Entries()[0].text,
              "Mono Class NoSuchClass couldn't be found! This might lead to random crashes later on!\n");
    // The line number belongs to the expected entry and is pinned along with its text.
    EXPECT_EQ(log.Entries()[0].line, 111);
}

TEST(MonoScriptingClasses, ListFieldsAreFoundByName)
{
    // This is the open definition List<T>, which already carries both fields. A class that is no
    // generic list gives null for either field.
    ScriptingClass* listClass = ScriptingClassFromName(GetCorlibImage(), "System.Collections.Generic", "List`1");
    ASSERT_TRUE(IsGenericListClass(listClass));
    ScriptingField* items = GetGenericListItemsField(listClass);
    ScriptingField* size = GetGenericListSizeField(listClass);
    ASSERT_NE(items, nullptr);
    ASSERT_NE(size, nullptr);
    EXPECT_STREQ(ScriptingFieldGetName(items), "_items");
    EXPECT_STREQ(ScriptingFieldGetName(size), "_size");
    EXPECT_FALSE(IsGenericListClass(FixtureClass("Lookup")));
    EXPECT_EQ(GetGenericListItemsField(FixtureClass("Lookup")), nullptr);

    struct SizeCase
    {
        const char* nameSpace;
        const char* name;
        int size;
    };
    // Char takes 2 bytes because it is a UTF-16 unit, and String takes 8 because an array holds
    // references, which are 8 bytes wide on a 64-bit platform. DateTime is a struct and not a
    // primitive; it gives -1, so the result cannot be used as a stride without a test.
    const SizeCase sizes[] = {{"System", "Boolean", 1}, {"System", "Char", 2},   {"System", "Int32", 4},
                              {"System", "Double", 8},  {"System", "String", 8}, {"System", "DateTime", -1}};
    for (const SizeCase& c : sizes)
        EXPECT_EQ(ScriptingClassArrayElementSize(ScriptingClassFromName(GetCorlibImage(), c.nameSpace, c.name)), c.size)
            << c.name;
}

TEST(MonoScriptingStrings, ConvertToUTF8)
{
    struct Case
    {
        int kind;
        const char* utf8;
    };
    // MakeString builds a string for each kind. The euro sign U+20AC becomes three bytes, and the
    // surrogate pair D83D DE00 joins to U+1F600 and takes four, F0 9F 98 80. A lone D800 is
    // written in the three-byte form as ED A0 80. The literal of kind 3 is split after \x9F,
    // because the e that follows is a hex digit and would be read as part of the escape.
    const Case cases[] = {
        {0, ""},
        {1, ""},
        {2, "plain ascii text"},
        {3,
         "gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC"},
        {4, "pair \xF0\x9F\x98\x80 end"},
        // Unpaired surrogates are written as if they were characters.
        {5, "lone \xED\xA0\x80 high"},
        {6, "lone \xED\xB0\x80 low"},
        {7, "high at end \xED\xA0\xBD"},
    };
    ScriptingMethod make = FixtureMethod("Calls", "MakeString");
    for (const Case& c : cases)
    {
        ScriptingInvocation invocation(make);
        invocation.arguments.AddInt(c.kind);
        EXPECT_EQ(ScriptingStringToUTF8(invocation.InvokeNoOut()), c.utf8) << c.kind;
    }

    // Made from UTF-8 and read back, including every ASCII run length.
    std::string text;
    // Each round appends a two-byte character and then i equal letters: nothing, then b, then cc,
    // up to ten letters. The text keeps growing, so later rounds contain the shorter runs as well.
    for (int i = 0; i < 11; ++i)
    {
        text += "\xC3\xA9";
        text.append((size_t)i, 'a' + (char)i);
        ScriptingString* string = ScriptingStringNew(text.c_str());
        EXPECT_EQ(ScriptingStringToUTF8(string), text);
        ScriptingStringRef ref = {string};
        EXPECT_FALSE(ref.IsNull());
        EXPECT_EQ(ref.ToStdString(), text);
    }
    // The given length ends the input here, not the terminating zero.
    EXPECT_EQ(ScriptingStringToUTF8(ScriptingStringNewLength("abcdef", 3)), "abc");

    // Short ASCII text is widened by the engine, the rest by the runtime: the
    // same characters either way, on both sides of the length limit, with an
    // embedded NUL, non-ASCII and damaged UTF-8.
    const std::string texts[] = {std::string("nul\0inside", 10), std::string(128, 'x'), std::string(129, 'y'),
                                 std::string(127, 'z') + "\xC3\xA9", "\x7F\x01", "bad \xFF byte", "\xC3"};
    // The runtime's own conversion is the reference. 127 letters and a two-byte character make 129
    // bytes but only 128 UTF-16 units, so that text tells a limit in bytes from one in characters.
    for (const std::string& t : texts)
    {
        MonoString* ours = reinterpret_cast<MonoString*>(ScriptingStringNewLength(t.data(), t.size()));
        MonoString* runtime = mono_string_new_len(mono_domain_get(), t.data(), (unsigned)t.size());
        // Both must also agree on refusing an input: when one gives null for damaged UTF-8, so
        // must the other.
        ASSERT_EQ(ours == nullptr, runtime == nullptr) << t;
        if (ours == nullptr)
            continue;
        // Fatal on purpose, because the comparison below reads this many units from both strings.
        // The length counts UTF-16 units, hence the factor sizeof(mono_unichar2).
        ASSERT_EQ(mono_string_length(ours), mono_string_length(runtime)) << t;
        EXPECT_EQ(0, std::memcmp(mono_string_chars(ours), mono_string_chars(runtime),
                                 sizeof(mono_unichar2) * size_t(mono_string_length(ours))))
            << t;
    }
    ScriptingStringRef none = {nullptr};
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(none.ToUTF8(), "");
}

TEST(MonoScriptingObjects, NullsArraysAndWrappers)
{
    // Null is a valid input to these readers and gives 0 or null, so callers need no test of their
    // own.
    EXPECT_EQ(GetScriptingArrayLength(nullptr), 0u);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(nullptr), 0);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(nullptr), nullptr);

    ScriptingClass* int32 = ScriptingClassFromName(GetCorlibImage(), "System", "Int32");
    // The element size passed here has to agree with the one used to address an element: number 3
    // lies 3 * 4 = 12 bytes after the first.
    ScriptingArray* numbers = ScriptingArrayNew(int32, 4, 5);
    EXPECT_EQ(GetScriptingArrayLength(numbers), 5u);
    *static_cast<int32_t*>(ScriptingArrayElementAddress(numbers, 3, 4)) = 41;
    ScriptingArray* objects = ScriptingArrayNew(GetScriptManager().GetCommonClasses().systemObject, 8, 2);
    SetScriptingArrayObjectElement(objects, 1, numbers);
    EXPECT_EQ(GetScriptingArrayObjectElement(objects, 1), numbers);
    // A new array starts zeroed, so an element that was never set reads as null.
    EXPECT_EQ(GetScriptingArrayObjectElement(objects, 0), nullptr);

    ScriptingObject* wrapper = ScriptingObjectNew(GetScriptManager().GetCommonClasses().engineObject);
    SetInstanceIDOnScriptingWrapper(wrapper, -4242);
    // An invented address that is only stored and compared. It must not be dereferenced, since no
    // object lies there.
    Object* fake = reinterpret_cast<Object*>(uintptr_t(0x1230));
    SetCachedPtrOnScriptingWrapper(wrapper, fake);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(wrapper), -4242);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(wrapper), fake);
    // The managed side reads the same field.
    ScriptingMethod getID = ScriptingClassFindMethod(ScriptingObjectGetClass(wrapper), "GetInstanceID", 0, 0);
    ScriptingInvocation invocation(getID);
    invocation.object = wrapper;
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingObjectUnbox(invocation.InvokeNoOut())), -4242);

    ScriptingGCHandle handle = ScriptingGCHandleNew(wrapper);
    // 0 is kept free to mean "no handle", which is why asking for the target of 0 gives null.
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(ScriptingGCHandleGetTarget(handle), wrapper);
    ScriptingGCHandleFree(handle);
    EXPECT_EQ(ScriptingGCHandleGetTarget(0), nullptr);
}

TEST(MonoScriptingObjects, WrappersComeFromTheClassIDTable)
{
    ScriptManager& manager = GetScriptManager();
    ScriptingClass* behaviour = manager.GetCommonClass(ClassID(Behaviour));
    ASSERT_NE(behaviour, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(behaviour), "Behaviour");
    // A class without a managed class of its own gets its nearest base's;
    // the walk ends at Object, class id 0.
    ASSERT_EQ(manager.GetCommonClass(ClassID(MeshFilter)), nullptr);
    ScriptingObject* wrapper = InstantiateScriptingWrapperForClassID(ClassID(MeshFilter));
    ASSERT_NE(wrapper, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(wrapper)), "Component");
    // The walk meets no managed class before it reaches Object, so no wrapper is made; id 0 is
    // already at that end.
    EXPECT_EQ(InstantiateScriptingWrapperForClassID(ClassID(GlobalGameManager)), nullptr);
    EXPECT_EQ(InstantiateScriptingWrapperForClassID(0), nullptr);

    // A wrapper is made once, bound both ways, and let go when its object goes.
    EXPECT_EQ(ScriptingWrapperFor(nullptr), nullptr);
    Object* text = Object::Produce(ClassID(TextAsset), 0, kMemBaseObject, kCreateObjectDefault);
    ScriptingObject* textWrapper = ScriptingWrapperFor(text);
    ASSERT_NE(textWrapper, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(textWrapper)), "TextAsset");
    EXPECT_EQ(ScriptingWrapperFor(text), textWrapper);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(textWrapper), text->GetInstanceID());
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(textWrapper), text);
    // The native object holds its wrapper through a collector handle, so this is a handle value to
    // be resolved and not a pointer.
    ScriptingGCHandle handle = (ScriptingGCHandle)text->GetScriptingHandle();
    EXPECT_EQ(ScriptingGCHandleGetTarget(handle), textWrapper);
    DestroySingleObject(text);
    // The managed wrapper outlives the native object. Were its cached pointer not cleared, a
    // script would reach freed memory through it.
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(textWrapper), nullptr);
}

// Internal calls the fixtures declare: raise what the managed caller asks for.
void NativeRaise(ScriptingString* kind)
{
    // A kind that matches no branch falls through to a normal return, which the case "none" relies
    // on.
    std::string which = ScriptingStringToUTF8(kind);
    if (which == "vantu")
        RaiseVantuException("bad %s number %d", "frame", 7);
    else if (which == "null")
        RaiseNullReferenceException();
    else if (which == "argument")
        RaiseArgumentExceptionFormat("argument %s", "wrong");
    else if (which == "corlib")
        RaiseCorlibExceptionFormat("System", "InvalidOperationException", "%d items", 3);
    else if (which == "check")
        ScriptingNullCheck(static_cast<Object*>(nullptr));
    else if (which == "long")
        RaiseVantuException("%s", std::string(6000, 'x').c_str());
}

TEST(MonoScriptingExceptions, RaisedFromAnInternalCallAndCaughtInScript)
{
    // Has to come before CatchNative first runs, since the runtime finds the native function by
    // this name.
    RegisterInternalCall("Fixtures.Calls::NativeRaise", reinterpret_cast<const void*>(&NativeRaise));
    struct Case
    {
        const char* kind;
        std::string result;
    };
    // The failed null check raises the same class as the plain null reference call, but with the
    // text "(null)" where the other has none. In the last case 6000 characters go in and 5119 come
    // out, which with the terminating zero fills 5120 bytes.
    const Case cases[] = {
        {"vantu", "VantuEngine.VantuException: bad frame number 7"},
        {"null", "System.NullReferenceException: "},
        {"argument", "System.ArgumentException: argument wrong"},
        {"corlib", "System.InvalidOperationException: 3 items"},
        {"check", "System.NullReferenceException: (null)"},
        {"none", "nothing thrown"},
        // The message is cut to the formatting buffer.
        {"long", "VantuEngine.VantuException: " + std::string(5119, 'x')},
    };
    ScriptingMethod catchNative = FixtureMethod("Calls", "CatchNative");
    for (const Case& c : cases)
    {
        ScriptingInvocation invocation(catchNative);
        invocation.arguments.AddString(c.kind);
        ScriptingException* exception = nullptr;
        ScriptingObject* result = invocation.Invoke(&exception);
        // The exception is caught in managed code and comes back as text, so none may reach the
        // slot of the native caller.
        EXPECT_EQ(exception, nullptr) << c.kind;
        EXPECT_EQ(ScriptingStringToUTF8(result), c.result) << c.kind;
    }
}

TEST(MonoScriptingRuntime, AssemblyNamesArePlainFileNames)
{
    LogEntryRecorder log;
    // Separators of both styles and the bare parent name are refused, with one entry for each of
    // the four.
    for (const char* name : {"../VantuEngine.dll", "sub/VantuEngine.dll", "..", "a\\b.dll"})
        EXPECT_EQ(OpenScriptingAssembly(name), nullptr) << name;
    ASSERT_EQ(log.Entries().size(), 4u);
    EXPECT_NE(log.Entries()[0].text.find("The assembly name '../VantuEngine.dll' is not a plain file name"),
              std::string::npos);
    // A plain name is accepted and leads to the image the manager already holds.
    EXPECT_EQ(OpenScriptingAssembly("VantuEngine.dll"), GetScriptManager().GetImage(0));
}

TEST(MonoScriptingRuntime, AnAssemblyThatCannotBeOpenedIsReportedWithTheReason)
{
    ASSERT_TRUE(StartSharedScriptingRuntime());
    // The data directory is a setting of the whole process, so a copy of the old value is kept to
    // put back.
    const std::string saved = GetScriptingDataDirectory();
    std::string folder = std::filesystem::temp_directory_path().string() + "/vantu-assemblies-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer.
    ASSERT_NE(nullptr, mkdtemp(folder.data()));
    {
        // The inner scope closes the stream, which puts the bytes on disk before the file is
        // opened as an assembly. It exists and begins with MZ like a real one, so it gets past the
        // existence check and fails on its content.
        std::ofstream damaged(folder + "/Damaged.dll", std::ios::binary);
        damaged << "MZ this is not an assembly";
    }
    SetScriptingDataDirectory(folder.c_str());
    // The player has its file system by the time scripts load.
    const bool ownFileSystem = !IsFileSystemCreated();
    CreateFileSystem();
    LogEntryRecorder log;
    EXPECT_EQ(OpenScriptingAssembly("Missing.dll"), nullptr);
    EXPECT_EQ(OpenScriptingAssembly("Damaged.dll"), nullptr);
    // The directory, the file system and the folder are all dealt with before the next fatal
    // assertion, so a failure there cannot leave them behind for other tests.
    SetScriptingDataDirectory(saved.c_str());
    // Only a file system made by this test is destroyed; one that was there before may be in use
    // elsewhere.
    if (ownFileSystem)
        DestroyFileSystem();
    std::filesystem::remove_all(folder);
    ASSERT_EQ(log.Entries().size(), 2u) << log.Describe();
    EXPECT_EQ(log.Entries()[0].text,
              "The assembly '" + folder + "/Missing.dll' does not exist; its scripts cannot run.\n");
    EXPECT_EQ(log.Entries()[1].text,
              "The assembly '" + folder + "/Damaged.dll' is damaged or is not an assembly; its scripts cannot run.\n");
}

// The sanitizers bring allocators of their own, which report a double free
// themselves; the one at fault here is the C library's.
#if !defined(VANTU_ASAN) && !defined(VANTU_TSAN)
// A large block freed twice: the allocator finds the corruption with its
// lock held and aborts. A crash handler that forks then waits for that lock
// for ever; the alarm turns such a hang into its own signal.
[[noreturn]] void FreeABlockTwice()
{
    alarm(30);
    // The small blocks on either side stay allocated, so the large one cannot merge with its
    // neighbours when it is freed.
    void* before = std::malloc(64);
    // 4096 bytes is too large for glibc's per-thread cache by default, whose own check ends with a
    // different message. The pointer is volatile, so the compiler has to load it anew for each
    // call and cannot reason about the pair.
    char* volatile block = static_cast<char*>(std::malloc(4096));
    void* after = std::malloc(64);
    std::free(block);
    std::free(block);
    std::free(before);
    std::free(after);
    // Reached only if the allocator did not abort. The normal exit then fails the test, which
    // expects a signal.
    std::_Exit(0);
}

TEST(MonoScriptingRuntime, AFaultInsideTheAllocatorEndsTheProcessAtOnce)
{
    ASSERT_TRUE(StartSharedScriptingRuntime());
    // The child runs this test afresh: the runtime starts there with its
    // crash handlers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both have to hold: death by SIGABRT and the allocator's message on stderr. A hang ends in
    // SIGALRM after 30 seconds and so fails the test as well.
    EXPECT_EXIT(FreeABlockTwice(), testing::KilledBySignal(SIGABRT), "double free or corruption");
}
#endif
}  // namespace
