using System;
using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;
using VantuEngine.UI;
using Object = VantuEngine.Object;

namespace UITests
{
    // Opens the field's protected state to the tests.
    public class ProbeField : InputField
    {
        public int caret
        {
            get {
                return caretPosition;
            }
            set {
                caretPosition = value;
            }
        }
        public int select
        {
            get {
                return caretSelectPos;
            }
            set {
                caretSelectPos = value;
            }
        }
        public int drawStart
        {
            get {
                return m_DrawStart;
            }
        }
        public int drawEnd
        {
            get {
                return m_DrawEnd;
            }
        }
        public bool caretVisible
        {
            get {
                return m_CaretVisible;
            }
        }

        public int IndexAt(Vector2 local) { return GetCharacterIndexFromPosition(local); }
        public Vector2 Local(Vector2 screen) { return ScreenToLocal(screen); }

        public char Check(string text, int index, char c) { return Validate(text, index, c); }
    }

    public class InputFieldTest : SelectableTest
    {
        protected const int kPhone = 8;
        // A desktop player: no on-screen keyboard, the field edits in place.
        protected const int kDesktop = 2;
        protected const int kShift = 1, kControl = 2;

        // A field of the static test font (letters 6 wide, lines 12 high),
        // its text component w x h, clickable at (x, 0); value changes and
        // end edits logged as "name:value" and "name.end:value".
        protected ProbeField Field(string name, float x, float w = 60, float h = 20, string initial = "")
        {
            var field = Control<ProbeField>(name, x, 0);
            var label = MakeGraphic<Text>(name + "Text", field.gameObject, w, h);
            label.font = World.MakeFont(false, 10);
            label.fontSize = 10;
            label.horizontalOverflow = HorizontalWrapMode.Overflow;
            label.alignment = TextAnchor.UpperLeft;
            field.textComponent = label;
            field.text = initial;
            // Re-enabled so that the label's callbacks are hooked up.
            field.enabled = false;
            field.enabled = true;
            field.onValueChange.AddListener(value => Events.Add(name + ":" + value));
            field.onEndEdit.AddListener(value => Events.Add(name + ".end:" + value));
            Events.Take();
            return field;
        }

        // Keys a test left queued stay in the shared queue otherwise.
        [TearDown]
        public void DropQueuedKeys()
        {
            var e = new Event();
            while (Event.PopEvent(e))
            {
            }
        }

        protected void Click(float x)
        {
            World.Mouse(x + 5, 5);
            World.Frame();
            World.MouseButton(0, true);
            World.Frame();
            World.MouseButton(0, false);
            World.Frame();
        }

        protected static void Key(KeyCode key, char c = (char)0, int modifiers = 0)
        {
            World.PushKey((int)key, c, modifiers);
        }

        protected static void Type(string text)
        {
            foreach (char c in text)
                World.PushKey(0, c, 0);
        }
    }

    public class InputFieldModelTests : InputFieldTest
    {
        [Test]
        public void ContentTypesPresetTheEditing()
        {
            var cases = new[] {
                new { type = InputField.ContentType.Pin, line = InputField.LineType.SingleLine,
                      input = InputField.InputType.Password, keyboard = TouchScreenKeyboardType.NumberPad,
                      validation = InputField.CharacterValidation.Integer },
                new { type = InputField.ContentType.EmailAddress, line = InputField.LineType.SingleLine,
                      input = InputField.InputType.Standard, keyboard = TouchScreenKeyboardType.EmailAddress,
                      validation = InputField.CharacterValidation.EmailAddress },
                new { type = InputField.ContentType.DecimalNumber, line = InputField.LineType.SingleLine,
                      input = InputField.InputType.Standard, keyboard = TouchScreenKeyboardType.NumbersAndPunctuation,
                      validation = InputField.CharacterValidation.Decimal },
                // Standard and autocorrected leave the line type as it was.
                new { type = InputField.ContentType.Autocorrected, line = InputField.LineType.MultiLineNewline,
                      input = InputField.InputType.AutoCorrect, keyboard = TouchScreenKeyboardType.Default,
                      validation = InputField.CharacterValidation.None },
            };
            foreach (var row in cases)
            {
                ProbeField field = Field("f", 0);
                field.lineType = InputField.LineType.MultiLineNewline;
                field.contentType = row.type;
                string what = row.type.ToString();
                Assert.AreEqual(row.line, field.lineType, what);
                Assert.AreEqual(row.input, field.inputType, what);
                Assert.AreEqual(row.keyboard, field.keyboardType, what);
                Assert.AreEqual(row.validation, field.characterValidation, what);
                Object.DestroyImmediate(field.gameObject);
            }
        }

