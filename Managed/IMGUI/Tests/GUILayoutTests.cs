using System;
using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;

namespace IMGUITests
{
    // Automatic layout's two runs per event, as the begin and end of a pass
    // drive them.
    public class GUILayoutTests : IMGUITest
    {
        [SetUp]
        public void UseBars() { ScrollBars.Use(); }

        [TearDown]
        public void Reset()
        {
            Event.current = null;
            ScrollBars.Release();
        }

        static void Run(int owner, EventType type, Action gui, float x = 0, float y = 0)
        {
            Pass(type, x, y,
                 () =>
                 {
                     GUILayoutUtility.SelectIDList(owner, false);
                     GUILayoutUtility.Begin(owner);
                     gui();
                     if (type == EventType.Layout)
                         GUILayoutUtility.Layout();
                 });
        }

        static GUIStyle Plain(int margin)
        {
            var style = new GUIStyle();
            style.stretchWidth = false;
            style.stretchHeight = false;
            style.margin.left = style.margin.right = style.margin.top = style.margin.bottom = margin;
            return style;
        }

        static Rect Control(GUIStyle style, float width, float height)
        {
            return GUILayoutUtility.GetRect(GUIContent.none, style, GUILayout.Width(width), GUILayout.Height(height));
        }

        [Test]
        public void TheLayoutRunRecordsAndTheRealRunReadsTheRectangles()
        {
            GUIStyle style = Plain(0);
            var rects = new List<Rect>();
            Action gui = () =>
            {
                rects.Add(Control(style, 40, 10));
                GUILayoutUtility.EndGroup("anything");
                rects.Add(Control(style, 40, 10));
            };
            Run(301, EventType.Layout, gui);
            Assert.AreEqual(new Rect(0, 0, 1, 1), rects[0], "recorded, not placed");
            Assert.AreEqual(new Rect(0, 0, 1, 1), rects[1]);
            rects.Clear();
            Run(301, EventType.Repaint, gui);
            Assert.AreEqual(new Rect(0, 0, 40, 10), rects[0]);
            Assert.AreEqual(new Rect(0, 10, 40, 10), rects[1]);

            GUILayoutGroup top = GUILayoutUtility.SelectIDList(301, false).topLevel;
            Assert.AreEqual(Mathf.Min(Screen.width, 40f), top.rect.width, "the owner's group takes what it needs");
            Run(302, EventType.Layout, () => Control(style, 50000, 50000));
            top = GUILayoutUtility.SelectIDList(302, false).topLevel;
            Assert.AreEqual((float)Screen.width, top.rect.width, "but no more than the screen");
            Assert.AreEqual((float)Screen.height, top.rect.height);
            Assert.AreEqual(2, GUILayoutUtility.SelectIDList(301, false).topLevel.entries.Count,
                            "owners keep their own trees");
        }

        [Test]
        public void ALayoutEventStartsFromEmptyGroupsAndLeavesHandedOutOffsetsAlone()
        {
            GUIStyle style = Plain(4);
            Action nested = () =>
            {
                GUILayoutUtility.BeginLayoutGroup(GUIStyle.none, null, typeof(GUILayoutGroup));
                Control(style, 10, 10);
                GUILayoutUtility.EndLayoutGroup();
                GUILayoutUtility.BeginLayoutArea(style, typeof(GUILayoutGroup));
                GUILayoutUtility.EndLayoutGroup();
            };
            Run(351, EventType.Layout, nested);
            GUILayoutUtility.LayoutCache cache = GUILayoutUtility.SelectIDList(351, false);
            RectOffset old = cache.topLevel.margin;
            Assert.AreEqual(4, old.left, "the nested group's margins passed up");
            cache.topLevel.spacing = 5;
            cache.topLevel.windowID = 9;

            GUIStyle narrow = Plain(2);
            Run(351, EventType.Layout, () => Control(narrow, 30, 10));
            GUILayoutGroup top = GUILayoutUtility.SelectIDList(351, false).topLevel;
            Assert.AreEqual(1, top.entries.Count, "only this event's control");
            Assert.AreEqual(0f, top.spacing);
            Assert.AreEqual(-1, top.windowID);
            Assert.AreEqual(0, GUILayoutUtility.SelectIDList(351, false).windows.entries.Count, "no area this time");
            Assert.AreEqual(2, top.margin.left);
            Assert.AreEqual(4, old.left, "the old tree's offset keeps its value");
            Rect got = new Rect();
            Run(351, EventType.Repaint, () => got = Control(narrow, 30, 10));
            Assert.AreEqual(new Rect(0, 0, 30, 10), got);
        }

