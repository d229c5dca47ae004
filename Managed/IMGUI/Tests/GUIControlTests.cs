using System;
using System.Reflection;
using Vantu.Testing;
using VantuEngine;

namespace IMGUITests
{
    public class ClickStep
    {
        public EventType type;
        public float x;
        public bool result;

        public ClickStep(EventType type, float x, bool result)
        {
            this.type = type;
            this.x = x;
            this.result = result;
        }
    }

    public class ClickControlTests : IMGUITest
    {
        const float kIn = 10, kOut = 300;
        static readonly Rect kRect = new Rect(0, 0, 100, 50);

        [TearDown]
        public void Reset()
        {
            GUIUtility.hotControl = 0;
            GUIUtility.keyboardControl = 0;
            Event.current = null;
        }

        // Runs one control over the steps; each step's result is checked, and
        // GUI.changed after the last one.
        static void Run(string name, string control, ClickStep[] steps, bool changedAtEnd, char character = '\0')
        {
            bool changed = false;
            for (int i = 0; i < steps.Length; ++i)
            {
                ClickStep step = steps[i];
                bool result = false;
                Pass(step.type, step.x, 10, () =>
                {
                    switch (control)
                    {
                        case "button":
                            result = GUI.Button(kRect, GUIContent.none, new GUIStyle());
                            break;
                        case "toggle":
                            result = GUI.Toggle(kRect, false, GUIContent.none, new GUIStyle());
                            break;
                        default:
                            result = GUI.DoRepeatButton(kRect, GUIContent.none, new GUIStyle(), FocusType.Native);
                            break;
                    }
                    changed = GUI.changed;
                }, character);
                // A toggle given false answers true where it is clicked.
                Assert.AreEqual(step.result, result, name + " " + control + " step " + i + " " + step.type);
            }
            Assert.AreEqual(changedAtEnd, changed, name + " " + control + " changed");
            GUIUtility.hotControl = 0;
        }

        [Test]
        public void ButtonsTogglesAndRepeatButtonsOverEventSequences()
        {
            var down = EventType.MouseDown;
            var up = EventType.MouseUp;
            var drag = EventType.MouseDrag;
            var repaint = EventType.Repaint;
            foreach (string control in new[] {"button", "toggle"})
            {
                Run("press and release inside", control,
                    new[] {new ClickStep(down, kIn, false), new ClickStep(up, kIn, true)}, true);
                Run("release outside", control,
                    new[] {new ClickStep(down, kIn, false), new ClickStep(up, kOut, false)}, false);
                Run("drag off and back", control,
                    new[] {new ClickStep(down, kIn, false), new ClickStep(drag, kOut, false),
                           new ClickStep(drag, kIn, false), new ClickStep(up, kIn, true)}, true);
                Run("release without a press", control, new[] {new ClickStep(up, kIn, false)}, false);
                Run("repaint", control, new[] {new ClickStep(repaint, kIn, false)}, false);
            }
            Run("held on repaint", "repeat",
                new[] {new ClickStep(down, kIn, false), new ClickStep(repaint, kIn, true),
                       new ClickStep(repaint, kOut, false), new ClickStep(repaint, kIn, true),
                       new ClickStep(up, kIn, true), new ClickStep(repaint, kIn, false)}, false);
            Run("released outside", "repeat", new[] {new ClickStep(down, kIn, false), new ClickStep(up, kOut, false)},
                false);
            Run("not pressed", "repeat", new[] {new ClickStep(repaint, kIn, false)}, false);
        }

        [Test]
        public void SpaceClicksTheControlWithKeyboardFocusOnly()
        {
            int toggleHash = (int)typeof(GUI).GetField("toggleHash", BindingFlags.NonPublic | BindingFlags.Static)
                                 .GetValue(null);
            var cases = new[] {new {control = "button", hint = 2001146706}, new {control = "toggle", hint = toggleHash}};
            foreach (var c in cases)
            {
                int id = 0;
                Pass(EventType.Layout, 0, 0, () => id = GUIUtility.GetControlID(c.hint, FocusType.Native, kRect));
                GUIUtility.keyboardControl = id;
                Run("space with focus", c.control, new[] {new ClickStep(EventType.KeyDown, kOut, true)}, true, ' ');
                Run("another key", c.control, new[] {new ClickStep(EventType.KeyDown, kOut, false)}, false, 'a');
                GUIUtility.keyboardControl = id + 1000;
                Run("space without focus", c.control, new[] {new ClickStep(EventType.KeyDown, kOut, false)}, false,
                    ' ');
            }
        }