        [Test]
        public void LaterSettingsTurnTheContentTypeCustom()
        {
            ProbeField field = Field("f", 0);
            field.contentType = InputField.ContentType.Pin;
            field.keyboardType = TouchScreenKeyboardType.URL;
            Assert.AreEqual(InputField.ContentType.Custom, field.contentType);

            field.contentType = InputField.ContentType.Standard;
            field.lineType = InputField.LineType.MultiLineSubmit;
            Assert.AreEqual(InputField.ContentType.Standard, field.contentType);
            Assert.IsTrue(field.multiLine);

            field.contentType = InputField.ContentType.Name;
            field.lineType = InputField.LineType.MultiLineSubmit;
            Assert.AreEqual(InputField.ContentType.Custom, field.contentType);
        }

        [Test]
        public void ValidationAcceptsAndRefusesCharacters()
        {
            var v = InputField.CharacterValidation.Integer;
            var d = InputField.CharacterValidation.Decimal;
            var a = InputField.CharacterValidation.Alphanumeric;
            var n = InputField.CharacterValidation.Name;
            var e = InputField.CharacterValidation.EmailAddress;
            var cases = new[] {
                new { validation = v, text = "12", index = 0, c = '-', expected = '-' },
                new { validation = v, text = "-12", index = 0, c = '5', expected = '\0' },
                new { validation = v, text = "12", index = 1, c = '-', expected = '\0' },
                new { validation = v, text = "12", index = 2, c = '.', expected = '\0' },
                new { validation = d, text = "1", index = 1, c = '.', expected = '.' },
                new { validation = d, text = "1.5", index = 3, c = '.', expected = '\0' },
                new { validation = a, text = "", index = 0, c = 'Q', expected = 'Q' },
                new { validation = a, text = "", index = 0, c = '_', expected = '\0' },
                new { validation = n, text = "", index = 0, c = 'j', expected = 'J' },
                new { validation = n, text = "J", index = 1, c = 'O', expected = 'o' },
                new { validation = n, text = "John ", index = 5, c = ' ', expected = '\0' },
                new { validation = n, text = "O'", index = 2, c = '\'', expected = '\0' },
                new { validation = n, text = "O'", index = 2, c = 'B', expected = 'B' },
                new { validation = n, text = "Ann", index = 3, c = '7', expected = '\0' },
                new { validation = e, text = "a@b", index = 3, c = '@', expected = '\0' },
                new { validation = e, text = "ab", index = 2, c = '@', expected = '@' },
                new { validation = e, text = "a.", index = 2, c = '.', expected = '\0' },
                new { validation = e, text = "a", index = 1, c = '+', expected = '+' },
                new { validation = e, text = "a", index = 1, c = '`', expected = '`' },
                new { validation = e, text = "a", index = 1, c = '(', expected = '\0' },
            };
            ProbeField field = Field("f", 0);
            foreach (var row in cases)
            {
                field.characterValidation = row.validation;
                Assert.AreEqual(row.expected, field.Check(row.text, row.index, row.c),
                                row.validation + " '" + row.c + "' at " + row.index + " of \"" + row.text + "\"");
            }
        }

        [Test]
        public void NamesAreCapitalisedAsTheyAreTyped()
        {
            ProbeField field = Field("f", 0);
            field.characterValidation = InputField.CharacterValidation.Name;
            string text = "";
            foreach (char c in "john  smith''")
            {
                char accepted = field.Check(text, text.Length, c);
                if (accepted != 0)
                    text += accepted;
            }
            Assert.AreEqual("John Smith'", text);
        }

        [Test]
        public void ADisabledFieldLeavesItsLabelAlone()
        {
            ProbeField field = Field("f", 0, 60, 20, "abc");
            Assert.AreEqual("abc", field.textComponent.text);
            field.enabled = false;
            field.textComponent.text = "other";
            Assert.AreEqual("other", field.textComponent.text);
        }

