using Vantu.Testing;
using VantuEngine;
using VantuEngine.UI;

namespace UITests
{
    // Runs the scaler's frame at the test's call.
    public class SteppedScaler : CanvasScaler
    {
        public void Step() { Update(); }
    }

    public class CanvasScalerTests : GraphicTest
    {
        Canvas m_Canvas;

        [SetUp]
        public void MakeTheCanvas()
        {
            m_Canvas = MakeCanvas("canvas");
            World.SetCanvas(m_Canvas, 0, null, 0, false);
            World.SetScreenSize(1600, 600);
        }

        [TearDown]
        public void PutTheScreenBack()
        {
            World.SetScreenDPI(-1);
        }

        string Applied()
        {
            return Number(m_Canvas.scaleFactor) + " " + Number(m_Canvas.referencePixelsPerUnit);
        }

        [Test]
        public void ScreenSizeMatchesWidthHeightOrBoth()
        {
            var rows = new[] {
                new { mode = CanvasScaler.ScreenMatchMode.MatchWidthOrHeight, match = 0f, reference = 800f,
                      expected = "2 100" },
                new { mode = CanvasScaler.ScreenMatchMode.MatchWidthOrHeight, match = 1f, reference = 800f,
                      expected = "1 100" },
                new { mode = CanvasScaler.ScreenMatchMode.MatchWidthOrHeight, match = 0.5f, reference = 800f,
                      expected = "1.414 100" },
                // Outside [0, 1] the match acts as its nearest end.
                new { mode = CanvasScaler.ScreenMatchMode.MatchWidthOrHeight, match = -3f, reference = 800f,
                      expected = "2 100" },
                new { mode = CanvasScaler.ScreenMatchMode.MatchWidthOrHeight, match = 4f, reference = 800f,
                      expected = "1 100" },
                new { mode = CanvasScaler.ScreenMatchMode.Expand, match = 0f, reference = 800f, expected = "1 100" },
                new { mode = CanvasScaler.ScreenMatchMode.Shrink, match = 0f, reference = 800f, expected = "2 100" },
                // A reference width of 0 gives no usable factor: the canvas
                // keeps the one it had.
                new { mode = CanvasScaler.ScreenMatchMode.MatchWidthOrHeight, match = 0.5f, reference = 0f,
                      expected = "3 100" },
                new { mode = CanvasScaler.ScreenMatchMode.Shrink, match = 0f, reference = 0f, expected = "3 100" },
                new { mode = CanvasScaler.ScreenMatchMode.Expand, match = 0f, reference = 0f, expected = "1 100" },
                new { mode = (CanvasScaler.ScreenMatchMode)7, match = 0f, reference = 800f, expected = "3 100" },
            };
            foreach (var row in rows)
            {
                // The scaler's own last value is 3.
                var scaler = Add<SteppedScaler>(m_Canvas.gameObject);
                scaler.scaleFactor = 3;
                scaler.Step();
                scaler.uiScaleMode = CanvasScaler.ScaleMode.ScaleWithScreenSize;
                scaler.screenMatchMode = row.mode;
                scaler.matchWidthOrHeight = row.match;
                scaler.referenceResolution = new Vector2(row.reference, 600);
                scaler.Step();
                Assert.AreEqual(row.expected, Applied(), row.mode + " " + row.match + " " + row.reference);
                VantuEngine.Object.DestroyImmediate(scaler);
            }
        }

        [Test]
        public void PhysicalSizesFollowTheScreensDensity()
        {
            var rows = new[] {
                // An unknown density (the display reports none, or 0) takes
                // the fallback.
                new { dpi = -1f, unit = CanvasScaler.Unit.Points, sprite = 96f, expected = "1.333 75" },
                new { dpi = 0f, unit = CanvasScaler.Unit.Points, sprite = 96f, expected = "1.333 75" },
                new { dpi = 144f, unit = CanvasScaler.Unit.Inches, sprite = 96f, expected = "144 1.042" },
                new { dpi = 144f, unit = CanvasScaler.Unit.Centimeters, sprite = 96f, expected = "56.693 2.646" },
                new { dpi = 144f, unit = CanvasScaler.Unit.Millimeters, sprite = 96f, expected = "5.669 26.458" },
                new { dpi = 144f, unit = CanvasScaler.Unit.Picas, sprite = 96f, expected = "24 6.25" },
                new { dpi = 144f, unit = (CanvasScaler.Unit)9, sprite = 96f, expected = "144 1.042" },
                // A sprite density of 0 leaves the reference pixels as they were.
                new { dpi = 144f, unit = CanvasScaler.Unit.Points, sprite = 0f, expected = "2 100" },
            };
            foreach (var row in rows)
            {
                World.SetScreenDPI(row.dpi);
                var scaler = Add<SteppedScaler>(m_Canvas.gameObject);
                scaler.uiScaleMode = CanvasScaler.ScaleMode.ConstantPhysicalSize;
                scaler.physicalUnit = row.unit;
                scaler.defaultSpriteDPI = row.sprite;
                scaler.Step();
                Assert.AreEqual(row.expected, Applied(), row.dpi + " " + row.unit + " " + row.sprite);
                VantuEngine.Object.DestroyImmediate(scaler);
            }
        }

        [Test]
        public void WorldCanvasesTakeTheDynamicPixelsAndDisablingRestoresTheCanvas()
        {
            var scaler = Add<SteppedScaler>(m_Canvas.gameObject);
            scaler.uiScaleMode = CanvasScaler.ScaleMode.ConstantPixelSize;
            scaler.scaleFactor = 2.5f;
            scaler.referencePixelsPerUnit = 50;
            scaler.Step();
            Assert.AreEqual("2.5 50", Applied());

            World.SetCanvas(m_Canvas, 2, null, 0, false);
            scaler.dynamicPixelsPerUnit = 3;
            foreach (CanvasScaler.ScaleMode mode in new[] { CanvasScaler.ScaleMode.ConstantPixelSize,
                                                            CanvasScaler.ScaleMode.ScaleWithScreenSize,
                                                            CanvasScaler.ScaleMode.ConstantPhysicalSize })
            {
                scaler.uiScaleMode = mode;
                scaler.Step();
                Assert.AreEqual("3 50", Applied(), mode.ToString());
            }

            // Only a changed value is written: the canvas's own change stays.
            m_Canvas.scaleFactor = 5;
            scaler.Step();
            Assert.AreEqual("5 50", Applied());

            scaler.enabled = false;
            Assert.AreEqual("1 100", Applied(), "disabled");

            // A nested canvas's scaler leaves the root alone.
            Canvas nested = MakeCanvas("nested", m_Canvas.gameObject);
            var inner = Add<SteppedScaler>(nested.gameObject);
            inner.scaleFactor = 4;
            inner.Step();
            Assert.AreEqual("1 100", Applied(), "nested");
            // Without a canvas it does nothing, disabling included.
            var lone = Add<SteppedScaler>(Make("lone"));
            lone.scaleFactor = 4;
            lone.Step();
            lone.enabled = false;
            Assert.IsNull(lone.GetComponent<Canvas>());
            Assert.AreEqual("", TakeLog());
        }
    }
}
