using System.Collections;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;
using VantuEngine.UI;

namespace UITests
{
    // Opens the page-repeat routine and the silent set to the tests.
    public class OpenScrollbar : Scrollbar
    {
        public IEnumerator Repeat(PointerEventData eventData) { return ClickRepeat(eventData); }
    }

    public class ScrollbarTests : BarTest
    {
        OpenScrollbar m_Bar;
        RectTransform m_Handle;

        // A 200 x 20 bar whose handle area is the whole bar.
        [SetUp]
        public void MakeScrollbar()
        {
            m_Bar = Bar<OpenScrollbar>("bar", 200, 20);
            m_Handle = Stretched("handle", Stretched("area", m_Bar.gameObject).gameObject);
            m_Bar.handleRect = m_Handle;
            m_Bar.gameObject.SetActive(true);
            m_Bar.onValueChanged.AddListener(value => Events.Add("v=" + Number(value)));
        }

        static string Anchors(RectTransform rect)
        {
            return Number(rect.anchorMin.x) + "," + Number(rect.anchorMin.y) + "-" + Number(rect.anchorMax.x) + "," +
                   Number(rect.anchorMax.y);
        }

        RectTransform Bar() { return m_Bar.GetComponent<RectTransform>(); }

        [Test]
        public void TheHandleSpansItsSizeAtTheValueInEveryDirection()
        {
            var cases = new[] {
                new { direction = Scrollbar.Direction.LeftToRight, handle = "0.2,0-0.4,1" },
                new { direction = Scrollbar.Direction.RightToLeft, handle = "0.6,0-0.8,1" },
                new { direction = Scrollbar.Direction.BottomToTop, handle = "0,0.2-1,0.4" },
                new { direction = Scrollbar.Direction.TopToBottom, handle = "0,0.6-1,0.8" },
            };
            m_Bar.value = 0.25f;
            foreach (var row in cases)
            {
                m_Bar.direction = row.direction;
                Assert.AreEqual(row.handle, Anchors(m_Handle), row.direction.ToString());
            }
        }

        [Test]
        public void StepsSnapTheValueReadBack()
        {
            var cases = new[] {
                new { steps = 3, stored = 0.2f, value = 0f },
                new { steps = 3, stored = 0.3f, value = 0.5f },
                new { steps = 3, stored = 0.25f, value = 0.5f },
                new { steps = 11, stored = 0.34f, value = 0.3f },
                new { steps = 1, stored = 0.34f, value = 0.34f },
                new { steps = 0, stored = 0.34f, value = 0.34f },
                new { steps = 0, stored = -1f, value = 0f },
                new { steps = 0, stored = 2f, value = 1f },
                // From data, above the declared range, used as stored.
                new { steps = 21, stored = 0.34f, value = 0.35f },
            };
            foreach (var row in cases)
            {
                m_Bar.numberOfSteps = row.steps;
                m_Bar.value = row.stored;
                Assert.AreEqual(row.value, m_Bar.value, 1e-6, row.steps + " steps, " + row.stored);
            }
            m_Bar.size = -1;
            Assert.AreEqual(0.0, m_Bar.size, 0);
            m_Bar.size = 3;
            Assert.AreEqual(1.0, m_Bar.size, 0);
        }

        [Test]
        public void TheSameValueNotifiesAgainWithSteps()
        {
            m_Bar.value = 0.3f;
            Assert.AreEqual("v=0.3", Events.Take());
            m_Bar.value = 0.3f;
            Assert.AreEqual("", Events.Take(), "continuous");
            m_Bar.numberOfSteps = 3;
            Assert.AreEqual("v=0.5", Events.Take());
            // The stored 0.3 differs from the stepped 0.5 it reads as.
            m_Bar.value = 0.3f;
            m_Bar.value = 0.3f;
            Assert.AreEqual("v=0.5 v=0.5", Events.Take());
        }

        [Test]
        public void KeyboardStepsAreATenthOrOneStep()
        {
            var cases = new[] {
                new { steps = 0, direction = Scrollbar.Direction.LeftToRight, move = MoveDirection.Right,
                      value = 0.6f },
                new { steps = 1, direction = Scrollbar.Direction.LeftToRight, move = MoveDirection.Left, value = 0.4f },
                new { steps = 0, direction = Scrollbar.Direction.RightToLeft, move = MoveDirection.Right,
                      value = 0.4f },
                new { steps = 0, direction = Scrollbar.Direction.BottomToTop, move = MoveDirection.Up, value = 0.6f },
                new { steps = 0, direction = Scrollbar.Direction.TopToBottom, move = MoveDirection.Up, value = 0.4f },
                new { steps = 0, direction = Scrollbar.Direction.TopToBottom, move = MoveDirection.Down, value = 0.6f },
                new { steps = 5, direction = Scrollbar.Direction.BottomToTop, move = MoveDirection.Down,
                      value = 0.25f },
                new { steps = 0, direction = Scrollbar.Direction.LeftToRight, move = MoveDirection.Up, value = 0.5f },
            };
            foreach (var row in cases)
            {
                m_Bar.numberOfSteps = row.steps;
                m_Bar.direction = row.direction;
                m_Bar.value = 0.5f;
                m_Bar.OnMove(Move(row.move));
                Assert.AreEqual(row.value, m_Bar.value, 1e-6, row.steps + " " + row.direction + " " + row.move);
            }
        }

