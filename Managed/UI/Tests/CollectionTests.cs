using System;
using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine.UI;
using VantuEngine.UI.Collections;

namespace UITests
{
    public class Item
    {
        public string name;
        public Item() { }
        public Item(string name) { this.name = name; }
        public override string ToString() { return name; }
    }

    public class PoolTests : UITest
    {
        [Test]
        public void CountsFollowGetsAndReleasesAndTheLastReleasedComesFirst()
        {
            var pool = new ObjectPool<Item>(null, null);
            var a = pool.Get();
            var b = pool.Get();
            var c = pool.Get();
            Assert.AreEqual("3 3 0", pool.countAll + " " + pool.countActive + " " + pool.countInactive);
            pool.Release(a);
            pool.Release(b);
            pool.Release(c);
            Assert.AreEqual("3 0 3", pool.countAll + " " + pool.countActive + " " + pool.countInactive);
            Assert.AreSame(c, pool.Get());
            Assert.AreEqual(3, pool.countAll);
        }

        [Test]
        public void CallbacksRunOnGetAndRelease()
        {
            var calls = new List<string>();
            var pool = new ObjectPool<List<int>>(list => calls.Add("get" + list.Count), list => list.Clear());
            var first = pool.Get();
            first.Add(7);
            pool.Release(first);
            var again = pool.Get();
            Assert.AreSame(first, again);
            Assert.AreEqual("get0 get0", string.Join(" ", calls));
        }

        [Test]
        public void ARepeatedReleaseIsLoggedAndNotHandedOutTwice()
        {
            var pool = new ObjectPool<Item>(null, null);
            var a = pool.Get();
            pool.Release(a);
            pool.Release(a);
            Assert.AreEqual("Error: Internal error. Trying to destroy object that is already released to pool.",
                            TakeLog());
            Assert.AreEqual(1, pool.countInactive);
            Assert.AreSame(a, pool.Get());
            Assert.AreNotSame(a, pool.Get());
        }

        [Test]
        public void ListPoolsHandOutEmptyLists()
        {
            var components = ComponentListPool.Get();
            components.Add(null);
            ComponentListPool.Release(components);
            Assert.AreEqual(0, ComponentListPool.Get().Count);
            var canvases = CanvasListPool.Get();
            canvases.Add(null);
            CanvasListPool.Release(canvases);
            Assert.AreEqual(0, CanvasListPool.Get().Count);
        }
    }

    public class IndexedSetTests
    {
        static readonly Item a = new Item("a"), b = new Item("b"), c = new Item("c"), d = new Item("d");

        static IndexedSet<Item> Abcd()
        {
            var set = new IndexedSet<Item>();
            set.Add(a);
            set.Add(b);
            set.Add(c);
            set.Add(d);
            return set;
        }

        static string Show(IndexedSet<Item> set)
        {
            var parts = new List<string>();
            for (int i = 0; i < set.Count; ++i)
            {
                Assert.AreEqual(i, set.IndexOf(set[i]), "the map follows the list");
                parts.Add(set[i].name);
            }
            return string.Join(",", parts);
        }

        [Test]
        public void ChangesAsATable()
        {
            var cases = new[] {
                new { what = "remove b", change = (Action<IndexedSet<Item>>)(s => s.Remove(b)), expected = "a,d,c" },
                new { what = "remove b then c", change = (Action<IndexedSet<Item>>)(s => { s.Remove(b); s.Remove(c); }),
                      expected = "a,d" },
                new { what = "remove the last", change = (Action<IndexedSet<Item>>)(s => s.RemoveAt(3)), expected = "a,b,c" },
                new { what = "add again", change = (Action<IndexedSet<Item>>)(s => s.Add(b)), expected = "a,b,c,d" },
                new { what = "remove all b and d",
                      change = (Action<IndexedSet<Item>>)(s => s.RemoveAll(x => x == b || x == d)), expected = "a,c" },
                new { what = "remove all", change = (Action<IndexedSet<Item>>)(s => s.RemoveAll(x => true)), expected = "" },
                new { what = "sort descending",
                      change = (Action<IndexedSet<Item>>)(s => s.Sort((x, y) => string.CompareOrdinal(y.name, x.name))),
                      expected = "d,c,b,a" },
                new { what = "write d over a", change = (Action<IndexedSet<Item>>)(s => s[0] = d), expected = "d,b,c" },
                new { what = "clear", change = (Action<IndexedSet<Item>>)(s => s.Clear()), expected = "" },
            };
            foreach (var row in cases)
            {
                var set = Abcd();
                row.change(set);
                Assert.AreEqual(row.expected, Show(set), row.what);
            }
        }

        [Test]
        public void LookupsOfAbsentElements()
        {
            var set = Abcd();
            set.Remove(b);
            Assert.AreEqual(-1, set.IndexOf(b));
            Assert.IsFalse(set.Contains(b));
            Assert.IsFalse(set.Remove(b));
            Assert.IsFalse(set.Contains(null));
            Assert.AreEqual(1, set.IndexOf(d));
            Assert.IsFalse(set.IsReadOnly);
        }

        [Test]
        public void RefusedOperationsChangeNothing()
        {
            var set = Abcd();
            var insert = Assert.Throws<NotSupportedException>(() => set.Insert(0, new Item("e")));
            Assert.AreEqual(
                "Random Insertion is semantically invalid, since this structure does not guarantee ordering.",
                insert.Message);
            var typed = Assert.Throws<NotImplementedException>(() => set.GetEnumerator());
            Assert.AreEqual("The requested feature is not implemented.", typed.Message);
            Assert.Throws<NotImplementedException>(() => ((System.Collections.IEnumerable)set).GetEnumerator());
            Assert.Throws<ArgumentOutOfRangeException>(() => set.RemoveAt(4));
            Assert.Throws<ArgumentOutOfRangeException>(() => { var x = set[-1]; });
            Assert.Throws<ArgumentNullException>(() => set.Add(null));
            Assert.AreEqual("a,b,c,d", Show(set));
            var copy = new Item[5];
            set.CopyTo(copy, 1);
            Assert.AreSame(d, copy[4]);
        }
    }
}
