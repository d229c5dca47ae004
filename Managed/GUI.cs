using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VantuEngine
{
    public enum EventType
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        DragUpdated = 9,
        DragPerform = 10,
        Ignore = 11,
        Used = 12,
        ValidateCommand = 13,
        ExecuteCommand = 14,
        DragExited = 15,
        ContextClick = 16,
    }

    [Flags]
    public enum EventModifiers
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        Numeric = 16,
        CapsLock = 32,
        FunctionKey = 64,
    }

    public enum FocusType
    {
        Native = 0,
        Keyboard = 1,
        Passive = 2,
    }

    // An input event of the immediate-mode GUI: a handle to its native record.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        IntPtr m_Ptr;

        static Event s_Current;
        static Event s_MasterEvent;

        public Event()
        {
            Init();
        }

        // The native record is freed on the main thread, not here.
        ~Event()
        {
            Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();

        // The event the current OnGUI call handles.
        public static Event current
        {
            get { return s_Current; }
            set
            {
                s_Current = value ?? s_MasterEvent;
                Internal_SetNativeEvent(s_Current != null ? s_Current.m_Ptr : IntPtr.Zero);
            }
        }

        // Each OnGUI call starts with the GUI's own event current.
        internal static void Internal_MakeMasterEventCurrent()
        {
            if (s_MasterEvent == null)
                s_MasterEvent = new Event();
            s_Current = s_MasterEvent;
            Internal_SetMasterEvent(s_MasterEvent.m_Ptr);
        }

        // For a pass whose host has already pointed the GUI state at the
        // master event's record, which it knows once the master event exists.
        internal static void Internal_MakeMasterEventCurrentHosted()
        {
            if (s_MasterEvent == null)
                Internal_MakeMasterEventCurrent();
            else
                s_Current = s_MasterEvent;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetMasterEvent(IntPtr ptr);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetNativeEvent(IntPtr ptr);

        public extern EventType rawType
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern EventType type
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern EventType GetTypeForControl(int controlID);

        public Vector2 mousePosition
        {
            get
            {
                Vector2 value;
                Internal_GetMousePosition(out value);
                return value;
            }
        }

        public Vector2 delta
        {
            get
            {
                Vector2 value;
                Internal_GetMouseDelta(out value);
                return value;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GetMousePosition(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GetMouseDelta(out Vector2 value);

        public extern EventModifiers modifiers
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern char character
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern KeyCode keyCode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern string commandName
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Use();

        // Moves the oldest queued input event into outEvent; false when none is queued.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool PopEvent(Event outEvent);

        public bool isKey
        {
            get
            {
                EventType filtered = type;
                return filtered == EventType.KeyDown || filtered == EventType.KeyUp;
            }
        }

        public bool isMouse
        {
            get
            {
                EventType filtered = type;
                return filtered == EventType.MouseDown || filtered == EventType.MouseUp ||
                       filtered == EventType.MouseMove || filtered == EventType.MouseDrag;
            }
        }

        // Caps lock is a state of the keyboard, not part of what was pressed.
        public override bool Equals(object obj)
        {
            if (obj == null)
                return false;
            if (ReferenceEquals(this, obj))
                return true;
            if (obj.GetType() != GetType())
                return false;
            Event other = (Event)obj;
            if (type != other.type ||
                (modifiers & ~EventModifiers.CapsLock) != (other.modifiers & ~EventModifiers.CapsLock))
                return false;
            if (isKey)
                return keyCode == other.keyCode;
            if (isMouse)
                return mousePosition == other.mousePosition;
            return false;
        }

        public override int GetHashCode()
        {
            int hash = 1;
            if (isKey)
                hash = (ushort)keyCode;
            if (isMouse)
                hash = mousePosition.GetHashCode();
            return hash * 37 | (int)modifiers;
        }

        public override string ToString()
        {
            if (isKey)
            {
                if (character == '\0')
                    return VantuString.Format("Event:{0}   Character:\\0   Modifiers:{1}   KeyCode:{2}",
                                              TypeName(type), modifiers, keyCode);
                return VantuString.Format("Event:" + TypeName(type) + "   Character:" + (int)character + "   Modifiers:" +
                                          modifiers + "   KeyCode:" + keyCode);
            }
            if (isMouse)
                return VantuString.Format("Event: {0}   Position: {1} Modifiers: {2}", TypeName(type), mousePosition, modifiers);
            if (type == EventType.ExecuteCommand || type == EventType.ValidateCommand)
                return VantuString.Format("Event: {0}  \"{1}\"", TypeName(type), commandName);
            return TypeName(type);
        }

        // The lower-case aliases share their values, so the runtime's own
        // name lookup may answer with either spelling.
        static readonly string[] s_TypeNames = {
            "MouseDown", "MouseUp", "MouseMove", "MouseDrag", "KeyDown", "KeyUp", "ScrollWheel", "Repaint", "Layout",
            "DragUpdated", "DragPerform", "Ignore", "Used", "ValidateCommand", "ExecuteCommand", "DragExited",
            "ContextClick"
        };

        internal static string TypeName(EventType value)
        {
            int index = (int)value;
            return index >= 0 && index < s_TypeNames.Length ? s_TypeNames[index] : ((int)value).ToString();
        }
    }

    // What a control shows.
    [StructLayout(LayoutKind.Sequential)]
    public class GUIContent
    {
        [SerializeField]
        string m_Text = "";
        [SerializeField]
        Texture m_Image;
        [SerializeField]
        string m_Tooltip = "";

        public static GUIContent none = new GUIContent("");

        // Shared by the short control forms, which take a bare text or image:
        // a control must be done with one before the next Temp call.
        static GUIContent s_Text = new GUIContent();
        static GUIContent s_Image = new GUIContent();
        static GUIContent s_TextImage = new GUIContent();

        public GUIContent()
        {
        }

        public GUIContent(string text)
        {
            m_Text = text;
        }

        public GUIContent(string text, string tooltip)
        {
            m_Text = text;
            m_Tooltip = tooltip;
        }

        public GUIContent(string text, Texture image, string tooltip)
        {
            m_Text = text;
            m_Image = image;
            m_Tooltip = tooltip;
        }

        public GUIContent(GUIContent src)
        {
            m_Text = src.m_Text;
            m_Image = src.m_Image;
            m_Tooltip = src.m_Tooltip;
        }

        public static GUIContent Temp(string t)
        {
            s_Text.m_Text = t;
            s_Text.m_Tooltip = "";
            return s_Text;
        }

        public static GUIContent Temp(Texture i)
        {
            s_Image.m_Image = i;
            return s_Image;
        }

        // Run at the end of every pass, so that no temporary content keeps a
        // script's text or texture alive.
        public static void ClearStaticCache()
        {
            s_Text.m_Text = null;
            s_Image.m_Image = null;
            s_TextImage.m_Text = null;
            s_TextImage.m_Image = null;
        }

        public string text
        {
            get { return m_Text; }
            set { m_Text = value; }
        }

        public Texture image
        {
            get { return m_Image; }
            set { m_Image = value; }
        }

        public string tooltip
        {
            get { return m_Tooltip; }
            set { m_Tooltip = value; }
        }
    }

    // The state of the current GUI pass.
    public partial class GUI
    {
        public static Color color
        {
            get
            {
                Color value;
                INTERNAL_get_color(out value);
                return value;
            }
            set { INTERNAL_set_color(ref value); }
        }

        public static Color backgroundColor
        {
            set { INTERNAL_set_backgroundColor(ref value); }
        }

        public static Color contentColor
        {
            set { INTERNAL_set_contentColor(ref value); }
        }

        // The GUI texture materials: with alpha blending and without.
        public static extern Material blendMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern Material blitMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_color(out Color value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_color(ref Color value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_backgroundColor(ref Color value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_contentColor(ref Color value);

        public static extern bool changed
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int depth
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern bool usePageScrollbars
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static void Label(Rect position, GUIContent content, GUIStyle style)
        {
            DoLabel(position, content, style.m_Ptr);
        }

        public static GUISkin skin
        {
            get
            {
                GUIUtility.CheckOnGUI();
                return s_Skin;
            }
            set
            {
                GUIUtility.CheckOnGUI();
                // A null or destroyed skin selects the default one.
                if (value == null)
                    value = GUIUtility.GetDefaultSkin();
                s_Skin = value;
                value.MakeCurrent();
            }
        }

        public static Matrix4x4 matrix
        {
            get { return GUIClip.GetMatrix(); }
            set { GUIClip.SetMatrix(value); }
        }

        public static bool Button(Rect position, GUIContent content, GUIStyle style)
        {
            return DoButton(position, content, style.m_Ptr);
        }

        public static bool Toggle(Rect position, int id, bool value, GUIContent content, GUIStyle style)
        {
            return DoToggle(position, id, value, content, style.m_Ptr);
        }

        public static void DoLabel(Rect position, GUIContent content, IntPtr style)
        {
            INTERNAL_CALL_DoLabel(ref position, content, style);
        }

        public static bool DoButton(Rect position, GUIContent content, IntPtr style)
        {
            return INTERNAL_CALL_DoButton(ref position, content, style);
        }

        public static bool DoToggle(Rect position, int id, bool value, GUIContent content, IntPtr style)
        {
            return INTERNAL_CALL_DoToggle(ref position, id, value, content, style);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DoLabel(ref Rect position, GUIContent content, IntPtr style);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_DoButton(ref Rect position, GUIContent content, IntPtr style);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_DoToggle(ref Rect position, int id, bool value, GUIContent content,
                                                  IntPtr style);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetNextControlName(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FocusControl(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InternalRepaintEditorWindow();
    }

    public partial class GUILayoutUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Rect Internal_GetWindowRect(int windowID);

        public static void Internal_MoveWindow(int windowID, Rect r)
        {
            INTERNAL_CALL_Internal_MoveWindow(windowID, ref r);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_MoveWindow(int windowID, ref Rect r);
    }

    public partial class GUIUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetControlID(int hint, FocusType focus);

        public static int GetControlID(int hint, FocusType focus, Rect position)
        {
            return INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, ref position);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_Internal_GetNextControlID2(int hint, FocusType focus, ref Rect rect);

        public static int hotControl
        {
            get { return Internal_GetHotControl(); }
            set { Internal_SetHotControl(value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetHotControl();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetHotControl(int value);

        public static extern int keyboardControl
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern string systemCopyBuffer
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern bool mouseUsed
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Internal_ExitGUI();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int Internal_GetGUIDepth();

        // The state object of the control, made on first use or when the
        // control's object is of another class.
        public static object GetStateObject(Type t, int controlID)
        {
            return GUIStateObjects.GetStateObject(t, controlID);
        }
    }

    // The clip rectangles of groups and scroll views, and the GUI matrix.
    public sealed class GUIClip
    {
        public static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Push(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Push(ref Rect screenRect, ref Vector2 scrollOffset, ref Vector2 renderOffset,
                                              bool resetOffset);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Pop();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Matrix4x4 GetMatrix();

        public static void SetMatrix(Matrix4x4 m)
        {
            INTERNAL_CALL_SetMatrix(ref m);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetMatrix(ref Matrix4x4 m);
    }

    // One state object per control id, for controls that keep more than an id.
    public class GUIStateObjects
    {
        static Dictionary<int, object> s_StateCache = new Dictionary<int, object>();

        public static object GetStateObject(Type t, int controlID)
        {
            object found;
            if (s_StateCache.TryGetValue(controlID, out found) && found != null && found.GetType() == t)
                return found;
            object made = Activator.CreateInstance(t);
            s_StateCache[controlID] = made;
            return made;
        }
    }

    public class SliderState
    {
        public float dragStartPos;
        public float dragStartValue;
        public bool isDragging;
    }
}
