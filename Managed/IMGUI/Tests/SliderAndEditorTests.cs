using System;
using System.Reflection;
using Vantu.Testing;
using VantuEngine;

namespace IMGUITests
{
    public class SliderHandlerTests : IMGUITest
    {
        const int kID = 4242;

        [TearDown]
        public void Reset()
        {
            GUIUtility.hotControl = 0;
            Event.current = null;
        }

        static GUIStyle Thumb(float width)
        {
            var thumb = new GUIStyle();
            World.SetFixedSize(thumb, width, 0);
            return thumb;
        }

        // One handler call for one event at x; changed is GUI.changed after it.
        static float Slide(EventType type, float x, float value, float size, float start, float end, float width,
                           float thumbWidth, out bool changed)
        {
            float result = 0;
            bool seen = false;
            Pass(type, x, 10, () =>
            {
                result = GUI.Slider(new Rect(0, 0, width, 20), value, size, start, end, new GUIStyle(),
                                    Thumb(thumbWidth), true, kID);
                seen = GUI.changed;
            });
            changed = seen;
            return result;
        }

        [Test]
        public void PressesJumpPageOrGrabAsTheThumbAndRangeSay()
        {
            var cases = new[] {
                // A plain slider jumps the thumb's middle to the pointer.
                new {name = "jump", x = 60f, value = 0f, size = 0f, start = 0f, end = 100f, width = 110f, thumb = 10f,
                     result = 55f, changed = true},
                // A scroll bar pages by nine tenths of its size and clamps to [0, 80].
                new {name = "page right", x = 80f, value = 0f, size = 20f, start = 0f, end = 100f, width = 110f,
                     thumb = 10f, result = 18f, changed = true},
                new {name = "page left", x = 5f, value = 60f, size = 20f, start = 0f, end = 100f, width = 110f,
                     thumb = 10f, result = 42f, changed = true},
                new {name = "page clamped", x = 108f, value = 75f, size = 20f, start = 0f, end = 100f, width = 110f,
                     thumb = 10f, result = 80f, changed = true},
                // Reversed: the thumb spans x 30 to 60, pages run the other way
                // and the value stays in [0, 8].
                new {name = "reversed right", x = 90f, value = 5f, size = 2f, start = 10f, end = 0f, width = 110f,
                     thumb = 10f, result = 3.2f, changed = true},
                new {name = "reversed left", x = 5f, value = 5f, size = 2f, start = 10f, end = 0f, width = 110f,
                     thumb = 10f, result = 6.8f, changed = true},
                new {name = "reversed clamped", x = 2f, value = 7.5f, size = 2f, start = 10f, end = 0f, width = 110f,
                     thumb = 10f, result = 8f, changed = true},
                // A 4-pixel thumb at 50 is grabbed anywhere in [46, 58).
                new {name = "band left edge", x = 46.5f, value = 50f, size = 0f, start = 0f, end = 100f,
                     width = 104f, thumb = 4f, result = 50f, changed = false},
                new {name = "band right edge", x = 57.5f, value = 50f, size = 0f, start = 0f, end = 100f,
                     width = 104f, thumb = 4f, result = 50f, changed = false},
                new {name = "left of the band", x = 45.5f, value = 50f, size = 0f, start = 0f, end = 100f,
                     width = 104f, thumb = 4f, result = 43.5f, changed = true},
                new {name = "right of the band", x = 58.5f, value = 50f, size = 0f, start = 0f, end = 100f,
                     width = 104f, thumb = 4f, result = 56.5f, changed = true},
                // No room to travel, or no range: the press is ignored.
                new {name = "zero travel", x = 60f, value = 30f, size = 0f, start = 0f, end = 100f, width = 110f,
                     thumb = 110f, result = 30f, changed = false},
                new {name = "empty", x = 60f, value = 30f, size = 0f, start = 5f, end = 5f, width = 110f, thumb = 10f,
                     result = 30f, changed = false},
                new {name = "outside", x = 200f, value = 30f, size = 0f, start = 0f, end = 100f, width = 110f,
                     thumb = 10f, result = 30f, changed = false},
            };
            foreach (var c in cases)
            {
                bool changed;
                float result = Slide(EventType.MouseDown, c.x, c.value, c.size, c.start, c.end, c.width, c.thumb,
                                     out changed);
                Assert.IsTrue(Math.Abs(c.result - result) < 1e-4f, c.name + ": " + result);
                Assert.AreEqual(c.changed, changed, c.name + " changed");
                Assert.AreEqual(c.changed || c.result == c.value && c.name.StartsWith("band") ? kID : 0,
                                GUIUtility.hotControl, c.name + " hot");
                GUIUtility.hotControl = 0;
            }
        }

