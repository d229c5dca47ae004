using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;
using VantuEngine.UI;

namespace UITests
{
    // Reports fixed sizes at a priority the test sets, and logs the passes
    // that reach it.
    public class ReportedSize : UIBehaviour, ILayoutElement
    {
        public float min = -1, preferred = -1, flexible = -1;
        public int priority;
        public bool log;

        public void CalculateLayoutInputHorizontal()
        {
            if (log)
                Events.Add(this, "h");
        }

        public void CalculateLayoutInputVertical()
        {
            if (log)
                Events.Add(this, "v");
        }

        public float minWidth { get { return min; } }
        public float preferredWidth { get { return preferred; } }
        public float flexibleWidth { get { return flexible; } }
        public float minHeight { get { return min; } }
        public float preferredHeight { get { return preferred; } }
        public float flexibleHeight { get { return flexible; } }
        public int layoutPriority { get { return priority; } }
    }

    // Prefers twice the width it is given.
    public class WiderElement : LayoutElement
    {
        public override float preferredWidth
        {
            get { return 2 * base.preferredWidth; }
        }
    }

    public class LayoutTest : GraphicTest
    {
        protected RectTransform MakeRect(string name, GameObject parent, float width, float height)
        {
            GameObject go = Make(name, parent);
            var rect = go.AddComponent<RectTransform>();
            rect.anchorMin = rect.anchorMax = new Vector2(0.5f, 0.5f);
            rect.sizeDelta = new Vector2(width, height);
            return rect;
        }

        protected LayoutElement MakeElement(string name, GameObject parent, float min, float preferred,
                                            float flexible)
        {
            RectTransform rect = MakeRect(name, parent, 10, 10);
            var element = rect.gameObject.AddComponent<LayoutElement>();
            element.minWidth = element.minHeight = min;
            element.preferredWidth = element.preferredHeight = preferred;
            element.flexibleWidth = element.flexibleHeight = flexible;
            return element;
        }

        protected static void Update()
        {
            Canvas.ForceUpdateCanvases();
        }

        // Distance of the rect's left edge from its parent's left edge and of
        // its top edge from the parent's top, then its size: how groups
        // place children.
        protected static string Placement(RectTransform rect)
        {
            Rect parent = ((RectTransform)rect.parent).rect;
            Vector2 anchorMin = rect.anchorMin, anchorMax = rect.anchorMax, pivot = rect.pivot;
            Rect own = rect.rect;
            float left = parent.width * anchorMin.x + rect.anchoredPosition.x - pivot.x * own.width;
            float top = parent.height * (1 - anchorMax.y) - rect.anchoredPosition.y - (1 - pivot.y) * own.height;
            return Number(left) + "," + Number(top) + " " + Number(own.width) + "x" + Number(own.height);
        }

        protected static string Placements(RectTransform parent)
        {
            var parts = new List<string>();
            for (int i = 0; i < parent.childCount; ++i)
                parts.Add(Placement((RectTransform)parent.GetChild(i)));
            return string.Join(" ", parts);
        }
    }

    public class LayoutQueryTests : LayoutTest
    {
        [Test]
        public void TheHighestPriorityGivingAValueWinsAndTiesTakeTheLarger()
        {
            RectTransform rect = MakeRect("r", null, 10, 10);
            var text = rect.gameObject.AddComponent<Text>();
            text.font = World.MakeFont(false, 10);
            text.text = "abcdefghijklmnopqrst";
            var element = rect.gameObject.AddComponent<LayoutElement>();
            var second = rect.gameObject.AddComponent<LayoutElement>();
            var rows = new[] {
                // The elements give no value: the text's 20 letters of 6.
                new { pref = -1f, min = -1f, second = -1f, secondOn = true, expected = 120f },
                new { pref = 80f, min = -1f, second = -1f, secondOn = true, expected = 80f },
                new { pref = 80f, min = 150f, second = -1f, secondOn = true, expected = 150f },
                new { pref = 80f, min = -1f, second = 90f, secondOn = true, expected = 90f },
                new { pref = 80f, min = -1f, second = 200f, secondOn = false, expected = 80f },
                new { pref = 0f, min = -1f, second = -1f, secondOn = true, expected = 0f },
            };
            foreach (var row in rows)
            {
                element.preferredWidth = row.pref;
                element.minWidth = row.min;
                second.preferredWidth = row.second;
                second.enabled = row.secondOn;
                Assert.AreEqual(row.expected, LayoutUtility.GetPreferredWidth(rect), 1e-4,
                                row.pref + " " + row.min + " " + row.second + " " + row.secondOn);
            }
            ILayoutElement source;
            element.preferredWidth = -1;
            Assert.AreEqual(120, LayoutUtility.GetLayoutProperty(rect, e => e.preferredWidth, 0, out source), 1e-4);
            Assert.AreSame(text, source);

            // Elements of an inactive object give nothing; no rect gives 0
            // whatever the default.
            rect.gameObject.SetActive(false);
            Assert.AreEqual(7f, LayoutUtility.GetLayoutProperty(rect, e => e.preferredWidth, 7, out source));
            Assert.IsNull(source);
            Assert.AreEqual(0f, LayoutUtility.GetLayoutProperty(null, e => e.preferredWidth, 7));
            Assert.AreEqual(0f, LayoutUtility.GetFlexibleSize(null, 1));
        }
    }

