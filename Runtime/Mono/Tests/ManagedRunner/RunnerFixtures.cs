// Fixture classes that the runner's own test runs directly; each method's
// outcome is fixed, so the reported failures can be checked one by one.
using System;
using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;

namespace RunnerFixtures
{
    public class Outcomes
    {
        public static List<string> calls = new List<string>();

        [SetUp]
        public void Prepare()
        {
            calls.Add("setup");
        }

        [TearDown]
        public void Finish()
        {
            calls.Add("teardown");
        }

        [Test]
        public void Passes()
        {
            calls.Add("passes");
            Assert.AreEqual(3, 1 + 2);
        }

        [Test]
        public void FailsAnAssertion()
        {
            calls.Add("fails");
            Assert.AreEqual("left", "right", "the words");
        }

        [Test]
        public void Throws()
        {
            calls.Add("throws");
            object missing = null;
            missing.ToString();
        }

        // Not marked: never run.
        public void Helper()
        {
            calls.Add("helper");
        }

        [Test]
        public void ReachesTheEngine()
        {
            calls.Add("engine");
            var gameObject = new GameObject("runner probe");
            Assert.AreEqual("runner probe", gameObject.name);
            DestroyProbe(gameObject);
        }

        static void DestroyProbe(GameObject gameObject)
        {
            VantuEngine.Object.DestroyImmediate(gameObject);
        }
    }

    // Each test makes one comparison within a tolerance.
    public class Tolerances
    {
        [Test]
        public void Within() { Assert.AreEqual(1.0, 1.05, 0.1); }
        [Test]
        public void Outside() { Assert.AreEqual(1.0, 1.5, 0.1); }
        [Test]
        public void EqualInfinities() { Assert.AreEqual(double.PositiveInfinity, double.PositiveInfinity, 0.1); }
        [Test]
        public void OppositeInfinities() { Assert.AreEqual(double.PositiveInfinity, double.NegativeInfinity, 0.1); }
        [Test]
        public void NaNActual() { Assert.AreEqual(1.0, double.NaN, 0.1); }
        [Test]
        public void NaNExpected() { Assert.AreEqual(double.NaN, 1.0, 0.1); }
        [Test]
        public void BothNaN() { Assert.AreEqual(double.NaN, double.NaN, 0.1); }
        [Test]
        public void NaNTolerance() { Assert.AreEqual(1.0, 1.0, double.NaN); }
    }

    public class Empty
    {
        public void NotATest()
        {
        }
    }

    public class SetUpFails
    {
        [SetUp]
        public void Prepare()
        {
            throw new InvalidOperationException("no world");
        }

        [Test]
        public void NeverRuns()
        {
            Outcomes.calls.Add("never");
        }
    }

    // Declared before its base, so that declaration order alone would run
    // its set-up first.
    public class DerivedOrder : BaseOrder
    {
        [SetUp]
        public void DerivedSetUp()
        {
            Outcomes.calls.Add("derived-setup");
        }

        [TearDown]
        public void DerivedTearDown()
        {
            Outcomes.calls.Add("derived-teardown");
        }

        [Test]
        public void Runs()
        {
            Outcomes.calls.Add("runs");
        }
    }

    public class BaseOrder
    {
        [SetUp]
        public void BaseSetUp()
        {
            Outcomes.calls.Add("base-setup");
        }

        [TearDown]
        public void BaseTearDown()
        {
            Outcomes.calls.Add("base-teardown");
        }
    }

    public static class Calls
    {
        public static string Take()
        {
            string text = string.Join(" ", Outcomes.calls);
            Outcomes.calls.Clear();
            return text;
        }
    }
}