        [Test]
        public void ADragFollowsThePointerOutsideTheControlClamped()
        {
            bool changed;
            Slide(EventType.MouseDown, 5, 0, 0, 0, 100, 110, 10, out changed);
            Assert.IsFalse(changed);
            var drags = new[] {new {x = 50f, value = 45f}, new {x = 300f, value = 100f}, new {x = -50f, value = 0f},
                               new {x = 25.5f, value = 20.5f}};
            foreach (var d in drags)
            {
                float value = Slide(EventType.MouseDrag, d.x, 0, 0, 0, 100, 110, 10, out changed);
                Assert.IsTrue(Math.Abs(d.value - value) < 1e-4f, "drag to " + d.x + ": " + value);
                Assert.IsTrue(changed);
            }
            Assert.AreEqual(0f, Slide(EventType.MouseUp, 60, 0, 0, 0, 100, 110, 10, out changed));
            Assert.AreEqual(0, GUIUtility.hotControl);
            Assert.AreEqual(0f, Slide(EventType.MouseDrag, 60, 0, 0, 0, 100, 110, 10, out changed));
            Assert.IsFalse(changed);
        }

        [Test]
        public void AHeldTroughStepsAtOnceThenAfter250AndEvery30Milliseconds()
        {
            bool changed;
            float value = Slide(EventType.MouseDown, 100, 0, 20, 0, 100, 110, 10, out changed);
            Assert.AreEqual(18f, value);
            var steps = new[] {
                new {advance = 0.0, x = 100f, value = 18f},
                new {advance = 249.0, x = 100f, value = 18f},
                new {advance = 1.0, x = 100f, value = 36f},
                new {advance = 29.0, x = 100f, value = 36f},
                new {advance = 1.0, x = 100f, value = 54f},
                // The pointer on the other side of the thumb makes no step.
                new {advance = 30.0, x = 5f, value = 54f},
                new {advance = 0.0, x = 100f, value = 72f},
                // The thumb (72 to 102) has reached the pointer: the repeat ends.
                new {advance = 30.0, x = 100f, value = 72f},
                new {advance = 300.0, x = 105f, value = 72f},
            };
            for (int i = 0; i < steps.Length; ++i)
            {
                World.AdvanceRealTime(steps[i].advance);
                value = Slide(EventType.Repaint, steps[i].x, value, 20, 0, 100, 110, 10, out changed);
                Assert.AreEqual(steps[i].value, value, "step " + i);
            }
            Assert.AreEqual(0, GUIUtility.hotControl);
        }

        [Test]
        public void AMissingStyleLeavesTheHandlerInert()
        {
            float result = 0;
            Pass(EventType.MouseDown, 60, 10, () =>
                result = GUI.Slider(new Rect(0, 0, 110, 20), 30, 0, 0, 100, null, Thumb(10), true, kID));
            Assert.AreEqual(30f, result);
            Assert.AreEqual(0, GUIUtility.hotControl);
        }
    }

    public class ScrollerTests : IMGUITest
    {
        [TearDown]
        public void Reset()
        {
            GUIUtility.hotControl = 0;
            Event.current = null;
        }

        static GUIStyle Button()
        {
            var style = new GUIStyle();
            World.SetFixedSize(style, 15, 0);
            return style;
        }

        static float Scroll(EventType type, float x, float value, float left, float right)
        {
            float result = 0;
            var thumb = new GUIStyle();
            World.SetFixedSize(thumb, 10, 0);
            Pass(type, x, 10, () =>
                result = (float)CallInternal(typeof(GUI), "Scroller", new Rect(0, 0, 130, 20), value, 0f, left, right,
                                             new GUIStyle(), thumb, Button(), Button(), true));
            return result;
        }

