using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.UI;

namespace UITests
{
    public class ImageTests : GraphicTest
    {
        Canvas m_Canvas;

        [SetUp]
        public void MakeTheCanvas()
        {
            m_Canvas = MakeCanvas("canvas");
        }

        static Sprite MakeSprite(int width, int height, Vector4 border, Vector4 padding = new Vector4(),
                                 bool readable = true, int[] alphas = null, bool tightPacked = false)
        {
            Texture2D texture = World.MakeTexture(width, height, readable, alphas);
            var rect = new Rect(0, 0, width, height);
            return World.MakeSprite(texture, ref rect, ref border, 100, ref padding, tightPacked);
        }

        // The vertices the image hands its renderer after one update.
        List<UIVertex> Build(Image image)
        {
            var record = image.GetComponent<RecordVertices>() ?? Add<RecordVertices>(image.gameObject);
            image.SetVerticesDirty();
            Canvas.ForceUpdateCanvases();
            return record.last;
        }

        Image MakeImage(Sprite sprite, Image.Type type, float width, float height)
        {
            var image = MakeGraphic<Image>("image", m_Canvas.gameObject, width, height);
            image.sprite = sprite;
            image.type = type;
            return image;
        }

        static string Quad(List<UIVertex> verts, int quad)
        {
            return Positions(verts.GetRange(quad * 4, 4));
        }

        [Test]
        public void SimpleAndSlicedQuads()
        {
            // Textures are stored at powers of two: these fill theirs.
            var wide = MakeSprite(256, 128, Vector4.zero);
            var image = MakeImage(wide, Image.Type.Simple, 100, 100);
            image.preserveAspect = true;
            Assert.AreEqual("-50,-25 -50,25 50,25 50,-25", Positions(Build(image)));
            Assert.AreEqual("0,0 0,1 1,1 1,0", Uvs(Build(image)));

            // Without a border a sliced image is one quad, never aspect-kept.
            image.type = Image.Type.Sliced;
            Assert.AreEqual("-50,-50 -50,50 50,50 50,-50", Positions(Build(image)));

            // Padding trims the simple quad by the transparent margins.
            image.sprite = MakeSprite(100, 100, Vector4.zero, new Vector4(10, 20, 30, 40));
            image.type = Image.Type.Simple;
            image.preserveAspect = false;
            Assert.AreEqual("-40,-30 -40,10 20,10 20,-30", Positions(Build(image)));
        }

        [Test]
        public void SlicedBordersShrinkToFitAndTheCentreCanBeLeftOut()
        {
            var framed = MakeSprite(128, 128, new Vector4(30, 30, 30, 30));
            var image = MakeImage(framed, Image.Type.Sliced, 40, 100);
            List<UIVertex> verts = Build(image);
            Assert.AreEqual(36, verts.Count);
            // Column by column: left-bottom, left-middle, ..., with the 30-unit
            // side borders shrunk to 20 each.
            Assert.AreEqual("-20,-50 -20,-20 0,-20 0,-50", Quad(verts, 0));
            Assert.AreEqual("-20,-20 -20,20 0,20 0,-20", Quad(verts, 1));
            Assert.AreEqual("0,-20 0,20 0,20 0,-20", Quad(verts, 4));
            Assert.AreEqual("0,20 0,50 20,50 20,20", Quad(verts, 8));
            Assert.AreEqual("0.234,0.234 0.234,0.766 0.766,0.766 0.766,0.234", Uvs(verts.GetRange(16, 4)));

            image.fillCenter = false;
            verts = Build(image);
            Assert.AreEqual(32, verts.Count);
            Assert.AreEqual("0,-50 0,-20 0,-20 0,-50", Quad(verts, 3));
            Assert.AreEqual("0,20 0,50 0,50 0,20", Quad(verts, 4));
        }

        [Test]
        public void TilesAreLimitedAndTheLastOneIsCut()
        {
            var tile = MakeSprite(16, 16, Vector4.zero);
            var image = MakeImage(tile, Image.Type.Tiled, 40, 16);
            List<UIVertex> verts = Build(image);
            Assert.AreEqual(12, verts.Count);
            Assert.AreEqual("-20,-8 -20,8 -4,8 -4,-8", Quad(verts, 0));
            Assert.AreEqual("12,-8 12,8 20,8 20,-8", Quad(verts, 2));
            Assert.AreEqual("0,0 0,1 0.5,1 0.5,0", Uvs(verts.GetRange(8, 4)));

            // 1600 x 3200 of 16-unit tiles: 100 a side, each 16 x 32.
            var big = MakeImage(tile, Image.Type.Tiled, 1600, 3200);
            verts = Build(big);
            Assert.AreEqual(100 * 100 * 4, verts.Count);
            Assert.AreEqual("-800,-1600 -800,-1568 -784,-1568 -784,-1600", Quad(verts, 0));
        }

