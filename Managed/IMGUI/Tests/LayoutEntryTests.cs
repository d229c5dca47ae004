using System;
using Vantu.Testing;
using VantuEngine;

namespace IMGUITests
{
    public class WidthShareCase
    {
        public string name;
        public float[] min, max;
        public int[] stretch;
        public float[] widths, xs;
    }

    // A subclass that changes nothing: it takes the general sweeps.
    public class PlainGroup : GUILayoutGroup
    {
    }

    // The four sweeps over hand-built trees.
    public class LayoutEntryTests : IMGUITest
    {
        static GUIStyle Margins(int left, int right, int top, int bottom)
        {
            var style = new GUIStyle();
            style.stretchWidth = false;
            style.stretchHeight = false;
            style.margin.left = left;
            style.margin.right = right;
            style.margin.top = top;
            style.margin.bottom = bottom;
            return style;
        }

        static GUILayoutEntry Fixed(float width, float height, GUIStyle style)
        {
            return new GUILayoutEntry(width, width, height, height, style);
        }

        static GUILayoutGroup Group(bool vertical, GUIStyle style, params GUILayoutEntry[] children)
        {
            var group = new GUILayoutGroup();
            group.isVertical = vertical;
            if (style != null)
                group.style = style;
            foreach (GUILayoutEntry child in children)
                group.Add(child);
            return group;
        }

        static void Lay(GUILayoutGroup group, float x, float y, float width, float height)
        {
            group.CalcWidth();
            group.SetHorizontal(x, width);
            group.CalcHeight();
            group.SetVertical(y, height);
        }

        [Test]
        public void MarginsCombineWithNeighboursAndPaddingTakesTheLarger()
        {
            // Margins 4 and 6 meet as 6, plus the spacing of 3.
            GUILayoutEntry a = Fixed(50, 10, Margins(0, 4, 0, 0)), b = Fixed(50, 10, Margins(6, 0, 0, 0));
            GUILayoutGroup row = Group(false, null, a, b);
            row.spacing = 3;
            Lay(row, 0, 0, 200, 10);
            Assert.AreEqual(59f, b.rect.x, "horizontal neighbours");
            Assert.AreEqual(109f, row.minWidth, "measured with the larger margin once");

            // A space between them keeps its place but neither margins nor
            // spacing in measuring.
            GUIStyle space = GUILayoutUtility.spaceStyle;
            space.stretchWidth = true;
            Assert.IsFalse(GUILayoutUtility.spaceStyle.stretchWidth, "the space style never stretches");
            GUILayoutEntry before = Fixed(50, 10, Margins(0, 4, 0, 0)), after = Fixed(50, 10, Margins(6, 0, 0, 0));
            GUILayoutGroup spaced = Group(false, null, before, new GUILayoutEntry(10, 10, 0, 0, space), after);
            spaced.spacing = 3;
            Lay(spaced, 0, 0, 200, 10);
            Assert.AreEqual(119f, spaced.minWidth, "measured around a space");
            Assert.AreEqual(72f, after.rect.x, "placed after a space");

            GUILayoutEntry c = Fixed(10, 20, Margins(0, 0, 0, 4)), d = Fixed(10, 20, Margins(0, 0, 6, 0));
            GUILayoutGroup column = Group(true, null, c, d);
            Lay(column, 0, 0, 10, 100);
            Assert.AreEqual(26f, d.rect.y, "vertical neighbours");

            foreach (int[] p in new[] { new[] { 2, 5 }, new[] { 8, 8 } })
            {
                var padded = Margins(0, 0, 0, 0);
                padded.padding.left = p[0];
                GUILayoutEntry child = Fixed(10, 10, Margins(5, 0, 0, 0));
                GUILayoutGroup group = Group(true, padded, child);
                Lay(group, 20, 0, 100, 10);
                Assert.AreEqual(20f + p[1], child.rect.x, "padding " + p[0] + " against margin 5");
            }
        }