        [Test]
        public void OwnersAndWindowsKeepTheirCachesWhateverTheirIds()
        {
            // 0 and 65 meet in one slot of the selection's recent table.
            var picked = new List<GUILayoutUtility.LayoutCache>();
            for (int round = 0; round < 2; ++round)
            {
                picked.Add(GUILayoutUtility.SelectIDList(0, false));
                picked.Add(GUILayoutUtility.SelectIDList(65, false));
                picked.Add(GUILayoutUtility.SelectIDList(65, true));
                picked.Add(GUILayoutUtility.SelectIDList(0, true));
            }
            for (int i = 0; i < 4; ++i)
            {
                Assert.AreSame(picked[i], picked[i + 4], "the same cache at the second round, " + i);
                for (int j = 0; j < i; ++j)
                    Assert.AreNotSame(picked[i], picked[j], "two ids or kinds, " + i + " and " + j);
            }
        }

        [Test]
        public void AUsedEventNeitherConsumesNorPlacesButRecordsGroups()
        {
            GUIStyle style = Plain(0);
            Run(311, EventType.Layout, () => Control(style, 10, 10));
            GUILayoutGroup top = GUILayoutUtility.SelectIDList(311, false).topLevel;
            Rect got = new Rect();
            Run(311, EventType.Used,
                () =>
                {
                    got = Control(style, 10, 10);
                    GUILayoutUtility.BeginLayoutGroup(style, null, typeof(GUILayoutGroup));
                    GUILayoutUtility.EndLayoutGroup();
                    GUILayoutUtility.BeginLayoutArea(style, typeof(GUILayoutGroup));
                    GUILayoutUtility.EndLayoutGroup();
                });
            Assert.AreEqual(new Rect(0, 0, 1, 1), got);
            Assert.AreEqual(0, top.cursor, "nothing consumed");
            Assert.AreEqual(2, top.entries.Count, "the group was recorded");
            Assert.AreEqual(1, GUILayoutUtility.SelectIDList(311, false).windows.entries.Count, "and the area");
        }

        [Test]
        public void AnAreaIsPlacedByItsRectangleWhateverItsContentNeeds()
        {
            GUIStyle style = Plain(3);
            Rect child = new Rect();
            Vector2 mouse = Vector2.zero;
            Action gui = () =>
            {
                GUILayout.BeginArea(new Rect(100, 50, 200, 80));
                child = Control(style, 400, 10);
                mouse = Event.current.mousePosition;
                GUILayout.EndArea();
            };
            Run(321, EventType.Layout, gui);
            Run(321, EventType.Repaint, gui, 110, 60);
            GUILayoutGroup area = (GUILayoutGroup)GUILayoutUtility.SelectIDList(321, false).windows.entries[0];
            Assert.AreEqual(new Rect(100, 50, 200, 80), area.rect);
            Assert.AreEqual(new Rect(0, 0, 400, 10), child,
                            "placed from the corner, the margins passed up to the area");
            Assert.AreEqual(new Vector2(10, 10), mouse, "and drawn relative to it");
        }

        [Test]
        public void HeightDependentStylesAreRecordedAsSizers()
        {
            var wrapped = new GUIStyle();
            World.SetWrapping(wrapped, 1, (int)ImagePosition.ImageAbove);
            var imageOnly = new GUIStyle();
            World.SetWrapping(imageOnly, 1, (int)ImagePosition.ImageOnly);
            var content = new GUIContent("wrapped words");
            Run(331, EventType.Layout,
                () =>
                {
                    GUILayoutUtility.GetRect(content, wrapped);
                    GUILayoutUtility.GetRect(content, imageOnly);
                });
            List<GUILayoutEntry> entries = GUILayoutUtility.SelectIDList(331, false).topLevel.entries;
            Assert.AreEqual(typeof(GUIWordWrapSizer), entries[0].GetType());
            Assert.AreEqual(typeof(GUILayoutEntry), entries[1].GetType());
            Vector2 size = imageOnly.CalcSize(content);
            Assert.AreEqual(size.x, entries[1].minWidth);
            Assert.AreEqual(size.x, entries[1].maxWidth);
            Assert.AreEqual(size.y, entries[1].maxHeight);
        }

