using System.Collections.Generic;
using System.Globalization;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;
using VantuEngine.UI;

namespace UITests
{
    public class GraphicRaycasterTests : GraphicTest
    {
        EventSystem m_System;
        Canvas m_Canvas;
        GraphicRaycaster m_Raycaster;

        [SetUp]
        public void MakeTheCanvas()
        {
            EventSystem.current = null;
            m_System = Add<EventSystem>(Make("system"));
            m_Canvas = MakeCanvas("canvas");
            m_Raycaster = Add<GraphicRaycaster>(m_Canvas.gameObject);
        }

        // The records at the screen point, after a filler record that the
        // indices must count.
        List<RaycastResult> Hits(Vector2 position)
        {
            World.UpdateCanvases();
            var data = new PointerEventData(m_System) { position = position };
            var results = new List<RaycastResult> { new RaycastResult() };
            m_Raycaster.Raycast(data, results);
            results.RemoveAt(0);
            return results;
        }

        static string Show(List<RaycastResult> results)
        {
            var parts = new List<string>();
            foreach (var result in results)
                parts.Add(string.Format(CultureInfo.InvariantCulture, "{0}@{1:0.0}#{2}d{3}", result.gameObject.name,
                                        result.distance, result.index, result.depth));
            return string.Join(" ", parts);
        }

        static Vector2 ScreenPoint(Graphic graphic)
        {
            Vector3 world = graphic.transform.position;
            return new Vector2(world.x, world.y);
        }

        [Test]
        public void AnOverlayCanvasListsFrontFirstAtDistanceZero()
        {
            World.SetCanvas(m_Canvas, 0, null, 7, false);
            m_Raycaster.blockingObjects = GraphicRaycaster.BlockingObjects.All;
            MakeGraphic<PlainGraphic>("elsewhere", m_Canvas.gameObject, 10, 10).rectTransform.anchoredPosition =
                new Vector2(100, 100);
            var first = MakeGraphic<PlainGraphic>("first", m_Canvas.gameObject, 50, 50);
            MakeGraphic<PlainGraphic>("second", m_Canvas.gameObject, 50, 50);
            MakeGraphic<PlainGraphic>("third", m_Canvas.gameObject, 50, 50);
            // A collider in front of everything: overlays ignore blocking.
            var box = Make("box");
            box.transform.position = new Vector3(ScreenPoint(first).x, ScreenPoint(first).y, -5);
            Add<BoxCollider>(box);

            Assert.AreEqual("third@0.0#1d3 second@0.0#2d2 first@0.0#3d1", Show(Hits(ScreenPoint(first))));
            Assert.IsNull(m_Raycaster.eventCamera);
            Assert.AreEqual(7, m_Raycaster.sortOrderPriority);
            Assert.AreEqual(m_Canvas.renderOrder, m_Raycaster.renderOrderPriority);
            Assert.AreSame(m_Raycaster, Hits(ScreenPoint(first))[0].module);
            Assert.AreEqual(7, Hits(ScreenPoint(first))[0].sortingOrder);
        }

        [Test]
        public void FiltersAndHiddenGraphicsTakeNoHits()
        {
            var shown = MakeGraphic<PlainGraphic>("shown", m_Canvas.gameObject, 50, 50);
            var refusing = MakeGraphic<PlainGraphic>("refusing", m_Canvas.gameObject, 50, 50);
            Add<RaycastFilter>(refusing.gameObject).accept = false;
            Assert.AreEqual("shown@0.0#1d0", Show(Hits(ScreenPoint(shown))));
            Events.Take();

            // Never drawn: depth -1.
            var hidden = MakeGraphic<PlainGraphic>("hidden", m_Canvas.gameObject, 50, 50);
            hidden.canvasRenderer.Clear();
            shown.enabled = false;
            var data = new PointerEventData(m_System) { position = ScreenPoint(hidden) };
            var results = new List<RaycastResult>();
            m_Raycaster.Raycast(data, results);
            Assert.AreEqual(-1, hidden.depth);
            Assert.AreEqual("", Show(results));
        }

