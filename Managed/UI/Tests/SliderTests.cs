using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;
using VantuEngine.UI;

namespace UITests
{
    // Opens the slider's silent set to the tests.
    public class OpenSlider : Slider
    {
        public void SetQuietly(float input) { Set(input, false); }
    }

    // Code-built bars on an overlay canvas: a 200 x 20 control whose fill
    // and handle each sit in a container stretched over it. Pointer events
    // carry world points, which on an overlay canvas are screen points.
    public class BarTest : GraphicTest
    {
        protected EventSystem m_System;
        protected Canvas m_Canvas;

        [SetUp]
        public void MakeBarCanvas()
        {
            EventSystem.current = null;
            m_System = Add<EventSystem>(Make("system"));
            m_Canvas = MakeCanvas("canvas");
        }

        protected RectTransform Rect(string name, GameObject parent, Vector2 anchorMin, Vector2 anchorMax,
                                     Vector2 sizeDelta)
        {
            var go = Make(name, parent);
            var rect = go.AddComponent<RectTransform>();
            rect.localPosition = Vector3.zero;
            rect.anchorMin = anchorMin;
            rect.anchorMax = anchorMax;
            rect.sizeDelta = sizeDelta;
            rect.anchoredPosition = Vector2.zero;
            return rect;
        }

        protected RectTransform Stretched(string name, GameObject parent)
        {
            return Rect(name, parent, Vector2.zero, Vector2.one, Vector2.zero);
        }

        protected T Bar<T>(string name, float width, float height)
            where T : Selectable
        {
            var go = MakeGraphic<PlainGraphic>(name, m_Canvas.gameObject, width, height).gameObject;
            go.SetActive(false);
            return Add<T>(go);
        }

        // A press or drag at a point of the rect's own local space.
        protected PointerEventData At(RectTransform rect, float x, float y, int button = 0)
        {
            Vector3 world = rect.TransformPoint(new Vector3(x, y, 0));
            return new PointerEventData(m_System) { position = new Vector2(world.x, world.y),
                                                    button = (PointerEventData.InputButton)button };
        }

        protected AxisEventData Move(MoveDirection direction)
        {
            return new AxisEventData(m_System) { moveDir = direction };
        }
    }

    public class SliderTests : BarTest
    {
        OpenSlider m_Slider;
        RectTransform m_Fill;
        RectTransform m_Handle;

        [SetUp]
        public void MakeSlider()
        {
            m_Slider = Bar<OpenSlider>("slider", 200, 20);
            m_Fill = Stretched("fill", Stretched("fillArea", m_Slider.gameObject).gameObject);
            // The handle is 20 wide whatever its anchors.
            m_Handle = Rect("handle", Stretched("handleArea", m_Slider.gameObject).gameObject, Vector2.zero,
                            Vector2.one, new Vector2(20, 0));
            m_Slider.fillRect = m_Fill;
            m_Slider.handleRect = m_Handle;
            m_Slider.gameObject.SetActive(true);
            m_Slider.onValueChanged.AddListener(value => Events.Add("v=" + Number(value)));
        }

        string Anchors(RectTransform rect)
        {
            return Number(rect.anchorMin.x) + "," + Number(rect.anchorMin.y) + "-" + Number(rect.anchorMax.x) + "," +
                   Number(rect.anchorMax.y);
        }

        [Test]
        public void TheFillAndHandleFollowTheValueInEveryDirection()
        {
            var cases = new[] {
                new { direction = Slider.Direction.LeftToRight, fill = "0,0-0.25,1", handle = "0.25,0-0.25,1" },
                new { direction = Slider.Direction.RightToLeft, fill = "0.75,0-1,1", handle = "0.75,0-0.75,1" },
                new { direction = Slider.Direction.BottomToTop, fill = "0,0-1,0.25", handle = "0,0.25-1,0.25" },
                new { direction = Slider.Direction.TopToBottom, fill = "0,0.75-1,1", handle = "0,0.75-1,0.75" },
            };
            m_Slider.value = 0.25f;
            foreach (var row in cases)
            {
                m_Slider.direction = row.direction;
                Assert.AreEqual(row.fill, Anchors(m_Fill), row.direction.ToString());
                Assert.AreEqual(row.handle, Anchors(m_Handle), row.direction.ToString());
            }
        }

        [Test]
        public void EqualEndsReadZeroWithAnEmptyFill()
        {
            m_Slider.minValue = 3;
            m_Slider.maxValue = 3;
            Assert.AreEqual(3.0, m_Slider.value, 0);
            Assert.AreEqual(0.0, m_Slider.normalizedValue, 0);
            var cases = new[] {
                new { direction = Slider.Direction.LeftToRight, fill = "0,0-0,1" },
                new { direction = Slider.Direction.RightToLeft, fill = "1,0-1,1" },
                new { direction = Slider.Direction.BottomToTop, fill = "0,0-1,0" },
                new { direction = Slider.Direction.TopToBottom, fill = "0,1-1,1" },
            };
            foreach (var row in cases)
            {
                m_Slider.direction = row.direction;
                Assert.AreEqual(row.fill, Anchors(m_Fill), row.direction.ToString());
            }
        }