        [Test]
        public void ATextShorterThanTheCaretPullsTheCaretBack()
        {
            ProbeField field = Field("f", 0, 60, 20, "abcdef");
            field.caret = 6;
            field.select = 6;
            field.text = "ab";
            Assert.AreEqual(2, field.caret);
            Assert.AreEqual(2, field.select);
            Assert.AreEqual("f:ab", Events.Take());
            field.text = "ab";
            Assert.AreEqual("", Events.Take(), "the same text again sends nothing");
        }
    }

    public class InputFieldKeyboardTests : InputFieldTest
    {
        [Test]
        public void AClickOpensTheKeyboardOnTheNextFrame()
        {
            ProbeField field = Field("f", 0, 60, 20, "hi");
            field.contentType = InputField.ContentType.Pin;
            field.lineType = InputField.LineType.MultiLineSubmit;
            World.Mouse(5, 5);
            World.Frame();
            Assert.AreEqual(-1, World.KeyboardRequest());
            // The press asks for focus; the late update of its frame opens
            // the keyboard.
            World.MouseButton(0, true);
            World.Frame();
            Assert.IsTrue(field.isFocused);
            Assert.AreEqual((int)TouchScreenKeyboardType.NumberPad | 1 << 8 | 1 << 9, World.KeyboardRequest());
            Assert.AreEqual("hi", World.KeyboardText());
            Assert.AreEqual(m_System.currentSelectedGameObject, field.gameObject);
            World.MouseButton(0, false);
            World.Frame();
            Assert.IsTrue(field.isFocused, "the click after it changes nothing");
        }

        [Test]
        public void TypedTextIsValidatedAndCutToTheLimit()
        {
            var cases = new[] {
                new { validation = InputField.CharacterValidation.None, typed = "abcdef", limit = 4,
                      expected = "abcd" },
                new { validation = InputField.CharacterValidation.Integer, typed = "1-2a3", limit = 0,
                      expected = "123" },
                new { validation = InputField.CharacterValidation.Name, typed = "ann  lee", limit = 0,
                      expected = "Ann Lee" },
            };
            foreach (var row in cases)
            {
                ProbeField field = Field("f", 0);
                field.characterValidation = row.validation;
                field.characterLimit = row.limit;
                Click(0);
                World.Frame();
                Events.Take();
                World.TypeText(row.typed);
                World.Frame();
                Assert.AreEqual(row.expected, field.text, row.typed);
                Assert.AreEqual(row.expected, World.KeyboardText(), "the keyboard is given the corrected text");
                Assert.AreEqual(row.expected.Length, field.caret);
                Assert.AreEqual(row.expected.Length, field.select);
                Assert.AreEqual("f:" + row.expected, Events.Take());
                World.KeyboardSubmit();
                World.Frame();
                Assert.AreEqual("f.end:" + row.expected, Events.Take());
                Assert.IsFalse(field.isFocused);
                Object.DestroyImmediate(field.gameObject);
                m_Areas.areas.Clear();
            }
        }

        [Test]
        public void ACustomValidatorRunsInsteadOfTheTable()
        {
            ProbeField field = Field("f", 0);
            field.characterValidation = InputField.CharacterValidation.Integer;
            field.onValidateInput = (text, index, c) => c == 'x' ? '\0' : char.ToUpper(c);
            Click(0);
            World.TypeText("ab1x");
            World.Frame();
            Assert.AreEqual("AB1", field.text);
            Assert.AreEqual("AB1", World.KeyboardText());
        }

        [Test]
        public void CancelRestoresTheOriginalText()
        {
            ProbeField field = Field("f", 0, 60, 20, "old");
            Click(0);
            World.Frame();
            World.TypeText("er");
            World.Frame();
            Assert.AreEqual("older", field.text);
            Events.Take();
            World.KeyboardCancel();
            World.Frame();
            Assert.AreEqual("old", field.text);
            Assert.IsTrue(field.wasCanceled);
            Assert.AreEqual("f:old f.end:old", Events.Take());
            Assert.AreEqual(-1, World.KeyboardRequest());
        }