        [Test]
        public void HorizontalGroupsShareTheirWidth()
        {
            var cases = new[] {
                new WidthShareCase { name = "to the maximum", min = new[] { 50f, 50f }, max = new[] { 100f, 100f },
                                     stretch = new[] { 0, 0 }, widths = new[] { 100f, 100f }, xs = new[] { 0f, 100f } },
                new WidthShareCase { name = "the stretching child takes the rest", min = new[] { 50f, 50f },
                                     max = new[] { 100f, 100f }, stretch = new[] { 0, 1 },
                                     widths = new[] { 100f, 200f }, xs = new[] { 0f, 100f } },
                new WidthShareCase { name = "between minimum and maximum", min = new[] { 50f, 50f },
                                     max = new[] { 250f, 250f }, stretch = new[] { 0, 0 },
                                     widths = new[] { 150f, 150f }, xs = new[] { 0f, 150f } },
                new WidthShareCase { name = "equal sums", min = new[] { 60f, 60f }, max = new[] { 60f, 60f },
                                     stretch = new[] { 1, 2 }, widths = new[] { 120f, 180f }, xs = new[] { 0f, 120f } },
                new WidthShareCase { name = "halves away from zero", min = new[] { 2.5f, 2.5f },
                                     max = new[] { 2.5f, 2.5f }, stretch = new[] { 0, 0 }, widths = new[] { 3f, 3f },
                                     xs = new[] { 0f, 3f } },
            };
            foreach (WidthShareCase c in cases)
            {
                var children = new GUILayoutEntry[2];
                for (int i = 0; i < 2; ++i)
                {
                    children[i] = new GUILayoutEntry(c.min[i], c.max[i], 10, 10, Margins(0, 0, 0, 0));
                    children[i].stretchWidth = c.stretch[i];
                }
                GUILayoutGroup row = Group(false, null, children);
                Lay(row, 0, 0, 300, 10);
                for (int i = 0; i < 2; ++i)
                {
                    Assert.AreEqual(c.widths[i], children[i].rect.width, c.name + " width " + i);
                    Assert.AreEqual(c.xs[i], children[i].rect.x, c.name + " x " + i);
                }
            }
        }

        [Test]
        public void OnlyTheStackingDirectionIsRounded()
        {
            foreach (float at in new[] { 2.5f, -2.5f })
            {
                GUILayoutEntry child = Fixed(10, 10, Margins(0, 0, 0, 0));
                Lay(Group(false, null, child), at, at, 100, 10);
                Assert.AreEqual(at > 0 ? 3f : -3f, child.rect.x, "stacked x " + at);
                Assert.AreEqual(at, child.rect.y, "shared y " + at);
                GUILayoutEntry stacked = Fixed(10, 10, Margins(0, 0, 0, 0));
                Lay(Group(true, null, stacked), at, at, 10, 100);
                Assert.AreEqual(at, stacked.rect.x, "shared x " + at);
                Assert.AreEqual(at > 0 ? 3f : -3f, stacked.rect.y, "stacked y " + at);
            }
        }

        static GUILayoutOption Option(GUILayoutOption.Type type, object value)
        {
            return new GUILayoutOption(type, value);
        }