    public class LayoutRebuildTests : LayoutTest
    {
        [Test]
        public void NestedGroupsRebuildTheirOutermostRootOnce()
        {
            RectTransform outer = MakeRect("outer", null, 300, 300);
            outer.gameObject.AddComponent<VerticalLayoutGroup>();
            RectTransform middle = MakeRect("middle", outer.gameObject, 10, 10);
            middle.gameObject.AddComponent<HorizontalLayoutGroup>();
            RectTransform inner = MakeRect("inner", middle.gameObject, 10, 10);
            inner.gameObject.AddComponent<VerticalLayoutGroup>();
            var leaves = new List<ReportedSize>();
            for (int i = 0; i < 3; ++i)
            {
                RectTransform leaf = MakeRect("leaf" + i, inner.gameObject, 10, 10);
                var size = leaf.gameObject.AddComponent<ReportedSize>();
                size.preferred = 20;
                leaves.Add(size);
            }
            Update();
            leaves[0].log = true;
            foreach (var leaf in leaves)
                LayoutRebuilder.MarkLayoutForRebuild((RectTransform)leaf.transform);
            LayoutRebuilder.MarkLayoutForRebuild(inner);
            LayoutRebuilder.MarkLayoutForRebuild(middle);
            Update();
            Assert.AreEqual("leaf0.h leaf0.v", Events.Take());
            // Every group expands its children: the inner column of 300
            // shares its height.
            Assert.AreEqual("0,0 300x100", Placement((RectTransform)leaves[0].transform));
            Update();
            Assert.AreEqual("", Events.Take());
        }

        [Test]
        public void RebuildersOfOneRootAreEqualAndNameIt()
        {
            RectTransform root = MakeRect("root", null, 10, 10);
            System.Func<RectTransform, ICanvasElement> make = rect => (ICanvasElement)System.Activator.CreateInstance(
                typeof(LayoutRebuilder), System.Reflection.BindingFlags.NonPublic |
                System.Reflection.BindingFlags.Instance, null, new object[] { rect }, null);
            ICanvasElement first = make(root), second = make(root), other = make(MakeRect("other", null, 1, 1));
            Assert.IsTrue(first.Equals(second) && first.GetHashCode() == second.GetHashCode());
            Assert.IsFalse(first.Equals(other));
            Assert.AreEqual("(Layout Rebuilder for) root (VantuEngine.RectTransform)", first.ToString());
            Assert.AreSame(root, first.transform);
            Assert.IsFalse(first.IsDestroyed());
            int hash = first.GetHashCode();
            VantuEngine.Object.DestroyImmediate(root.gameObject);
            Assert.IsTrue(first.IsDestroyed());
            Assert.AreEqual(hash, first.GetHashCode());
        }