        [Test]
        public void AHeldArrowStepsAtOnceThenAfter250AndEvery30Milliseconds()
        {
            // From 100 down to 0: the right arrow moves the value down.
            float value = Scroll(EventType.MouseDown, 120, 50, 100, 0);
            Assert.AreEqual(50f, value);
            var steps = new[] {
                new {advance = 0.0, value = 40f},
                new {advance = 0.0, value = 40f},
                new {advance = 250.0, value = 30f},
                new {advance = 29.0, value = 30f},
                new {advance = 1.0, value = 20f},
                new {advance = 30.0, value = 10f},
            };
            for (int i = 0; i < steps.Length; ++i)
            {
                World.AdvanceRealTime(steps[i].advance);
                value = Scroll(EventType.Repaint, 120, value, 100, 0);
                Assert.AreEqual(steps[i].value, value, "step " + i);
            }
            Assert.AreEqual(10f, Scroll(EventType.MouseUp, 120, value, 100, 0));
            Assert.AreEqual(0, (int)typeof(GUI).GetField("scrollControlID", BindingFlags.NonPublic |
                                                                               BindingFlags.Static).GetValue(null));
            // A new press steps at once again; the left arrow goes up, clamped.
            Scroll(EventType.MouseDown, 5, 95, 100, 0);
            Assert.AreEqual(100f, Scroll(EventType.Repaint, 5, 95, 100, 0));
            Scroll(EventType.MouseUp, 5, 100, 100, 0);
        }
    }

    public class ScrollbarTests : IMGUITest
    {
        [TearDown]
        public void Reset()
        {
            GUIUtility.hotControl = 0;
            Event.current = null;
        }

        static GUIStyle Named(string name, float width)
        {
            var style = new GUIStyle();
            style.name = name;
            World.SetFixedSize(style, width, width);
            return style;
        }

        [Test]
        public void BarsFindTheirThumbAndButtonsInTheSkinByName()
        {
            var skin = (GUISkin)ScriptableObject.CreateInstance(typeof(GUISkin));
            skin.customStyles = new[] {Named("bar", 0), Named("barthumb", 10), Named("barleftbutton", 15),
                                       Named("barrightbutton", 15), Named("barupbutton", 15),
                                       Named("bardownbutton", 15)};
            GUIStyle bar = skin.customStyles[0];
            var cases = new[] {
                // The second button of a horizontal bar sits at its right end, of a vertical one at its bottom.
                new {horiz = true, x = 120f, y = 10f, value = 60f},
                new {horiz = false, x = 10f, y = 120f, value = 60f},
                new {horiz = true, x = 5f, y = 10f, value = 40f},
                new {horiz = false, x = 10f, y = 5f, value = 40f},
            };
            foreach (var c in cases)
            {
                float value = 50;
                foreach (EventType type in new[] {EventType.MouseDown, EventType.Repaint, EventType.MouseUp})
                {
                    Pass(type, c.x, c.y, () =>
                    {
                        typeof(GUI).GetField("s_Skin", BindingFlags.NonPublic | BindingFlags.Static).SetValue(null, skin);
                        value = c.horiz ? GUI.HorizontalScrollbar(new Rect(0, 0, 130, 20), value, 0, 0, 100, bar)
                                        : GUI.VerticalScrollbar(new Rect(0, 0, 20, 130), value, 0, 0, 100, bar);
                    });
                }
                Assert.AreEqual(c.value, value, (c.horiz ? "horizontal " : "vertical ") + c.x + "," + c.y);
            }
            Assert.AreEqual("", TakeLog());
        }
    }

    public class DrawTextureTests : IMGUITest
    {
        [TearDown]
        public void Reset()
        {
            Event.current = null;
        }

