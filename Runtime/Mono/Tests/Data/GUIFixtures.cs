// Scripts of the immediate-mode GUI: what their OnGUI calls see of the GUI
// state, written down for the tests to read.
using System;
using System.Collections.Generic;
using System.Reflection;
using VantuEngine;

namespace Fixtures
{
    public class GUIProbe : ScriptBehaviour
    {
        public static string Mode = "";
        public static List<string> Seen = new List<string>();
        public static GUIStyle Style;
        public static bool ToggleValue;

        static readonly Rect Area = new Rect(10, 10, 100, 30);

        public static void SetMode(string mode)
        {
            Mode = mode;
            Seen.Clear();
        }

        public static string Take()
        {
            string text = string.Join("|", Seen.ToArray());
            Seen.Clear();
            return text;
        }

        void OnGUI()
        {
            if (Style == null)
                Style = new GUIStyle();
            Event e = Event.current;
            switch (Mode)
            {
                case "ids":
                    Seen.Add(GUIUtility.GetControlID(7, FocusType.Native) + " " +
                             GUIUtility.GetControlID(7, FocusType.Native) + " " +
                             GUIUtility.GetControlID(9, FocusType.Passive, Area) + " " + GUIUtility.Internal_GetGUIDepth());
                    break;
                case "names":
                    GUI.SetNextControlName("field");
                    int passive = GUIUtility.GetControlID(1, FocusType.Passive);
                    int named = GUIUtility.GetControlID(2, FocusType.Keyboard);
                    GUI.FocusControl("field");
                    int focused = GUIUtility.keyboardControl;
                    GUI.FocusControl("never bound");
                    Seen.Add((focused == named) + " " + (passive != named) + " " + GUIUtility.keyboardControl);
                    break;
                case "button":
                    bool clicked = GUI.Button(Area, new GUIContent("Go"), Style);
                    Seen.Add(e.rawType + " " + clicked + " hot " + (GUIUtility.hotControl != 0));
                    break;
                case "label":
                    GUI.Label(Area, new GUIContent("Name", "Who you are"), Style);
                    break;
                case "toggle":
                    int id = GUIUtility.GetControlID(31, FocusType.Native);
                    ToggleValue = GUI.Toggle(Area, id, ToggleValue, new GUIContent("On"), Style);
                    Seen.Add(e.rawType + " " + ToggleValue);
                    break;
                case "pass state":
                    Seen.Add(GUI.enabled + " " + GUI.depth + " " + GUI.color);
                    GUI.enabled = false;
                    GUI.depth = 5;
                    GUI.color = new Color(1, 0, 0, 1);
                    break;
                case "clip":
                    GUIClip.Pop();
                    GUIClip.Push(new Rect(200, 200, 50, 50), Vector2.zero, Vector2.zero, false);
                    // The mouse at (20, 20) is outside the new top rectangle.
                    Seen.Add(e.type + " " + e.GetTypeForControl(1));
                    GUIUtility.hotControl = 1;
                    Seen.Add(e.GetTypeForControl(1) + " " + e.GetTypeForControl(2));
                    GUIUtility.hotControl = 0;
                    GUIClip.Pop();
                    Seen.Add(e.type.ToString());
                    Matrix4x4 scaled = Matrix4x4.identity;
                    scaled[0, 0] = 2;
                    GUIClip.SetMatrix(scaled);
                    Matrix4x4 flat = Matrix4x4.identity;
                    flat[2, 2] = 0;
                    GUIClip.SetMatrix(flat);
                    Seen.Add(GUIClip.GetMatrix()[0, 0] + " " + GUIClip.GetMatrix()[2, 2]);
                    GUIClip.SetMatrix(Matrix4x4.identity);
                    break;
            }
        }
    }

    public static class GUIQueries
    {
        static string Describe(Exception e)
        {
            return e.GetType().Name + ": " + e.Message;
        }

        // Outside any OnGUI call: no owner, so ids come straight from the counter.
        public static string IdsWithoutOwner()
        {
            int first = GUIUtility.GetControlID(7, FocusType.Native);
            int second = GUIUtility.GetControlID(7, FocusType.Native);
            return (second - first).ToString();
        }

