// A fixture class the build registers as a test case of its own, so that
// the generated registration itself is exercised.
using Vantu.Testing;

namespace RunnerCases
{
    public class Registered
    {
        int m_Count;

        [SetUp]
        public void Prepare()
        {
            m_Count = 1;
        }

        [Test]
        public void EachTestGetsANewInstance()
        {
            m_Count++;
            Assert.AreEqual(2, m_Count);
        }

        [Test]
        public void ThrowsGivesTheExactException()
        {
            var exception = Assert.Throws<System.ArgumentException>(() => { throw new System.ArgumentException("bad"); });
            Assert.AreEqual("bad", exception.Message);
        }

        [Test]
        public void EachTestGetsANewInstanceAgain()
        {
            m_Count++;
            Assert.AreEqual(2, m_Count);
        }
    }
}
