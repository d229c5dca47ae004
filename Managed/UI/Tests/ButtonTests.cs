using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;
using VantuEngine.UI;

namespace UITests
{
    public class ButtonTests : SelectableTest
    {
        int m_Clicks;

        Button Clickable(string name, float x, float y, float fade = 0)
        {
            var button = Control<Button>(name, x, y, fade);
            button.onClick.AddListener(() => m_Clicks++);
            return button;
        }

        void Click(int mouseButton)
        {
            World.MouseButton(mouseButton, true);
            World.Frame();
            World.MouseButton(mouseButton, false);
            World.Frame();
        }

        [Test]
        public void OnlyAPrimaryClickOnAnInteractableButtonInvokes()
        {
            var button = Clickable("A", 0, 0);
            World.Mouse(5, 5);
            World.Frame();
            var cases = new[] {
                new { mouseButton = 0, interactable = true, expected = 1 },
                new { mouseButton = 1, interactable = true, expected = 0 },
                new { mouseButton = 2, interactable = true, expected = 0 },
                new { mouseButton = 0, interactable = false, expected = 0 },
            };
            foreach (var row in cases)
            {
                button.interactable = row.interactable;
                m_Clicks = 0;
                Click(row.mouseButton);
                Assert.AreEqual(row.expected, m_Clicks, "button " + row.mouseButton + " " + row.interactable);
            }
            button.interactable = true;
            // An inactive button takes clicks from nobody.
            m_Clicks = 0;
            button.enabled = false;
            button.OnPointerClick(new PointerEventData(m_System) { button = PointerEventData.InputButton.Left });
            Assert.AreEqual(0, m_Clicks);
        }

        [Test]
        public void ASubmitShowsPressedForTheFadeThenTheState()
        {
            var button = Clickable("A", 0, 0, 0.1f);
            World.Wait(1);
            World.Frame();
            button.Select();
            World.Wait(1);
            World.Frame();
            Assert.AreEqual("highlighted", Shown(button));
            // Each frame of the world is 0.02 s, the first step of a fade one.
            World.Key("return", true);
            World.Frame();
            Assert.AreEqual(1, m_Clicks);
            World.Frame();
            Assert.AreEqual("0.24,0.24,0.24,1", Show(button.targetGraphic.canvasRenderer.GetColor()),
                            "fading to pressed");
            World.Wait(0.02f);
            World.Frame();
            Assert.AreEqual("0.28,0.28,0.28,1", Show(button.targetGraphic.canvasRenderer.GetColor()),
                            "still fading to pressed");
            // After a tenth of a second of unscaled time the selected state
            // shows again.
            float scale = Time.timeScale;
            Time.timeScale = 0;
            World.Wait(0.02f);
            World.Frame();
            World.Wait(0.2f);
            World.Frame();
            World.Frame();
            Time.timeScale = scale;
            Assert.AreEqual("highlighted", Shown(button));
        }

        [Test]
        public void AZeroFadeReturnsOnTheCoroutinesFirstStep()
        {
            var button = Clickable("A", 0, 0);
            ColorBlock block = button.colors;
            block.fadeDuration = 0;
            button.colors = block;
            button.OnSubmit(new BaseEventData(m_System));
            Assert.AreEqual(1, m_Clicks);
            Assert.AreEqual("normal", Shown(button));
        }

        [Test]
        public void ASubmitThatCannotPressStartsNothing()
        {
            var button = Clickable("A", 0, 0, 0.1f);
            button.interactable = false;
            World.Wait(1);
            World.Frame();
            button.OnSubmit(new BaseEventData(m_System));
            World.Frame();
            Assert.AreEqual(0, m_Clicks);
            Assert.AreEqual("disabled", Shown(button));

            // A listener that makes the button non-interactable: it was
            // still invoked, and no pressed look follows.
            var other = Clickable("B", 20, 0, 0.1f);
            other.onClick.AddListener(() => other.interactable = false);
            other.OnSubmit(new BaseEventData(m_System));
            Assert.AreEqual(1, m_Clicks);
            World.Wait(1);
            World.Frame();
            World.Frame();
            Assert.AreEqual("disabled", Shown(other));
            // Nor when it disables the button.
            var third = Clickable("C", 40, 0, 0.1f);
            third.onClick.AddListener(() => third.enabled = false);
            third.OnSubmit(new BaseEventData(m_System));
            Assert.AreEqual(2, m_Clicks);
            World.Wait(1);
            World.Frame();
            World.Frame();
            Assert.AreEqual("white", Shown(third));
        }

        [Test]
        public void TheSubmitsCoroutineEndsWhenDisposedAndRefusesAReset()
        {
            var button = Clickable("A", 0, 0, 0.1f);
            var finish = typeof(Button).GetMethod("OnFinishSubmit", System.Reflection.BindingFlags.NonPublic |
                                                                       System.Reflection.BindingFlags.Instance);
            var routine = (System.Collections.IEnumerator)finish.Invoke(button, null);
            Assert.IsTrue(routine.MoveNext(), "waits out the fade");
            Assert.Throws<System.NotSupportedException>(() => routine.Reset());
            ((System.IDisposable)routine).Dispose();
            Assert.IsFalse(routine.MoveNext());
        }

        [Test]
        public void TheDefaultColourBlock()
        {
            ColorBlock block = ColorBlock.defaultColorBlock;
            Assert.AreEqual(1.0, block.normalColor.r, 0);
            Assert.AreEqual(0.9607843, block.highlightedColor.g, 1e-6);
            Assert.AreEqual(1.0, block.highlightedColor.a, 0);
            Assert.AreEqual(0.7843137, block.pressedColor.b, 1e-6);
            Assert.AreEqual(0.7843137, block.disabledColor.r, 1e-6);
            Assert.AreEqual(0.5019608, block.disabledColor.a, 1e-6);
            Assert.AreEqual(1.0, block.colorMultiplier, 0);
            Assert.AreEqual(0.1, block.fadeDuration, 1e-7);
            Assert.AreEqual(0.0, new ColorBlock().fadeDuration, 0);
            var button = Add<Button>(Make("plain"));
            Assert.IsTrue(ColorBlock.defaultColorBlock.Equals(button.colors));
            Assert.IsNotNull(button.onClick);
        }
    }

    // A tap reaches the button through the touch module.
    public class ButtonTouchTests : GraphicTest
    {
        [Test]
        public void ATapClicksOnce()
        {
            EventSystem.current = null;
            var go = Make("system");
            Add<EventSystem>(go);
            Add<TouchInputModule>(go);
            var areas = Add<AreaRaycaster>(Make("areas"));
            World.Frame();
            var button = MakeGraphic<PlainGraphic>("A", MakeCanvas("canvas").gameObject, 10, 10)
                             .gameObject.AddComponent<Button>();
            areas.Place(button.gameObject, 0, 0, 10, 10);
            int clicks = 0;
            button.onClick.AddListener(() => clicks++);
            int finger = World.TouchBegin(5, 5);
            World.Frame();
            World.TouchEnd(finger);
            World.Frame();
            Assert.AreEqual(1, clicks);
        }
    }
}