        [Test]
        public void ATileStepThatCannotMoveStillEnds()
        {
            // A 30,000,000-unit left border leaves a centre 4 units wide far
            // out, where a hundredth of it is less than the float spacing:
            // adding a tile's width changes nothing.
            Texture2D texture = World.MakeTexture(4, 4, true, null);
            var rect = new Rect(0, 0, 30000000.5f, 16);
            var border = new Vector4(30000000, 0, 0, 0);
            var padding = new Vector4();
            Sprite far = World.MakeSprite(texture, ref rect, ref border, 100, ref padding, false);
            var image = MakeImage(far, Image.Type.Tiled, 30000004, 16);
            int count = Build(image).Count;
            // At most 101 steps on each loop: centre, four strips, corners.
            Assert.IsTrue(count > 0 && count <= (101 * 101 + 4 * 101 + 4) * 4, "vertices " + count);
        }

        [Test]
        public void TiledBordersFrameTheCentre()
        {
            var framed = MakeSprite(30, 30, new Vector4(10, 10, 10, 10));
            var image = MakeImage(framed, Image.Type.Tiled, 50, 30);
            List<UIVertex> verts = Build(image);
            // Centre 30 x 10 in three tiles, two side strips, six top and
            // bottom strips, four corners.
            Assert.AreEqual((3 + 2 + 6 + 4) * 4, verts.Count);
            Assert.AreEqual("-25,-5 -25,5 -15,5 -15,-5", Quad(verts, 3));
            Assert.AreEqual("-25,-15 -25,-5 -15,-5 -15,-15", Quad(verts, 11));
        }

        // The area of each quad, by the shoelace rule.
        static List<float> Areas(List<UIVertex> verts)
        {
            var areas = new List<float>();
            for (int q = 0; q + 3 < verts.Count; q += 4)
            {
                float sum = 0;
                for (int i = 0; i < 4; ++i)
                {
                    Vector3 a = verts[q + i].position;
                    Vector3 b = verts[q + (i + 1) % 4].position;
                    sum += a.x * b.y - b.x * a.y;
                }
                areas.Add(Mathf.Abs(sum) / 2);
            }
            return areas;
        }

        [Test]
        public void Fills()
        {
            var square = MakeSprite(128, 128, Vector4.zero);
            var image = MakeImage(square, Image.Type.Filled, 100, 100);
            image.fillMethod = Image.FillMethod.Horizontal;
            image.fillOrigin = (int)Image.OriginHorizontal.Right;
            image.fillAmount = 0.25f;
            List<UIVertex> verts = Build(image);
            Assert.AreEqual("25,-50 25,50 50,50 50,-50", Positions(verts));
            Assert.AreEqual("0.75,0 0.75,1 1,1 1,0", Uvs(verts));

            image.fillMethod = Image.FillMethod.Vertical;
            image.fillAmount = 0.5f;
            Assert.AreEqual("-50,-50 -50,0 50,0 50,-50", Positions(Build(image)));

            image.fillMethod = Image.FillMethod.Radial360;
            image.fillAmount = 0.999f;
            List<float> areas = Areas(Build(image));
            Assert.AreEqual(4, areas.Count);
            int whole = 0;
            foreach (float area in areas)
            {
                if (Mathf.Abs(area - 2500) < 0.01f)
                    whole++;
                else
                    Assert.IsTrue(area > 2480 && area < 2500, "cut quarter " + area);
            }
            Assert.AreEqual(3, whole);

            image.fillMethod = Image.FillMethod.Radial90;
            image.fillAmount = 0.5f;
            areas = Areas(Build(image));
            Assert.AreEqual(1, areas.Count);
            Assert.AreEqual(5000, areas[0], 0.1);

            image.fillAmount = 0.0005f;
            Assert.AreEqual(0, Build(image).Count);
            image.fillMethod = Image.FillMethod.Horizontal;
            image.fillAmount = 0.0005f;
            Assert.AreEqual(0, Build(image).Count);
        }

