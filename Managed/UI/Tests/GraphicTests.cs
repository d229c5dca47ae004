using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.UI;

namespace UITests
{
    public class GraphicTests : GraphicTest
    {
        Canvas m_Canvas;

        [SetUp]
        public void MakeTheCanvas()
        {
            m_Canvas = MakeCanvas("canvas");
        }

        static void Update()
        {
            Canvas.ForceUpdateCanvases();
        }

        [Test]
        public void ChangesRebuildOncePerUpdateAndOnlyWhatChanged()
        {
            var graphic = MakeGraphic<PlainGraphic>("g", m_Canvas.gameObject, 10, 10);
            int vertexCalls = 0;
            graphic.RegisterDirtyVerticesCallback(() => vertexCalls++);
            Update();
            Assert.AreEqual("g.geometry g.material", Events.Take());

            graphic.color = Color.white;
            Update();
            Assert.AreEqual("", Events.Take());
            Assert.AreEqual(0, vertexCalls);

            graphic.color = Color.black;
            graphic.color = new Color(0.5f, 0, 0, 1);
            graphic.SetVerticesDirty();
            Update();
            Assert.AreEqual("g.geometry", Events.Take());
            Assert.AreEqual(3, vertexCalls);

            // The stored material, not the default that stands in for it.
            graphic.material = null;
            Update();
            Assert.AreEqual("", Events.Take());
            graphic.material = graphic.material;
            Update();
            Assert.AreEqual("g.material", Events.Take());
            graphic.SetAllDirty();
            Update();
            Assert.AreEqual("g.geometry g.material", Events.Take());
            Assert.AreEqual("", TakeLog());
        }

        [Test]
        public void AnInactiveGraphicMarksNothing()
        {
            var graphic = MakeGraphic<PlainGraphic>("g", m_Canvas.gameObject, 10, 10);
            Update();
            Events.Take();
            int calls = 0;
            graphic.RegisterDirtyLayoutCallback(() => calls++);
            graphic.RegisterDirtyVerticesCallback(() => calls++);
            graphic.RegisterDirtyMaterialCallback(() => calls++);
            graphic.gameObject.SetActive(false);
            graphic.SetLayoutDirty();
            graphic.SetVerticesDirty();
            graphic.SetMaterialDirty();
            graphic.color = Color.black;
            Update();
            Assert.AreEqual("", Events.Take());
            Assert.AreEqual(0, calls);
            Assert.AreEqual(0, GraphicRegistry.GetGraphicsForCanvas(m_Canvas).Count);

            graphic.gameObject.SetActive(true);
            Assert.AreEqual(3, calls);
            Update();
            Assert.AreEqual("g.geometry g.material", Events.Take());
        }

        [Test]
        public void TheQuadAndWhatTheModifiersSee()
        {
            var cases = new[] {
                new { width = 100f, height = 50f, positions = "-50,-25 -50,25 50,25 50,-25" },
                new { width = 0f, height = 50f, positions = "0,-25 0,25 0,25 0,-25" },
                new { width = -10f, height = 50f, positions = "" },
            };
            foreach (var row in cases)
            {
                var graphic = MakeGraphic<PlainGraphic>("g" + row.width, m_Canvas.gameObject, row.width, row.height);
                graphic.color = new Color(1, 0, 0, 0.5f);
                var record = Add<RecordVertices>(graphic.gameObject);
                Update();
                Assert.AreEqual(1, record.calls, "width " + row.width);
                Assert.AreEqual(row.positions, Positions(record.last), "width " + row.width);
                Assert.IsTrue(record.capacity >= 300, "capacity " + record.capacity);
                if (row.positions.Length == 0)
                    continue;
                Assert.AreEqual("0,0 0,1 1,1 1,0", Uvs(record.last));
                Color32 c = record.last[0].color;
                Assert.AreEqual("255 0 0 127", c.r + " " + c.g + " " + c.b + " " + c.a);
                Assert.AreEqual(-1.0, record.last[0].normal.z, 0);
            }
        }

        [Test]
        public void MaterialModifiersChainFromTheDefault()
        {
            var graphic = MakeGraphic<PlainGraphic>("g", m_Canvas.gameObject, 10, 10);
            var first = Add<RecordMaterial>(graphic.gameObject);
            var second = Add<RecordMaterial>(graphic.gameObject);
            Material replacement = Canvas.GetDefaultCanvasTextMaterial();
            first.replacement = replacement;
            Assert.AreSame(replacement, graphic.materialForRendering);
            Assert.AreSame(Graphic.defaultGraphicMaterial, first.received);
            Assert.AreSame(replacement, second.received);
            Assert.AreSame(Graphic.defaultGraphicMaterial, graphic.material);
            Assert.AreSame(Texture2D.whiteTexture, graphic.mainTexture);
        }

