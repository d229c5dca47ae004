using System;
using Vantu.Testing;
using VantuEngine;

namespace IMGUITests
{
    public class EventTests : IMGUITest
    {
        [TearDown]
        public void ResetCurrentEvent()
        {
            Event.current = null;
        }

        [Test]
        public void KeyEventsCompareIgnoringCapsLockAndHashWithTheirModifiers()
        {
            Event plain = MakeEvent(EventType.KeyDown, 0, 0, EventModifiers.None, 'a', KeyCode.A);
            Event caps = MakeEvent(EventType.KeyDown, 5, 5, EventModifiers.CapsLock, 'A', KeyCode.A);
            Assert.IsTrue(plain.Equals(caps));
            Assert.AreEqual(97 * 37, plain.GetHashCode());
            Assert.AreEqual(97 * 37 | 32, caps.GetHashCode());
            Assert.IsFalse(plain.Equals(MakeEvent(EventType.KeyDown, 0, 0, EventModifiers.Shift, 'a', KeyCode.A)));
            Assert.IsFalse(plain.Equals(MakeEvent(EventType.KeyUp, 0, 0, EventModifiers.None, 'a', KeyCode.A)));
            Assert.IsFalse(plain.Equals(MakeEvent(EventType.KeyDown, 0, 0, EventModifiers.None, 'b', KeyCode.B)));
            Assert.IsFalse(plain.Equals(null));
            Assert.IsFalse(plain.Equals("KeyDown"));
            Assert.IsTrue(plain.isKey);
            Assert.IsFalse(plain.isMouse);
        }

        [Test]
        public void MouseEventsCompareByPositionAndOtherKindsNever()
        {
            Event at = MakeEvent(EventType.MouseMove, 10, 20);
            Assert.IsTrue(at.Equals(MakeEvent(EventType.MouseMove, 10, 20, EventModifiers.None, 'x', KeyCode.B)));
            Assert.IsFalse(at.Equals(MakeEvent(EventType.MouseMove, 10, 21)));
            Assert.AreEqual(new Vector2(10, 20).GetHashCode() * 37, at.GetHashCode());
            Assert.IsTrue(at.isMouse);
            Event repaint = MakeEvent(EventType.Repaint);
            Assert.IsFalse(repaint.Equals(MakeEvent(EventType.Repaint)));
            Assert.IsTrue(repaint.Equals(repaint));
            Assert.AreEqual(37, repaint.GetHashCode());
        }

        [Test]
        public void EveryKindPrintsItsOwnTextForm()
        {
            object[][] cases = {
                new object[] { MakeEvent(EventType.KeyDown, 0, 0, EventModifiers.Shift | EventModifiers.Control, 'a',
                                         KeyCode.A),
                               "Event:KeyDown   Character:97   Modifiers:Shift, Control   KeyCode:A" },
                new object[] { MakeEvent(EventType.KeyUp, 0, 0, EventModifiers.None, '\0', KeyCode.Return),
                               "Event:KeyUp   Character:\\0   Modifiers:None   KeyCode:Return" },
                new object[] { MakeEvent(EventType.MouseMove, 10, 20),
                               "Event: MouseMove   Position: (10.0, 20.0) Modifiers: None" },
                new object[] { MakeEvent(EventType.ExecuteCommand), "Event: ExecuteCommand  \"\"" },
                new object[] { MakeEvent(EventType.ValidateCommand), "Event: ValidateCommand  \"\"" },
                new object[] { MakeEvent(EventType.Repaint), "Repaint" },
                new object[] { MakeEvent(EventType.Ignore), "Ignore" },
            };
            foreach (object[] c in cases)
                Assert.AreEqual(c[1], c[0].ToString());
        }