        [Test]
        public void DraggingMovesTheHandleWithTheGrabPoint()
        {
            m_Bar.value = 0;
            m_Bar.size = 0.5f;
            // The handle covers -100 to 0 of the bar's local space.
            PointerEventData press = At(Bar(), -80, 0);
            m_Bar.OnBeginDrag(press);
            press.position += new Vector2(25, 0);
            m_Bar.OnDrag(press);
            Assert.AreEqual(0.25, m_Bar.value, 1e-5);
            m_Bar.OnDrag(At(Bar(), 500, 0));
            Assert.AreEqual(1.0, m_Bar.value, 0);
            m_Bar.direction = Scrollbar.Direction.RightToLeft;
            m_Bar.OnBeginDrag(At(Bar(), 50, 0));
            m_Bar.OnDrag(At(Bar(), 0, 0));
            Assert.AreEqual(0.5, m_Bar.value, 1e-5);

            // A handle as long as the track takes no drag.
            m_Bar.size = 1;
            m_Bar.OnBeginDrag(At(Bar(), 0, 0));
            m_Bar.OnDrag(At(Bar(), -90, 0));
            Assert.AreEqual(0.5, m_Bar.value, 0);
            // Nor does another button.
            m_Bar.size = 0.5f;
            m_Bar.OnDrag(At(Bar(), -90, 0, 1));
            Assert.AreEqual(0.5, m_Bar.value, 0);
            var data = new PointerEventData(m_System);
            m_Bar.OnInitializePotentialDrag(data);
            Assert.IsFalse(data.useDragThreshold);
        }

        [Test]
        public void AHeldPointerPagesOncePerFrameUntilTheHandleReachesIt()
        {
            m_Bar.size = 0.2f;
            m_Bar.value = 1;
            Events.Take();
            // The handle spans 60 to 100 of the bar; the pointer is held at -70.
            PointerEventData press = At(Bar(), -70, 0);
            m_Bar.OnPointerDown(press);
            Assert.AreEqual("v=0.8", Events.Take(), "at once");
            World.Frame();
            Assert.AreEqual("v=0.6", Events.Take());
            World.Frame();
            World.Frame();
            World.Frame();
            // Now the handle covers -100 to -60, over the pointer.
            Assert.AreEqual("v=0.4 v=0.2 v=0", Events.Take());
            World.Frame();
            Assert.AreEqual("", Events.Take());
            m_Bar.OnPointerUp(press);
            World.Frame();

            // A drag ends the repeat.
            PointerEventData again = At(Bar(), 70, 0);
            m_Bar.OnPointerDown(again);
            Assert.AreEqual("v=0.2", Events.Take());
            m_Bar.OnBeginDrag(again);
            World.Frame();
            World.Frame();
            Assert.AreEqual("", Events.Take());
            Assert.AreEqual(0.2, m_Bar.value, 1e-6);
        }

        [Test]
        public void ThePageRepeatNeverOutlivesItsScrollbar()
        {
            m_Bar.value = 1;
            Events.Take();
            m_Bar.OnPointerDown(At(Bar(), -90, 0));
            Assert.AreEqual("v=0.8", Events.Take());
            Object.DestroyImmediate(m_Bar.gameObject);
            World.Frame();
            World.Frame();
            Assert.AreEqual("", Events.Take());
            Assert.AreEqual("", TakeLog());
        }

        [Test]
        public void TheRepeatRoutineEndsWhenDisposedAndRefusesAReset()
        {
            IEnumerator routine = m_Bar.Repeat(At(Bar(), -90, 0));
            Assert.Throws<System.NotSupportedException>(() => routine.Reset());
            ((System.IDisposable)routine).Dispose();
            Assert.IsFalse(routine.MoveNext());
        }

        [Test]
        public void SetDirectionFlipsTheLayouts()
        {
            m_Bar.SetDirection(Scrollbar.Direction.BottomToTop, true);
            Assert.AreEqual(20.0, Bar().sizeDelta.x, 0);
            Assert.AreEqual(200.0, Bar().sizeDelta.y, 0);
            m_Bar.SetDirection(Scrollbar.Direction.LeftToRight, false);
            Assert.AreEqual(20.0, Bar().sizeDelta.x, 0);
        }
    }
}