        [Test]
        public void ModesPlaceAndCropTheImage()
        {
            var cases = new[] {
                new {mode = ScaleMode.ScaleToFit, aspect = 1f, rect = new Rect(0, 0, 200, 100),
                     screen = new Rect(50, 0, 100, 100), source = new Rect(0, 0, 1, 1), draws = true},
                new {mode = ScaleMode.ScaleToFit, aspect = 1f, rect = new Rect(10, 20, 100, 200),
                     screen = new Rect(10, 70, 100, 100), source = new Rect(0, 0, 1, 1), draws = true},
                new {mode = ScaleMode.ScaleAndCrop, aspect = 1f, rect = new Rect(0, 0, 200, 100),
                     screen = new Rect(0, 0, 200, 100), source = new Rect(0, 0.25f, 1, 0.5f), draws = true},
                new {mode = ScaleMode.ScaleAndCrop, aspect = 2f, rect = new Rect(0, 0, 100, 100),
                     screen = new Rect(0, 0, 100, 100), source = new Rect(0.25f, 0, 0.5f, 1), draws = true},
                new {mode = ScaleMode.StretchToFill, aspect = 3f, rect = new Rect(5, 5, 20, 10),
                     screen = new Rect(5, 5, 20, 10), source = new Rect(0, 0, 1, 1), draws = true},
                new {mode = (ScaleMode)7, aspect = 1f, rect = new Rect(0, 0, 20, 10), screen = new Rect(0, 0, 20, 10),
                     source = new Rect(0, 0, 1, 1), draws = false},
            };
            foreach (var c in cases)
            {
                var arguments = new object[] {c.rect, c.aspect, c.mode, null, null};
                bool draws = (bool)CallInternal(typeof(GUI), "FitTexture", arguments);
                Assert.AreEqual(c.draws, draws, c.mode.ToString());
                Assert.AreEqual(c.screen, (Rect)arguments[3], c.mode + " screen");
                Assert.AreEqual(c.source, (Rect)arguments[4], c.mode + " source");
            }
        }

        [Test]
        public void ANullImageWarnsOnRepaintOnly()
        {
            foreach (EventType type in new[] {EventType.Layout, EventType.MouseDown, EventType.KeyDown})
            {
                Event.current = MakeEvent(type);
                GUI.DrawTexture(new Rect(0, 0, 10, 10), null);
                Assert.AreEqual("", TakeLog(), type.ToString());
            }
            Event.current = MakeEvent(EventType.Repaint);
            GUI.DrawTexture(new Rect(0, 0, 10, 10), null, ScaleMode.ScaleToFit);
            Assert.AreEqual("Warning: null texture passed to GUI.DrawTexture", TakeLog());
        }
    }

    public class TextEditorTests : IMGUITest
    {
        static TextEditor Editor(string text, int pos, int selectPos, bool multiline = false)
        {
            var editor = new TextEditor();
            editor.content.text = text;
            editor.pos = pos;
            editor.selectPos = selectPos;
            editor.multiline = multiline;
            return editor;
        }

        [Test]
        public void DeleteSelectionClampsThenRemovesBetweenTheIndices()
        {
            var cases = new[] {
                new {pos = 4, select = 1, deleted = true, text = "ae", at = 1},
                new {pos = 1, select = 4, deleted = true, text = "ae", at = 1},
                new {pos = 9, select = 7, deleted = false, text = "abcde", at = 5},
                new {pos = 2, select = 2, deleted = false, text = "abcde", at = 2},
                new {pos = 9, select = 0, deleted = true, text = "", at = 0},
            };
            foreach (var c in cases)
            {
                TextEditor editor = Editor("abcde", c.pos, c.select);
                string name = c.pos + "/" + c.select;
                Assert.AreEqual(c.deleted, editor.DeleteSelection(), name);
                Assert.AreEqual(c.text, editor.content.text, name);
                Assert.AreEqual(c.at, editor.pos, name);
                Assert.AreEqual(c.at, editor.selectPos, name);
            }
        }

