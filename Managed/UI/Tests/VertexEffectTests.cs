using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.UI;

namespace UITests
{
    public class VertexEffectTests : GraphicTest
    {
        // One quad from (0, 0) to (10, 10) with the given vertex alpha.
        static List<UIVertex> Quad(byte alpha)
        {
            var verts = new List<UIVertex>();
            var corners = new[] { new Vector2(0, 0), new Vector2(0, 10), new Vector2(10, 10), new Vector2(10, 0) };
            foreach (Vector2 corner in corners)
            {
                UIVertex v = UIVertex.simpleVert;
                v.position = new Vector3(corner.x, corner.y, 5);
                v.color = new Color32(200, 100, 50, alpha);
                verts.Add(v);
            }
            return verts;
        }

        static string Alphas(List<UIVertex> verts)
        {
            var parts = new List<string>();
            foreach (var v in verts)
                parts.Add(v.color.a.ToString());
            return string.Join(" ", parts);
        }

        [Test]
        public void AShadowGoesUnderACopy()
        {
            var shadow = Add<Shadow>(Make("shadow"));
            var cases = new[] {
                new { vertexAlpha = (byte)255, useGraphicAlpha = true, alphas = "127 127 127 127 255 255 255 255" },
                new { vertexAlpha = (byte)100, useGraphicAlpha = true, alphas = "49 49 49 49 100 100 100 100" },
                new { vertexAlpha = (byte)100, useGraphicAlpha = false, alphas = "127 127 127 127 100 100 100 100" },
            };
            foreach (var row in cases)
            {
                shadow.useGraphicAlpha = row.useGraphicAlpha;
                List<UIVertex> verts = Quad(row.vertexAlpha);
                shadow.ModifyVertices(verts);
                Assert.AreEqual("1,-1 1,9 11,9 11,-1 0,0 0,10 10,10 10,0", Positions(verts));
                Assert.AreEqual(row.alphas, Alphas(verts), row.vertexAlpha + " " + row.useGraphicAlpha);
                Assert.AreEqual(5.0, verts[0].position.z, 0);
                Assert.AreEqual(0, verts[0].color.r);
                Assert.AreEqual(200, verts[4].color.r);
            }

            shadow.effectDistance = new Vector2(1000, -1000);
            Assert.IsTrue(shadow.effectDistance == new Vector2(600, -600));
            shadow.enabled = false;
            List<UIVertex> untouched = Quad(255);
            shadow.ModifyVertices(untouched);
            Assert.AreEqual(4, untouched.Count);
        }

        [Test]
        public void AnOutlineIsFourShadowsInOrder()
        {
            var outline = Add<Outline>(Make("outline"));
            List<UIVertex> verts = Quad(255);
            outline.ModifyVertices(verts);
            Assert.AreEqual(20, verts.Count);
            string[] expected = {
                "1,-1 1,9 11,9 11,-1", "1,1 1,11 11,11 11,1", "-1,-1 -1,9 9,9 9,-1", "-1,1 -1,11 9,11 9,1",
                "0,0 0,10 10,10 10,0",
            };
            for (int q = 0; q < 5; ++q)
                Assert.AreEqual(expected[q], Positions(verts.GetRange(q * 4, 4)), "copy " + q);
            Assert.AreEqual("127 127 127 127 255", Alphas(new List<UIVertex> { verts[0], verts[4], verts[8], verts[12],
                                                                               verts[16] }));
        }

        [Test]
        public void PositionAsUV1CopiesXAndY()
        {
            var effect = Add<PositionAsUV1>(Make("uv1"));
            List<UIVertex> verts = Quad(255);
            UIVertex first = verts[0];
            first.position = new Vector3(10, 20, 5);
            verts[0] = first;
            effect.ModifyVertices(verts);
            Assert.IsTrue(verts[0].uv1 == new Vector2(10, 20));
            Assert.IsTrue(verts[2].uv1 == new Vector2(10, 10));
        }

        [Test]
        public void EffectsMarkTheirGraphic()
        {
            var canvas = MakeCanvas("canvas");
            var graphic = MakeGraphic<PlainGraphic>("g", canvas.gameObject, 10, 10);
            var shadow = Add<Shadow>(graphic.gameObject);
            var record = Add<RecordVertices>(graphic.gameObject);
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(8, record.last.Count);
            Events.Take();

            // An unchanged distance marks nothing; a colour always marks.
            shadow.effectDistance = new Vector2(1, -1);
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual("", Events.Take());
            shadow.effectColor = shadow.effectColor;
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual("g.geometry", Events.Take());

            shadow.enabled = false;
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual("g.geometry", Events.Take());
            Assert.AreEqual(4, record.last.Count);
        }
    }
}