        [Test]
        public void CanvasGroupsAboveAnIgnoringGroupAreNotAsked()
        {
            // outer (group, filter) > inner (group) > graphic (filter)
            var outer = Make("outer", m_Canvas.gameObject);
            var outerGroup = Add<CanvasGroup>(outer);
            var outerFilter = Add<RaycastFilter>(outer);
            var inner = Make("inner", outer);
            var innerGroup = Add<CanvasGroup>(inner);
            var graphic = MakeGraphic<PlainGraphic>("g", inner, 10, 10);
            var own = Add<RaycastFilter>(graphic.gameObject);

            var cases = new[] {
                new { ignore = false, outerBlocks = true, outerAccepts = true, hit = true, asked = "g.filter outer.filter" },
                new { ignore = false, outerBlocks = false, outerAccepts = true, hit = false, asked = "g.filter" },
                new { ignore = true, outerBlocks = false, outerAccepts = true, hit = true, asked = "g.filter outer.filter" },
                new { ignore = true, outerBlocks = false, outerAccepts = false, hit = false, asked = "g.filter outer.filter" },
            };
            foreach (var row in cases)
            {
                World.SetIgnoreParentGroups(innerGroup, row.ignore);
                outerGroup.blocksRaycasts = row.outerBlocks;
                outerFilter.accept = row.outerAccepts;
                string label = row.ignore + " " + row.outerBlocks + " " + row.outerAccepts;
                Assert.AreEqual(row.hit, graphic.Raycast(Vector2.zero, null), label);
                Assert.AreEqual(row.asked, Events.Take(), label);
            }
            own.accept = false;
            Assert.IsFalse(graphic.Raycast(Vector2.zero, null));
            Assert.AreEqual("g.filter", Events.Take());
        }

        [Test]
        public void CrossFadesMoveOnlyTheRenderersColour()
        {
            var graphic = MakeGraphic<PlainGraphic>("g", m_Canvas.gameObject, 10, 10);
            CanvasRenderer renderer = graphic.canvasRenderer;
            renderer.SetColor(new Color(0.2f, 0.4f, 0.6f, 1));

            // Towards the current colour, or with no channel, nothing starts.
            graphic.CrossFadeColor(new Color(0.2f, 0.4f, 0.6f, 1), 0, true, true);
            graphic.CrossFadeColor(Color.black, 0, true, false, false);
            World.Frame();
            Assert.IsTrue(renderer.GetColor().Equals(new Color(0.2f, 0.4f, 0.6f, 1)));

            graphic.CrossFadeAlpha(0, 0.1f, true);
            World.Frame();
            World.Frame();
            Color during = renderer.GetColor();
            Assert.AreEqual("0.2 0.4 0.6", Number(during.r) + " " + Number(during.g) + " " + Number(during.b));
            Assert.IsTrue(during.a > 0 && during.a < 1, "alpha " + during.a);
            for (int i = 0; i < 5; ++i)
                World.Frame();
            Assert.AreEqual(0.0, renderer.GetColor().a, 0);
            Assert.IsTrue(graphic.color.Equals(Color.white));

            // A fade towards the colour the renderer shows now leaves a running
            // fade alone.
            graphic.CrossFadeColor(new Color(0, 0, 0, 0), 0.1f, true, false, true);
            World.Frame();
            graphic.CrossFadeColor(renderer.GetColor(), 0, true, true, true);
            for (int i = 0; i < 8; ++i)
                World.Frame();
            Assert.AreEqual("0 0 0 0", Number(renderer.GetColor().r) + " " + Number(renderer.GetColor().g) + " " +
                                           Number(renderer.GetColor().b) + " " + Number(renderer.GetColor().a));

            // The RGB-only mode keeps the alpha it started from.
            graphic.CrossFadeColor(new Color(1, 0, 0, 1), 0, true, false, true);
            Color red = renderer.GetColor();
            Assert.AreEqual("1 0 0 0", Number(red.r) + " " + Number(red.g) + " " + Number(red.b) + " " + Number(red.a));
        }

        [Test]
        public void TheRegistryFollowsTheCanvas()
        {
            Canvas other = MakeCanvas("other");
            var graphic = MakeGraphic<PlainGraphic>("g", m_Canvas.gameObject, 10, 10);
            Assert.AreSame(m_Canvas, graphic.canvas);
            IList<Graphic> here = GraphicRegistry.GetGraphicsForCanvas(m_Canvas);
            Assert.AreEqual(1, here.Count);
            Assert.AreSame(graphic, here[0]);

            graphic.transform.SetParent(other.transform, false);
            Assert.AreSame(other, graphic.canvas);
            Assert.AreEqual(0, GraphicRegistry.GetGraphicsForCanvas(m_Canvas).Count);
            Assert.AreSame(graphic, GraphicRegistry.GetGraphicsForCanvas(other)[0]);

            Canvas empty = MakeCanvas("empty");
            IList<Graphic> none = GraphicRegistry.GetGraphicsForCanvas(empty);
            Assert.AreEqual(0, none.Count);
            Assert.AreSame(none, GraphicRegistry.GetGraphicsForCanvas(empty));
            Assert.AreSame(none, GraphicRegistry.GetGraphicsForCanvas(null));
        }

        [Test]
        public void WithoutPixelPerfectPointsStayPut()
        {
            var graphic = MakeGraphic<PlainGraphic>("g", m_Canvas.gameObject, 10, 10);
            Vector2 point = new Vector2(3.3f, -7.7f);
            Assert.IsTrue(point == graphic.PixelAdjustPoint(point));
        }
    }
}
