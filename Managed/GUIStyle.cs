using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VantuEngine
{
    public enum ImagePosition
    {
        ImageLeft = 0,
        ImageAbove = 1,
        ImageOnly = 2,
        TextOnly = 3,
    }

    // How a style draws in one of its states: a handle to its own record, or
    // to one inside a style's record.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyleState
    {
        IntPtr m_Ptr;
        GUIStyle m_SourceStyle;

        public GUIStyleState()
        {
            Init();
        }

        internal GUIStyleState(GUIStyle sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }

        // A state inside a style is the style's to free: its address may hold
        // another record by the time this wrapper is collected.
        ~GUIStyleState()
        {
            if (m_SourceStyle == null)
                Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();

        public Texture2D background
        {
            get { return GetBackgroundInternal(); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Texture2D GetBackgroundInternal();

        public Color textColor
        {
            set { INTERNAL_set_textColor(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_textColor(ref Color value);
    }

    public sealed partial class RectOffset
    {
        public RectOffset(int left, int right, int top, int bottom)
        {
            Init();
            this.left = left;
            this.right = right;
            this.top = top;
            this.bottom = bottom;
        }

        public override string ToString()
        {
            return VantuString.Format("RectOffset (l:{0} r:{1} t:{2} b:{3})", left, right, top, bottom);
        }

        public extern int left
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int right
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int top
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int bottom
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int horizontal
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int vertical
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The rectangle shrunk by the offset on every side.
        public Rect Remove(Rect rect)
        {
            return INTERNAL_CALL_Remove(this, ref rect);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Rect INTERNAL_CALL_Remove(RectOffset self, ref Rect rect);
    }

    // The managed half of a style draw call, read by the engine field by field.
    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawArguments
    {
        public IntPtr target;
        public Rect position;
        public int isHover;
        public int isActive;
        public int on;
        public int hasKeyboardFocus;
    }

    public sealed partial class GUIStyle
    {
        static GUIStyle s_None;

        GUIStyleState StateHandle(ref GUIStyleState handle, int index)
        {
            if (handle == null)
                handle = new GUIStyleState(this, GetStyleStatePtr(index));
            return handle;
        }

        RectOffset OffsetHandle(ref RectOffset handle, int index)
        {
            if (handle == null)
                handle = new RectOffset(this, GetRectOffsetPtr(index));
            return handle;
        }

        public GUIStyleState normal { get { return StateHandle(ref m_Normal, 0); } }
        public GUIStyleState hover { get { return StateHandle(ref m_Hover, 1); } }
        public GUIStyleState active { get { return StateHandle(ref m_Active, 2); } }
        public GUIStyleState focused { get { return StateHandle(ref m_Focused, 3); } }
        public GUIStyleState onNormal { get { return StateHandle(ref m_OnNormal, 4); } }
        public GUIStyleState onHover { get { return StateHandle(ref m_OnHover, 5); } }
        public GUIStyleState onActive { get { return StateHandle(ref m_OnActive, 6); } }
        public GUIStyleState onFocused { get { return StateHandle(ref m_OnFocused, 7); } }

        public RectOffset border { get { return OffsetHandle(ref m_Border, 0); } }
        public RectOffset margin { get { return OffsetHandle(ref m_Margin, 1); } }
        public RectOffset padding { get { return OffsetHandle(ref m_Padding, 2); } }
        public RectOffset overflow { get { return OffsetHandle(ref m_Overflow, 3); } }

        public static GUIStyle none
        {
            get
            {
                if (s_None == null)
                    s_None = new GUIStyle();
                return s_None;
            }
        }

        public bool isHeightDependantOnWidth
        {
            get { return fixedHeight == 0 && wordWrap && imagePosition != ImagePosition.ImageOnly; }
        }

        public override string ToString()
        {
            return VantuString.Format("GUIStyle '{0}'", name);
        }

        // What a layout entry takes from its style, read in one call: every
        // Layout event makes entries and groups by the dozen.
        [StructLayout(LayoutKind.Sequential)]
        internal struct LayoutSettings
        {
            public float fixedWidth, fixedHeight;
            public int stretchWidth, stretchHeight;
            public int marginLeft, marginRight, marginTop, marginBottom;
            // The padding's sides summed, as its offset's horizontal and
            // vertical answer.
            public int paddingHorizontal, paddingVertical;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void Internal_GetLayoutSettings(out LayoutSettings settings);

        // The record of the state (0 to 7) or offset (0 to 3) of that index;
        // any other index throws an ArgumentException.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern IntPtr GetStyleStatePtr(int idx);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern IntPtr GetRectOffsetPtr(int idx);

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern ImagePosition imagePosition
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern TextAnchor alignment
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool wordWrap
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float fixedWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float fixedHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool stretchWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool stretchHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int fontSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public float lineHeight
        {
            get { return (float)Math.Round(Internal_GetLineHeight(m_Ptr), MidpointRounding.AwayFromZero); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float Internal_GetLineHeight(IntPtr target);

        public void Draw(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Internal_DrawArguments arguments = new Internal_DrawArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.isHover = isHover ? 1 : 0;
            arguments.isActive = isActive ? 1 : 0;
            arguments.on = on ? 1 : 0;
            arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
            Internal_Draw(content, ref arguments);
        }

        public void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Draw(position, GUIContent.none, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUIContent content, int controlID)
        {
            Draw(position, content, controlID, false);
        }

        // Drawn for a control: the hover, active and focus looks follow the GUI state.
        public void Draw(Rect position, GUIContent content, int controlID, bool on)
        {
            if (content == null)
            {
                Debug.LogError("Style.Draw may not be called with GUIContent that is null.");
                return;
            }
            INTERNAL_CALL_Internal_Draw2(m_Ptr, ref position, content, controlID, on);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Draw(GUIContent content, ref Internal_DrawArguments arguments);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Draw2(IntPtr target, ref Rect position, GUIContent content,
                                                        int controlID, bool on);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetDefaultFont(Font font);

        public Vector2 GetCursorPixelPosition(Rect position, GUIContent content, int cursorStringIndex)
        {
            Vector2 value;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(m_Ptr, ref position, content, cursorStringIndex, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_GetCursorPixelPosition(IntPtr target, ref Rect position,
                                                                         GUIContent content, int cursorStringIndex,
                                                                         out Vector2 value);

        public Vector2 CalcSize(GUIContent content)
        {
            Vector2 value;
            Internal_CalcSize(m_Ptr, content, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CalcSize(IntPtr target, GUIContent content, out Vector2 value);

        public float CalcHeight(GUIContent content, float width)
        {
            return Internal_CalcHeight(m_Ptr, content, width);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float Internal_CalcHeight(IntPtr target, GUIContent content, float width);

        public void CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth)
        {
            Internal_CalcMinMaxWidth(m_Ptr, content, out minWidth, out maxWidth);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CalcMinMaxWidth(IntPtr target, GUIContent content, out float minWidth,
                                                    out float maxWidth);
    }

    public enum TouchScreenKeyboardType
    {
        Default = 0,
        ASCIICapable = 1,
        NumbersAndPunctuation = 2,
        URL = 3,
        NumberPad = 4,
        PhonePad = 5,
        NamePhonePad = 6,
        EmailAddress = 7,
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct TouchScreenKeyboard_InternalConstructorHelperArguments
    {
        public uint keyboardType;
        public uint autocorrection;
        public uint multiline;
        public uint secure;
        public uint alert;
    }

    // A script's request for the on-screen keyboard. There is one keyboard:
    // every handle with a record reads and changes the same text and state.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TouchScreenKeyboard
    {
        IntPtr m_Ptr;

        public TouchScreenKeyboard(string text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                   bool multiline, bool secure, bool alert, string textPlaceholder)
        {
            TouchScreenKeyboard_InternalConstructorHelperArguments arguments =
                new TouchScreenKeyboard_InternalConstructorHelperArguments();
            arguments.keyboardType = (uint)keyboardType;
            arguments.autocorrection = autocorrection ? 1u : 0u;
            arguments.multiline = multiline ? 1u : 0u;
            arguments.secure = secure ? 1u : 0u;
            arguments.alert = alert ? 1u : 0u;
            TouchScreenKeyboard_InternalConstructorHelper(ref arguments, text, textPlaceholder);
        }

        // The record is freed on the main thread, not here.
        ~TouchScreenKeyboard()
        {
            Destroy();
        }

        public static TouchScreenKeyboard Open(string text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                               bool multiline, bool secure, bool alert, string textPlaceholder)
        {
            return new TouchScreenKeyboard(text, keyboardType, autocorrection, multiline, secure, alert,
                                           textPlaceholder);
        }

        public static TouchScreenKeyboard Open(string text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                               bool multiline, bool secure)
        {
            return new TouchScreenKeyboard(text, keyboardType, autocorrection, multiline, secure, false, "");
        }

        public static TouchScreenKeyboard Open(string text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                               bool multiline)
        {
            return new TouchScreenKeyboard(text, keyboardType, autocorrection, multiline, false, false, "");
        }

        // Only handheld players have an on-screen keyboard.
        public static bool isSupported
        {
            get
            {
                switch ((int)Application.platform)
                {
                    case 8:   // IPhonePlayer
                    case 11:  // Android
                    case 21:  // WP8Player
                    case 22:  // BlackBerryPlayer
                    case 23:  // TizenPlayer
                    case 26:  // PSM
                        return true;
                    default:
                        return false;
                }
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void TouchScreenKeyboard_InternalConstructorHelper(
            ref TouchScreenKeyboard_InternalConstructorHelperArguments arguments, string text, string textPlaceholder);

        // Lets the record go; the keyboard stays as it is.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Destroy();

        public extern string text
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern bool hideInput
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool active
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool done
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool wasCanceled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }

    // Gizmos draw only in the editor: in the player these change nothing.
    public sealed class Gizmos
    {
        public static void DrawSphere(Vector3 center, float radius)
        {
            INTERNAL_CALL_DrawSphere(ref center, radius);
        }

        public static void DrawWireCube(Vector3 center, Vector3 size)
        {
            INTERNAL_CALL_DrawWireCube(ref center, ref size);
        }

        public static Color color
        {
            set { INTERNAL_set_color(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawSphere(ref Vector3 center, float radius);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawWireCube(ref Vector3 center, ref Vector3 size);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_color(ref Color value);
    }
}
