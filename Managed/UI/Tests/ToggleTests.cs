using System;
using Object = VantuEngine.Object;
using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;
using VantuEngine.UI;

namespace UITests
{
    public class ToggleTests : SelectableTest
    {
        // A toggle with a check mark, its value changes logged as
        // "name=value".
        Toggle Check(string name, float x, float y, ToggleGroup group = null, bool on = false)
        {
            var toggle = Control<Toggle>(name, x, y);
            toggle.graphic = MakeGraphic<PlainGraphic>(name + "Mark", toggle.gameObject, 5, 5);
            toggle.isOn = on;
            toggle.group = group;
            toggle.onValueChanged.AddListener(value => Events.Add(name + "=" + value));
            return toggle;
        }

        ToggleGroup Group(string name, bool allowSwitchOff)
        {
            var group = Add<ToggleGroup>(Make(name));
            group.allowSwitchOff = allowSwitchOff;
            return group;
        }

        static float Mark(Toggle toggle)
        {
            return toggle.graphic.canvasRenderer.GetColor().a;
        }

        void Click(int mouseButton, float x)
        {
            World.Mouse(x + 5, 5);
            World.Frame();
            World.MouseButton(mouseButton, true);
            World.Frame();
            World.MouseButton(mouseButton, false);
            World.Frame();
        }

        static string On(IEnumerable<Toggle> toggles)
        {
            var names = new List<string>();
            foreach (Toggle toggle in toggles)
                names.Add(toggle.name);
            return string.Join(" ", names.ToArray());
        }

        [Test]
        public void ClickingTheToggleThatIsOn()
        {
            var cases = new[] {
                new { allowSwitchOff = false, expected = "A=True", on = true },
                new { allowSwitchOff = true, expected = "A=False", on = false },
            };
            foreach (var row in cases)
            {
                ToggleGroup group = Group("group", row.allowSwitchOff);
                Toggle a = Check("A", 0, 0, group, true);
                Toggle b = Check("B", 20, 0, group);
                Events.Take();
                Click(0, 0);
                Assert.AreEqual(row.expected, Events.Take(), "switch-off " + row.allowSwitchOff);
                Assert.AreEqual(row.on, a.isOn);
                Assert.AreEqual(row.on, group.AnyTogglesOn());
                Object.DestroyImmediate(group.gameObject);
                Object.DestroyImmediate(a.gameObject);
                Object.DestroyImmediate(b.gameObject);
                m_Areas.areas.Clear();
            }
        }

        [Test]
        public void SwitchingOnSwitchesTheOthersOffFirst()
        {
            ToggleGroup group = Group("group", false);
            Toggle a = Check("A", 0, 0, group, true);
            Toggle b = Check("B", 20, 0, group);
            Toggle c = Check("C", 40, 0, group);
            Events.Take();
            Click(0, 20);
            Assert.AreEqual("A=False B=True", Events.Take());
            Assert.AreEqual("B", On(group.ActiveToggles()));
            // The same value again invokes nothing.
            b.isOn = true;
            c.isOn = false;
            Assert.AreEqual("", Events.Take());
            // A right click flips nothing.
            Click(1, 40);
            Assert.AreEqual("", Events.Take());
            Assert.IsFalse(c.isOn);
            // Nor does a click on a toggle that is not interactable.
            c.interactable = false;
            Click(0, 40);
            Assert.AreEqual("", Events.Take());
            c.interactable = true;
            // A submit flips it as a click does.
            c.OnSubmit(new BaseEventData(m_System));
            Assert.AreEqual("B=False C=True", Events.Take());
            Assert.IsFalse(a.isOn);
        }

        [Test]
        public void AllOffRestoresTheGroupsFlag()
        {
            ToggleGroup group = Group("group", false);
            Check("A", 0, 0, group, true);
            Check("B", 20, 0, group);
            Events.Take();
            group.SetAllTogglesOff();
            Assert.AreEqual("A=False", Events.Take());
            Assert.IsFalse(group.AnyTogglesOn());
            Assert.IsFalse(group.allowSwitchOff);
            Assert.AreEqual("", On(group.ActiveToggles()));
        }

        [Test]
        public void TheCheckMarkIsInstantOrFadesOverATenthOfUnscaledTime()
        {
            Toggle instant = Check("A", 0, 0);
            instant.toggleTransition = Toggle.ToggleTransition.None;
            Toggle fading = Check("B", 20, 0);
            World.Frame();
            Assert.AreEqual(0.0, Mark(fading), 1e-6, "off when made");
            instant.isOn = true;
            Assert.AreEqual(1.0, Mark(instant), 1e-6);
            float scale = Time.timeScale;
            Time.timeScale = 0;
            // The fade's first step is the last frame's 0.02 s.
            fading.isOn = true;
            World.Wait(0.01f);
            World.Frame();
            Assert.AreEqual(0.5, Mark(fading), 1e-4, "halfway");
            World.Wait(0.05f);
            World.Frame();
            Time.timeScale = scale;
            Assert.AreEqual(1.0, Mark(fading), 1e-6);
        }

        [Test]
        public void TheCheckMarkShowsTheStateOnStart()
        {
            var toggle = Control<Toggle>("A", 0, 0);
            toggle.graphic = MakeGraphic<PlainGraphic>("mark", toggle.gameObject, 5, 5);
            Assert.AreEqual(1.0, Mark(toggle), 1e-6);
            World.Frame();
            Assert.AreEqual(0.0, Mark(toggle), 1e-6);
        }

        [Test]
        public void MovingAnOnToggleToAnotherGroup()
        {
            ToggleGroup first = Group("first", false);
            ToggleGroup second = Group("second", false);
            Toggle a = Check("A", 0, 0, first, true);
            Toggle b = Check("B", 20, 0, second, true);
            Toggle c = Check("C", 40, 0, second);
            Events.Take();
            a.group = second;
            Assert.AreEqual("B=False", Events.Take());
            Assert.AreSame(second, a.group);
            Assert.IsFalse(first.AnyTogglesOn(), "A left the first group");
            Assert.AreEqual("A", On(second.ActiveToggles()));
            // A disabled member leaves the list but keeps its group.
            a.enabled = false;
            Assert.AreSame(second, a.group);
            Assert.AreEqual("", On(second.ActiveToggles()));
            c.isOn = true;
            Assert.AreEqual("C=True", Events.Take());
            Assert.IsTrue(a.isOn, "a member that is not enabled is not switched off");
            // Enabling joins again without switching others off.
            a.enabled = true;
            Assert.AreEqual("C A", On(second.ActiveToggles()));
            Assert.AreEqual("", Events.Take());
            // Setting the group it is in changes nothing.
            a.group = second;
            Assert.AreEqual("C A", On(second.ActiveToggles()));
            Assert.AreEqual("", Events.Take());
            Assert.IsTrue(b != null);
        }

        [Test]
        public void NotifyingAToggleOutsideTheGroupIsAnError()
        {
            ToggleGroup group = Group("group", false);
            Toggle outside = Check("outside", 0, 0);
            var error = Assert.Throws<ArgumentException>(() => group.NotifyToggleOn(outside));
            Assert.AreEqual("Toggle outside (Toggle) is not part of ToggleGroup group (ToggleGroup)", error.Message);
            error = Assert.Throws<ArgumentException>(() => group.NotifyToggleOn(null));
            Assert.AreEqual("Toggle  is not part of ToggleGroup group (ToggleGroup)", error.Message);
            Assert.AreEqual("", TakeLog());
        }
    }
}