        [Test]
        public void ATogglesValueFlipsOnlyOnItsClick()
        {
            bool seen = true;
            Pass(EventType.MouseDown, kIn, 10, () => seen = GUI.Toggle(kRect, true, GUIContent.none, new GUIStyle()));
            Assert.IsTrue(seen);
            Pass(EventType.MouseUp, kIn, 10, () => seen = GUI.Toggle(kRect, true, GUIContent.none, new GUIStyle()));
            Assert.IsFalse(seen);
            Pass(EventType.Repaint, kIn, 10, () => seen = GUI.Toggle(kRect, true, GUIContent.none, new GUIStyle()));
            Assert.IsTrue(seen);
        }

        [Test]
        public void ADisabledGUITakesNoPressButStillDrawsLabelsAndBoxes()
        {
            bool clicked = true;
            Pass(EventType.MouseDown, kIn, 10, () =>
            {
                GUI.enabled = false;
                clicked = GUI.Button(kRect, GUIContent.none, new GUIStyle());
            });
            Assert.IsFalse(clicked);
            Assert.AreEqual(0, GUIUtility.hotControl);
            Pass(EventType.Repaint, kIn, 10, () =>
            {
                GUI.enabled = false;
                GUI.Label(kRect, GUIContent.none, new GUIStyle());
                GUI.Box(kRect, GUIContent.none, new GUIStyle());
            });
            Assert.AreEqual("", TakeLog());
        }

        [Test]
        public void ABoxAndARepeatButtonAreForOnGUIOnly()
        {
            Event.current = MakeEvent(EventType.Repaint);
            foreach (string control in new[] {"box", "repeat"})
            {
                try
                {
                    if (control == "box")
                        GUI.Box(kRect, GUIContent.none, new GUIStyle());
                    else
                        GUI.DoRepeatButton(kRect, GUIContent.none, new GUIStyle(), FocusType.Passive);
                    Assert.Fail(control + " ran outside OnGUI");
                }
                catch (ArgumentException e)
                {
                    Assert.AreEqual("You can only call GUI functions from inside OnGUI.", e.Message);
                }
            }
        }

        [Test]
        public void NamedControlsTakeFocusAndAnUnknownNameClearsIt()
        {
            int named = 0, other = 0;
            Pass(EventType.Layout, 0, 0, () =>
            {
                GUI.SetNextControlName("first");
                // A passive control leaves the name to the next one.
                GUIUtility.GetControlID(FocusType.Passive, kRect);
                named = GUIUtility.GetControlID(FocusType.Keyboard, kRect);
                other = GUIUtility.GetControlID(FocusType.Keyboard, kRect);
                GUI.FocusControl("first");
            });
            Assert.AreEqual(named, GUIUtility.keyboardControl);
            Assert.AreNotEqual(named, other);
            Pass(EventType.Layout, 0, 0, () => GUI.FocusControl("no such control"));
            Assert.AreEqual(0, GUIUtility.keyboardControl);
        }
    }

    public class TextFieldTests : IMGUITest
    {
        static readonly Rect kFirst = new Rect(0, 0, 100, 20);
        static readonly Rect kSecond = new Rect(0, 40, 100, 20);

        [TearDown]
        public void Reset()
        {
            GUIUtility.hotControl = 0;
            GUIUtility.keyboardControl = 0;
            Event.current = null;
        }

        static string Field(EventType type, Rect rect, string text, int maxLength = -1, string secure = null)
        {
            string result = null;
            Pass(type, rect.x + 5, rect.y + 5, () =>
            {
                var content = new GUIContent(text);
                int id = GUIUtility.GetControlID(0, FocusType.Keyboard, rect);
                if (rect.y > 0)
                    id = GUIUtility.GetControlID(0, FocusType.Keyboard, rect);
                CallInternal(typeof(GUI), "DoTextField", rect, id, content, false, maxLength, new GUIStyle(), secure,
                             '*');
                result = content.text;
            });
            return result;
        }