        [Test]
        public void OnlyRectsWithEnabledControllersOrGroupsAboveAreRebuilt()
        {
            // No controller and no group above: nothing is queued.
            RectTransform lone = MakeRect("lone", null, 10, 10);
            var size = lone.gameObject.AddComponent<ReportedSize>();
            size.log = true;
            LayoutRebuilder.MarkLayoutForRebuild(lone);
            Update();
            Assert.AreEqual("", Events.Take());

            // Under a disabled group the rect is its own root.
            RectTransform parent = MakeRect("parent", null, 300, 300);
            var group = parent.gameObject.AddComponent<HorizontalLayoutGroup>();
            group.enabled = false;
            RectTransform child = MakeRect("child", parent.gameObject, 10, 10);
            var reported = child.gameObject.AddComponent<ReportedSize>();
            reported.preferred = 70;
            var fitter = child.gameObject.AddComponent<ContentSizeFitter>();
            fitter.horizontalFit = ContentSizeFitter.FitMode.PreferredSize;
            Update();
            Assert.AreEqual("115,145 70x10", Placement(child));

            // Enabled again, the group places it: its disabled elements give
            // nothing, and expansion gives it the whole rect.
            group.enabled = true;
            reported.enabled = false;
            fitter.enabled = false;
            Update();
            Assert.AreEqual("0,0 300x300", Placement(child));
        }

        [Test]
        public void AFitterSizesItsRectBeforeTheGroupOnItPlacesChildren()
        {
            RectTransform row = MakeRect("row", null, 50, 40);
            var group = row.gameObject.AddComponent<HorizontalLayoutGroup>();
            group.spacing = 10;
            var fitter = row.gameObject.AddComponent<ContentSizeFitter>();
            MakeElement("a", row.gameObject, 50, 100, -1);
            MakeElement("b", row.gameObject, 50, 100, -1);
            fitter.horizontalFit = ContentSizeFitter.FitMode.PreferredSize;
            Update();
            Assert.AreEqual("210 0,0 100x50 110,0 100x50", Number(row.rect.width) + " " + Placements(row));

            fitter.horizontalFit = ContentSizeFitter.FitMode.MinSize;
            fitter.verticalFit = ContentSizeFitter.FitMode.PreferredSize;
            Update();
            Assert.AreEqual("110x100", Number(row.rect.width) + "x" + Number(row.rect.height));
        }
    }

    public class LayoutGroupTests : LayoutTest
    {
        [Test]
        public void RowsShareMinimumPreferredAndFlexibleSpace()
        {
            var rows = new[] {
                new { width = 300f, expand = false, alignment = TextAnchor.UpperLeft,
                      expected = "0,0 100x50 110,0 100x50" },
                new { width = 300f, expand = false, alignment = TextAnchor.UpperCenter,
                      expected = "45,0 100x50 155,0 100x50" },
                new { width = 300f, expand = false, alignment = TextAnchor.LowerRight,
                      expected = "90,-10 100x50 200,-10 100x50" },
                new { width = 300f, expand = true, alignment = TextAnchor.UpperLeft,
                      expected = "0,0 145x50 155,0 145x50" },
                new { width = 160f, expand = false, alignment = TextAnchor.UpperLeft,
                      expected = "0,0 75x50 85,0 75x50" },
                // Below the minimum every child keeps its minimum and the row
                // overflows.
                new { width = 80f, expand = true, alignment = TextAnchor.UpperCenter,
                      expected = "0,0 50x50 60,0 50x50" },
            };
            foreach (var row in rows)
            {
                RectTransform rect = MakeRect("row", null, row.width, 40);
                var group = rect.gameObject.AddComponent<HorizontalLayoutGroup>();
                group.spacing = 10;
                group.childForceExpandWidth = row.expand;
                group.childAlignment = row.alignment;
                MakeElement("a", rect.gameObject, 50, 100, 0);
                MakeElement("b", rect.gameObject, 50, 100, 0);
                Update();
                string label = row.width + " " + row.expand + " " + row.alignment;
                Assert.AreEqual(row.expected, Placements(rect), label);
                Assert.AreEqual("110 210 " + (row.expand ? 2 : 0),
                                group.minWidth + " " + group.preferredWidth + " " + group.flexibleWidth, label);
                VantuEngine.Object.DestroyImmediate(rect.gameObject);
            }
        }