        [Test]
        public void OptionsApplyInOrderAndAWrongKindStopsThere()
        {
            var minThenMax = new GUILayoutEntry(0, 0, 0, 0, Margins(0, 0, 0, 0));
            minThenMax.stretchWidth = 1;
            minThenMax.ApplyOptions(
                new[] { Option(GUILayoutOption.Type.minWidth, 60f), Option(GUILayoutOption.Type.maxWidth, 40f) });
            Assert.AreEqual(40f, minThenMax.minWidth);
            Assert.AreEqual(40f, minThenMax.maxWidth);
            Assert.AreEqual(0, minThenMax.stretchWidth, "a maximum stops the stretch");

            var maxThenMin = new GUILayoutEntry(0, 0, 0, 0, Margins(0, 0, 0, 0));
            maxThenMin.ApplyOptions(
                new[] { Option(GUILayoutOption.Type.maxHeight, 40f), Option(GUILayoutOption.Type.minHeight, 60f) });
            Assert.AreEqual(60f, maxThenMin.minHeight);
            Assert.AreEqual(60f, maxThenMin.maxHeight);

            var wrong = new GUILayoutEntry(0, 0, 0, 0, Margins(0, 0, 0, 0));
            Assert.Throws<InvalidCastException>(
                () => wrong.ApplyOptions(new[] { GUILayout.Height(12), Option(GUILayoutOption.Type.fixedWidth, 30) }));
            Assert.AreEqual(12f, wrong.maxHeight, "the options before the bad one stay applied");

            var group = new GUILayoutGroup();
            group.ApplyOptions(
                new[] { Option(GUILayoutOption.Type.spacing, 7), Option(GUILayoutOption.Type.alignMiddle, null) });
            Assert.AreEqual(7f, group.spacing);
            Assert.Throws<InvalidCastException>(
                () => group.ApplyOptions(new[] { Option(GUILayoutOption.Type.spacing, 7f) }));
        }

        [Test]
        public void MeasuringPassesMarginsUpOrKeepsThemAsPadding()
        {
            GUILayoutGroup bare = Group(true, null, Fixed(50, 10, Margins(5, 7, 0, 0)));
            bare.CalcWidth();
            Assert.AreEqual(50f, bare.minWidth, "without a style the margins go up");
            Assert.AreEqual(5, bare.margin.left);
            Assert.AreEqual(7, bare.margin.right);

            // A height option marks the width as the user's: its margins stay
            // inside as padding.
            GUILayoutGroup sized = Group(true, null, Fixed(50, 10, Margins(5, 7, 0, 0)));
            sized.ApplyOptions(new[] { GUILayout.Height(30) });
            sized.CalcWidth();
            Assert.AreEqual(62f, sized.minWidth, "fixed height without a style");
            Assert.AreEqual(0, sized.margin.left);

            // Width measuring of a vertical group adds each child's margins
            // before taking off the smallest; height measuring of a horizontal
            // group leaves the children's margins out.
            GUILayoutGroup column =
                Group(true, null, Fixed(50, 10, Margins(5, 0, 0, 0)), Fixed(40, 10, Margins(20, 0, 0, 0)));
            column.CalcWidth();
            Assert.AreEqual(55f, column.minWidth, "max(55, 60) less the smallest left margin 5");
            GUILayoutGroup row =
                Group(false, null, Fixed(10, 20, Margins(0, 0, 5, 9)), Fixed(10, 30, Margins(0, 0, 2, 1)));
            row.CalcHeight();
            Assert.AreEqual(30f, row.minHeight);
            Assert.AreEqual(2, row.margin.top);
            Assert.AreEqual(1, row.margin.bottom);

            var padded = Margins(0, 0, 0, 0);
            padded.padding.left = 3;
            padded.padding.right = 4;
            padded.padding.top = 1;
            World.SetFixedSize(padded, 100, 100);
            GUILayoutGroup empty = Group(true, padded);
            empty.stretchWidth = 2;
            empty.CalcWidth();
            empty.CalcHeight();
            Assert.AreEqual(7f, empty.minWidth, "an empty group measures its padding, not its fixed size");
            Assert.AreEqual(7f, empty.maxWidth);
            Assert.AreEqual(1f, empty.maxHeight);
            Assert.AreEqual(2, empty.stretchWidth, "and keeps its stretch");
        }