        [Test]
        public void ValuesGoThroughTheRangeAndTheWholeNumbers()
        {
            var cases = new[] {
                // A minimum above the maximum: below it gives it, anything
                // else gives the maximum.
                new { min = 5f, max = 1f, whole = false, input = 0f, value = 5f },
                new { min = 5f, max = 1f, whole = false, input = 3f, value = 5f },
                new { min = 5f, max = 1f, whole = false, input = 5f, value = 1f },
                new { min = 5f, max = 1f, whole = false, input = 9f, value = 1f },
                new { min = 0f, max = 1f, whole = true, input = 0.5f, value = 1f },
                new { min = -1f, max = 0f, whole = true, input = -0.5f, value = -1f },
                new { min = -10f, max = 10f, whole = true, input = 2.5f, value = 3f },
                new { min = -10f, max = 10f, whole = false, input = 12f, value = 10f },
            };
            foreach (var row in cases)
            {
                m_Slider.wholeNumbers = false;
                m_Slider.minValue = -100;
                m_Slider.maxValue = 100;
                m_Slider.value = 50;
                m_Slider.minValue = row.min;
                m_Slider.maxValue = row.max;
                m_Slider.wholeNumbers = row.whole;
                m_Slider.value = row.input;
                Assert.AreEqual(row.value, m_Slider.value, 1e-6, row.min + ".." + row.max + " " + row.input);
            }
            // Inverse interpolation from the minimum down to the maximum.
            m_Slider.wholeNumbers = false;
            m_Slider.minValue = 4;
            m_Slider.maxValue = 0;
            m_Slider.value = 2;
            Assert.AreEqual(4.0, m_Slider.value, 0);
            Assert.AreEqual(0.0, m_Slider.normalizedValue, 0);
            m_Slider.value = 4;
            Assert.AreEqual(0.0, m_Slider.value, 0);
            Assert.AreEqual(1.0, m_Slider.normalizedValue, 0);
        }

