// What the GUI's C# tests share: the world's calls and a base that catches
// log entries and runs the GUI's internal steps.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using Vantu.Testing;
using VantuEngine;

namespace IMGUITests
{
    public static class World
    {
        // Raise and lower the OnGUI depth as the GUI manager does around a call.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EnterOnGUI();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LeaveOnGUI();
        // A pass with the ids of one list (a control keeps its id from event
        // to event) and the mouse inside the clip.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EnterPass();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LeavePass();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetFixedSize(GUIStyle style, float width, float height);
        // Moves the time manager's real clock.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AdvanceRealTime(double milliseconds);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginClip();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndClip();
        // Writes the event's record as the input side would.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Fill(Event target, int type, float x, float y, int modifiers, int character,
                                       int keyCode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetDelta(Event target, float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetWrapping(GUIStyle style, int wordWrap, int imagePosition);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int MouseUsed();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Queue(int type, float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void TypeText(string text);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SubmitKeyboard();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CancelKeyboard();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Font MakeFont();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int DefaultFontID();
    }

    public class IMGUITest
    {
        static readonly FieldInfo s_LogHandler =
            typeof(Application).GetField("s_LogCallbackHandler", BindingFlags.NonPublic | BindingFlags.Static);
        const BindingFlags kInternalStatic = BindingFlags.NonPublic | BindingFlags.Static;

        readonly List<string> m_Log = new List<string>();
        object m_PreviousLogHandler;

        [SetUp]
        public void CatchLog()
        {
            m_PreviousLogHandler = s_LogHandler.GetValue(null);
            s_LogHandler.SetValue(null, new Application.LogCallback(Caught));
            // The first event made current takes over the values of the GUI's
            // private one: the master event takes that step, not a test's event.
            CallInternal(typeof(Event), "Internal_MakeMasterEventCurrent");
        }

        [TearDown]
        public void ReleaseLog() { s_LogHandler.SetValue(null, m_PreviousLogHandler); }

        void Caught(string condition, string stackTrace, LogType type) { m_Log.Add(type + ": " + condition); }

        protected string TakeLog()
        {
            string text = string.Join("|", m_Log);
            m_Log.Clear();
            return text;
        }

        protected static object CallInternal(Type type, string method, params object[] arguments)
        {
            try
            {
                return type.GetMethod(method, kInternalStatic).Invoke(null, arguments);
            }
            catch (TargetInvocationException wrapped)
            {
                throw wrapped.InnerException;
            }
        }

        // Runs the controls for one event inside a pass; returns the event.
        protected static Event Pass(EventType type, float x, float y, Action controls, char character = '\0')
        {
            Event e = MakeEvent(type, x, y, 0, character);
            Event.current = e;
            World.EnterPass();
            try
            {
                controls();
            }
            finally
            {
                World.LeavePass();
            }
            return e;
        }

        protected static Event MakeEvent(EventType type, float x = 0, float y = 0, EventModifiers modifiers = 0,
                                         char character = '\0', KeyCode keyCode = KeyCode.None)
        {
            var made = new Event();
            World.Fill(made, (int)type, x, y, (int)modifiers, character, (int)keyCode);
            return made;
        }
    }
}