        [Test]
        public void MismatchedRunsFailWithTheirTextsAndLeaveTheState()
        {
            GUIStyle style = Plain(0);
            Run(341, EventType.Layout, () => Control(style, 10, 10));
            GUILayoutGroup top = GUILayoutUtility.SelectIDList(341, false).topLevel;
            var mismatch = Assert.Throws<ArgumentException>(
                () => Run(341, EventType.Repaint,
                          () => GUILayoutUtility.BeginLayoutGroup(style, null, typeof(GUILayoutGroup))));
            Assert.AreEqual("GUILayout: Mismatched LayoutGroup.Repaint", mismatch.Message);
            Assert.AreSame(top, GUILayoutUtility.current.topLevel, "the top-level group stays current");
            Assert.AreEqual(1, GUILayoutUtility.current.layoutGroups.Count);

            Run(342, EventType.Layout,
                () =>
                {});
            var past =
                Assert.Throws<ArgumentException>(() => Run(342, EventType.MouseDown, () => Control(style, 1, 1)));
            Assert.AreEqual(
                "Getting control 0's position in a group with only 0 controls when doing MouseDown\nAborting",
                past.Message);

            var wrongType = Assert.Throws<ArgumentException>(
                () => GUILayoutUtility.CreateGUILayoutGroupInstanceOfType(typeof(GUILayoutEntry)));
            Assert.AreEqual("LayoutType needs to be of type GUILayoutGroup", wrongType.Message);
            Assert.AreEqual(typeof(GUIScrollGroup),
                            GUILayoutUtility.CreateGUILayoutGroupInstanceOfType(typeof(GUIScrollGroup)).GetType());

            Event.current = MakeEvent(EventType.Layout);
            Assert.Throws<ArgumentException>(() => Control(style, 1, 1), "outside a pass");
        }

        [Test]
        public void AThreeLevelMenuPlacesEveryControl()
        {
            GUIStyle title = Plain(3), button = Plain(2), row = Plain(0);
            GUIStyle panel = Plain(0);
            panel.padding.left = panel.padding.right = panel.padding.top = panel.padding.bottom = 5;
            var rects = new List<Rect>();
            Action gui = () =>
            {
                GUILayout.BeginArea(new Rect(20, 10, 300, 200));
                rects.Add(Control(title, 100, 15));
                GUILayoutUtility.BeginLayoutGroup(panel, null, typeof(GUILayoutGroup));
                GUILayoutGroup line = GUILayoutUtility.BeginLayoutGroup(
                    row, new[] { new GUILayoutOption(GUILayoutOption.Type.spacing, 4) }, typeof(GUILayoutGroup));
                if (Event.current.type == EventType.Layout)
                    line.isVertical = false;
                for (int i = 0; i < 3; ++i)
                    rects.Add(Control(button, 60, 20));
                GUILayoutUtility.EndLayoutGroup();
                rects.Add(Control(title, 100, 15));
                GUILayoutUtility.EndLayoutGroup();
                GUILayout.EndArea();
            };
            Run(351, EventType.Layout, gui);
            rects.Clear();
            Run(351, EventType.Repaint, gui);
            var expected = new[] { new Rect(3, 0, 100, 15), new Rect(7, 25, 60, 20), new Rect(73, 25, 60, 20),
                                   new Rect(139, 25, 60, 20), new Rect(5, 50, 100, 15) };
            Assert.AreEqual(expected.Length, rects.Count);
            for (int i = 0; i < expected.Length; ++i)
                Assert.AreEqual(expected[i], rects[i], "control " + i);
        }

        [Test]
        public void LayoutScrollViewsShowTheirContentAndScrollIt()
        {
            GUIStyle style = Plain(0);
            GUIStyle h = ScrollBars.horizontal, v = ScrollBars.vertical;
            Vector2 scroll = new Vector2(0, 30);
            Rect inner = new Rect();
            Vector2 mouse = Vector2.zero;
            Action gui = () =>
            {
                GUILayout.BeginArea(new Rect(0, 0, 100, 100));
                scroll = GUILayout.BeginScrollView(scroll, false, false, h, v, GUIStyle.none);
                inner = Control(style, 50, 300);
                mouse = Event.current.mousePosition;
                GUILayout.EndScrollView();
                GUILayout.EndArea();
            };
            Run(361, EventType.Layout, gui);
            Run(361, EventType.Repaint, gui, 10, 10);
            Assert.AreEqual(new Rect(0, 0, 50, 300), inner);
            Assert.AreEqual(30f, scroll.y, "within the content's range");
            Assert.AreEqual(new Vector2(10, 40), mouse, "content moved by the scroll position");
        }
    }
}
