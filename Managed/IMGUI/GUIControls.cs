using System;

namespace VantuEngine
{
    // How DrawTexture fits an image into its rectangle.
    public enum ScaleMode
    {
        StretchToFill = 0,
        ScaleAndCrop = 1,
        ScaleToFit = 2
    }

    // The script-level controls: each asks for its id, reacts to the events it
    // cares about, draws on repaint and returns its value. Only what is kept
    // under a control's id outlives the call.
    public partial class GUI
    {
        public static void Label(Rect position, string text)
        {
            Label(position, GUIContent.Temp(text), s_Skin.label);
        }

        public static void Box(Rect position, string text)
        {
            Box(position, GUIContent.Temp(text), s_Skin.box);
        }

        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(boxHash, FocusType.Passive);
            if (Event.current.type == EventType.Repaint)
                style.Draw(position, content, id, false);
        }

        public static bool Button(Rect position, string text)
        {
            return Button(position, GUIContent.Temp(text), s_Skin.button);
        }

        public static bool Button(Rect position, Texture image)
        {
            return Button(position, GUIContent.Temp(image), s_Skin.button);
        }

        public static bool Toggle(Rect position, bool value, string text)
        {
            return Toggle(position, value, GUIContent.Temp(text), s_Skin.toggle);
        }

        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(toggleHash, FocusType.Native, position);
            return DoToggle(position, id, value, content, style.m_Ptr);
        }

        // True while held on repaint events, and on the release inside.
        public static bool DoRepeatButton(Rect position, GUIContent content, GUIStyle style, FocusType focusType)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(repeatButtonHash, focusType, position);
            Event current = Event.current;
            switch (current.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (position.Contains(current.mousePosition))
                    {
                        GUIUtility.hotControl = id;
                        current.Use();
                    }
                    return false;
                case EventType.MouseUp:
                    if (GUIUtility.hotControl != id)
                        return false;
                    GUIUtility.hotControl = 0;
                    current.Use();
                    return position.Contains(current.mousePosition);
                case EventType.Repaint:
                    style.Draw(position, content, id, false);
                    return id == GUIUtility.hotControl && position.Contains(current.mousePosition);
                default:
                    return false;
            }
        }

        public static string TextField(Rect position, string text)
        {
            GUIContent content = GUIContent.Temp(text);
            int id = GUIUtility.GetControlID(0, FocusType.Keyboard, position);
            DoTextField(position, id, content, false, -1, skin.textField, null, '\0');
            return content.text;
        }

        // The text is typed on the on-screen keyboard alone: keys and drags
        // change nothing here.
        internal static void DoTextField(Rect position, int id, GUIContent content, bool multiline, int maxLength,
                                         GUIStyle style, string secureText, char maskChar)
        {
            if (maxLength >= 0 && content.text.Length > maxLength)
                content.text = content.text.Substring(0, maxLength);
            GUIUtility.CheckOnGUI();
            var editor = (TextEditor)GUIUtility.GetStateObject(typeof(TextEditor), id);
            editor.content.text = content.text;
            editor.SaveBackup();
            editor.position = position;
            editor.style = style;
            editor.multiline = multiline;
            editor.controlID = id;
            editor.ClampPos();
            Event current = Event.current;
            if (GUIUtility.keyboardControl == id && current.type != EventType.Layout)
                editor.UpdateScrollOffsetIfNeeded();

            switch (current.type)
            {
                case EventType.MouseDown:
                    if (!position.Contains(current.mousePosition))
                        break;
                    GUIUtility.hotControl = id;
                    if (hotTextField != -1 && hotTextField != id)
                    {
                        var previous = (TextEditor)GUIUtility.GetStateObject(typeof(TextEditor), hotTextField);
                        previous.keyboardOnScreen = null;
                    }
                    hotTextField = id;
                    if (GUIUtility.keyboardControl != id)
                        GUIUtility.keyboardControl = id;
                    editor.keyboardOnScreen = TouchScreenKeyboard.Open(secureText ?? content.text,
                                                                       TouchScreenKeyboardType.Default, true,
                                                                       multiline, secureText != null);
                    current.Use();
                    break;
                case EventType.Repaint:
                    if (editor.keyboardOnScreen != null)
                    {
                        content.text = editor.keyboardOnScreen.text;
                        if (maxLength >= 0 && content.text.Length > maxLength)
                            content.text = content.text.Substring(0, maxLength);
                        if (editor.keyboardOnScreen.done)
                        {
                            editor.keyboardOnScreen = null;
                            changed = true;
                        }
                    }
                    string shown = content.text;
                    if (secureText != null)
                        content.text = PasswordFieldGetStrToShow(shown, maskChar);
                    style.Draw(position, content, id, false);
                    content.text = shown;
                    break;
            }
        }

        // The mask is shown where the field is seen or tapped; every other
        // event reads the password itself.
        internal static string PasswordFieldGetStrToShow(string password, char maskChar)
        {
            EventType type = Event.current.type;
            return type == EventType.Repaint || type == EventType.MouseDown ? new string(maskChar, password.Length)
                                                                             : password;
        }

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue)
        {
            GUISkin current = skin;
            int id = GUIUtility.GetControlID(sliderHash, FocusType.Native, position);
            return Slider(position, value, 0f, leftValue, rightValue, current.horizontalSlider,
                          current.horizontalSliderThumb, true, id);
        }

        public static float Slider(Rect position, float value, float size, float start, float end, GUIStyle slider,
                                   GUIStyle thumb, bool horiz, int id)
        {
            GUIUtility.CheckOnGUI();
            return new SliderHandler(position, value, size, start, end, slider, thumb, horiz, id).Handle();
        }

        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue,
                                                float rightValue, GUIStyle style)
        {
            GUISkin current = skin;
            string[] parts = ScrollbarPartNames(style.name, true);
            return Scroller(position, value, size, leftValue, rightValue, style, current.GetStyle(parts[0]),
                            current.GetStyle(parts[1]), current.GetStyle(parts[2]), true);
        }

        public static float VerticalScrollbar(Rect position, float value, float size, float topValue,
                                              float bottomValue, GUIStyle style)
        {
            GUISkin current = skin;
            string[] parts = ScrollbarPartNames(style.name, false);
            return Scroller(position, value, size, topValue, bottomValue, style, current.GetStyle(parts[0]),
                            current.GetStyle(parts[1]), current.GetStyle(parts[2]), false);
        }

        static readonly System.Collections.Generic.Dictionary<string, string[]> s_HorizontalPartNames =
            new System.Collections.Generic.Dictionary<string, string[]>();
        static readonly System.Collections.Generic.Dictionary<string, string[]> s_VerticalPartNames =
            new System.Collections.Generic.Dictionary<string, string[]>();

        // The thumb's and the buttons' style names, made once per bar style
        // name so that a bar allocates nothing per event.
        static string[] ScrollbarPartNames(string name, bool horiz)
        {
            var names = horiz ? s_HorizontalPartNames : s_VerticalPartNames;
            string[] parts;
            name = name ?? "";
            if (!names.TryGetValue(name, out parts))
            {
                parts = horiz ? new[] {name + "thumb", name + "leftbutton", name + "rightbutton"}
                              : new[] {name + "thumb", name + "upbutton", name + "downbutton"};
                names[name] = parts;
            }
            return parts;
        }

        internal static float Scroller(Rect position, float value, float size, float leftValue, float rightValue,
                                       GUIStyle slider, GUIStyle thumb, GUIStyle leftButton, GUIStyle rightButton,
                                       bool horiz)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(sliderHash, FocusType.Passive, position);
            Rect sliderRect, firstRect, secondRect;
            if (horiz)
            {
                float lw = leftButton.fixedWidth, rw = rightButton.fixedWidth;
                sliderRect = new Rect(position.x + lw, position.y, position.width - lw - rw, position.height);
                firstRect = new Rect(position.x, position.y, lw, position.height);
                secondRect = new Rect(position.xMax - rw, position.y, rw, position.height);
            }
            else
            {
                float lh = leftButton.fixedHeight, rh = rightButton.fixedHeight;
                sliderRect = new Rect(position.x, position.y + lh, position.width, position.height - lh - rh);
                firstRect = new Rect(position.x, position.y, position.width, lh);
                secondRect = new Rect(position.x, position.yMax - rh, position.width, rh);
            }
            value = Slider(sliderRect, value, size, leftValue, rightValue, slider, thumb, horiz, id);

            Event current = Event.current;
            bool wasMouseUp = current.type == EventType.MouseUp;
            float sign = leftValue < rightValue ? 1f : -1f;
            if (ScrollerRepeatButton(id, firstRect, leftButton))
                value -= scrollStepSize * sign;
            if (ScrollerRepeatButton(id, secondRect, rightButton))
                value += scrollStepSize * sign;
            if (wasMouseUp && current.type == EventType.Used)
                scrollControlID = 0;

            // The lower bound is tested first: it wins when the range is
            // narrower than the thumb.
            float low = leftValue < rightValue ? leftValue : rightValue;
            float high = (leftValue < rightValue ? rightValue : leftValue) - size;
            if (value < low)
                value = low;
            else if (value > high)
                value = high;
            return value;
        }

        // A held arrow steps at once, again after 250 ms, then every 30 ms.
        static bool ScrollerRepeatButton(int scrollerID, Rect rect, GUIStyle style)
        {
            if (!DoRepeatButton(rect, GUIContent.none, style, FocusType.Passive))
                return false;
            bool first = scrollControlID != scrollerID;
            scrollControlID = scrollerID;
            bool fire;
            DateTime now = SystemClock.now;
            if (first)
            {
                fire = true;
                nextScrollStepTime = now.AddMilliseconds(250);
            }
            else
            {
                fire = now >= nextScrollStepTime;
                if (fire)
                    nextScrollStepTime = now.AddMilliseconds(30);
            }
            if (Event.current.type == EventType.Repaint)
                InternalRepaintEditorWindow();
            return fire;
        }

        public static void DrawTexture(Rect position, Texture image)
        {
            DrawTexture(position, image, ScaleMode.StretchToFill, true, 0f);
        }

        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode)
        {
            DrawTexture(position, image, scaleMode, true, 0f);
        }

        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend,
                                       float imageAspect)
        {
            if (Event.current.type != EventType.Repaint)
                return;
            if (image == null)
            {
                Debug.LogWarning("null texture passed to GUI.DrawTexture");
                return;
            }
            if (imageAspect == 0f)
                imageAspect = (float)image.width / (float)image.height;
            var arguments = new InternalDrawTextureArguments();
            if (!FitTexture(position, imageAspect, scaleMode, out arguments.screenRect, out arguments.sourceRect))
                return;
            arguments.texture = image;
            arguments.mat = alphaBlend ? blendMaterial : blitMaterial;
            arguments.color = color;
            Graphics.DrawTexture(ref arguments);
        }

        // Where an image of that aspect goes and which part of it shows;
        // false for a mode that draws nothing.
        internal static bool FitTexture(Rect position, float imageAspect, ScaleMode scaleMode, out Rect screenRect,
                                        out Rect sourceRect)
        {
            screenRect = position;
            sourceRect = new Rect(0f, 0f, 1f, 1f);
            float d = position.width / position.height;
            float a = imageAspect;
            switch (scaleMode)
            {
                case ScaleMode.StretchToFill:
                    return true;
                case ScaleMode.ScaleAndCrop:
                    if (d > a)
                        sourceRect = new Rect(0f, (1f - a / d) * 0.5f, 1f, a / d);
                    else
                        sourceRect = new Rect(0.5f - d / a * 0.5f, 0f, d / a, 1f);
                    return true;
                case ScaleMode.ScaleToFit:
                    if (d > a)
                        screenRect = new Rect(position.x + (1f - a / d) * position.width * 0.5f, position.y,
                                              a / d * position.width, position.height);
                    else
                        screenRect = new Rect(position.x, position.y + (1f - d / a) * position.height * 0.5f,
                                              position.width, d / a * position.height);
                    return true;
                default:
                    return false;
            }
        }
    }
}
