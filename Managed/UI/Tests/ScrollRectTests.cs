using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;
using VantuEngine.UI;

namespace UITests
{
    // Counts its layout rebuilds, and may act on a scroll rect during one.
    public class RebuildProbe : ICanvasElement
    {
        public Transform owner;
        public int layoutRebuilds;
        public ScrollRect scrollDuringLayout;

        public void Rebuild(CanvasUpdate executing)
        {
            if (executing != CanvasUpdate.Layout)
                return;
            layoutRebuilds++;
            if (scrollDuringLayout != null)
                scrollDuringLayout.verticalNormalizedPosition = 0.25f;
        }

        public Transform transform
        {
            get
            {
                return owner;
            }
        }
        public bool IsDestroyed() { return owner == null; }
    }

    // Runs the per-frame update at the test's call.
    public class SteppedScrollRect : ScrollRect
    {
        public void Step() { LateUpdate(); }
    }

    // A 400 x 400 view centred on an overlay canvas over a content centred
    // on it, 1000 tall unless a test says otherwise. Pointer events carry
    // world points, which on an overlay canvas are screen points.
    public class ScrollRectTests : GraphicTest
    {
        EventSystem m_System;
        ScrollRect m_Scroll;
        RectTransform m_View;
        RectTransform m_Content;
        bool m_LogPositions = true;
        int m_Notifications;

        [SetUp]
        public void MakeScrollRect()
        {
            EventSystem.current = null;
            m_System = Add<EventSystem>(Make("system"));
            Canvas canvas = MakeCanvas("canvas");
            var view = MakeGraphic<PlainGraphic>("view", canvas.gameObject, 400, 400);
            m_View = view.rectTransform;
            m_Content = MakeGraphic<PlainGraphic>("content", view.gameObject, 400, 1000).rectTransform;
            m_Scroll = Add<SteppedScrollRect>(view.gameObject);
            m_Scroll.content = m_Content;
            m_Scroll.onValueChanged.AddListener(position =>
            {
                m_Notifications++;
                if (m_LogPositions)
                    Events.Add("p=" + Number(position.x) + "," + Number(position.y));
            });
        }

        PointerEventData At(float x, float y)
        {
            Vector3 world = m_View.TransformPoint(new Vector3(x, y, 0));
            return new PointerEventData(m_System) { position = new Vector2(world.x, world.y) };
        }

        PointerEventData Scrolled(float x, float y)
        {
            return new PointerEventData(m_System) { scrollDelta = new Vector2(x, y) };
        }

        void DragBy(float x, float y)
        {
            m_Scroll.OnBeginDrag(At(0, 0));
            m_Scroll.OnDrag(At(x, y));
        }

        float Y() { return m_Content.anchoredPosition.y; }

        [Test]
        public void ContentSmallerThanTheViewIsPaddedAroundItsPivot()
        {
            var cases = new[] {
                new { pivot = 0f, normalized = 0f, rest = -200f },
                new { pivot = 0.5f, normalized = 0f, rest = 0f },
                new { pivot = 1f, normalized = 1f, rest = 200f },
            };
            m_Content.sizeDelta = new Vector2(100, 100);
            foreach (var row in cases)
            {
                m_Content.pivot = new Vector2(row.pivot, row.pivot);
                m_Content.anchoredPosition = Vector2.zero;
                m_Scroll.velocity = Vector2.zero;
                Assert.AreEqual(row.normalized, m_Scroll.horizontalNormalizedPosition, 0, "pivot " + row.pivot);
                Assert.AreEqual(row.normalized, m_Scroll.verticalNormalizedPosition, 0, "pivot " + row.pivot);
                // Any elastic pull springs back to where the content meets
                // the view's edges on its pivot's side.
                DragBy(30, -60);
                m_Scroll.OnEndDrag(At(30, -60));
                for (int i = 0; i < 60; ++i)
                    World.Frame();
                Assert.AreEqual(row.rest, m_Content.anchoredPosition.x, 0.01, "x, pivot " + row.pivot);
                Assert.AreEqual(row.rest, Y(), 0.01, "y, pivot " + row.pivot);
            }
        }