        [Test]
        public void FillSettingsAndTheirRepair()
        {
            var image = MakeImage(MakeSprite(10, 10, Vector4.zero), Image.Type.Filled, 10, 10);
            image.fillMethod = Image.FillMethod.Radial90;
            image.fillOrigin = 3;
            image.fillMethod = Image.FillMethod.Radial90;
            Assert.AreEqual(3, image.fillOrigin);
            image.fillMethod = Image.FillMethod.Radial180;
            Assert.AreEqual(0, image.fillOrigin);
            image.fillAmount = 1.5f;
            Assert.AreEqual(1.0, image.fillAmount, 0);
            image.fillAmount = -2;
            Assert.AreEqual(0.0, image.fillAmount, 0);

            var cases = new[] {
                new { method = Image.FillMethod.Vertical, origin = 2, kept = 0 },
                new { method = Image.FillMethod.Horizontal, origin = 1, kept = 1 },
                new { method = Image.FillMethod.Radial90, origin = 3, kept = 3 },
                new { method = Image.FillMethod.Radial360, origin = 4, kept = 0 },
                new { method = Image.FillMethod.Radial180, origin = -1, kept = 0 },
            };
            foreach (var row in cases)
            {
                image.fillMethod = row.method;
                image.fillOrigin = row.origin;
                image.OnAfterDeserialize();
                Assert.AreEqual(row.kept, image.fillOrigin, row.method + " " + row.origin);
            }
        }

        [Test]
        public void SizesFromTheSprite()
        {
            var image = MakeImage(null, Image.Type.Sliced, 10, 10);
            Assert.AreEqual(0.0, image.preferredWidth, 0);
            Assert.IsFalse(image.hasBorder);
            image.SetNativeSize();
            Assert.AreEqual(10.0, image.rectTransform.sizeDelta.x, 0);

            image.sprite = MakeSprite(64, 32, new Vector4(4, 6, 8, 10));
            Assert.IsTrue(image.hasBorder);
            Assert.AreEqual(12.0, image.preferredWidth, 1e-4);
            Assert.AreEqual(16.0, image.preferredHeight, 1e-4);
            image.type = Image.Type.Simple;
            Assert.AreEqual(64.0, image.preferredWidth, 1e-4);
            Assert.AreEqual(-1.0, image.flexibleWidth, 0);
            image.SetNativeSize();
            Assert.AreEqual("64 32", Number(image.rectTransform.sizeDelta.x) + " " +
                                         Number(image.rectTransform.sizeDelta.y));

            // The override is drawn while it is set.
            var other = MakeSprite(8, 8, Vector4.zero);
            image.overrideSprite = other;
            Assert.AreSame(other, image.overrideSprite);
            Assert.AreSame(other.texture, image.mainTexture);
            Assert.IsFalse(image.hasBorder);
            image.overrideSprite = null;
            Assert.AreSame(image.sprite, image.overrideSprite);
        }

        [Test]
        public void AlphaHitsTestTheSpritesPixels()
        {
            // Left half transparent, right half opaque.
            var halves = MakeSprite(8, 1, Vector4.zero, new Vector4(), true, new[] { 0, 0, 0, 0, 255, 255, 255, 255 });
            var image = MakeImage(halves, Image.Type.Simple, 100, 100);
            Vector3 centre = image.transform.position;
            var left = new Vector2(centre.x - 25, centre.y);
            var right = new Vector2(centre.x + 25, centre.y);
            Assert.IsTrue(image.IsRaycastLocationValid(left, null));
            image.eventAlphaThreshold = 0.5f;
            Assert.IsFalse(image.IsRaycastLocationValid(left, null));
            Assert.IsTrue(image.IsRaycastLocationValid(right, null));
            Assert.AreEqual("", TakeLog());

            // An unreadable texture accepts the point and says why, once.
            image.sprite = MakeSprite(4, 1, Vector4.zero, new Vector4(), false, new[] { 0, 0, 0, 0 });
            Assert.IsTrue(image.IsRaycastLocationValid(left, null));
            Assert.IsTrue(image.IsRaycastLocationValid(left, null));
            string log = TakeLog();
            Assert.IsTrue(log.StartsWith("Error: Using eventAlphaThreshold lower than 1 on Image whose sprite texture " +
                                         "cannot be read. Texture '"),
                          log);
            Assert.IsTrue(log.EndsWith(" Also make sure to disable sprite packing for this sprite."), log);
            Assert.IsFalse(log.Contains("|"), log);

            // So does a sprite packed without a rectangle.
            var other = MakeImage(MakeSprite(4, 1, Vector4.zero, new Vector4(), true, null, true), Image.Type.Simple,
                                  100, 100);
            other.eventAlphaThreshold = 0.5f;
            Assert.IsTrue(other.IsRaycastLocationValid(left, null));
            Assert.IsTrue(TakeLog().Contains("Sprite is not rectangle-packed. TextureRect is invalid."));
        }
    }
}