        [Test]
        public void AGroupsMarginIsOneOffsetWhenEverItIsRead()
        {
            // Read before measuring: the measuring writes into the offset
            // handed out, and so does a style set later.
            GUILayoutGroup early = Group(true, null, Fixed(50, 10, Margins(5, 7, 0, 0)));
            RectOffset handed = early.margin;
            Assert.AreEqual(0, handed.left, "a new group's margin is all zero");
            early.CalcWidth();
            Assert.AreEqual(5, handed.left);
            Assert.AreEqual(7, handed.right);
            Assert.AreSame(handed, early.margin);
            early.style = Margins(1, 2, 3, 4);
            Assert.AreEqual(3, handed.top, "the style's margin copied in");

            // Written through the offset: the parent's measuring and placing
            // see the write.
            GUILayoutGroup inner = Group(true, Margins(0, 0, 0, 0), Fixed(20, 10, Margins(0, 0, 0, 0)));
            inner.margin.left = 9;
            GUILayoutGroup row = Group(false, null, Fixed(10, 10, Margins(0, 0, 0, 0)), inner);
            Lay(row, 0, 0, 39, 10);
            Assert.AreEqual(39f, row.minWidth, "10, the written margin 9, then 20");
            Assert.AreEqual(19f, inner.rect.x);
        }

        static GUIStyle Bar(float width, float height)
        {
            var style = new GUIStyle();
            World.SetFixedSize(style, width, height);
            return style;
        }

        [Test]
        public void ScrollGroupsScrollWhatDoesNotFit()
        {
            foreach (float optionWidth in new[] { 0f, 150f })
            {
                var scroll = new GUIScrollGroup();
                scroll.horizontalScrollbar = Bar(0, 15);
                scroll.verticalScrollbar = Bar(12, 0);
                scroll.resetCoords = true;
                if (optionWidth != 0)
                    scroll.ApplyOptions(new[] { new GUILayoutOption(GUILayoutOption.Type.minWidth, optionWidth) });
                scroll.Add(Fixed(500, 20, Margins(0, 0, 0, 0)));
                scroll.CalcWidth();
                Assert.AreEqual(optionWidth != 0 ? optionWidth : 32f, scroll.minWidth, "what the parent sees");
                scroll.SetHorizontal(10, 200);
                Assert.AreEqual(500f, scroll.clientWidth);
                Assert.AreEqual(200f, scroll.rect.width, "keeps its own width");
                Assert.IsTrue(scroll.needsHorizontalScrollbar);
                scroll.CalcHeight();
                Assert.AreEqual(35f, scroll.maxHeight, "content and the bar");
                scroll.SetVertical(0, 100);
                Assert.AreEqual(85f, scroll.clientHeight);
            }

            // Too high: the vertical bar takes its width from the content.
            var tall = new GUIScrollGroup();
            tall.horizontalScrollbar = Bar(0, 15);
            tall.verticalScrollbar = Bar(12, 0);
            GUILayoutEntry line = Fixed(50, 300, Margins(0, 0, 0, 0));
            line.stretchWidth = 1;
            tall.Add(line);
            tall.CalcWidth();
            tall.SetHorizontal(0, 200);
            tall.CalcHeight();
            tall.SetVertical(0, 100);
            Assert.AreEqual(300f, tall.clientHeight);
            Assert.AreEqual(100f, tall.rect.height);
            Assert.AreEqual(188f, tall.clientWidth, "less the vertical bar");
            Assert.AreEqual(188f, line.rect.width);
        }

        [Test]
        public void WordWrapSizersMeasureAtThePlacedWidthUnlessTheHeightIsFixed()
        {
            var style = new GUIStyle();
            World.SetWrapping(style, 1, (int)ImagePosition.ImageLeft);
            var text = new GUIContent("several words that wrap at narrow widths");
            var fixedHeight = new GUIWordWrapSizer(style, text, new[] { GUILayout.Height(40) });
            var free = new GUIWordWrapSizer(style, text, null);
            foreach (float width in new[] { 40f, 400f })
            {
                foreach (GUILayoutEntry sizer in new GUILayoutEntry[] { fixedHeight, free })
                {
                    sizer.CalcWidth();
                    sizer.SetHorizontal(0, width);
                    sizer.CalcHeight();
                }
                Assert.AreEqual(40f, fixedHeight.minHeight, "fixed at width " + width);
                Assert.AreEqual(40f, fixedHeight.maxHeight);
                float expected = style.CalcHeight(text, width);
                Assert.AreEqual(expected, free.minHeight, "free at width " + width);
                Assert.AreEqual(expected, free.maxHeight);
            }
            float least, most;
            style.CalcMinMaxWidth(text, out least, out most);
            Assert.AreEqual(least, free.minWidth);
            Assert.AreEqual(most, free.maxWidth);
            text.text = "changed";
            Assert.AreEqual("several words that wrap at narrow widths", free.content.text, "keeps its own copy");
        }

