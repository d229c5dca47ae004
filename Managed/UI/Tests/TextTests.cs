using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.UI;

namespace UITests
{
    // A text that logs how a rebuilt glyph texture reaches it, and that can
    // act while it is being notified.
    public class LoggedText : Text
    {
        public System.Action onDirty;

        public bool fillingOwnVertices
        {
            set { m_DisableFontTextureRebuiltCallback = value; }
        }

        public override void SetAllDirty()
        {
            Events.Add(this, "dirty");
            base.SetAllDirty();
            if (onDirty != null)
                onDirty();
        }

        protected override void UpdateGeometry()
        {
            Events.Add(this, "geometry");
            base.UpdateGeometry();
        }
    }

    // A graphic whose rebuild announces a rebuilt glyph texture.
    public class FontRebuildingGraphic : Graphic
    {
        public Font font;

        protected override void UpdateGeometry()
        {
            Events.Add(this, "geometry");
            World.RebuildFontTexture(font);
            base.UpdateGeometry();
        }
    }

    public class FontDataTests : GraphicTest
    {
        [Test]
        public void DefaultsAndStoredSizesAreClamped()
        {
            FontData data = FontData.defaultFontData;
            Assert.AreEqual("14 10 40 1 True False UpperLeft Wrap Truncate Normal",
                            data.fontSize + " " + data.minSize + " " + data.maxSize + " " + data.lineSpacing + " " +
                                data.richText + " " + data.bestFit + " " + data.alignment + " " +
                                data.horizontalOverflow + " " + data.verticalOverflow + " " + data.fontStyle);
            Assert.IsNull(data.font);
            var bare = new FontData();
            Assert.AreEqual("0 0 False", bare.fontSize + " " + bare.lineSpacing + " " + bare.richText);

            // A copy is read back through the stored form.
            var text = MakeGraphic<Text>("t", Make("root"), 10, 10);
            text.fontSize = 500;
            text.resizeTextMinSize = -5;
            text.resizeTextMaxSize = 900;
            text.lineSpacing = 2.5f;
            var copy = (GameObject)VantuEngine.Object.Instantiate(text.gameObject, Vector3.zero, Quaternion.identity);
            var read = copy.GetComponent<Text>();
            Assert.AreEqual("300 0 300 2.5", read.fontSize + " " + read.resizeTextMinSize + " " +
                                                 read.resizeTextMaxSize + " " + read.lineSpacing);
            VantuEngine.Object.DestroyImmediate(copy);
        }
    }

    public class FontUpdateTrackerTests : GraphicTest
    {
        Canvas m_Canvas;

        [SetUp]
        public void MakeTheCanvas()
        {
            m_Canvas = MakeCanvas("canvas");
        }

        LoggedText MakeText(string name, Font font)
        {
            var text = MakeGraphic<LoggedText>(name, m_Canvas.gameObject, 100, 20);
            text.font = font;
            return text;
        }

        [Test]
        public void ARebuiltTextureReachesEachTextOfItsFontOnce()
        {
            Font a = World.MakeFont(true, 16), b = World.MakeFont(true, 16), c = World.MakeFont(false, 10);
            LoggedText ta = MakeText("ta", a);
            MakeText("tb", b);
            MakeText("tc", c);
            FontUpdateTracker.TrackText(ta);
            ta.enabled = false;
            ta.enabled = true;
            Canvas.ForceUpdateCanvases();
            Events.Take();

            // Three fonts are tracked; the handler still runs once.
            World.RebuildFontTexture(a);
            Assert.AreEqual("ta.dirty", Events.Take());
            World.RebuildFontTexture(c);
            Assert.AreEqual("tc.dirty", Events.Take());

            // Moved to another font, it follows that font only.
            ta.font = b;
            Events.Take();
            World.RebuildFontTexture(a);
            Assert.AreEqual("", Events.Take());
            World.RebuildFontTexture(b);
            Assert.AreEqual("tb.dirty ta.dirty", Events.Take());

            // Disabled or inactive texts are not tracked.
            ta.enabled = false;
            World.RebuildFontTexture(b);
            Assert.AreEqual("tb.dirty", Events.Take());
            Assert.AreEqual("", TakeLog());
        }

        [Test]
        public void DestroyedTextsLeaveTheListWithoutSkippingTheNext()
        {
            Font font = World.MakeFont(true, 16);
            // Tracked through its font while inactive, so never untracked by
            // a disable: destroyed, its wrapper stays in the list.
            GameObject hidden = Make("hidden", m_Canvas.gameObject);
            hidden.SetActive(false);
            var stale = hidden.AddComponent<LoggedText>();
            stale.font = font;
            VantuEngine.Object.DestroyImmediate(hidden);

            LoggedText first = MakeText("first", font);
            MakeText("second", font);
            MakeText("third", font);
            Canvas.ForceUpdateCanvases();
            Events.Take();
            // The first text's reaction destroys it, which untracks it in the
            // middle of the walk.
            first.onDirty = () => VantuEngine.Object.DestroyImmediate(first.gameObject);
            World.RebuildFontTexture(font);
            Assert.AreEqual("first.dirty second.dirty third.dirty", Events.Take());
            World.RebuildFontTexture(font);
            Assert.AreEqual("second.dirty third.dirty", Events.Take());
            Assert.AreEqual("", TakeLog());
        }

