using System;
using Vantu.Testing;
using VantuEngine;

namespace IMGUITests
{
    public class StateObjectA
    {
    }

    public class StateObjectB
    {
    }

    public class GUIUtilityTests : IMGUITest
    {
        [TearDown]
        public void ResetCurrentEvent()
        {
            Event.current = null;
        }

        [Test]
        public void TheSkinIsOnlyForOnGUIAndTheColourIsForAnyone()
        {
            try
            {
                GUISkin skin = GUI.skin;
                Assert.Fail("read " + skin);
            }
            catch (ArgumentException e)
            {
                Assert.AreEqual("You can only call GUI functions from inside OnGUI.", e.Message);
            }
            try
            {
                GUI.skin = null;
                Assert.Fail("assigned a skin outside OnGUI");
            }
            catch (ArgumentException)
            {
            }
            GUI.color = Color.red;
            Assert.AreEqual(Color.red, GUI.color);
            GUI.color = Color.white;
        }

        [Test]
        public void NullAndDestroyedSkinsGiveTheDefaultSkin()
        {
            World.EnterOnGUI();
            try
            {
                GUISkin fallback = GUIUtility.GetDefaultSkin();
                Assert.IsTrue(fallback != null);
                Assert.AreSame(fallback, GUIUtility.GetDefaultSkin());
                GUI.skin = null;
                Assert.AreSame(fallback, GUI.skin);

                var own = (GUISkin)ScriptableObject.CreateInstance(typeof(GUISkin));
                GUI.skin = own;
                Assert.AreSame(own, GUI.skin);
                VantuEngine.Object.DestroyImmediate(own);
                GUI.skin = own;
                Assert.AreSame(fallback, GUI.skin);
            }
            finally
            {
                World.LeaveOnGUI();
            }
        }

        [Test]
        public void ThePassBeginsWithTheDefaultSkinAndEndsClearingTheTemporaryContents()
        {
            World.EnterOnGUI();
            try
            {
                var own = (GUISkin)ScriptableObject.CreateInstance(typeof(GUISkin));
                GUI.skin = own;
                CallInternal(typeof(GUIUtility), "BeginGUI", 0, 42, 0);
                Assert.AreSame(GUIUtility.GetDefaultSkin(), GUI.skin);
                GUIContent temporary = GUIContent.Temp("label");
                CallInternal(typeof(GUIUtility), "EndGUI", 1);
                Assert.IsNull(temporary.text);
                Assert.AreSame(temporary, GUIContent.Temp("again"));
                Assert.AreEqual("again", temporary.text);
                VantuEngine.Object.DestroyImmediate(own);
            }
            finally
            {
                World.LeaveOnGUI();
            }
        }

        struct FilterCase
        {
            public EventType raw;
            public bool enabled;
            public bool inside;
            public int hot;
            public int id;
            public EventType type;
            public EventType forControl;

            public FilterCase(EventType raw, bool enabled, bool inside, int hot, int id, EventType type,
                              EventType forControl)
            {
                this.raw = raw;
                this.enabled = enabled;
                this.inside = inside;
                this.hot = hot;
                this.id = id;
                this.type = type;
                this.forControl = forControl;
            }
        }