        [Test]
        public void TheScreensEdgeIsStillTested()
        {
            var wide = MakeGraphic<PlainGraphic>("wide", m_Canvas.gameObject, 4000, 4000);
            float y = ScreenPoint(wide).y;
            var cases = new[] {
                new { x = (float)Screen.width, hits = "wide@0.0#1d0" },
                new { x = Screen.width + 1f, hits = "" },
                new { x = 0f, hits = "wide@0.0#1d0" },
                new { x = -1f, hits = "" },
            };
            foreach (var row in cases)
                Assert.AreEqual(row.hits, Show(Hits(new Vector2(row.x, y))), "x " + row.x);
        }

        [Test]
        public void ReversedGraphicsAreSkippedOnRequest()
        {
            var turned = MakeGraphic<PlainGraphic>("turned", m_Canvas.gameObject, 50, 50);
            turned.transform.rotation = Quaternion.Euler(0, 180, 0);
            Assert.IsTrue(m_Raycaster.ignoreReversedGraphics);
            Assert.AreEqual("", Show(Hits(ScreenPoint(turned))));
            m_Raycaster.ignoreReversedGraphics = false;
            Assert.AreEqual("turned@0.0#1d0", Show(Hits(ScreenPoint(turned))));
        }

        GameObject Box(string name, Vector3 position, Vector3 scale)
        {
            var box = Make(name);
            box.transform.position = position;
            box.transform.localScale = scale;
            Add<BoxCollider>(box);
            return box;
        }

        [Test]
        public void CollidersInFrontBlockAWorldCanvas()
        {
            var eye = Make("eye");
            Camera camera = Add<Camera>(eye);
            World.SetCamera(camera, 0, -1, 1000);
            World.SetCanvas(m_Canvas, 2, camera, 0, false);
            m_Canvas.transform.position = new Vector3(0, 0, 10);
            MakeGraphic<PlainGraphic>("panel", m_Canvas.gameObject, 100, 100);
            // Right of the middle, so the ray has a sideways part for the 2D cast.
            var pointer = new Vector2(camera.pixelWidth * 0.6f, camera.pixelHeight / 2.0f);
            Assert.AreSame(camera, m_Raycaster.eventCamera);
            Assert.AreEqual(int.MinValue, m_Raycaster.sortOrderPriority);

            string hit = Show(Hits(pointer));
            Assert.IsTrue(hit.StartsWith("panel@9."), hit);

            var front = Box("front", new Vector3(0, 0, 5), new Vector3(10, 10, 1));
            var farSprite = Make("far sprite");
            farSprite.transform.position = new Vector3(50, 0, 0);
            Add<BoxCollider2D>(farSprite);
            var cases = new[] {
                new { blocking = GraphicRaycaster.BlockingObjects.None, hit = true },
                new { blocking = GraphicRaycaster.BlockingObjects.ThreeD, hit = false },
                new { blocking = GraphicRaycaster.BlockingObjects.TwoD, hit = true },
                // The 2D hit, farther than the panel, replaces the nearer 3D one.
                new { blocking = GraphicRaycaster.BlockingObjects.All, hit = true },
            };
            foreach (var row in cases)
            {
                m_Raycaster.blockingObjects = row.blocking;
                Assert.AreEqual(row.hit ? hit : "", Show(Hits(pointer)), row.blocking.ToString());
            }

            // A box behind the panel blocks nothing; a near 2D one blocks.
            front.transform.position = new Vector3(0, 0, 15);
            m_Raycaster.blockingObjects = GraphicRaycaster.BlockingObjects.ThreeD;
            Assert.AreEqual(hit, Show(Hits(pointer)));
            farSprite.transform.position = new Vector3(3, 0, 0);
            m_Raycaster.blockingObjects = GraphicRaycaster.BlockingObjects.TwoD;
            Assert.AreEqual("", Show(Hits(pointer)));
        }

        [Test]
        public void WithoutAnyCameraNothingBlocks()
        {
            World.SetCanvas(m_Canvas, 2, null, 0, false);
            m_Raycaster.blockingObjects = GraphicRaycaster.BlockingObjects.All;
            var panel = MakeGraphic<PlainGraphic>("panel", m_Canvas.gameObject, 50, 50);
            Box("front", new Vector3(ScreenPoint(panel).x, ScreenPoint(panel).y, -5), Vector3.one);
            Assert.IsNull(m_Raycaster.eventCamera);
            Assert.AreEqual("panel@0.0#1d0", Show(Hits(ScreenPoint(panel))));
        }
    }
}