        [Test]
        public void AnElasticDragPastTheBoundRubberBandsAndReturnsWithoutOvershoot()
        {
            // The content's bottom reaches the view's at 300.
            DragBy(0, 400);
            Assert.AreEqual(348.35, Y(), 0.01);
            m_Scroll.OnEndDrag(At(0, 400));
            float previous = Y();
            for (int i = 0; i < 50; ++i)
            {
                World.Frame();
                Assert.IsTrue(Y() >= 300 - 1e-3f && Y() <= previous, "frame " + i + " at " + Y());
                previous = Y();
            }
            Assert.AreEqual(300.0, Y(), 0.01);
            // Past the other end likewise, and the right button drags nothing.
            DragBy(0, -700);
            Assert.AreEqual(-348.35, Y(), 0.01);
            var right = At(0, 100);
            right.button = PointerEventData.InputButton.Right;
            m_Scroll.OnDrag(right);
            Assert.AreEqual(-348.35, Y(), 0.01);
        }

        [Test]
        public void InertiaDecaysByTheRateEachSecondAndStopsBelowOne()
        {
            m_Scroll.movementType = ScrollRect.MovementType.Unrestricted;
            m_Scroll.velocity = new Vector2(0, 1000);
            for (int i = 0; i < 50; ++i)
                World.Frame();
            Assert.AreEqual(135.0, m_Scroll.velocity.y, 0.05);
            Assert.IsTrue(Y() > 400, "moved " + Y());

            m_Scroll.velocity = new Vector2(0.9f, 0);
            Vector2 before = m_Content.anchoredPosition;
            World.Frame();
            Assert.AreEqual(Vector2.zero, m_Scroll.velocity);
            Assert.AreEqual(before, m_Content.anchoredPosition);

            m_Scroll.inertia = false;
            m_Scroll.velocity = new Vector2(0, 1000);
            World.Frame();
            Assert.AreEqual(Vector2.zero, m_Scroll.velocity);
        }

        [Test]
        public void ClampedMovementNeverPassesTheBounds()
        {
            m_Scroll.movementType = ScrollRect.MovementType.Clamped;
            DragBy(0, 1000);
            Assert.AreEqual(300.0, Y(), 1e-4, "drag");
            m_Scroll.OnEndDrag(At(0, 1000));
            m_Content.anchoredPosition = Vector2.zero;
            m_Scroll.OnScroll(Scrolled(0, 1000));
            Assert.AreEqual(-300.0, Y(), 1e-4, "scroll");
            m_Scroll.velocity = new Vector2(0, 5000);
            for (int i = 0; i < 20; ++i)
            {
                World.Frame();
                Assert.IsTrue(Y() <= 300 + 1e-4f, "inertia at " + Y());
            }
            Assert.AreEqual(300.0, Y(), 1e-4);
        }

        [Test]
        public void ScrollDeltasTurnTowardsTheOneAllowedAxis()
        {
            m_Content.sizeDelta = new Vector2(1000, 1000);
            var cases = new[] {
                new { horizontal = true, vertical = true, delta = new Vector2(4, 3), moved = new Vector2(4, -3) },
                new { horizontal = false, vertical = true, delta = new Vector2(5, 2), moved = new Vector2(0, 5) },
                new { horizontal = false, vertical = true, delta = new Vector2(2, 5), moved = new Vector2(0, -5) },
                new { horizontal = true, vertical = false, delta = new Vector2(2, 5), moved = new Vector2(-5, 0) },
                new { horizontal = true, vertical = false, delta = new Vector2(5, 2), moved = new Vector2(5, 0) },
            };
            m_Scroll.scrollSensitivity = 2;
            foreach (var row in cases)
            {
                m_Scroll.horizontal = row.horizontal;
                m_Scroll.vertical = row.vertical;
                m_Content.anchoredPosition = Vector2.zero;
                m_Scroll.OnScroll(Scrolled(row.delta.x, row.delta.y));
                Assert.AreEqual(row.moved * 2, m_Content.anchoredPosition,
                                row.horizontal + " " + row.vertical + " " + row.delta);
            }
        }

        [Test]
        public void SmallNormalizedChangesAreIgnoredAndOthersStopThatAxis()
        {
            Assert.AreEqual(0.5, m_Scroll.verticalNormalizedPosition, 1e-6);
            m_Scroll.velocity = new Vector2(7, 50);
            // 600 hidden units: 0.005 / 600 moves less than 0.01.
            m_Scroll.verticalNormalizedPosition = 0.5f + 0.005f / 600;
            Assert.AreEqual(0.0, Y(), 0);
            Assert.AreEqual(new Vector2(7, 50), m_Scroll.velocity);
            m_Scroll.verticalNormalizedPosition = 0;
            Assert.AreEqual(300.0, Y(), 1e-3);
            Assert.AreEqual(new Vector2(7, 0), m_Scroll.velocity);
            m_Scroll.normalizedPosition = new Vector2(0, 1);
            Assert.AreEqual(-300.0, Y(), 1e-3);
        }

