using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;

namespace UITests
{
    // Opens the module's static helpers to the tests.
    public class OpenStandaloneModule : StandaloneInputModule
    {
        public static MoveDirection Direction(float x, float y) { return DetermineMoveDirection(x, y); }
        public static GameObject CommonRoot(GameObject a, GameObject b) { return FindCommonRoot(a, b); }
    }

    public class TouchModuleTests : UITest
    {
        protected EventSystem m_System;
        protected AreaRaycaster m_Areas;

        [SetUp]
        public void MakeSystem()
        {
            EventSystem.current = null;
            var go = Make("system");
            m_System = Add<EventSystem>(go);
            Add<TouchInputModule>(go);
            m_Areas = Add<AreaRaycaster>(Make("areas"));
            // The module becomes current in a frame of its own.
            World.Frame();
            Events.Take();
        }

        // A touch down and up again, a frame each, at the middle of a
        // 10 x 10 area at (x, y).
        protected void Tap(float x, float y)
        {
            int finger = World.TouchBegin(x + 5, y + 5);
            World.Frame();
            World.TouchEnd(finger);
            World.Frame();
        }

        [Test]
        public void EveryTapCountsOneClick()
        {
            var a = Make("A");
            Add<PointerLog>(a);
            m_Areas.Place(a, 0, 0, 10, 10);
            var b = Make("B");
            Add<PointerLog>(b);
            m_Areas.Place(b, 20, 0, 10, 10);
            Tap(0, 0);
            Assert.AreEqual("A.enter A.down A.up A.click1 A.exit", Events.Take());
            // A finger's payload goes with its release, so a second tap
            // starts counting anew however soon it comes.
            World.Wait(0.05f);
            Tap(0, 0);
            Assert.AreEqual("A.enter A.down A.up A.click1 A.exit", Events.Take());
            Tap(20, 0);
            Assert.AreEqual("B.enter B.down B.up B.click1 B.exit", Events.Take());
        }

        [Test]
        public void APressWithOnlyAClickHandlerAbove()
        {
            var parent = Make("parent");
            Add<ClickLog>(parent);
            var child = Make("child", parent);
            m_Areas.Place(child, 0, 0, 10, 10);
            Tap(0, 0);
            Assert.AreEqual("parent.click1", Events.Take());
        }

        [Test]
        public void AReleaseOverAnotherObjectDropsThere()
        {
            var a = Make("A");
            Add<DownUpLog>(a);
            Add<DragLog>(a);
            Add<ClickLog>(a);
            m_Areas.Place(a, 0, 0, 10, 10);
            var b = Make("B");
            Add<DropLog>(b);
            m_Areas.Place(b, 40, 0, 10, 10);
            int finger = World.TouchBegin(5, 5);
            World.Frame();
            Assert.AreEqual("A.down A.initdrag", Events.Take());
            World.TouchMove(finger, 45, 5);
            World.Frame();
            Assert.AreEqual("A.begindrag A.drag", Events.Take());
            World.TouchEnd(finger);
            World.Frame();
            Assert.AreEqual("A.up B.drop A.enddrag", Events.Take());
        }

        [Test]
        public void TheDragThreshold()
        {
            var cases = new[] { new { move = 4f, expected = "" }, new { move = 5f, expected = "A.begindrag A.drag" } };
            var a = Make("A");
            Add<DragLog>(a);
            m_Areas.Place(a, 0, 0, 50, 50);
            foreach (var row in cases)
            {
                int finger = World.TouchBegin(10, 10);
                World.Frame();
                Assert.AreEqual("A.initdrag", Events.Take());
                World.TouchMove(finger, 10 + row.move, 10);
                World.Frame();
                Assert.AreEqual(row.expected, Events.Take(), "a move of " + row.move);
                World.TouchEnd(finger);
                World.Frame();
                Events.Take();
            }
        }