        // A rebuild reads plain layout elements' sizes itself: a subclass
        // and a rect with two elements must still be asked as the queries do.
        [Test]
        public void ARebuildAsksSubclassesAndSeveralElementsAsTheQueriesDo()
        {
            RectTransform rect = MakeRect("row", null, 400, 40);
            var group = rect.gameObject.AddComponent<HorizontalLayoutGroup>();
            group.childForceExpandWidth = false;
            MakeElement("plain", rect.gameObject, 10, 50, 0);
            RectTransform wider = MakeRect("wider", rect.gameObject, 10, 10);
            var widerElement = wider.gameObject.AddComponent<WiderElement>();
            widerElement.minWidth = 10;
            widerElement.preferredWidth = 50;
            RectTransform two = MakeRect("two", rect.gameObject, 10, 10);
            two.gameObject.AddComponent<LayoutElement>().preferredWidth = 30;
            var ranked = two.gameObject.AddComponent<ReportedSize>();
            ranked.preferred = 20;
            ranked.priority = 2;
            Update();
            Assert.AreEqual("0,0 50x40 50,0 100x40 150,0 20x40", Placements(rect));
            for (int i = 0; i < rect.childCount; ++i)
            {
                var child = (RectTransform)rect.GetChild(i);
                Assert.AreEqual(LayoutUtility.GetPreferredWidth(child), child.rect.width, 1e-4, child.name);
            }
        }

        // Records, lists and the sizes kept between passes are reused.
        [Test]
        public void WarmRebuildsAllocateNothing()
        {
            RectTransform column = MakeRect("column", null, 300, 400);
            column.gameObject.AddComponent<VerticalLayoutGroup>();
            for (int r = 0; r < 4; ++r)
            {
                RectTransform row = MakeRect("row", column.gameObject, 10, 10);
                row.gameObject.AddComponent<HorizontalLayoutGroup>();
                for (int c = 0; c < 5; ++c)
                    MakeElement("cell", row.gameObject, 10, 20 + c, c % 2);
                row.gameObject.AddComponent<ReportedSize>().preferred = 30;
            }
            for (int i = 0; i < 3; ++i)
            {
                LayoutRebuilder.MarkLayoutForRebuild(column);
                Update();
            }
            int collections = System.GC.CollectionCount(0);
            long before = System.GC.GetTotalMemory(false);
            for (int i = 0; i < 5000; ++i)
            {
                LayoutRebuilder.MarkLayoutForRebuild(column);
                Update();
            }
            // The runtime's own threads may take a page or two; a rebuild
            // that allocated one small object would take about forty, or a
            // collection.
            Assert.AreEqual(0, System.GC.CollectionCount(0) - collections);
            Assert.AreEqual(0.0, System.GC.GetTotalMemory(false) - before, 8192);
        }

        [Test]
        public void AcrossTheStackChildrenStretchOnlyWhenFlexible()
        {
            RectTransform column = MakeRect("column", null, 100, 300);
            var group = column.gameObject.AddComponent<VerticalLayoutGroup>();
            group.padding = new RectOffset(5, 15, 0, 0);
            group.childForceExpandWidth = false;
            group.childForceExpandHeight = false;
            group.childAlignment = TextAnchor.UpperCenter;
            MakeElement("flexible", column.gameObject, 10, 30, 1);
            MakeElement("fixed", column.gameObject, 10, 30, 0);
            MakeElement("wide", column.gameObject, 120, 150, 0);
            Update();
            // Inner width 80: the flexible child takes it, the fixed one its
            // preferred 30, the wide one its minimum past the full width.
            // Along the column the 90 past the total preferred 210 goes to
            // the one flexible child.
            Assert.AreEqual("5,0 80x120 30,120 30x30 -15,150 120x150", Placements(column));
            Assert.AreEqual("140 170 1 140 210 1", group.minWidth + " " + group.preferredWidth + " " +
                                                        group.flexibleWidth + " " + group.minHeight + " " +
                                                        group.preferredHeight + " " + group.flexibleHeight);
        }

        [Test]
        public void AGroupWithoutChildrenReportsItsPadding()
        {
            RectTransform rect = MakeRect("empty", null, 100, 100);
            var group = rect.gameObject.AddComponent<HorizontalLayoutGroup>();
            group.padding = new RectOffset(1, 2, 3, 4);
            group.spacing = 10;
            RectTransform hidden = MakeRect("hidden", rect.gameObject, 10, 10);
            hidden.gameObject.SetActive(false);
            var ignored = MakeElement("ignored", rect.gameObject, 50, 50, 1);
            ignored.ignoreLayout = true;
            Update();
            Assert.AreEqual("3 3 0 7 7 0", group.minWidth + " " + group.preferredWidth + " " + group.flexibleWidth +
                                               " " + group.minHeight + " " + group.preferredHeight + " " +
                                               group.flexibleHeight);
            // The ignored child keeps its own placement.
            Assert.AreEqual("45,45 10x10", Placement((RectTransform)ignored.transform));

            ignored.ignoreLayout = false;
            Update();
            Assert.AreEqual("1,3 97x93", Placement((RectTransform)ignored.transform));
        }