        [Test]
        public void ALineFeedEndsAMultiLineSubmitField()
        {
            ProbeField field = Field("f", 0);
            field.lineType = InputField.LineType.MultiLineSubmit;
            Click(0);
            World.Frame();
            World.TypeText("ab\ncd");
            World.Frame();
            Assert.IsFalse(field.isFocused);
            Assert.AreEqual("ab", field.text);
            Assert.AreEqual("f.end:ab", Events.Take());
        }

        [Test]
        public void ASecondFieldTakesTheKeyboard()
        {
            ProbeField a = Field("a", 0, 60, 20, "first");
            ProbeField b = Field("b", 20, 60, 20, "second");
            Click(0);
            World.Frame();
            Assert.IsTrue(a.isFocused);
            Click(20);
            World.Frame();
            Assert.IsFalse(a.isFocused);
            Assert.IsTrue(b.isFocused);
            Assert.AreEqual("second", World.KeyboardText());
            World.TypeText("!");
            World.Frame();
            Assert.AreEqual("first", a.text);
            Assert.AreEqual("second!", b.text);
        }

        [Test]
        public void AFieldDestroyedWhileEditingLetsTheKeyboardGo()
        {
            ProbeField a = Field("a", 0);
            ProbeField b = Field("b", 20);
            Click(0);
            Assert.IsTrue(a.isFocused);
            // Its label goes first, as when a whole panel is torn down.
            Object.DestroyImmediate(a.textComponent.gameObject);
            Object.DestroyImmediate(a.gameObject);
            Assert.AreEqual(-1, World.KeyboardRequest());
            Click(20);
            Assert.IsTrue(b.isFocused);
            World.TypeText("z");
            World.Frame();
            Assert.AreEqual("z", b.text);
        }

        [Test]
        public void TheCaretIsDrawnOnlyWhenTheKeyboardsLineIsHidden()
        {
            foreach (bool hide in new[] { false, true })
            {
                ProbeField field = Field("f", 0);
                field.shouldHideMobileInput = hide;
                Click(0);
                World.UpdateCanvases();
                Assert.AreEqual(hide, World.KeyboardInputHidden());
                Transform first = field.textComponent.transform.parent.GetChild(0);
                Assert.AreEqual(hide, first.name == "f Input Caret", "hide " + hide);
                Object.DestroyImmediate(field.gameObject);
                m_Areas.areas.Clear();
            }
        }

        [Test]
        public void PasswordsShowOnlyTheMaskCharacter()
        {
            ProbeField field = Field("f", 0, 60, 20, "abc");
            field.contentType = InputField.ContentType.Password;
            field.asteriskChar = '#';
            Click(0);
            World.Frame();
            Assert.AreEqual("###", field.textComponent.text);
            World.SetComposition("xy");
            World.TypeText("d");
            World.Frame();
            Assert.AreEqual("######", field.textComponent.text);
            World.SetComposition("");
        }

        [Test]
        public void AfterTheFirstPressTheFieldShowsHighlighted()
        {
            ProbeField field = Field("f", 0);
            field.colors = Greys(0);
            Click(0);
            World.Frame();
            World.Mouse(5, 5);
            World.MouseButton(0, true);
            World.Frame();
            Assert.AreEqual(Show(kHighlighted), Show(field.targetGraphic.canvasRenderer.GetColor()));
            World.MouseButton(0, false);
            World.Frame();
        }
    }

    public class InputFieldInPlaceTests : InputFieldTest
    {
        // A focused field edited in place: all of its text selected, as a
        // fresh focus leaves it.
        ProbeField Focused(string initial, InputField.LineType line = InputField.LineType.SingleLine)
        {
            World.SetPlatform(kDesktop);
            ProbeField field = Field("f", 0, 60, 40, initial);
            field.lineType = line;
            Click(0);
            Assert.IsTrue(field.isFocused);
            Events.Take();
            return field;
        }

        static void Put(ProbeField field, int caret, int select)
        {
            field.caret = caret;
            field.select = select;
        }

        static string State(ProbeField field) { return field.text + "|" + field.caret + "," + field.select; }

        [Test]
        public void AFreshFocusSelectsEverything()
        {
            ProbeField field = Focused("abc");
            Assert.AreEqual("abc|3,0", State(field));
            Assert.AreEqual(-1, World.KeyboardRequest(), "no keyboard off the phone");
        }