        [Test]
        public void ATextFillingItsOwnVerticesIsLeftAlone()
        {
            Font font = World.MakeFont(true, 16);
            LoggedText text = MakeText("t", font);
            Canvas.ForceUpdateCanvases();
            Events.Take();
            text.fillingOwnVertices = true;
            World.RebuildFontTexture(font);
            Assert.AreEqual("", Events.Take());
            text.fillingOwnVertices = false;
            World.RebuildFontTexture(font);
            Assert.AreEqual("t.dirty", Events.Take());
        }

        [Test]
        public void ANoticeInsideTheGraphicPassRebuildsAtOnce()
        {
            Font font = World.MakeFont(false, 10);
            LoggedText text = MakeText("t", font);
            text.text = "abc";
            Canvas.ForceUpdateCanvases();
            var trigger = MakeGraphic<FontRebuildingGraphic>("trigger", m_Canvas.gameObject, 10, 10);
            trigger.font = font;
            Events.Take();
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual("trigger.geometry t.geometry", Events.Take());
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual("", Events.Take());
            Assert.AreEqual("", TakeLog());
        }
    }

    public class TextTests : GraphicTest
    {
        Canvas m_Canvas;

        [SetUp]
        public void MakeTheCanvas()
        {
            m_Canvas = MakeCanvas("canvas");
        }

        static string Sizes(TextGenerationSettings s)
        {
            return s.fontSize + " " + s.resizeTextMinSize + " " + s.resizeTextMaxSize + " " +
                   Number(s.generationExtents.x) + " " + Number(s.generationExtents.y);
        }

        [Test]
        public void GenerationSettingsFollowTheCanvasAndTheFont()
        {
            var rows = new[] {
                // A dynamic font renders at the canvas's scale, capped at
                // 1000 pixels, best-fit bounds too.
                new { dynamic = true, own = 16, size = 300, max = 300, scale = 4f, canvas = true,
                      expected = "1000 40 1000 200 80", ppu = 4f },
                new { dynamic = true, own = 16, size = 13, max = 40, scale = 1.5f, canvas = true,
                      expected = "19 15 60 75 30", ppu = 1.5f },
                // A fixed font is drawn at its own size: no size settings.
                new { dynamic = false, own = 32, size = 16, max = 40, scale = 3f, canvas = true,
                      expected = "0 0 0 100 40", ppu = 2f },
                new { dynamic = false, own = 32, size = 0, max = 40, scale = 3f, canvas = true,
                      expected = "0 0 0 50 20", ppu = 1f },
                new { dynamic = true, own = 16, size = 300, max = 40, scale = 4f, canvas = false,
                      expected = "300 10 40 50 20", ppu = 1f },
            };
            foreach (var row in rows)
            {
                GameObject parent = row.canvas ? m_Canvas.gameObject : Make("plain");
                m_Canvas.scaleFactor = row.scale;
                var text = MakeGraphic<Text>("t", parent, 50, 20);
                text.font = World.MakeFont(row.dynamic, row.own);
                text.fontSize = row.size;
                text.resizeTextMaxSize = row.max;
                string label = row.dynamic + " " + row.size + " " + row.canvas;
                Assert.AreEqual(row.ppu, text.pixelsPerUnit, 1e-6, label);
                TextGenerationSettings settings = text.GetGenerationSettings(new Vector2(50, 20));
                Assert.AreEqual(row.expected, Sizes(settings), label);
                Assert.AreEqual(0.0001, settings.generationExtents.x - 50 * row.ppu, 3e-5, label);
                Assert.IsFalse(settings.updateBounds || settings.generateOutOfBounds, label);
                VantuEngine.Object.DestroyImmediate(text.gameObject);
            }
            m_Canvas.scaleFactor = 1;
        }