        [Test]
        public void DisablingALayoutElementAlwaysRebuildsItsGroup()
        {
            RectTransform rect = MakeRect("row", null, 300, 40);
            var group = rect.gameObject.AddComponent<HorizontalLayoutGroup>();
            group.childForceExpandWidth = false;
            MakeElement("a", rect.gameObject, 50, 100, 0);
            LayoutElement b = MakeElement("b", rect.gameObject, 50, 100, 0);
            Update();
            Assert.AreEqual(200f, group.preferredWidth);
            b.enabled = false;
            Update();
            Assert.AreEqual(100f, group.preferredWidth);
            // A root group follows its own rect's size.
            group.childAlignment = TextAnchor.UpperRight;
            Update();
            rect.sizeDelta = new Vector2(400, 40);
            Update();
            Assert.AreEqual("300,0 100x50", Placement((RectTransform)rect.GetChild(0)));
        }
    }

    public class GridLayoutTests : LayoutTest
    {
        GridLayoutGroup Grid(float width, float height, int children)
        {
            RectTransform rect = MakeRect("grid", null, width, height);
            var grid = rect.gameObject.AddComponent<GridLayoutGroup>();
            for (int i = 0; i < children; ++i)
                MakeRect("c" + i, rect.gameObject, 10, 10);
            return grid;
        }

        static string Cells(GridLayoutGroup grid)
        {
            var parts = new List<string>();
            var rect = (RectTransform)grid.transform;
            for (int i = 0; i < rect.childCount; ++i)
            {
                string placement = Placement((RectTransform)rect.GetChild(i));
                parts.Add(placement.Substring(0, placement.IndexOf(' ')));
            }
            return string.Join(" ", parts);
        }

        [Test]
        public void CellsFillLinesFromTheStartCorner()
        {
            var rows = new[] {
                new { children = 5, constraint = GridLayoutGroup.Constraint.Flexible, count = 2,
                      corner = GridLayoutGroup.Corner.UpperLeft, axis = GridLayoutGroup.Axis.Horizontal,
                      cell = 100f, expected = "0,0 100,0 0,100 100,100 0,200", sizes = "100 300 300 300" },
                new { children = 4, constraint = GridLayoutGroup.Constraint.FixedColumnCount, count = 2,
                      corner = GridLayoutGroup.Corner.UpperLeft, axis = GridLayoutGroup.Axis.Horizontal,
                      cell = 100f, expected = "0,0 100,0 0,100 100,100", sizes = "200 200 200 200" },
                new { children = 3, constraint = GridLayoutGroup.Constraint.FixedColumnCount, count = 2,
                      corner = GridLayoutGroup.Corner.LowerRight, axis = GridLayoutGroup.Axis.Horizontal,
                      cell = 100f, expected = "100,100 0,100 100,0", sizes = "200 200 200 200" },
                new { children = 3, constraint = GridLayoutGroup.Constraint.FixedRowCount, count = 2,
                      corner = GridLayoutGroup.Corner.UpperRight, axis = GridLayoutGroup.Axis.Vertical,
                      cell = 100f, expected = "100,0 100,100 0,0", sizes = "200 200 200 200" },
                // A count below 1 counts as 1.
                new { children = 3, constraint = GridLayoutGroup.Constraint.FixedColumnCount, count = 0,
                      corner = GridLayoutGroup.Corner.UpperLeft, axis = GridLayoutGroup.Axis.Horizontal,
                      cell = 100f, expected = "0,0 0,100 0,200", sizes = "100 100 300 300" },
                new { children = 3, constraint = GridLayoutGroup.Constraint.FixedRowCount, count = -2,
                      corner = GridLayoutGroup.Corner.UpperLeft, axis = GridLayoutGroup.Axis.Horizontal,
                      cell = 100f, expected = "0,0 100,0 200,0", sizes = "300 300 100 100" },
                // Cells that take no room: one per line.
                new { children = 3, constraint = GridLayoutGroup.Constraint.Flexible, count = 2,
                      corner = GridLayoutGroup.Corner.UpperLeft, axis = GridLayoutGroup.Axis.Horizontal,
                      cell = 0f, expected = "0,0 0,0 0,0", sizes = "0 0 0 0" },
            };
            foreach (var row in rows)
            {
                GridLayoutGroup grid = Grid(250, 400, row.children);
                grid.constraint = row.constraint;
                grid.constraintCount = row.count;
                grid.startCorner = row.corner;
                grid.startAxis = row.axis;
                grid.cellSize = new Vector2(row.cell, row.cell);
                Update();
                string label = row.children + " " + row.constraint + " " + row.count + " " + row.corner;
                Assert.AreEqual(row.expected, Cells(grid), label);
                Assert.AreEqual(row.sizes, grid.minWidth + " " + grid.preferredWidth + " " + grid.minHeight + " " +
                                               grid.preferredHeight, label);
                Assert.AreEqual(row.count, grid.constraintCount, label);
                VantuEngine.Object.DestroyImmediate(grid.gameObject);
            }
        }