        [Test]
        public void EditingKeys()
        {
            const int none = 0;
            var cases = new[] {
                new { text = "abc", caret = 0, select = 0, key = KeyCode.Backspace, c = '\0', mods = none,
                      expected = "abc|0,0", events = "" },
                new { text = "abc", caret = 2, select = 2, key = KeyCode.Backspace, c = '\0', mods = none,
                      expected = "ac|1,1", events = "f:ac" },
                new { text = "abc", caret = 3, select = 3, key = KeyCode.Delete, c = '\0', mods = none,
                      expected = "abc|3,3", events = "" },
                new { text = "abc", caret = 0, select = 2, key = KeyCode.Delete, c = '\0', mods = none,
                      expected = "c|0,0", events = "f:c" },
                new { text = "abc", caret = 2, select = 2, key = KeyCode.Home, c = '\0', mods = kShift,
                      expected = "abc|2,0", events = "" },
                new { text = "abc", caret = 1, select = 1, key = KeyCode.End, c = '\0', mods = none,
                      expected = "abc|3,3", events = "" },
                new { text = "abc", caret = 1, select = 1, key = KeyCode.A, c = 'a', mods = kControl,
                      expected = "abc|3,0", events = "" },
                new { text = "abc", caret = 1, select = 1, key = KeyCode.A, c = 'a', mods = none, expected = "aabc|2,2",
                      events = "f:aabc" },
                new { text = "one two", caret = 5, select = 5, key = KeyCode.LeftArrow, c = '\0', mods = kControl,
                      expected = "one two|4,4", events = "" },
                new { text = "one two", caret = 0, select = 0, key = KeyCode.RightArrow, c = '\0', mods = kControl,
                      expected = "one two|4,4", events = "" },
                new { text = "abcd", caret = 3, select = 1, key = KeyCode.LeftArrow, c = '\0', mods = none,
                      expected = "abcd|1,1", events = "" },
                new { text = "abcd", caret = 3, select = 1, key = KeyCode.LeftArrow, c = '\0', mods = kShift,
                      expected = "abcd|3,0", events = "" },
                new { text = "abcd", caret = 1, select = 3, key = KeyCode.RightArrow, c = '\0', mods = none,
                      expected = "abcd|3,3", events = "" },
                new { text = "abcd", caret = 2, select = 2, key = KeyCode.UpArrow, c = '\0', mods = none,
                      expected = "abcd|0,0", events = "" },
                new { text = "ab", caret = 1, select = 1, key = KeyCode.Tab, c = '\t', mods = none, expected = "ab|1,1",
                      events = "" },
                new { text = "ab", caret = 2, select = 0, key = KeyCode.None, c = 'z', mods = none, expected = "z|1,1",
                      events = "f:z" },
            };
            foreach (var row in cases)
            {
                ProbeField field = Focused(row.text);
                Put(field, row.caret, row.select);
                Key(row.key, row.c, row.mods);
                World.Frame();
                string what = row.key + "+" + row.mods + " in " + row.text + " at " + row.caret + "," + row.select;
                Assert.AreEqual(row.expected, State(field), what);
                Assert.AreEqual(row.events, Events.Take(), what);
                Assert.IsTrue(field.isFocused, what);
                Object.DestroyImmediate(field.gameObject);
                m_Areas.areas.Clear();
            }
        }

        [Test]
        public void CopyCutAndPasteUseTheGUIsOwnBuffer()
        {
            ProbeField field = Focused("abc");
            Key(KeyCode.C, 'c', kControl);
            Key(KeyCode.End);
            Key(KeyCode.V, 'v', kControl);
            World.Frame();
            Assert.AreEqual("abcabc|6,6", State(field));
            Assert.AreEqual("f:abca f:abcab f:abcabc", Events.Take());

            Put(field, 1, 4);
            Key(KeyCode.X, 'x', kControl);
            World.Frame();
            Assert.AreEqual("abc|1,1", State(field));
            Assert.AreEqual("f:abc", Events.Take(), "one event for the cut");
            var editor = new TextEditor();
            editor.Paste();
            Assert.AreEqual("bca", editor.content.text);
        }

