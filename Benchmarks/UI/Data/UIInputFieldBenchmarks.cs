// The managed halves of the input field benchmarks: the label update of a
// focused single-line field as its caret moves by one against a text
// generator laying out the same text with the same settings, and one typed
// character read back from the on-screen keyboard into a multi-line field.
using VantuEngine;
using VantuEngine.UI;

namespace UIInputFieldBenchmarks
{
    // Opens the field's protected steps to the benchmark.
    public class BenchField : InputField
    {
        public void Label() { UpdateLabel(); }
        public void Step() { LateUpdate(); }
        public int caret { get { return caretPosition; } set { caretPosition = value; caretSelectPos = value; } }
    }

    public static class Bench
    {
        static BenchField s_Single;
        static BenchField s_Multi;
        static TextGenerator s_Peer;
        static string s_Shown;
        static TextGenerationSettings s_Settings;
        static string[] s_Typed;
        static int s_Step;

        static BenchField MakeField(GameObject canvas, Font font, string name, Vector2 size, bool multiLine)
        {
            var go = new GameObject(name);
            go.AddComponent<RectTransform>().SetParent(canvas.transform, false);
            var field = go.AddComponent<BenchField>();
            var labelObject = new GameObject(name + " text");
            var rect = labelObject.AddComponent<RectTransform>();
            rect.SetParent(go.transform, false);
            rect.sizeDelta = size;
            var label = labelObject.AddComponent<Text>();
            label.font = font;
            label.fontSize = 16;
            label.horizontalOverflow = multiLine ? HorizontalWrapMode.Wrap : HorizontalWrapMode.Overflow;
            field.textComponent = label;
            field.lineType = multiLine ? InputField.LineType.MultiLineNewline : InputField.LineType.SingleLine;
            // Kept out of the navigation search another benchmark of the
            // program measures: no benchmark's objects change another's work.
            var navigation = field.navigation;
            navigation.mode = Navigation.Mode.None;
            field.navigation = navigation;
            field.enabled = false;
            field.enabled = true;
            return field;
        }

        static void Focus(BenchField field, string text)
        {
            field.text = text;
            field.ActivateInputField();
            field.Step();
        }

        // Made once per process; the native side keeps the objects alive.
        public static bool Setup(Font font)
        {
            if (s_Single != null)
                return true;
            var canvas = new GameObject("input canvas");
            canvas.AddComponent<RectTransform>();
            canvas.AddComponent<Canvas>();

            var words = new System.Text.StringBuilder();
            for (int i = 0; words.Length < 200; ++i)
                words.Append(i % 7 == 6 ? ' ' : (char)('a' + i % 26));
            string single = words.ToString(0, 200);
            s_Single = MakeField(canvas, font, "single", new Vector2(300, 30), false);
            Focus(s_Single, single);
            s_Shown = single;
            s_Settings = s_Single.textComponent.GetGenerationSettings(new Vector2(300, 30));
            s_Settings.generateOutOfBounds = true;
            s_Peer = new TextGenerator();

            var lines = new System.Text.StringBuilder();
            for (int i = 0; lines.Length < 999; ++i)
                lines.Append(i % 9 == 8 ? ' ' : (char)('a' + i % 26));
            string multi = lines.ToString(0, 999);
            s_Multi = MakeField(canvas, font, "multi", new Vector2(300, 400), true);
            s_Multi.characterValidation = InputField.CharacterValidation.Name;
            s_Typed = new[] { multi + "x", multi + "y" };
            Focus(s_Multi, multi);
            // The single-line field gave the keyboard up to the multi-line
            // one; the label benchmark reads its own text.
            return s_Single.textComponent.text.Length > 0 && s_Multi.isFocused;
        }

        public static int UpdateLabel_Ours(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                s_Single.caret = 100 + (s_Step++ & 1);
                s_Single.Label();
            }
            return count;
        }

        public static int UpdateLabel_Peer(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                s_Peer.Invalidate();
                s_Peer.Populate(s_Shown, s_Settings);
            }
            return count;
        }

        // One character typed on the keyboard: the field validates the whole
        // text again, updates its label and draws its caret.
        public static int TypeCharacter_Ours(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                TouchScreenKeyboardText(s_Typed[s_Step++ & 1]);
                s_Multi.Step();
                ((ICanvasElement)s_Multi).Rebuild(CanvasUpdate.LatePreRender);
            }
            return s_Multi.text.Length == 1000 ? count : -1;
        }

        static TouchScreenKeyboard s_Keyboard;

        static void TouchScreenKeyboardText(string text)
        {
            if (s_Keyboard == null)
                s_Keyboard = TouchScreenKeyboard.Open(text, TouchScreenKeyboardType.Default, false, true);
            s_Keyboard.text = text;
        }

        public static int Collections()
        {
            return System.GC.CollectionCount(0);
        }
    }
}
