using System;
using System.Collections.Generic;
using System.Reflection;
using Vantu.Testing;
using VantuEngine;

namespace IMGUITests
{
    // Scroll bars find their thumbs and buttons in the current skin by the
    // bar style's name: a skin holding bars 15 high and 12 wide.
    public static class ScrollBars
    {
        const BindingFlags kStatic = BindingFlags.NonPublic | BindingFlags.Static;
        static GUISkin s_Skin;

        static GUIStyle Named(string name, float width, float height)
        {
            var style = new GUIStyle();
            style.name = name;
            World.SetFixedSize(style, width, height);
            return style;
        }

        public static GUIStyle horizontal
        {
            get {
                return Skin().customStyles[0];
            }
        }

        public static GUIStyle vertical
        {
            get {
                return Skin().customStyles[4];
            }
        }

        static GUISkin Skin()
        {
            if (s_Skin == null)
            {
                s_Skin = (GUISkin)ScriptableObject.CreateInstance(typeof(GUISkin));
                s_Skin.customStyles =
                    new[] { Named("hbar", 0, 15),           Named("hbarthumb", 10, 15),   Named("hbarleftbutton", 0, 0),
                            Named("hbarrightbutton", 0, 0), Named("vbar", 12, 0),         Named("vbarthumb", 12, 10),
                            Named("vbarupbutton", 0, 0),    Named("vbardownbutton", 0, 0) };
            }
            return s_Skin;
        }

        // The skin of every pass until Release, which also drops scroll views
        // a failed pass left open.
        public static void Use() { typeof(GUI).GetField("s_Skin", kStatic).SetValue(null, Skin()); }

        public static void Release()
        {
            typeof(GUI).GetField("s_Skin", kStatic).SetValue(null, null);
            var open = (System.Collections.Stack) typeof(GUI).GetField("s_ScrollViewStates", kStatic).GetValue(null);
            open.Clear();
        }
    }

    public class ScrollViewCase
    {
        public string name;
        public Rect view;
        public Vector2 scroll;
        public bool noneHorizontal;
        // A shown bar keeps the scroll position in range; a hidden one
        // zeroes it.
        public Vector2 expected;
    }

    public class GroupAndScrollViewTests : IMGUITest
    {
        [SetUp]
        public void UseBars() { ScrollBars.Use(); }

        [TearDown]
        public void Reset()
        {
            GUIUtility.hotControl = 0;
            Event.current = null;
            ScrollBars.Release();
        }

        static bool MouseUsedAfter(EventType type, float x, float y, Action controls)
        {
            bool used = false;
            Pass(type, x, y,
                 () =>
                 {
                     GUIUtility.mouseUsed = false;
                     controls();
                     used = World.MouseUsed() != 0;
                 });
            return used;
        }

        [Test]
        public void GroupsSetMouseUsedOnlyWithContentOrStyleAndShiftTheirChildren()
        {
            var inside = new Rect(10, 20, 100, 50);
            Vector2 local = Vector2.zero;
            bool plain = MouseUsedAfter(EventType.MouseDown, 30, 30,
                                        () =>
                                        {
                                            GUI.BeginGroup(inside);
                                            local = Event.current.mousePosition;
                                            GUI.EndGroup();
                                        });
            Assert.IsFalse(plain, "a plain group never uses the mouse");
            Assert.AreEqual(new Vector2(20, 10), local, "children see the group's corner as origin");

            bool styled = MouseUsedAfter(EventType.MouseDown, 30, 30,
                                         () =>
                                         {
                                             GUI.BeginGroup(inside, GUIContent.none, new GUIStyle());
                                             GUI.EndGroup();
                                         });
            Assert.IsTrue(styled, "a styled group under the mouse uses it");
            bool outside = MouseUsedAfter(EventType.MouseDown, 300, 30,
                                          () =>
                                          {
                                              GUI.BeginGroup(inside, "text");
                                              GUI.EndGroup();
                                          });
            Assert.IsFalse(outside, "a group away from the mouse leaves it");
        }