        [Test]
        public void GroupsHandOutTheirChildrenAndDumpTheirTree()
        {
            var named = Margins(0, 0, 0, 0);
            named.name = "item";
            var entry = new GUILayoutEntry(10, 20.5f, 5, 5, named);
            entry.stretchHeight = 1;
            GUILayoutGroup group = Group(true, null, entry);
            Assert.AreSame(entry, group.GetNext());
            Event.current = MakeEvent(EventType.Repaint);
            var error = Assert.Throws<ArgumentException>(() => group.GetNext());
            Assert.AreEqual("Getting control 1's position in a group with only 1 controls when doing Repaint\nAborting",
                            error.Message);
            Assert.AreEqual(1, group.cursor, "the cursor stays");
            group.ResetCursor();
            Assert.AreSame(entry, group.GetNext());
            Event.current = null;

            entry.rect = new Rect(1, 2, 3, 4);
            group.stretchWidth = group.stretchHeight = 0;
            string none = GUIStyle.none.name;
            Assert.AreEqual("GUILayoutGroup-" + none + " (x:0-0, y:0-0)   -   W: 0-0, H: 0-0 Margins: 100 {\n" +
                                "    GUILayoutEntry-item (x:1-4, y:2-6)   -   W: 10-20.5, H: 5-5+\n}",
                            group.ToString());
        }

        static string Measures(GUILayoutGroup group)
        {
            return string.Format("{0} {1} {2} {3} / {4}-{5} x {6}-{7}", group.rect.x, group.rect.y, group.rect.width,
                                 group.rect.height, group.minWidth, group.maxWidth, group.minHeight, group.maxHeight);
        }

        // An empty top level of exactly GUILayoutGroup is laid out without the
        // sweeps: it must end as the sweeps would leave it, padding held to
        // the screen included.
        [Test]
        public void AnEmptyTopLevelEndsAsTheSweepsWouldLeaveIt()
        {
            int[][] paddings = { new[] { 0, 0, 0, 0 }, new[] { 3, 4, 5, 6 }, new[] { -2, -3, -1, -4 },
                                 new[] { 60000, 50000, 70000, 1 } };
            GUILayoutUtility.LayoutCache current = GUILayoutUtility.current;
            GUILayoutGroup savedTop = current.topLevel, savedWindows = current.windows;
            try
            {
                foreach (int[] p in paddings)
                {
                    var style = new GUIStyle();
                    style.padding.left = p[0];
                    style.padding.right = p[1];
                    style.padding.top = p[2];
                    style.padding.bottom = p[3];
                    var measured = new string[2];
                    for (int k = 0; k < 2; ++k)
                    {
                        GUILayoutGroup group = k == 0 ? new GUILayoutGroup() : new PlainGroup();
                        group.style = style;
                        group.rect = new Rect(7, 8, 9, 10);
                        current.topLevel = group;
                        current.windows = new GUILayoutGroup();
                        GUILayoutUtility.Layout();
                        measured[k] = Measures(group);
                    }
                    Assert.AreEqual(measured[1], measured[0], string.Join(",", Array.ConvertAll(p, x => x.ToString())));
                }
            }
            finally
            {
                current.topLevel = savedTop;
                current.windows = savedWindows;
            }
        }
    }
}
