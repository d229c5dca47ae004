#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs the C# tests of one fixture class (see cmake/ManagedTests.cmake) in
// the shared script runtime, whose assembly list it extends by the fixture
// assembly, so that the fixtures' script components can be added to objects.
struct ManagedTestFailure
{
    // The test method's name; empty when the class itself could not be run.
    std::string test;
    std::string message;
    std::string stack;
};

// The failures of the class's tests, in declaration order; empty when all passed.
std::vector<ManagedTestFailure> RunManagedTestClass(const char* assemblyFileName, const char* fullClassName);
// The same, each failure reported to GoogleTest with its message and managed
// stack. Inline, so that programs without GoogleTest (the benchmarks) can
// link the runner.
inline void ReportManagedTestClass(const char* assemblyFileName, const char* fullClassName)
{
    for (const ManagedTestFailure& failure : RunManagedTestClass(assemblyFileName, fullClassName))
    {
        if (failure.test.empty())
            ADD_FAILURE() << fullClassName << ": " << failure.message;
        else
            ADD_FAILURE() << fullClassName << "." << failure.test << ": " << failure.message << "\n" << failure.stack;
    }
}