        [Test]
        public void TheRangeMovesTheValueWithAnEventButEnablingIsSilent()
        {
            m_Slider.maxValue = 10;
            m_Slider.value = 8;
            Events.Take();
            m_Slider.maxValue = 5;
            Assert.AreEqual("v=5", Events.Take());
            m_Slider.minValue = 6;
            Assert.AreEqual("v=6", Events.Take());
            m_Slider.minValue = 6;
            Assert.AreEqual("", Events.Take(), "unchanged");

            // A stored value out of range is corrected on enable, silently.
            m_Slider.gameObject.SetActive(false);
            m_Slider.minValue = 0;
            m_Slider.maxValue = 10;
            m_Slider.SetQuietly(10);
            m_Slider.maxValue = 20;
            Events.Take();
            typeof(Slider)
                .GetField("m_Value", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                .SetValue(m_Slider, 40f);
            m_Slider.gameObject.SetActive(true);
            Assert.AreEqual(20.0, m_Slider.value, 0);
            Assert.AreEqual("", Events.Take());
            Assert.AreEqual("0,0-1,1", Anchors(m_Fill));
        }

        [Test]
        public void AFilledImageShowsTheValueByItsAmount()
        {
            m_Slider.fillRect = null;
            var image = MakeGraphic<Image>("filled", m_Slider.gameObject, 10, 10);
            image.type = Image.Type.Filled;
            m_Slider.fillRect = image.rectTransform;
            m_Slider.value = 0.4f;
            Assert.AreEqual(0.4, image.fillAmount, 1e-6);
            Assert.AreEqual("0,0-1,1", Anchors(image.rectTransform));
        }

        [Test]
        public void KeyboardMovesAlongTheAxisChangeTheValue()
        {
            var cases = new[] {
                new { direction = Slider.Direction.LeftToRight, move = MoveDirection.Right, value = 0.6f },
                new { direction = Slider.Direction.LeftToRight, move = MoveDirection.Left, value = 0.4f },
                new { direction = Slider.Direction.RightToLeft, move = MoveDirection.Right, value = 0.4f },
                new { direction = Slider.Direction.RightToLeft, move = MoveDirection.Left, value = 0.6f },
                new { direction = Slider.Direction.BottomToTop, move = MoveDirection.Up, value = 0.6f },
                new { direction = Slider.Direction.BottomToTop, move = MoveDirection.Down, value = 0.4f },
                new { direction = Slider.Direction.TopToBottom, move = MoveDirection.Up, value = 0.4f },
                new { direction = Slider.Direction.TopToBottom, move = MoveDirection.Down, value = 0.6f },
                // Across the axis nothing is found here, and nothing changes.
                new { direction = Slider.Direction.LeftToRight, move = MoveDirection.Up, value = 0.5f },
                new { direction = Slider.Direction.BottomToTop, move = MoveDirection.Left, value = 0.5f },
            };
            foreach (var row in cases)
            {
                m_Slider.direction = row.direction;
                m_Slider.value = 0.5f;
                m_Slider.OnMove(Move(row.move));
                Assert.AreEqual(row.value, m_Slider.value, 1e-6, row.direction + " " + row.move);
            }
            m_Slider.maxValue = 10;
            m_Slider.wholeNumbers = true;
            m_Slider.direction = Slider.Direction.LeftToRight;
            m_Slider.value = 3;
            m_Slider.OnMove(Move(MoveDirection.Right));
            Assert.AreEqual(4.0, m_Slider.value, 0, "a whole step");
        }

        [Test]
        public void AnExplicitNeighbourTakesTheMoveInstead()
        {
            var neighbour = Bar<Button>("neighbour", 10, 10);
            neighbour.gameObject.SetActive(true);
            var navigation = new Navigation { mode = Navigation.Mode.Explicit, selectOnRight = neighbour };
            m_Slider.navigation = navigation;
            m_Slider.value = 0.5f;
            m_System.SetSelectedGameObject(m_Slider.gameObject);
            m_Slider.OnMove(Move(MoveDirection.Right));
            Assert.AreEqual(0.5, m_Slider.value, 0);
            Assert.AreSame(neighbour.gameObject, m_System.currentSelectedGameObject);
            // With no neighbour on the left, the move changes the value.
            m_Slider.OnMove(Move(MoveDirection.Left));
            Assert.AreEqual(0.4, m_Slider.value, 1e-6);
        }

        [Test]
        public void APressOnTheHandleKeepsTheValueAndElsewhereJumps()
        {
            m_Slider.value = 0.5f;
            Events.Take();
            // The control's local space runs from -100 to 100; the handle
            // sits at 0, 20 wide.
            var slider = m_Slider.GetComponent<RectTransform>();
            PointerEventData onHandle = At(slider, 5, 0);
            m_Slider.OnPointerDown(onHandle);
            Assert.AreEqual("", Events.Take());
            // Dragging keeps where in the handle it was grabbed.
            onHandle.position += new Vector2(20, 0);
            m_Slider.OnDrag(onHandle);
            Assert.AreEqual(0.6, m_Slider.value, 1e-5);

            m_Slider.OnPointerDown(At(slider, -50, 0));
            Assert.AreEqual(0.25, m_Slider.value, 1e-5);
            var cases = new[] { new { x = -500f, value = 0f }, new { x = 500f, value = 1f } };
            foreach (var row in cases)
            {
                m_Slider.OnDrag(At(slider, row.x, 0));
                Assert.AreEqual(row.value, m_Slider.value, 0, "beyond " + row.x);
            }
            // Another button, or a slider that is not interactable, is ignored.
            m_Slider.OnPointerDown(At(slider, -50, 0, 1));
            m_Slider.interactable = false;
            m_Slider.OnPointerDown(At(slider, -50, 0));
            m_Slider.OnDrag(At(slider, -50, 0));
            Assert.AreEqual(1.0, m_Slider.value, 0);
        }

        [Test]
        public void ADragStartsWithoutTheThreshold()
        {
            var data = new PointerEventData(m_System);
            m_Slider.OnInitializePotentialDrag(data);
            Assert.IsFalse(data.useDragThreshold);
        }

        [Test]
        public void SetDirectionFlipsTheLayouts()
        {
            var slider = m_Slider.GetComponent<RectTransform>();
            var child =
                Rect("child", m_Slider.gameObject, new Vector2(0.1f, 0.2f), new Vector2(0.3f, 0.4f), new Vector2(7, 9));
            m_Slider.SetDirection(Slider.Direction.BottomToTop, false);
            Assert.AreEqual(200.0, slider.sizeDelta.x, 0, "no flip asked");
            m_Slider.SetDirection(Slider.Direction.TopToBottom, true);
            // The axes swap; the new axis, now reversed, is mirrored.
            Assert.AreEqual(200.0, slider.sizeDelta.x, 0, "no axis change");
            Assert.AreEqual("0.1,0.6-0.3,0.8", Anchors(child));
            m_Slider.SetDirection(Slider.Direction.LeftToRight, true);
            Assert.AreEqual(20.0, slider.sizeDelta.x, 0);
            Assert.AreEqual(200.0, slider.sizeDelta.y, 0);
            Assert.AreEqual("0.2,0.1-0.4,0.3", Anchors(child));
            Assert.AreEqual(9.0, child.sizeDelta.x, 0);
        }
    }
}