        [Test]
        public void EventTypesAreFilteredByEnabledClipAndHotControl()
        {
            const int hot = 7;
            const int keyboard = 9;
            FilterCase[] cases = {
                new FilterCase(EventType.MouseDown, false, true, 0, 1, EventType.Ignore, EventType.Ignore),
                new FilterCase(EventType.Repaint, false, true, 0, 1, EventType.Repaint, EventType.Repaint),
                new FilterCase(EventType.Layout, false, false, 0, 1, EventType.Layout, EventType.Layout),
                new FilterCase(EventType.Repaint, false, true, hot, 1, EventType.Repaint, EventType.Repaint),
                new FilterCase(EventType.ExecuteCommand, false, true, hot, 1, EventType.Ignore,
                               EventType.ExecuteCommand),
                new FilterCase(EventType.MouseDown, true, true, 0, 1, EventType.MouseDown, EventType.MouseDown),
                new FilterCase(EventType.MouseDown, true, false, 0, 1, EventType.Ignore, EventType.Ignore),
                new FilterCase(EventType.ContextClick, true, false, 0, 1, EventType.Ignore, EventType.Ignore),
                new FilterCase(EventType.MouseDrag, true, false, 0, 1, EventType.MouseDrag, EventType.MouseDrag),
                new FilterCase(EventType.MouseDrag, true, false, hot, hot, EventType.MouseDrag, EventType.MouseDrag),
                new FilterCase(EventType.MouseDrag, true, false, hot, 1, EventType.MouseDrag, EventType.Ignore),
                new FilterCase(EventType.MouseDrag, true, true, hot, 1, EventType.MouseDrag, EventType.MouseDrag),
                new FilterCase(EventType.MouseDrag, false, true, hot, hot, EventType.Ignore, EventType.Ignore),
                new FilterCase(EventType.KeyDown, true, false, hot, keyboard, EventType.KeyDown, EventType.KeyDown),
                new FilterCase(EventType.KeyDown, true, false, hot, hot, EventType.KeyDown, EventType.KeyDown),
                new FilterCase(EventType.KeyDown, true, false, hot, 1, EventType.KeyDown, EventType.Ignore),
            };
            GUIUtility.keyboardControl = keyboard;
            try
            {
                foreach (FilterCase c in cases)
                {
                    string name = c.raw + " enabled " + c.enabled + " inside " + c.inside + " hot " + c.hot +
                                  " id " + c.id;
                    Event e = MakeEvent(c.raw, c.inside ? 50 : 150, 50);
                    Event.current = e;
                    GUI.enabled = c.enabled;
                    GUIUtility.hotControl = c.hot;
                    World.BeginClip();
                    GUIClip.Push(new Rect(0, 0, 100, 100), Vector2.zero, Vector2.zero, false);
                    try
                    {
                        Assert.AreEqual(c.type, e.type, name);
                        Assert.AreEqual(c.forControl, e.GetTypeForControl(c.id), name);
                        Assert.AreEqual(c.raw, e.rawType, name);
                    }
                    finally
                    {
                        GUIClip.Pop();
                        World.EndClip();
                    }
                }
            }
            finally
            {
                GUI.enabled = true;
                GUIUtility.hotControl = 0;
                GUIUtility.keyboardControl = 0;
            }
        }

        [Test]
        public void StateObjectsAreReplacedOnlyByAnotherType()
        {
            const int id = 912345;
            object first = GUIUtility.GetStateObject(typeof(StateObjectA), id);
            Assert.AreSame(first, GUIUtility.GetStateObject(typeof(StateObjectA), id));
            object other = GUIUtility.GetStateObject(typeof(StateObjectB), id);
            Assert.IsTrue(other is StateObjectB);
            object again = GUIUtility.GetStateObject(typeof(StateObjectA), id);
            Assert.AreNotSame(first, again);
            Assert.AreSame(again, GUIUtility.GetStateObject(typeof(StateObjectA), id));
        }

        [Test]
        public void OnlyAnExitEndsThePassQuietlyAlsoAsAnInnerException()
        {
            object[][] cases = {
                new object[] { null, false },
                new object[] { new ExitGUIException(), true },
                new object[] { new InvalidOperationException("wrapped", new ExitGUIException()), true },
                new object[] { new InvalidOperationException("plain"), false },
                new object[] { new ArgumentException("deep", new Exception("middle", new ExitGUIException())), false },
            };
            foreach (object[] c in cases)
                Assert.AreEqual(c[1], CallInternal(typeof(GUIUtility), "EndGUIFromException", c[0]),
                                c[0] == null ? "null" : ((Exception)c[0]).Message);
        }

        [Test]
        public void TheCopyBufferGivesBackTheLastText()
        {
            string before = GUIUtility.systemCopyBuffer;
            GUIUtility.systemCopyBuffer = "first";
            GUIUtility.systemCopyBuffer = "second";
            Assert.AreEqual("second", GUIUtility.systemCopyBuffer);
            GUIUtility.systemCopyBuffer = before;
        }

        [Test]
        public void ControlHintsAreTheFixedHashesOfTheirNames()
        {
            Type gui = typeof(GUI);
            string[] names = { "boxHash", "Box", "repeatButtonHash", "repeatButton", "toggleHash", "Toggle",
                               "sliderHash", "Slider", "beginGroupHash", "BeginGroup", "scrollviewHash", "scrollView" };
            for (int i = 0; i < names.Length; i += 2)
            {
                object hint = gui.GetField(names[i], System.Reflection.BindingFlags.NonPublic |
                                                         System.Reflection.BindingFlags.Static).GetValue(null);
                Assert.AreEqual(names[i + 1].GetHashCode(), hint, names[i]);
            }
        }
    }
}