        [Test]
        public void ADragOfAnotherObjectCancelsTheClick()
        {
            var parent = Make("parent");
            Add<DragLog>(parent);
            var child = Make("child", parent);
            Add<DownUpLog>(child);
            Add<ClickLog>(child);
            m_Areas.Place(child, 0, 0, 50, 50);
            int finger = World.TouchBegin(10, 10);
            World.Frame();
            Assert.AreEqual("child.down parent.initdrag", Events.Take());
            World.TouchMove(finger, 30, 10);
            World.Frame();
            Assert.AreEqual("parent.begindrag child.up parent.drag", Events.Take());
            World.TouchEnd(finger);
            World.Frame();
            Assert.AreEqual("parent.enddrag", Events.Take());
        }

        [Test]
        public void AFingerThatBeginsAndEndsInOneFrame()
        {
            var a = Make("A");
            Add<PointerLog>(a);
            m_Areas.Place(a, 0, 0, 10, 10);
            int finger = World.TouchBegin(5, 5);
            World.TouchEnd(finger);
            World.Frame();
            Assert.AreEqual("A.enter A.down A.up A.click1 A.exit", Events.Take());
            Assert.IsFalse(m_System.IsPointerOverGameObject(0));
        }

        [Test]
        public void EnterAndExitFollowTheCommonRoot()
        {
            var p = Make("P");
            Add<EnterExitLog>(p);
            var c = Make("C", p);
            Add<EnterExitLog>(c);
            var d = Make("D", p);
            Add<EnterExitLog>(d);
            var u = Make("U");
            Add<EnterExitLog>(u);
            m_Areas.Place(c, 0, 0, 10, 10);
            m_Areas.Place(d, 20, 0, 10, 10);
            m_Areas.Place(u, 40, 0, 10, 10);
            int finger = World.TouchBegin(5, 5);
            World.Frame();
            Assert.AreEqual("C.enter P.enter", Events.Take());
            Assert.IsTrue(m_System.IsPointerOverGameObject(0));
            World.TouchMove(finger, 25, 5);
            World.Frame();
            Assert.AreEqual("C.exit D.enter", Events.Take());
            World.TouchMove(finger, 45, 5);
            World.Frame();
            Assert.AreEqual("D.exit P.exit U.enter", Events.Take());
            Assert.AreSame(p, OpenStandaloneModule.CommonRoot(c, d));
            Assert.IsTrue(OpenStandaloneModule.CommonRoot(c, u) == null);
            World.TouchEnd(finger);
            World.Frame();
            Assert.AreEqual("U.exit", Events.Take());
        }

        [Test]
        public void APressElsewhereDeselects()
        {
            var selected = Make("selected");
            Add<SelectLog>(selected);
            m_System.SetSelectedGameObject(selected);
            Events.Take();
            var other = Make("other");
            m_Areas.Place(other, 0, 0, 10, 10);
            Tap(0, 0);
            Assert.AreEqual("selected.deselect", Events.Take());
            Assert.IsTrue(m_System.currentSelectedGameObject == null);
        }
    }

    public class StandaloneModuleTests : UITest
    {
        EventSystem m_System;
        AreaRaycaster m_Areas;
        GameObject m_Selected;

        [SetUp]
        public void MakeSystem()
        {
            EventSystem.current = null;
            var go = Make("system");
            m_System = Add<EventSystem>(go);
            Add<StandaloneInputModule>(go).allowActivationOnMobileDevice = true;
            m_Areas = Add<AreaRaycaster>(Make("areas"));
            m_Selected = Make("S");
            Add<NavigationLog>(m_Selected);
            m_System.firstSelectedGameObject = m_Selected;
            World.Mouse(300, 300);
            World.Frame();
            Assert.AreSame(m_Selected, m_System.currentSelectedGameObject, "activation selects the first object");
            // The mouse's payloads are made in the first frame that processes.
            World.Frame();
            Events.Take();
        }