        [Test]
        public void PastingDropsControlCharacters()
        {
            var editor = new TextEditor();
            editor.content = new GUIContent("a\tb\nc\u0001d");
            editor.OnFocus();
            editor.Copy();
            ProbeField field = Focused("");
            Key(KeyCode.V, 'v', kControl);
            World.Frame();
            Assert.AreEqual("ab cd|5,5", State(field), "the copy buffer makes a line feed a space");
        }

        [Test]
        public void ReturnAndEscapeEndTheEdit()
        {
            ProbeField field = Focused("ab");
            Key(KeyCode.End);
            Type("c");
            Key(KeyCode.Return, '\n');
            Key(KeyCode.End);
            Type("d");
            World.Frame();
            Assert.IsFalse(field.isFocused);
            Assert.AreEqual("abc", field.text);
            Assert.AreEqual("f:abc f.end:abc", Events.Take());
            var left = new Event();
            Assert.IsTrue(Event.PopEvent(left), "keys after the finish stay queued");
            Assert.AreEqual(KeyCode.End, left.keyCode);
            DropQueuedKeys();

            Object.DestroyImmediate(field.gameObject);
            m_Areas.areas.Clear();
            field = Focused("ab", InputField.LineType.MultiLineNewline);
            Key(KeyCode.End);
            Key(KeyCode.Return, '\n');
            Type("c");
            World.Frame();
            Assert.IsTrue(field.isFocused);
            Assert.AreEqual("ab\nc", field.text);
            Events.Take();
            Key(KeyCode.Escape, (char)27);
            World.Frame();
            Assert.IsFalse(field.isFocused);
            Assert.IsTrue(field.wasCanceled);
            Assert.AreEqual("ab", field.text);
            Assert.AreEqual("f:ab f.end:ab", Events.Take());
        }

        [Test]
        public void TheLimitRefusesTypingButKeepsTheDeletion()
        {
            ProbeField field = Focused("abcdef");
            field.characterLimit = 4;
            Put(field, 1, 3);
            Type("x");
            World.Frame();
            Assert.AreEqual("adef|1,1", State(field));
            Assert.AreEqual("f:adef", Events.Take(), "the deletion is a change of the value");
            Type("y");
            World.Frame();
            Assert.AreEqual("adef|1,1", State(field));
            Assert.AreEqual("", Events.Take());
        }

        [Test]
        public void TheCompositionShowsAtTheCaret()
        {
            ProbeField field = Focused("ab");
            Put(field, 2, 2);
            World.SetComposition("xy");
            Key(KeyCode.None);
            World.Frame();
            Assert.AreEqual("abxy", field.textComponent.text);
            Assert.AreEqual("ab", field.text, "the composition is not part of the text");
            Assert.AreEqual(4, field.caret, "read positions count the composition");
            World.SetComposition("");
        }
    }

    public class InputFieldDrawingTests : InputFieldTest
    {
        ProbeField Focused(string initial, float w, float h, InputField.LineType line = InputField.LineType.SingleLine)
        {
            World.SetPlatform(kDesktop);
            ProbeField field = Field("f", 0, w, h, initial);
            field.lineType = line;
            Click(0);
            Events.Take();
            return field;
        }

        // Puts the caret and lets the field redraw its label and caret.
        static void Move(ProbeField field, int caret, int select)
        {
            field.caret = caret;
            field.select = select;
            Key(KeyCode.None);
            World.Frame();
            World.UpdateCanvases();
        }

        static CanvasRenderer Caret(ProbeField field)
        {
            Transform first = field.textComponent.transform.parent.GetChild(0);
            Assert.AreEqual("f Input Caret", first.name);
            return first.GetComponent<CanvasRenderer>();
        }

        [Test]
        public void ASingleLineShowsTheRangeAroundTheCaret()
        {
            // Thirty letters 6 wide in a field 60 wide: ten fit.
            ProbeField field = Focused(new string('a', 30), 60, 20);
            Move(field, 30, 30);
            Assert.AreEqual("20..30", field.drawStart + ".." + field.drawEnd);
            Assert.AreEqual(10, field.textComponent.text.Length);
            Move(field, 15, 15);
            Assert.AreEqual("15..25", field.drawStart + ".." + field.drawEnd);
        }