        [Test]
        public void PopEventTakesTheOldestQueuedEventAndLeavesTheTargetWhenNoneIs()
        {
            Event target = MakeEvent(EventType.KeyDown, 3, 4);
            Assert.IsFalse(Event.PopEvent(target));
            Assert.AreEqual(EventType.KeyDown, target.rawType);
            World.Queue((int)EventType.MouseDown, 10, 20);
            World.Queue((int)EventType.MouseUp, 30, 40);
            Assert.IsTrue(Event.PopEvent(target));
            Assert.AreEqual(EventType.MouseDown, target.rawType);
            Assert.AreEqual(new Vector2(10, 20), target.mousePosition);
            Assert.IsTrue(Event.PopEvent(target));
            Assert.AreEqual(EventType.MouseUp, target.rawType);
            Assert.IsFalse(Event.PopEvent(target));
            Assert.AreEqual(new Vector2(30, 40), target.mousePosition);
        }

        [Test]
        public void UseMarksTheEventUsedForTheRestOfThePass()
        {
            Event e = MakeEvent(EventType.MouseDrag, 1, 1);
            e.Use();
            Assert.AreEqual(EventType.Used, e.rawType);
            Assert.AreEqual(EventType.Used, e.type);
        }

        [Test]
        public void GizmoCallsChangeNothing()
        {
            GUI.color = Color.white;
            Gizmos.color = Color.red;
            Gizmos.DrawSphere(Vector3.zero, 2);
            Gizmos.DrawWireCube(Vector3.one, Vector3.one);
            Assert.AreEqual(Color.white, GUI.color);
            Assert.AreEqual("", TakeLog());
        }
    }

    public class TouchScreenKeyboardTests : IMGUITest
    {
        [Test]
        public void EveryHandleReadsAndDrivesTheOneKeyboard()
        {
            TouchScreenKeyboard older = TouchScreenKeyboard.Open("one", TouchScreenKeyboardType.Default, true, false);
            TouchScreenKeyboard newer = TouchScreenKeyboard.Open("two", TouchScreenKeyboardType.URL, false, true,
                                                                 true);
            Assert.AreEqual("two", older.text);
            World.TypeText("!");
            Assert.AreEqual("two!", newer.text);
            Assert.AreEqual("two!", older.text);
            older.text = "set";
            Assert.AreEqual("set", newer.text);
            Assert.IsTrue(older.active && newer.active);
            Assert.IsFalse(older.done || older.wasCanceled);
            World.SubmitKeyboard();
            Assert.IsTrue(older.done && newer.done);
            Assert.IsFalse(newer.active || newer.wasCanceled);
        }

        [Test]
        public void AHandleWithoutARecordReadsAsAClosedKeyboard()
        {
            TouchScreenKeyboard shown = TouchScreenKeyboard.Open("kept", TouchScreenKeyboardType.Default, true, false);
            TouchScreenKeyboard released = TouchScreenKeyboard.Open("kept", TouchScreenKeyboardType.Default, true, false);
            released.Destroy();
            Assert.AreEqual("", released.text);
            Assert.IsFalse(released.active || released.done || released.wasCanceled);
            released.text = "ignored";
            Assert.AreEqual("kept", shown.text);
            Assert.IsTrue(shown.active);
        }

        [Test]
        public void OnlyHandheldPlayersSupportTheKeyboard()
        {
            int platform = (int)Application.platform;
            bool handheld = platform == 8 || platform == 11 || platform == 21 || platform == 22 || platform == 23 ||
                            platform == 26;
            Assert.AreEqual(handheld, TouchScreenKeyboard.isSupported);
        }
    }

    // A class of its own: each class starts with a hidden keyboard.
    public class TouchScreenKeyboardCancelTests : IMGUITest
    {
        [Test]
        public void ACancelledKeyboardIsCancelledForEveryHandle()
        {
            TouchScreenKeyboard older = TouchScreenKeyboard.Open("one", TouchScreenKeyboardType.Default, true, false);
            TouchScreenKeyboard newer = TouchScreenKeyboard.Open("two", TouchScreenKeyboardType.Default, true, false,
                                                                 false, false, "hint");
            World.CancelKeyboard();
            Assert.IsTrue(older.wasCanceled && newer.wasCanceled);
            Assert.IsFalse(older.active || newer.active);
        }
    }
}