        [Test]
        public void ScrollViewsAskForTheSameIdsAndShowBarsOnlyWhereNeeded()
        {
            var position = new Rect(0, 0, 100, 100);
            var cases = new[] {
                new ScrollViewCase { name = "fits", view = new Rect(0, 0, 80, 80), scroll = new Vector2(5, 5),
                                     expected = Vector2.zero },
                new ScrollViewCase { name = "none as the bar clamps", view = new Rect(0, 0, 150, 80),
                                     scroll = new Vector2(70, 5), noneHorizontal = true,
                                     expected = new Vector2(50, 0) },
                // 10 too wide: the horizontal bar takes 15 of the height, so the
                // 95-high content no longer fits and the vertical bar follows.
                new ScrollViewCase { name = "wide then high", view = new Rect(0, 0, 110, 95),
                                     scroll = new Vector2(5, 5), expected = new Vector2(5, 5) },
                new ScrollViewCase { name = "wide only", view = new Rect(0, 0, 110, 80), scroll = new Vector2(5, 5),
                                     expected = new Vector2(5, 0) },
                new ScrollViewCase { name = "high makes it too wide", view = new Rect(0, 0, 95, 110),
                                     scroll = new Vector2(5, 5), expected = new Vector2(5, 5) },
            };
            foreach (ScrollViewCase c in cases)
            {
                GUIStyle h = c.noneHorizontal ? GUIStyle.none : ScrollBars.horizontal;
                GUIStyle v = ScrollBars.vertical;
                var ids = new List<int>();
                foreach (EventType type in new[] { EventType.Layout, EventType.MouseMove, EventType.Repaint })
                {
                    Vector2 result = Vector2.zero;
                    int after = 0;
                    Pass(type, 500, 500,
                         () =>
                         {
                             result =
                                 GUI.BeginScrollView(position, c.scroll, c.view, false, false, h, v, GUIStyle.none);
                             GUI.EndScrollView();
                             after = GUIUtility.GetControlID(0, FocusType.Passive);
                         });
                    ids.Add(after);
                    if (type != EventType.Layout)
                        Assert.AreEqual(c.expected, result, c.name + " " + type);
                }
                Assert.AreEqual(ids[0], ids[1], c.name + ": layout and mouse events ask for the same ids");
                Assert.AreEqual(ids[0], ids[2], c.name + ": layout and repaint ask for the same ids");
            }

            // A used event leaves the position as it was given: no bars, no clamp.
            Vector2 kept = Vector2.zero;
            Pass(EventType.Used, 0, 0,
                 () =>
                 {
                     kept = GUI.BeginScrollView(position, new Vector2(70, 5), new Rect(0, 0, 80, 80), false, false,
                                                ScrollBars.horizontal, ScrollBars.vertical, GUIStyle.none);
                     GUI.EndScrollView();
                 });
            Assert.AreEqual(new Vector2(70, 5), kept, "a used event");
        }