        [Test]
        public void SpacingPaddingAndAlignmentPlaceTheBlock()
        {
            GridLayoutGroup grid = Grid(250, 250, 3);
            grid.cellSize = new Vector2(50, 40);
            grid.spacing = new Vector2(10, 5);
            grid.padding = new RectOffset(10, 0, 20, 0);
            grid.childAlignment = TextAnchor.MiddleCenter;
            Update();
            // Four columns fit in 240; the three cells take 170 x 40, centred
            // in what the padding leaves.
            Assert.AreEqual("45,115 105,115 165,115", Cells(grid));
            Assert.AreEqual("60 120", grid.minWidth + " " + grid.preferredWidth);
        }
    }

    public class FitterTests : LayoutTest
    {
        [Test]
        public void AspectFittersFitOrEnvelopTheirParent()
        {
            var rows = new[] {
                new { mode = AspectRatioFitter.AspectMode.FitInParent, ratio = 2f, expected = "400x200" },
                new { mode = AspectRatioFitter.AspectMode.EnvelopeParent, ratio = 2f, expected = "800x400" },
                new { mode = AspectRatioFitter.AspectMode.FitInParent, ratio = 0.5f, expected = "200x400" },
                new { mode = AspectRatioFitter.AspectMode.WidthControlsHeight, ratio = 2f, expected = "60x30" },
                new { mode = AspectRatioFitter.AspectMode.HeightControlsWidth, ratio = 2f, expected = "40x20" },
                new { mode = AspectRatioFitter.AspectMode.None, ratio = 2f, expected = "60x20" },
                // No size to give: the rect stays as it was.
                new { mode = AspectRatioFitter.AspectMode.WidthControlsHeight, ratio = 0f, expected = "60x20" },
                new { mode = AspectRatioFitter.AspectMode.EnvelopeParent, ratio = -1f, expected = "60x20" },
            };
            foreach (var row in rows)
            {
                RectTransform parent = MakeRect("parent", null, 400, 400);
                RectTransform rect = MakeRect("fitted", parent.gameObject, 60, 20);
                var fitter = rect.gameObject.AddComponent<AspectRatioFitter>();
                fitter.aspectRatio = row.ratio;
                fitter.aspectMode = row.mode;
                Rect r = rect.rect;
                string label = row.mode + " " + row.ratio;
                Assert.AreEqual(row.expected, Number(r.width) + "x" + Number(r.height), label);
                if (row.mode == AspectRatioFitter.AspectMode.FitInParent)
                    Assert.IsTrue(rect.anchoredPosition == Vector2.zero && r.center == Vector2.zero, label);
                VantuEngine.Object.DestroyImmediate(parent.gameObject);
            }
        }

        [Test]
        public void AContentFitterWithoutElementsCollapsesItsAxis()
        {
            RectTransform rect = MakeRect("r", null, 60, 20);
            var fitter = rect.gameObject.AddComponent<ContentSizeFitter>();
            fitter.verticalFit = ContentSizeFitter.FitMode.PreferredSize;
            Update();
            Assert.AreEqual("60x0", Number(rect.rect.width) + "x" + Number(rect.rect.height));
        }
    }
}