        Scrollbar MakeBar(string name)
        {
            var bar = MakeGraphic<PlainGraphic>(name, m_View.gameObject, 20, 400).gameObject;
            var handle = MakeGraphic<PlainGraphic>(name + "Handle", bar, 0, 0).rectTransform;
            var scrollbar = Add<Scrollbar>(bar);
            scrollbar.handleRect = handle;
            scrollbar.direction = Scrollbar.Direction.BottomToTop;
            return scrollbar;
        }

        [Test]
        public void ScrollbarsFollowTheContentAndMoveIt()
        {
            Scrollbar bar = MakeBar("vbar");
            m_Scroll.verticalScrollbar = bar;
            World.Frame();
            Assert.AreEqual(0.4, bar.size, 1e-6);
            Assert.AreEqual(0.5, bar.value, 1e-6);
            // A bar moved by hand stops that axis's movement.
            m_Scroll.velocity = new Vector2(7, 50);
            bar.value = 1;
            Assert.AreEqual(-300.0, Y(), 1e-3);
            Assert.AreEqual(new Vector2(7, 0), m_Scroll.velocity);
            // Pulled past the bound, the handle shrinks.
            m_Scroll.velocity = Vector2.zero;
            DragBy(0, -100);
            World.Frame();
            Assert.AreEqual((400 - 48.35) / 1000, bar.size, 1e-4);
            m_Scroll.OnEndDrag(At(0, 0));
            // A replaced bar is no longer listened to.
            Scrollbar other = MakeBar("other");
            m_Scroll.verticalScrollbar = other;
            float y = Y();
            bar.value = 0;
            Assert.AreEqual(y, Y(), 0);
        }

        [Test]
        public void EachEnableForcesOneCanvasUpdateAndNeverDuringLayout()
        {
            var probe = new RebuildProbe { owner = m_View };
            var cases = new[] { new { reenable = false, rebuilds = 1 }, new { reenable = false, rebuilds = 0 },
                                new { reenable = true, rebuilds = 1 } };
            foreach (var row in cases)
            {
                if (row.reenable)
                {
                    m_Scroll.enabled = false;
                    m_Scroll.enabled = true;
                }
                probe.layoutRebuilds = 0;
                CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(probe);
                m_Scroll.OnScroll(Scrolled(0, 1));
                Assert.AreEqual(row.rebuilds, probe.layoutRebuilds, "re-enabled " + row.reenable);
                CanvasUpdateRegistry.UnRegisterCanvasElementForRebuild(probe);
            }
            // Scrolled from inside a layout rebuild, the update is not forced
            // again into itself.
            m_Scroll.enabled = false;
            m_Scroll.enabled = true;
            probe.layoutRebuilds = 0;
            probe.scrollDuringLayout = m_Scroll;
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(probe);
            World.UpdateCanvases();
            Assert.AreEqual(1, probe.layoutRebuilds);
            Assert.AreEqual(0.25, m_Scroll.verticalNormalizedPosition, 1e-4);
            CanvasUpdateRegistry.UnRegisterCanvasElementForRebuild(probe);
            Assert.AreEqual("", TakeLog());
        }

        [Test]
        public void DraggingEstimatesTheVelocityAndAZeroFrameKeepsIt()
        {
            m_Scroll.OnBeginDrag(At(0, 0));
            World.Frame();
            m_Scroll.OnDrag(At(0, 20));
            World.Frame();
            // 20 units in 0.02 s, blended in by a fifth.
            Assert.AreEqual(200.0, m_Scroll.velocity.y, 0.01);
            m_Scroll.OnDrag(At(0, 40));
            World.Wait(-0.02);
            World.Frame();
            Assert.AreEqual(0.0, Time.unscaledDeltaTime, 0);
            // Compared so that a NaN fails too.
            Assert.IsTrue(Mathf.Abs(m_Scroll.velocity.y - 200) < 0.01f, "a frame of no time: " + m_Scroll.velocity);
            Events.Take();
            World.Frame();
            // The move of the still frame is not counted later either.
            Assert.AreEqual(160.0, m_Scroll.velocity.y, 0.01);
            // Releasing lets it glide.
            m_Scroll.OnEndDrag(At(0, 40));
            World.Frame();
            Assert.IsTrue(Y() > 40, "glides to " + Y());
            Assert.IsTrue(Events.Take().StartsWith("p="));
        }