        [Test]
        public void PasteJoinsLinesInASingleLineEditorAndCopyLeavesAnEmptySelectionAlone()
        {
            string saved = GUIUtility.systemCopyBuffer;
            try
            {
                foreach (var c in new[] {new {multiline = false, text = "xa b cy"},
                                         new {multiline = true, text = "xa\r\nb\ncy"}})
                {
                    GUIUtility.systemCopyBuffer = "a\r\nb\nc";
                    TextEditor editor = Editor("xy", 1, 1, c.multiline);
                    Assert.IsTrue(editor.Paste());
                    Assert.AreEqual(c.text, editor.content.text);
                    Assert.AreEqual(c.text.Length - 1, editor.pos);
                    Assert.AreEqual(editor.pos, editor.selectPos);
                }
                Assert.AreEqual("a b c d", TextEditor.ReplaceNewlinesWithSpaces("a\r\nb\nc\rd"));

                GUIUtility.systemCopyBuffer = "kept";
                Editor("abcde", 2, 2).Copy();
                Assert.AreEqual("kept", GUIUtility.systemCopyBuffer);
                TextEditor secret = Editor("abcde", 1, 3);
                secret.isPasswordField = true;
                secret.Copy();
                Assert.AreEqual("kept", GUIUtility.systemCopyBuffer);
                Editor("abcde", 4, 1).Copy();
                Assert.AreEqual("bcd", GUIUtility.systemCopyBuffer);

                GUIUtility.systemCopyBuffer = "";
                TextEditor empty = Editor("abc", 1, 1);
                Assert.IsFalse(empty.Paste());
                Assert.AreEqual("abc", empty.content.text);
            }
            finally
            {
                GUIUtility.systemCopyBuffer = saved;
            }
        }

        [Test]
        public void FocusSelectsAllOrPlacesTheCursorAndFollowsTheKeyboardControl()
        {
            try
            {
                foreach (var c in new[] {new {multiline = false, pos = 0, select = 4},
                                         new {multiline = true, pos = 0, select = 0}})
                {
                    TextEditor editor = Editor("text", 2, 3, c.multiline);
                    editor.controlID = 77;
                    GUIUtility.keyboardControl = 77;
                    editor.ClampPos();
                    Assert.AreEqual(c.pos, editor.pos);
                    Assert.AreEqual(c.select, editor.selectPos);
                    editor.scrollOffset = new Vector2(3, 4);
                    GUIUtility.keyboardControl = 0;
                    editor.ClampPos();
                    Assert.AreEqual(Vector2.zero, editor.scrollOffset);
                }
                TextEditor outOfRange = Editor("abc", -4, 9);
                outOfRange.ClampPos();
                Assert.AreEqual(0, outOfRange.pos);
                Assert.AreEqual(3, outOfRange.selectPos);
            }
            finally
            {
                GUIUtility.keyboardControl = 0;
            }
        }

        [Test]
        public void ATextThatFitsIsNotScrolled()
        {
            TextEditor editor = Editor("ab", 2, 2);
            editor.position = new Rect(0, 0, 400, 300);
            editor.scrollOffset = new Vector2(50, 60);
            editor.UpdateScrollOffset();
            Assert.AreEqual(Vector2.zero, editor.scrollOffset);
        }
    }

    public class TrackedTestReference : TrackedReference
    {
        static readonly FieldInfo s_Ptr =
            typeof(TrackedReference).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance);

        public TrackedTestReference(long pointer)
        {
            s_Ptr.SetValue(this, new IntPtr(pointer));
        }
    }

    public class TrackedReferenceTests : IMGUITest
    {
        [Test]
        public void ReferencesCompareByTheirNativePointerOnly()
        {
            var a = new TrackedTestReference(0x1234500000042);
            var b = new TrackedTestReference(0x1234500000042);
            var other = new TrackedTestReference(0x99);
            var dead = new TrackedTestReference(0);
            TrackedReference none = null;
            Assert.IsTrue(a == b);
            Assert.IsFalse(a != b);
            Assert.IsTrue(a.Equals(b));
            Assert.AreEqual(a.GetHashCode(), b.GetHashCode());
            Assert.AreEqual(0x42, a.GetHashCode());
            Assert.IsTrue(a != other);
            Assert.IsFalse(a.Equals(other));

            Assert.IsTrue(dead == none);
            Assert.IsTrue(none == dead);
            Assert.IsTrue(none == null);
            Assert.IsFalse(a == none);
            Assert.IsFalse((bool)dead);
            Assert.IsTrue((bool)a);
            Assert.IsFalse((bool)none);

            // Another class counts as null.
            Assert.IsTrue(dead.Equals("text"));
            Assert.IsFalse(a.Equals("text"));
            Assert.IsFalse(a.Equals(null));
            Assert.IsTrue(dead.Equals(null));
        }
    }
}