        // The queued events one by one, read through the filters.
        public static string Events()
        {
            var seen = new List<string>();
            var e = new Event();
            seen.Add(e.rawType.ToString());
            while (Event.PopEvent(e))
            {
                GUI.enabled = false;
                string disabled = e.type.ToString();
                GUI.enabled = true;
                seen.Add(e.rawType + " " + disabled + " " + e.type + " " + e.mousePosition.x + "," + e.mousePosition.y +
                         " " + e.delta.y + " " + e.modifiers + " " + (int)e.character + " " + (int)e.keyCode + " [" +
                         e.commandName + "]");
            }
            e.Use();
            seen.Add(e.rawType + " " + Event.PopEvent(e));
            typeof(Event).GetMethod("Cleanup", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(e, null);
            try
            {
                seen.Add(e.rawType.ToString());
            }
            catch (NullReferenceException x)
            {
                seen.Add(Describe(x));
            }
            try
            {
                Event.PopEvent(null);
            }
            catch (NullReferenceException x)
            {
                seen.Add(Describe(x));
            }
            return string.Join("|", seen.ToArray());
        }

        // An event made current, then let go by hand while it still is.
        public static string CurrentEventLetGo()
        {
            var e = new Event();
            Event.current = e;
            typeof(Event).GetMethod("Cleanup", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(e, null);
            return (Event.current == e).ToString();
        }

        public static string CopyBuffer()
        {
            string before = GUIUtility.systemCopyBuffer;
            GUIUtility.systemCopyBuffer = "copied text";
            string after = GUIUtility.systemCopyBuffer;
            GUIUtility.systemCopyBuffer = before;
            return after;
        }

        public static string ClipOutsideOnGUI()
        {
            GUIClip.Push(new Rect(0, 0, 10, 10), Vector2.zero, Vector2.zero, false);
            GUIClip.Pop();
            return "done";
        }

        public static string StateObjects()
        {
            object first = GUIUtility.GetStateObject(typeof(SliderState), 4100);
            object again = GUIUtility.GetStateObject(typeof(SliderState), 4100);
            object other = GUIUtility.GetStateObject(typeof(List<int>), 4100);
            object back = GUIUtility.GetStateObject(typeof(SliderState), 4100);
            var slider = (SliderState)first;
            return (first == again) + " " + other.GetType().Name + " " + (back != first) + " " + slider.isDragging +
                   " " + slider.dragStartPos;
        }

        public static GUIStyle NewStyle()
        {
            return new GUIStyle();
        }

        public static string StyleValues(GUIStyle style)
        {
            var seen = new List<string>();
            seen.Add("[" + style.name + "] " + style.stretchWidth + " " + style.stretchHeight + " " + style.wordWrap +
                     " " + style.imagePosition + " " + style.fixedHeight);
            style.name = "Panel";
            style.stretchHeight = true;
            style.fontSize = 14;
            style.alignment = TextAnchor.MiddleCenter;
            style.normal.textColor = new Color(0.5f, 0.25f, 1, 1);
            style.onFocused.textColor = new Color(0, 1, 0, 1);
            RectOffset padding = style.padding;
            padding.left = 2;
            padding.right = 3;
            padding.top = 4;
            padding.bottom = 5;
            Rect removed = padding.Remove(new Rect(10, 10, 100, 50));
            seen.Add(style.name + " " + padding.horizontal + " " + padding.vertical + " " + removed.x + "," + removed.y +
                     "," + removed.width + "," + removed.height + " " + (style.normal.background == null));
            foreach (int index in new[] { -1, 8 })
            {
                try
                {
                    style.GetStyleStatePtr(index);
                    seen.Add("state " + index + " given");
                }
                catch (ArgumentException x)
                {
                    seen.Add(Describe(x));
                }
            }
            foreach (int index in new[] { -1, 4 })
            {
                try
                {
                    style.GetRectOffsetPtr(index);
                    seen.Add("offset " + index + " given");
                }
                catch (ArgumentException x)
                {
                    seen.Add(Describe(x));
                }
            }
            return string.Join("|", seen.ToArray());
        }

        // Heights and sizes of text-free content: padding, the fixed height, and nothing for a null content.
        public static string Measures(GUIStyle style)
        {
            var content = new GUIContent("");
            Vector2 size = style.CalcSize(content);
            float min, max;
            style.CalcMinMaxWidth(content, out min, out max);
            Vector2 cursor = style.GetCursorPixelPosition(new Rect(10, 20, 100, 30), content, 0);
            return style.CalcHeight(content, 50) + " " + style.CalcHeight(content, 500) + " " + size.x + "," + size.y +
                   " " + min + "," + max + " " + cursor.x + "," + cursor.y + " " + style.lineHeight + " " +
                   style.CalcHeight(null, 50);
        }

        public static string Handles()
        {
            var seen = new List<string>();
            var offset = new RectOffset();
            seen.Add(offset.left + " " + offset.horizontal);
            typeof(RectOffset).GetMethod("Cleanup", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(offset, null);
            try
            {
                seen.Add(offset.left.ToString());
            }
            catch (NullReferenceException x)
            {
                seen.Add(Describe(x));
            }
            var state = new GUIStyleState();
            state.textColor = Color.white;
            typeof(GUIStyleState).GetMethod("Cleanup", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(state, null);
            try
            {
                state.textColor = Color.white;
            }
            catch (NullReferenceException x)
            {
                seen.Add(Describe(x));
            }
            Gizmos.color = Color.red;
            Gizmos.DrawSphere(Vector3.zero, 1);
            Gizmos.DrawWireCube(Vector3.zero, Vector3.one);
            return string.Join("|", seen.ToArray());
        }

        public static TouchScreenKeyboard Keyboard;

        public static string OpenKeyboard()
        {
            Keyboard = TouchScreenKeyboard.Open("Name", TouchScreenKeyboardType.EmailAddress, false, true, false, true,
                                                "Your name");
            return Keyboard.active + " " + Keyboard.text + " " + Keyboard.done;
        }

        public static string ReadKeyboard()
        {
            return Keyboard.active + " [" + Keyboard.text + "] " + Keyboard.done + " " + Keyboard.wasCanceled;
        }

        public static string RetypeAndReopen()
        {
            Keyboard.text = "Set";
            string text = Keyboard.text;
            Keyboard.active = true;
            return text + " " + Keyboard.active + " [" + Keyboard.text + "]";
        }

        public static string DestroyKeyboard()
        {
            Keyboard.Destroy();
            Keyboard.active = true;
            Keyboard.text = "ignored";
            return "[" + Keyboard.text + "] " + Keyboard.active + " " + Keyboard.done;
        }

        // Handles made and dropped; the collector finalises them on its own thread.
        public static string DropHandles()
        {
            for (int i = 0; i < 50; ++i)
            {
                new Event();
                new GUIStyleState();
                new TouchScreenKeyboard("", TouchScreenKeyboardType.Default, false, false, false, false, "");
            }
            GC.Collect();
            GC.WaitForPendingFinalizers();
            return "dropped";
        }
    }

    static class LogText
    {
        // The log's lines in one, and the log emptied.
        public static string Take(List<string> log)
        {
            string text = string.Join(" ", log.ToArray());
            log.Clear();
            return text;
        }
    }

    // A component of the GUI manager's dispatch tests: each OnGUI call logs
    // its label and the event's raw type, sets its depth, asks for its ids
    // and, as configured, uses the event or takes itself out.
    public class GUIDispatchProbe : ScriptBehaviour
    {
        public static List<string> Log = new List<string>();

        public string label = "";
        public int depth = int.MinValue;
        public int focusableIds;
        public int plainIds;
        // The raw type (by name) whose event this component uses; "any" for all.
        public string useOn = "";
        // "disable", "destroy", "destroy other", "throw" or "foreign event"
        // (an event of its own left current) on the next call; "layout
        // elsewhere" (the layout pointed at a group of its own) or "temp
        // content" (the shared content filled) on the next call outside a
        // Layout event.
        public string leave = "";
        public GUIDispatchProbe other;
        static Event s_Foreign;

        public static string Take() { return LogText.Take(Log); }

        public static GUIDispatchProbe Configure(GUIDispatchProbe probe, string label, int depth, int focusableIds,
                                                 string useOn)
        {
            probe.label = label;
            probe.depth = depth;
            probe.focusableIds = focusableIds;
            probe.useOn = useOn;
            return probe;
        }

        public static void SetLeave(GUIDispatchProbe probe, string leave, GUIDispatchProbe other)
        {
            probe.leave = leave;
            probe.other = other;
        }

        void OnGUI()
        {
            Event e = Event.current;
            Log.Add(label + ":" + e.rawType);
            if (depth != int.MinValue)
                GUI.depth = depth;
            for (int i = 0; i < focusableIds; ++i)
                GUIUtility.GetControlID(100 + i, FocusType.Keyboard);
            for (int i = 0; i < plainIds; ++i)
                GUIUtility.GetControlID(200 + i, FocusType.Passive);
            if (e.rawType != EventType.Layout && e.rawType != EventType.Used &&
                (useOn == "any" || useOn == e.rawType.ToString()))
                e.Use();
            // These two are for the pass after the Layout one.
            if (e.rawType == EventType.Layout && (leave == "layout elsewhere" || leave == "temp content"))
                return;
            string leaving = leave;
            leave = "";
            if (leaving == "disable")
                enabled = false;
            else if (leaving == "destroy")
                DestroyImmediate(this);
            else if (leaving == "destroy other")
                DestroyImmediate(other);
            else if (leaving == "throw")
                throw new System.InvalidOperationException("probe failed");
            else if (leaving == "foreign event")
                Event.current = s_Foreign ?? (s_Foreign = new Event());
            else if (leaving == "layout elsewhere")
            {
                s_OwnTopLevel = GUILayoutUtility.current.topLevel;
                GUILayoutUtility.current.topLevel = new GUILayoutGroup();
            }
            else if (leaving == "temp content")
                s_Temp = GUIContent.Temp("kept");
        }

        static GUILayoutGroup s_OwnTopLevel;
        static GUIContent s_Temp;

        // What the last pass's end left of what the pass changed: the layout
        // pointing at the owner's tree, the shared content emptied.
        public static string AfterPass()
        {
            string layout = s_OwnTopLevel == null ? "-"
                : ReferenceEquals(GUILayoutUtility.current.topLevel, s_OwnTopLevel) ? "own tree" : "other tree";
            string content = s_Temp == null ? "-" : s_Temp.text == null ? "content emptied" : "content kept";
            s_OwnTopLevel = null;
            s_Temp = null;
            return layout + " " + content;
        }
    }

    // What a pass starts with after another pass left a used event of its
    // own and its own skin current.
    public class GUIPassStartProbe : ScriptBehaviour
    {
        public static List<string> Log = new List<string>();
        static Event s_Foreign;
        static GUISkin s_Own;

        public string label = "";
        public bool leave;

        public static void Configure(GUIPassStartProbe probe, string label, bool leave)
        {
            probe.label = label;
            probe.leave = leave;
        }

        public static string Take() { return LogText.Take(Log); }

        // The font the default skin gives, 0 for none.
        public static int DefaultSkinFontID()
        {
            Font font = GUIUtility.GetDefaultSkin().font;
            return font != null ? font.GetInstanceID() : 0;
        }

        void OnGUI()
        {
            bool defaultSkin = ReferenceEquals(GUI.skin, GUIUtility.GetDefaultSkin());
            // An id is handed out only while the GUI state's event is not used.
            bool id = GUIUtility.GetControlID(7, FocusType.Passive) > 0;
            Log.Add(label + (defaultSkin ? ":default" : ":other") + (id ? ",id" : ",none"));
            if (!leave)
                return;
            if (s_Foreign == null)
                s_Foreign = new Event();
            s_Foreign.Use();
            if (s_Own == null)
                s_Own = (GUISkin)ScriptableObject.CreateInstance(typeof(GUISkin));
            Event.current = s_Foreign;
            GUI.skin = s_Own;
        }
    }

    // Components with layout trees of their own, each rectangle a width of
    // its own: every pass after the Layout one logs the widths it reads back.
    public class GUILayoutPassProbe : ScriptBehaviour
    {
        public static List<string> Log = new List<string>();
        public static int SkinChanges;

        public string label = "";
        public int rects;

        public static void Configure(GUILayoutPassProbe probe, string label, int rects)
        {
            probe.label = label;
            probe.rects = rects;
        }

        public static string Take() { return LogText.Take(Log); }

        // Counts the skin changes from now on; false stops listening.
        public static void ListenForSkinChanges(bool listen)
        {
            FieldInfo field = typeof(GUISkin).GetField("m_SkinChanged", BindingFlags.NonPublic | BindingFlags.Static);
            field.SetValue(null, listen ? (GUISkin.SkinChangedDelegate)(() => ++SkinChanges) : null);
            if (listen)
                SkinChanges = 0;
        }

        public static int TakeSkinChanges()
        {
            int changes = SkinChanges;
            SkinChanges = 0;
            return changes;
        }

        void OnGUI()
        {
            bool layout = Event.current.rawType == EventType.Layout;
            string widths = "";
            for (int i = 0; i < rects; ++i)
            {
                Rect r = GUILayoutUtility.GetRect(GUIContent.none, GUIStyle.none, GUILayout.Width(10 * (i + 1) + rects),
                                                  GUILayout.Height(5));
                widths += " " + r.width;
            }
            if (!layout)
                Log.Add(label + ":" + Event.current.rawType + widths);
        }
    }

    // The GUI benchmarks' component: five control ids per OnGUI call.
    public class GUIBenchmarkProbe : ScriptBehaviour
    {
        // What the collector holds now: unchanged across calls that allocate
        // nothing (no collection runs without an allocation).
        public static long UsedHeap() { return System.GC.GetTotalMemory(false); }

        void OnGUI()
        {
            for (int i = 0; i < 5; ++i)
                GUIUtility.GetControlID(300 + i, FocusType.Passive);
        }
    }
}