        [TearDown]
        public void ReleaseKeys()
        {
            foreach (var key in new[] { "right", "up", "return", "escape" })
                World.Key(key, false);
            World.MouseButton(0, false);
            World.Scroll(0, 0);
            World.Frame();
        }

        [Test]
        public void HeldMoveInputRepeatsAtTheDefaultRate()
        {
            World.Key("right", true);
            World.Frame();
            Assert.AreEqual("S.moveRight", Events.Take());
            World.Frame();
            World.Frame();
            Assert.AreEqual("", Events.Take(), "held within a tenth of a second");
            World.Wait(0.08f);
            World.Frame();
            Assert.AreEqual("S.moveRight", Events.Take());
            World.Key("up", true);
            World.Frame();
            Assert.AreEqual("S.moveUp", Events.Take(), "a new direction acts at once");
        }

        [Test]
        public void SubmitAndCancelInOneFrame()
        {
            World.Key("return", true);
            World.Key("escape", true);
            World.Frame();
            Assert.AreEqual("S.submit S.cancel", Events.Take());
        }

        [Test]
        public void DeadZoneTable()
        {
            var cases = new[] {
                new { x = 0.3f, y = 0.3f, expected = MoveDirection.None },
                new { x = 0.5f, y = 0.5f, expected = MoveDirection.Up },
                new { x = -0.7f, y = 0.2f, expected = MoveDirection.Left },
                new { x = 0.6f, y = 0f, expected = MoveDirection.Right },
                new { x = 0.1f, y = -0.9f, expected = MoveDirection.Down },
                new { x = 0f, y = 0f, expected = MoveDirection.None },
            };
            foreach (var row in cases)
                Assert.AreEqual(row.expected, OpenStandaloneModule.Direction(row.x, row.y), row.x + ", " + row.y);
        }

        [Test]
        public void ScrollReachesTheParentsHandler()
        {
            var list = Make("list");
            Add<ScrollLog>(list);
            var item = Make("item", list);
            m_Areas.Place(item, 0, 0, 10, 10);
            World.Mouse(5, 5);
            World.Scroll(0, 1);
            World.Frame();
            Assert.AreEqual("list.scroll", Events.Take());
        }

        [Test]
        public void MouseClickCountsWithinAndAfterTheDoubleClickTime()
        {
            var a = Make("A");
            Add<ClickLog>(a);
            m_Areas.Place(a, 0, 0, 10, 10);
            var b = Make("B");
            Add<ClickLog>(b);
            m_Areas.Place(b, 20, 0, 10, 10);
            var cases = new[] {
                new { x = 5f, wait = 1f, expected = "A.click1" },
                new { x = 5f, wait = 0.1f, expected = "A.click2" },
                new { x = 5f, wait = 0.1f, expected = "A.click3" },
                new { x = 5f, wait = 0.35f, expected = "A.click1" },
                new { x = 25f, wait = 0.05f, expected = "B.click1" },
            };
            foreach (var row in cases)
            {
                World.Mouse(row.x, 5);
                World.Frame();
                World.Wait(row.wait);
                World.MouseButton(0, true);
                World.Frame();
                World.MouseButton(0, false);
                World.Frame();
                Assert.AreEqual(row.expected, Events.Take(), row.x + " after " + row.wait);
            }
        }

        [Test]
        public void AMouseClickSelectsNothingButClicks()
        {
            var a = Make("A");
            Add<PointerLog>(a);
            m_Areas.Place(a, 0, 0, 10, 10);
            World.Mouse(5, 5);
            World.Frame();
            Assert.AreEqual("A.enter", Events.Take());
            World.MouseButton(0, true);
            World.Frame();
            World.MouseButton(0, false);
            World.Frame();
            Assert.AreEqual("A.down A.up A.click1", Events.Take());
            Assert.IsTrue(m_System.currentSelectedGameObject == null, "a press outside the selection deselects");
            Assert.IsTrue(m_System.IsPointerOverGameObject());
        }
    }
}
