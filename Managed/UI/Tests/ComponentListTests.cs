using System.Collections.Generic;
using System.Reflection;
using Vantu.Testing;
using VantuEngine;

namespace UITests
{
    // The UI refills pooled component lists every frame: a list refilled
    // with fewer components holds only those, and lets go of the rest.
    public class ComponentListTests : UITest
    {
        static readonly FieldInfo s_Items =
            typeof(List<Component>).GetField("_items", BindingFlags.NonPublic | BindingFlags.Instance);

        [Test]
        public void ARefilledListKeepsNoStaleComponents()
        {
            var many = Make("many");
            Add<TweenHost>(many);
            Add<TweenHost>(many);
            Add<TweenHost>(many);
            var one = Make("one");
            var only = Add<TweenHost>(one);
            var list = new List<Component>();

            many.transform.GetComponents(typeof(TweenHost), list);
            Assert.AreEqual(3, list.Count);
            one.transform.GetComponents(typeof(TweenHost), list);
            Assert.AreEqual(1, list.Count);
            Assert.AreSame(only, list[0]);
            var items = (Component[])s_Items.GetValue(list);
            for (int i = 1; i < items.Length; ++i)
                Assert.IsTrue((object)items[i] == null, "slot " + i);

            Make("none").transform.GetComponents(typeof(TweenHost), list);
            Assert.AreEqual(0, list.Count);
            Assert.IsTrue((object)items[0] == null);
            // Other list classes are told apart.
            var behaviours = new List<TweenHost>();
            many.GetComponents(behaviours);
            Assert.AreEqual(3, behaviours.Count);
        }
    }
}