        [Test]
        public void WithoutContentNothingMoves()
        {
            m_Scroll.content = null;
            Assert.IsFalse(m_Scroll.IsActive());
            m_Scroll.OnScroll(Scrolled(0, 10));
            DragBy(0, 10);
            World.Frame();
            Assert.AreEqual(Vector2.zero, m_Content.anchoredPosition);
            Assert.AreEqual("", TakeLog());
        }
    
        [Test]
        public void FramesOfMovementAllocateNothing()
        {
            m_LogPositions = false;
            m_Scroll.verticalScrollbar = MakeBar("vbar");
            Scrollbar horizontal = MakeBar("hbar");
            horizontal.direction = Scrollbar.Direction.LeftToRight;
            m_Scroll.horizontalScrollbar = horizontal;
            for (int i = 0; i < 20; ++i)
                MakeGraphic<PlainGraphic>("row" + i, m_Content.gameObject, 380, 40);
            m_Content.sizeDelta = new Vector2(800, 1000);
            m_Scroll.movementType = ScrollRect.MovementType.Unrestricted;
            m_Scroll.decelerationRate = 1;
            var stepped = (SteppedScrollRect)m_Scroll;
            m_Scroll.velocity = new Vector2(30, 50);
            stepped.Step();
            stepped.Step();
            int notified = m_Notifications;
            int collections = System.GC.CollectionCount(0);
            long before = System.GC.GetTotalMemory(false);
            for (int i = 0; i < 2000; ++i)
                stepped.Step();
            long grown = System.GC.GetTotalMemory(false) - before;
            Assert.AreEqual(2000, m_Notifications - notified, "every step moved");
            Assert.AreEqual(0, System.GC.CollectionCount(0) - collections);
            Assert.AreEqual(0.0, grown, 0);
        }

        // A finger dragging the view through the touch module and the
        // canvas's raycaster moves the content with it.
        [Test]
        public void AFingerDragsTheContent()
        {
            m_System.gameObject.AddComponent<TouchInputModule>();
            m_View.parent.gameObject.AddComponent<GraphicRaycaster>();
            World.Frame();
            World.UpdateCanvases();
            Vector3 centre = m_View.position;
            int finger = World.TouchBegin(centre.x, centre.y);
            World.Frame();
            for (int i = 1; i <= 4; ++i)
            {
                World.TouchMove(finger, centre.x, centre.y + 10 * i);
                World.Frame();
            }
            // The drag starts where the finger passed the threshold, at the
            // first move.
            Assert.AreEqual(30.0, Y(), 1e-3);
            World.TouchEnd(finger);
            World.Frame();
            World.Frame();
            Assert.IsTrue(Y() > 30, "glides on to " + Y());
        }
    }
}

namespace UITests
{
    // Key moves and the scroll wheel reach the controls through the
    // standalone module and the input manager's axes.
    public class StandaloneControlInputTests : SelectableTest
    {
        [Test]
        public void AnArrowKeyStepsASelectedSlider()
        {
            var slider = Control<Slider>("slider", 0, 0);
            slider.value = 0.5f;
            slider.Select();
            World.Key("right", true);
            World.Frame();
            World.Key("right", false);
            World.Frame();
            Assert.AreEqual(0.6, slider.value, 1e-6);
        }

        [Test]
        public void TheWheelScrollsTheViewUnderTheMouse()
        {
            var view = MakeGraphic<PlainGraphic>("view", m_Canvas.gameObject, 100, 100);
            var content = MakeGraphic<PlainGraphic>("content", view.gameObject, 100, 1000).rectTransform;
            var scroll = Add<ScrollRect>(view.gameObject);
            scroll.content = content;
            m_Areas.Place(view.gameObject, 0, 0, 10, 10);
            World.Mouse(5, 5);
            World.Frame();
            World.Scroll(0, 3);
            World.Frame();
            World.Scroll(0, 0);
            Assert.AreEqual(-3.0, content.anchoredPosition.y, 1e-4);
            Assert.AreEqual(0.0, content.anchoredPosition.x, 0);
        }
    }
}