        [Test]
        public void AMultiLineFieldShowsTheLinesThatFit()
        {
            // Lines 12 high in a field 30 high: two fit.
            ProbeField field = Focused("aa\nbb\ncc", 60, 30, InputField.LineType.MultiLineNewline);
            Move(field, 8, 8);
            Assert.AreEqual("3..8", field.drawStart + ".." + field.drawEnd);
            Assert.AreEqual("bb\ncc", field.textComponent.text);
            Move(field, 0, 0);
            Assert.AreEqual("0..6", field.drawStart + ".." + field.drawEnd);
        }

        [Test]
        public void TheCaretIsAQuadBesideTheTextAndBlinks()
        {
            ProbeField field = Focused("ab", 60, 20);
            Move(field, 2, 2);
            CanvasRenderer caret = Caret(field);
            Assert.AreEqual(field.gameObject.layer, caret.gameObject.layer);
            Assert.IsTrue(caret.GetComponent<LayoutElement>().ignoreLayout);
            Assert.AreEqual("-18,0 -17,0 -17,10 -18,10", World.RendererVertices(caret));

            World.Wait(0.5f);
            World.Frame();
            Assert.IsTrue(field.caretVisible, "not yet 1/1.7 s");
            World.Wait(0.1f);
            World.Frame();
            Assert.IsFalse(field.caretVisible);
            Assert.AreEqual("", World.RendererVertices(caret), "the blink redraws the caret at once");
            World.Wait(0.6f);
            World.Frame();
            Assert.IsTrue(field.caretVisible);

            field.caretBlinkRate = 0;
            World.Wait(0.6f);
            World.Frame();
            World.Wait(0.6f);
            World.Frame();
            Assert.IsTrue(field.caretVisible, "a rate of 0 keeps the caret steady");
            Assert.AreSame(caret, Caret(field), "the caret object is made once");
        }

        [Test]
        public void ASelectionOverTwoLinesIsTwoQuads()
        {
            ProbeField field = Focused("ab\ncd", 60, 40, InputField.LineType.MultiLineNewline);
            Move(field, 1, 4);
            string[] vertices = World.RendererVertices(Caret(field)).Split(' ');
            Assert.AreEqual(8, vertices.Length);
            // The first runs from 'b' to the end of its line, the second
            // covers 'c' on the line below.
            Assert.AreEqual("-24,8", vertices[0]);
            Assert.AreEqual("-30,-4", vertices[4]);
        }

        [Test]
        public void PointsMapToCharacters()
        {
            ProbeField field = Focused("ab\ncd", 60, 40, InputField.LineType.MultiLineNewline);
            Move(field, 0, 0);
            var cases = new[] {
                new { x = -30f, y = 15f, expected = 0 },   new { x = -27f, y = 15f, expected = 1 },
                new { x = -27.1f, y = 15f, expected = 0 }, new { x = -25f, y = 5f, expected = 4 },
                new { x = -27f, y = 21f, expected = 0 },   new { x = -27f, y = -30f, expected = 5 },
            };
            foreach (var row in cases)
                Assert.AreEqual(row.expected, field.IndexAt(new Vector2(row.x, row.y)), row.x + "," + row.y);
        }

        [Test]
        public void AWorldCanvasWithoutACameraMapsEveryPointToTheOrigin()
        {
            ProbeField field = Focused("ab", 60, 20);
            World.SetCanvas(m_Canvas, 2, null, 0, false);
            Assert.AreEqual(Vector2.zero, field.Local(new Vector2(100, 40)));
        }

        [Test]
        public void DraggingOutsideScrollsTheSelection()
        {
            ProbeField field = Focused(new string('a', 30), 60, 20);
            Move(field, 0, 0);
            var drag = new PointerEventData(m_System);
            drag.button = PointerEventData.InputButton.Left;
            drag.position = new Vector2(300, 240);
            field.OnBeginDrag(drag);
            field.OnDrag(drag);
            int first = field.select;
            World.Wait(0.06f);
            World.Frame();
            World.Wait(0.06f);
            World.Frame();
            Assert.IsTrue(field.select > first, "the select position moves right while outside");
            Assert.AreEqual(0, field.caret);
            field.OnEndDrag(drag);
            int stopped = field.select;
            World.Wait(0.06f);
            World.Frame();
            Assert.AreEqual(stopped, field.select);
        }
    }
}
