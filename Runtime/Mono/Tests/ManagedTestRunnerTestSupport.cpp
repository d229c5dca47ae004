#include "Runtime/Mono/Tests/ManagedTestRunnerTestSupport.h"

#include <algorithm>

#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
constexpr const char* kFrameworkAssembly = "VantuTestFramework.dll";

ManagedTestFailure WholeClassFailure(std::string message)
{
    return ManagedTestFailure{std::string(), std::move(message), std::string()};
}
}  // namespace

std::vector<ManagedTestFailure> RunManagedTestClass(const char* assemblyFileName, const char* fullClassName)
{
    std::vector<ManagedTestFailure> failures;
    if (!StartSharedScriptingRuntime())
    {
        failures.push_back(WholeClassFailure("The script runtime did not start."));
        return failures;
    }
    if (!ListSharedScriptingAssembly(kFrameworkAssembly) || !ListSharedScriptingAssembly(assemblyFileName))
    {
        failures.push_back(WholeClassFailure(std::string("The assembly ") + assemblyFileName + " did not open from " +
                                             GetScriptingDataDirectory() + "."));
        return failures;
    }

    ScriptingInvocation run =
        ScriptingInvocation::ScriptingInvocationByName(kFrameworkAssembly, "Vantu.Testing", "TestRunner", "RunClass");
    if (run.method == ScriptingMethod())
    {
        failures.push_back(WholeClassFailure("Vantu.Testing.TestRunner.RunClass is missing."));
        return failures;
    }
    run.arguments.AddString(assemblyFileName);
    run.arguments.AddString(fullClassName);
    run.logException = false;
    ScriptingException* exception = nullptr;
    ScriptingArray* results = ScriptingObjectToArray(run.Invoke(&exception));
    if (exception != nullptr || results == nullptr)
    {
        failures.push_back(WholeClassFailure("The test runner itself threw."));
        return failures;
    }

    uint32_t count = GetScriptingArrayLength(results);
    auto text = [&](uint32_t index)
    { return ScriptingStringToUTF8(static_cast<ScriptingString*>(GetScriptingArrayObjectElement(results, index))); };
    if (count == 1)
    {
        failures.push_back(WholeClassFailure(text(0)));
        return failures;
    }
    for (uint32_t i = 0; i + 2 < count; i += 3)
        failures.push_back(ManagedTestFailure{text(i), text(i + 1), text(i + 2)});
    return failures;
}
