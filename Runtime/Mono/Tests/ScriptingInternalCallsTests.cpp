/*
 * Exercises the table that maps internal call names to native function addresses: exact lookup,
 * replacement, and resolution of a full signature. Entries stay in the table after a test, so
 * counts are compared with one taken in the same test and not with fixed numbers.
 */
#include <gtest/gtest.h>

#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
// Only the addresses of First and Second are used. Their different return values keep a linker
// that folds identical functions from giving both the same address.
int First()
{
    return 1;
}

int Second()
{
    return 2;
}

TEST(MonoInternalCalls, NamesFindTheirFunctionAndALaterRegistrationReplacesIt)
{
    // Two new names and one replacement must end at count + 2.
    size_t count = GetInternalCallCount();
    EXPECT_EQ(FindInternalCall("VantuEngine.Tests::Call"), nullptr);

    RegisterInternalCall("VantuEngine.Tests::Call", reinterpret_cast<const void*>(&First));
    RegisterInternalCall("VantuEngine.Tests::Other", reinterpret_cast<const void*>(&Second));
    EXPECT_EQ(FindInternalCall("VantuEngine.Tests::Call"), reinterpret_cast<const void*>(&First));
    EXPECT_EQ(FindInternalCall("VantuEngine.Tests::Other"), reinterpret_cast<const void*>(&Second));
    // Names are matched whole and with their case.
    EXPECT_EQ(FindInternalCall("VantuEngine.Tests::call"), nullptr);
    EXPECT_EQ(FindInternalCall("VantuEngine.Tests::Cal"), nullptr);

    RegisterInternalCall("VantuEngine.Tests::Call", reinterpret_cast<const void*>(&Second));
    EXPECT_EQ(FindInternalCall("VantuEngine.Tests::Call"), reinterpret_cast<const void*>(&Second));
    EXPECT_EQ(GetInternalCallCount(), count + 2);

    // A signature finds the whole text first, then the bare name before "(".
    RegisterInternalCall("VantuEngine.Tests::Other(System.Int32)", reinterpret_cast<const void*>(&First));
    // Other is registered both bare (Second) and with (System.Int32) (First). That signature
    // therefore hits the full text, while (System.String) falls back to the bare name.
    struct Case
    {
        const char* signature;
        const void* function;
    };
    const Case cases[] = {
        {"VantuEngine.Tests::Call(System.Single,VantuEngine.Vector3&)", reinterpret_cast<const void*>(&Second)},
        {"VantuEngine.Tests::Call()", reinterpret_cast<const void*>(&Second)},
        {"VantuEngine.Tests::Other(System.Int32)", reinterpret_cast<const void*>(&First)},
        {"VantuEngine.Tests::Other(System.String)", reinterpret_cast<const void*>(&Second)},
        {"VantuEngine.Tests::Call", reinterpret_cast<const void*>(&Second)},
        {"VantuEngine.Tests::Missing(System.Int32)", nullptr},
        {"VantuEngine.Tests::Cal(", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ResolveInternalCall(test.signature), test.function) << (test.signature ? test.signature : "(null)");
}

TEST(MonoInternalCalls, TheGeneratedListRegistersEachNameOnce)
{
    RegisterAllInternalCalls();
    // Taken after the first call, since how many names that call adds depends on what was
    // registered earlier in the process.
    size_t count = GetInternalCallCount();
    RegisterAllInternalCalls();
    EXPECT_EQ(GetInternalCallCount(), count);
}
}  // namespace