        [Test]
        public void WheelMovesTheNextBeginWithinRangeAndOffsetsRoundAwayFromZero()
        {
            var position = new Rect(0, 0, 100, 100);
            var view = new Rect(0, 0, 80, 400);
            GUIStyle h = ScrollBars.horizontal, v = ScrollBars.vertical;
            Vector2 scroll = new Vector2(0, 10);
            foreach (float expected in new[] { 70f, 130f })
            {
                Event wheel = null;
                Pass(EventType.ScrollWheel, 50, 50,
                     () =>
                     {
                         World.SetDelta(Event.current, 0, 3);
                         wheel = Event.current;
                         scroll = GUI.BeginScrollView(position, scroll, view, false, false, h, v, GUIStyle.none);
                         GUI.EndScrollView();
                     });
                Assert.AreEqual(EventType.Used, wheel.type, "the wheel event is used");
                Pass(EventType.Repaint, 50, 50,
                     () =>
                     {
                         scroll = GUI.BeginScrollView(position, scroll, view, false, false, h, v, GUIStyle.none);
                         GUI.EndScrollView();
                     });
                Assert.AreEqual(expected, scroll.y, "moved by 60 at the next begin");
            }
            scroll = new Vector2(0, 290);
            Pass(EventType.ScrollWheel, 50, 50,
                 () =>
                 {
                     World.SetDelta(Event.current, 0, 3);
                     scroll = GUI.BeginScrollView(position, scroll, view, false, false, h, v, GUIStyle.none);
                     GUI.EndScrollView();
                 });
            Pass(EventType.Repaint, 50, 50,
                 () =>
                 {
                     scroll = GUI.BeginScrollView(position, scroll, view, false, false, h, v, GUIStyle.none);
                     GUI.EndScrollView();
                 });
            Assert.AreEqual(300f, scroll.y, "the wheel stops at view height less visible height");

            // With no bars to zero it, the clamp keeps 2.5 and the clip offset
            // rounds -2.5 to -3: the mouse at 0 sits at 3 inside the content.
            foreach (float[] c in new[] { new[] { 2.5f, 3f }, new[] { 1.5f, 2f }, new[] { 1.4f, 1f } })
            {
                Vector2 local = Vector2.zero;
                Pass(EventType.MouseMove, 0, 0,
                     () =>
                     {
                         GUI.BeginScrollView(position, new Vector2(c[0], 0), new Rect(0, 0, 200, 80), false, false,
                                             GUIStyle.none, GUIStyle.none, GUIStyle.none);
                         local = Event.current.mousePosition;
                         GUI.EndScrollView();
                     });
                Assert.AreEqual(c[1], local.x, "scroll position " + c[0]);
            }
        }

        [Test]
        public void ScrollViewsOutsideOnGUIAndUnmatchedEndsThrow()
        {
            Event.current = MakeEvent(EventType.Repaint);
            Assert.Throws<ArgumentException>(() => GUI.BeginGroup(new Rect(0, 0, 1, 1)));
            Assert.Throws<ArgumentException>(
                () => GUI.BeginScrollView(new Rect(0, 0, 1, 1), Vector2.zero, new Rect(0, 0, 1, 1)));
            Assert.Throws<InvalidOperationException>(() => GUI.EndScrollView());
        }

        [Test]
        public void WindowCallRunsWithItsOwnIdsLayoutAndSkin()
        {
            GUISkin skin = (GUISkin)ScriptableObject.CreateInstance(typeof(GUISkin));
            GUISkin seen = null;
            Rect got = new Rect();
            GUI.WindowFunction func = id =>
            {
                seen = GUI.skin;
                got =
                    GUILayoutUtility.GetRect(GUIContent.none, GUIStyle.none, GUILayout.Width(30), GUILayout.Height(20));
            };
            var windowStyle = new GUIStyle();
            foreach (EventType type in new[] { EventType.Layout, EventType.Repaint })
            {
                Pass(type, 0, 0,
                     () =>
                     {
                         GUISkin before = GUI.skin;
                         CallInternal(typeof(GUI), "CallWindowDelegate", func, 7, skin, 1, 120f, 60f, windowStyle);
                         Assert.AreSame(before, GUI.skin, "the skin is put back");
                     });
                Assert.AreSame(skin, seen, "the window draws with its skin");
            }
            Assert.AreEqual(new Rect(0, 0, 30, 20), got, "placed in the forced window size");
            GUILayoutUtility.LayoutCache window = GUILayoutUtility.SelectIDList(7, true);
            Assert.AreEqual(120f, window.topLevel.rect.width, "the forced width holds");
            Assert.AreEqual(60f, window.topLevel.rect.height, "the forced height holds");
            Assert.AreEqual(7, window.topLevel.windowID);
            Assert.AreNotSame(window, GUILayoutUtility.SelectIDList(7, false), "windows and owners keep two trees");
        }
    }
}