        static TextEditor EditorOf(Rect rect)
        {
            // Each field asks for its id as the test's passes do: the second
            // one after the first.
            int id = 0;
            Pass(EventType.Layout, 0, 0, () =>
            {
                id = GUIUtility.GetControlID(0, FocusType.Keyboard, kFirst);
                if (rect.y > 0)
                    id = GUIUtility.GetControlID(0, FocusType.Keyboard, kSecond);
            });
            return (TextEditor)GUIUtility.GetStateObject(typeof(TextEditor), id);
        }

        [Test]
        public void ATapOpensTheKeyboardAndRepaintsReturnItsTextUntilDone()
        {
            Assert.AreEqual("abc", Field(EventType.MouseDown, kFirst, "abc", 5));
            TextEditor editor = EditorOf(kFirst);
            Assert.IsTrue(editor.keyboardOnScreen != null);
            Assert.AreEqual("abc", editor.keyboardOnScreen.text);
            Assert.AreEqual(editor.controlID, GUIUtility.keyboardControl);

            World.TypeText("defgh");
            Assert.AreEqual("abcde", Field(EventType.Repaint, kFirst, "abc", 5));
            // Other events return what the caller passes.
            Assert.AreEqual("abc", Field(EventType.Layout, kFirst, "abc", 5));

            World.SubmitKeyboard();
            bool changed = false;
            string final = null;
            Pass(EventType.Repaint, 5, 5, () =>
            {
                var content = new GUIContent("abc");
                int id = GUIUtility.GetControlID(0, FocusType.Keyboard, kFirst);
                CallInternal(typeof(GUI), "DoTextField", kFirst, id, content, false, 5, new GUIStyle(), null, '*');
                final = content.text;
                changed = GUI.changed;
            });
            Assert.AreEqual("abcde", final);
            Assert.IsTrue(changed);
            Assert.IsTrue(EditorOf(kFirst).keyboardOnScreen == null);
            Assert.AreEqual("abc", Field(EventType.Repaint, kFirst, "abc", 5));
        }

        [Test]
        public void ASecondFieldTakesTheKeyboard()
        {
            Field(EventType.MouseDown, kFirst, "one");
            Field(EventType.MouseDown, kSecond, "two");
            Assert.IsTrue(EditorOf(kFirst).keyboardOnScreen == null);
            Assert.IsTrue(EditorOf(kSecond).keyboardOnScreen != null);
            Assert.AreEqual("one", Field(EventType.Repaint, kFirst, "one"));
            Assert.AreEqual("two", Field(EventType.Repaint, kSecond, "two"));
        }

        [Test]
        public void ASecureFieldOpensWithItsSecretAndMasksOnlyWhereSeenOrTapped()
        {
            Assert.AreEqual("pw", Field(EventType.MouseDown, kFirst, "pw", -1, "pw"));
            Assert.AreEqual("pw", EditorOf(kFirst).keyboardOnScreen.text);
            Assert.AreEqual("pw", Field(EventType.Repaint, kFirst, "pw", -1, "pw"));
            foreach (var c in new[] {new {type = EventType.Repaint, shown = "***"},
                                     new {type = EventType.MouseDown, shown = "***"},
                                     new {type = EventType.Layout, shown = "abc"},
                                     new {type = EventType.KeyDown, shown = "abc"}})
            {
                Event.current = MakeEvent(c.type);
                Assert.AreEqual(c.shown, CallInternal(typeof(GUI), "PasswordFieldGetStrToShow", "abc", '*'),
                                c.type.ToString());
            }
        }

        [Test]
        public void KeysAndDragsDoNotEditTheText()
        {
            Field(EventType.MouseDown, kFirst, "abc");
            foreach (EventType type in new[] {EventType.KeyDown, EventType.MouseDrag, EventType.MouseUp})
                Assert.AreEqual("abc", Field(type, kFirst, "abc"), type.ToString());
        }
    }
}