        [Test]
        public void VerticesAreScaledIntoTheRectsUnits()
        {
            var text = MakeGraphic<Text>("t", m_Canvas.gameObject, 100, 40);
            var record = Add<RecordVertices>(text.gameObject);
            text.font = World.MakeFont(false, 32);
            text.fontSize = 16;
            text.text = "ab";
            Canvas.ForceUpdateCanvases();
            IList<UIVertex> generated = text.cachedTextGenerator.verts;
            Assert.AreEqual(generated.Count, record.last.Count);
            Assert.IsTrue(generated.Count >= 8);
            for (int i = 0; i < generated.Count; ++i)
            {
                Assert.IsTrue(generated[i].position * 0.5f == record.last[i].position, "vertex " + i);
                Assert.IsTrue(generated[i].uv0 == record.last[i].uv0, "uv " + i);
            }
            // Measuring does not touch the drawn layout; heights are measured
            // wrapped at the rect's width.
            Rect drawn = text.cachedTextGenerator.rectExtents;
            Assert.AreEqual(6, text.preferredWidth, 1e-4);
            text.text = "abc def";
            float oneLine = text.preferredHeight;
            text.rectTransform.sizeDelta = new Vector2(12, 40);
            Assert.AreEqual(2 * oneLine, text.preferredHeight, 1e-4);
            Assert.IsTrue(oneLine > 0 && drawn == text.cachedTextGenerator.rectExtents);
        }

        // The corner that pixel snapping starts from: the right or bottom
        // edge only for an exact right or bottom alignment.
        [Test]
        public void PixelSnappingStartsFromTheAlignmentsCorner()
        {
            var rows = new[] {
                new { alignment = TextAnchor.UpperLeft, dx = 0.25f, dy = -0.25f },
                new { alignment = TextAnchor.UpperCenter, dx = 0.25f, dy = -0.25f },
                new { alignment = TextAnchor.MiddleCenter, dx = 0.25f, dy = -0.25f },
                new { alignment = TextAnchor.LowerRight, dx = -0.25f, dy = 0.25f },
                new { alignment = TextAnchor.MiddleRight, dx = -0.25f, dy = -0.25f },
            };
            World.UpdateCanvases();
            foreach (var row in rows)
            {
                var text = MakeGraphic<Text>("t", m_Canvas.gameObject, 20.5f, 20.5f);
                var record = Add<RecordVertices>(text.gameObject);
                text.font = World.MakeFont(false, 10);
                text.fontSize = 10;
                text.alignment = row.alignment;
                text.text = "a";
                World.SetCanvas(m_Canvas, 0, null, 0, false);
                World.UpdateCanvases();
                Vector3 plain = record.last[0].position;
                World.SetCanvas(m_Canvas, 0, null, 0, true);
                text.SetVerticesDirty();
                World.UpdateCanvases();
                Vector3 snapped = record.last[0].position;
                Assert.AreEqual(row.dx, snapped.x - plain.x, 1e-4, row.alignment.ToString());
                Assert.AreEqual(row.dy, snapped.y - plain.y, 1e-4, row.alignment.ToString());
                VantuEngine.Object.DestroyImmediate(text.gameObject);
            }
        }

        [Test]
        public void SettersMarkOnlyWhatChanged()
        {
            var text = MakeGraphic<Text>("t", m_Canvas.gameObject, 100, 40);
            text.font = World.MakeFont(false, 10);
            text.text = "old";
            Canvas.ForceUpdateCanvases();
            string marks = "";
            text.RegisterDirtyVerticesCallback(() => marks += "v");
            text.RegisterDirtyLayoutCallback(() => marks += "l");
            var steps = new[] {
                new { name = "null", change = (System.Action)(() => text.text = null), expected = "v" },
                new { name = "null again", change = (System.Action)(() => text.text = null), expected = "" },
                new { name = "empty again", change = (System.Action)(() => text.text = ""), expected = "" },
                new { name = "old again", change = (System.Action)(() => text.text = "old"), expected = "vl" },
                new { name = "same", change = (System.Action)(() => text.text = "old"), expected = "" },
                new { name = "same spacing", change = (System.Action)(() => text.lineSpacing = 1), expected = "" },
                new { name = "spacing", change = (System.Action)(() => text.lineSpacing = 1.5f), expected = "vl" },
                new { name = "same size", change = (System.Action)(() => text.fontSize = 14), expected = "" },
                new { name = "alignment", change = (System.Action)(() => text.alignment = TextAnchor.LowerRight),
                      expected = "vl" },
                new { name = "same font", change = (System.Action)(() => text.font = text.font), expected = "" },
            };
            foreach (var step in steps)
            {
                marks = "";
                step.change();
                Assert.AreEqual(step.expected, marks, step.name);
            }
            Assert.AreEqual("old", text.text);
            Assert.AreEqual("0 -1 0 -1 0", text.minWidth + " " + text.flexibleWidth + " " + text.minHeight + " " +
                                               text.flexibleHeight + " " + text.layoutPriority);
        }

        [Test]
        public void WithoutAFontTheRendererKeepsItsVertices()
        {
            var text = MakeGraphic<Text>("t", m_Canvas.gameObject, 100, 40);
            var record = Add<RecordVertices>(text.gameObject);
            text.font = World.MakeFont(false, 10);
            text.text = "abc";
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(1, record.calls);
            text.font = null;
            text.text = "abcdef";
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(1, record.calls);
            // Nothing asked the generator either.
            Assert.AreEqual("abc".Length, text.cachedTextGenerator.characterCountVisible);
        }
    }
}
